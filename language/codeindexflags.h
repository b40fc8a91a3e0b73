#pragma once
// The refresh flags of the code index: set when the index holds data that the project's item
// caches (PHP, CSS, JavaScript) have not loaded yet. The scanner sets them after every scan that
// was not aborted, emptying a cache sets its flag, and a completion request that loads a cache
// takes the flag. All three are set at start-up. Any thread may read and write them.
enum TIndexRefreshFlag { rfPhpItems, rfCssItems, rfJsItems };

bool IndexRefreshFlag(TIndexRefreshFlag Flag);
void SetIndexRefreshFlag(TIndexRefreshFlag Flag, bool Value = true);
// Reads and clears the flag in one step, so that a scanner's report arriving meanwhile is kept
// for the next request.
bool TakeIndexRefreshFlag(TIndexRefreshFlag Flag);
void SetAllIndexRefreshFlags();
