#pragma once
// Which built-in commands were used during this run: one bit per action of a fixed table, set
// on the action's first execution. The shell stores the bit set as the setting "ActionStat".
#include <QString>

// Size of the action table and of the bit set holding one bit per entry.
constexpr int ActionStatCount = 327;
constexpr int ActionStatBytes = (ActionStatCount + 7) / 8;

class TActionUse {
public:
    // Counts one execution of the action with this component name (letter case matters).
    // Unknown and already counted names change nothing. The command dispatch calls it for every
    // action it runs.
    static void IncUsage(const QString& ActionName);
    // The bit set (bit i is bit i mod 8 of byte i div 8) compressed as a zlib stream and
    // base64-encoded in lines of at most 76 characters joined by CR LF; empty text when no
    // action was counted.
    static QString GetUsageString();
    // Forgets everything counted so far.
    static void ResetUsage();
};
