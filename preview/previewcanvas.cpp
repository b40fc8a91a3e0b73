/*
 * Places the preview page and its rulers, turns preview addresses into URLs and reads the size and
 * bookmarklet lists beside the program. The layout keeps no state, so callers pass widgets and
 * sizes again after each change, with the thickness from PreviewRulerSize. The list readers open
 * their file on each call, and a bookmarklet's number is what leads from its menu caption to its
 * script.
 */
#include "preview/previewcanvas.h"

#include "foundation/datafiles.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>

void TPreviewRulerBox::paintEvent(QPaintEvent*) {
    if (FHorizontal)
        PaintHorizontalRuler(this);
    else
        PaintVerticalRuler(this);
}

// 20 pixels at 96 dpi, so 30 at 144 dpi.
int PreviewRulerSize(const QWidget* Widget, bool Shown) {
    return Shown && Widget ? 20 * Widget->logicalDpiX() / 96 : 0;
}

void LayoutPreviewCanvas(QScrollArea* Box, QWidget* Canvas, QWidget* RulerX, QWidget* RulerY,
                         QWidget* View, int Width, int Height, int RulerSize) {
    if (!Box || !Canvas)
        return;
    const int r = RulerSize;
    const int t = r;
    const QSize client = Box->viewport()->size();
    // In a viewport of 800 by 600 with rulers of 20, the page gets 780 by 580 at (20, 20). The
    // canvas equals the viewport, so there is nothing to scroll.
    if (Width <= 0 || Height <= 0) {
        Canvas->resize(client);
        if (r > 0 && RulerX && RulerY) {
            RulerX->setGeometry(0, 0, client.width(), t);
            RulerY->setGeometry(0, t, r, client.height() - t);
        }
        if (View)
            View->setGeometry(r, t, client.width() - r, client.height() - t);
        Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Centred in the scroll box, the rulers along its top and left edges.
    const int left = std::max(r, (client.width() + r - Width) / 2);
    // With a height of 800 and a ruler of 20, a page of 640 starts at 90. One of 1000 would start
    // at -90; the lower bound keeps it at 20, clear of the ruler.
    const int top = std::max(t, (client.height() + t - Height) / 2);
    // A page larger than the box enlarges the canvas, and that is what brings up the scroll bars.
    Canvas->resize(std::max(client.width(), left + Width), std::max(client.height(), top + Height));
    if (View)
        View->setGeometry(left, top, Width, Height);
    if (r > 0 && RulerX && RulerY) {
        RulerX->setGeometry(left - r, top - t, r + Width, t);
        RulerY->setGeometry(left - r, top, r, Height);
    }
}

QUrl PreviewAddressToUrl(const QString& Address) {
    // At least two characters must precede the colon, so "C:/site/a.css" is taken as a path, not
    // as scheme "C".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(Address).hasMatch())
        return QUrl(Address);
    // A local file, with the anchor of a rule when one follows its name.
    const qsizetype hash = Address.lastIndexOf(u'#');
    // "/css/a.css#2" becomes the file /css/a.css with fragment 2. A file really named with "#" is
    // kept whole, and so is a path where a slash follows the "#", which then belongs to a folder.
    if (hash > 0 && !QFileInfo::exists(Address) && Address.indexOf(u'/', hash) < 0) {
        QUrl url = QUrl::fromLocalFile(Address.left(hash));
        url.setFragment(Address.mid(hash + 1));
        return url;
    }
    return QUrl::fromLocalFile(Address);
}

QString PreviewServerAddress(const QString& Path) {
    QString address = Path;
    TLarkwell* main = TLarkwell::MainForm();
    // Server pages go to the built-in web server when there is one; until then their copy
    // is shown as a file.
    if (main && main->OnEnsureWebServer)
        main->PrepareWebserverIfNeeded(address);
    else if (AppSettings.UseMappings)
        address = ApplyFolderMappings(address, Environment().FolderMappings);
    return address;
}

bool ReadPreviewSizeLines(QStringList& Lines) {
    Lines.clear();
    const QString file = ProgramFolder() + QStringLiteral("data/preview_sizes.ini");
    if (!QFileInfo(file).isFile())
        return false;
    try {
        TMemDataFile data(file);
        data.ReadSectionValues(QStringLiteral("screen sizes"), Lines);
    } catch (...) {
        // What could be read stays.
    }
    return true;
}

QString BookmarkletsFile() {
    return ProgramFolder() + QStringLiteral("data/preview/bookmarklets/bookmarklets.ini");
}

QList<TBookmarklet> ReadBookmarklets() {
    QList<TBookmarklet> list;
    if (!QFileInfo(BookmarkletsFile()).isFile())
        return list;
    TMemDataFile data(BookmarkletsFile());
    const QString section = QStringLiteral("Bookmarklets");
    for (int n = 1;; ++n) {
        const QString nameKey = QStringLiteral("Name%1").arg(n);
        // Tests that the keys exist, not that they hold a value: an entry with an empty script is
        // listed, and BookmarkletScriptFile then returns nothing for it.
        if (!data.ValueExists(section, nameKey) ||
            !data.ValueExists(section, QStringLiteral("Script%1").arg(n)))
            break;
        QString caption = data.ReadString(section, nameKey, QStringLiteral("Bookmarklet"));
        if (caption.isEmpty())
            caption = QStringLiteral("Bookmarklet");
        list.append({n, caption});
    }
    return list;
}

// Comparing the value with its own fileName rejects "sub/a.js" and "../a.js". ".." equals its own
// fileName and therefore needs a test of its own.
QString BookmarkletScriptFile(int Number) {
    if (Number <= 0 || !QFileInfo(BookmarkletsFile()).isFile())
        return QString();
    const QString script = TMemDataFile(BookmarkletsFile())
                               .ReadString(QStringLiteral("Bookmarklets"),
                                           QStringLiteral("Script%1").arg(Number), QString());
    // A plain file name of the bookmarklets folder; nothing outside it.
    if (script.isEmpty() || QFileInfo(script).fileName() != script || script == QLatin1String(".."))
        return QString();
    return ProgramFolder() + QStringLiteral("data/preview/bookmarklets/") + script;
}
