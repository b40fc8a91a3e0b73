#pragma once
// What the benchmarks of the code index queries and of completion share: the index settings in
// a temporary user folder with one fixed current project, the time of a QElapsedTimer in
// milliseconds, and PHP items for a project index read from the Debian PHP corpus.
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/phpsource.h"
#include "language/tests/phpcorpus.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

inline double ElapsedMs(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e6;
}

// The index settings with UserFolder as the user data folder and the program's folder beside
// the executable; Project is the current project.
inline void UseBenchProject(const QString& UserFolder, const QString& Project) {
    TCodeIndexSettings settings;
    settings.UserDataFolder = UserFolder;
    settings.ProgramFolder = GetExeDir();
    SetCodeIndexSettings(settings);
    auto project = std::make_shared<TFixedProjectSource>();
    TCodeIndexProject record;
    record.Name = Project;
    project->SetProject(record);
    SetCurrentProjectSource(project);
}

// The corpus (the packages of Folders, by default all of it) in sorted order, each file's text
// followed by Tail, parsed as the scanner parses project files (includes and requires left out,
// each item with its file) until twice Count items are read, then reduced to the first item of
// each key. Files gets the files read and Parsed the number of items before that reduction.
// False when fewer than Count distinct items are found; else Items holds the first Count of
// them.
inline bool CollectCorpusPhpItems(int Count, const QString& Tail, TPhpItems& Items,
                                  QStringList& Files, size_t& Parsed,
                                  const QStringList& Folders = PhpCorpusFolders()) {
    for (const QString& folder : Folders) {
        for (const QString& file : PhpCorpusFiles(folder)) {
            if (int(Items.size()) >= Count * 2)
                break;
            TPhpItems parsed;
            QString varClass;
            ParsePhpSource(ReadPhpFile(file) + Tail, true, false, true, false, false, 1, QString(),
                           varClass, 0, parsed);
            for (TPhpItem& item : parsed) {
                if (item.ItemType == pitInclude || item.ItemType == pitRequire)
                    continue;
                item.FilePath = file;
                Items.push_back(std::move(item));
            }
            Files << file;
        }
    }
    Parsed = Items.size();
    RemoveDuplicatePhpItems(Items);
    if (int(Items.size()) < Count)
        return false;
    Items.resize(Count);
    return true;
}
