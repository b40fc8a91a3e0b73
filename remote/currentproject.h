#pragma once
// Making a project the current one: the stored choice, the code index and the file dialogs'
// folders follow it, and whoever else keeps state of the current project hears of it.
#include <QString>

#include <functional>

// The project is made current: AppSettings.SelectedProject names it, the code index works for
// it and the open and save dialogs start in its root. False (and no project current) when Name
// cannot be loaded; an empty Name leaves no project current. Root and Browse receive the
// project's root and browse folders.
bool SetCurrentProject(const QString& Name, QString& Root, QString& Browse);
// At start: the stored current project (AppSettings.SelectedProject) made current without
// telling the plug-ins; cleared when it no longer loads. True when a project is current; Root
// and Browse, when given, receive its folders as SetCurrentProject gives them.
bool RestoreCurrentProject(QString* Root = nullptr, QString* Browse = nullptr);

struct TCurrentProjectHooks {
    // After every change of the current project (AppSettings.SelectedProject already set): the
    // searches take it as their scope.
    std::function<void()> OnCurrentProjectChanged;
};
TCurrentProjectHooks& CurrentProjectHooks();
