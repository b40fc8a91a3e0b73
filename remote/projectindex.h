#pragma once
// The projects for the code index and the searches, read from the same projects.ini as the
// project commands' records. Includes no command header: the searches have their own
// TProjectFolder (an alias of TCodeIndexProject).
#include "language/codeindexproject.h"
#include "remote/projectrecord.h"

#include <QString>
#include <QStringList>

// False (Project untouched) when there is no such project.
bool LoadProjectForIndex(const QString& Name, TCodeIndexProject& Project);
// The index's view of a project already read.
void FillIndexProject(const QString& Name, const TStoredProject& Stored,
                      TCodeIndexProject& Project);
// Every project's name, sorted without regard to case.
QStringList ProjectNamesSorted();

class TLarkwell;
// The new-project dialog of the program's remote-sites service, for the searches' "create a
// project" link: true and the new name when one was made; Window's project list then holds it.
// The caller switches to it.
bool NewProjectForSearch(TLarkwell& Window, QString& Name);
