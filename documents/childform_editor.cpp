// The document window's type, its highlighter and the editor settings it applies.
#include "documents/actionstates.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentpreview.h"
#include "documents/foldregions.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/highlighterstyles.h"

#include <QFontDialog>
#include <QTabBar>

namespace {
// The highlighter, spell-check tokens and string tokens of each document type. A null token
// list leaves the document's list as it is.
struct TDocTypeHighlighting {
    int DocType;
    const char* Parser;
    std::initializer_list<const char*> Spell;
    // True leaves the document's spell tokens alone. A false flag with an empty list replaces them
    // by no tokens, as the row for type 4 does, so an empty list alone does not mean "unchanged".
    bool KeepSpell;
    std::initializer_list<const char*> Strings;
    bool KeepStrings;
};

// A linear search by type; a type without a row gets the plain entry. Type 23, for example,
// matches the last row and yields MarkdownParser, while type 7 falls through to TxtParser. Both
// tables are static, so the reference returned stays valid.
const TDocTypeHighlighting& HighlightingFor(int DocType) {
    static const TDocTypeHighlighting table[] = {
        {1,
         "HTMLParser",
         {"tnone", "tcomment"},
         false,
         {"tstring", "tcssstring", "tjsstring"},
         false},
        {2, "XMLParser", {"tXMLcomment", "tnone"}, false, {}, true},
        {3, "CSSParser", {"tcsscomment"}, false, {"tcssstring"}, false},
        {4, "JSParser", {}, false, {"tjsstring"}, false},
        {9,
         "PHPParser",
         {"tnone", "tcomment", "tphpcomment", "tphpstring", "tcsscomment", "tcssstring",
          "tjsstring", "tjscomment"},
         false,
         {"tstring", "tphpstring", "tcssstring", "tjsstring"},
         false},
        {11, "SqlParser", {}, false, {"tstring"}, false},
        {16,
         "SmartyParser",
         {"tcomment", "tnone", "tsmstring", "tsmscomment", "tcssstring", "tcsscomment", "tjsstring",
          "tjscomment"},
         false,
         {"tstring", "tsmstring", "tcssstring", "tjsstring"},
         false},
        {18, "ApacheParser", {}, true, {}, true},
        {19, "SassParser", {"tcsscomment"}, false, {"tcssstring"}, false},
        {20, "LessParser", {"tcsscomment"}, false, {"tcssstring"}, false},
        {21,
         "TwigParser",
         {"tcomment", "tnone", "ttwstring", "ttwscomment", "tcssstring", "tcsscomment", "tjsstring",
          "tjscomment"},
         false,
         {"tstring", "ttwstring", "tcssstring", "tjsstring"},
         false},
        {22,
         "SVGParser",
         {"tnone", "tcomment"},
         false,
         {"tstring", "tcssstring", "tjsstring"},
         false},
        {23,
         "MarkdownParser",
         {"tnone", "theader", "tbold", "titalic", "tbolitalic", "tstrikethrough"},
         false,
         {},
         true},
    };
    // The 0 here is read by InitDocType: it tells that no row matched and that the file's name may
    // choose the highlighter.
    static const TDocTypeHighlighting plain = {0, "TxtParser", {"tnone"}, false, {}, true};
    for (const TDocTypeHighlighting& h : table)
        if (h.DocType == DocType)
            return h;
    return plain;
}

QStringList ToList(std::initializer_list<const char*> Names) {
    QStringList l;
    for (const char* n : Names)
        l << QString::fromLatin1(n);
    return l;
}

TEasyColor ColorOf(int Value) {
    return TEasyColor(Value);
}
} // namespace

// Two independent reasons. ApplySharedDocumentRule sets and clears only the first, so handing the
// highlighting back to a view has no effect while the second one holds.
bool TChildForm::DynamicHighlightingOff() const {
    return TemporarilyDisableDynamicHighlighting || HugeDisableDynamicHighlighting;
}

// Works out the type from the file's name and then decides whether the highlighter is attached
// anew. ResetParser asks for that only below KeepHighlighterLength; a changed type does it at any
// length.
void TChildForm::InitDocType(bool ResetParser) {
    const int previous = DocType;
    // A file in Internet Explorer's cache folder is taken as HTML, whatever its extension says.
    DocType = FName.contains(QLatin1String("Content.IE5"), Qt::CaseInsensitive)
                  ? int(dtHTML)
                  : GetDocTypeForFile(FName);
    // Makes the next EditorMouseMove rebuild the block-word folding when CodeCollapse2 is on.
    // RefreshEditor clears it again, having applied the folding itself.
    FlagRefreshCollapseNeeded = true;
    const bool changed = DocType != previous;
    if (changed) {
        SetTabVisibility();
        FTabSet->setCurrentIndex(tabCodeEditor);
    }
    // A type without a highlighter of its own (Python, Ruby, Perl...) is coloured as the file's
    // name asks, so a rename within that type can still change the colours; a huge text keeps
    // what it has, as for a reset.
    const TDocTypeHighlighting& h = HighlightingFor(DocType);
    QString parserName = QString::fromLatin1(h.Parser);
    if (h.DocType == 0) {
        const QString byName = HighlighterForFile(FName);
        if (!byName.isEmpty())
            parserName = byName;
    }
    const bool small = DocumentTextLength(FEditor->Lines()) < KeepHighlighterLength;
    const TCustomEasyParser* current = FEditSource->Parser();
    // Stays null without the data module or a parser of that name; otherParser is then false and a
    // highlighter already attached is kept.
    const TCustomEasyParser* wanted = DataMain() ? DataMain()->ParserByName(parserName) : nullptr;
    const bool otherParser = AppSettings.HighlightSyntax && h.DocType == 0 && small && current &&
                             wanted && current != wanted;
    const bool reattach = (ResetParser && small) || changed || otherParser;
    if (reattach) {
        TEasySourceUpdate update(*FEditSource, oprOther);
        // Detached before anything else, so that with highlighting switched off, or no parser
        // found, the document ends up without one instead of keeping that of its former type.
        FEditSource->SetParser(nullptr);
        bool created = false;
        if (AppSettings.HighlightSyntax) {
            TEasyEditorParser* parser = DataMain() ? DataMain()->ParserByName(parserName) : nullptr;
            if (parser) {
                DataMain()->InitParserScript(parser);
                const TEasyColor back = parser->GetDefaultColor();
                // A parser without a default colour leaves the editor's background as it was.
                if (back != EasyNoColor)
                    FEditor->SetColor(back);
                FEditSource->SetParser(parser);
                if (!h.KeepSpell)
                    FEditSource->SetSpellTokens(ToList(h.Spell));
                if (!h.KeepStrings)
                    FEditSource->SetStringTokens(ToList(h.Strings));
                CreateSpecialWords(created);
            }
        } else {
            // Only the spell tokens are emptied here; the string tokens keep their last list.
            FEditSource->SetSpellTokens({});
        }
    }
    NeedActivate = true;
    // The preview is told on each call, also when the type is the same; the argument lets it tell
    // the two apart.
    if (FPreview)
        FPreview->DocTypeChanged(changed);
}

// Gathers the settings for the free function of the same name. The leading :: is needed: without
// it the name would resolve to this member, which takes other arguments.
void TChildForm::CreateSpecialWords(bool& Created) {
    const TBlockWordSettings settings{AppSettings.HighlightTokens, AppSettings.HighlightBrackets,
                                      AppSettings.CodeCollapse2};
    ::CreateSpecialWords(*FEditSource, DocType, settings, GetDocumentDoctype(), Created);
}

// Brings the editor in line with the current settings. It can be called again at any time, and
// with InitDType false it leaves the type and the highlighter alone.
void TChildForm::RefreshEditor(bool InitDType) {
    const TAppSettings& s = AppSettings;
    TEasyEdit& e = *FEditor;
    const bool dynamicOff = DynamicHighlightingOff();

    // Each option set is read, altered and written back, so options not named here survive a
    // refresh.
    TEasySourceOptions so = FEditSource->Options();
    const auto put = [](auto& Set, auto Option, bool On) {
        if (On)
            Set.Include(Option);
        else
            Set.Exclude(Option);
    };
    put(so, srAutoIndent, s.AutoIndent);
    put(so, srSmartTab, s.SmartTabs);
    put(so, srUseTab, !s.SmartTabs);
    put(so, srTabIndent, !s.TabsToSpaces);
    put(so, srOptimalFill, !s.TabsToSpaces);
    // CursorTraverse drives three options at once: srBeyondEol is on exactly when the two that
    // move between lines are off.
    put(so, srBeyondEol, !s.CursorTraverse);
    put(so, srMoveUpAtLineBegin, s.CursorTraverse);
    put(so, srMoveDownAtLineEnd, s.CursorTraverse);
    put(so, srHighlightUrls, s.ClickableURL);
    put(so, srLeaveTrailSpaces, s.LeaveTrailSpaces);
    put(so, srLiveSpell, s.SpellAutoCheck);
    FEditSource->SetOptions(so);

    TEasyEditorOptions o = e.Options();
    put(o, eoPaintFormattingMarks, s.HiddenCharacters);
    // The setting is masked here, not changed, so a later refresh with dynamicOff false brings the
    // brackets back.
    put(o, eoHighlightBrackets, s.HighlightBrackets && !dynamicOff);
    put(o, eoPaintMargin, s.ShowMargin);
    put(o, eoPaintGutter, s.ShowGutter);
    e.SetOptions(o);
    TEasyEditorOptions2 o2 = e.Options2();
    put(o2, eoHighlightSpecialWords, s.HighlightTokens && !dynamicOff);
    put(o2, eoCodeCollapseSpecialWords, s.CodeCollapse2);
    put(o2, eoDrawIndentLines, s.IndentLinesVisible);
    put(o2, eoLegacyWordNavigate, LegacyWordNavigation);
    put(o2, eoMinimap, s.MiniMap);
    e.SetOptions2(o2);
    e.SetBlockSelMode(DocumentActionChecked("ActBlockSelect") ? bsBlock : bsBoth);
    e.LineNumbers().SetVisible(s.LineNumbers);

    // Used only without the data module; otherwise the font dialog's current font takes its place.
    QFont font(s.FontName, s.FontSize);
    if (DataMain())
        font = DataMain()->FontDialog()->currentFont();
    // InitFont runs only for a font that differs, not at every refresh.
    if (e.font() != font) {
        e.setFont(font);
        e.InitFont();
    }
    e.Margin().SetPosition(s.Margin);

    const TGeneralColors& c = GeneralColors;
    if (s.HighlightFocused && !dynamicOff) {
        e.LineDivider().SetBrush({ColorOf(c.FocusedColor), false});
        e.LineDivider().SetOptions({ldHighlightCurrentLine});
    } else {
        e.LineDivider().SetOptions({});
    }
    // The bookmark style is found by its place, index 0, and the error style below by its name.
    // Reordering the line styles would therefore give the bookmark colour to another style. Both
    // are copied, altered and stored back.
    if (e.LineStyles().Count() > 0) {
        TEasyLineStyle bookmarked = *e.LineStyles().Item(0);
        bookmarked.BackColor = ColorOf(c.BookmarkedColor);
        e.LineStyles().SetItem(0, bookmarked);
    }
    const int error = e.LineStyles().IndexOfName(QStringLiteral("Error"));
    if (error >= 0) {
        TEasyLineStyle style = *e.LineStyles().Item(error);
        style.BackColor = ColorOf(c.ErrorLineColor);
        e.LineStyles().SetItem(error, style);
    }
    e.Colors().SetBracketMatchColor(ColorOf(c.BracketMatchColor));
    e.Colors().SetBlockMatchColor(ColorOf(c.BlockMatchColor));
    e.Colors().SetBlockMatchErrorColor(ColorOf(c.BlockMatchErrorColor));
    e.Colors().SetSelectedMatchColor(ColorOf(c.SelectedMatchColor));
    e.Colors().SetFmtMarkColor(ColorOf(c.FmtMarkColor));
    e.LineNumbers().SetColor(ColorOf(c.LineNumberColor));
    TEasyPen marginPen = e.Margin().Pen();
    marginPen.Color = ColorOf(c.MarginColor);
    e.Margin().SetPen(marginPen);
    e.IndentPainter().SetColor(ColorOf(c.IndentLineColor));
    // ColorNone means that no gutter colour was chosen: the system's window and button-face
    // colours stand in for it.
    if (c.GutterColor == ColorNone) {
        e.Gutter().SetBackColor(EasyColorWindow);
        e.Gutter().SetBrush({EasyColorBtnFace, false});
        TEasyPen pen = e.Gutter().Pen();
        pen.Color = EasyColorBtnFace;
        e.Gutter().SetPen(pen);
    } else {
        e.Gutter().SetBackColor(ColorOf(c.GutterColor));
        e.Gutter().SetBrush({ColorOf(c.GutterColor), false});
        TEasyPen pen = e.Gutter().Pen();
        pen.Color = ColorOf(c.GutterColor);
        e.Gutter().SetPen(pen);
    }

    e.SetBlockIndent(s.BlockIndent);
    // Tab stops are passed as text and kept at 1 or more: a TabSize of 4 gives "4", one of 0 gives
    // "1".
    FEditSource->SetTabStops(QString::number(std::max(1, s.TabSize)));
    e.SetWordWrap(s.WordWrap && !HugeDisableWordWrap);
    e.SetAutoCompletePause(s.AutoCompleteDelay);
    // Seconds to milliseconds, with at least one second: 5 gives 5000, 0 gives 1000.
    FRefreshTimer.setInterval(std::max(1, s.PreviewTimer) * 1000);

    if (InitDType)
        InitDocType(true);
    // The folding comes after InitDocType, which may have changed the type and its special words.
    // Either setting turns it on; the last argument tells whether CodeCollapse is one of them.
    ApplyFoldingMode(e, s.CodeCollapse || s.CodeCollapse2, s.CodeCollapse);
    // Must follow InitDocType, which sets the flag; cleared earlier, it would cause a second
    // rebuild at the next mouse move.
    FlagRefreshCollapseNeeded = false;
}

// Gives the dynamic highlighting to this view and takes it from the others. With views A, B and C,
// a call on B clears B's flag and sets those of A and C; a second call on B finds the flags as
// they should be and refreshes nothing.
void TChildForm::ApplySharedDocumentRule() {
    if (TemporarilyDisableDynamicHighlighting) {
        // Cleared before the refresh, which reads it through DynamicHighlightingOff.
        TemporarilyDisableDynamicHighlighting = false;
        RefreshEditor(false);
        FEditor->TriggerSelectionChanged();
    }
    for (TChildForm* other : DocumentViews()) {
        if (other == this || other->TemporarilyDisableDynamicHighlighting)
            continue;
        other->TemporarilyDisableDynamicHighlighting = true;
        other->RefreshEditor(false);
        other->FEditor->viewport()->update();
    }
}
