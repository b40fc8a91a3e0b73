// The JSX scanner against a real JavaScript parser: the elements ListJsxTags lists in the
// hand-written components of fixtures/jsx_*.jsx must be the JSX elements @babel/parser (npm,
// pinned in oracle/) finds, at the same places, and the other way round.
//
// Where the two may differ, one row each; a row must still occur in the fixtures, so that one
// that no longer applies fails the test and is taken out:
//
//   row     the scanner                      the parser       why
//   member  no element at <A.B ...> ...      an element       a tag name is letters, digits,
//           </A.B>; the elements inside it                    "$", "-" and "_": a dotted
//           are listed                                        name is not one
//
// Differences the scanner is known for that the fixtures do not show: a namespaced tag name
// (<svg:rect>), blanks around an attribute's "=" or inside a closing tag, and a comment inside
// a tag make no element; a "/" after "= " is taken for a division, so a regular expression
// there that holds a tag can make one; elements nested deeper than MaxNesting are not listed.
//
// Then every fixture with CR LF line breaks: the same elements, and the same answers at every
// "<", as with LF.
#include "language/jsxparser.h"

#include <QDir>
#include <QFile>

#include "language/tests/nodeoracle.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

namespace {

// An element: the 0-based offsets of its "<" and just past its ">", and its name where known.
struct TElement {
    int Start = 0;
    int End = 0;
    QString Name;
};

QStringList Fixtures() {
    const QDir dir(QDir(QStringLiteral(CORVEL_TEST_DATA)).absolutePath());
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("jsx_*.jsx")}, QDir::Files))
        files << dir.absoluteFilePath(name);
    return files;
}

QString ReadFixture(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs the parser over Files; the elements it reports per file.
std::map<QString, std::vector<TElement>> ParserElements(const QStringList& Files, QString& Error) {
    std::map<QString, std::vector<TElement>> result;
    const QByteArray out = RunNodeOracle("jsxelements.mjs", "@babel/parser", Files, Error);
    if (!Error.isEmpty())
        return result;
    std::vector<TElement>* current = nullptr;
    const QList<QByteArray> lines = out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("# ")) {
            current = &result[QString::fromUtf8(line.mid(2))];
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (!current || fields.size() != 3) {
            Error = QStringLiteral("jsxelements.mjs printed an unexpected line: ") +
                    QString::fromUtf8(line);
            return result;
        }
        current->push_back({fields[1].toInt(), fields[2].toInt(), QString::fromUtf8(fields[0])});
    }
    return result;
}

// The scanner's listing of the whole text, as offsets.
std::vector<TElement> ScannerElements(const QString& Text) {
    int pos = 1;
    TJsxTagMarkers markers;
    EXPECT_TRUE(TJsxParser::ListJsxTags(Text, pos, markers));
    EXPECT_EQ(pos, Text.size() + 1) << "the listing stopped early";
    std::vector<TElement> out;
    for (const TJsxTagMarker& m : markers)
        out.push_back({m.Start - 1, m.Start - 1 + m.Length, {}});
    return out;
}

// Where an offset of Text is, as "line:column" (1-based) and a piece of the text there.
std::string Place(const QString& Text, int Offset) {
    const int line = int(Text.left(Offset).count(u'\n')) + 1;
    const int column = Offset - (Offset > 0 ? int(Text.lastIndexOf(u'\n', Offset - 1)) : -1);
    QString piece = Text.mid(Offset, 50);
    piece.replace(u'\n', QStringLiteral("\\n"));
    return std::to_string(line) + ":" + std::to_string(column) + " \"" + piece.toStdString() + "\"";
}

} // namespace

TEST(JsxParserOracle, ListingAgreesWithBabelOnTheFixtures) {
    SKIP_WITHOUT_NODE_PACKAGE("@babel/parser");
    const QStringList files = Fixtures();
    ASSERT_GE(files.size(), 3) << "fixtures jsx_*.jsx missing in " << CORVEL_TEST_DATA;
    QString error;
    const auto theirs = ParserElements(files, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    int compared = 0;
    int memberRow = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString text = ReadFixture(file);
        ASSERT_FALSE(text.isEmpty());
        const auto found = theirs.find(file);
        ASSERT_NE(found, theirs.end()) << "jsxelements.mjs printed nothing for the file";
        std::map<int, TElement> expected;
        for (const TElement& e : found->second) {
            if (e.Name.contains(u'.')) {
                ++memberRow;
                continue;
            }
            expected[e.Start] = e;
        }
        std::map<int, TElement> actual;
        for (const TElement& e : ScannerElements(text))
            EXPECT_TRUE(actual.emplace(e.Start, e).second)
                << "listed twice: " << Place(text, e.Start);
        for (const auto& [start, e] : expected) {
            const auto it = actual.find(start);
            if (it == actual.end())
                ADD_FAILURE() << "the parser finds <" << e.Name.toStdString() << "> to " << e.End
                              << ", the scanner does not, at " << Place(text, start);
            else
                EXPECT_EQ(it->second.End, e.End)
                    << "<" << e.Name.toStdString() << "> at " << Place(text, start);
        }
        for (const auto& [start, e] : actual)
            if (!expected.count(start))
                ADD_FAILURE() << "the scanner lists an element to " << e.End
                              << " the parser does not, at " << Place(text, start);
        EXPECT_GT(actual.size(), 10u);
        compared += int(actual.size());
    }
    EXPECT_GT(memberRow, 0) << "the row \"member\" no longer applies to any fixture";
    std::cout << "[ oracle   ] " << compared << " JSX elements in " << files.size()
              << " fixtures agree with @babel/parser; row member: " << memberRow << " elements\n";
}

// CR LF line breaks give the same elements, and the same answer at every "<", as LF; offsets
// compared after taking the CRs out.
TEST(JsxParserOracle, CrLfEqualsLf) {
    const QStringList files = Fixtures();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString lf = ReadFixture(file);
        ASSERT_FALSE(lf.contains(u'\r'));
        QString crlf = lf;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        // An offset of the CR LF text in the LF one.
        std::vector<int> toLf(crlf.size() + 1);
        for (int i = 0, crs = 0; i <= crlf.size(); ++i) {
            toLf[i] = i - crs;
            if (i < crlf.size() && crlf[i] == u'\r')
                ++crs;
        }
        std::set<std::pair<int, int>> lfElements, crlfElements;
        for (const TElement& e : ScannerElements(lf))
            lfElements.insert({e.Start, e.End});
        for (const TElement& e : ScannerElements(crlf))
            crlfElements.insert({toLf[e.Start], toLf[e.End]});
        EXPECT_EQ(crlfElements, lfElements);

        // Every check at every "<", the string forms' new positions mapped as well.
        int answers = 0;
        for (qsizetype i = crlf.indexOf(u'<'); i >= 0; i = crlf.indexOf(u'<', i + 1)) {
            const int atLf = toLf[i] + 1;
            const int atCrlf = int(i) + 1;
            int lfPos = atLf, crlfPos = atCrlf;
            bool lfSelf = false, crlfSelf = false;
            const bool opening = TJsxParser::CheckJsxOpeningTagString(lf, lfPos, lfSelf);
            EXPECT_EQ(TJsxParser::CheckJsxOpeningTagString(crlf, crlfPos, crlfSelf), opening)
                << Place(lf, atLf - 1);
            EXPECT_EQ(toLf[crlfPos - 1] + 1, lfPos) << Place(lf, atLf - 1);
            EXPECT_EQ(crlfSelf, lfSelf) << Place(lf, atLf - 1);
            lfPos = atLf;
            crlfPos = atCrlf;
            const bool full = TJsxParser::CheckJsxFullTagString(lf, lfPos);
            EXPECT_EQ(TJsxParser::CheckJsxFullTagString(crlf, crlfPos), full)
                << Place(lf, atLf - 1);
            EXPECT_EQ(toLf[crlfPos - 1] + 1, lfPos) << Place(lf, atLf - 1);
            EXPECT_EQ(TJsxParser::CheckJsxClosingTag(QStringView(crlf).sliced(i)),
                      TJsxParser::CheckJsxClosingTag(QStringView(lf).sliced(atLf - 1)))
                << Place(lf, atLf - 1);
            answers += opening + full;
        }
        EXPECT_GT(answers, 10);
    }
}
