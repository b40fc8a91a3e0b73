#pragma once
// The Inspector panel as a person reaches it in the assembled window.
#include "tests/support/eventwait.h"

#include <gtest/gtest.h>

class QWidget;
class TpnInspector;

// The Inspector, shown from its menu command when it is not up; null when it cannot be shown.
TpnInspector* ShownInspector();
// The value cell of the Inspector's row Row clicked, so that its editor opens; the editor's
// widget, null when none took the focus.
QWidget* ClickInspectorCell(int Row);

// EXPECT_EQ once the event loop has run until the two are equal, for at most five seconds.
// QTest's QTRY_COMPARE reports to QTest alone: under GoogleTest a failed one only ends the test,
// which then passes.
#define EXPECT_EQ_SOON(Actual, Expected)                                                           \
    do {                                                                                           \
        WaitUntil([&] { return (Actual) == (Expected); }, 5000);                                   \
        EXPECT_EQ(Actual, Expected);                                                               \
    } while (false)
