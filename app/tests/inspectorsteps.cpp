#include "app/tests/inspectorsteps.h"

#include "app/tests/scenariosteps.h"
#include "authoring/inspector.h"
#include "platform/propertygrid.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

TpnInspector* ShownInspector() {
    TpnInspector* panel = TpnInspector::Instance();
    if (!panel || !panel->isVisible()) {
        if (!ClickMenuCommand("ActInspector"))
            return nullptr;
        panel = TpnInspector::Instance();
    }
    return panel;
}

QWidget* ClickInspectorCell(int Row) {
    TPropertyGrid* grid = TpnInspector::Instance()->Grid();
    grid->SetFocusedRow(Row);
    QTreeView* view = grid->View();
    const QModelIndex cell = view->currentIndex().siblingAtColumn(1);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(cell).center());
    QWidget* typing = QApplication::focusWidget();
    return typing && (typing == grid || grid->isAncestorOf(typing)) ? typing : nullptr;
}
