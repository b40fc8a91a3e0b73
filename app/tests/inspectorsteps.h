#pragma once
// The Inspector panel as a person reaches it in the assembled window.
class QWidget;
class TpnInspector;

// The Inspector, shown from its menu command when it is not up; null when it cannot be shown.
TpnInspector* ShownInspector();
// The value cell of the Inspector's row Row clicked, so that its editor opens; the editor's
// widget, null when none took the focus.
QWidget* ClickInspectorCell(int Row);
