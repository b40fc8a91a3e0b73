/*
 * Builds the table that turns a key press into an editor command. Each entry pairs a key, its
 * shift bits and an active state with an editor method, a number passed to it and the state that
 * follows, so two-key commands are steps from one state to the next. The list stays sorted by key,
 * shift and state, which lookup relies on. The key maps are constant row tables registered in
 * layers over a cleared list; a later row with the same key, shift and state replaces the earlier
 * one, so the order of the layers decides what a key does.
 */
#include "editor/view/easykeys.h"

#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"

// ---- the key list -------------------------------------------------------------------------------

TEasyKeyList::TEasyKeyList() {
    SetDuplicates(dupIgnore);
}

// The order is key, then shift, then state, and lookup depends on all three steps. State goes last
// and is signed, so the every-state entry (-1) sorts ahead of the exact states of the same key.
// Leave state, method and parameter are not compared: two entries that differ only there count as
// the same entry.
int TEasyKeyList::Compare(const TEasyKeyData& A, const TEasyKeyData& B) const {
    if (A.KeyCode != B.KeyCode)
        return A.KeyCode < B.KeyCode ? -1 : 1;
    if (A.ShiftState != B.ShiftState)
        return A.ShiftState < B.ShiftState ? -1 : 1;
    if (A.ActiveState != B.ActiveState)
        return A.ActiveState < B.ActiveState ? -1 : 1;
    return 0;
}

// Finds the entry for a key in a given state, or -1. An exact-state entry beats the every-state
// one. In the Brief map, plain Up has entries for states -1, 5 and 6: state 5 gets the stream
// selection row, while state 0 falls back to the -1 row and just moves. A negative AState matches
// every-state entries only.
int TEasyKeyList::FindIndex(quint16 AKey, int AShift, qint8 AState) const {
    TEasyKeyData probe;
    probe.KeyCode = AKey;
    // Narrowed the same way as in RegisterKey, so that stored and sought shift values compare
    // equal.
    probe.ShiftState = quint16(AShift);
    // The lowest state in use, so the search lands on the first entry of this key and shift pair,
    // or where it would stand. A higher value here would start the walk past the every-state
    // entry.
    probe.ActiveState = -1;
    int i = 0;
    EasyBinarySearch(
        Count(), true, [&](int I) { return Compare(FItems[I], probe); }, i);
    int result = -1;
    // The every-state entry comes first; an entry for the exact state after it wins.
    for (; i < Count() && FItems[i].KeyCode == AKey && FItems[i].ShiftState == probe.ShiftState;
         ++i) {
        // No early exit after a -1 match: the exact state can still follow and must overwrite the
        // result.
        const qint8 active = FItems[i].ActiveState;
        if (active == -1 || (AState >= 0 && AState == active))
            result = i;
    }
    return result;
}

// The pointer leads into the list's own entries, so use it before the next registration or removal
// and don't keep it. Null means that neither an exact nor an every-state entry exists.
const TEasyKeyData* TEasyKeyList::FindKeyData(quint16 AKey, int AShift, qint8 AState) const {
    const int i = FindIndex(AKey, AShift, AState);
    return i >= 0 ? &FItems[i] : nullptr;
}

// Adds an entry, or replaces the one with the same key, shift and state. This is what lets a key
// map lay its own rows over the shared ones. An every-state entry and an exact-state entry for one
// key are different entries and live side by side.
int TEasyKeyList::RegisterKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode, quint8 AParam,
                              qint8 AActiveState, qint8 ALeaveState) {
    TEasyKeyData e;
    e.KeyCode = AKey;
    e.ShiftState = quint16(AShift);
    e.ActiveState = AActiveState;
    e.LeaveState = ALeaveState;
    e.ActionCode = ACode;
    e.Param = AParam;
    int i = 0;
    // The old entry must go first: the list ignores duplicates, so Add alone would keep the old
    // command and drop the new one.
    if (Find(e, i))
        Delete(i);
    return Add(e);
}

// Binds the key in every state. Leave state 0 means that using it also ends a half-typed two-key
// command.
int TEasyKeyList::RegisterAllKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode,
                                 quint8 AParam) {
    return RegisterKey(AKey, AShift, ACode, AParam, -1, 0);
}

// Binds the key only when no two-key command is under way (state 0) and stays in that state.
int TEasyKeyList::RegisterSimpleKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode,
                                    quint8 AParam) {
    return RegisterKey(AKey, AShift, ACode, AParam, 0, 0);
}

// The entry is chosen as in FindIndex, fallback included: if only an every-state entry exists for
// the key, that one is removed and the key loses its command in all states. Does nothing when no
// entry matches.
void TEasyKeyList::UnregisterKey(quint16 AKey, int AShift, qint8 AState) {
    const int i = FindIndex(AKey, AShift, AState);
    if (i < 0)
        return;
    // A copy, because Delete shifts the following entries into this place and the comparison below
    // still needs the removed values.
    const TEasyKeyData removed = FItems[i];
    Delete(i);
    // Equal entries stand next to each other in the sorted order, so after each deletion the next
    // one is again at index i.
    while (i < Count() && Compare(FItems[i], removed) == 0)
        Delete(i);
}

// ---- the key maps -------------------------------------------------------------------------------

namespace EasyKeyTables {

// One entry of a key-map table, written as the tables of the key maps are read: key, shift
// keys, active state, leave state, command and code.
struct TRow {
    // The tables fill these fields by position, so changing their order changes the meaning of
    // every row below.
    quint16 Key;
    int Shift;
    // State in which the row applies: 0 for a key pressed on its own, Any for all states, other
    // numbers for the second key after a prefix.
    qint8 Active;
    // State after the command. A prefix row names the state its second keys wait in; 0 ends the
    // sequence; a row whose Leave equals its Active keeps the mode going.
    qint8 Leave;
    TEasyKeyboardMethod Method;
    quint8 Param;
};

// In the rows a bare A is the Alt bit while 'A' in quotes is the letter key, so {'A', A, ...}
// reads Alt+A. The bits are joined with |: Shift 1, Ctrl 4 and Alt 2 make S | C | A equal to 7.
constexpr int S = ssShiftFlag;
constexpr int A = ssAltFlag;
constexpr int C = ssCtrlFlag;
constexpr qint8 Any = -1;
// Stands for the key that types "[" on the current layout (resolved when registered).
constexpr quint16 LayoutBracketKey = 0;

using E = TCustomEasyEdit;
// Short names for the command methods, which share one signature; the row's number tells the
// method what to do. Movement numbers are common to Nav, Stream and Square: 2 is Left in all
// three, so plain Left, Shift+Left and Shift+Alt+Left differ only in the method.
constexpr TEasyKeyboardMethod Nav = &E::Navigate;
constexpr TEasyKeyboardMethod Del = &E::DeleteStr;
constexpr TEasyKeyboardMethod Ins = &E::InsertStr;
constexpr TEasyKeyboardMethod Key = &E::ProcessKey;
constexpr TEasyKeyboardMethod Undo = &E::UndoOrRedo;
constexpr TEasyKeyboardMethod Block = &E::ProcessBlock;
constexpr TEasyKeyboardMethod Stream = &E::SelectStreamBlock;
constexpr TEasyKeyboardMethod Square = &E::SelectSquareBlock;
constexpr TEasyKeyboardMethod SelVisible = &E::ToggleSelectionVisible;
constexpr TEasyKeyboardMethod Toggle = &E::Toggle;
constexpr TEasyKeyboardMethod Bracket = &E::FindBracket;
constexpr TEasyKeyboardMethod Dialog = &E::ExecuteDialog;
constexpr TEasyKeyboardMethod FindNext = &E::FindNext;
constexpr TEasyKeyboardMethod IncrSearch = &E::InitIncrementalSearch;
constexpr TEasyKeyboardMethod Templates = &E::ShowCodeTemplates;
constexpr TEasyKeyboardMethod MarkBook = &E::ToggleBookMark;
constexpr TEasyKeyboardMethod GoBook = &E::GoToBookMark;
// A prefix has no command and only changes the state. Lookup still returns a non-null entry for
// it, so the method must be tested before it is called.
constexpr TEasyKeyboardMethod Prefix = nullptr;

// Registered first in every map that has keys. The arrow and page rows hold in any state, so
// pressing one after a prefix moves the caret and drops the prefix; the others work only in state
// 0.
const TRow CommonRows[] = {
    {vkUp, 0, Any, 0, Nav, 0},    {vkDown, 0, Any, 0, Nav, 1},  {vkLeft, 0, Any, 0, Nav, 2},
    {vkRight, 0, Any, 0, Nav, 3}, {vkPrior, 0, Any, 0, Nav, 4}, {vkNext, 0, Any, 0, Nav, 5},
    {vkDelete, 0, 0, 0, Del, 3},  {vkDelete, C, 0, 0, Del, 11}, {vkBack, 0, 0, 0, Del, 2},
    {vkBack, S, 0, 0, Del, 2},    {vkReturn, S, 0, 0, Key, 16}, {vkReturn, 0, 0, 0, Key, 16},
    {vkEscape, 0, 0, 0, Key, 17}, {vkTab, 0, 0, 0, Key, 18},    {vkTab, S, 0, 0, Key, 19},
    {vkLeft, C, 0, 0, Nav, 8},    {vkRight, C, 0, 0, Nav, 9},   {'J', C, 0, 0, Templates, 0},
};

// Each row extends a selection with the movement number that the key has without Shift; adding Alt
// turns the stream block into a square one. Shift+Ctrl+Left is Stream 8 just as Ctrl+Left is Nav
// 8.
const TRow SelectionRows[] = {
    {vkLeft, S, 0, 0, Stream, 2},           {vkRight, S, 0, 0, Stream, 3},
    {vkDown, S, 0, 0, Stream, 1},           {vkUp, S, 0, 0, Stream, 0},
    {vkHome, S, 0, 0, Stream, 10},          {vkEnd, S, 0, 0, Stream, 11},
    {vkPrior, S, 0, 0, Stream, 4},          {vkNext, S, 0, 0, Stream, 5},
    {vkPrior, S | A, 0, 0, Square, 4},      {vkNext, S | A, 0, 0, Square, 5},
    {vkPrior, S | C, 0, 0, Stream, 14},     {vkNext, S | C, 0, 0, Stream, 15},
    {vkPrior, S | C | A, 0, 0, Square, 14}, {vkNext, S | C | A, 0, 0, Square, 15},
    {vkHome, S | C, 0, 0, Stream, 12},      {vkEnd, S | C, 0, 0, Stream, 13},
    {vkHome, S | C | A, 0, 0, Square, 12},  {vkEnd, S | C | A, 0, 0, Square, 13},
    {vkLeft, S | C, 0, 0, Stream, 8},       {vkRight, S | C, 0, 0, Stream, 9},
    {vkLeft, S | A, 0, 0, Square, 2},       {vkRight, S | A, 0, 0, Square, 3},
    {vkDown, S | A, 0, 0, Square, 1},       {vkUp, S | A, 0, 0, Square, 0},
    {vkHome, S | A, 0, 0, Square, 10},      {vkEnd, S | A, 0, 0, Square, 11},
    {vkLeft, S | C | A, 0, 0, Square, 8},   {vkRight, S | C | A, 0, 0, Square, 9},
};

// Variant 1 exchanges the window and document movements of Shift+Ctrl+PgUp/PgDn and
// Shift+Ctrl+Home/End (registered over the rows above, in their places).
const TRow SelectionClassicRows[] = {
    {vkPrior, S | C, 0, 0, Stream, 12},     {vkNext, S | C, 0, 0, Stream, 13},
    {vkPrior, S | C | A, 0, 0, Square, 12}, {vkNext, S | C | A, 0, 0, Square, 13},
    {vkHome, S | C, 0, 0, Stream, 14},      {vkEnd, S | C, 0, 0, Stream, 15},
    {vkHome, S | C | A, 0, 0, Square, 14},  {vkEnd, S | C | A, 0, 0, Square, 15},
};

// The first two rows open states 1 (Ctrl+K) and 2 (Ctrl+Q). BlockRows has only second keys for
// these states, so a map that uses it needs these rows too. Digits are listed with and without
// Ctrl because the user may or may not have let go of it by the second key.
const TRow BookmarkRows[] = {
    {'K', C, 0, 1, Prefix, 0},
    {'Q', C, 0, 2, Prefix, 0},
    // Ctrl+K then Ctrl+digit or digit toggles that bookmark.
    {'0', C, 1, 0, MarkBook, 0},
    {'1', C, 1, 0, MarkBook, 1},
    {'2', C, 1, 0, MarkBook, 2},
    {'3', C, 1, 0, MarkBook, 3},
    {'4', C, 1, 0, MarkBook, 4},
    {'5', C, 1, 0, MarkBook, 5},
    {'6', C, 1, 0, MarkBook, 6},
    {'7', C, 1, 0, MarkBook, 7},
    {'8', C, 1, 0, MarkBook, 8},
    {'9', C, 1, 0, MarkBook, 9},
    {'0', 0, 1, 0, MarkBook, 0},
    {'1', 0, 1, 0, MarkBook, 1},
    {'2', 0, 1, 0, MarkBook, 2},
    {'3', 0, 1, 0, MarkBook, 3},
    {'4', 0, 1, 0, MarkBook, 4},
    {'5', 0, 1, 0, MarkBook, 5},
    {'6', 0, 1, 0, MarkBook, 6},
    {'7', 0, 1, 0, MarkBook, 7},
    {'8', 0, 1, 0, MarkBook, 8},
    {'9', 0, 1, 0, MarkBook, 9},
    {'0', S | C, 0, 0, MarkBook, 0},
    {'1', S | C, 0, 0, MarkBook, 1},
    {'2', S | C, 0, 0, MarkBook, 2},
    {'3', S | C, 0, 0, MarkBook, 3},
    {'4', S | C, 0, 0, MarkBook, 4},
    {'5', S | C, 0, 0, MarkBook, 5},
    {'6', S | C, 0, 0, MarkBook, 6},
    {'7', S | C, 0, 0, MarkBook, 7},
    {'8', S | C, 0, 0, MarkBook, 8},
    {'9', S | C, 0, 0, MarkBook, 9},
    // Ctrl+Q then Ctrl+digit or digit, or Ctrl+digit alone, goes to it.
    {'0', C, 2, 0, GoBook, 0},
    {'1', C, 2, 0, GoBook, 1},
    {'2', C, 2, 0, GoBook, 2},
    {'3', C, 2, 0, GoBook, 3},
    {'4', C, 2, 0, GoBook, 4},
    {'5', C, 2, 0, GoBook, 5},
    {'6', C, 2, 0, GoBook, 6},
    {'7', C, 2, 0, GoBook, 7},
    {'8', C, 2, 0, GoBook, 8},
    {'9', C, 2, 0, GoBook, 9},
    {'0', 0, 2, 0, GoBook, 0},
    {'1', 0, 2, 0, GoBook, 1},
    {'2', 0, 2, 0, GoBook, 2},
    {'3', 0, 2, 0, GoBook, 3},
    {'4', 0, 2, 0, GoBook, 4},
    {'5', 0, 2, 0, GoBook, 5},
    {'6', 0, 2, 0, GoBook, 6},
    {'7', 0, 2, 0, GoBook, 7},
    {'8', 0, 2, 0, GoBook, 8},
    {'9', 0, 2, 0, GoBook, 9},
    {'0', C, 0, 0, GoBook, 0},
    {'1', C, 0, 0, GoBook, 1},
    {'2', C, 0, 0, GoBook, 2},
    {'3', C, 0, 0, GoBook, 3},
    {'4', C, 0, 0, GoBook, 4},
    {'5', C, 0, 0, GoBook, 5},
    {'6', C, 0, 0, GoBook, 6},
    {'7', C, 0, 0, GoBook, 7},
    {'8', C, 0, 0, GoBook, 8},
    {'9', C, 0, 0, GoBook, 9},
};

// Block commands after Ctrl+K, movements after Ctrl+Q; each with or without Ctrl.
const TRow BlockRows[] = {
    {'B', 0, 1, 0, Block, 29},     {'B', C, 1, 0, Block, 29}, {'C', 0, 1, 0, Block, 30},
    {'C', C, 1, 0, Block, 30},     {'E', 0, 1, 0, Block, 31}, {'E', C, 1, 0, Block, 31},
    {'F', 0, 1, 0, Block, 32},     {'F', C, 1, 0, Block, 32}, {'I', 0, 1, 0, Block, 33},
    {'I', C, 1, 0, Block, 33},     {'L', 0, 1, 0, Block, 34}, {'L', C, 1, 0, Block, 34},
    {'N', 0, 1, 0, Block, 35},     {'N', C, 1, 0, Block, 35}, {'O', 0, 1, 0, Block, 36},
    {'O', C, 1, 0, Block, 36},     {'U', 0, 1, 0, Block, 37}, {'U', C, 1, 0, Block, 37},
    {'K', 0, 1, 0, Block, 38},     {'K', C, 1, 0, Block, 38}, {'T', 0, 1, 0, Block, 39},
    {'T', C, 1, 0, Block, 39},     {'V', 0, 1, 0, Block, 40}, {'V', C, 1, 0, Block, 40},
    {'Y', 0, 1, 0, Block, 41},     {'Y', C, 1, 0, Block, 41}, {'H', 0, 1, 0, SelVisible, 0},
    {'H', C, 1, 0, SelVisible, 0}, {'B', 0, 2, 0, Nav, 42},   {'B', C, 2, 0, Nav, 42},
    {'C', 0, 2, 0, Nav, 13},       {'C', C, 2, 0, Nav, 13},   {'D', 0, 2, 0, Nav, 11},
    {'D', C, 2, 0, Nav, 11},       {'E', 0, 2, 0, Nav, 14},   {'E', C, 2, 0, Nav, 14},
    {'K', 0, 2, 0, Nav, 43},       {'K', C, 2, 0, Nav, 43},   {'R', 0, 2, 0, Nav, 12},
    {'R', C, 2, 0, Nav, 12},       {'S', 0, 2, 0, Nav, 10},   {'S', C, 2, 0, Nav, 10},
    {'T', 0, 2, 0, Nav, 14},       {'T', C, 2, 0, Nav, 14},   {'U', 0, 2, 0, Nav, 15},
    {'U', C, 2, 0, Nav, 15},       {'X', 0, 2, 0, Nav, 15},   {'X', C, 2, 0, Nav, 15},
};

// Row order matters for the bracket keys. On a US layout "[" is typed by vkOem4 (219) unshifted,
// so the LayoutBracketKey row resolves to the same key, shift and state as the vkOem4 row before
// it and replaces it: Ctrl+[ then finds the bracket instead of running Nav 61. Ctrl+O opens state
// 3 for G, L and U.
const TRow ExtraRows[] = {
    {vkHome, 0, Any, 0, Nav, 10},
    {vkEnd, 0, Any, 0, Nav, 11},
    {vkBack, A, 0, 0, Undo, 20},
    {vkBack, S | A, 0, 0, Undo, 21},
    {vkDelete, S, 0, 0, Block, 23},
    {vkInsert, S, 0, 0, Block, 24},
    {vkInsert, C, 0, 0, Block, 22},
    {vkInsert, 0, 0, 0, Toggle, 53},
    {'F', C, 2, 0, Dialog, 26},
    {'A', C, 2, 0, Dialog, 27},
    {'Y', C, 2, 0, Del, 11},
    {vkBack, C, 0, 0, Del, 8},
    {'A', C, 0, 0, Block, 44},
    {'G', S | C, 0, 0, Ins, 45},
    {'O', C, 0, 3, Prefix, 0},
    {'G', C, 3, 0, Dialog, 28},
    {'L', C, 3, 0, Block, 34},
    {'U', C, 3, 0, Block, 46},
    {vkOem4, C, 0, 0, Nav, 61},
    {vkOem6, C, 0, 0, Nav, 62},
    {LayoutBracketKey, C, 0, 0, Bracket, 0},
    {'E', C, 0, 0, IncrSearch, 0},
};

// Function keys are written as an offset from F1, one less than their number: vkF1 + 2 is 114, F3.
const TRow DefaultRows[] = {
    {vkHome, C, Any, 0, Nav, 12}, {vkEnd, C, Any, 0, Nav, 13},       {vkPrior, C, Any, 0, Nav, 14},
    {vkNext, C, Any, 0, Nav, 15}, {vkF1 + 2, 0, 0, 0, FindNext, 26}, // F3
    {'F', C, 0, 0, Dialog, 26},   {'R', C, 0, 0, Dialog, 27},        {vkDown, C, 0, 0, Nav, 50},
    {vkUp, C, 0, 0, Nav, 49},     {'Z', C, 0, 0, Undo, 20},          {'Y', S | C, 0, 0, Del, 11},
    {'Y', C, 0, 0, Undo, 21},     {'L', C, 0, 0, Block, 74},         {'L', S | C, 0, 0, Del, 48},
    {'I', C, 0, 0, Key, 18},      {'N', C, 0, 0, Ins, 51},           {'T', C, 0, 0, Del, 67},
    {'Z', S | C, 0, 0, Undo, 21}, {'I', S | C, 0, 0, Block, 33},     {'U', S | C, 0, 0, Block, 37},
};

// Laid over ExtraRows, and replaces some of it: Ctrl+A turns from Block 44 into Nav 8 and Ctrl+E
// from incremental search into Nav 0. Ctrl+Home and Ctrl+PgUp carry 14 and 12 here, the other way
// round from DefaultRows, which is why this map takes selection variant 1: its Shift rows use the
// same exchanged numbers.
const TRow ClassicRows[] = {
    {'A', C, 0, 0, Nav, 8},           {'C', C, 0, 0, Nav, 15},       {'D', C, 0, 0, Nav, 3},
    {'E', C, 0, 0, Nav, 0},           {'F', C, 0, 0, Nav, 9},        {'G', C, 0, 0, Del, 3},
    {'H', C, 0, 0, Del, 2},           {'I', C, 0, 0, Key, 18},       {'L', C, 0, 0, FindNext, 26},
    {'N', C, 0, 0, Key, 16},          {'R', C, 0, 0, Nav, 4},        {'S', C, 0, 0, Nav, 2},
    {'T', C, 0, 0, Del, 67},          {'V', C, 0, 0, Toggle, 53},    {'W', C, 0, 0, Nav, 5},
    {'X', C, 0, 0, Nav, 1},           {'Y', C, 0, 0, Del, 48},       {'Z', C, 0, 0, Nav, 0},
    {'S', S | C, 0, 0, FindNext, 26}, {vkBack, S, 0, 0, Del, 2},     {vkHome, C, Any, 0, Nav, 14},
    {vkEnd, C, Any, 0, Nav, 15},      {vkPrior, C, Any, 0, Nav, 12}, {vkNext, C, Any, 0, Nav, 13},
};

// Uses states as modes, too. Alt+A enters state 5 (stream) and Alt+C state 6 (square); there the
// plain movement keys extend the block and leave to the same state, so selecting goes on until
// Escape returns to 0. Home moves by 10 and leaves to state 7, where a second Home moves by 12 and
// returns to 0, so a third starts over. Alt+J opens state 4 for the bookmark digits.
const TRow BriefRows[] = {
    {vkSubtract, 0, 0, 0, Block, 23},
    {vkInsert, 0, 0, 0, Block, 24},
    {vkAdd, 0, 0, 0, Block, 72},
    {vkMultiply, 0, 0, 0, Undo, 20},
    {'A', C, 0, 0, Block, 11},
    {'B', C, 0, 0, Nav, 15},
    {'C', C, 0, 0, Nav, 52},
    {'D', C, 0, 0, Nav, 5},
    {'E', C, 0, 0, Nav, 4},
    {'K', C, 0, 0, Del, 10},
    {'M', C, 0, 0, Key, 16},
    {'T', C, 0, 0, Nav, 14},
    {'U', C, 0, 0, Undo, 21},
    {vkBack, C, 0, 0, Del, 8},
    {vkReturn, C, 0, 0, Ins, 51},
    {'D', A, 0, 0, Del, 48},
    {'G', A, 0, 0, Dialog, 28},
    {'I', A, 0, 0, Toggle, 53},
    {'K', A, 0, 0, Del, 11},
    {'U', A, 0, 0, Undo, 20},
    {vkBack, A, 0, 0, Del, 9},
    {'O', C, 0, 3, Prefix, 0},
    {'O', C, 3, 0, Block, 46},
    {vkF1 + 4, 0, 0, 0, Dialog, 26},   // F5
    {vkF1 + 5, 0, 0, 0, Dialog, 27},   // F6
    {vkF1 + 4, A, 0, 0, Dialog, 26},   // Alt+F5
    {vkF1 + 5, A, 0, 0, Dialog, 27},   // Alt+F6
    {vkF1 + 4, S, 0, 0, FindNext, 26}, // Shift+F5
    {vkF1 + 5, S, 0, 0, FindNext, 27}, // Shift+F6
    {vkF1 + 4, C, 0, 0, Toggle, 54},   // Ctrl+F5
    {vkF1 + 5, C, 0, 0, Toggle, 55},   // Ctrl+F6
    {'S', A, 0, 0, Dialog, 26},
    {'S', C, 0, 0, FindNext, 26},
    {'T', A, 0, 0, Dialog, 27},
    {vkHome, S, Any, 0, Nav, 10},
    {vkEnd, C, Any, 0, Nav, 15},
    {vkHome, C, Any, 0, Nav, 14},
    {vkEnd, S, Any, 0, Nav, 11},
    {vkPrior, C, Any, 0, Nav, 12},
    {vkNext, C, Any, 0, Nav, 13},
    {vkPrior, C, Any, 0, Nav, 12},
    {'0', A, 0, 0, MarkBook, 0},
    {'1', A, 0, 0, MarkBook, 1},
    {'2', A, 0, 0, MarkBook, 2},
    {'3', A, 0, 0, MarkBook, 3},
    {'4', A, 0, 0, MarkBook, 4},
    {'5', A, 0, 0, MarkBook, 5},
    {'6', A, 0, 0, MarkBook, 6},
    {'7', A, 0, 0, MarkBook, 7},
    {'8', A, 0, 0, MarkBook, 8},
    {'9', A, 0, 0, MarkBook, 9},
    {'J', A, 0, 4, Prefix, 0},
    {'0', A, 4, 0, GoBook, 0},
    {'1', A, 4, 0, GoBook, 1},
    {'2', A, 4, 0, GoBook, 2},
    {'3', A, 4, 0, GoBook, 3},
    {'4', A, 4, 0, GoBook, 4},
    {'5', A, 4, 0, GoBook, 5},
    {'6', A, 4, 0, GoBook, 6},
    {'7', A, 4, 0, GoBook, 7},
    {'8', A, 4, 0, GoBook, 8},
    {'9', A, 4, 0, GoBook, 9},
    {'0', 0, 4, 0, GoBook, 0},
    {'1', 0, 4, 0, GoBook, 1},
    {'2', 0, 4, 0, GoBook, 2},
    {'3', 0, 4, 0, GoBook, 3},
    {'4', 0, 4, 0, GoBook, 4},
    {'5', 0, 4, 0, GoBook, 5},
    {'6', 0, 4, 0, GoBook, 6},
    {'7', 0, 4, 0, GoBook, 7},
    {'8', 0, 4, 0, GoBook, 8},
    {'9', 0, 4, 0, GoBook, 9},
    {'A', A, 0, 5, Stream, 56},
    {'C', A, 0, 6, Square, 57},
    {'L', A, 0, 5, Block, 34},
    {'M', A, 0, 5, Stream, 3},
    {vkUp, 0, 5, 5, Stream, 0},
    {vkDown, 0, 5, 5, Stream, 1},
    {vkLeft, 0, 5, 5, Stream, 2},
    {vkRight, 0, 5, 5, Stream, 3},
    {vkPrior, 0, 5, 5, Stream, 4},
    {vkNext, 0, 5, 5, Stream, 5},
    {vkHome, 0, 5, 5, Stream, 10},
    {vkEnd, 0, 5, 5, Stream, 11},
    {vkUp, 0, 6, 6, Square, 0},
    {vkDown, 0, 6, 6, Square, 1},
    {vkLeft, 0, 6, 6, Square, 2},
    {vkRight, 0, 6, 6, Square, 3},
    {vkPrior, 0, 6, 6, Square, 4},
    {vkNext, 0, 6, 6, Square, 5},
    {vkHome, 0, 6, 6, Square, 10},
    {vkEnd, 0, 6, 6, Square, 11},
    {vkEscape, 0, 5, 0, Block, 58},
    {vkEscape, 0, 6, 0, Block, 58},
    {vkHome, 0, 0, 7, Nav, 10},
    {vkEnd, 0, 0, 7, Nav, 11},
    {vkHome, 0, 7, 0, Nav, 12},
    {vkEnd, 0, 7, 0, Nav, 13},
};

// Ctrl+X opens state 8. Letters without Ctrl can be commands there, such as G or U, because the
// row applies only while the second key is awaited. Rows for shifted digits name the digit plus
// the Shift bit, as key codes ignore the character the key types.
const TRow EpsilonRows[] = {
    {'Y', C, 0, 0, Block, 24},       {'W', A, 0, 0, Block, 22},
    {'W', C, 0, 0, Block, 23},       {'H', C, 0, 0, Del, 2},
    {'H', C | A, 0, 0, Del, 8},      {'D', C, 0, 0, Del, 3},
    {'D', A, 0, 0, Del, 9},          {'C', A, 0, 0, Block, 59},
    {'M', C, 0, 0, Key, 16},         {'O', C, 0, 0, Ins, 51},
    {'L', A, 0, 0, Block, 31},       {'U', A, 0, 0, Block, 32},
    {'F', A, 0, 0, Nav, 9},          {'X', C, 0, 8, Prefix, 0},
    {'G', 0, 8, 0, Dialog, 28},      {'G', C, 8, 0, Dialog, 28},
    {'N', C, 8, 0, Dialog, 26},      {'R', 0, 8, 0, Undo, 21},
    {'R', C, 8, 0, Undo, 21},        {'U', 0, 8, 0, Undo, 20},
    {'U', C, 8, 0, Undo, 20},        {'0', C, 8, 0, Del, 60},
    {vkTab, C, 8, 0, Block, 33},     {vkF1 + 9, C, 0, 0, Undo, 21}, // Ctrl+F10
    {vkF1 + 8, C, 0, 0, Undo, 20},                                  // Ctrl+F9
    {vkInsert, 0, 0, 0, Toggle, 53}, {vkBack, A, 0, 0, Del, 8},
    {'B', C, 0, 0, Nav, 2},          {'F', C, 0, 0, Nav, 3},
    {'B', A, 0, 0, Nav, 8},          {'F', A, 0, 0, Nav, 9},
    {'A', C, 0, 0, Nav, 10},         {'E', C, 0, 0, Nav, 11},
    {'P', C, 0, 0, Nav, 0},          {'N', C, 0, 0, Nav, 1},
    {'V', C, 0, 0, Nav, 5},          {'V', A, 0, 0, Nav, 4},
    {'Z', A, 0, 0, Nav, 50},         {'Z', C, 0, 0, Nav, 49},
    {'S', C | A, 0, 0, Dialog, 26},  {'R', C | A, 0, 0, Dialog, 27},
    {'5', S | A, 0, 0, Dialog, 26},  {'7', S | A, 0, 0, Dialog, 27},
    {vkHome, 0, 0, 0, Nav, 14},      {vkEnd, 0, 0, 0, Nav, 15},
    {vkHome, C, 0, 0, Nav, 12},      {vkEnd, C, 0, 0, Nav, 13},
    {vkF1 + 5, C, 0, 0, Nav, 5},     // Ctrl+F6
    {vkF1 + 5, S | C, 0, 0, Nav, 5}, // Shift+Ctrl+F6
    {vkSubtract, A, 0, 0, Nav, 14},
};

// Must come after BlockRows, which it partly replaces: Ctrl+K Ctrl+E becomes Block 36 instead of
// 31, while Ctrl+K E keeps 31. This map does not take ExtraRows, so the bindings it shares with
// them, such as Home, End and Insert, are repeated here.
const TRow VisualStudioRows[] = {
    {vkDelete, S, 0, 0, Block, 23},    {vkInsert, S, 0, 0, Block, 24},
    {vkInsert, C, 0, 0, Block, 22},    {'X', C, 0, 0, Block, 23},
    {'V', C, 0, 0, Block, 24},         {'C', C, 0, 0, Block, 22},
    {vkF1 + 2, 0, 0, 0, FindNext, 26}, // F3
    {'F', C, 0, 0, Dialog, 26},        {'G', A, 0, 0, Dialog, 28},
    {'H', C, 0, 0, Dialog, 27},        {'I', C, 0, 0, FindNext, 26},
    {'L', C, 0, 0, Del, 48},           {'T', C, 0, 0, Del, 8},
    {'Y', C, 0, 0, Del, 48},           {'Y', S | C, 0, 0, Del, 11},
    {'Z', C, 0, 0, Undo, 20},          {'Z', S | C, 0, 0, Undo, 21},
    {'E', C, 1, 0, Block, 36},         {'F', C, 1, 0, Block, 35},
    {vkDown, C, 0, 0, Nav, 50},        {vkUp, C, 0, 0, Nav, 49},
    {'A', 0, 2, 0, Dialog, 27},        {'F', 0, 2, 0, Dialog, 26},
    {'Y', 0, 2, 0, Del, 11},           {vkOem6, 0, 2, 0, Nav, 61},
    {vkOem6, C, 2, 0, Nav, 61},        {vkOem4, 0, 2, 0, Nav, 62},
    {vkOem4, C, 2, 0, Nav, 62},        {vkOem6, A, 0, 0, Nav, 61},
    {vkOem4, A, 0, 0, Nav, 62},        {vkF1 + 2, A, 0, 0, Dialog, 26}, // Alt+F3
    {vkBack, C, 0, 0, Del, 8},         {vkInsert, 0, 0, 0, Toggle, 53},
    {vkBack, A, 0, 0, Undo, 20},       {vkBack, S | A, 0, 0, Undo, 21},
    {'I', S | C, 0, 0, Block, 33},     {'U', S | C, 0, 0, Block, 37},
    {vkDelete, C, 0, 0, Block, 41},    {vkHome, 0, Any, 0, Nav, 10},
    {vkEnd, 0, Any, 0, Nav, 11},       {vkHome, C, Any, 0, Nav, 12},
    {vkEnd, C, Any, 0, Nav, 13},       {vkPrior, C, Any, 0, Nav, 14},
    {vkNext, C, Any, 0, Nav, 15},
};

// Taking the array by reference lets the compiler supply N, so a table can grow without a count to
// update. Rows go in from top to bottom; of two rows with the same key, shift and state the lower
// one stays.
template <size_t N> void Register(TEasyKeyList& Keys, const TRow (&Rows)[N]) {
    for (const TRow& r : Rows) {
        // The whole answer of the layout, shift keys in its high byte included: where "[" needs
        // a shift key no key event matches the entry.
        const quint16 key = r.Key == LayoutBracketKey ? EasyLayoutKeyOfChar(u'[') : r.Key;
        // The layout is asked once, at registration. If the user switches layouts later, the
        // bracket entry keeps its old key until the map is filled again.
        Keys.RegisterKey(key, r.Shift, r.Method, r.Param, r.Active, r.Leave);
    }
}

} // namespace EasyKeyTables

void ClearKeys(TEasyKeyList& Keys) {
    Keys.Clear();
}

// Variant 1 is registered second on purpose, since its rows replace eight of the general ones; the
// rest stay as they are.
void AddSelectionKeys(TEasyKeyList& Keys, int Variant) {
    EasyKeyTables::Register(Keys, EasyKeyTables::SelectionRows);
    if (Variant == 1)
        EasyKeyTables::Register(Keys, EasyKeyTables::SelectionClassicRows);
}

void AddBookmarkKeys(TEasyKeyList& Keys) {
    EasyKeyTables::Register(Keys, EasyKeyTables::BookmarkRows);
}

// Variant is the number of the calling map, 0 to 4. Only two values change anything: 1 exchanges
// selection movements and 2 leaves out the bookmark keys. 0, 3 and 4 give the same result.
void AddCommonKeys(TEasyKeyList& Keys, int Variant) {
    EasyKeyTables::Register(Keys, EasyKeyTables::CommonRows);
    AddSelectionKeys(Keys, Variant);
    if (Variant != 2)
        AddBookmarkKeys(Keys);
}

// Call it together with AddBookmarkKeys, which supplies the Ctrl+K and Ctrl+Q prefixes; without
// them no key leads to the states these rows wait in.
void AddBlockKeys(TEasyKeyList& Keys) {
    EasyKeyTables::Register(Keys, EasyKeyTables::BlockRows);
}

void AddExtraKeys(TEasyKeyList& Keys) {
    EasyKeyTables::Register(Keys, EasyKeyTables::ExtraRows);
}

// The map's own rows are registered last in each of these functions, so that they win over the
// shared layers.
void KeyMapDefault(TEasyKeyList& Keys) {
    ClearKeys(Keys);
    AddCommonKeys(Keys, 0);
    AddExtraKeys(Keys);
    AddBlockKeys(Keys);
    EasyKeyTables::Register(Keys, EasyKeyTables::DefaultRows);
}

// Block and extra rows have no key, shift and state in common, so their order, reversed from
// KeyMapDefault, makes no difference. ClassicRows has to follow both.
void KeyMapClassic(TEasyKeyList& Keys) {
    ClearKeys(Keys);
    AddCommonKeys(Keys, 1);
    AddBlockKeys(Keys);
    AddExtraKeys(Keys);
    EasyKeyTables::Register(Keys, EasyKeyTables::ClassicRows);
}

// Variant 2 drops the bookmark rows, and with them the Ctrl+K and Ctrl+Q prefixes: Ctrl+K is a
// delete command here, and bookmarks are on Alt+digit and Alt+J. Block rows are left out as well,
// since nothing would open their states.
void KeyMapBrief(TEasyKeyList& Keys) {
    ClearKeys(Keys);
    AddCommonKeys(Keys, 2);
    EasyKeyTables::Register(Keys, EasyKeyTables::BriefRows);
}

// Takes the bookmark rows, so Ctrl+K and Ctrl+Q stay prefixes for bookmark digits, but not the
// block rows that other maps add to those prefixes.
void KeyMapEpsilon(TEasyKeyList& Keys) {
    ClearKeys(Keys);
    AddCommonKeys(Keys, 3);
    EasyKeyTables::Register(Keys, EasyKeyTables::EpsilonRows);
}

void KeyMapVisualStudio(TEasyKeyList& Keys) {
    ClearKeys(Keys);
    AddCommonKeys(Keys, 4);
    AddBlockKeys(Keys);
    EasyKeyTables::Register(Keys, EasyKeyTables::VisualStudioRows);
}

// Replaces the whole content of the list: each mapping clears it first, so keys registered by hand
// must be added again afterwards. A value outside the listed mappings leaves the list untouched.
void EasyFillKeyMap(TEasyKeyList& Keys, TEasyKeyMapping Mapping) {
    switch (Mapping) {
    case kmDefault:
        KeyMapDefault(Keys);
        break;
    case kmClassic:
        KeyMapClassic(Keys);
        break;
    case kmBrief:
        KeyMapBrief(Keys);
        break;
    case kmEpsilon:
        KeyMapEpsilon(Keys);
        break;
    case kmVisualStudio:
        KeyMapVisualStudio(Keys);
        break;
    // Starts empty, for a list whose keys are registered one by one.
    case kmOther:
        ClearKeys(Keys);
        break;
    }
}

// The caller owns the new list and can change it without affecting others, as the rows are copied
// into it from the constant tables.
std::unique_ptr<TEasyKeyList> EasyCreateKeyList(TEasyKeyMapping Mapping) {
    auto keys = std::make_unique<TEasyKeyList>();
    EasyFillKeyMap(*keys, Mapping);
    return keys;
}
