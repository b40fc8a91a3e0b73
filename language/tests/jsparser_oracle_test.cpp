// The outline parser against a real JavaScript parser: every named function, every class with
// its methods and every var, let and const name that acorn (npm, pinned in oracle/) finds in
// jQuery, Bootstrap, jQuery UI and a fixture of modern syntax (js_modern.js) must be in our
// tree (references removed) under the same owner: the item of the function around it (arrow
// functions are no owners), or the class of a method. Owners are named and placed as the
// outline parser names them ("name@line"; an anonymous function is "function" at the line of
// its keyword, a function assigned to something after that); tests/oracle/jsdecls.mjs prints
// acorn's side. A function assigned to a plain variable ("x = function") is the item of that
// variable, which may have been declared on another line: there only the owner's name counts.
//
// Where the two may differ, one row each; every row must still occur, so that a row that no
// longer applies fails the test and is taken out. The fixture js_rows.js shows every row, so
// that no version of the installed scripts decides it:
//
//   row                 acorn                           the outline parser
//   destructuring       names bound by a pattern        a pattern names nothing
//                       (const {a, b} = o)
//   reserved names      a variable or owner named       reserved words and built-in object
//                       like text, style, option        names are never items
//   one brace deep      methods of an object literal    a member function is added only one
//                       that is no assignment's value   brace below its context: as in
//                       ($.extend({ f: function ... }))  $.extend({...}) it is not an item, and
//                                                        its declarations join an outer item
//   object members      a function valued member of     the member is the object's: its
//                       an assigned literal is the      owner is the object's item
//                       enclosing function's
//   shorthand methods   f() {} in an object literal     read as a call: its declarations
//                       is a function                   join the item around the literal
//   limits              every name                      600 top-level items, 300 children
//                                                        per item (references count while
//                                                        the parse runs), then nothing more
//   ten braces          every name                      a declaration more than 10 braces
//                                                        below its context is not added
#include "language/jsparser.h"
#include "language/tests/jscorpus.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "language/tests/nodeoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>

namespace {

// One declaration acorn found.
struct TDecl {
    QString Kind; // F, C, M or V
    QString Name;
    int Line = 0;
    QStringList Owners; // innermost first, "-" (the program) last
    QString Flags;
    QString Holder; // of a member function: what its object is assigned to, or "-"
    int Braces = 0; // between the declaration and its owner
};

// Our tree as (name, owner key) pairs, the keys of every item, and the items that were full.
struct TOurs {
    QSet<QString> Pairs;                       // "name\towner"
    QSet<QString> Keys;                        // "name@line"
    std::map<QString, QSet<QString>> OwnersOf; // name -> owner keys
    QSet<QString> Full;                        // owner keys with 300 children, "-" with 600
};

QString PairKey(const QString& Name, const QString& Owner) {
    return Name + u'\t' + Owner;
}

TOurs OurTree(const QString& File, const QString& Source) {
    std::vector<int> lineStarts{0};
    for (int i = 0; i < Source.size(); ++i)
        if (Source[i] == u'\n')
            lineStarts.push_back(i + 1);
    auto line = [&](int Start) {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), Start - 1) -
                   lineStarts.begin());
    };
    TPArrJsItems items;
    int caret = 0;
    // References are kept first: while the parse runs they take places under the limits.
    ParseJsSource(Source, false, caret, false, File, true, items);
    TOurs ours;
    if (items.size() >= 600)
        ours.Full.insert(QStringLiteral("-"));
    std::function<void(const TPArrJsItems&, const QString&, bool)> walk =
        [&](const TPArrJsItems& List, const QString& Owner, bool Refs) {
            for (const PTJsItem& item : List) {
                const QString key = item->Name + u'@' + QString::number(line(item->Start));
                if (Refs) {
                    if (item->Childs.size() >= 300)
                        ours.Full.insert(key);
                } else {
                    ours.Pairs.insert(PairKey(item->Name, Owner));
                    ours.Keys.insert(key);
                    ours.OwnersOf[item->Name].insert(Owner);
                }
                walk(item->Childs, key, Refs);
            }
        };
    walk(items, QStringLiteral("-"), true);
    RemoveRefJsItems(items);
    walk(items, QStringLiteral("-"), false);
    return ours;
}

std::map<QString, std::vector<TDecl>> OracleDecls(const QStringList& Files, QString& Error) {
    std::map<QString, std::vector<TDecl>> result;
    const QByteArray out = RunNodeOracle("jsdecls.mjs", "acorn", Files, Error);
    if (!Error.isEmpty())
        return result;
    std::vector<TDecl>* current = nullptr;
    const QList<QByteArray> lines = out.split('\n');
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("# "))) {
            current = &result[line.mid(2)];
            continue;
        }
        const QStringList f = line.split(u'\t');
        if (!current || f.size() < 5) {
            Error = QStringLiteral("jsdecls.mjs printed an unexpected line: ") + line;
            return result;
        }
        TDecl d;
        d.Kind = f[0];
        d.Name = f[1];
        d.Line = f[2].toInt();
        d.Owners = f[3].split(u'|');
        d.Flags = f[4];
        d.Holder = f.size() > 5 ? f[5] : QStringLiteral("-");
        QString digits;
        for (QChar c : d.Flags)
            if (c.isDigit())
                digits += c;
        d.Braces = digits.toInt();
        current->push_back(d);
    }
    return result;
}

bool IsReservedOrBuiltIn(const QString& Name) {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const QString& w :
             QStringLiteral(
                 "abstract boolean break byte case catch char class const continue debugger "
                 "default delete do double else enum export extends false final finally float "
                 "for function goto if implements import in instanceof int interface long "
                 "native new null package private protected public return short static super "
                 "switch synchronized this throw throws transient true try typeof var void "
                 "volatile while with array body date document event history location math "
                 "navigator number object option regexp screen string style text window")
                 .split(u' '))
            set.insert(w);
        return set;
    }();
    return names.contains(Name.toLower());
}

QString OwnerName(const QString& Key) {
    return Key.left(Key.lastIndexOf(u'@'));
}

// The row that explains a declaration missing from its owner, or empty.
QString Row(const TDecl& D, const TOurs& Ours) {
    if (D.Flags.contains(u'P'))
        return QStringLiteral("destructuring");
    if (IsReservedOrBuiltIn(D.Name))
        return QStringLiteral("reserved names");
    if (D.Flags.contains(u'm') && D.Holder != u'-' &&
        Ours.Pairs.contains(PairKey(D.Name, D.Holder)))
        return QStringLiteral("object members");
    if (D.Flags.contains(u'o') || (D.Flags.contains(u'm') && D.Holder == u'-' && D.Braces > 1))
        return QStringLiteral("one brace deep");
    if (D.Flags.contains(u'S'))
        return QStringLiteral("shorthand methods");
    // The owner is full, or the outermost owner that is no item was left out of a full one;
    // or an owner that is no item has a name that is never one.
    if (Ours.Full.contains(D.Owners[0]))
        return QStringLiteral("limits");
    int outermostMissing = -1;
    for (int k = 0; k + 1 < D.Owners.size(); ++k) {
        if (Ours.Keys.contains(D.Owners[k]))
            continue;
        outermostMissing = k;
        // (An anonymous function, "function", is an item all the same.)
        const QString owner = OwnerName(D.Owners[k]);
        if (owner != u"function" && IsReservedOrBuiltIn(owner))
            return QStringLiteral("reserved names");
    }
    if (outermostMissing >= 0 && Ours.Full.contains(D.Owners[outermostMissing + 1]))
        return QStringLiteral("limits");
    if (D.Braces > 10)
        return QStringLiteral("ten braces");
    return QString();
}

TEST(JsParserOracle, TreeHoldsAcornsDeclarationsUnderTheirOwners) {
    SKIP_WITHOUT_NODE_PACKAGE("acorn");
    QStringList files = JsTestScripts();
    for (const QString& f : std::as_const(files))
        ASSERT_TRUE(QFile::exists(f)) << f.toStdString()
                                      << " missing (libjs-jquery, libjs-bootstrap5, "
                                         "libjs-jquery-ui; scripts/install-deps.sh)";
    files << QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_modern.js")
          << QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_rows.js");
    QString error;
    const auto theirs = OracleDecls(files, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const QStringList rows{QStringLiteral("destructuring"),     QStringLiteral("reserved names"),
                           QStringLiteral("one brace deep"),    QStringLiteral("object members"),
                           QStringLiteral("shorthand methods"), QStringLiteral("limits"),
                           QStringLiteral("ten braces")};
    std::map<QString, int> rowCounts;
    for (const QString& file : std::as_const(files)) {
        const auto it = theirs.find(file);
        ASSERT_NE(it, theirs.end()) << file.toStdString();
        ASSERT_GT(it->second.size(), 20u) << file.toStdString();
        const TOurs ours = OurTree(file, ReadJsScript(file));
        std::map<QString, int> counts;
        int unexplained = 0;
        for (const TDecl& d : it->second) {
            if (ours.Pairs.contains(PairKey(d.Name, d.Owners[0]))) {
                ++counts[QStringLiteral("same owner")];
                continue;
            }
            if (d.Flags.contains(u'a')) {
                const auto owners = ours.OwnersOf.find(d.Name);
                if (owners != ours.OwnersOf.end() &&
                    std::any_of(
                        owners->second.begin(), owners->second.end(),
                        [&](const QString& o) { return OwnerName(o) == OwnerName(d.Owners[0]); })) {
                    ++counts[QStringLiteral("same owner")];
                    continue;
                }
            }
            const QString row = Row(d, ours);
            if (row.isEmpty()) {
                if (++unexplained <= 20)
                    ADD_FAILURE() << file.toStdString() << ":" << d.Line << ": "
                                  << d.Kind.toStdString() << " " << d.Name.toStdString()
                                  << " owned by " << d.Owners.join(u'|').toStdString()
                                  << " is not in our tree there (flags " << d.Flags.toStdString()
                                  << ")";
                continue;
            }
            ++counts[row];
            ++rowCounts[row];
        }
        EXPECT_EQ(unexplained, 0) << file.toStdString();
        std::cout << "  " << QFileInfo(file).fileName().toStdString() << ":";
        for (const auto& [row, n] : counts)
            std::cout << " " << row.toStdString() << " " << n << ";";
        std::cout << std::endl;
    }
    for (const QString& row : rows)
        EXPECT_GT(rowCounts[row], 0)
            << "the row \"" << row.toStdString() << "\" no longer occurs: take it out of the table";
}

} // namespace
