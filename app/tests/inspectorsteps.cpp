/*
 * Drives the Inspector and the document tabs through mouse clicks on the program's own widgets.
 * ShownInspector comes first: ClickInspectorCell uses the panel unchecked, while
 * ShownInspectorRows copes with a missing or hidden one.
 */
#include "app/tests/inspectorsteps.h"

#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/inspector.h"
#include "platform/docksite.h"
#include "platform/propertygrid.h"
#include "shell/larkwell.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

TpnInspector* ShownInspector() {
    TpnInspector* panel = TpnInspector::Instance();
    if (!panel || !panel->isVisible()) {
        if (!ClickMenuCommand("ActInspector"))
            return nullptr;
        // Fetched again, as the pointer may have been null before the command ran.
        panel = TpnInspector::Instance();
    }
    return panel;
}

QWidget* ClickInspectorCell(int Row) {
    TPropertyGrid* grid = TpnInspector::Instance()->Grid();
    grid->SetFocusedRow(Row);
    QTreeView* view = grid->View();
    const QModelIndex cell = view->currentIndex().siblingAtColumn(1);
    // Scrolled before visualRect is taken: a row out of view would put the click outside the
    // viewport.
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(cell).center());
    QWidget* typing = QApplication::focusWidget();
    return typing && (typing == grid || grid->isAncestorOf(typing)) ? typing : nullptr;
}

bool ClickDocumentTab(const QString& Name) {
    TLarkwell& window = TestProgram().Window();
    // Hidden bars are passed over; a tab's text counts up to its first blank, so "page.html *"
    // matches "page.html".
    for (QTabBar* bar : window.DockSite()->findChildren<QTabBar*>())
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            if (bar->tabText(i).section(u' ', 0, 0) == Name) {
                ClickAt(bar, bar->tabRect(i).center(), Qt::LeftButton);
                return true;
            }
    return false;
}

int ShownInspectorRows() {
    TpnInspector* panel = TpnInspector::Instance();
    if (!panel || !panel->isVisible() || !panel->Grid()->isVisible())
        return 0;
    // Counts top-level rows only, without children of expanded ones.
    return panel->Grid()->View()->model()->rowCount();
}
