#include "remote/projectdialogs.h"

bool NewProjectDialog(QString&) {
    return false;
}
bool EditProjectDialog(QString&) {
    return false;
}
void ManageProjectsDialog() {}
