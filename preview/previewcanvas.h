#pragma once
// What the document windows' preview and the full-size preview window share: the pixel rulers
// and how the engine view sits between them in its scroll box, the address a preview file is
// loaded from, the screen sizes of data/preview_sizes.ini and the bookmarklets of
// data/preview/bookmarklets. Both previews call these, so the two behave alike.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QScrollArea;

// A ruler along the top (Horizontal) or left edge of the page.
class TPreviewRulerBox : public QWidget {
public:
    TPreviewRulerBox(bool Horizontal, QWidget* Parent) : QWidget(Parent), FHorizontal(Horizontal) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool FHorizontal;
};

// The thickness of a ruler on Widget's screen, 0 when Shown is false.
int PreviewRulerSize(const QWidget* Widget, bool Shown);

// Places View (may be null) and the rulers on Canvas, the widget of Box: fitted to the box when
// Width or Height is 0, else at that fixed size, centred, with the box scrolling around it.
// RulerSize 0 leaves the rulers where they are (they are hidden).
void LayoutPreviewCanvas(QScrollArea* Box, QWidget* Canvas, QWidget* RulerX, QWidget* RulerY,
                         QWidget* View, int Width, int Height, int RulerSize);

// The address for the engine: an address with a scheme as it is, else a local file (with the
// anchor of a rule when one follows the name of a file that exists without it).
QUrl PreviewAddressToUrl(const QString& Address);

// The address a preview file is shown from: folder mappings, and for server pages the built-in
// web server, as the main window prepares them.
QString PreviewServerAddress(const QString& Path);

// The lines of section "screen sizes" of data/preview_sizes.ini beside the program; false when
// the file is missing.
bool ReadPreviewSizeLines(QStringList& Lines);

// The numbered bookmarklets: "Name<n>"/"Script<n>" pairs from 1 up to the first number for
// which either key is missing. Caption "Bookmarklet" when a name is empty.
struct TBookmarklet {
    int Number = 0;
    QString Caption;
};
QString BookmarkletsFile();
QList<TBookmarklet> ReadBookmarklets();
// The script file of bookmarklet Number in the bookmarklets folder; empty when the value is
// empty or names anything but a plain file name of that folder.
QString BookmarkletScriptFile(int Number);
