#pragma once
// The editor control's key list and its five key maps. An entry binds a key (virtual-key code
// and shift-state bits, see easykeymap.h) in one prefix state of a two-key command to a
// command method of the control and its one-byte code, and names the prefix state that
// follows. A two-key command (Ctrl+K then B) is a prefix entry without a method that only
// changes the state, and entries active in that state.
//
// Prefix states of the key maps: 0 normal, 1 after Ctrl+K, 2 after Ctrl+Q, 3 after Ctrl+O,
// 4 after Alt+J, 5 and 6 stream and column marking, 7 after Home or End (the last four in
// kmBrief), 8 after Ctrl+X (kmEpsilon).
#include "editor/model/easyclasses.h"
#include "editor/view/easyedittypes.h"

#include <memory>

class TCustomEasyEdit;

// A command method of the control; it takes the entry's code. Null for a prefix entry.
using TEasyKeyboardMethod = void (TCustomEasyEdit::*)(quint8);

struct TEasyKeyData {
    quint16 KeyCode = 0;
    // ssShiftFlag | ssAltFlag | ssCtrlFlag; the mouse-button bits never occur in key maps.
    quint16 ShiftState = 0;
    qint8 ActiveState = 0; // the prefix state the entry applies in; -1 in every state
    qint8 LeaveState = 0;  // the prefix state after it fired
    TEasyKeyboardMethod ActionCode = nullptr;
    quint8 Param = 0;
};

// Entries ordered by key, shift state and active state (so that for one key and shift state
// the every-state entry comes first); the three together are unique.
class TEasyKeyList : public TEasySortedList<TEasyKeyData> {
public:
    TEasyKeyList();

    // Adds an entry, replacing one with the same key, shift state and active state; the new
    // entry's index.
    int RegisterKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode, quint8 AParam,
                    qint8 AActiveState, qint8 ALeaveState);
    // Active in every state, leaving state 0.
    int RegisterAllKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode, quint8 AParam);
    // Active in state 0, leaving state 0.
    int RegisterSimpleKey(quint16 AKey, int AShift, TEasyKeyboardMethod ACode, quint8 AParam);
    // The entry that applies to a key in state AState: the one for exactly that state, else
    // the every-state one; with a negative AState only an every-state entry. Null when none.
    // The pointer is valid until the list changes.
    const TEasyKeyData* FindKeyData(quint16 AKey, int AShift, qint8 AState) const;
    // Removes the entry FindKeyData would return (nothing when there is none).
    void UnregisterKey(quint16 AKey, int AShift, qint8 AState);

protected:
    int Compare(const TEasyKeyData& A, const TEasyKeyData& B) const override;

private:
    int FindIndex(quint16 AKey, int AShift, qint8 AState) const;
};

// The key-map builders. Each registers its entries in the order of its table, so that a later
// entry for the same key, shift state and active state replaces an earlier one.
void ClearKeys(TEasyKeyList& Keys);
// The arrows, page keys, Enter, Tab, Escape, deleting, word movement and code templates, then
// AddSelectionKeys with the same variant and, except for variant 2, AddBookmarkKeys. Variant
// 1 (kmClassic) gives Shift+Ctrl+PgUp/PgDn and Shift+Ctrl+Home/End the other's movement.
void AddCommonKeys(TEasyKeyList& Keys, int Variant);
void AddSelectionKeys(TEasyKeyList& Keys, int Variant);
void AddBookmarkKeys(TEasyKeyList& Keys);
void AddBlockKeys(TEasyKeyList& Keys);
void AddExtraKeys(TEasyKeyList& Keys);
void KeyMapDefault(TEasyKeyList& Keys);
void KeyMapClassic(TEasyKeyList& Keys);
void KeyMapBrief(TEasyKeyList& Keys);
void KeyMapEpsilon(TEasyKeyList& Keys);
void KeyMapVisualStudio(TEasyKeyList& Keys);
// Empties Keys and fills it with a key map (kmOther leaves it empty).
void EasyFillKeyMap(TEasyKeyList& Keys, TEasyKeyMapping Mapping);
// A key list filled with a key map.
std::unique_ptr<TEasyKeyList> EasyCreateKeyList(TEasyKeyMapping Mapping);
