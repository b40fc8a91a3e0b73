// The preview toolbar's tools: rulers, sizes, X-Ray and Visual Event, the developer tools,
// bookmarklets and the close button.
#include "preview/childformpreview.h"

#include "documents/childform.h"
#include "foundation/datafiles.h"
#include "preview/previewcanvas.h"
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

// Size changes and the opening or closing of the developer tools end here, so the view and rulers
// are placed by one routine.
void TChildFormPreview::LayoutPreviewArea() {
    if (!FScrollBox || !FCanvas)
        return;
    // The strip has its width now: the file box takes what the toolbar leaves.
    FForm.FormResize();
    // isHidden asks for the ruler's own state. isVisible would also be false while the window
    // itself is not on screen, and the rulers would get no room.
    const bool rulers = FPaintBoxX && !FPaintBoxX->isHidden();
    LayoutPreviewCanvas(FScrollBox, FCanvas, FPaintBoxX, FPaintBoxY, FEngine->View(),
                        FForm.FCustomPreviewSizeWidth, FForm.FCustomPreviewSizeHeight,
                        PreviewRulerSize(&FForm, rulers));
}

// A width or height of 0 makes LayoutPreviewCanvas fit the page to the window, so both fields are
// stored before the layout runs.
void TChildFormPreview::SetPreviewSize(const QString& Text) {
    int w = 0, h = 0;
    ParsePreviewSize(Text, w, h);
    FForm.FCustomPreviewSizeWidth = w;
    FForm.FCustomPreviewSizeHeight = h;
    LayoutPreviewArea();
}

// Call once per menu, as the lines are inserted anew each time. The menu's last action is taken
// for the custom entry and stays last; in an empty menu custom is null and the items are appended.
void TChildFormPreview::LoadPreviewSizes() {
    QStringList lines;
    if (!FSizesMenu || !ReadPreviewSizeLines(lines))
        return;
    const QList<QAction*> items = FSizesMenu->actions();
    QAction* custom = items.isEmpty() ? nullptr : items.last();
    for (const QString& line : std::as_const(lines)) {
        auto* item = new QAction(line, FSizesMenu);
        item->setData(-2);
        // The line is captured by value because the list is gone when the item is clicked.
        connect(item, &QAction::triggered, this, [this, line] { SetPreviewSize(line); });
        FSizesMenu->insertAction(custom, item);
    }
}

void TChildFormPreview::ActPreviewSizeCustomExecute() {
    const int w = FForm.FCustomPreviewSizeWidth;
    const int h = FForm.FCustomPreviewSizeHeight;
    // A fixed size of 800 by 600 is offered as "800 x 600"; when fitted to the window, a sample
    // size shows the format.
    QString value =
        w > 0 && h > 0 ? QStringLiteral("%1 x %2").arg(w).arg(h) : QStringLiteral("360 x 640");
    const QString prompt = QStringLiteral("Enter custom preview size:");
    bool ok = false;
    if (DataMain() && DataMain()->InputQuery) {
        ok = DataMain()->InputQuery(AppTitle, prompt, value);
    } else {
        // Cancelling empties value, but ok is then false and the current size stays.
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

// May be called while the tools are already open: the orientation is renewed, the view is not
// added twice and the user's split is kept.
void TChildFormPreview::ShowDevTools(bool AtContextMenu) {
    if (!FEngine->View() || !FDevToolsPanel || !FBrowserSplitter)
        return;
    const bool below = FForm.TabSet()->currentIndex() == tabVSplitPreview;
    FBrowserSplitter->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
    // Must be read before the panel is shown below, since it decides whether the splitter gets
    // starting sizes.
    const bool first = FDevToolsPanel->isHidden();
    FEngine->ShowDevTools(FDevToolsPanel);
    if (QWebEngineView* tools = FEngine->DevToolsView();
        tools && FDevToolsPanel->layout()->indexOf(tools) < 0)
        FDevToolsPanel->layout()->addWidget(tools);
    FDevToolsPanel->show();
    if (first) {
        const int total = below ? FBrowserSplitter->height() : FBrowserSplitter->width();
        // Beside a page in 1500 pixels the tools get 500; in 900 they get 450. Below the page they
        // get half, whatever the height.
        const int share = !below && total > 1000 ? total / 3 : total / 2;
        FBrowserSplitter->setSizes({total - share, share});
    }
    LayoutPreviewArea();
    // The tools open on the element of the context menu once they are attached.
    if (AtContextMenu)
        QTimer::singleShot(1, this, [this] { FEngine->InspectElement(); });
}

// Hiding the panel also makes the next ShowDevTools divide the splitter afresh.
void TChildFormPreview::HideDevTools() {
    FEngine->HideDevTools();
    if (FDevToolsPanel)
        FDevToolsPanel->hide();
    LayoutPreviewArea();
}

// The list is read again at each popup, so a bookmarklet added to the file appears without a
// restart. Items already there are found by object name, which works because they are children of
// the menu.
void TChildFormPreview::miToolsPopup() {
    for (const TBookmarklet& b : ReadBookmarklets()) {
        const QString itemName = QStringLiteral("miSnippet%1").arg(b.Number);
        if (FToolsMenu->findChild<QAction*>(itemName))
            continue;
        FSnippetsSeparator->setVisible(true);
        auto* item = new QAction(b.Caption, FToolsMenu);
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
    // The prefix has nine characters, so "miSnippet12" gives 12. The name is the item's link to
    // its number, so it must match the one built in miToolsPopup.
    const int n = name.mid(9).toInt(&ok);
    if (!ok || n <= 0)
        return;
    if (const QString file = BookmarkletScriptFile(n); !file.isEmpty())
        RunPreviewScriptFile(file);
}

void TChildFormPreview::ActCloseToolbarExecute() {
    FForm.TabSet()->setCurrentIndex(tabCodeEditor);
}
