#include "plugins/precompiler.h"

#include "foundation/myunicode.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

struct TPrecompileStackItem {
    QString Operation;
    // 0-based byte offsets in the UTF-8 text: the directive's "/", and for "IF" just after its
    // "/*$IFEND*/" (-1 while open), for "INCLUDE" just after the directive.
    qsizetype StartPos = 0;
    qsizetype EndPos = -1;
    bool MustDelete = false;
    QString Extra;
};

bool IsGap(QChar C) {
    return C == QLatin1Char(' ') || C == QLatin1Char('\t');
}

// The next word of a directive from From on: blanks and tabs skipped first, the word ending
// at a blank, a tab or "*".
QString ReadWord(const QString& Text, qsizetype& From) {
    while (From < Text.size() && IsGap(Text[From]))
        ++From;
    const qsizetype start = From;
    while (From < Text.size() && !IsGap(Text[From]) && Text[From] != QLatin1Char('*'))
        ++From;
    return Text.mid(start, From - start);
}

bool KeepsBlock(int Build, const QString& Op, int Number) {
    if (Op == QLatin1String(">"))
        return Build > Number;
    if (Op == QLatin1String("<"))
        return Build < Number;
    if (Op == QLatin1String("="))
        return Build == Number;
    if (Op == QLatin1String("!=") || Op == QLatin1String("<>"))
        return Build != Number;
    if (Op == QLatin1String("<="))
        return Build <= Number;
    if (Op == QLatin1String(">="))
        return Build >= Number;
    throw TPrecompileError(QStringLiteral("Invalid comparison sign ") + Op);
}

QString LoadIncludeFile(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        throw TPrecompileError(QStringLiteral("Cannot open file \"%1\". The file does not exist.")
                                   .arg(QDir::toNativeSeparators(FileName)));
    try {
        // A byte-order mark names the encoding; UTF-8 without one is recognised as such, and
        // anything else is read in the legacy code page.
        TEncodingPtr encoding;
        return LoadTextFile(FileName, encoding, true);
    } catch (const ETextFileError& e) {
        throw TPrecompileError(e.Message());
    }
}

QString Precompile(const QString& Source, const QString& IncludeFolder, int BuildNumber,
                   QStringList& Chain) {
    QByteArray s = Source.toUtf8();
    std::vector<TPrecompileStackItem> stack;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = s.indexOf("/*$", from);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf("*/", open + 3);
        if (close < 0)
            break;
        const qsizetype end = close + 2;
        from = end;
        const QString m = QString::fromUtf8(s.constData() + open, end - open);
        if (m.startsWith(QLatin1String("/*$IF "))) {
            TPrecompileStackItem item{QStringLiteral("IF"), open, -1, false, {}};
            qsizetype at = 5;
            const QString word = ReadWord(m, at);
            const QString op = ReadWord(m, at);
            const QString number = ReadWord(m, at);
            if (word.toLower() == QLatin1String("build")) {
                bool ok = false;
                const int n = number.toInt(&ok);
                if (!ok || n == -1)
                    throw TPrecompileError(QStringLiteral("Invalid reference number for ") + m);
                item.MustDelete = !KeepsBlock(BuildNumber, op, n);
            }
            stack.push_back(item);
        } else if (m.startsWith(QLatin1String("/*$IFEND*/"))) {
            auto open_if = stack.rend();
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (it->Operation == QLatin1String("IF") && it->EndPos == -1) {
                    open_if = it;
                    break;
                }
            if (open_if == stack.rend())
                throw TPrecompileError(QStringLiteral("Unexpected ") + m);
            open_if->EndPos = end;
        } else if (m.startsWith(QLatin1String("/*$INCLUDE "))) {
            qsizetype at = 10;
            stack.push_back({QStringLiteral("INCLUDE"), open, end, false, ReadWord(m, at)});
        } else {
            throw TPrecompileError(QStringLiteral("Unknown compiler directive ") + m);
        }
    }

    // Removed blocks turn into blanks of the same byte length; their line breaks stay so that
    // every later line keeps its number.
    std::vector<std::pair<qsizetype, qsizetype>> removed;
    for (const TPrecompileStackItem& item : stack) {
        if (item.EndPos == -1)
            throw TPrecompileError(QStringLiteral("Missing IFEND compiler directive"));
        if (!item.MustDelete)
            continue;
        removed.emplace_back(item.StartPos, item.EndPos);
        for (qsizetype i = item.StartPos; i < item.EndPos; ++i)
            if (s[i] != '\n' && s[i] != '\r')
                s[i] = ' ';
    }

    // The includes from the last to the first, so that the earlier offsets stay valid; one in a
    // removed block is not brought in.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->Operation != QLatin1String("INCLUDE"))
            continue;
        bool inRemoved = false;
        for (const auto& [start, stop] : removed)
            inRemoved = inRemoved || (it->StartPos >= start && it->StartPos < stop);
        if (inRemoved)
            continue;
        const QString file = QFileInfo(IncludeFolder + it->Extra).absoluteFilePath();
        if (Chain.contains(file))
            throw TPrecompileError(QStringLiteral("Recursive include of ") + it->Extra);
        Chain.append(file);
        const QString included =
            Precompile(LoadIncludeFile(file), IncludeFolder, BuildNumber, Chain);
        Chain.removeLast();
        s.insert(it->EndPos, included.toUtf8());
    }
    return QString::fromUtf8(s);
}

} // namespace

QString PrecompilePluginScript(const QString& Source, const QString& IncludeFolder,
                               int BuildNumber) {
    QStringList chain;
    return Precompile(Source, IncludeFolder, BuildNumber, chain);
}
