#pragma once
// How the shipped library definitions in data/libraries are made from the sources Debian
// installs: a CSS framework's classes, ids and custom properties become an item file, a PHP
// framework's declarations become rows of the library database with each class's inherited
// members recorded. The make-libraries tool writes the files; the tests check what the code
// index reads back from them.
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QString>
#include <QStringList>

// The declarations of PHP source files as the library database keeps them: what the code index
// takes of a project file, LibName set, no file paths, trait names qualified like parent
// names, and each class's inheritanceInfo.
TPhpItems LibraryPhpItems(const QStringList& Files, const QString& LibName);
// Fills inheritanceInfo of every class item: one group per ancestor, nearest first, each the
// ancestor's name, ": " and the names of the public and protected methods ("name()") and
// properties ("$name") it adds that nothing nearer declares, separated by ",", groups
// separated by ";". The first group names the parent even when the items do not declare it; a
// class named twice up the line (itself, a cycle) ends it.
void FillInheritanceInfo(TPhpItems& Items);

// The item file of a CSS library: the classes (grouped in sections by their first word), ids
// and custom properties of Items, each name once, sorted, with Description.
QString CssLibraryItemFile(const TCSSItems& Items, const QString& Description);
