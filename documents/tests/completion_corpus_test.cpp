// Completion and parameter hints on real code: Debian's WordPress, files spread over those of the
// package that hold code of every kind, at places where a person types "->", "::", "$", "new "
// and "(" (the name that follows there taken away first, as it is not typed yet). Every request
// runs through the editor's own list (or the hint event) in a real document window, must not
// throw or hang, and reads the document's lines a few times at most.
#include "documenttesting.h"

#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "language/editortext.h"
#include "language/tests/phpcorpus.h"
#include "shell/globalsettings.h"

#include "foundation/workcounters.h"
#include "tests/support/corpus.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The places of Pattern's matches in Text (the caret after the first group of each match,
// 1-based, and the end of the match), at most Count of them spread over the text.
QList<QPair<int, int>> Places(const QString& Text, const QRegularExpression& Pattern, int Count) {
    QList<QPair<int, int>> all;
    for (auto it = Pattern.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        all << qMakePair(int(m.capturedEnd(1)) + 1, int(m.capturedEnd()) + 1);
    }
    QList<QPair<int, int>> picked;
    for (int i = 0; i < Count && i < all.size(); ++i)
        picked << all[i * all.size() / std::min<qsizetype>(Count, all.size())];
    return picked;
}

class CompletionCorpus : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.AutoComplete = true;
        AppSettings.PHPAutoAC = true;
    }
};

TEST_F(CompletionCorpus, WordPressListsAndHints) {
    const QStringList all = PhpCorpusFiles(CorpusPath("wordpress"));
    if (all.isEmpty())
        GTEST_SKIP() << "wordpress is not installed";
    struct Kind {
        const char* Name;
        QRegularExpression Pattern;
        QChar Key;
        bool Hint;
    } kinds[] = {
        {"->", QRegularExpression(QStringLiteral("(\\$\\w+->)\\w*")), u'>', false},
        {"::", QRegularExpression(QStringLiteral("[=(;]\\s*([A-Z]\\w*::)\\w*")), u':', false},
        {"$", QRegularExpression(QStringLiteral("([=(,]\\s*\\$)\\w*")), u'$', false},
        {"new ", QRegularExpression(QStringLiteral("(?:=|return)\\s+(new )\\w*")), u' ', false},
        {"(", QRegularExpression(QStringLiteral("\\b[a-z_]\\w*(\\()")), u'(', true},
    };
    constexpr int FileCount = 24;
    constexpr int PerKind = 3;
    // Files with places of every kind, so that whichever files a version holds, each gives as
    // many requests.
    QStringList files;
    for (const QString& file : all) {
        const QString text = ReadPhpFile(file);
        if (std::all_of(std::begin(kinds), std::end(kinds), [&text](const Kind& K) {
                auto it = K.Pattern.globalMatch(text);
                for (int n = 0; n < PerKind; ++n, it.next())
                    if (!it.hasNext())
                        return false;
                return true;
            }))
            files << file;
    }
    ASSERT_GE(files.size(), FileCount) << "wordpress has too few files with code of every kind";
    int requests = 0;
    QStringList slow;
    int lists = 0, hints = 0;
    for (int n = 0; n < FileCount; ++n) {
        const QString file = files[n * files.size() / FileCount];
        SCOPED_TRACE(file.toStdString());
        TChildForm* f = Open(QStringLiteral("corpus.php"), ReadPhpFile(file));
        f->FName = file;
        InstallDocumentCompletion(*f);
        TEasyEdit& e = *f->Editor();
        // What a person has scrolled through is highlighted.
        f->EditSource()->ParseToLine(e.Lines().Count() - 1);
        // The places in the text as the editor holds it (its tabs may have become blanks).
        const QString text = TEditorText(e).Text();
        TDocumentCompletion& completion = *TDocumentCompletion::Of(f);
        for (const Kind& k : kinds) {
            for (const auto& [place, end] : Places(text, k.Pattern, PerKind)) {
                const TEditorText before(e);
                const QPoint caret = before.PosToPoint(place);
                if (end > place) {
                    e.SetSelection(QRect(caret, before.PosToPoint(end)), slStream);
                    e.ClearSelection();
                }
                e.SetCurrentPosition(caret);
                f->ResetCodeDataCache();
                const TWorkCounters work0 = ThreadWorkCounters();
                if (k.Hint) {
                    QString hint;
                    bool allow = false;
                    EXPECT_NO_THROW(completion.EditorDisplayHint(hint, k.Key, allow));
                    hints += allow ? 1 : 0;
                } else {
                    EXPECT_NO_THROW(e.ExecAutoCompleteNow(k.Key));
                    lists += e.PopupListVisible() ? 1 : 0;
                }
                // What the request read of the document's lines.
                const qint64 read = (ThreadWorkCounters() - work0).CharactersRead;
                ++requests;
                if (read > 16 * text.size() + 16384)
                    slow << QStringLiteral("%1 at %2 of %3: read %4 characters of %5")
                                .arg(QLatin1String(k.Name))
                                .arg(place)
                                .arg(file)
                                .arg(read)
                                .arg(text.size());
                e.HidePopupListBox();
                e.HidePopupHint();
                if (end > place)
                    e.Undo();
            }
        }
        e.SetModified(false);
        f->CloseForm();
        Settle();
    }
    EXPECT_EQ(requests, FileCount * PerKind * int(std::size(kinds)));
    // The places are real code: most of them give a list or a hint.
    EXPECT_GT(lists, FileCount);
    EXPECT_GT(hints, FileCount / 2);
    // A request reads the document a few times at most (four as a rule), never once per item
    // or per line. Its time is completion_bench's, on a quiet machine.
    EXPECT_TRUE(slow.isEmpty()) << slow.join(u'\n').toStdString();
}

} // namespace
