#pragma once
// The snippet tools joined to the program: the code library, the PHP and JavaScript snippet
// collections and the templates made at start-up and saved at the end; their keys in the
// shortcut registry; their call words as the editors' code templates; the Library panel; and
// the commands Edit PHP Snippets, Edit JavaScript Snippets, Edit Library and New from Template.
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;
class TCodeCollection;
class TDataActions;

// Makes the library ("library.xml" of SettingsFolder) and the two collections ("snippets/"
// there, seeded from ProgramFolder's "data/snippets/"), gives the per-user templates folder the
// program's templates it lacks, and installs the registry sources, the code-template source, the
// Library panel and the hooks of the library editor and templates commands.
void StartSnippetTools(const QString& SettingsFolder, const QString& ProgramFolder,
                       const QString& TemplatesFolder, QWidget* Window);
// The Library panel's expanded folders and the library saved, the collections saved; all freed.
void StopSnippetTools();

// Connects ActPHPSnippets and ActJavaScriptSnippets; the names connected.
QStringList ConnectSnippetCommands(TDataActions& Actions, QWidget* Window);
// A menu list of a collection's snippets: choosing one inserts it around the selection.
void FillSnippetList(QMenu* List, TCodeCollection* Collection);
