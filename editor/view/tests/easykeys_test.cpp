// The key list, the five key maps and the mapping of Qt's key events onto stored keys.
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "editor/view/easykeys.h"

#include "keytesting.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using E = TCustomEasyEdit;

// Goes from the name to the 16-bit stored shortcut and then splits that into key and shift flags,
// so the tables below can write keys as text. The name must be one EasyTextToShortCut knows; any
// other turns into shortcut 0 and the row no longer tests the key it names.
TEasyKeyStroke Stroke(const char* Name) {
    return EasyShortCutKey(EasyTextToShortCut(QString::fromLatin1(Name)));
}

// The key of "[" on this layout is the unshifted key 219 (as on the US layout and wherever
// there is no layout to ask): then Ctrl+[ finds the bracket instead of the no-op entry.
bool BracketKeyIsOem4() {
    return EasyLayoutKeyOfChar(u'[') == vkOem4;
}

} // namespace

// ---- the list -----------------------------------------------------------------------------------

TEST(EasyKeyList, ExactStateWinsOverEveryStateAndNegativeStateSeesOnlyEveryState) {
    TEasyKeyList keys;
    // The last three arguments are the code, the state the entry is active in and the state it
    // leaves. An active state of -1 stands for every state, so this entry answers whenever no
    // exact one does.
    keys.RegisterKey(vkHome, 0, &E::Navigate, 10, -1, 0);
    keys.RegisterKey(vkHome, 0, &E::Navigate, 12, 7, 0);
    // Active in state 3 and leaving state 5. The case with state 5 must therefore still get 10
    // from the every-state entry: the state an entry leaves plays no part in finding it.
    keys.RegisterKey(vkHome, 0, &E::Navigate, 99, 3, 5);
    // Active in state 0 alone, with no every-state entry beside it for Shift, so Shift in state 1
    // finds nothing even though the plain key has an every-state entry.
    keys.RegisterKey(vkHome, ssShiftFlag, &E::SelectStreamBlock, 10, 0, 0);
    struct Case {
        int Shift;
        qint8 State;
        int Param; // -1: no entry
    } cases[] = {
        {0, 0, 10},  {0, 7, 12},           {0, 3, 99},           {0, 5, 10},
        {0, -1, 10}, {ssShiftFlag, 0, 10}, {ssShiftFlag, 1, -1}, {ssCtrlFlag, 0, -1},
    };
    for (const Case& c : cases) {
        const TEasyKeyData* e = keys.FindKeyData(vkHome, c.Shift, c.State);
        // Rows that expect no entry end here, before the pointer is read.
        if (c.Param < 0) {
            EXPECT_EQ(e, nullptr) << c.Shift << " " << int(c.State);
            continue;
        }
        ASSERT_NE(e, nullptr) << c.Shift << " " << int(c.State);
        EXPECT_EQ(e->Param, c.Param) << c.Shift << " " << int(c.State);
    }
    // Ordered by key, shift state and active state: the every-state entry first.
    ASSERT_EQ(keys.Count(), 4);
    // The plain entries went in with states -1, 7 and 3 and come out as -1, 3, 7, so the list
    // sorts on registration and not by order of arrival.
    EXPECT_EQ(keys[0].ActiveState, -1);
    EXPECT_EQ(keys[1].ActiveState, 3);
    EXPECT_EQ(keys[2].ActiveState, 7);
    // This entry's active state is 0, lower than 3 and 7, yet it stands last: the shift state is
    // compared before the active state.
    EXPECT_EQ(keys[3].ShiftState, ssShiftFlag);
}

TEST(EasyKeyList, RegisteringTwiceKeepsTheLaterAndUnregisterRemovesWhatLookupFinds) {
    TEasyKeyList keys;
    keys.RegisterSimpleKey('A', ssCtrlFlag, &E::ProcessBlock, 44);
    // Key, shift state and active state are the same as in the line above, so this replaces that
    // entry and the count stays 1. A differing method or code does not make a second entry.
    keys.RegisterSimpleKey('A', ssCtrlFlag, &E::Navigate, 8);
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys[0].ActionCode, TEasyKeyboardMethod(&E::Navigate));
    EXPECT_EQ(keys[0].Param, 8);

    // The active state is part of what tells entries apart: the every-state entry joins the one
    // for state 0 instead of replacing it.
    keys.RegisterAllKey('A', ssCtrlFlag, &E::Navigate, 10);
    ASSERT_EQ(keys.Count(), 2);
    // State 4 has no exact entry: the every-state one is removed.
    keys.UnregisterKey('A', ssCtrlFlag, 4);
    ASSERT_EQ(keys.Count(), 1);
    // What is left is the entry RegisterSimpleKey made, which is active in state 0. Removing for
    // state 4 again, below, must not touch it, since a lookup in state 4 would not find it either.
    EXPECT_EQ(keys[0].ActiveState, 0);
    keys.UnregisterKey('A', ssCtrlFlag, 4); // nothing there any more
    keys.UnregisterKey('B', 0, 0);
    EXPECT_EQ(keys.Count(), 1);
}

// ---- the key maps -------------------------------------------------------------------------------

TEST(EasyKeyMaps, EntryCountsOfTheFinishedLists) {
    // Where "[" lies on another key, kmDefault and kmClassic hold one entry more, so 197 becomes
    // 198 and 198 becomes 199. The other maps have the same count on any layout.
    const int bracket = BracketKeyIsOem4() ? 0 : 1;
    struct Case {
        TEasyKeyMapping Mapping;
        int Count;
    } cases[] = {
        {kmDefault, 197 + bracket}, {kmClassic, 198 + bracket}, {kmBrief, 143},
        {kmEpsilon, 157},           {kmVisualStudio, 197},      {kmOther, 0},
    };
    // The count is of distinct combinations of key, shift state and active state. An entry that
    // replaces an earlier one in the same map adds nothing, so such a change does not show here;
    // the sampled entries below check what the keys find.
    for (const Case& c : cases) {
        TEasyKeyList keys;
        EasyFillKeyMap(keys, c.Mapping);
        EXPECT_EQ(keys.Count(), c.Count) << int(c.Mapping);
    }
}

TEST(EasyKeyMaps, SampledEntries) {
    // Keys, state the key is pressed in, then what it must find: method (null for a prefix
    // entry), code and the state after it.
    struct Case {
        TEasyKeyMapping Mapping;
        const char* Key;
        // The state handed to the lookup, not the one stored in the entry. A row passes whether an
        // exact or an every-state entry answers, because the entry's own active state is not
        // compared.
        qint8 State;
        TEasyKeyboardMethod Method;
        int Param;
        // The state in which the next key is looked up, which is how sequences work. In kmDefault
        // Ctrl+K leaves 1, and B in state 1 runs block code 29 and leaves 0. In kmBrief PgDn in
        // state 6 leaves 6 again, so the mode lasts until a key such as Esc leaves 0.
        int Leave;
    } cases[] = {
        // Shared pieces.
        {kmDefault, "Up", 2, &E::Navigate, 0, 0},
        {kmDefault, "Del", 0, &E::DeleteStr, 3, 0},
        {kmDefault, "Shift+Tab", 0, &E::ProcessKey, 19, 0},
        {kmDefault, "Ctrl+J", 0, &E::ShowCodeTemplates, 0, 0},
        {kmDefault, "Shift+Ctrl+Alt+Right", 0, &E::SelectSquareBlock, 9, 0},
        {kmDefault, "Shift+Ctrl+PgUp", 0, &E::SelectStreamBlock, 14, 0},
        {kmDefault, "Ctrl+K", 0, nullptr, 0, 1},
        {kmDefault, "7", 1, &E::ToggleBookMark, 7, 0},
        {kmDefault, "Shift+Ctrl+3", 0, &E::ToggleBookMark, 3, 0},
        {kmDefault, "Ctrl+9", 2, &E::GoToBookMark, 9, 0},
        {kmDefault, "Ctrl+0", 0, &E::GoToBookMark, 0, 0},
        {kmDefault, "B", 1, &E::ProcessBlock, 29, 0},
        {kmDefault, "Ctrl+H", 1, &E::ToggleSelectionVisible, 0, 0},
        {kmDefault, "X", 2, &E::Navigate, 15, 0},
        {kmDefault, "Ctrl+O", 0, nullptr, 0, 3},
        {kmDefault, "Ctrl+U", 3, &E::ProcessBlock, 46, 0},
        {kmDefault, "Ctrl+Y", 2, &E::DeleteStr, 11, 0},
        {kmDefault, "Ctrl+]", 0, &E::Navigate, 62, 0},
        {kmDefault, "Ctrl+E", 0, &E::InitIncrementalSearch, 0, 0},
        // kmDefault's own.
        {kmDefault, "Ctrl+End", 5, &E::Navigate, 13, 0},
        {kmDefault, "F3", 0, &E::FindNext, 26, 0},
        {kmDefault, "Ctrl+L", 0, &E::ProcessBlock, 74, 0},
        {kmDefault, "Shift+Ctrl+L", 0, &E::DeleteStr, 48, 0},
        {kmDefault, "Ctrl+N", 0, &E::InsertStr, 51, 0},
        {kmDefault, "Shift+Ctrl+U", 0, &E::ProcessBlock, 37, 0},
        // kmClassic: variant 1 exchanges window and document movements; its own entries
        // replace select all and incremental search.
        {kmClassic, "Shift+Ctrl+PgUp", 0, &E::SelectStreamBlock, 12, 0},
        {kmClassic, "Shift+Ctrl+Alt+End", 0, &E::SelectSquareBlock, 15, 0},
        {kmClassic, "Ctrl+A", 0, &E::Navigate, 8, 0},
        {kmClassic, "Ctrl+E", 0, &E::Navigate, 0, 0},
        {kmClassic, "Ctrl+V", 0, &E::Toggle, 53, 0},
        {kmClassic, "Ctrl+PgDn", 1, &E::Navigate, 13, 0},
        {kmClassic, "Ctrl+Home", 0, &E::Navigate, 14, 0},
        // kmBrief.
        {kmBrief, "Num -", 0, &E::ProcessBlock, 23, 0},
        {kmBrief, "Ctrl+K", 0, &E::DeleteStr, 10, 0}, // no prefix here
        {kmBrief, "Alt+J", 0, nullptr, 0, 4},
        {kmBrief, "4", 4, &E::GoToBookMark, 4, 0},
        {kmBrief, "Alt+A", 0, &E::SelectStreamBlock, 56, 5},
        {kmBrief, "Left", 5, &E::SelectStreamBlock, 2, 5},
        {kmBrief, "PgDn", 6, &E::SelectSquareBlock, 5, 6},
        {kmBrief, "Esc", 6, &E::ProcessBlock, 58, 0},
        {kmBrief, "Home", 0, &E::Navigate, 10, 7},
        {kmBrief, "End", 7, &E::Navigate, 13, 0},
        {kmBrief, "Shift+Home", 0, &E::SelectStreamBlock, 10, 0},
        {kmBrief, "Shift+Home", 3, &E::Navigate, 10, 0},
        {kmBrief, "Ctrl+O", 3, &E::ProcessBlock, 46, 0},
        // kmEpsilon.
        {kmEpsilon, "Ctrl+X", 0, nullptr, 0, 8},
        {kmEpsilon, "G", 8, &E::ExecuteDialog, 28, 0},
        {kmEpsilon, "Ctrl+0", 8, &E::DeleteStr, 60, 0},
        {kmEpsilon, "Ctrl+Tab", 8, &E::ProcessBlock, 33, 0},
        {kmEpsilon, "Ctrl+Alt+H", 0, &E::DeleteStr, 8, 0},
        {kmEpsilon, "Shift+Alt+7", 0, &E::ExecuteDialog, 27, 0},
        {kmEpsilon, "Alt+Num -", 0, &E::Navigate, 14, 0},
        {kmEpsilon, "Home", 0, &E::Navigate, 14, 0},
        // kmVisualStudio: its own entries replace two block commands after Ctrl+K and
        // Ctrl+Del.
        {kmVisualStudio, "Ctrl+E", 1, &E::ProcessBlock, 36, 0},
        {kmVisualStudio, "Ctrl+F", 1, &E::ProcessBlock, 35, 0},
        {kmVisualStudio, "E", 1, &E::ProcessBlock, 31, 0},
        {kmVisualStudio, "Ctrl+Del", 0, &E::ProcessBlock, 41, 0},
        {kmVisualStudio, "]", 2, &E::Navigate, 61, 0},
        {kmVisualStudio, "Alt+[", 0, &E::Navigate, 62, 0},
        {kmVisualStudio, "Ctrl+PgDn", 2, &E::Navigate, 15, 0},
    };
    for (const Case& c : cases) {
        TEasyKeyList keys;
        EasyFillKeyMap(keys, c.Mapping);
        const TEasyKeyStroke k = Stroke(c.Key);
        const TEasyKeyData* e = keys.FindKeyData(k.Key, k.Shift, c.State);
        // All rows share the same assertions, so the message has to carry the map's number, the
        // key and the state to tell which row failed.
        const std::string what = std::to_string(int(c.Mapping)) + " " + c.Key + " in state " +
                                 std::to_string(int(c.State));
        // A missing entry ends the whole test, as the lines below read through the pointer. A
        // wrong method, code or state is merely recorded and the remaining rows still run.
        ASSERT_NE(e, nullptr) << what;
        EXPECT_EQ(e->ActionCode, c.Method) << what;
        EXPECT_EQ(e->Param, c.Param) << what;
        EXPECT_EQ(e->LeaveState, c.Leave) << what;
    }
}

TEST(EasyKeyMaps, KeysWithoutEntries) {
    struct Case {
        TEasyKeyMapping Mapping;
        const char* Key;
        qint8 State;
    } cases[] = {
        {kmBrief, "Ctrl+Q",
         0}, // kmBrief has no bookmark keys: no Ctrl+Q prefix        {kmDefault, "B", 0},
        {kmDefault, "Q", 1},
        {kmEpsilon, "Ctrl+K", 1}, // no block keys
        {kmVisualStudio, "Ctrl+O", 0},
    };
    for (const Case& c : cases) {
        TEasyKeyList keys;
        EasyFillKeyMap(keys, c.Mapping);
        const TEasyKeyStroke k = Stroke(c.Key);
        // Null means that neither an entry for this very state nor an every-state entry exists for
        // the key.
        EXPECT_EQ(keys.FindKeyData(k.Key, k.Shift, c.State), nullptr)
            << int(c.Mapping) << " " << c.Key;
    }
}

TEST(EasyKeyMaps, TheKeyOfTheOpeningBracketFindsTheMatchingBracket) {
    TEasyKeyList keys;
    KeyMapDefault(keys);
    // Asked of the layout and not written as vkOem4, so the test also holds on keyboards that have
    // the bracket on another key.
    const quint16 layoutKey = EasyLayoutKeyOfChar(u'[');
    const TEasyKeyData* e = keys.FindKeyData(layoutKey, ssCtrlFlag, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ActionCode, TEasyKeyboardMethod(&E::FindBracket));
    // On other layouts vkOem4 is left unchecked, since Ctrl with that key then has the no-op
    // entry.
    if (BracketKeyIsOem4()) {
        EXPECT_EQ(keys.FindKeyData(vkOem4, ssCtrlFlag, 0), e);
    }
}

TEST(EasyKeyMaps, ControlKeepsItsMapAndKmOtherEmptiesIt) {
    TEasyEdit edit;
    EXPECT_EQ(edit.KeyMapping(), kmDefault);
    // A new control starts with its list already filled from kmDefault, so the count depends on
    // the layout as above.
    EXPECT_EQ(edit.Keys().Count(), BracketKeyIsOem4() ? 197 : 198);
    edit.SetKeyMapping(kmBrief);
    // Exactly kmBrief's own count: switching maps drops the entries of the earlier map instead of
    // adding to them.
    EXPECT_EQ(edit.Keys().Count(), 143);
    edit.SetKeyMapping(kmOther);
    EXPECT_EQ(edit.Keys().Count(), 0);
    // With no entries left the key finds no command, and SendKey returns false.
    EXPECT_FALSE(KeyTesting::SendKey(edit, QStringLiteral("Ctrl+Home")));
}

// ---- stored keys and their names ------------------------------------------------------------

TEST(EasyKeyNames, ShortCutTextRoundTrip) {
    struct Case {
        quint16 Key;
        int Shift;
        const char* Text;
    } cases[] = {
        {'S', ssShiftFlag | ssCtrlFlag, "Shift+Ctrl+S"},
        {vkNext, ssAltFlag, "Alt+PgDn"},
        {vkSubtract, 0, "Num -"},
        {vkAdd, ssAltFlag, "Alt+Num +"},
        {vkBack, ssShiftFlag | ssAltFlag, "Shift+Alt+BkSp"},
        {vkF1 + 11, 0, "F12"},
        {vkOem4, ssCtrlFlag, "Ctrl+["},
        {'7', ssShiftFlag | ssAltFlag, "Shift+Alt+7"},
        {vkPause, 0, "Pause"},
        {230, ssCtrlFlag, "Ctrl+VK 230"},
    };
    // The text form puts Shift before Ctrl before Alt, and a key without a name is written by
    // number, as in "VK 230". Reading the text back must give the same 16-bit value.
    for (const Case& c : cases) {
        const quint16 sc = EasyShortCut(c.Key, c.Shift);
        EXPECT_EQ(EasyShortCutToText(sc), QString::fromLatin1(c.Text));
        EXPECT_EQ(EasyTextToShortCut(QString::fromLatin1(c.Text)), sc) << c.Text;
    }
    // Shift names in any order and case; names that are no key give 0.
    EXPECT_EQ(EasyTextToShortCut(QStringLiteral("ctrl+shift+s")),
              EasyShortCut('S', ssShiftFlag | ssCtrlFlag));
    // A shift name alone or with an unknown key is refused, and so are the numbers 0 and 300,
    // although "VK 230" above is read.
    for (const char* bad : {"", "Ctrl+", "Ctrl+Foo", "Shift", "VK 0", "VK 300"})
        EXPECT_EQ(EasyTextToShortCut(QString::fromLatin1(bad)), 0) << bad;
}

TEST(EasyKeyEvents, VirtualKeysOfQtKeys) {
    struct Case {
        int QtKey;
        // Tells the pad's keys from the main ones where Qt gives both the same code: 5 becomes
        // vkNumpad0 + 5 on the pad and '5' elsewhere.
        bool Keypad;
        quint32 Scan;
        // Says whether the scan code may be trusted as an evdev one. With it, Key_Exclam and scan
        // code 10 give '1'; without it the same pair gives vkNone, because the number could mean
        // another key.
        bool Evdev;
        quint16 Key;
    } cases[] = {
        {Qt::Key_A, false, 0, false, 'A'},
        {Qt::Key_5, false, 0, false, '5'},
        {Qt::Key_5, true, 0, false, vkNumpad0 + 5},
        {Qt::Key_Minus, true, 0, false, vkSubtract},
        {Qt::Key_Minus, false, 0, false, vkOemMinus},
        {Qt::Key_Home, true, 0, false, vkHome}, // the pad's Home with Num Lock off
        {Qt::Key_Enter, true, 0, false, vkReturn},
        {Qt::Key_Backtab, false, 0, false, vkTab},
        {Qt::Key_F3, false, 0, false, vkF1 + 2},
        {Qt::Key_BracketLeft, false, 0, false, vkOem4},
        // Shifted punctuation is its key's, with or without scan codes.
        {Qt::Key_BraceLeft, false, 0, false, vkOem4},
        {Qt::Key_Underscore, false, 0, false, vkOemMinus},
        {Qt::Key_QuoteDbl, false, 48, true, vkOem7},
        // Shift+1 of a US keyboard: the number row's key is its digit.
        {Qt::Key_Exclam, false, 10, true, '1'},
        {Qt::Key_ParenRight, false, 19, true, '0'},
        {Qt::Key_Exclam, false, 10, false, vkNone}, // scan codes of no known kind
        {Qt::Key_Dead_Acute, false, 0, false, vkNone},
        {Qt::Key_Adiaeresis, false, 0, false, vkNone},
    };
    // The Qt key is printed in hexadecimal, the form in which Qt's header lists its key values.
    for (const Case& c : cases)
        EXPECT_EQ(EasyVirtualKey(c.QtKey, c.Keypad, c.Scan, c.Evdev), c.Key) << std::hex << c.QtKey;
}

TEST(EasyKeyEvents, TextOrCommand) {
    // AltGr reaches Qt as Ctrl+Alt (some keyboards and remote sessions) or as the group switch:
    // what it types is text. Ctrl or Alt with a letter is a command.
    struct Case {
        int Key;
        Qt::KeyboardModifiers Mods;
        // What Qt puts into the event. With Ctrl held this can be a control character, as \x11 for
        // Ctrl+Alt+Q, and that is what sets it apart from "@" typed with the same two modifiers.
        const char16_t* Text;
        // What should go into the document. It is empty for Return although the event carries
        // "\r", and for Ctrl+S even where the event carries a plain "s".
        const char16_t* Typed;
        bool AltGr;
    } cases[] = {
        {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, u"@", u"@", true},
        {Qt::Key_BraceLeft, Qt::GroupSwitchModifier, u"{", u"{", true},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, u"\x11", u"", false},
        {Qt::Key_S, Qt::ControlModifier, u"\x13", u"", false},
        {Qt::Key_S, Qt::ControlModifier, u"s", u"", false},
        {Qt::Key_D, Qt::AltModifier, u"d", u"", false},
        {Qt::Key_A, Qt::ShiftModifier, u"A", u"A", false},
        {Qt::Key_Eacute, Qt::NoModifier, u"\u00e9", u"\u00e9", false},
        {Qt::Key_Return, Qt::NoModifier, u"\r", u"", false},
        {Qt::Key_Dead_Acute, Qt::NoModifier, u"", u"", false},
        {Qt::Key_5, Qt::KeypadModifier, u"5", u"5", false},
    };
    for (const Case& c : cases) {
        // The event is built directly and handed to the functions without being sent, so neither a
        // widget nor the keyboard layout influences the result.
        const QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods, QString::fromUtf16(c.Text));
        EXPECT_EQ(EasyTypedText(e), QString::fromUtf16(c.Typed)) << std::hex << c.Key;
        // True just for text that needed AltGr: Shift+A types text as well but must give false.
        EXPECT_EQ(EasyAltGrText(e), c.AltGr) << std::hex << c.Key;
    }
    // The stored form of AltGr is Ctrl+Alt.
    const QKeyEvent g(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::GroupSwitchModifier, "{");
    // A group switch event thus ends up with the same shift flags as a keyboard that reports AltGr
    // as Ctrl+Alt, and both look up the same key map entries.
    EXPECT_EQ(EasyKeyStroke(g).Shift, ssCtrlFlag | ssAltFlag);
}
