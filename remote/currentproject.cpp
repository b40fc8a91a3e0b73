#include "remote/currentproject.h"

bool SetCurrentProject(const QString&, QString&, QString&) {
    return false;
}
void RestoreCurrentProject() {}
