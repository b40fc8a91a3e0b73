// The key path's later additions: auto-correct when a delimiter key is let go, the input
// method's composition shown at the caret, the viewer's keys, the remembered column of
// vertical moves, and the caret and selection an undo of a grouped edit leaves.
#include "editor/view/easyeditor.h"

#include "keytesting.h"

#include <QApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>

namespace {

using namespace KeyTesting;

// Records the regions the viewport is asked to paint.
class TPaintRegions : public QObject {
public:
    QRegion All;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            All += static_cast<QPaintEvent*>(Event)->region();
        return QObject::eventFilter(Watched, Event);
    }
};

// An editor on the (offscreen) screen with a fixed size.
struct TEditFixture {
    TEasyEdit Edit;
    TEditFixture() {
        Edit.resize(640, 400);
        Edit.show();
        Edit.SetWantTabs(true);
    }
    ~TEditFixture() { TCustomEasyEdit::SetOverwrite(false); }

    // The text, the caret written as "|" at its place (beyond the line's end: "~" for each
    // column past it) and the selected text.
    std::string State() const {
        const QPoint c = Edit.CurrentPosition();
        QStringList lines;
        for (int i = 0; i < Edit.LineCount(); ++i)
            lines << Edit.Lines().Get(i);
        while (lines.size() <= c.y())
            lines << QString();
        QString& line = lines[c.y()];
        if (c.x() > line.size())
            line += QString(c.x() - line.size(), u'~');
        line.insert(c.x(), u'|');
        QString s = lines.join(u'\n');
        if (Edit.SelAvail())
            s += QStringLiteral(" [") + Edit.SelText() + u']';
        return s.toStdString();
    }

    // The control on the screen looks as a paint of it now would (nothing left over from
    // earlier paints).
    bool ScreenIsFresh() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(Edit.winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        return screen == Edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A text with the caret written as "|".
    void Load(const QString& Marked) {
        const QStringList lines = Marked.split(u'\n');
        QPoint caret;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(u'|'))
                caret = QPoint(int(lines[i].indexOf(u'|')), i);
        Edit.Lines().SetText(QString(Marked).remove(u'|'));
        Edit.SetCurrentPosition(caret);
    }

    // Keys as the key maps name them; 'text' (no blanks) is typed.
    void Press(const QString& Sequence) {
        for (const QString& name : KeyNames(Sequence)) {
            if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
                TypeText(Edit, name.mid(1, name.size() - 2));
            else
                SendKey(Edit, name);
        }
    }

    void Commit(const QString& Text, int ReplaceFrom = 0, int ReplaceLength = 0) {
        QInputMethodEvent e;
        e.setCommitString(Text, ReplaceFrom, ReplaceLength);
        QCoreApplication::sendEvent(&Edit, &e);
    }
};

} // namespace

// ---- auto-correct ----------------------------------------------------------------------------

// When a key that typed a delimiter is let go, the word that ends where the delimiter went in
// is offered for correction; the caret stays on its text.
TEST(EasyKeys2AutoCorrect, TheWordBeforeADelimiterIsCorrectedWhenTheKeyIsLetGo) {
    struct TCase {
        const char* Name;
        const char* Start;
        const char* Keys;
        const char* Expected;
        std::function<void(TEasyEdit&)> Setup = nullptr;
    };
    const auto noAutoCorrect = [](TEasyEdit& E) {
        TEasySourceOptions o = E.EditSource()->Options();
        o.Exclude(srAutoCorrect);
        E.EditSource()->SetOptions(o);
    };
    const auto spellingAccepts = [](TEasyEdit& E) {
        E.SetOnWordSpell([](QObject*, const QString&, bool& Correct) { Correct = true; });
    };
    const auto spellingRejects = [](TEasyEdit& E) {
        E.SetOnWordSpell([](QObject*, const QString&, bool& Correct) { Correct = false; });
    };
    const TCase cases[] = {
        {"a blank", "|", "'teh' Space", "the |"},
        {"a longer correction moves the caret on", "x |y", "'dont' Space", "x don't |y"},
        {"a full stop; punctuation ends the word", "|", "'(teh.'", "(the.|"},
        {"the word in front of the caret only", "|teh", "'teh' Space", "the |teh"},
        {"Tab", "|", "'dont' Tab", "don't    |"},
        {"Enter: the caret stays on the next line", "x teh|", "Enter", "x the\n|"},
        {"Enter with the caret on a later column of the next line", "  teh|", "Enter",
         "  the\n~~|"},
        {"a delimiter not in the list", "|", "'teh-'", "teh-|"},
        {"a letter", "|", "'tehx'", "tehx|"},
        {"a word with no correction", "|", "'tha' Space", "tha |"},
        {"a blank after a blank: no word ends there", "teh |", "Space", "teh  |"},
        {"without srAutoCorrect", "|", "'teh' Space", "teh |", noAutoCorrect},
        {"a word the spelling check accepts", "|", "'teh' Space", "teh |", spellingAccepts},
        {"a word it rejects", "|", "'teh' Space", "the |", spellingRejects},
    };
    for (const TCase& c : cases) {
        TEditFixture f;
        TEasySourceOptions o = f.Edit.EditSource()->Options();
        o.Include(srAutoCorrect);
        f.Edit.EditSource()->SetOptions(o);
        QStringList asked;
        f.Edit.OnWordAutoCorrect = [&](TCustomEasyEdit*, const QString& Word, QString& CorrectWord,
                                       bool& HasCorrection) {
            asked << Word;
            EXPECT_EQ(CorrectWord, Word);
            static const QHash<QString, QString> fixes = {{"teh", "the"}, {"dont", "don't"}};
            if (fixes.contains(Word)) {
                CorrectWord = fixes[Word];
                HasCorrection = true;
            }
        };
        if (c.Setup)
            c.Setup(f.Edit);
        f.Load(QString::fromUtf8(c.Start));
        f.Press(QString::fromUtf8(c.Keys));
        EXPECT_EQ(f.State(), c.Expected) << c.Name;
        EXPECT_LE(asked.size(), 1) << c.Name;
        EXPECT_FALSE(f.Edit.KeyProcessed()) << c.Name;
    }
}

// The correction is an undo step of its own: undone, the word comes back as typed (the caret at
// its start, where the text was given back).
TEST(EasyKeys2AutoCorrect, TheCorrectionIsUndoneByItself) {
    TEditFixture f;
    TEasySourceOptions o = f.Edit.EditSource()->Options();
    o.Include(srAutoCorrect);
    f.Edit.EditSource()->SetOptions(o);
    f.Edit.OnWordAutoCorrect = [](TCustomEasyEdit*, const QString&, QString& CorrectWord,
                                  bool& HasCorrection) {
        CorrectWord = QStringLiteral("the");
        HasCorrection = true;
    };
    f.Load(QStringLiteral("x |"));
    f.Press(QStringLiteral("'teh' Space"));
    ASSERT_EQ(f.State(), "x the |");
    f.Edit.Undo();
    EXPECT_EQ(f.State(), "x |teh ");
    f.Edit.Undo();
    EXPECT_EQ(f.State(), "x |");
}

// ---- the input method's composition
// --------------------------------------------------------------

namespace {

void Compose(TEasyEdit& E, const QString& Preedit, const QString& Commit = QString()) {
    QInputMethodEvent e(Preedit, {});
    if (!Commit.isEmpty())
        e.setCommitString(Commit);
    QCoreApplication::sendEvent(&E, &e);
}

QImage Shot(TEasyEdit& E) {
    return E.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The columns of the pixels that differ between two pictures, on rows Top..Bottom.
std::pair<int, int> ChangedColumns(const QImage& A, const QImage& B, int Top, int Bottom) {
    int from = INT_MAX;
    int to = -1;
    for (int y = Top; y <= Bottom; ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) {
                from = std::min(from, x);
                to = std::max(to, x);
            }
    return {from, to};
}

} // namespace

// What an input method composes shows at the caret, underlined, and is not in the document;
// committed, it is typed; cancelled, it goes and leaves the window as it was.
TEST(EasyKeys2Preedit, TheCompositionShowsAtTheCaretUntilCommittedOrCancelled) {
    TEditFixture f;
    f.Load(QStringLiteral("ab|\nsecond line"));
    const int undoRecords = f.Edit.EditSource()->UndoList().Count();
    ASSERT_TRUE(f.ScreenIsFresh());
    const QImage before = Shot(f.Edit);
    const QPoint caret = f.Edit.TextToPixelPoint(QPoint(2, 0));
    const int lh = f.Edit.Painter().GetDefaultLineHeight();

    Compose(f.Edit, QStringLiteral("xyz"));
    EXPECT_EQ(f.Edit.PreeditText(), QStringLiteral("xyz"));
    EXPECT_EQ(f.Edit.Lines().Get(0), QStringLiteral("ab"));
    EXPECT_FALSE(f.Edit.Modified());
    EXPECT_EQ(f.Edit.EditSource()->UndoList().Count(), undoRecords);
    const QRect r = f.Edit.PreeditRect();
    EXPECT_EQ(r.topLeft(), caret);
    EXPECT_EQ(r.height(), lh);
    EXPECT_TRUE(f.ScreenIsFresh());
    const QImage composing = Shot(f.Edit);
    // Drawn right of the caret on its row only, and underlined over its whole width (the caret
    // itself, inverting what lies under it, left out).
    const auto [from, to] = ChangedColumns(before, composing, 0, composing.height() - 1);
    EXPECT_GE(from, caret.x());
    EXPECT_LE(to, r.right());
    EXPECT_EQ(ChangedColumns(before, composing, lh, composing.height() - 1).second, -1);
    const QRgb back = before.pixel(r.right() - 1, r.bottom());
    for (int x = r.left() + f.Edit.GetCaretSize().width(); x <= r.right(); ++x)
        EXPECT_NE(composing.pixel(x, r.bottom()), back) << x;

    // Cancelled: the window as before.
    Compose(f.Edit, QString());
    EXPECT_TRUE(f.Edit.PreeditText().isEmpty());
    EXPECT_TRUE(f.Edit.PreeditRect().isEmpty());
    EXPECT_TRUE(f.ScreenIsFresh());
    EXPECT_EQ(Shot(f.Edit), before);

    // Committed: the text is typed and nothing of the composition stays on the screen.
    Compose(f.Edit, QStringLiteral("xyz"));
    Compose(f.Edit, QString(), QStringLiteral("XYZ"));
    EXPECT_EQ(f.State(), "abXYZ|\nsecond line");
    EXPECT_TRUE(f.Edit.PreeditText().isEmpty());
    EXPECT_TRUE(f.ScreenIsFresh());
}

// ---- undo of grouped edits
// ------------------------------------------------------------------------

// Typing groups into one undo step. When a step holds deletions after insertions (overwrite
// mode, an input method taking back what it committed), the text given back is selected where
// it now stands, and text the step took away again leaves nothing to select: the caret stays
// where the records put it, never past the line's end.
TEST(EasyKeys2Undo, GroupedDeletionsLeaveTheCaretOnTheTextGivenBack) {
    struct TCase {
        const char* Name;
        const char* Text;
        QPoint Caret;
        std::function<void(TEditFixture&)> Edit;
        const char* Edited;
        const char* Undone;
    };
    const TCase cases[] = {
        {"an input method takes back part of what it committed",
         "ab",
         {2, 0},
         [](TEditFixture& f) {
             f.Commit(QStringLiteral("XYZ"));
             f.Commit(QStringLiteral("Q"), -2, 2);
         },
         "abXQ|",
         "ab|"},
        {"the same with text after the caret",
         "abcd",
         {2, 0},
         [](TEditFixture& f) {
             f.Commit(QStringLiteral("XYZ"));
             f.Commit(QStringLiteral("Q"), -2, 2);
         },
         "abXQ|cd",
         "ab|cd"},
        {"an input method replaces text it did not commit",
         "ab",
         {2, 0},
         [](TEditFixture& f) { f.Commit(QStringLiteral("Q"), -1, 1); },
         "aQ|",
         "a|b [b]"},
        {"overwrite mode",
         "abcd",
         {1, 0},
         [](TEditFixture& f) {
             TCustomEasyEdit::SetOverwrite(true);
             TypeText(f.Edit, QStringLiteral("XY"));
         },
         "aXY|d",
         "a|bcd [bc]"},
        {"overwrite mode on a second line",
         "first\nabcd",
         {1, 1},
         [](TEditFixture& f) {
             TCustomEasyEdit::SetOverwrite(true);
             TypeText(f.Edit, QStringLiteral("XYZ"));
         },
         "first\naXYZ|",
         "first\na|bcd [bcd]"},
    };
    for (const TCase& c : cases) {
        TEditFixture f;
        f.Edit.Lines().SetText(QString::fromUtf8(c.Text));
        f.Edit.SetCurrentPosition(c.Caret);
        c.Edit(f);
        EXPECT_EQ(f.State(), c.Edited) << c.Name;
        f.Edit.Undo();
        EXPECT_EQ(f.State(), c.Undone) << c.Name;
        // Redone and undone again: the redo list's records make the same step.
        f.Edit.Redo();
        EXPECT_EQ(f.State(), c.Edited) << c.Name << ", redone";
        f.Edit.Undo();
        EXPECT_EQ(f.State(), c.Undone) << c.Name << ", undone again";
    }
}

// ---- the remembered column and the position stack
// -------------------------------------------------

// Up and Down keep the column they started from across short lines; selection points set from
// outside start a new series from where the caret stands.
TEST(EasyKeys2Caret, SettingSelectionPointsForgetsTheRememberedColumn) {
    for (const bool setPoints : {false, true}) {
        TEditFixture f;
        TEasySourceOptions o = f.Edit.EditSource()->Options();
        o.Exclude(srBeyondEol);
        f.Edit.EditSource()->SetOptions(o);
        TEasyEditorOptions eo = f.Edit.Options();
        eo.Include(eoKeepColumn);
        f.Edit.SetOptions(eo);
        f.Edit.Lines().SetText(QStringLiteral("abcdef\nab\nabcdef"));
        f.Edit.SetCurrentPosition(QPoint(6, 0));
        SendKey(f.Edit, QStringLiteral("Down"));
        ASSERT_EQ(f.Edit.CurrentPosition(), QPoint(2, 1));
        if (setPoints)
            f.Edit.SetSelPoints(QPoint(0, 1), QPoint(-1, 0));
        SendKey(f.Edit, QStringLiteral("Down"));
        EXPECT_EQ(f.Edit.CurrentPosition(), setPoints ? QPoint(2, 2) : QPoint(6, 2));
    }
}

// Moving a block keeps the caret's place through the deletion on the control's position stack,
// which the application shares: what it pushed before stays, follows the edits and is popped
// in order.
TEST(EasyKeys2Caret, MovingABlockSharesThePositionStack) {
    TEditFixture f;
    f.Edit.Lines().SetText(QStringLiteral("one two three\nfour five"));
    f.Edit.PushPosition(QPoint(8, 0)); // "three"
    f.Edit.PushPosition(QPoint(7, 1)); // "fi|ve"
    f.Edit.SetCurrentPosition(QPoint(5, 1));
    f.Edit.SetSelection(QRect(QPoint(4, 0), QPoint(8, 0)), slStream); // "two "
    f.Edit.ProcessBlock(40);
    EXPECT_EQ(f.State(), "one three\nfour two |five [two ]");
    ASSERT_EQ(f.Edit.StoredPositionCount(), 2);
    EXPECT_EQ(f.Edit.PopPosition(), QPoint(11, 1));
    EXPECT_EQ(f.Edit.PopPosition(), QPoint(4, 0));
}

// With word wrap a caret sent past the wrap width goes on to the next line; a vertical move
// keeps its column instead, even where that column lies past the width (the caret stood there
// before wrapping was switched on).
TEST(EasyKeys2Caret, UpAndDownKeepAColumnPastTheWrapWidth) {
    TEditFixture f;
    TEasyEditorOptions o = f.Edit.Options();
    o.Include(eoBreakWordsAtMargin);
    f.Edit.SetOptions(o);
    f.Edit.Margin().SetPosition(10);
    f.Edit.Lines().SetText(QStringLiteral("0123456789abcdef\nxy\nlast\nmore"));
    f.Edit.SetCurrentPosition(QPoint(20, 1));
    f.Edit.SetWordWrap(true);
    QApplication::processEvents();
    ASSERT_EQ(f.Edit.CurrentPosition(), QPoint(20, 1));
    SendKey(f.Edit, QStringLiteral("Down"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(20, 2));
    SendKey(f.Edit, QStringLiteral("Up"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(20, 1));
    EXPECT_FALSE(f.Edit.SkipNavigate());
    // A sideways step from there is corrected: the next line's start.
    SendKey(f.Edit, QStringLiteral("Right"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 2));
}

// A page move sets the window and the caret, then paints the whole window, even where the
// window moves by a few rows only (the bars hidden, near the end).
TEST(EasyKeys2Caret, APageMovePaintsTheWholeWindow) {
    TEditFixture f;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1 ").arg(i).leftJustified(150, u'x');
    f.Edit.Lines().SetText(lines.join(u'\n'));
    f.Edit.SetScrollBars(ssBoth);
    f.Edit.SetHideScrollBars(true);
    f.Edit.activateWindow();
    f.Edit.setFocus();
    const int rows = f.Edit.GetPageSize().height();
    f.Edit.SetCurrentPosition(QPoint(3, 100 - rows - 2));
    f.Edit.SetWindowLine(100 - rows - 2);
    ASSERT_TRUE(f.ScreenIsFresh());
    TPaintRegions paints;
    f.Edit.viewport()->installEventFilter(&paints);
    SendKey(f.Edit, QStringLiteral("PgDn"));
    QApplication::processEvents();
    f.Edit.viewport()->removeEventFilter(&paints);
    ASSERT_EQ(f.Edit.WindowLine(), 100 - rows);
    EXPECT_TRUE((QRegion(f.Edit.viewport()->rect()) - paints.All).isEmpty());
    EXPECT_TRUE(f.ScreenIsFresh());
}

// ---- the viewer ---------------------------------------------------------------------------------

// A viewer (HideCaret) has no caret: the arrow keys scroll the window and leave the caret where
// it is; Home goes back to the left edge. Nothing scrolls the window back to the caret.
TEST(EasyKeys2Viewer, ArrowKeysScrollTheWindow) {
    TEditFixture f;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1 ").arg(i).leftJustified(150, u'x');
    f.Edit.Lines().SetText(lines.join(u'\n'));
    f.Edit.activateWindow();
    f.Edit.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.Edit.hasFocus());
    f.Edit.SetHideCaret(true);
    f.Edit.SetCurrentPosition(QPoint(4, 2));
    struct TStep {
        const char* Keys;
        int WindowLine;
        int WindowChar;
    };
    const TStep steps[] = {
        {"Down Down Down Down", 4, 0}, // the caret's line is above the window now
        {"Right Right Right", 4, 3},   {"Ctrl+Right", 4, 4}, {"Left Ctrl+Left", 4, 2}, {"Up", 3, 2},
        {"Up Up Up Up Up", 0, 2}, // not above the first line
        {"Left Left Left", 0, 0}, // nor left of the first column
        {"Ctrl+Down Ctrl+Down", 2, 0},
    };
    for (const TStep& s : steps) {
        SendKeys(f.Edit, QString::fromLatin1(s.Keys));
        EXPECT_EQ(f.Edit.WindowLine(), s.WindowLine) << s.Keys;
        EXPECT_EQ(f.Edit.WindowChar(), s.WindowChar) << s.Keys;
        EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(4, 2)) << s.Keys;
        EXPECT_FALSE(f.Edit.CaretCreated()) << s.Keys;
        EXPECT_FALSE(f.Edit.CaretShown()) << s.Keys;
    }
    SendKeys(f.Edit, QStringLiteral("Right Right Home"));
    EXPECT_EQ(f.Edit.WindowChar(), 0);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 2));
    EXPECT_TRUE(f.ScreenIsFresh());
    // An editor again: the arrows move the caret, and the caret shows.
    f.Edit.SetHideCaret(false);
    SendKeys(f.Edit, QStringLiteral("Down Right"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(1, 3));
    EXPECT_TRUE(f.Edit.CaretCreated());
}

// Scrolls shift the pixels that stay and paint the strips they uncover. Several of them before
// the next paint leave strips that cross rows drawn already: what is drawn for a strip stays
// inside it, so the screen shows what a paint of the whole window shows.
TEST(EasyKeys2Screen, ScrollsBetweenPaintsLeaveTheScreenAsAFreshPaint) {
    struct TCase {
        const char* Name;
        std::vector<QPoint> Moves; // (columns, rows), one scroll each
    };
    const TCase cases[] = {
        {"down, then right", {{0, 1}, {3, 0}}},
        {"right, then down", {{2, 0}, {0, 1}}},
        {"down twice, then left", {{0, 1}, {0, 1}, {-1, 0}}},
    };
    for (const TCase& c : cases) {
        TEditFixture f;
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("line %1 ").arg(i).leftJustified(150, u'x');
        f.Edit.Lines().SetText(lines.join(u'\n'));
        f.Edit.SetWindowLine(10);
        f.Edit.SetWindowChar(10);
        ASSERT_TRUE(f.ScreenIsFresh()) << c.Name;
        for (QPoint m : c.Moves) {
            if (m.y() != 0)
                f.Edit.SetWindowLine(f.Edit.WindowLine() + m.y());
            else
                f.Edit.SetWindowChar(f.Edit.WindowChar() + m.x());
        }
        EXPECT_TRUE(f.ScreenIsFresh()) << c.Name;
    }
}
