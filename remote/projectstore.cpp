#include "remote/projectstore.h"

QString ProjectsIniFile() {
    return QString();
}
QString ProjectsColorsIniFile() {
    return QString();
}
QString ProjectsUploadIniFile() {
    return QString();
}
QString PublishIniFile() {
    return QString();
}
bool IsValidProjectName(const QString&) {
    return false;
}
QStringList ListProjects(bool) {
    return {};
}
bool LoadProject(const QString&, TProjectFolder&) {
    return false;
}
void SaveProject(const QString&, const TProjectFolder&) {}
void WriteProject(const QString&, const TProjectFolder&) {}
void DeleteProject(const QString&) {}
void RenameProjectSections(const QString&, const QString&) {}
QString ProjectRelativePath(const QString&, const QString&) {
    return QString();
}
QStringList ProjectListItems(const QString&) {
    return {};
}
QString GetProjectColors(const QString&) {
    return QString();
}
void SaveProjectBrowseFolder(const QString&, const QString&) {}
