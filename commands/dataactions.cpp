// The command table: the actions made from the table's rows, the enabling with and without a
// document, the feature refresh after caret moves, the CSS toolbar refresh, the actions added at
// run time and the external tools.
#include "commands/dataactions.h"

#include "commands/actiontable.h"
#include "commands/shellexecute.h"
#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "editor/view/easykeymap.h"
#include "language/cssdeclarations.h"
#include "language/markuptags.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

namespace {
// The instance that Instance() hands out. The constructor sets it and the destructor clears it, so
// it is null before the first TDataActions is made and after the current one is gone.
TDataActions* Current = nullptr;

// The bar category run-time tool items get: the main window's second-to-last ("Custom").
constexpr int ToolMenuCategory = 24;
// Dynamic property in which AddUserAction and AddUserCategory note an item's menu category on the
// item itself.
const char* const MenuCategoryProperty = "MenuCategory";
// A tool's action name is this prefix plus the key of its entry: the entry "3=..." becomes
// "ActUserTool3". CleanUpUserToolActions removes whatever in alStandard starts with it, so no
// other action there may use the prefix.
const QString UserToolPrefix = QStringLiteral("ActUserTool");

// The tag around the caret: its name and its attributes as name=value lines. Offset counts the
// characters before the caret.
struct TCaretTag {
    // Zero means there is no tag at the caret; Name and Params are then empty too.
    // RefreshCSSToolbar tests this before it reads a style attribute.
    int Start = 0;
    QString Name;
    QStringList Params;
};

// Finds where the tag around Offset starts, then has ParseTagData read its name and attributes.
// Without a tag it returns the empty TCaretTag, so callers need no separate error path.
TCaretTag TagAtCaret(const QString& Text, int Offset) {
    TCaretTag tag;
    TTagData data;
    data.TagStart = GetTagStartAt(Text, Offset);
    if (data.TagStart <= 0)
        return tag;
    // The attribute lines go straight into the result; the pointer is needed only until
    // ParseTagData returns.
    data.Params = &tag.Params;
    ParseTagData(Text, data);
    tag.Start = data.TagStart;
    tag.Name = data.TagName;
    return tag;
}

// The first value of the attribute Name (lower case) among name=value lines.
QString ParamValue(const QStringList& Lines, const QString& Name) {
    // Splits at the first '=', so a value may hold further ones. Only the name side is lowered:
    // "Type=Radio" asked for "type" gives "Radio", with its case kept. Lines without '=' are
    // passed over, and no match gives an empty string.
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).toLower() == Name)
            return line.mid(eq + 1);
    }
    return {};
}

// The value of the last declaration of Name: the one that applies when a rule repeats one.
QString DeclarationValue(const QStringList& Lines, const QString& Name) {
    // Searches from the end, so "color=red" followed by "color=blue" gives "blue". Unlike
    // ParamValue it compares the name exactly as it stands in the line.
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        const qsizetype eq = Lines[i].indexOf(u'=');
        if (eq >= 0 && Lines[i].left(eq) == Name)
            return Lines[i].mid(eq + 1);
    }
    return {};
}

// Looks for the same two placeholders, in any letter case, that ExternalToolArguments fills in. A
// tool without them can run with no document open.
bool NeedsFile(const QString& Parameters) {
    return Parameters.contains(QLatin1String("%file"), Qt::CaseInsensitive) ||
           Parameters.contains(QLatin1String("%dir"), Qt::CaseInsensitive);
}

// The item of the main window (or of the window Menu belongs to) named Name.
QObject* FindBarItem(QMenu* Menu, const QString& Name) {
    // The main window is searched first. Menu is the fallback for when there is no main window or
    // it has no such item; with neither, the result is null.
    if (TLarkwell* main = TLarkwell::MainForm())
        if (QObject* item = main->findChild<QObject*>(Name))
            return item;
    // Climbs to the topmost parent, so that items in the window's other menus and bars are found
    // as well, not just those below Menu.
    QObject* root = Menu;
    while (root && root->parent())
        root = root->parent();
    if (!root)
        return nullptr;
    return root->objectName() == Name ? root : root->findChild<QObject*>(Name);
}

// A menu item that shows an action and runs it.
void BindItem(QAction* Item, QAction* Action) {
    // Copies the action's whole visible state onto the item. It reads the action and writes the
    // item, so running it from the action's changed signal cannot set that signal off again.
    const auto sync = [Item, Action] {
        Item->setText(Action->text());
        Item->setIcon(Action->icon());
        Item->setToolTip(Action->toolTip());
        Item->setStatusTip(Action->statusTip());
        Item->setCheckable(Action->isCheckable());
        Item->setChecked(Action->isChecked());
        Item->setEnabled(Action->isEnabled());
        Item->setVisible(Action->isVisible());
        // Qt lets a WidgetShortcut key fire only while the item's own widget has the focus, so
        // showing the key on the item does not make it a window-wide shortcut.
        Item->setShortcutContext(Qt::WidgetShortcut);
        Item->setShortcut(Action->shortcut());
    };
    sync();
    // The item is the context of this connection and the action that of the next, so either one
    // can be deleted first without a call into a dead object.
    QObject::connect(Action, &QAction::changed, Item, sync);
    // Clicking a checkable item toggles the item and then, through trigger(), the action; the
    // changed signal that follows brings the item back in line with the action.
    QObject::connect(Item, &QAction::triggered, Action, [Action] { Action->trigger(); });
}

} // namespace

// Picks the command that edits a tag, or an empty string when there is none. AttributeText holds
// one name=value pair per line, as InvokeCodeFeatures joins them from the tag's Params.
QString TagEditorCommand(const QString& TagName, const QString& AttributeText) {
    const QString tag = TagName.toLower();
    const QStringList params = AttributeText.split(u'\n', Qt::SkipEmptyParts);
    // A link tag has an editor only as a style sheet link. Both attributes must be present, in
    // either order; the text is lowered first, so "REL=StyleSheet" counts.
    if (tag == u"link") {
        const QString attrs = AttributeText.toLower();
        return attrs.contains(QLatin1String("rel=stylesheet")) &&
                       attrs.contains(QLatin1String("type=text/css"))
                   ? QStringLiteral("ActHTMLSSLink")
                   : QString();
    }
    static const QHash<QString, QString> byTag = {
        {QStringLiteral("a"), QStringLiteral("ActHTMLLink")},
        {QStringLiteral("img"), QStringLiteral("ActHTMLImage")},
        {QStringLiteral("hr"), QStringLiteral("ActHTMLLine")},
        {QStringLiteral("ul"), QStringLiteral("ActHTMLList")},
        {QStringLiteral("ol"), QStringLiteral("ActHTMLList")},
        {QStringLiteral("table"), QStringLiteral("ActHTMLTable")},
        {QStringLiteral("td"), QStringLiteral("ActHTMLCell")},
        {QStringLiteral("th"), QStringLiteral("ActHTMLCell")},
        {QStringLiteral("form"), QStringLiteral("ActHTMLForm")},
        {QStringLiteral("iframe"), QStringLiteral("ActHTMLIFrame")},
        {QStringLiteral("textarea"), QStringLiteral("ActHTMLTextArea")},
        {QStringLiteral("select"), QStringLiteral("ActHTMLListBox")},
    };
    // Everything but input is decided by the tag name alone; a name the table lacks gives an empty
    // command.
    if (tag != u"input")
        return byTag.value(tag);
    static const QHash<QString, QString> byType = {
        // The input types the Input Box command edits.
        {QString(), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("date"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("datetime-local"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("email"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("file"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("number"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("password"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("tel"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("text"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("time"), QStringLiteral("ActHTMLTextBox")},
        {QStringLiteral("checkbox"), QStringLiteral("ActHTMLCheckBox")},
        {QStringLiteral("radio"), QStringLiteral("ActHTMLRadioButt")},
        {QStringLiteral("button"), QStringLiteral("ActHTMLButton")},
        {QStringLiteral("submit"), QStringLiteral("ActHTMLButton")},
        {QStringLiteral("reset"), QStringLiteral("ActHTMLButton")},
        {QStringLiteral("image"), QStringLiteral("ActHTMLFmImage")},
        {QStringLiteral("hidden"), QStringLiteral("ActHTMLHidden")},
    };
    // An input without a type attribute looks up the empty key and so counts as a text box.
    // "type=RADIO" is lowered and gives ActHTMLRadioButt, while an unlisted type such as "range"
    // gives no command.
    return byType.value(ParamValue(params, QStringLiteral("type")).toLower());
}

// Splits the parameters first and fills the placeholders afterwards, so a path with spaces stays
// one argument: with "/a b/x.html", the text -o %file gives the two arguments "-o" and "/a
// b/x.html". With an empty FileName both placeholders become empty text.
QStringList ExternalToolArguments(const QString& Parameters, const QString& FileName) {
    // The folder ends in a slash, so a name can follow directly: for "/x/page.html", "%dirout.txt"
    // becomes "/x/out.txt".
    const QString dir = FileName.isEmpty() ? QString() : QFileInfo(FileName).absolutePath() + u'/';
    static const QRegularExpression placeholder(QStringLiteral("%(file|dir)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList args = QProcess::splitCommand(Parameters);
    for (QString& arg : args) {
        QString filled;
        qsizetype from = 0;
        // Matches are taken from the untouched argument and the result is built in filled, so a
        // file name that itself contains "%dir" is not expanded a second time.
        for (auto it = placeholder.globalMatch(arg); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += QStringView(arg).mid(from, m.capturedStart() - from);
            // The captured word is either "file", with 4 characters, or "dir", with 3, so its
            // length tells them apart whatever its letter case.
            filled += m.captured(1).size() == 4 ? FileName : dir;
            from = m.capturedEnd();
        }
        filled += QStringView(arg).mid(from);
        arg = filled;
    }
    return args;
}

// ---- The table ----------------------------------------------------------------------------------

TDataActions::TDataActions(QObject* AParent) : QObject(AParent) {
    setObjectName(QStringLiteral("DataActions"));
    Current = this;
    const QStringList& images = ActionImageNames();
    for (const TActionRow& row : ActionTable()) {
        QAction* a = MakeAction(row.List, QString::fromLatin1(row.Name));
        a->setText(QString::fromUtf8(row.Caption));
        // A hint holds the tool tip and the status tip, parted by '|': "Bold|Makes text bold"
        // gives "Bold" and "Makes text bold". Without a '|' the status tip is empty.
        const QString hint = QString::fromUtf8(row.Hint);
        a->setToolTip(hint.section(u'|', 0, 0));
        a->setStatusTip(hint.section(u'|', 1));
        SetActionCategory(a, QString::fromLatin1(row.Category));
        SetActionTag(a, row.Tag);
        const quint16 key = EasyTextToShortCut(QString::fromLatin1(row.ShortCut));
        // The table's key is stored twice: as the default, and as the current key, which can be
        // changed later on its own.
        SetActionDefaultShortCut(a, key);
        SetActionShortCut(a, key);
        a->setCheckable(row.Flags & afCheckable);
        a->setChecked(row.Flags & afChecked);
        a->setVisible(!(row.Flags & afHidden));
        a->setEnabled(!(row.Flags & afDisabled));
        // The index is -1 for a row without an icon, and also when the icon's name is not among
        // ActionImageNames.
        SetActionImageIndex(a, row.Icon ? int(images.indexOf(QLatin1String(row.Icon))) : -1);
        if (row.Icon)
            a->setIcon(QIcon::fromTheme(QLatin1String(row.Icon)));
    }
    // "Edit this HTML Tag" runs whatever editor the last feature refresh chose.
    connect(Action(QStringLiteral("ActEditThisTag")), &QAction::triggered, this, [this] {
        // ActionRef is empty while the caret is in no tag with an editor, and calling an empty
        // std::function would throw.
        if (ActionRef)
            ActionRef();
    });
}

TDataActions::~TDataActions() {
    // Leaves Current alone when a newer instance has taken its place.
    if (Current == this)
        Current = nullptr;
}

TDataActions* TDataActions::Instance() {
    return Current;
}

// The one place where actions are created, for table rows and run-time actions alike. It enters
// the action in its list, in the name index and in the document actions; RemoveUserAction has to
// undo the first two before it deletes one. This object owns the action.
QAction* TDataActions::MakeAction(TActionListId List, const QString& Name) {
    auto* a = new QAction(this);
    a->setObjectName(Name);
    a->setShortcutContext(Qt::WidgetShortcut);
    FLists[List].append(a);
    FByName.insert(Name, a);
    // Uses are counted by name. Bar items made by BindItem trigger the action itself, so their
    // clicks count here too.
    connect(a, &QAction::triggered, this, [this, a] { ++FUsage[a->objectName()]; });
    RegisterDocumentAction(Name, a);
    return a;
}

const QList<QAction*>& TDataActions::List(TActionListId Id) const {
    return FLists[Id];
}

QList<QAction*> TDataActions::AllActions() const {
    QList<QAction*> all;
    for (const QList<QAction*>& list : FLists)
        all += list;
    return all;
}

// Null for an unknown name. Code that uses the result without a test, as the CSS toolbar refresh
// does, relies on the table having that row; removing or renaming a row means checking those
// places.
QAction* TDataActions::Action(const QString& Name) const {
    return FByName.value(Name);
}

// Lets Run follow the action's trigger for as long as Context lives, or as long as the action does
// when Context is null. It adds to earlier connections instead of replacing them. An unknown Name
// returns null and is not entered in Connected, which therefore lists just the commands that were
// really connected.
QAction* TDataActions::ConnectCommand(const QString& Name, QObject* Context,
                                      std::function<void()> Run, QStringList* Connected) {
    QAction* action = Action(Name);
    if (!action)
        return nullptr;
    QObject::connect(action, &QAction::triggered, Context ? Context : action,
                     [Run = std::move(Run)] { Run(); });
    if (Connected)
        Connected->append(Name);
    return action;
}

// An action found in no list is reported as alStandard, so the result does not prove that the
// action belongs there.
TActionListId TDataActions::ListOf(const QAction* Action) const {
    for (int i = 0; i < ActionListCount; ++i)
        if (FLists[i].contains(Action))
            return TActionListId(i);
    return alStandard;
}

// ---- Enabling -----------------------------------------------------------------------------------

const QStringList& TDataActions::DocumentMenuNames() {
    // Menus and other items that make sense only with a document. DisableActions and EnableActions
    // both walk this list, so a name added here is switched both ways.
    static const QStringList names = {
        QStringLiteral("MenuTidy"),          QStringLiteral("MenuDoctype"),
        QStringLiteral("MenuForms"),         QStringLiteral("MenuFrames"),
        QStringLiteral("MenuMeta"),          QStringLiteral("MenuTables"),
        QStringLiteral("MenuHeading"),       QStringLiteral("MenuEncoding"),
        QStringLiteral("MenuTagCase"),       QStringLiteral("MenuJavaScriptSnippets"),
        QStringLiteral("MenuPHPSnippets"),   QStringLiteral("MenuToggleBookmarks"),
        QStringLiteral("MenuGotoBookmarks"), QStringLiteral("MenuSelection"),
        QStringLiteral("MenuCharCase"),      QStringLiteral("MenuAllTabs"),
        QStringLiteral("MenuConvertChars"),  QStringLiteral("cmdTidy"),
        QStringLiteral("TidyTasksList"),     QStringLiteral("edToolbarSearch"),
    };
    return names;
}

const QStringList& TDataActions::CssItemNames() {
    // The "ed" prefix carries meaning: ResetCssToolbar takes names that start with it as edit
    // boxes and keeps them disabled, whatever it does with the others.
    static const QStringList names = {
        QStringLiteral("edCSSFont"),         QStringLiteral("edCSSFontSize"),
        QStringLiteral("ListCSSFont"),       QStringLiteral("ListCSSFontSize"),
        QStringLiteral("MenuCSSFont"),       QStringLiteral("ListCssCommonStyles"),
        QStringLiteral("MenuCSSLineHeight"),
    };
    return names;
}

// Puts the commands into the state without a document. The hooks for the status panes and the Find
// dialog are optional.
void TDataActions::DisableActions() {
    // alMarkup and alStandard need a document from Tag 0 up (bookmarks and headings too); in the
    // other lists a positive Tag marks a command that works without one.
    for (const TActionListId id : {alMarkup, alScript, alStandard, alTools, alCSS}) {
        const bool fromZero = id == alMarkup || id == alStandard;
        for (QAction* a : FLists[id]) {
            const int tag = ActionTag(a);
            // Tag 5 is switched off in alMarkup and alStandard but left alone in the other three
            // lists; tag 0 is switched off everywhere here, and tag -1 nowhere.
            if (fromZero ? tag >= 0 : tag == 0)
                a->setEnabled(false);
        }
    }
    for (const QString& name : CssItemNames())
        SetDocumentActionEnabled(name, false);
    if (OnClearStatusPanes)
        OnClearStatusPanes();
    for (const QString& name : DocumentMenuNames())
        SetDocumentActionEnabled(name, false);
    if (OnCloseFindDialog)
        OnCloseFindDialog();
}

// The counterpart for when a document is open. It leaves the alCSS list and the CssItemNames items
// alone: which of the CSS commands apply depends on the caret, and RefreshCSSToolbar sets them by
// name.
void TDataActions::EnableActions() {
    for (QAction* a : FLists[alMarkup])
        a->setEnabled(true);
    // HeldGreyed can keep a script or tool command disabled even though a document is open;
    // without that hook none is held back.
    for (const TActionListId id : {alScript, alTools})
        for (QAction* a : FLists[id])
            if (ActionTag(a) == 0 && !(HeldGreyed && HeldGreyed(a->objectName())))
                a->setEnabled(true);
    for (QAction* a : FLists[alStandard])
        if (ActionTag(a) >= 0)
            a->setEnabled(true);
    for (const QString& name : DocumentMenuNames())
        SetDocumentActionEnabled(name, true);
    SetDocumentActionEnabled(QStringLiteral("MenuPHP"), true);

    // A recording macro cannot be run, saved or managed until it stops.
    const QAction* record = Action(QStringLiteral("ActMacroRecord"));
    // This has to come after the loops above, which could otherwise switch the macro commands on
    // again during a recording.
    const bool recording = record && record->isChecked();
    for (const char* name : {"ActMacroRun", "ActMacroSave", "ActMacroManager"})
        if (QAction* a = Action(QLatin1String(name)))
            a->setEnabled(!recording);
    bool closed = false;
    // The hook's answer takes precedence over the data module; with neither of them, the command
    // that reopens a closed tab stays disabled.
    if (ClosedDocumentsAvailable)
        closed = ClosedDocumentsAvailable();
    else if (TDataMain* data = DataMain())
        closed = !data->GetLastClosedTab().isEmpty();
    if (QAction* a = Action(QStringLiteral("ActTabReopenClosed")))
        a->setEnabled(closed);
}

// ---- The feature refresh ------------------------------------------------------------------------

void TDataActions::SetTagEditor(const QString& Command, std::function<void()> Editor) {
    // Command is a name that TagEditorCommand returns, such as "ActHTMLImage". A second call for
    // the same command replaces the editor.
    FTagEditors.insert(Command, std::move(Editor));
}

// Passes over unknown names, and spares an action whose state is already right the call, as the
// feature refresh runs after every key.
void TDataActions::SetEnabledIfChanged(const char* Name, bool Enabled) {
    QAction* a = Action(QLatin1String(Name));
    if (a && a->isEnabled() != Enabled)
        a->setEnabled(Enabled);
}

// Features selects which panels are refreshed. The steps after those, from the CSS toolbar's
// visibility to the plugin signal, run on every call. Without an active document nothing happens
// and the actions keep their last state.
void TDataActions::InvokeCodeFeatures(TCodeFeatures Features) {
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    TEasyEdit* editor = form->Editor();
    const int codeType = form->GetCodeData();
    // The whole text is built only where the tag or the rule at the caret is read: this runs
    // after every key.
    const int caret = editor->SelStart();
    // The caret counts from the start of the document, whereas CaretText holds just the text
    // around it, so ToText converts the position. For any code type but 1 the tag stays empty, and
    // so does word below.
    const TCaretTag tag = codeType == 1
                              ? TagAtCaret(form->CaretText().Text, form->CaretText().ToText(caret))
                              : TCaretTag();
    const QString word = tag.Name.toLower();
    const auto checked = [this](const char* Name) {
        const QAction* a = Action(QLatin1String(Name));
        return a && a->isChecked();
    };

    if (Features & cfMarkup && checked("ActWinObjects") && codeType == 1 && !word.isEmpty() &&
        OnLanguageBrowserSelect)
        OnLanguageBrowserSelect(tag.Name);
    // The Inspector reads the whole text, only when it is there and shown.
    if (Features & cfInspector && checked("ActInspector")) {
        if (codeType == 1 || codeType == 3) {
            if (OnInspectorLoad)
                OnInspectorLoad(codeType, form->CrLfText(), caret);
        } else if (OnInspectorClear) {
            // In other code the Inspector is emptied, so that it does not go on showing the last
            // tag or rule.
            OnInspectorClear();
        }
    }
    if (Features & cfExplorer) {
        int language = codeType;
        // A PHP file opened at its "<?" reads as HTML at the very start; its outline is PHP's.
        const TEasyStrings& lines = editor->Lines();
        if (form->DocType == 9 && codeType == 1 && caret == 0 && !editor->SelAvail() &&
            lines.Count() > 0 && lines.GetStr(0).startsWith(QLatin1String("<?")))
            language = 6;
        if (form->DocType == 23)
            language = 12;
        // A successful switch of language already rebuilds the tree, so the second block is
        // skipped and the text is not parsed twice. If OnCodeExplorerSwitch declines, the ordinary
        // check below still applies.
        bool switched = false;
        if (checked("ActCodeExplorer") && CodeExplorerLanguage &&
            CodeExplorerLanguage() != language && OnCodeExplorerSwitch &&
            OnCodeExplorerSwitch(language)) {
            switched = true;
            if (OnCodeExplorerParse)
                OnCodeExplorerParse(true);
        }
        if (!switched && checked("ActCodeExplorer")) {
            // Another document of the same language: its own tree, built afresh. (The main
            // window's current document is already this one when it is activated.)
            const bool otherWindow = FExplorerForm.data() != form;
            // Another document forces a fresh tree even if its text has not changed; in the same
            // document a parse is due only after an edit, and then without that demand.
            if ((otherWindow || form->EditSource()->SourceHasChanged) && OnCodeExplorerParse)
                OnCodeExplorerParse(otherWindow);
        }
        if (checked("ActCodeExplorer"))
            FExplorerForm = form;
        // Cleared only after the check above has read it; done earlier, an edit would never reach
        // the Explorer.
        form->EditSource()->SourceHasChanged = false;
    }
    if (Features & cfCssToolbar)
        RefreshCSSToolbar();
    if (Features & cfCssPreview && OnCssPreviewRule)
        OnCssPreviewRule(form);
    if (Features & cfAutoComplete && OnStartCompletion)
        OnStartCompletion(form);
    if (Features & cfCssRelated && OnCssRelatedItem)
        OnCssRelatedItem(codeType == 1 && !word.isEmpty());

    // Document types 3, 19 and 20 keep the toolbar shown even where the code at the caret is of
    // another type, so it does not come and go within such a document.
    if (AppSettings.AutoToolbar && OnCssToolbarVisibility)
        OnCssToolbarVisibility(codeType == 3 || form->DocType == 3 || form->DocType == 19 ||
                               form->DocType == 20);

    SetEnabledIfChanged("ActUpdateImageSize", codeType == 1 && word == u"img");

    // An empty caption doubles as "nothing to open here" and disables the command. In an img tag
    // the caption is "Open Source Image"; in code type 6 it does not depend on a tag at all.
    QString linkCaption;
    if (codeType == 6)
        linkCaption = QStringLiteral("Open File at Cursor");
    else if (codeType == 1 && word == u"img")
        linkCaption = QStringLiteral("Open Source Image");
    else if (codeType == 1 && word == u"a")
        linkCaption = QStringLiteral("Open Link Location");
    else if (codeType == 1 && (word == u"link" || word == u"script"))
        linkCaption = QStringLiteral("Open Linked File");
    SetEnabledIfChanged("ActOpenLinkedFile", !linkCaption.isEmpty());
    if (!linkCaption.isEmpty())
        Action(QStringLiteral("ActOpenLinkedFile"))->setText(linkCaption);

    // Cleared before the new choice, so that leaving a tag does not leave its editor behind for
    // ActEditThisTag.
    ActionRef = nullptr;
    FActionRefCommand.clear();
    if (codeType == 1)
        FActionRefCommand = TagEditorCommand(word, tag.Params.join(u'\n'));
    if (!FActionRefCommand.isEmpty())
        ActionRef = [this, command = FActionRefCommand] {
            // The editor is looked up when the command runs, not when the caret moves, so one set
            // through SetTagEditor in between is found. The command name is captured by value and
            // does not change with FActionRefCommand.
            if (const auto editor = FTagEditors.value(command))
                editor();
        };
    SetEnabledIfChanged("ActEditThisTag", !FActionRefCommand.isEmpty());
    SetEnabledIfChanged("ActFindDeclaration", codeType == 6);

    // Sent on each refresh with an active document, also when the code type is the same as before.
    if (OnPluginSignal)
        OnPluginSignal(QStringLiteral("update_code_type"), codeType);
}

// ---- The CSS toolbar refresh --------------------------------------------------------------------

namespace {
// These act on a whole rule of a style sheet, so RefreshCSSToolbar enables them for code type 3
// and not for a style attribute.
const char* const RuleCommands[] = {"ActCSSDuplicate", "ActCSSDelete", "ActCSSBox",
                                    "ActCSSGradient", "ActCSSTextShadow"};
const char* const FormattingCommands[] = {"ActCSSParagraph", "ActCSSBold",    "ActCSSItalic",
                                          "ActCSSUnderline", "ActCSSCenter",  "ActCSSLeft",
                                          "ActCSSRight",     "ActCSSJustify", "ActCSSTextColor",
                                          "ActCSSBgColor",   "ActCSSLine",    "ActCSSFont"};
// The buttons that show the state of the rule at the caret; a button added here also needs a line
// in RefreshCSSToolbar that sets its check.
const char* const CheckedCommands[] = {"ActCSSBold",   "ActCSSItalic", "ActCSSUnderline",
                                       "ActCSSLeft",   "ActCSSCenter", "ActCSSRight",
                                       "ActCSSJustify"};
} // namespace

// The toolbar's state when no rule can be read at the caret: rule commands off, checks and font
// boxes cleared, remembered values emptied. Enabled decides about the formatting commands and the
// lists and menus beside them.
void TDataActions::ResetCssToolbar(bool Enabled) {
    for (const char* name : RuleCommands)
        Action(QLatin1String(name))->setEnabled(false);
    for (const char* name : FormattingCommands)
        Action(QLatin1String(name))->setEnabled(Enabled);
    for (const QString& name : CssItemNames())
        if (!name.startsWith(u"ed"))
            SetDocumentActionEnabled(name, Enabled);
    SetDocumentActionEnabled(QStringLiteral("edCSSFont"), false);
    SetDocumentActionEnabled(QStringLiteral("edCSSFontSize"), false);
    // True just while the font boxes are being filled from here, so that a handler of their
    // changes can tell the refresh from an entry by the user. RefreshCSSToolbar does the same.
    FUpdatingCssToolbar = true;
    if (OnCssFontEdits)
        OnCssFontEdits(QString(), QString());
    FUpdatingCssToolbar = false;
    for (const char* name : CheckedCommands)
        Action(QLatin1String(name))->setChecked(false);
    FCssColor.clear();
    FCssBackgroundColor.clear();
    FCssLineHeight.clear();
}

// Reads the declarations at the caret, from a style sheet rule or from the style attribute of a
// tag, and shows them on the toolbar. Where there is neither, it falls back to ResetCssToolbar.
void TDataActions::RefreshCSSToolbar() {
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    TEasyEdit* editor = form->Editor();
    // This runs after every key: the rule or the tag at the caret is read in the text round
    // the caret. SelStart is the selection's start, or the caret without one.
    const TChildForm::TCaretText& window = form->CaretText();
    QString text = window.Text;
    int pos = window.ToText(editor->SelStart());
    const int codeType = form->GetCodeData();
    bool styleAttribute = false;
    if (codeType == 1) {
        const TCaretTag tag = TagAtCaret(text, pos);
        if (tag.Start > 0) {
            // Wraps the attribute's value in braces so that the rule parser can read it: a style
            // of color:red becomes "{color:red}". Position 1 is just behind the opening brace,
            // hence inside the block.
            text = u'{' + ParamValue(tag.Params, QStringLiteral("style")) + u'}';
            pos = 1;
            styleAttribute = true;
        }
    }
    // Neither a style sheet nor a tag. Documents of type 23 keep just bold and italic; in others
    // the formatting commands stay available, with nothing to show as checked.
    if (codeType != 3 && !styleAttribute) {
        if (form->DocType == 23) {
            ResetCssToolbar(false);
            Action(QStringLiteral("ActCSSBold"))->setEnabled(true);
            Action(QStringLiteral("ActCSSItalic"))->setEnabled(true);
        } else {
            ResetCssToolbar(true);
        }
        return;
    }
    TStyleData data;
    data.StyleStart = GetCssBlockStart(text, pos);
    QStringList params;
    data.Params = &params;
    // A start of 0 means the caret is in no block, and the parser is then not called. Between two
    // rules of a style sheet there is nothing to format, so the whole toolbar goes off.
    if (data.StyleStart == 0 || !ParseStyleData(text, data, -1)) {
        ResetCssToolbar(false);
        return;
    }
    for (const char* name : RuleCommands)
        Action(QLatin1String(name))->setEnabled(codeType == 3);
    for (const char* name : FormattingCommands)
        Action(QLatin1String(name))->setEnabled(true);
    for (const QString& name : CssItemNames())
        SetDocumentActionEnabled(name, true);

    const auto value = [&params](const char* Name) {
        return DeclarationValue(params, QLatin1String(Name));
    };
    const QString align = value("text-align");
    // Checks need the exact word: "bold" checks the button, "700" does not. In Qt setChecked does
    // not emit triggered, so showing a state here does not run the command.
    Action(QStringLiteral("ActCSSBold"))->setChecked(value("font-weight") == u"bold");
    Action(QStringLiteral("ActCSSItalic"))->setChecked(value("font-style") == u"italic");
    Action(QStringLiteral("ActCSSUnderline"))->setChecked(value("text-decoration") == u"underline");
    // The four alignment buttons compare the same value, so at most one of them is checked, and
    // none when the rule has no text-align.
    Action(QStringLiteral("ActCSSLeft"))->setChecked(align == u"left");
    Action(QStringLiteral("ActCSSCenter"))->setChecked(align == u"center");
    Action(QStringLiteral("ActCSSRight"))->setChecked(align == u"right");
    Action(QStringLiteral("ActCSSJustify"))->setChecked(align == u"justify");
    FUpdatingCssToolbar = true;
    if (OnCssFontEdits)
        OnCssFontEdits(value("font-family"), value("font-size"));
    FUpdatingCssToolbar = false;
    FCssColor = value("color");
    FCssBackgroundColor = value("background-color");
    FCssLineHeight = value("line-height");
}

// ---- Run-time actions ---------------------------------------------------------------------------

bool TDataActions::ShortCutTaken(quint16 ShortCut) const {
    // The hook, when set, decides alone. Otherwise the current keys of the actions in all lists
    // are compared, including those added at run time.
    if (IsShortCutTaken)
        return IsShortCutTaken(ShortCut);
    for (const QList<QAction*>& list : FLists)
        for (const QAction* a : list)
            if (ActionShortCut(a) == ShortCut)
                return true;
    return false;
}

// Creates an action and its bar item under the names Id and "Cmd" + Id. If the action exists
// already, only its text changes: the new handler, shortcut and menu are ignored, so a real change
// needs RemoveUserAction first.
QAction* TDataActions::AddUserAction(QMenu* Menu, const QString& Id, int MenuCategory,
                                     const QString& Category, const QString& ShortCut,
                                     bool DocumentAction, const QString& Title,
                                     std::function<void(QAction* Sender)> Handler) {
    if (QAction* existing = Action(Id)) {
        existing->setText(Title);
        return existing;
    }
    QAction* a = MakeAction(alStandard, Id);
    SetActionCategory(a, Category);
    a->setText(Title);
    SetActionImageIndex(a, -1);
    // While the main window is being made "keyboard.ini" decides every key afterwards.
    if (!ShortCut.isEmpty() && !TLarkwell::Creating && !(LayoutLoading && LayoutLoading())) {
        // A text that yields no key, or a key already in use, leaves the action without a
        // shortcut; the action itself is still added.
        const quint16 key = EasyTextToShortCut(ShortCut);
        if (key != 0 && !ShortCutTaken(key))
            SetActionShortCut(a, key);
    }
    // In alStandard, tag 0 makes DisableActions and EnableActions switch the action with the
    // document, while -1 keeps it out of both.
    SetActionTag(a, DocumentAction ? 0 : -1);
    if (Handler)
        connect(a, &QAction::triggered, this, [a, Handler = std::move(Handler)] { Handler(a); });

    const QString itemName = QStringLiteral("Cmd") + Id;
    // An item of that name already in the window is reused and bound to the new action. Otherwise
    // one is made at the end of Menu, and without a Menu the action simply has no item.
    auto* item = qobject_cast<QAction*>(FindBarItem(Menu, itemName));
    if (!item && Menu) {
        item = new QAction(Menu);
        item->setObjectName(itemName);
        Menu->addAction(item);
    }
    if (item) {
        item->setProperty(MenuCategoryProperty, MenuCategory);
        BindItem(item, a);
        FItems.insert(itemName, item);
    }
    return a;
}

// Returns the submenu already known under this name, whose title then stays as it is, or adds one
// to Menu. Without a Menu to add to, the result is null.
QMenu* TDataActions::AddUserCategory(QMenu* Menu, const QString& Id, int MenuCategory,
                                     const QString& Title) {
    const QString name = QStringLiteral("Cmd") + Id;
    if (auto* existing = qobject_cast<QMenu*>(FindBarItem(Menu, name)))
        return existing;
    if (!Menu)
        return nullptr;
    QMenu* sub = Menu->addMenu(Title);
    sub->setObjectName(name);
    sub->setProperty(MenuCategoryProperty, MenuCategory);
    FItems.insert(name, sub);
    return sub;
}

// Items added here are looked up first; the fallback finds items by name in the main window.
QObject* TDataActions::UserItem(const QString& Name) const {
    if (QObject* item = FItems.value(Name))
        return item;
    return FindBarItem(nullptr, Name);
}

// Removes the bar item first and then the action, if there is one. An unknown Id does no harm,
// since deleting null does nothing.
void TDataActions::RemoveUserAction(const QString& Id) {
    delete UserItem(QStringLiteral("Cmd") + Id);
    FItems.remove(QStringLiteral("Cmd") + Id);
    QAction* a = Action(Id);
    if (!a)
        return;
    // The action has to leave the lists and the name index before it is deleted, or later loops
    // over them would meet a dangling pointer.
    for (QList<QAction*>& list : FLists)
        list.removeAll(a);
    FByName.remove(Id);
    delete a;
}

void TDataActions::RemoveUserCategory(const QString& Id) {
    // Only a menu is deleted; the cast turns anything else of that name into null. Items whose
    // parent is the menu go with it, but their actions belong to this object and stay until
    // RemoveUserAction.
    delete qobject_cast<QMenu*>(UserItem(QStringLiteral("Cmd") + Id));
    FItems.remove(QStringLiteral("Cmd") + Id);
}

// ---- External tools -----------------------------------------------------------------------------

QString TDataActions::GetActionId(const QString& Prefix, const QString& ActionName) {
    // For the prefix "ActUserTool", "ActUserTool3" gives "3"; a name with another start gives an
    // empty string.
    return ActionName.startsWith(Prefix) ? ActionName.mid(Prefix.size()) : QString();
}

void TDataActions::LoadToolsMenu(const QStringList& Tools) {
    if (Tools.isEmpty()) {
        if (FToolsMenu)
            FToolsMenu->setEnabled(false);
        return;
    }
    if (FToolsMenu)
        FToolsMenu->setEnabled(true);
    // The old tools must go first: AddUserAction only retitles an existing action, and tools no
    // longer in the list would keep their items.
    CleanUpUserToolActions();
    FTools = Tools;
    for (const QString& entry : Tools) {
        // An entry is a key, '=' and a comma text with title, program and parameters, such as
        // "3=Lint,lint,%file". The title is needed here; the rest is read when the tool runs.
        // Entries without '=' are skipped.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        AddUserToolAction(UserToolPrefix + entry.left(eq),
                          ParseCommaText(entry.mid(eq + 1)).value(0));
    }
}

QAction* TDataActions::AddUserToolAction(const QString& Id, const QString& Title) {
    // Made as an action that needs no document, so it stays enabled without one; a missing file is
    // dealt with when the tool is started.
    return AddUserAction(FToolsMenu, Id, ToolMenuCategory, QStringLiteral("User"), QString(), false,
                         Title, [this](QAction* Sender) { UserToolActionExecute(Sender); });
}

void TDataActions::CleanUpUserToolActions() {
    QList<QAction*>& list = FLists[alStandard];
    // Runs backwards because RemoveUserAction takes the action out of this same list; going
    // forwards would skip the entry that moves into the gap.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QString name = list[i]->objectName();
        if (name.startsWith(UserToolPrefix))
            RemoveUserAction(name);
    }
}

// Finds the tool by the key in the sender's name, so the action itself stores no program or
// parameters. The first entry with that key counts.
void TDataActions::UserToolActionExecute(QAction* Sender) {
    const QString key = Sender ? GetActionId(UserToolPrefix, Sender->objectName()) : QString();
    if (key.isEmpty())
        return;
    QStringList tool;
    for (const QString& entry : FTools)
        if (entry.section(u'=', 0, 0) == key) {
            // Skips the key and its '=': for the key "3", "3=Lint,lint,%file" leaves
            // "Lint,lint,%file", with the program at index 1 and the parameters at index 2.
            tool = ParseCommaText(entry.mid(key.size() + 1));
            break;
        }
    if (tool.isEmpty())
        return;
    const QString program = tool.value(1);
    const QString parameters = tool.value(2);
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form && NeedsFile(parameters)) {
        AskDocumentQuestion(QStringLiteral("Can not launch external tool, because this tool "
                                           "expects a file as a parameter, but there are no "
                                           "open files."),
                            QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    ExpandToolParameters(program, parameters, form);
}

void TDataActions::ExpandToolParameters(const QString& Program, const QString& Parameters,
                                        TChildForm* Form) {
    QString file;
    // The questions about saving come up only when the tool is to receive the file or its folder.
    // Form may be null here, for tools that need neither.
    if (Form && NeedsFile(Parameters)) {
        // A name that starts with '*' marks an untitled document.
        if (Form->FName.startsWith(u'*')) {
            // An untitled document has no file to hand over; once saved, the tool can run.
            if (AskDocumentQuestion(QStringLiteral("The document must be saved before performing "
                                                   "this action.\n\nWould you like to save it "
                                                   "now?"),
                                    QMessageBox::Information,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
                SaveActiveDocument();
            return;
        }
        // On No the tool still runs and works on the file as it was last saved.
        if (Form->Editor()->Modified() &&
            AskDocumentQuestion(QStringLiteral("Document has changed.\n\nWould you like to save "
                                               "it and use the new version?"),
                                QMessageBox::Information,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            SaveActiveDocument();
        // Read after the save, so that it is the name the document has then. If there is no such
        // file on disk, the placeholders are filled with empty text.
        file = Form->FName;
        if (!QFileInfo(file).isFile())
            file.clear();
    }
    const QStringList args = ExternalToolArguments(Parameters, file);
    // The tool starts in the document's folder, so that a terminal opens there.
    QString folder;
    // Checked separately from file, since a tool without placeholders should start in the
    // document's folder too. For an untitled document, or without one, the folder stays empty.
    if (Form && !Form->FName.startsWith(u'*') && QFileInfo(Form->FName).isFile())
        folder = QFileInfo(Form->FName).absolutePath();
    // A set hook receives the finished command in place of the real launch.
    if (OnRunTool)
        OnRunTool(Program, args, folder);
    else
        ShellExecuteChecked(nullptr, Program, args, folder);
}

// ---- Settings -----------------------------------------------------------------------------------

void TDataActions::InitActionsBySettings() {
    // The run that completes a settings transfer must not start another.
    for (const char* name : {"ActExportSettings", "ActImportSettings"})
        Action(QLatin1String(name))->setEnabled(!TLarkwell::ImportRun);
    const TAppSettings& s = AppSettings;
    // Ties each checkable action to the setting it shows. ActAIToolsDisable is the reverse of its
    // setting: with AIEnableTools on, it is unchecked.
    const std::pair<const char*, bool> checks[] = {
        {"ActPreviewToolbar", s.PreviewToolbar},
        {"ActPreviewRulers", s.PreviewRulers},
        {"ActPreviewSynch", s.PreviewSynch},
        {"ActPreviewTabs", s.PreviewTabs},
        {"ActWordWrap", s.WordWrap},
        {"ActCodeCollapse", s.CodeCollapse},
        {"ActCodeCollapse2", s.CodeCollapse2},
        {"ActMinimap", s.MiniMap},
        {"ActURL", s.ClickableURL},
        {"ActHiddenCharacters", s.HiddenCharacters},
        {"ActAutoSpellCheck", s.SpellAutoCheck},
        {"ActAIToolsDisable", !s.AIEnableTools},
    };
    // Shows the settings without running the commands, as setChecked does not emit triggered. The
    // names are used without a null test, so each needs its row in the table.
    for (const auto& [name, on] : checks)
        Action(QLatin1String(name))->setChecked(on);
}
