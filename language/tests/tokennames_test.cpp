#include "language/tokennames.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easytextaccess.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The shipped PHP highlighter (markup with PHP, script and style islands), loaded once.
class TokenNames : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Php = std::make_unique<TEasyEditorParser>();
        QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Php->SetRulesText(QString::fromUtf8(f.readAll()));
        ASSERT_TRUE(Php->CompileError().isEmpty()) << Php->CompileError().toStdString();
    }
    static void TearDownTestSuite() { Php.reset(); }

    static std::unique_ptr<TEasyEditorParser> Php;
};

std::unique_ptr<TEasyEditorParser> TokenNames::Php;

// Text with one "|" for the caret: the text without it, and the caret as (column, line).
QString Unmark(const char* Marked, QPoint& Caret) {
    QString text = QString::fromUtf8(Marked);
    const qsizetype at = text.indexOf(u'|');
    const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
    Caret = QPoint(int(at - lineStart), int(text.left(at).count(u'\n')));
    text.remove(at, 1);
    return text;
}

TEST_F(TokenNames, TokenAtTheCaret) {
    const struct {
        const char* Text;
        bool Exact;
        const char* Expected;
        int Beyond = 0; // columns the caret stands to the right of the marker
        bool Highlighter = true;
    } cases[] = {
        // The character after the caret, exact or not, when it has a token.
        {"<?php $ab|c = 1;", true, "tphpvar"},
        {"<?php $ab|c = 1;", false, "tphpvar"},
        {"<?php fo|o();", true, "tphpident"},
        {"<?php ret|urn 1;", true, "tphpresword"},
        {"<?php $a |= 1;", true, "tphpsymbol"},
        {"<?php 'a|b';", true, "tphpstring"},
        {"<?php // a|b", true, "tphpcomment"},
        {"<?php| $a", true, "twhitespace"},
        {"<di|v>", true, "tresword"},
        {"<p cl|ass='x'>", true, "tident"},
        {"<script>var ab|c;</script>", true, "tjsident"},
        {"<style>p { col|or: red }</style>", true, "tcssresword"},
        // On a blank: exact gives the blank, otherwise the token before it.
        {"<?php $a =| 1;", true, "twhitespace"},
        {"<?php $a =| 1;", false, "tphpsymbol"},
        // Back over empty and blank lines to the last token above.
        {"<?php $a\n\n  \n|  $b", false, "tphpvar"},
        {"<?php $a\n\n  \n|  $b", true, "twhitespace"},
        // After the end of a line: moved to its end, then back over the trailing blanks.
        {"<?php echo foo();|", false, "tphpsymbol", 4},
        {"<?php echo foo();   |", false, "tphpsymbol", 2},
        {"<?php $abc|", false, "tphpvar", 10},
        {"<?php $abc|", true, "twhitespace", 10},
        // Nothing but blanks before the caret from the document's start.
        {"|   <?php $a", false, "twhitespace"},
        {"  |  <?php $a", false, "twhitespace"},
        {"\n|  <p>", false, "tnone"},
        {"\n  |<p>", false, "tsymbol"},
        {"|", false, "tnone"},
        // A document without highlighter has no token names at all.
        {"<?php $ab|c", true, "", 0, false},
        {"<?php $ab|c", false, "", 0, false},
        {"<?php $abc|", true, "", 5, false},
        {"|   x", false, "", 0, false},
    };
    for (const auto& c : cases) {
        QPoint caret;
        TEasyEditSource doc;
        if (c.Highlighter)
            doc.SetParser(Php.get());
        doc.Strings().SetText(Unmark(c.Text, caret));
        caret.rx() += c.Beyond;
        const TEasySourceTextAccess editor(doc);
        EXPECT_EQ(GetTokenAtPoint(editor, caret, c.Exact).toStdString(), c.Expected)
            << c.Text << (c.Exact ? " exact" : "") << " +" << c.Beyond;
    }
}

TEST_F(TokenNames, FormsAgreeAndLinesAreHighlightedOnDemand) {
    TEasyEditSource doc;
    doc.SetParser(Php.get());
    doc.Strings().SetText(QStringLiteral("<?php\n/* one\n   two */\n$x = 1;\n"));
    ASSERT_EQ(doc.ParserStr(), 0) << "nothing highlighted yet";
    const TEasySourceTextAccess editor(doc);
    // Inside the comment: the state carried over from the lines above must be current.
    EXPECT_EQ(GetTokenAtColLine(editor, 4, 2, true), QStringLiteral("tphpcomment"));
    EXPECT_EQ(GetTokenAt(editor, 0, 3), QStringLiteral("tphpvar"));
    EXPECT_EQ(GetTokenAt(editor, 8, 3), GetTokenAtPoint(editor, QPoint(8, 3), false));
    EXPECT_EQ(GetTokenAtColLine(editor, 2, 3, true), QStringLiteral("twhitespace"));
    EXPECT_EQ(GetTokenAt(editor, 2, 3), QStringLiteral("tphpvar"));
    // Below the last line: only the search backwards finds something.
    EXPECT_EQ(GetTokenAt(editor, 3, 40), QStringLiteral("tphpsymbol"));
    EXPECT_EQ(GetTokenAtColLine(editor, 3, 40, true), QString());
    EXPECT_EQ(GetTokenAt(editor, 0, -1), QString());
}

TEST_F(TokenNames, ColumnsCountTabsExpanded) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srUseTab);
    doc.SetOptions(o);
    doc.SetParser(Php.get());
    // The tab spans columns 5 to 7: "$" is on column 8, "a" on 9, "=" on 11.
    doc.Strings().SetText(QStringLiteral("<?php\t$a = 1;"));
    ASSERT_EQ(doc.Strings().GetLength(0), 13) << "the tab must be kept";
    const TEasySourceTextAccess editor(doc);
    EXPECT_EQ(GetTokenAtColLine(editor, 9, 0, true), QStringLiteral("tphpvar"));
    EXPECT_EQ(GetTokenAtColLine(editor, 11, 0, true), QStringLiteral("tphpsymbol"));
    EXPECT_EQ(GetTokenAtColLine(editor, 40, 0, false), QStringLiteral("tphpsymbol"));
}

TEST_F(TokenNames, MisspelledWordsKeepTheirToken) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srLiveSpell);
    doc.SetOptions(o);
    doc.OnWordSpell = [](QObject*, const QString& Word, bool& Correct) {
        Correct = Word != QLatin1String("helo");
    };
    doc.SetSpellTokens({QStringLiteral("tphpcomment")});
    doc.SetParser(Php.get());
    doc.Strings().SetText(QStringLiteral("<?php // helo"));
    doc.ParseToLine(0);
    const int comment = Php->GetStyleByName(QStringLiteral("tphpcomment"));
    ASSERT_EQ(doc.Strings().GetData(0, 10), comment + EasyMisspelledOffset)
        << "the word must be marked misspelled";
    const TEasySourceTextAccess editor(doc);
    EXPECT_EQ(GetTokenAtColLine(editor, 10, 0, true), QStringLiteral("tphpcomment"));
    // From after the line's end back onto the word.
    EXPECT_EQ(GetTokenAt(editor, 20, 0), QStringLiteral("tphpcomment"));
}

} // namespace
