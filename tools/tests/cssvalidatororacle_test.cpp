// The CSS checker beside css-tree's lexer under node (the copy pinned among the tool page's
// packages) on Bootstrap 5's and WordPress's style sheets: every declaration css-tree sees gets
// our verdict (valid, invalid value, unknown property, or doubtful for our "might be" and "not
// validated" warnings) from the messages that fall inside it. Both checkers read each sheet to
// its end; the disagreements are written to cssvalidator-disagreements.txt beside the test
// program with their counts printed, for review: the two checkers judge by different grammars.
#include "tools/cssvalidator.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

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

TEST(CssValidatorOracle, RealSheetsBesideCssTree) {
    QProcess probe;
    probe.start(QStringLiteral("node"), {QStringLiteral("--version")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "node is not installed";
    if (!QFileInfo::exists(Modules + QStringLiteral("/css-tree")))
        GTEST_SKIP() << "the tool page's packages are not installed (scripts/jstools)";
    QStringList sheets = {QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css")};
    const QDir wordpress(QStringLiteral("/usr/share/wordpress/wp-includes/css"));
    for (const QString& name :
         wordpress.entryList({QStringLiteral("*.css")}, QDir::Files, QDir::Name))
        if (!name.endsWith(QStringLiteral(".min.css")) && !name.contains(QStringLiteral("-rtl")))
            sheets << wordpress.filePath(name);
    QFile report(QStringLiteral("cssvalidator-disagreements.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&report);
    int compared = 0, agreed = 0, skipped = 0;
    QMap<QString, int> kinds;
    for (const QString& path : sheets) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QString error;
        const QList<TVerdict> theirs = CssTreeVerdicts(path, error);
        ASSERT_FALSE(theirs.isEmpty()) << path.toStdString() << ": " << error.toStdString();
        TCSSVldtnRslts results;
        bool empty = true;
        ValidateCss(text, QStringLiteral("CSS Actual"), false, empty,
                    QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
        ASSERT_FALSE(results.size() == 1 && results[0].ProcessingState == u"n")
            << path.toStdString() << ": " << results[0].Messages.value(0).MsgToShow.toStdString();
        // Message starts are 1-based positions; css-tree's offsets 0-based. css-tree counts code
        // points, we count UTF-16 units: both sheets are ASCII up to the rare comment.
        QList<QPair<int, QString>> ours;
        for (const TCSSVldtnRslt& r : results)
            for (const TVldtnMsg& m : r.Messages)
                if (const QString v = VerdictOf(m.MsgToShow); !v.isEmpty())
                    ours.append({m.Start - 1, v});
        for (const TVerdict& d : theirs) {
            if (d.Verdict == u"var") {
                ++skipped;
                continue;
            }
            QString verdict = QStringLiteral("valid");
            for (const auto& [start, v] : ours)
                if (start >= d.Start && start < std::max(d.End, d.Start + 1))
                    verdict = v;
            ++compared;
            if (verdict == d.Verdict || verdict == u"doubtful") {
                ++agreed;
                continue;
            }
            const QString kind = QStringLiteral("ours %1, css-tree %2").arg(verdict, d.Verdict);
            ++kinds[kind];
            const int line = int(text.left(d.Start).count(u'\n')) + 1;
            out << QFileInfo(path).fileName() << ':' << line << ": " << kind << ": "
                << text.mid(d.Start, d.End - d.Start).simplified() << '\n';
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "neither libjs-bootstrap5 nor wordpress is installed";
    std::printf("%d declarations compared (%d with var() left to css-tree's silence), %d agree "
                "(%.1f %%)\n",
                compared, skipped, agreed, 100.0 * agreed / compared);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("  %s: %d\n", qPrintable(it.key()), it.value());
    std::printf("disagreements: %s\n", qPrintable(QFileInfo(report).absoluteFilePath()));
}

} // namespace
