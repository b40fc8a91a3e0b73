// The editor control's clipboard, undo, character offsets, selection text, bracket matching and
// edit-control methods, on the offscreen platform.
#include "blocktesting.h"
#include "editor/view/easyeditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The options are taken into a local, one is added and the set is handed back, so the others stay
// as they were. The option belongs to the document behind the control, not to the view.
void KeepTabs(TCustomEasyEdit& E) {
    TEasySourceOptions o = E.EditSource()->Options();
    o.Include(srLeaveTabs);
    E.EditSource()->SetOptions(o);
}

// Switches one view option and leaves the rest alone. It works on the control itself, where
// KeepTabs() goes to the document.
void SetEditorOption(TCustomEasyEdit& E, TEasyEditorOption Option, bool On) {
    TEasyEditorOptions o = E.Options();
    o.Set(Option, On);
    E.SetOptions(o);
}

// Reads the plain text of the ordinary clipboard, not of the mouse selection that some platforms
// keep beside it.
QString ClipboardText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// The offset of a text point counted the slow way: every line above it and two per break.
qint64 NaiveOffset(const TEasyStrings& Lines, QPoint P) {
    // The sum runs in 64 bits. P.y() must be a line that exists, because its length is read at the
    // end.
    qint64 pos = 0;
    for (int i = 0; i < P.y(); ++i)
        pos += Lines.GetLength(i) + 2;
    // A column past the end of the line counts as the end. With "abc" and "def", the point (9, 1)
    // gives 3 + 2 + 3 = 8.
    return pos + std::min(P.x(), Lines.GetLength(P.y()));
}

// Each test builds its own control, so text, options and undo records do not carry over. The
// clipboard belongs to the whole process and does carry over, so a test that pastes must fill it
// first.
struct TEditFixture {
    TEasyEdit Edit;
    TEditFixture() { Edit.resize(640, 400); }
};

} // namespace

// ---- offsets ------------------------------------------------------------------------------------

TEST(EasyOffsets, EveryLineBreakCountsTwoWhateverTheDocumentUses) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    // The same four lines, "ab", "cde", an empty one and "f", with each of the three line breaks.
    // The expected numbers are the same for all of them.
    for (const char* text : {"ab\r\ncde\r\n\r\nf", "ab\ncde\n\nf", "ab\rcde\r\rf"}) {
        e.Lines().LoadFromBytes(QByteArray(text));
        ASSERT_EQ(e.LineCount(), 4) << text;
        // Two characters and one break: 2 + 2 = 4.
        EXPECT_EQ(e.TextPointToPos(QPoint(0, 1)), 4) << text;
        EXPECT_EQ(e.GetTextLen(), 12) << text; // 6 characters and three breaks
        // Every point inside the text comes back from its offset, and offsets grow along it.
        int last = -1;
        for (int y = 0; y < e.LineCount(); ++y) {
            // The column runs up to and including the length, since the place after the last
            // character is a caret position with an offset of its own.
            for (int x = 0; x <= e.Lines().GetLength(y); ++x) {
                const int pos = e.TextPointToPos(QPoint(x, y));
                EXPECT_GT(pos, last) << text << " " << x << "," << y;
                EXPECT_EQ(e.PosToTextPoint(pos), QPoint(x, y)) << text << " " << pos;
                last = pos;
            }
        }
        // An offset inside a line break names the start of the next line.
        EXPECT_EQ(e.PosToTextPoint(3), QPoint(0, 1));
        // A negative offset is held at the start of the text.
        EXPECT_EQ(e.PosToTextPoint(-5), QPoint(0, 0));
    }
    // Past the end: lines that would follow, empty, two offsets each.
    struct Case {
        int Pos;
        QPoint Point;
    } past[] = {{12, {1, 3}}, {13, {0, 4}}, {14, {0, 4}}, {15, {0, 5}}, {18, {0, 6}}};
    for (const Case& c : past)
        EXPECT_EQ(e.PosToTextPoint(c.Pos), c.Point) << c.Pos;
    EXPECT_EQ(e.TextPointToPos(QPoint(0, 6)), 18);
    EXPECT_EQ(e.TextPointToPos(QPoint(5, 4)), 14); // an empty line holds no column
    EXPECT_EQ(e.TextPointToPos(QPoint(9, 1)), 7);  // nor a column past its end
}

TEST(EasyOffsets, ColumnsAreScreenColumnsWhenTheDocumentKeepsTabs) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    // This has to come before the text, so that the tabs are still there when the points are
    // measured.
    KeepTabs(e);
    e.Lines().SetText(QStringLiteral("a\tb\n\tx\n\n"));
    // In the first line the tab fills columns 1 to 7 and "b" stands in column 8, yet the tab is
    // one character, so "b" has offset 2. The second line starts at 3 + 2 = 5 and the third at 7 +
    // 2 = 9.
    struct Case {
        QPoint Point;
        int Pos;
    } cases[] = {{{0, 0}, 0}, {{1, 0}, 1}, {{8, 0}, 2}, {{9, 0}, 3},
                 {{0, 1}, 5}, {{8, 1}, 6}, {{9, 1}, 7}, {{0, 2}, 9}};
    for (const Case& c : cases) {
        // These columns are where a character starts or a line ends, so the way there and back
        // gives the same point.
        EXPECT_EQ(e.TextPointToPos(c.Point), c.Pos) << c.Point.x() << "," << c.Point.y();
        EXPECT_EQ(e.PosToTextPoint(c.Pos), c.Point) << c.Pos;
    }
    // A column inside a tab is the tab's own character.
    EXPECT_EQ(e.TextPointToPos(QPoint(4, 0)), 1);
}

TEST(EasyOffsets, AnEmptyDocumentHasOffsetZeroOnly) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    e.Lines().SetText(QString());
    EXPECT_EQ(e.GetTextLen(), 0);
    EXPECT_EQ(e.TextPointToPos(QPoint(3, 0)), 0);
    EXPECT_EQ(e.PosToTextPoint(0), QPoint(0, 0));
    EXPECT_EQ(e.SelStart(), 0);
}

TEST(EasyOffsets, RandomEditsKeepEveryViewsOffsetsRight) {
    // Two views of one document: each keeps its own offsets and hears of every edit.
    TEasyEditSource doc;
    // Declared after the document, so the views are destroyed before it. That matters when an
    // ASSERT leaves the test early and the detaching at the end is not reached.
    TEasyEdit a, b;
    a.SetEditSource(&doc);
    b.SetEditSource(&doc);
    // The fixed seed makes each run the same. The environment variable replaces it, and the seed
    // is printed with a failure so that the same edits can be run again.
    quint32 seed = 20240917;
    if (qEnvironmentVariableIsSet("CORVEL_SEED"))
        seed = quint32(qEnvironmentVariableIntValue("CORVEL_SEED"));
    QRandomGenerator rnd(seed);
    QStringList start;
    // Lines of 0 to 11 equal letters, so empty lines are among them.
    for (int i = 0; i < 300; ++i)
        start << QString(int(rnd.bounded(12)), QLatin1Char('a' + i % 26));
    doc.Strings().SetText(start.join(QLatin1Char('\n')));
    for (int step = 0; step < 400; ++step) {
        // Read again at each step, because the edits add and remove lines.
        const int count = doc.Strings().Count();
        const int line = int(rnd.bounded(count));
        // bounded() leaves out its upper limit, so the 1 is added to let the caret stand at the
        // end of the line as well.
        const int col = int(rnd.bounded(doc.Strings().GetLength(line) + 1));
        TCustomEasyEdit& v = rnd.bounded(2) ? static_cast<TCustomEasyEdit&>(a) : b;
        // The caret is set through one view, and the edits made on the document below take place
        // there.
        v.SetCurrentPosition(QPoint(col, line));
        switch (rnd.bounded(6)) {
        case 0:
            doc.InsertString(QStringLiteral("xyz"));
            break;
        case 1:
            doc.DeleteString(int(rnd.bounded(4)) + 1);
            break;
        case 2:
            doc.BreakString();
            break;
        case 3:
            // The caret goes to the end of the line, where the next one is to be joined on. The
            // last line may be drawn too, where there is no next line.
            doc.JumpTo(doc.LineEndCol(line), line);
            doc.JoinStrings();
            break;
        case 4:
            // The end is held to the last line. When the last line itself was drawn, the end lies
            // at or before the start, so a selection given backwards or empty is covered as well.
            v.SetSelection(Sel(col, line, 0, std::min(line + 3, count - 1)), slStream);
            v.SetSelText(QStringLiteral("p\r\nq"));
            break;
        default:
            // Written straight into the buffer, as a load or a tool might.
            doc.Strings().Put(line, QStringLiteral("written %1").arg(step));
            break;
        }
        // Both views are asked after each edit, also the one that had no part in it.
        for (TCustomEasyEdit* view :
             {static_cast<TCustomEasyEdit*>(&a), static_cast<TCustomEasyEdit*>(&b)}) {
            for (int k = 0; k < 3; ++k) {
                const int n = doc.Strings().Count();
                // Columns go up to 19 and are often past the end of the line, so the cutting back
                // is checked against the slow count too.
                const QPoint p(int(rnd.bounded(20)), int(rnd.bounded(n)));
                const qint64 naive = NaiveOffset(doc.Strings(), p);
                ASSERT_EQ(view->TextPointToPos(p), naive) << "seed " << seed << " step " << step;
                const QPoint back = view->PosToTextPoint(int(naive));
                // Only the line is compared, since a column past the end comes back as the end of
                // the line.
                EXPECT_EQ(back.y(), p.y()) << "seed " << seed << " step " << step;
            }
        }
    }
    a.SetEditSource(nullptr);
    b.SetEditSource(nullptr);
}

TEST(EasyOffsets, AnEditMeasuresTheLinesAgainOnlyFromWhereItChanged) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    e.Lines().SetText(lines.join(QLatin1Char('\n')));
    const QPoint last(3, 99999);
    // The counter is set to zero before each question, so it shows only the work that question
    // caused.
    e.ResetOffsetLinesMeasured();
    const int pos = e.TextPointToPos(last);
    // On the first question each line may be measured once, but not more.
    EXPECT_LE(e.OffsetLinesMeasured(), 100000);
    EXPECT_EQ(e.PosToTextPoint(pos), last);
    // Asked again: nothing is measured.
    e.ResetOffsetLinesMeasured();
    // With nothing selected, SelStart() is the offset of the caret, so it uses the same stored
    // offsets as TextPointToPos().
    e.SetCurrentPosition(last);
    EXPECT_EQ(e.SelStart(), pos);
    EXPECT_EQ(e.OffsetLinesMeasured(), 0);
    // An edit near the end: only the lines from it on.
    e.SetCurrentPosition(QPoint(0, 99990));
    e.EditSource()->InsertString(QStringLiteral("12345"));
    e.ResetOffsetLinesMeasured();
    EXPECT_EQ(e.TextPointToPos(last), pos + 5);
    EXPECT_LE(e.OffsetLinesMeasured(), 10);
    // Lines inserted near the top: everything below is measured again.
    e.SetCurrentPosition(QPoint(0, 10));
    e.EditSource()->BreakString();
    e.ResetOffsetLinesMeasured();
    EXPECT_EQ(e.TextPointToPos(QPoint(3, 100000)), pos + 5 + 2);
    // About 99990 lines lie below the break. The bound is a little lower, so it does not depend on
    // the exact line where measuring starts.
    EXPECT_GE(e.OffsetLinesMeasured(), 99980);
}

TEST(EasyOffsets, AnEditTheViewWasNotToldOfYetIsCountedAll) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndef\nghi\njkl"));
    // Three lines of three characters and three breaks: 3 * 5 = 15.
    ASSERT_EQ(e.TextPointToPos(QPoint(0, 3)), 15);
    // Inside an open update bracket the views hear of nothing until it closes; a command
    // that asks for offsets meanwhile must still get the text as it is.
    TCustomEasyEditSource* doc = e.EditSource();
    // Each BeginSourceUpdate() needs its EndSourceUpdate(), here the one after the two questions.
    doc->BeginSourceUpdate(oprOther);
    e.SetCurrentPosition(QPoint(1, 1));
    doc->InsertString(QStringLiteral("12"));
    EXPECT_EQ(e.TextPointToPos(QPoint(0, 3)), 17);
    EXPECT_EQ(e.PosToTextPoint(17), QPoint(0, 3));
    doc->EndSourceUpdate();
    // Closing the bracket brings the late notice of the same edit. The offset must stay 17 and not
    // count the two characters again.
    EXPECT_EQ(e.TextPointToPos(QPoint(0, 3)), 17);
}

// ---- selection offsets and text -------------------------------------------------------------

TEST(EasySelectionText, StartLengthAndTextFollowTheOffsets) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("abc\ndef\nghi"), {0, 1}, {}, slNone);
    EXPECT_EQ(e.SelStart(), 5);
    e.SetSelStart(7);
    EXPECT_EQ(e.CurrentPosition(), QPoint(2, 1));
    e.SetSelStart(9); // inside the break after "def"
    EXPECT_EQ(e.CurrentPosition(), QPoint(0, 2));
    e.SetCurrentPosition(QPoint(1, 0));
    e.SetSelLength(4);
    EXPECT_EQ(e.SelRect(), Sel(1, 0, 0, 1));
    EXPECT_EQ(e.SelText(), QStringLiteral("bc\r\n"));
    EXPECT_EQ(e.SelLength(), 4);
    EXPECT_EQ(e.SelStart(), 1);
    // A block's length is its text's.
    e.SetSelection(Sel(1, 0, 1, 2), slBlock);
    EXPECT_EQ(e.SelText(), QStringLiteral("b\r\ne\r\nh"));
    // Three letters and two breaks make 3 + 4 = 7. The offsets of the corners, 1 and 11, lie 10
    // apart and are not what counts.
    EXPECT_EQ(e.SelLength(), 7);
    // The points a selection was made from: a column of -1 keeps a point.
    e.SetSelPoints(QPoint(1, 2), QPoint(3, 4));
    // The point (5, 6) lies outside the three lines and is still given back as it was set.
    e.SetSelPoints(QPoint(-1, 0), QPoint(5, 6));
    QPoint from, to;
    e.GetSelectionPoints(from, to);
    EXPECT_EQ(from, QPoint(1, 2));
    EXPECT_EQ(to, QPoint(5, 6));
}

TEST(EasySelectionText, SettingTheLengthItHasDoesNotScroll) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    Prepare(e, lines.join(QLatin1Char('\n')), {0, 0}, Sel(0, 0, 4, 0), slStream);
    e.SetWindowLine(100);
    e.SetSelLength(4);
    EXPECT_EQ(e.WindowLine(), 100);
    // A new length makes its end visible.
    e.SetSelLength(4 + 9 * 150);
    EXPECT_NE(e.WindowLine(), 100);
}

TEST(EasySelectionText, SettingTheTextReplacesTheSelectionInOneStep) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    // Caret, Rect and Type are the state before the call. Value is the text set, and Expected is
    // the whole document afterwards, with a plain line feed between lines.
    struct Case {
        const char* Name;
        const char* Text;
        QPoint Caret;
        QRect Rect;
        TEasySelType Type;
        const char* Value;
        const char* Expected;
    } cases[] = {
        {"a final break stays",
         "abc\ndef",
         {0, 0},
         Sel(1, 0, 2, 0),
         slStream,
         "x\r\n",
         "ax\nc\ndef"},
        {"over lines", "abc\ndef\nghi", {0, 0}, Sel(1, 0, 1, 2), slStream, "X", "aXhi"},
        {"a block column-wise",
         "abcd\nefgh",
         {0, 0},
         Sel(1, 0, 2, 1),
         slBlock,
         "XY\r\nZW",
         "aXYd\neZWh"},
        {"no selection inserts at the caret", "abc", {1, 0}, {}, slNone, "1\n2", "a1\n2bc"},
        {"nothing for nothing", "abc", {1, 0}, Sel(1, 0, 2, 0), slStream, "", "ac"},
    };
    for (const Case& c : cases) {
        Prepare(e, QString::fromUtf8(c.Text), c.Caret, c.Rect, c.Type);
        e.SetSelText(QString::fromUtf8(c.Value));
        EXPECT_EQ(Text(e).toStdString(), c.Expected) << c.Name;
        // The new text stays selected, unless nothing was selected before or the new text is
        // empty.
        if (c.Type != slNone && *c.Value) {
            EXPECT_EQ(e.SelText(), QString::fromUtf8(c.Value)) << c.Name;
        }
        e.Undo();
        EXPECT_EQ(Text(e).toStdString(), c.Text) << c.Name;
        // Nothing is left after one Undo(), so deleting the old text and inserting the new one
        // went into a single record.
        EXPECT_FALSE(e.CanUndo()) << c.Name;
    }
    // The text it has already: nothing happens, nothing to undo.
    Prepare(e, QStringLiteral("abc\ndef"), {0, 0}, Sel(1, 0, 1, 1), slStream);
    e.SetSelText(QStringLiteral("bc\r\nd"));
    EXPECT_FALSE(e.CanUndo());
}

TEST(EasySelectionText, ACaseChangeThatChangesNothingRecordsNothing) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("ABC 123"), {1, 0}, Sel(0, 0, 7, 0), slStream);
    // The selected capitals and digits come out of this operation as they went in. It must then
    // leave no undo record, no modified mark and the same selection.
    e.ProcessBlock(35);
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.EditSource()->Modified());
    EXPECT_EQ(e.SelRect(), Sel(0, 0, 7, 0));
}

// ---- the clipboard --------------------------------------------------------------------------

TEST(EasyClipboard, ACopyPastesBackAsItWasCopied) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    // PasteAt is the caret for the paste. Expected still holds the copied characters in their old
    // place, so the paste must not replace the earlier selection.
    struct Case {
        const char* Name;
        QRect Rect;
        TEasySelType Type;
        const char* Clipboard;
        QPoint PasteAt;
        const char* Expected;
    } cases[] = {
        {"stream", Sel(1, 0, 2, 1), slStream, "bcd\nef", {4, 2}, "abcd\nefgh\nijklbcd\nef\nmn"},
        {"block", Sel(1, 0, 2, 1), slBlock, "bc\nfg", {1, 2}, "abcd\nefgh\nibcjkl\nmfgn"},
        {"whole line", Sel(0, 1, 0, 2), slStream, "efgh\n", {0, 0}, "efgh\nabcd\nefgh\nijkl\nmn"},
    };
    for (const Case& c : cases) {
        Prepare(e, QStringLiteral("abcd\nefgh\nijkl\nmn"), {0, 0}, c.Rect, c.Type);
        e.CopyToClipboard();
        // Lines are parted by a single line feed on the clipboard, while SelText() gives a
        // carriage return and a line feed.
        EXPECT_EQ(ClipboardText().toStdString(), c.Clipboard) << c.Name;
        EXPECT_EQ(TCustomEasyEdit::ClipboardSelType(), c.Type) << c.Name;
        EXPECT_EQ(Text(e), QStringLiteral("abcd\nefgh\nijkl\nmn")) << c.Name;
        e.SetCurrentPosition(c.PasteAt);
        e.PasteFromClipboard();
        EXPECT_EQ(Text(e).toStdString(), c.Expected) << c.Name;
    }
}

TEST(EasyClipboard, TextFromElsewhereAlwaysPastesAsAStream) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("abcd\nefgh"), {0, 0}, Sel(1, 0, 2, 1), slBlock);
    e.CopyToClipboard();
    ASSERT_EQ(TCustomEasyEdit::ClipboardSelType(), slBlock);
    // These are the characters the block copy put there, but setText() replaces the clipboard's
    // whole content. The kind of selection must not be told from the text being equal.
    QGuiApplication::clipboard()->setText(QStringLiteral("bc\nfg"));
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    e.SetCurrentPosition(QPoint(4, 1));
    e.PasteFromClipboard();
    EXPECT_EQ(Text(e), QStringLiteral("abcd\nefghbc\nfg"));
    EXPECT_EQ(TCustomEasyEdit::ClipboardSelType(), slStream);
}

TEST(EasyClipboard, TheApplicationMayChangeTheLinesBeforeTheyArePasted) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("xyz"), {1, 0}, {}, slNone);
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb"));
    // The handler gets the lines by reference and changes them in place before they go into the
    // document.
    e.OnBeforePaste = [](TCustomEasyEdit*, TEasyStrings& S) {
        for (int i = 0; i < S.Count(); ++i)
            S.Put(i, S.Get(i).toUpper());
    };
    e.PasteFromClipboard();
    EXPECT_EQ(Text(e), QStringLiteral("xA\nByz"));
}

TEST(EasyClipboard, TextEndingInABreakLeavesTheCaretOnTheNextLine) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("xyz"), {0, 0}, {}, slNone);
    QGuiApplication::clipboard()->setText(QStringLiteral("ab\r\n"));
    e.PasteFromClipboard();
    EXPECT_EQ(Text(e), QStringLiteral("ab\nxyz"));
    // The break splits the line at the caret, so "xyz" moves down and the caret stands before it.
    EXPECT_EQ(e.CurrentPosition(), QPoint(0, 1));
    EXPECT_EQ(e.SelType(), slNone);
}

TEST(EasyClipboard, PastedTabsBecomeBlanksWhereTheDocumentHasNoTabs) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("xyz"), {0, 0}, {}, slNone);
    QGuiApplication::clipboard()->setText(QStringLiteral("\ta"));
    e.PasteFromClipboard();
    // At column 0 the tab reaches to column 8, so eight blanks take its place.
    EXPECT_EQ(e.Lines().GetStr(0), QStringLiteral("        axyz"));
    KeepTabs(e);
    Prepare(e, QStringLiteral("xyz"), {0, 0}, {}, slNone);
    // The clipboard was not filled again and still holds the tab, so the first paste changed only
    // what went into the document.
    e.PasteFromClipboard();
    EXPECT_EQ(e.Lines().GetStr(0), QStringLiteral("\taxyz"));
    // Caret columns are screen columns: eight for the tab and one for the letter.
    EXPECT_EQ(e.CurrentPosition(), QPoint(9, 0));
}

TEST(EasyClipboard, CutAndCopyFollowTheirOptions) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    // Without a selection: the clipboard is emptied only when cutting and copying are forced.
    for (bool force : {true, false}) {
        SetEditorOption(e, eoForceCutCopy, force);
        Prepare(e, QStringLiteral("abc"), {1, 0}, {}, slNone);
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        e.CutToClipboard();
        EXPECT_EQ(ClipboardText(), force ? QString() : QStringLiteral("kept")) << force;
        EXPECT_FALSE(e.CanPaste() && force);
    }
    // Deselecting after a cut still deletes what was cut.
    SetEditorOption(e, eoDeselectOnCutCopy, true);
    Prepare(e, QStringLiteral("abcdef"), {0, 0}, Sel(1, 0, 3, 0), slStream);
    e.CutToClipboard();
    EXPECT_EQ(Text(e), QStringLiteral("adef"));
    EXPECT_EQ(ClipboardText(), QStringLiteral("bc"));
    e.SetSelection(Sel(0, 0, 2, 0), slStream);
    e.CopyToClipboard();
    EXPECT_EQ(e.SelType(), slNone);
    // Switched off again, so that it has no part in the checks on the selection that follow.
    SetEditorOption(e, eoDeselectOnCutCopy, false);
    // Nothing to paste: the selection stays and nothing is replaced.
    Prepare(e, QStringLiteral("abcdef"), {0, 0}, Sel(1, 0, 3, 0), slStream);
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(e.CanPaste());
    e.PasteFromClipboard();
    EXPECT_EQ(Text(e), QStringLiteral("abcdef"));
    EXPECT_EQ(e.SelType(), slStream);
    // Copying the caret line when nothing is selected.
    Prepare(e, QStringLiteral("one\ntwo"), {1, 1}, {}, slNone);
    e.ProcessBlock(72);
    // The copied line ends in a break although it is the last one of the document and has none
    // there.
    EXPECT_EQ(ClipboardText(), QStringLiteral("two\n"));
    EXPECT_EQ(e.SelType(), slNone);
    EXPECT_TRUE(e.CanPaste());
}

// ---- undo ----------------------------------------------------------------------------------

TEST(EasyEditUndo, ClearingTheHistoryOfAModifiedDocumentKeepsItModified) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    TCustomEasyEditSource* doc = e.EditSource();
    Prepare(e, QStringLiteral("abc"), {0, 0}, {}, slNone);
    doc->InsertString(QStringLiteral("x"));
    doc->SetJustSaved(); // saved with one record in the list
    // A second record after the save, so the document differs from what was saved when the history
    // is cleared.
    doc->InsertString(QStringLiteral("y"));
    ASSERT_TRUE(e.Modified());
    e.ClearUndo();
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.CanRedo());
    // As many records as at the save again: still not the saved text.
    doc->InsertString(QStringLiteral("z"));
    EXPECT_TRUE(e.Modified());
    EXPECT_TRUE(e.CanUndo());
    e.Undo();
    EXPECT_TRUE(e.CanRedo());
    // Undoing "z" leaves "yxabc", while "xabc" was saved, so the document is still modified with
    // an empty undo list.
    EXPECT_TRUE(e.Modified());
    e.Redo();
    // The letters stand in reverse order because InsertString() leaves the caret where it was, at
    // column 0.
    EXPECT_EQ(Text(e), QStringLiteral("zyxabc"));
}

// ---- brackets -------------------------------------------------------------------------------

TEST(EasyBrackets, FindBracketJumpsToThePartner) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("if (a[1] > b) {\n  x();\n}"), {12, 0}, {}, slNone);
    // From the round bracket at column 12 the search goes back over the closed pair "[1]" to
    // column 3.
    e.FindBracket(0);
    EXPECT_EQ(e.CurrentPosition(), QPoint(3, 0));
    e.FindBracket(0);
    EXPECT_EQ(e.CurrentPosition(), QPoint(12, 0));
    e.SetCurrentPosition(QPoint(14, 0));
    e.FindBracket(0);
    EXPECT_EQ(e.CurrentPosition(), QPoint(0, 2));
    e.SetCurrentPosition(QPoint(1, 0)); // a letter
    e.FindBracket(0);
    EXPECT_EQ(e.CurrentPosition(), QPoint(1, 0));
}

TEST(EasyBrackets, TheInnermostPairRoundTheCaretIsHighlighted) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    SetEditorOption(e, eoHighlightBrackets, true);
    KeepTabs(e);
    // What OpenBracket() and CloseBracket() give when there is no pair to show.
    const QPoint none(-1, -1);
    // The caret stands before the character of its column, so in "(a[b]c)" column 4 is still
    // inside the square pair and column 5 is behind it. The last two cases mark the limit of the
    // search: it gets past 30 closed pairs, but with 31 no pair is shown.
    struct Case {
        const char* Name;
        QString Text;
        QPoint Caret, Open, Close;
    } cases[] = {
        {"square inside round", QStringLiteral("(a[b]c)"), {4, 0}, {2, 0}, {4, 0}},
        {"round after the square closed", QStringLiteral("(a[b]c)"), {5, 0}, {0, 0}, {6, 0}},
        {"before the opening bracket", QStringLiteral("(a[b]c)"), {0, 0}, none, none},
        {"over lines", QStringLiteral("{\n  x;\n}"), {2, 1}, {0, 0}, {0, 2}},
        {"display columns after a tab", QStringLiteral("\t(x)"), {9, 0}, {8, 0}, {10, 0}},
        {"30 pairs closed before the caret",
         QStringLiteral("(") + QStringLiteral("()").repeated(30) + QStringLiteral("x)"),
         {61, 0},
         {0, 0},
         {62, 0}},
        {"31 pairs closed before the caret",
         QStringLiteral("(") + QStringLiteral("()").repeated(31) + QStringLiteral("x)"),
         {63, 0},
         none,
         none},
    };
    for (const Case& c : cases) {
        e.Lines().SetText(c.Text);
        // Going by way of (0, 0) makes the next call a real move for each caret that lies
        // elsewhere, wherever the case before left it.
        e.SetCurrentPosition(QPoint(0, 0));
        e.SetCurrentPosition(c.Caret);
        EXPECT_EQ(e.OpenBracket(), c.Open) << c.Name;
        EXPECT_EQ(e.CloseBracket(), c.Close) << c.Name;
        EXPECT_EQ(e.IsBracketMatch(c.Open.x(), c.Open.y()), c.Open != none) << c.Name;
    }
    // Brackets outside the ranges where they count are passed over.
    e.Lines().SetText(QStringLiteral("(a[b]c)"));
    e.SetBracketIntervals({0, 0, 1, 0, 5, 0, 6, 0});
    e.SetCurrentPosition(QPoint(4, 0));
    EXPECT_EQ(e.OpenBracket(), QPoint(0, 0));
    EXPECT_EQ(e.CloseBracket(), QPoint(6, 0));
}

// ---- edit-control methods -------------------------------------------------------------------

TEST(EasyEditControl, SelectionAndTextByOffsets) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QStringLiteral("abc\ndef\nghi"), {1, 1}, {}, slNone);
    int start = -1, end = -1;
    e.GetSel(start, end);
    // Without a selection both ends are 0, not the caret's offset, which is 6 here.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    // The result is the length of the new selection: 6 - 1 = 5.
    EXPECT_EQ(e.SetSel(1, 6), 5);
    EXPECT_EQ(e.SelText(), QStringLiteral("bc\r\nd"));
    e.GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 6);
    // An end of -1 stands for the end of the text: nine characters and two breaks make 13.
    EXPECT_EQ(e.SetSel(0, -1), 13);
    EXPECT_EQ(e.SelRect(), Sel(0, 0, 3, 2));
    EXPECT_EQ(e.GetSelText(), QStringLiteral("abc\r\ndef\r\nghi"));
    EXPECT_EQ(e.LineIndex(2), 10);
    EXPECT_EQ(e.LineIndex(-1), 5); // the caret line
    // Offset 9 is inside the break after "def", so it belongs to the next line.
    EXPECT_EQ(e.LineFromChar(9), 2);
    EXPECT_EQ(e.GetLine(1, 2), QStringLiteral("de"));
    // The end falls inside the same break and moves on to offset 10, so the range holds the whole
    // break and 8 characters instead of 7.
    EXPECT_EQ(e.GetTextRange(2, 9), QStringLiteral("c\r\ndef\r\n"));
    EXPECT_EQ(e.GetTextRange(0, -1), QStringLiteral("abc\r\ndef\r\nghi"));
    EXPECT_EQ(e.GetTextRange(4, 4), QString());
    // Reading a range leaves the selection alone.
    EXPECT_EQ(e.SelRect(), Sel(0, 0, 3, 2));
    // Selecting and reading have left no undo record.
    EXPECT_FALSE(e.UndoIfAvailable());
    // This deletes the selected text, here the whole document, and can be undone; it does not
    // merely drop the selection.
    e.ClearSelection();
    EXPECT_EQ(Text(e), QString());
    EXPECT_TRUE(e.UndoIfAvailable());
    EXPECT_EQ(Text(e), QStringLiteral("abc\ndef\nghi"));
}

TEST(EasyEditControl, LineScrollMovesTheWindowWithinTheText) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QString(100, QLatin1Char('x'));
    e.Lines().SetText(lines.join(QLatin1Char('\n')));
    e.SetMaxScrollPos(200);
    // Columns come first, then lines, and both are added to where the window stands.
    e.LineScroll(5, 10);
    EXPECT_EQ(e.WindowLine(), 10);
    EXPECT_EQ(e.WindowChar(), 5);
    EXPECT_EQ(e.GetFirstVisibleLine(), 10);
    // The point is the first visible column of the first visible line, so it sits at the left edge
    // of the text and at the top.
    EXPECT_EQ(e.PosFromChar(QPoint(5, 10)), QPoint(e.GetTextLeft(), 0));
    // More than there is to go back: both directions stop at 0.
    e.LineScroll(-50, -100);
    EXPECT_EQ(e.WindowLine(), 0);
    EXPECT_EQ(e.WindowChar(), 0);
    e.LineScroll(0, 100000);
    EXPECT_EQ(e.WindowLine(), e.MaxVisibleLine());
}

// ---- marked words -------------------------------------------------------------------------

TEST(EasyMarkedWords, ThePainterIsToldTheMarksThatReachIntoWhatItPaints) {
    TEditFixture f;
    TEasyEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("if a else b end\nx\nendif"));
    // Found-word marks, 1-based columns, handed over in any order.
    e.SetWordsToHilight({{5, 0, 3}, {1, 0, 2}, {2, 1, 4}});
    struct FindCase {
        // From and To count columns from 0, while the ranges count from 1. The mark {5, 8} covers
        // columns 4 to 6 counted from 0, so a stretch from 5 cuts into it and one from 7 misses
        // it.
        int Line, From, To;
        std::vector<std::pair<int, int>> Ranges;
    } finds[] = {
        {0, 0, 20, {{1, 3}, {5, 8}}},
        {0, 5, 20, {{5, 8}}}, // a mark that starts before the stretch still reaches into it
        {0, 7, 20, {}},
        {1, 0, 20, {{2, 6}}},
        {2, 0, 20, {}},
    };
    for (const FindCase& c : finds) {
        std::vector<TEasyColumnRange> r;
        e.GetFindWordRanges(c.Line, c.From, c.To, r);
        std::vector<std::pair<int, int>> got;
        for (const TEasyColumnRange& x : r)
            got.push_back({x.From, x.To});
        EXPECT_EQ(got, c.Ranges) << c.Line << " " << c.From;
    }
    e.FreeHighlightedWords();
    std::vector<TEasyColumnRange> none;
    e.GetFindWordRanges(0, 0, 20, none);
    EXPECT_TRUE(none.empty());

    // Block keywords: the matched pair at the caret and the unmatched ones, except those not
    // shown while unmatched.
    const auto word = [](int Col, int Line, int Len, bool Quiet) {
        TEasySpecialWordItem w;
        w.FPoint = w.FPointDrawCheck = QPoint(Col, Line);
        w.FLength = Len;
        w.FDontHighlightIfNotClosed = Quiet;
        return w;
    };
    // Words 0 and 1, "if" and "endif", are the matched pair; 2 and 3 are the unmatched ones. Word
    // 3 is marked as quiet, so "end" must not turn up among the ranges.
    e.SetSpecialWordsDisplayed(
        {word(0, 0, 2, false), word(0, 2, 5, false), word(5, 0, 4, false), word(12, 0, 3, true)},
        {2, 3}, 0, 1);
    std::vector<TEasyColumnRange> r;
    int a = 0, b = 0;
    e.GetBlockWordRanges(0, 0, 20, r, a, b);
    EXPECT_EQ(r.size(), 0u) << "nothing without the highlighting options";
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoHighlightSpecialWords);
    e.SetOptions2(o);
    e.GetBlockWordRanges(0, 0, 20, r, a, b);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::make_pair(r[0].From, r[0].To), std::make_pair(1, 3));
    EXPECT_EQ(std::make_pair(r[1].From, r[1].To), std::make_pair(6, 10));
    // These are places in the list of ranges: the first range is the opening word of the pair, and
    // -1 says the closing word is not on this line.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, -1);
    r.clear();
    e.GetBlockWordRanges(2, 0, 20, r, a, b);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::make_pair(r[0].From, r[0].To), std::make_pair(1, 6));
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0);
}
