// Reference images of the states of the editor control that matter: syntax colours on a page
// with PHP islands, a selection, the current line, the gutter with its numbers and a line of
// wide characters. Each is compared with a stored picture within a small tolerance (font
// rasterisers differ by a few levels at glyph edges); CORVEL_REGENERATE=1 rewrites the
// pictures, which must then be looked at before they are committed.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyruler.h"
#include "editor/view/tests/referenceimages.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

const char* const kRefPage = "<!DOCTYPE html>\n"
                             "<html lang=\"en\">\n"
                             "<body class=\"main\">\n"
                             "<!-- markup comment -->\n"
                             "<?php\n"
                             "// PHP comment\n"
                             "$count = 42;\n"
                             "function greet(string $name): string {\n"
                             "    return 'Hi ' . $name;\n"
                             "}\n"
                             "?>\n"
                             "<p title='quoted'>text &amp; more</p>\n"
                             "</body>\n"
                             "</html>\n";

// Builds the common setting of the pictures: a fixed size, a gutter with right-aligned numbers
// starting from 1, and the PHP scheme if Syntax is set. A test changes what it needs afterwards
// and then compares, so a change made here affects every picture taken through it.
struct TRefEditor {
    // Declared before the control so that it is destroyed after it.
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    explicit TRefEditor(const QString& Text, bool Syntax) {
        Edit.resize(420, 250);
        // A bar for the columns (the pictures were made with one).
        Edit.SetScrollBars(ssHorizontal);
        Edit.LineNumbers().SetVisible(true);
        Edit.LineNumbers().SetStartFrom(1);
        Edit.LineNumbers().SetOptions({lnPaintOnGutter});
        Edit.LineNumbers().SetAlignment(lnRight);
        Edit.Gutter().SetIndent(4);
        Edit.Lines().SetText(Text);
        if (Syntax) {
            EXPECT_TRUE(SchemeDumpLoad(
                Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
            // The reference styles go over those of the loaded scheme, so they must follow the
            // load. The parser is attached once it is complete.
            SetRefStyles(Parser);
            Edit.SetParser(&Parser);
        }
        Edit.UpdateScrollBars();
    }
    // Detaching also works without syntax, where no parser was ever attached.
    ~TRefEditor() { Edit.SetParser(nullptr); }
};

} // namespace

TEST(EasyEditReference, SyntaxColoursGutterAndCurrentLine) {
    TRefEditor r(QString::fromLatin1(kRefPage), true);
    r.Edit.LineDivider().SetOptions({ldHighlightCurrentLine});
    r.Edit.LineDivider().SetBrush({EasyRgb(0xE8, 0xF2, 0xFE), false});
    r.Edit.SetCurrentPosition(QPoint(3, 6));
    ExpectLooksLike(r.Edit, "syntax-gutter-current-line");
}

TEST(EasyEditReference, StreamSelectionOverSeveralLines) {
    TRefEditor r(QString::fromLatin1(kRefPage), true);
    // The selection starts after "// PHP", takes the whole function head and ends after "
    // return", as 4 spaces and 6 letters make the exclusive column 10. It thus shows a partial
    // first line, a full one and a partial last one.
    r.Edit.SetSelection(QRect(QPoint(6, 5), QPoint(10, 8)), slStream);
    ExpectLooksLike(r.Edit, "selection");
}

TEST(EasyEditReference, WideCharactersKeepOneCellEach) {
    // The closing bars make a wrong cell width visible. With one cell for each wide character, the
    // second line's bar stands at column 2 + 1 + 5 + 1 + 2 + 1 + 4 = 16, and wider cells would
    // push it to the right.
    TRefEditor r(QString::fromUtf8("ascii line\n"
                                   "\xE6\xBC\xA2\xE5\xAD\x97 mixed \xE3\x83\x86\xE3\x82\xAD "
                                   "text|\n"
                                   "0123456789|\n"),
                 false);
    ExpectLooksLike(r.Edit, "wide-characters");
}

TEST(EasyEditReference, WordWrapNumbersFirstRowsAndSelectsAcrossRowBreaks) {
    TRefEditor r(QString::fromLatin1(kRefPage), true);
    TEasyEditorOptions o = r.Edit.Options();
    o.Include(eoBreakWordsAtMargin);
    r.Edit.SetOptions(o);
    // The function's head has 38 characters, so at a margin of 24 it needs more than one row, and
    // the rows that continue it must carry no number of their own.
    r.Edit.Margin().SetPosition(24);
    // Wrapped text inside the window has nothing to scroll sideways; the rows go on below it.
    r.Edit.SetScrollBars(ssBoth);
    r.Edit.SetHideScrollBars(true);
    r.Edit.SetWordWrap(true);
    // Starts at column 20 of the wrapped line, before the margin, and ends at column 8 of the next
    // line, so it has to continue over a row break inside a line as well as over a line end.
    r.Edit.SetSelection(QRect(QPoint(20, 7), QPoint(8, 8)), slStream);
    ExpectLooksLike(r.Edit, "word-wrap");
}

TEST(EasyEditReference, FormattingMarksFoldMarkIndentGuidesAndLineBookmarks) {
    TRefEditor r(QString::fromLatin1("<?php\n"
                                     "if ($a) {\n"
                                     "    if ($b) {\n"
                                     "\n"
                                     "        $c = 1;\n"
                                     "    }\n"
                                     "}\n"
                                     "function f() {\n"
                                     "    return 2;\n"
                                     "}\n"),
                 true);
    TEasyEdit& e = r.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoPaintFormattingMarks);
    e.SetOptions(o);
    // Unlike the options above, this replaces the whole set, leaving the indent guides as the one
    // option in it.
    e.SetOptions2({eoDrawIndentLines});
    TCustomEasyEditSource* doc = e.EditSource();
    TEasySourceOptions so = doc->Options();
    so.Include(srAllowHiddenLines);
    doc->SetOptions(so);
    TEasyStrings& s = e.Lines();
    s.SetHideLines(true);
    TEasyItemStates st = s.GetItemState(8);
    st.Include(istHidden);
    s.SetItemState(8, st);
    s.SetHiddenLevel(8, 1);
    s.SetExpanded(7, true);
    s.SetCollapsed(7, true);
    e.SetDrawLineBookmarks(true);
    doc->SetBookMark(1, QPoint(9, 4));
    ExpectLooksLike(e, "marks-fold-guides-bookmarks");
}

TEST(EasyEditReference, MinimapBesideTheText) {
    TRefEditor r(QString::fromLatin1(kRefPage), true);
    // Page, caret and line colour are those of the first picture, so the minimap is the only thing
    // that sets this one apart.
    TEasyEditorOptions2 o = r.Edit.Options2();
    o.Include(eoMinimap);
    r.Edit.SetOptions2(o);
    r.Edit.LineDivider().SetOptions({ldHighlightCurrentLine});
    r.Edit.LineDivider().SetBrush({EasyRgb(0xE8, 0xF2, 0xFE), false});
    r.Edit.SetCurrentPosition(QPoint(3, 6));
    ExpectLooksLike(r.Edit, "minimap");
}

TEST(EasyEditReference, PageLayoutWithHeaderAndFooter) {
    TRefEditor r(QString::fromLatin1(kRefPage), true);
    TEasyEdit& e = r.Edit;
    e.resize(520, 420);
    e.SetScrollBars(ssVertical);
    TEasyEditorOptions o = e.Options();
    o.Exclude(eoPaintGutter);
    e.SetOptions(o);
    e.LineNumbers().SetVisible(false);
    // A small sheet, so that the first page shows whole and the second one starts below it.
    TEasyPage* p = e.DefaultPage();
    // The sheet is described completely within this bracket, and it is closed before the control
    // is switched to page layout.
    p->BeginUpdate();
    // Between the side indents, 105 - 16 - 16 = 73 of the width is left for text, and between top
    // and bottom 60 - 22 - 22 = 16 of the height. That is little enough for the text to run on to
    // a second page.
    p->SetPageWidth(105);
    p->SetPageHeight(60);
    p->SetLeftIndent(16);
    p->SetRightIndent(16);
    p->SetTopIndent(22);
    p->SetBottomIndent(22);
    p->SetLeftGutterWidth(24);
    p->SetTopGutterHeight(16);
    // Header and footer get a named font and size, so the picture does not depend on the defaults
    // of the system.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    p->Header().SetFont(f);
    p->Footer().SetFont(f);
    p->Header().SetLeftText(QStringLiteral("greeting.php"));
    p->Header().SetCenterText(QStringLiteral("Draft"));
    p->Header().SetRightText(QStringLiteral("[page]/[pages]"));
    p->Footer().SetLeftText(QStringLiteral("left"));
    p->EndUpdate();
    e.SetPageType(ptPageLayout);
    e.UpdateScrollBars();
    ExpectLooksLike(e, "page-layout-header-footer");
}

TEST(EasyEditReference, HorizontalRulerWithMarginsTicksAndSliders) {
    TEasyRuler r(nullptr, 96);
    // The page runs from 10 to 390, a length of 380. The indents of 30 and 24 take 54 of it and
    // leave 326 between the margins.
    r.SetPageStart(10);
    r.SetPageEnd(390);
    r.SetLeftPageIndent(30);
    r.SetRightPageIndent(24);
    const int indents[] = {19, 0, 0, 10}; // first line, left, bottom, right
    // The values are matched to the sliders by index, so the order of the array must follow that
    // of the ruler, and it needs an entry for every slider.
    for (int i = 0; i < r.Sliders().Count(); ++i)
        r.Sliders().Items(i)->SetIndent(indents[i]);
    ExpectLooksLike(r, "ruler-horizontal");
}

TEST(EasyEditReference, BlockCaretOnAWideCharacterOfTheCurrentLine) {
    // A flash time of 0 stops the blinking. Otherwise the caret could be in its hidden phase when
    // the picture is taken.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TRefEditor r(QString::fromUtf8("ascii line\n"
                                   "\xE6\xBC\xA2\xE5\xAD\x97 mixed \xE3\x83\x86\xE3\x82\xAD "
                                   "text|\n"
                                   "0123456789|\n"),
                 false);
    TEasyEdit& e = r.Edit;
    e.LineDivider().SetOptions({ldHighlightCurrentLine});
    e.LineDivider().SetBrush({EasyRgb(0xE8, 0xF2, 0xFE), false});
    TEasyEditorOptions o = e.Options();
    o.Include(eoOverwriteCaret);
    e.SetOptions(o);
    // The caret exists while the control has the focus, so the control is shown, activated and
    // focused, and the events are then processed for the focus to arrive.
    e.show();
    e.activateWindow();
    e.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(e.CaretCreated());
    // Overwrite mode is static and shared by all controls, so it is switched back after the
    // picture. It is set after the assertion above, which would otherwise leave it on when it
    // fails.
    TCustomEasyEdit::SetOverwrite(true);
    e.SetCurrentPosition(QPoint(1, 1)); // the second wide character
    ExpectLooksLike(e, "caret-wide-character");
    TCustomEasyEdit::SetOverwrite(false);
}
