#pragma once
// What the panel code and the layout files share of a tool panel. Internal to the shell.
#include "shell/toolpanels.h"

#include <QDockWidget>
#include <QLabel>
#include <QPointer>

struct TToolPanels::TPanel {
    TPanelInfo Info;
    QDockWidget* Dock = nullptr;
    QWidget* Holder = nullptr; // the dock's widget: the form, or the stand-in line
    QPointer<QWidget> Form;
    QLabel* Unavailable = nullptr;
    bool Pinned = false;
    Qt::DockWidgetArea PinArea = Qt::LeftDockWidgetArea;
};
