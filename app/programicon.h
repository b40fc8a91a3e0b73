#pragma once
// The program's identity on the desktop: its icon, drawn from the same picture the install lays
// out for the desktop's menus, and the name of its desktop entry.
#include <QIcon>
#include <QString>

// The program's icon at the sizes title bars, task switchers and docks ask for.
QIcon ProgramIcon();
// The installed desktop entry's name without ".desktop": "corvel-php".
QString ProgramDesktopFileName();
