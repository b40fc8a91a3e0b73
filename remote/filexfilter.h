#pragma once
// Which folders and files the File Explorer's tree and list show: the kinds each control lists,
// hidden entries, the file masks of the view and the project's exclusion patterns. One filter
// per control, prepared once from its state, so that a folder of many thousand files costs a
// few comparisons per entry.
#include "foundation/proclib.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TFilexFilterState {
    // The control's root: outside it only the root itself and the folders above it pass (the
    // view needs them to reach the root); everything below it is filtered.
    QString Root;
    // The folder the exclusion patterns count from.
    QString Base;
    // Masks that files must match, ";"-separated; empty lists every file ("*.*" matches all).
    QString FileMasks;
    // The project's exclusion patterns ("cache/*.*", "*.log"); empty outside the Project view.
    QStringList Excludes;
    // Folder patterns hide folders in the Project view only.
    bool ProjectView = false;
    bool Folders = true;
    bool Files = true;
    bool Hidden = true;
    // The tree refuses archives that a desktop may present as folders.
    bool Tree = false;
};

class TFilexFilter {
public:
    TFilexFilter() = default;
    explicit TFilexFilter(const TFilexFilterState& State) { Set(State); }
    void Set(const TFilexFilterState& State);
    const TFilexFilterState& State() const { return FState; }
    // Whether the control lists the entry Path (a folder when IsFolder).
    bool Accepts(const QString& Path, bool IsFolder) const;

private:
    using TMask = TPreparedMask;
    struct TPattern {
        QString Folder; // ends with "/", or empty
        std::vector<TMask> Masks;
    };
    static bool MatchesPattern(const QString& Path, const QString& Name, const QString& Lower,
                               const TPattern& P);
    static TPattern MakePattern(const QString& Full);

    TFilexFilterState FState;
    QString FRootSlash;
    std::vector<TMask> FFileMasks;
    std::vector<TPattern> FExcludes;
    std::vector<TPattern> FFolderExcludes;
};
