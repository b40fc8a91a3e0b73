// The style sheet parser against a real CSS parser: on Bootstrap 4 and 5, a handful of
// WordPress's style sheets and a fixture of modern CSS (css_modern.css: layers, container
// queries, scopes, nesting), every rule (its selector, blanks and comments aside, and the
// grouping at-rule around it), its declarations (names and values) and its custom properties
// (definitions and "var(" uses, in order) equal what css-tree (npm, pinned in oracle/) reads.
// The fixture holds every row of the table below, so that no version of the installed sheets
// decides whether a row still applies.
// A nested rule follows the rule around it with its selector resolved against that rule's
// (oracle/cssrules.mjs resolves css-tree's side the same way).
//
// Where the two differ by design, one row each:
//
//   row            ParseStyleSheet                     css-tree
//   other at-rule  "@font-face", "@page" ... read as   an at-rule with its own block; the
//                  a rule named after the at-rule      counts of both must be equal
//   nesting        a nested rule may begin with a      reads only nested rules that begin
//                  selector of its own (‹.a { .b {}    with "&" (the fixture writes them so);
//                  }›), relative to the rule around    the sheets' nested rules are counted
//                  it (the unit tests show it)
//
// An "@import", "@charset", "@namespace" or "@layer" statement is no rule for either.
#include "language/stylesheet.h"

#include <QFile>
#include <QRegularExpression>

#include "language/tests/nodeoracle.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

// The installed sheets compared, and the packages they come from.
QStringList SheetNames() {
    return {
        CorpusPath("javascript/bootstrap5/css/bootstrap.css"),
        CorpusPath("javascript/bootstrap5/css/bootstrap-grid.css"),
        CorpusPath("javascript/bootstrap4/css/bootstrap.css"),
        CorpusPath("javascript/bootstrap4/css/bootstrap-grid.css"),
        CorpusPath("wordpress/wp-admin/css/common.css"),
        CorpusPath("wordpress/wp-admin/css/forms.css"),
        CorpusPath("wordpress/wp-admin/css/customize-controls.css"),
        CorpusPath("wordpress/wp-includes/css/buttons.css"),
        CorpusPath("wordpress/wp-includes/css/admin-bar.css"),
    };
}
const char* const SheetPackages[][2] = {{"javascript/bootstrap5", "libjs-bootstrap5"},
                                        {"javascript/bootstrap4", "libjs-bootstrap4"},
                                        {"wordpress", "wordpress"}};

// Comments out, blank runs made one blank, no blanks around combinators, commas and inside
// parentheses: the same selector or value written two ways reads the same.
QString Canonical(QString Text) {
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression around(QStringLiteral(" ?([,>+~()]) ?"));
    Text.remove(comment);
    Text.replace(blanks, QStringLiteral(" "));
    Text.replace(around, QStringLiteral("\\1"));
    return Text.trimmed();
}

struct TSheet {
    QStringList Lines; // "R\tmedia\tselector", "D\tname\tvalue", "V\tkind\tname"
    int Nested = 0;
    int OtherAtRules = 0;
};

std::map<QString, TSheet> OracleSheets(const QStringList& Files, QString& Error) {
    std::map<QString, TSheet> result;
    const QByteArray out = RunNodeOracle("cssrules.mjs", "css-tree", Files, Error, {}, 120000);
    if (!Error.isEmpty())
        return result;
    TSheet* current = nullptr;
    for (const QByteArray& raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("# "))) {
            current = &result[line.mid(2)];
            continue;
        }
        if (!current || line.isEmpty())
            continue;
        const QStringList f = line.split(u'\t');
        if (f[0] == u'R')
            current->Lines << QStringLiteral("R\t%1\t%2").arg(Canonical(f[1]), Canonical(f[2]));
        else if (f[0] == u'D')
            current->Lines << QStringLiteral("D\t%1\t%2").arg(f[1].toLower(), Canonical(f[2]));
        else if (f[0] == u'V')
            current->Lines << line;
        else if (f[0] == u'N')
            current->Nested = f[1].toInt();
        else if (f[0] == u'A')
            current->OtherAtRules += f[2].toInt();
    }
    return result;
}

TSheet OurSheet(const QString& Text) {
    TSheet sheet;
    TStyleSelectors rules;
    ParseStyleSheet(Text, false, rules);
    for (const TStyleSelector& r : rules) {
        QString selector = r.Name;
        if (!r.Media.isEmpty())
            selector.chop(r.Media.size() + 2); // the "(" + header + ")" appended
        if (selector.startsWith(u'@')) {
            ++sheet.OtherAtRules;
            continue;
        }
        sheet.Lines << QStringLiteral("R\t%1\t%2").arg(Canonical(r.Media), Canonical(selector));
        // A declaration's uses come before it, as do the definitions written before it.
        size_t v = 0;
        auto variableLine = [&](const TCSSVariable& var) {
            return QStringLiteral("V\t%1\t%2")
                .arg(var.IsRef ? QStringLiteral("use") : QStringLiteral("def"), var.VarName);
        };
        for (const TCSSProperty& p : r.Properties) {
            while (v < r.Variables.size() && r.Variables[v].VarStart < p.PropertyValueEnd)
                sheet.Lines << variableLine(r.Variables[v++]);
            sheet.Lines << QStringLiteral("D\t%1\t%2")
                               .arg(p.PropertyName.toLower(), Canonical(p.PropertyValue));
        }
        for (; v < r.Variables.size(); ++v)
            sheet.Lines << variableLine(r.Variables[v]);
    }
    return sheet;
}

} // namespace

TEST(StyleSheetOracle, RulesEqualCssTreeOnRealSheets) {
    SKIP_WITHOUT_NODE_PACKAGE("css-tree");
    for (const auto& [folder, package] : SheetPackages)
        ASSERT_TRUE(QFile::exists(CorpusPath(folder)))
            << package << " is not installed (scripts/install-deps.sh)";
    // A sheet a later version lacks is left out; the fixture shows every row.
    QStringList missing;
    QStringList files = PresentCorpusFiles(SheetNames(), &missing);
    if (!missing.isEmpty())
        std::cout << "[ corpus   ] left out, not in the installed version: "
                  << missing.join(u' ').toStdString() << "\n";
    files << QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/css_modern.css");
    QString error;
    const auto theirs = OracleSheets(files, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    int rules = 0, otherAtRules = 0, nested = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const TSheet ours = OurSheet(QString::fromUtf8(in.readAll()));
        const auto it = theirs.find(file);
        ASSERT_NE(it, theirs.end());
        const TSheet& expected = it->second;
        EXPECT_EQ(ours.OtherAtRules, expected.OtherAtRules) << "row \"other at-rule\"";
        nested += expected.Nested;
        const qsizetype n = std::min(ours.Lines.size(), expected.Lines.size());
        qsizetype i = 0;
        while (i < n && ours.Lines[i] == expected.Lines[i])
            ++i;
        if (i < n || ours.Lines.size() != expected.Lines.size()) {
            QString context;
            for (qsizetype k = i; k >= 0 && k > i - 6; --k)
                if (k < expected.Lines.size() && expected.Lines[k].startsWith(u'R')) {
                    context = expected.Lines[k];
                    break;
                }
            ADD_FAILURE() << "first difference at line " << i << " (rule " << context.toStdString()
                          << "):\n  ours:     "
                          << (i < ours.Lines.size() ? ours.Lines[i].toStdString() : "(end)")
                          << "\n  css-tree: "
                          << (i < expected.Lines.size() ? expected.Lines[i].toStdString()
                                                        : "(end)");
        }
        rules += int(ours.Lines.filter(QRegularExpression(QStringLiteral("^R\t"))).size());
        otherAtRules += ours.OtherAtRules;
    }
    EXPECT_GT(otherAtRules, 0) << "the row \"other at-rule\" no longer applies to any sheet";
    EXPECT_GT(nested, 0) << "no sheet nests rules: nesting is not compared";
    std::cout << "[ oracle   ] " << rules << " rules on " << files.size()
              << " sheets agree with css-tree, " << nested
              << " of them nested; row other at-rule: " << otherAtRules << "\n";
}
