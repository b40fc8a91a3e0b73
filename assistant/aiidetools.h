#pragma once
// What the AI tools ask of the program itself: the PHP symbols of the project and of the active
// document shown as the lines around their declarations, a description of the program (its menu,
// its help and preferences texts, its keyboard shortcuts), and the list of open documents given
// to the model and to the coding agents. User-interface thread.
#include "language/phpsource.h"
#include "search/fuzzyrank.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TCustomEasyEdit;

// The symbols found (the record Go to Symbol uses).
using TProjectSymbols = QList<TProjectSymbol>;

// The parts of the program the tools read, connected by the program. Empty hooks leave the
// part out: no project root, no menu, no shortcuts.
struct TIdeToolsHooks {
    // The current project's root folder; empty without a project.
    std::function<QString()> ProjectRoot;
    // The main menu as indented lines.
    std::function<QStringList()> MainMenuLines;
    // Caption and shortcut text of every command that has a shortcut.
    std::function<QList<std::pair<QString, QString>>()> Shortcuts;
    // The interface language's name.
    std::function<QString()> UiLanguage;
    // The folder holding "aichat/data" (the program's scripts folder).
    std::function<QString()> ScriptsFolder;
    // A warning for the user; unset: a message box.
    std::function<void(const QString& Caption, const QString& Text)> ShowWarning;
};
TIdeToolsHooks& IdeToolsHooks();

// The symbols of Items whose name, or class and name joined by "::", "." or "->", is Symbol.
void CollectPhpSymbols(const QString& Symbol, const QString& Root, const TPhpItems& Items,
                       TProjectSymbols& Symbols);
// The lines around every symbol, one block per file. A file that cannot be read is named in a
// line of its own and the others are still shown.
QString FormatPhpSymbols(const TProjectSymbols& Symbols, const QString& Root);
// The "search_php_symbols" back end: the active document's declarations and those of the
// project's index and switched-on libraries. Empty when nothing was found.
QString SearchPhpSymbols(const QString& Symbol);
// "# " + DisplayName, then for each window of lines around the positions its numbered lines
// and "----". Throws ETextFileError when the file cannot be read.
QString FormatSymbolSnippets(const QString& FilePath, QList<int> Positions,
                             const QString& DisplayName);
// The "ide_info" back end; the keywords do not change it.
QString BuildIdeInfo(const QString& Keywords);
// The titled local documents, relative to the project root where inside it, joined by ","; a
// longer text is cut to MaxLength characters ending "...".
QString GetOpenDocumentsList(int MaxLength);
// The same for a given list of names and root.
QString FormatOpenDocumentsList(const QStringList& FileNames, const QString& Root, int MaxLength);
// Opens a link clicked in the chat or the terminal: a path, "|" and a 1-based line (optional).
// A line part that is no number does nothing; a missing file is a warning.
void OpenFileLink(const QString& Link);
// Scrolls Editor so that the 0-based Line stands in the middle of its window.
void CenterEditorLine(TCustomEasyEdit& Editor, int Line);
