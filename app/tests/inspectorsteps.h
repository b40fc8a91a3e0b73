#pragma once
// The Inspector panel as a person reaches it in the assembled window.
#include "tests/support/eventwait.h"

#include <gtest/gtest.h>

class QString;
class QWidget;
class TpnInspector;

// The Inspector, shown from its menu command when it is not up; null when it cannot be shown.
TpnInspector* ShownInspector();
// The value cell of the Inspector's row Row clicked, so that its editor opens; the editor's
// widget, null when none took the focus.
QWidget* ClickInspectorCell(int Row);
// A click on the tab of the open document named Name (its file name), as a person switches
// documents; false when no tab shows that name.
bool ClickDocumentTab(const QString& Name);
// The rows the Inspector's grid shows: none while it is hidden.
int ShownInspectorRows();

// EXPECT_EQ once the event loop has run until the two are equal, for at most five seconds.
// QTest's QTRY_COMPARE reports to QTest alone: under GoogleTest a failed one only ends the test,
// which then passes.
#define EXPECT_EQ_SOON(Actual, Expected)                                                           \
    do {                                                                                           \
        WaitUntil([&] { return (Actual) == (Expected); }, 5000);                                   \
        EXPECT_EQ(Actual, Expected);                                                               \
    } while (false)
