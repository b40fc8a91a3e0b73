#pragma once
// The guide's pages of the menus, written from the menu layout and the command table at build
// time, so that the guide says what the menus of this very build hold: an index of the menu
// bar's menus and a page per menu with each command's caption, default key and what it does.
#include <QList>
#include <QString>

struct TGuideFile {
    QString Name; // the file's name in the guide's folder
    QString Html;
};

// The page of one menu of the menu bar is "menu-" + its object name without "Menu", in lower
// case ("MenuSearch" -> "menu-search.html"); the index is "menus.html".
QString MenuGuideFileName(const QString& MenuObjectName);
// The index and every menu's page.
QList<TGuideFile> MenuGuidePages();
