#pragma once
// The projects for the code index and the searches, read from the same projects.ini as the
// project commands' records. Includes no command header: the searches have their own
// TProjectFolder (an alias of TCodeIndexProject).
#include "language/codeindexproject.h"

#include <QString>
#include <QStringList>

// False (Project untouched) when there is no such project.
bool LoadProjectForIndex(const QString& Name, TCodeIndexProject& Project);
// Every project's name, sorted without regard to case.
QStringList ProjectNamesSorted();
