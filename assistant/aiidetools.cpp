/*
 * Gives the AI tools text about the program and its PHP symbols, and moves the editor to files and
 * lines. A symbol search passes outline items through CollectPhpSymbols, first those of the active
 * editor and then those of the project; FormatPhpSymbols groups the matches by file, and
 * FormatSymbolSnippets cuts the lines around each position out of the file. BuildIdeInfo joins
 * hook texts and data files into tagged blocks. The functions share the hooks of IdeToolsHooks(),
 * each of which is tested before it is called.
 */
#include "assistant/aiidetools.h"

#include "assistant/aitoolpaths.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"

#include "documents/activeeditor.h"
#include "documents/documentservice.h"
#include "editor/model/easysettings.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/searchutils.h"
#include "language/codeindexqueries.h"
#include "shell/constants.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

const QString IdeCrLf = QStringLiteral("\r\n");

// The declarations a symbol search looks at.
constexpr quint16 SymbolTypeMask =
    (1 << pitClass) | (1 << pitFunction) | (1 << pitProperty) | (1 << pitConstant);

// "/srv/www//" becomes "/srv/www", while a lone "/" stays, as an empty path would mean no folder
// at all.
QString WithoutTrailingSlash(const QString& Path) {
    QString s = Path;
    while (s.size() > 1 && s.endsWith(u'/'))
        s.chop(1);
    return s;
}

// The lines of a data file beside the program; empty when it is missing or empty.
QStringList IdeDataFileLines(const QString& Name) {
    QString scripts = IdeToolsHooks().ScriptsFolder
                          ? IdeToolsHooks().ScriptsFolder()
                          : QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    const QString path = WithoutTrailingSlash(scripts) + QStringLiteral("/aichat/data/") + Name;
    // The line breaks are made uniform first, because the split below looks for CR LF only. A
    // final break would leave an empty last line, which is dropped.
    const QString text = NormalizeLineBreaks(TryLoadTextFile(path));
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(IdeCrLf);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The block starts with a line break and ends without one, so blocks can be appended straight
// after each other.
QString IdeBlock(const QString& Tag, const QStringList& Lines) {
    QString s = IdeCrLf + u'<' + Tag + u'>' + IdeCrLf;
    for (const QString& line : Lines)
        s += line + IdeCrLf;
    return s + IdeCrLf + QStringLiteral("</") + Tag + u'>';
}

} // namespace

// The one set of hooks, created at the first call. It is returned by reference, so what a caller
// assigns is seen by all functions here.
TIdeToolsHooks& IdeToolsHooks() {
    static TIdeToolsHooks hooks;
    return hooks;
}

// Appends to Symbols without clearing it, so several sources can be collected in one list. The
// match is exact, including letter case: for a method total of class Cart, "total", "Cart::total",
// "Cart.total" and "Cart->total" all match, but "tot" does not.
void CollectPhpSymbols(const QString& Symbol, const QString& Root, const TPhpItems& Items,
                       TProjectSymbols& Symbols) {
    const QString root = WithoutTrailingSlash(Root);
    for (const TPhpItem& item : Items) {
        const bool matches =
            Symbol == item.Name || (!item.ClassName.isEmpty() &&
                                    (Symbol == item.ClassName + QStringLiteral("::") + item.Name ||
                                     Symbol == item.ClassName + u'.' + item.Name ||
                                     Symbol == item.ClassName + QStringLiteral("->") + item.Name));
        if (!matches)
            continue;
        TProjectSymbol symbol;
        symbol.Name = item.Name;
        // The slash is part of the test, so with the root "/srv/app" a file in "/srv/app2" keeps
        // its full path.
        if (!root.isEmpty() && item.FilePath.startsWith(root + u'/')) {
            symbol.FPath = item.FilePath.mid(root.size() + 1);
            symbol.IsRelativeFPath = true;
        } else
            symbol.FPath = item.FilePath;
        symbol.Position = item.Start;
        switch (item.ItemType) {
        case pitClass:
            symbol.SymbolType = stClass;
            break;
        case pitFunction:
            symbol.SymbolType = item.ClassName.isEmpty() ? stFunction : stClassMethod;
            break;
        case pitProperty:
            symbol.SymbolType = stClassProperty;
            break;
        default:
            symbol.SymbolType = stOther;
        }
        // The class name "unknown" is treated like none, and the bare name is displayed.
        if (!item.ClassName.isEmpty() && item.ClassName != u"unknown")
            symbol.DispName = item.ClassName +
                              (item.isStatic ? QStringLiteral("::") : QStringLiteral("->")) +
                              item.Name;
        else
            symbol.DispName = item.Name;
        Symbols.append(symbol);
    }
}

// Positions count characters from 1 and are taken by value, because they are sorted here. Each one
// shows its line with one line before and one after it.
QString FormatSymbolSnippets(const QString& FilePath, QList<int> Positions,
                             const QString& DisplayName) {
    TEncodingPtr encoding;
    bool recognised = false;
    // The lines are found in the text as the file holds it: the index counts its positions
    // there, each line break (LF, CR LF or CR) as long as it is.
    const QString text = DecodeTextFile(FilePath, encoding, recognised);
    QList<qsizetype> starts;
    if (!text.isEmpty()) {
        starts.append(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'\r' && text[i] != u'\n')
                continue;
            // CR LF is one break, so its second character is skipped and does not start another
            // line. A break at the very end of the text starts none either.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (i + 1 < text.size())
                starts.append(i + 1);
        }
    }
    const int count = int(starts.size());
    std::sort(Positions.begin(), Positions.end());
    QList<std::pair<int, int>> windows; // 1-based first and last line
    for (int position : Positions) {
        // A position outside the text cannot be placed and is passed over. If none is left, the
        // result is the heading and a closing rule.
        if (position <= 0 || position > text.size())
            continue;
        const qsizetype offset = position - 1;
        const int line =
            int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
        const int first = std::max(1, line);
        const int last = std::min(count, line + 2);
        if (!windows.isEmpty() && first <= windows.last().second)
            windows.last().second = std::max(windows.last().second, last);
        else
            windows.append({first, last});
    }
    QString result = QStringLiteral("# ") + DisplayName + IdeCrLf;
    if (windows.isEmpty())
        return result + QStringLiteral("----") + IdeCrLf;
    for (const auto& [first, last] : windows) {
        for (int n = first; n <= last; ++n) {
            const qsizetype from = starts[n - 1];
            qsizetype to = n < count ? starts[n] : text.size();
            // Takes off the line's own break, whichever kind it is, since the output adds CR LF.
            while (to > from && (text[to - 1] == u'\n' || text[to - 1] == u'\r'))
                --to;
            result += QString::asprintf("%3d | ", n) + text.mid(from, to - from) + IdeCrLf;
        }
        result += QStringLiteral("----") + IdeCrLf;
    }
    return result;
}

QString FormatPhpSymbols(const TProjectSymbols& Symbols, const QString& Root) {
    const QString root = WithoutTrailingSlash(Root);
    // The hash has no order of its own, so this list keeps the files as they were first found.
    QStringList files;
    QHash<QString, QList<int>> positions;
    for (const TProjectSymbol& symbol : Symbols) {
        // Rebuilds the full path, so Root must be the one given to CollectPhpSymbols. A symbol
        // found both in the editor and in the index then falls under one file, where the equal
        // positions share a window.
        const QString path = symbol.IsRelativeFPath ? root + u'/' + symbol.FPath : symbol.FPath;
        if (!positions.contains(path))
            files.append(path);
        positions[path].append(symbol.Position);
    }
    QString result;
    for (const QString& path : files) {
        try {
            result += FormatSymbolSnippets(path, positions.value(path), path);
        } catch (const ETextFileError& e) {
            // One file the index names that is gone or unreadable costs only its own block.
            result += QStringLiteral("# ") + path + IdeCrLf +
                      QStringLiteral("(this file could not be read: ") + e.Message() +
                      QStringLiteral(")") + IdeCrLf + QStringLiteral("----") + IdeCrLf;
        }
    }
    return result;
}

QString SearchPhpSymbols(const QString& Symbol) {
    const QString root = IdeToolsHooks().ProjectRoot ? IdeToolsHooks().ProjectRoot() : QString();
    TProjectSymbols symbols;
    if (TEasyEdit* editor = GetActiveEditor()) {
        TPhpItems items;
        // In the document's own line breaks, so that positions count as the index's do.
        QString text = editor->Lines().Text();
        if (editor->LineBreak() == lbLF)
            text.replace(IdeCrLf, QStringLiteral("\n"));
        else if (editor->LineBreak() == lbCR)
            text.replace(IdeCrLf, QStringLiteral("\r"));
        ParsePhpOutline(text, false, false, items);
        FilterPhpItemsByType(SymbolTypeMask, items);
        const QString fileName = GetActiveFileName();
        // The outline was parsed from text alone, so the items get their file here; the snippets
        // are later read from that path.
        for (TPhpItem& item : items)
            item.FilePath = fileName;
        CollectPhpSymbols(Symbol, root, items, symbols);
    }
    // The project's symbols are searched only when there is a project root; without one, the
    // active editor is the only source.
    if (!root.isEmpty()) {
        TPhpItems items;
        GetLibItemsPHP(SymbolTypeMask, items, false, QString(), true, true);
        CollectPhpSymbols(Symbol, root, items, symbols);
    }
    return FormatPhpSymbols(symbols, root);
}

QString BuildIdeInfo(const QString& Keywords) {
    Q_UNUSED(Keywords);
    const TIdeToolsHooks& hooks = IdeToolsHooks();
    QString info = QStringLiteral("# IDE name") + IdeCrLf + AppTitle + IdeCrLf +
                   QStringLiteral("# UI language") + IdeCrLf +
                   (hooks.UiLanguage ? hooks.UiLanguage() : QStringLiteral("English")) + IdeCrLf +
                   IdeCrLf +
                   QStringLiteral("Some of the provided info below is in English but note that "
                                  "the user might be using a different UI language.") +
                   IdeCrLf + IdeCrLf + QStringLiteral("<main_menu>") + IdeCrLf;
    // Without this hook the main_menu block is still written, just empty.
    if (hooks.MainMenuLines)
        for (const QString& line : hooks.MainMenuLines())
            info += line + IdeCrLf;
    info += QStringLiteral("</main_menu>");
    // Each block on its own: one that fails leaves only itself out.
    try {
        const QStringList help = IdeDataFileLines(QStringLiteral("ide_help.dat"));
        if (!help.isEmpty())
            info += IdeBlock(QStringLiteral("ide_help"), help);
    } catch (const std::exception&) {
    }
    try {
        const QStringList prefs = IdeDataFileLines(QStringLiteral("ide_preferences_settings.dat"));
        if (!prefs.isEmpty())
            info += IdeBlock(QStringLiteral("preferences_settings"), prefs);
    } catch (const std::exception&) {
    }
    try {
        QStringList lines = {QStringLiteral("IDE Keyboard Shortcuts:"),
                             QStringLiteral("=======================")};
        if (hooks.Shortcuts)
            for (const auto& [caption, shortcut] : hooks.Shortcuts())
                if (!shortcut.isEmpty())
                    lines.append(caption.leftJustified(35) + u' ' + shortcut);
        // Two lines are the heading alone, so with no shortcuts to show the whole block is left
        // out.
        if (lines.size() > 2)
            info += IdeBlock(QStringLiteral("keyboard_shortcuts"), lines);
    } catch (const std::exception&) {
    }
    return info;
}

QString FormatOpenDocumentsList(const QStringList& FileNames, const QString& Root, int MaxLength) {
    const QString prefix = Root.isEmpty() ? QString() : WithoutTrailingSlash(Root) + u'/';
    QString list;
    for (const QString& name : FileNames) {
        if (name.isEmpty() || IsFtpPath(name))
            continue;
        // Decided by the text so far, not by the loop's position, so skipped names leave no stray
        // comma.
        if (!list.isEmpty())
            list += u',';
        list += !prefix.isEmpty() && name.startsWith(prefix) ? name.mid(prefix.size()) : name;
        if (list.size() > MaxLength) {
            // The dots count towards the limit: with MaxLength 10, "a.php,bcd.php" becomes
            // "a.php,b...".
            list = list.left(std::max(0, MaxLength - 3)) + QStringLiteral("...");
            break;
        }
    }
    return list;
}

QString GetOpenDocumentsList(int MaxLength) {
    const QString root = IdeToolsHooks().ProjectRoot ? IdeToolsHooks().ProjectRoot() : QString();
    return FormatOpenDocumentsList(GetOpenFileNames(), root, MaxLength);
}

void OpenFileLink(const QString& Link) {
    if (Link.isEmpty())
        return;
    // A link is a file name with an optional line, as in "src/a.php|12". An empty line part opens
    // the file without moving the caret to a line, while one that is not a number makes the whole
    // link do nothing.
    const qsizetype bar = Link.indexOf(u'|');
    const QString name = bar < 0 ? Link : Link.left(bar);
    const QString linePart = bar < 0 ? QString() : Link.mid(bar + 1).trimmed();
    int line = 0;
    if (!linePart.isEmpty()) {
        bool ok = false;
        line = linePart.toInt(&ok);
        if (!ok)
            return;
    }
    const QString path = ResolveToolPath(name, GetToolBaseFolder());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        const QString text = QStringLiteral("File %1 could not be opened.")
                                 .arg(DisplayFileName(path.isEmpty() ? name : path));
        if (IdeToolsHooks().ShowWarning)
            IdeToolsHooks().ShowWarning(AppTitle, text);
        else
            QMessageBox::warning(nullptr, AppTitle, text);
        return;
    }
    // Opens the file or brings it to the front; the active child below is taken to be its window,
    // so a failure ends here.
    if (!ShowDocumentAtPosition(path, 0, 0))
        return;
    TChildForm* form = ChildFormManager->ActiveChild();
    TEasyEdit* editor = form ? form->Editor() : nullptr;
    if (!editor)
        return;
    if (line > 0) {
        // The editor's own go-to-line: it leaves a navigate-back mark at the old and the new
        // place.
        GetEasySearchSettings()->SetGotoLineNumber(line);
        editor->GotoLine();
        // A line that landed on the window's top edge gets some context above it.
        const int row = editor->LineToDisplayLine(editor->CurrentPosition().y());
        // If the target is the first visible row, the window moves up by five: row 40 at the top
        // becomes row 35 at the top, and near the start it stops at 0.
        if (row == editor->WindowLine())
            editor->SetWindowLine(std::max(0, row - 5));
        editor->SetCurrentPosition(QPoint(0, editor->CurrentPosition().y()));
    }
    editor->setFocus();
}

// Line is turned into a display row first, as the window is positioned by rows. With 40 rows
// visible, row 100 puts row 80 at the top, and row 10 stays at 0. An editor that shows no rows yet
// is not scrolled.
void CenterEditorLine(TCustomEasyEdit& Editor, int Line) {
    const int visible = Editor.WindowLastLine() - Editor.WindowLine();
    const int top = std::max(0, Editor.LineToDisplayLine(Line) - visible / 2);
    if (visible > 0)
        Editor.SetWindowLine(top);
}
