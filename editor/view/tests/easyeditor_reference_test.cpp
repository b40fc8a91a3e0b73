// Reference images of the states of the editor control that matter: syntax colours on a page
// with PHP islands, a selection, the current line, the gutter with its numbers and a line of
// wide characters. Each is compared with a stored picture within a small tolerance (font
// rasterisers differ by a few levels at glyph edges); CORVEL_REGENERATE=1 rewrites the
// pictures, which must then be looked at before they are committed.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyruler.h"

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

// A look for every kind of token the page shows, in distinct colours.
void SetRefStyles(TEasyEditorParser& P) {
    const struct {
        const char* Name;
        quint32 Font;
        TEasyFontStyles Style;
    } styles[] = {
        {"tresword", 0x0000FF, 0},        {"tident", 0x000080, 0},
        {"tstring", 0x008080, 0},         {"tcomment", 0x808080, fsItalic},
        {"tsymbol", 0x0000FF, 0},         {"tentity", 0x008000, 0},
        {"tdoctype", 0x808000, fsItalic}, {"tphpresword", 0x000080, fsBold},
        {"tphpvar", 0xFF0000, 0},         {"tphpstring", 0x008000, 0},
        {"tphpinteger", 0x800080, 0},     {"tphpcomment", 0x808080, fsItalic},
        {"tphpsymbol", 0x808080, 0},      {"tphptag", 0x000080, fsBold},
    };
    for (const auto& s : styles) {
        const int k = P.Styles().IndexOfName(QString::fromLatin1(s.Name));
        ASSERT_GE(k, 0) << s.Name;
        P.Styles().Items(k)->SetFontColor(EasyRgbHex(s.Font));
        P.Styles().Items(k)->SetFontStyle(s.Style);
        P.Styles().Items(k)->SetColor(EasyRgbHex(0xFFFFFF));
    }
}

// Pixels whose channels differ by more than 48 levels; a picture of another size differs
// everywhere.
qint64 DifferentPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size())
        return qint64(std::max(A.width() * A.height(), B.width() * B.height()));
    qint64 n = 0;
    for (int y = 0; y < A.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(A.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(B.constScanLine(y));
        for (int x = 0; x < A.width(); ++x)
            if (std::abs(qRed(a[x]) - qRed(b[x])) > 48 ||
                std::abs(qGreen(a[x]) - qGreen(b[x])) > 48 ||
                std::abs(qBlue(a[x]) - qBlue(b[x])) > 48)
                ++n;
    }
    return n;
}

// Compares the control's picture with the stored one (at most 0.2 % of the pixels may differ).
void ExpectLooksLike(QWidget& W, const char* Name) {
    const QImage shot = W.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path =
        QStringLiteral(CORVEL_TEST_DATA "/reference/") + QString::fromLatin1(Name) + ".png";
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        return;
    }
    QImage ref(path);
    ASSERT_FALSE(ref.isNull()) << "missing " << path.toStdString()
                               << " (run with CORVEL_REGENERATE=1 and look at it)";
    ref = ref.convertToFormat(QImage::Format_RGB32);
    const qint64 diff = DifferentPixels(shot, ref);
    EXPECT_LE(diff, qint64(shot.width()) * shot.height() / 500)
        << Name << ": " << diff << " pixels differ";
    if (diff > qint64(shot.width()) * shot.height() / 500)
        shot.save(QDir::tempPath() + QStringLiteral("/") + QString::fromLatin1(Name) +
                  QStringLiteral("-actual.png"));
}

struct TRefEditor {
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
            SetRefStyles(Parser);
            Edit.SetParser(&Parser);
        }
        Edit.UpdateScrollBars();
    }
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
    r.Edit.SetSelection(QRect(QPoint(6, 5), QPoint(10, 8)), slStream);
    ExpectLooksLike(r.Edit, "selection");
}

TEST(EasyEditReference, WideCharactersKeepOneCellEach) {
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
    r.Edit.Margin().SetPosition(24);
    // Wrapped text inside the window has nothing to scroll sideways; the rows go on below it.
    r.Edit.SetScrollBars(ssBoth);
    r.Edit.SetHideScrollBars(true);
    r.Edit.SetWordWrap(true);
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
    p->BeginUpdate();
    p->SetPageWidth(105);
    p->SetPageHeight(60);
    p->SetLeftIndent(16);
    p->SetRightIndent(16);
    p->SetTopIndent(22);
    p->SetBottomIndent(22);
    p->SetLeftGutterWidth(24);
    p->SetTopGutterHeight(16);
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
    r.SetPageStart(10);
    r.SetPageEnd(390);
    r.SetLeftPageIndent(30);
    r.SetRightPageIndent(24);
    const int indents[] = {19, 0, 0, 10}; // first line, left, bottom, right
    for (int i = 0; i < r.Sliders().Count(); ++i)
        r.Sliders().Items(i)->SetIndent(indents[i]);
    ExpectLooksLike(r, "ruler-horizontal");
}

TEST(EasyEditReference, BlockCaretOnAWideCharacterOfTheCurrentLine) {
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
    e.show();
    e.activateWindow();
    e.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(e.CaretCreated());
    TCustomEasyEdit::SetOverwrite(true);
    e.SetCurrentPosition(QPoint(1, 1)); // the second wide character
    ExpectLooksLike(e, "caret-wide-character");
    TCustomEasyEdit::SetOverwrite(false);
}
