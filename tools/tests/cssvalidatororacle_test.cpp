// The CSS checker beside css-tree's lexer under node (the copy pinned among the tool page's
// packages) on committed sheets: excerpts of Bootstrap 5's, Twenty Twenty-One's and wp-admin's
// style sheets and a sheet of today's CSS (layers, container queries, nesting, var(), clamp(),
// color-mix(), data: URIs). Every declaration css-tree sees gets our verdict (valid, invalid
// value, unknown property, or doubtful for our "might be" and "not validated" warnings) from
// the messages that fall inside it; a false error (ours invalid or unknown, css-tree's valid)
// or a missed one (the other way round) fails the test, unless it is one of the reviewed
// places listed below where css-tree's pinned data is behind the standard.
#include "tools/cssvalidator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Modules = QStringLiteral(CORVEL_SOURCE_DIR "scripts/jstools/node_modules");

struct TVerdict {
    int Start = 0;
    int End = 0;
    QString Property;
    QString Verdict;
};

QList<TVerdict> CssTreeVerdicts(const QString& Sheet, QString& Error) {
    QProcess node;
    node.start(
        QStringLiteral("node"),
        {QStringLiteral(CORVEL_SOURCE_DIR "tools/tests/csstreeverdicts.cjs"), Modules, Sheet});
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        Error = QString::fromUtf8(node.readAllStandardError());
        return {};
    }
    QList<TVerdict> verdicts;
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        verdicts.append({o.value(QStringLiteral("start")).toInt(),
                         o.value(QStringLiteral("end")).toInt(),
                         o.value(QStringLiteral("property")).toString(),
                         o.value(QStringLiteral("verdict")).toString()});
    }
    return verdicts;
}

// Our verdict of a message's text. The warning about a missing generic family is our doubt, not
// a claim that the value is malformed, when what it quotes is a list of family names: a family
// that is neither installed nor generic ("dashicons", an icon font of the sheet's own) is
// valid CSS, and whether a fallback is wise is no question css-tree answers. Quoting anything
// else ("10pz") it stands for an invalid token.
QString VerdictOf(const QString& Message) {
    if (Message.contains(QStringLiteral("does not support property")) ||
        Message.startsWith(QStringLiteral("Invalid property name")))
        return QStringLiteral("unknown");
    if (Message.contains(QStringLiteral("might be")) ||
        Message.startsWith(QStringLiteral("Value was not validated")))
        return QStringLiteral("doubtful");
    static const QString name = QStringLiteral(R"re((?:"[^"]*"|'[^']*'|[A-Za-z_-][\w -]*))re");
    static const QRegularExpression familyList(
        QStringLiteral(
            R"re(^Missing or misspelled generic font family name in "%1(?:\s*,\s*%1)*")re")
            .arg(name));
    if (familyList.match(Message).hasMatch())
        return QStringLiteral("doubtful");
    if (Message.contains(QStringLiteral("is not a valid value")) ||
        Message.startsWith(QStringLiteral("Invalid value range")) ||
        Message.startsWith(QStringLiteral("Value for")) ||
        Message.startsWith(QStringLiteral("Missing or misspelled generic font")))
        return QStringLiteral("invalid");
    return QString(); // about the rule, not a declaration
}

// Where css-tree 2.2's data is behind the standards, so that it calls valid CSS invalid: the
// property and the declaration's value as written.
struct TKnownGap {
    const char* Property;
    const char* Value;
    const char* Why;
};
const TKnownGap KnownGaps[] = {
    {"color", "CanvasText", "a system colour of CSS Color 4"},
    {"background", "Canvas", "a system colour of CSS Color 4"},
    {"container", "card / inline-size", "the shorthand of CSS Containment 3"},
    {"word-wrap", "anywhere", "the legacy name of overflow-wrap takes its values"},
    {"speak", "never", "a value of CSS Speech"},
};

const TKnownGap* KnownGap(const QString& Property, const QString& Declaration) {
    const qsizetype colon = Declaration.indexOf(u':');
    QString value = Declaration.mid(colon + 1).trimmed();
    if (value.endsWith(u';'))
        value.chop(1);
    for (const TKnownGap& gap : KnownGaps)
        if (Property == QLatin1String(gap.Property) && value.trimmed() == QLatin1String(gap.Value))
            return &gap;
    return nullptr;
}

// The declarations where our verdict and css-tree's differ, each as "line: ours X, css-tree Y:
// declaration", and the known gaps met (by their index).
QStringList Disagreements(const QString& Text, const QList<TVerdict>& Theirs,
                          const QString& DataDir, QSet<int>* GapsMet = nullptr) {
    TCSSVldtnRslts results;
    bool empty = true;
    ValidateCss(Text, QStringLiteral("CSS Actual"), false, empty, DataDir, results);
    if (results.size() == 1 && results[0].ProcessingState == u"n")
        return {QStringLiteral("fatal: ") + results[0].Messages.value(0).MsgToShow};
    // Message starts are 1-based positions; css-tree's offsets 0-based. css-tree counts code
    // points, we count UTF-16 units: the sheets are ASCII.
    QList<QPair<int, QString>> ours;
    for (const TCSSVldtnRslt& r : results)
        for (const TVldtnMsg& m : r.Messages)
            if (const QString v = VerdictOf(m.MsgToShow); !v.isEmpty())
                ours.append({m.Start - 1, v});
    QStringList out;
    for (const TVerdict& d : Theirs) {
        QString verdict = QStringLiteral("valid");
        for (const auto& [start, v] : ours)
            if (start >= d.Start && start < std::max(d.End, d.Start + 1))
                verdict = v;
        if (verdict == d.Verdict || verdict == u"doubtful")
            continue;
        const QString declaration = Text.mid(d.Start, d.End - d.Start).simplified();
        if (const TKnownGap* gap = KnownGap(d.Property, declaration); gap && verdict == u"valid") {
            if (GapsMet)
                GapsMet->insert(int(gap - KnownGaps));
            continue;
        }
        const int line = int(Text.left(d.Start).count(u'\n')) + 1;
        out << QStringLiteral("%1: ours %2, css-tree %3: %4")
                   .arg(line)
                   .arg(verdict, d.Verdict, declaration);
    }
    return out;
}

bool NodeAndCssTree() {
    QProcess probe;
    probe.start(QStringLiteral("node"), {QStringLiteral("--version")});
    return probe.waitForFinished(30000) && probe.exitCode() == 0 &&
           QFileInfo::exists(Modules + QStringLiteral("/css-tree"));
}

const QString Fixtures = QStringLiteral(CORVEL_SOURCE_DIR "tools/tests/fixtures/css/");
const QString DataDir = QStringLiteral(CORVEL_SOURCE_DIR "data/");

TEST(CssValidatorOracle, SheetsAgreeWithCssTree) {
    if (!NodeAndCssTree())
        GTEST_SKIP() << "node or the tool page's packages (scripts/jstools) are not installed";
    QSet<int> gapsMet;
    int compared = 0;
    for (const char* name : {"bootstrap5-excerpt.css", "twentytwentyone-excerpt.css",
                             "wp-admin-common-excerpt.css", "modern.css"}) {
        const QString path = Fixtures + QLatin1String(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(file.readAll());
        QString error;
        const QList<TVerdict> theirs = CssTreeVerdicts(path, error);
        ASSERT_GT(theirs.size(), 10) << name << ": " << error.toStdString();
        compared += int(theirs.size());
        EXPECT_EQ(Disagreements(text, theirs, DataDir, &gapsMet).join(u'\n').toStdString(), "")
            << name;
    }
    // A gap css-tree no longer has (or a sheet no longer shows) is dropped from the list.
    for (int i = 0; i < int(std::size(KnownGaps)); ++i)
        EXPECT_TRUE(gapsMet.contains(i)) << "unused known gap: " << KnownGaps[i].Property;
    std::printf("%d declarations compared with css-tree\n", compared);
}

// The comparison fails on a disagreement: with definitions that know no property every
// declaration is a false "unknown"; a misspelt value our checker took would be a missed error.
TEST(CssValidatorOracle, DisagreementsAreFound) {
    if (!NodeAndCssTree())
        GTEST_SKIP() << "node or the tool page's packages (scripts/jstools) are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sheet = dir.filePath(QStringLiteral("a.css"));
    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("h1 { color: red }\np { width: 10pz }\n");
    file.close();
    QString error;
    const QList<TVerdict> theirs = CssTreeVerdicts(sheet, error);
    ASSERT_EQ(theirs.size(), 2) << error.toStdString();
    const QString text = QStringLiteral("h1 { color: red }\np { width: 10pz }\n");
    EXPECT_EQ(Disagreements(text, theirs, DataDir), QStringList());
    EXPECT_EQ(Disagreements(text, theirs, dir.path() + u'/'),
              (QStringList{QStringLiteral("1: ours unknown, css-tree valid: color: red"),
                           QStringLiteral("2: ours unknown, css-tree invalid: width: 10pz")}));
    QList<TVerdict> missed = theirs;
    missed[0].Verdict = QStringLiteral("invalid");
    EXPECT_EQ(Disagreements(text, missed, DataDir),
              QStringList{QStringLiteral("1: ours valid, css-tree invalid: color: red")});
}

} // namespace
