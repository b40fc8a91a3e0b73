#pragma once
// The file comparison program that Compare With and Compare File with Remote start: the one set
// in the Preferences ("DiffPath"), else one of the comparison programs this program knows,
// found on the search path and offered in the Preferences. With neither, the two commands are
// greyed ("Needs a file comparison tool").
#include <QString>
#include <QStringList>

#include <functional>

// The known comparison programs found on the search path, in the order they are offered
// ("meld", "kdiff3", "kompare", "diffuse").
QStringList FoundDiffTools();
// The command line the Preferences store for a known comparison program: its name with the
// two files quoted ("meld \"%file1\" \"%file2\"").
QString DiffToolCommandLine(const QString& Tool);
// Whether a comparison can start: a tool is set, or one is found to be offered.
bool DiffToolAvailable();

struct TDiffToolHooks {
    // The Preferences on the comparison tool's page, the first tool found filled in; OK sets
    // it. None: nothing is offered.
    std::function<void()> OnOfferDiffTools;
};
TDiffToolHooks& DiffToolHooks();

// True when a comparison tool is set. When none is but one is found, the Preferences offer the
// tools first (Offered set), and true when the person chose one there.
bool EnsureDiffTool(bool* Offered = nullptr);
