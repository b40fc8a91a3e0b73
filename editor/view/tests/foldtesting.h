#pragma once
// What the folding and gutter tests share: an editor with the program's PHP highlighter and
// hidden lines allowed, the brace tokens of its PHP, script and style parts, and the folds of
// a document written out as text.
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Folds lines First..Last under the line before them.
inline void FoldLines(TEasyEdit& E, int First, int Last) {
    TCustomEasyEditSource* doc = E.EditSource();
    TEasySourceOptions o = doc->Options();
    o.Include(srAllowHiddenLines);
    doc->SetOptions(o);
    TEasyStrings& s = E.Lines();
    s.SetHideLines(true);
    for (int i = First; i <= Last; ++i) {
        TEasyItemStates st = s.GetItemState(i);
        st.Include(istHidden);
        s.SetItemState(i, st);
        s.SetHiddenLevel(i, 1);
    }
    s.SetExpanded(First - 1, true);
    s.SetCollapsed(First - 1, true);
}

struct TFoldEditor {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    explicit TFoldEditor(const QString& Text, QSize Size = QSize(420, 250)) {
        Edit.resize(Size);
        TCustomEasyEditSource* doc = Edit.EditSource();
        TEasySourceOptions o = doc->Options();
        o.Include(srAllowHiddenLines);
        doc->SetOptions(o);
        Edit.Lines().SetText(Text);
        EXPECT_TRUE(SchemeDumpLoad(
            Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
        Edit.SetParser(&Parser);
        Edit.UpdateScrollBars();
    }
    ~TFoldEditor() { Edit.SetParser(nullptr); }
    int Kind(const char* Name) const { return Parser.GetStyleByName(QString::fromLatin1(Name)); }
    // Braces of PHP, script and style sheet code.
    void CollapseBraces(bool KeepCollapsing = false, bool UpdateCaret = false) {
        const std::vector<int> kinds = {Kind("tphpsymbol"), Kind("tjssymbol2"),
                                        Kind("tcssbracket")};
        const QStringList open(3, QStringLiteral("{"));
        const QStringList close(3, QStringLiteral("}"));
        Edit.CollapseCode(open, close, {}, kinds, true, UpdateCaret, KeepCollapsing, false);
    }
};

// The folds of a document: each fold start as "line+" (collapsed) or "line-" (expanded) with
// ":last" the last line of its block, which runs on while the lines are in a fold at the level
// of its first line or deeper (a start without such lines has no ":last").
inline std::string FoldsOf(const TEasyStrings& S) {
    QStringList out;
    for (int i = 0; i < S.Count(); ++i) {
        if (!S.GetExpanded(i) && !S.GetCollapsed(i))
            continue;
        QString f = QString::number(i) + (S.GetCollapsed(i) ? u'+' : u'-');
        int last = i;
        if (i + 1 < S.Count() && !S.GetVisible(i + 1)) {
            const int level = S.GetHiddenLevel(i + 1);
            while (last + 1 < S.Count() && !S.GetVisible(last + 1) &&
                   S.GetHiddenLevel(last + 1) >= level)
                ++last;
        }
        if (last > i)
            f += u':' + QString::number(last);
        out << f;
    }
    return out.join(u' ').toStdString();
}

// One character a line: '#' displayed, '.' not.
inline std::string ShownOf(const TEasyStrings& S) {
    std::string out;
    for (int i = 0; i < S.Count(); ++i)
        out += S.GetLineVisible(i) ? '#' : '.';
    return out;
}

// The fold level of every line, one digit each.
inline std::string LevelsOf(const TEasyStrings& S) {
    std::string out;
    for (int i = 0; i < S.Count(); ++i)
        out += std::to_string(S.GetHiddenLevel(i));
    return out;
}
