/*
 * Wires the snippet library and the two code collections into the rest of the program by filling
 * in callbacks that other modules call. StartSnippetTools creates the stores first, then installs
 * the shortcut sources, the template source, the panel factory and the command hooks;
 * StopSnippetTools saves, frees and takes the same callbacks away. The callbacks look the stores
 * up when they run instead of holding pointers to them. What they hand out are copies of titles
 * and texts, and a chosen or key-bound snippet ends in InsertSnippetText.
 */
#include "commands/snippetcommands.h"

#include "commands/codecollections.h"
#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "commands/libraryeditor.h"
#include "commands/librarypanel.h"
#include "commands/shortcuts.h"
#include "commands/snippetlibrary.h"
#include "commands/templatesdialog.h"
#include "commands/workspacecommands.h"
#include "documents/activeeditor.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

const QString LibraryPanelName = QStringLiteral("dockPanelLibrary");

// A collection's key-bound snippets; each inserts a copy of its texts, so that a registry entry
// never reaches a snippet deleted since.
QList<TKBShortcutItem> CollectionKeys(const TCodeCollection* Collection) {
    QList<TKBShortcutItem> items;
    // A collection that does not exist gives an empty list, the same answer as one without keys.
    if (!Collection)
        return items;
    for (int i = 0; i < Collection->Count(); ++i) {
        const TCodeCollectionItem* s = Collection->GetItem(i);
        // ShCut 0 means that no key is bound. The texts are captured by value, so the closure does
        // not depend on s afterwards.
        if (s->ShCut != 0)
            items.append({quint16(s->ShCut), s->Title,
                          [a = s->Code1, b = s->Code2] { InsertSnippetText(a, b); }});
    }
    return items;
}

// The library's key-bound snippets, folders depth first, each folder's subfolders before its
// own snippets.
void LibraryKeys(const TFolderCollection& Folders, QList<TKBShortcutItem>& Items) {
    for (int i = 0; i < Folders.Count(); ++i) {
        const TFolderCollectionItem* f = Folders.Folder(i);
        LibraryKeys(*f->SubFolders, Items);
        for (int j = 0; j < f->Snippets->Count(); ++j) {
            const TSnippetCollectionItem* s = f->Snippets->Snippet(j);
            if (s->ShCut != 0)
                Items.append({quint16(s->ShCut), s->Title,
                              [a = s->Contents1, b = s->Contents2] { InsertSnippetText(a, b); }});
        }
    }
}

// Copies the snippets chosen by GetTemplateSnippets into plain records, so the result holds no
// pointers into the collection. A null collection gives an empty list.
std::vector<TTemplateSnippet> TemplatesOf(const TCodeCollection* Collection) {
    std::vector<TTemplateSnippet> list;
    if (!Collection)
        return list;
    TCodeItemArray items;
    Collection->GetTemplateSnippets(items);
    for (const TCodeCollectionItem* s : items)
        list.push_back({s->Title, s->CallWord, s->Code1, s->Code2});
    return list;
}

} // namespace

void StartSnippetTools(const QString& SettingsFolder, const QString& ProgramFolder,
                       const QString& TemplatesFolder, QWidget* Window) {
    // File and folder names are appended directly below, so both folders need a closing slash:
    // "/cfg" becomes "/cfg/" and then "/cfg/library.xml". A folder that already ends in one is
    // left alone.
    QString settings = SettingsFolder;
    if (!settings.endsWith(u'/'))
        settings += u'/';
    QString program = ProgramFolder;
    if (!program.endsWith(u'/'))
        program += u'/';
    CreateSnippetLibrary(settings + QStringLiteral("library.xml"));
    CreateCodeCollections(settings, program + QStringLiteral("data/"));
    SeedUserTemplates(program + QStringLiteral("templates"), TemplatesFolder);

    TKBShortcutSources& sources = KBShortcutSources();
    sources.PhpSnippets = [] { return CollectionKeys(PhpSnippets()); };
    sources.JavaScriptSnippets = [] { return CollectionKeys(JsSnippets()); };
    sources.LibrarySnippets = [] {
        QList<TKBShortcutItem> items;
        // Looked up at each call: once the library is freed this is null and the list stays empty.
        if (TSnippetLibrary* library = SnippetLibrary())
            LibraryKeys(*library->Folders, items);
        return items;
    };
    ClearKBShortcutList();
    OnGetTemplateSnippets = [](std::vector<TTemplateSnippet>& Library,
                               std::vector<TTemplateSnippet>& JavaScript,
                               std::vector<TTemplateSnippet>& Php) {
        // Library is appended to, while JavaScript and Php are replaced outright.
        if (TSnippetLibrary* library = SnippetLibrary()) {
            TSnippetArray snippets;
            library->GetTemplateSnippets(snippets);
            for (const TSnippetCollectionItem* s : snippets)
                Library.push_back({s->Title, s->CallWord, s->Contents1, s->Contents2});
        }
        JavaScript = TemplatesOf(JsSnippets());
        Php = TemplatesOf(PhpSnippets());
    };
    TToolPanels::RegisterPanelForm(LibraryPanelName, [] { return new TpnLibrary; });
    // The hooks can outlive the window. The QPointer turns null when the window is destroyed, so
    // they then pass a null parent instead of a dangling one.
    const QPointer<QWidget> owner(Window);
    WorkspaceCommandHooks().OnEditLibrary = [owner] { EditLibrary(owner); };
    FileCommandHooks().OnNewFromTemplate = [owner] { return NewFromTemplate(owner); };
}

void StopSnippetTools() {
    // The order matters: the panel's expanded state must reach the folder items before the library
    // is written, and both saves must come before the stores are freed.
    if (TpnLibrary* panel = LibraryPanel())
        panel->SaveExpand();
    SaveSnippetLibrary();
    SaveAndFreeCodeCollections();
    FreeSnippetLibrary();
    TToolPanels::UnregisterPanelForm(LibraryPanelName);
    TKBShortcutSources& sources = KBShortcutSources();
    sources.PhpSnippets = nullptr;
    sources.JavaScriptSnippets = nullptr;
    sources.LibrarySnippets = nullptr;
    ClearKBShortcutList();
    OnGetTemplateSnippets = nullptr;
    WorkspaceCommandHooks().OnEditLibrary = nullptr;
    FileCommandHooks().OnNewFromTemplate = nullptr;
}

QStringList ConnectSnippetCommands(TDataActions& Actions, QWidget* Window) {
    QStringList connected;
    const struct {
        const char* Name;
        TCodeCollection* (*Collection)();
    } commands[] = {{"ActPHPSnippets", PhpSnippets}, {"ActJavaScriptSnippets", JsSnippets}};
    for (const auto& c : commands) {
        // Copied out of the local table because the lambda runs long after this function has
        // returned.
        const auto collection = c.Collection;
        if (Actions.ConnectCommand(QLatin1String(c.Name), Window, [collection, Window] {
                if (TCodeCollection* cc = collection()) {
                    // The code templates are loaded again once EditItems returns, whatever the
                    // user did there.
                    cc->EditItems(Window);
                    LoadCodeTemplates(nullptr);
                }
            }))
            connected << QLatin1String(c.Name);
    }
    return connected;
}

void FillSnippetList(QMenu* List, TCodeCollection* Collection) {
    List->clear();
    if (Collection)
        for (int i = 0; i < Collection->Count(); ++i) {
            const TCodeCollectionItem* s = Collection->GetItem(i);
            QString text = s->Title;
            // A single ampersand in a menu text marks the mnemonic letter, so "R&D" is passed as
            // "R&&D" to be shown as written.
            text.replace(u'&', QStringLiteral("&&"));
            // The texts are copied at filling time: a snippet edited or deleted later does not
            // affect an entry until the list is filled again.
            QObject::connect(List->addAction(text), &QAction::triggered, List,
                             [a = s->Code1, b = s->Code2] { InsertSnippetText(a, b); });
        }
    // Reached for a null collection as well as an empty one; the disabled entry keeps the menu
    // from opening blank.
    if (List->isEmpty())
        List->addAction(QStringLiteral("(none)"))->setEnabled(false);
}
