// The preview toolbar's tools: rulers, sizes, X-Ray and Visual Event, the developer tools,
// bookmarklets and the close button.
#include "preview/childformpreview.h"

#include "documents/childform.h"
#include "foundation/datafiles.h"
#include "preview/previewrules.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"

#include <QAction>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QWebEngineView>

namespace {
QString BookmarkletsFile() {
    return ProgramFolder() + QStringLiteral("data/preview/bookmarklets/bookmarklets.ini");
}
} // namespace

void TChildFormPreview::LayoutPreviewArea() {
    if (!FScrollBox || !FCanvas)
        return;
    // The strip has its width now: the file box takes what the toolbar leaves.
    FForm.FormResize();
    const bool rulers = FPaintBoxX && !FPaintBoxX->isHidden();
    const int r = rulers ? 20 * FForm.logicalDpiX() / 96 : 0;
    const int t = r;
    const QSize client = FScrollBox->viewport()->size();
    const int w = FForm.FCustomPreviewSizeWidth;
    const int h = FForm.FCustomPreviewSizeHeight;
    QWebEngineView* view = FEngine->View();
    if (w <= 0 || h <= 0) {
        FCanvas->resize(client);
        if (rulers) {
            FPaintBoxX->setGeometry(0, 0, client.width(), t);
            FPaintBoxY->setGeometry(0, t, r, client.height() - t);
        }
        if (view)
            view->setGeometry(r, t, client.width() - r, client.height() - t);
        FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Centred in the scroll box, the rulers along its top and left edges.
    const int left = std::max(r, (client.width() + r - w) / 2);
    const int top = std::max(t, (client.height() + t - h) / 2);
    FCanvas->resize(std::max(client.width(), left + w), std::max(client.height(), top + h));
    if (view)
        view->setGeometry(left, top, w, h);
    if (rulers) {
        FPaintBoxX->setGeometry(left - r, top - t, r + w, t);
        FPaintBoxY->setGeometry(left - r, top, r, h);
    }
}

void TChildFormPreview::SetPreviewSize(const QString& Text) {
    int w = 0, h = 0;
    ParsePreviewSize(Text, w, h);
    FForm.FCustomPreviewSizeWidth = w;
    FForm.FCustomPreviewSizeHeight = h;
    LayoutPreviewArea();
}

void TChildFormPreview::LoadPreviewSizes() {
    const QString file = ProgramFolder() + QStringLiteral("data/preview_sizes.ini");
    if (!QFileInfo(file).isFile() || !FSizesMenu)
        return;
    QStringList lines;
    try {
        TMemDataFile data(file);
        data.ReadSectionValues(QStringLiteral("screen sizes"), lines);
    } catch (...) {
        // What could be read stays.
    }
    const QList<QAction*> items = FSizesMenu->actions();
    QAction* custom = items.isEmpty() ? nullptr : items.last();
    for (const QString& line : std::as_const(lines)) {
        auto* item = new QAction(line, FSizesMenu);
        item->setData(-2);
        connect(item, &QAction::triggered, this, [this, line] { SetPreviewSize(line); });
        FSizesMenu->insertAction(custom, item);
    }
}

void TChildFormPreview::ActPreviewSizeCustomExecute() {
    const int w = FForm.FCustomPreviewSizeWidth;
    const int h = FForm.FCustomPreviewSizeHeight;
    QString value =
        w > 0 && h > 0 ? QStringLiteral("%1 x %2").arg(w).arg(h) : QStringLiteral("360 x 640");
    const QString prompt = QStringLiteral("Enter custom preview size:");
    bool ok = false;
    if (DataMain() && DataMain()->InputQuery) {
        ok = DataMain()->InputQuery(AppTitle, prompt, value);
    } else {
        value = QInputDialog::getText(&FForm, AppTitle, prompt, QLineEdit::Normal, value, &ok);
    }
    if (ok)
        SetPreviewSize(value);
}

void TChildFormPreview::ActPreviewSizeFitToWindowExecute() {
    SetPreviewSize(QString());
}

void TChildFormPreview::ActShowRulersExecute() {
    FForm.ActShowRulers()->trigger();
}

void TChildFormPreview::ActXRayExecute() {
    RunPreviewScriptFile(ProgramFolder() + QStringLiteral("data/wxray.js"));
}

void TChildFormPreview::ActVisualEventExecute() {
    RunPreviewScriptFile(ProgramFolder() + QStringLiteral("data/wvisualevent.js"));
}

void TChildFormPreview::ActDevToolsExecute() {
    if (QAction* a = Action("ActDevTools"))
        a->trigger();
}

void TChildFormPreview::ShowDevTools(bool AtContextMenu) {
    if (!FEngine->View() || !FDevToolsPanel || !FBrowserSplitter)
        return;
    const bool below = FForm.TabSet()->currentIndex() == tabVSplitPreview;
    FBrowserSplitter->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
    const bool first = FDevToolsPanel->isHidden();
    FEngine->ShowDevTools(FDevToolsPanel);
    if (QWebEngineView* tools = FEngine->DevToolsView();
        tools && FDevToolsPanel->layout()->indexOf(tools) < 0)
        FDevToolsPanel->layout()->addWidget(tools);
    FDevToolsPanel->show();
    if (first) {
        const int total = below ? FBrowserSplitter->height() : FBrowserSplitter->width();
        const int share = !below && total > 1000 ? total / 3 : total / 2;
        FBrowserSplitter->setSizes({total - share, share});
    }
    LayoutPreviewArea();
    // The tools open on the element of the context menu once they are attached.
    if (AtContextMenu)
        QTimer::singleShot(1, this, [this] { FEngine->InspectElement(); });
}

void TChildFormPreview::HideDevTools() {
    FEngine->HideDevTools();
    if (FDevToolsPanel)
        FDevToolsPanel->hide();
    LayoutPreviewArea();
}

void TChildFormPreview::miToolsPopup() {
    TMemDataFile data(BookmarkletsFile());
    const QString section = QStringLiteral("Bookmarklets");
    for (int n = 1;; ++n) {
        const QString nameKey = QStringLiteral("Name%1").arg(n);
        if (!data.ValueExists(section, nameKey) ||
            !data.ValueExists(section, QStringLiteral("Script%1").arg(n)))
            break;
        const QString itemName = QStringLiteral("miSnippet%1").arg(n);
        if (FToolsMenu->findChild<QAction*>(itemName))
            continue;
        FSnippetsSeparator->setVisible(true);
        QString caption = data.ReadString(section, nameKey, QStringLiteral("Bookmarklet"));
        if (caption.isEmpty())
            caption = QStringLiteral("Bookmarklet");
        auto* item = new QAction(caption, FToolsMenu);
        item->setObjectName(itemName);
        connect(item, &QAction::triggered, this, [this, item] { CustomSnippetClick(item); });
        FToolsMenu->addAction(item);
        FSnippetItems << item;
    }
}

void TChildFormPreview::CustomSnippetClick(QAction* Sender) {
    if (!Sender)
        return;
    const QString name = Sender->objectName();
    if (!name.startsWith(QLatin1String("miSnippet")))
        return;
    bool ok = false;
    const int n = name.mid(9).toInt(&ok);
    if (!ok || n <= 0)
        return;
    const QString script = TMemDataFile(BookmarkletsFile())
                               .ReadString(QStringLiteral("Bookmarklets"),
                                           QStringLiteral("Script%1").arg(n), QString());
    // A plain file name of the bookmarklets folder; nothing outside it.
    if (script.isEmpty() || QFileInfo(script).fileName() != script || script == QLatin1String(".."))
        return;
    RunPreviewScriptFile(ProgramFolder() + QStringLiteral("data/preview/bookmarklets/") + script);
}

void TChildFormPreview::ActCloseToolbarExecute() {
    FForm.TabSet()->setCurrentIndex(tabCodeEditor);
}
