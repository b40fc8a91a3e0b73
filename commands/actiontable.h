#pragma once
// The built-in commands as data: one row per action, in the order of its list. The command
// table makes its actions from these rows; the tests check the rows' invariants.
#include "commands/dataactions.h"

#include <QStringList>

#include <span>

// Initial states beyond QAction's defaults (enabled, visible, unchecked, not a toggle).
enum TActionFlag : quint8 {
    afCheckable = 0x01,
    afChecked = 0x02,
    afHidden = 0x04,
    afDisabled = 0x08,
};

struct TActionRow {
    TActionListId List;
    const char* Name;
    const char* Caption;  // "&" marks the accelerator
    const char* Category; // empty for none
    const char* Hint;     // tooltip "|" status text
    const char* ShortCut; // the key as "keyboard.ini" writes it; empty for none
    int Tag;
    quint8 Flags;
    const char* Icon; // an icon-theme name, or none
};

// Every built-in action, alStandard's first, then alTools, alMarkup, alCSS and alScript.
std::span<const TActionRow> ActionTable();
// The icon names of the table's image list: each icon once, in the order of first use. An
// action's image index is the index of its icon here.
const QStringList& ActionImageNames();
