/*
 * Keeps one atomic flag per item cache, indexed by the enum's value, so callers on different
 * threads need no lock.
 */
#include "language/codeindexflags.h"

#include <atomic>

namespace {
std::atomic<bool> Flags[3] = {true, true, true};
}

bool IndexRefreshFlag(TIndexRefreshFlag Flag) {
    return Flags[Flag].load();
}

void SetIndexRefreshFlag(TIndexRefreshFlag Flag, bool Value) {
    Flags[Flag].store(Value);
}

bool TakeIndexRefreshFlag(TIndexRefreshFlag Flag) {
    // Of two threads taking a set flag at once, only one gets true.
    return Flags[Flag].exchange(false);
}

void SetAllIndexRefreshFlags() {
    for (std::atomic<bool>& flag : Flags)
        flag.store(true);
}
