// "keyboard.ini", the shortcut registry and the rule of which windows leave keys to the main
// window.
#include "commands/shortcuts.h"

#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/model/easyutils.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "editor/view/macrosutils.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace {

// The file holds the keys in two forms: "Shortcuts" is a snapshot of the listed commands that have
// a key, "ShortcutChanges" has only the keys that differ from the defaults. "KeyboardFile" carries
// the format and a digest of the snapshot, which tells whether the two still belong together.
const QString SectionShortcuts = QStringLiteral("Shortcuts");
const QString SectionChanges = QStringLiteral("ShortcutChanges");
const QString SectionMark = QStringLiteral("KeyboardFile");
const QString KeyFormat = QStringLiteral("Format");
const QString KeySnapshot = QStringLiteral("Snapshot");
const QString ChangesFormat = QStringLiteral("2");

// The secondary key text the last load took from the file, so that the next load replaces it.
const char* const FileSecondaryProperty = "KeyboardFileSecondary";
// A dynamic property with the TShortcutFormKind as an int; ShortcutFormKind looks at it before the
// object name.
const char* const FormKindProperty = "ShortcutFormKind";

// The commands of the table when "keyboard.ini" was a full snapshot. A full file speaks for
// these: one of them without a line had no key. Commands added to the table after them keep
// their defaults when such a file is read.
const char* const FullFileActionNames[] = {
    "ActAIAsk",
    "ActAIChat",
    "ActAICheck",
    "ActAIClaudeCode",
    "ActAICodex",
    "ActAIComments",
    "ActAIExplain",
    "ActAILoadChat",
    "ActAIModify",
    "ActAISimplify",
    "ActAITools",
    "ActAIToolsDisable",
    "ActAIWrite",
    "ActAbout",
    "ActActivateFolderOfCurrentFile",
    "ActAddLineBreaks",
    "ActAutoSpellCheck",
    "ActBlockComment",
    "ActBlockSelect",
    "ActBookmark",
    "ActBookmarkDel",
    "ActBookmarkNext",
    "ActBookmarkPrev",
    "ActBraceLeft",
    "ActBraceRight",
    "ActBraceSelectText",
    "ActCSSBgColor",
    "ActCSSBold",
    "ActCSSBox",
    "ActCSSBraces",
    "ActCSSCenter",
    "ActCSSCompress",
    "ActCSSCompressLegacy",
    "ActCSSDelete",
    "ActCSSDuplicate",
    "ActCSSFont",
    "ActCSSFormatter",
    "ActCSSFormatterLegacy",
    "ActCSSFormatterLegacyCssComb",
    "ActCSSGradient",
    "ActCSSImport",
    "ActCSSItalic",
    "ActCSSJustify",
    "ActCSSLeft",
    "ActCSSLine",
    "ActCSSMedia",
    "ActCSSParagraph",
    "ActCSSPrefixize",
    "ActCSSRef",
    "ActCSSRight",
    "ActCSSSelProp",
    "ActCSSSelSel",
    "ActCSSSelector",
    "ActCSSTextColor",
    "ActCSSTextShadow",
    "ActCSSUnderline",
    "ActCSSValidate",
    "ActCSSW3Valid",
    "ActCSSWizard",
    "ActCapitalize",
    "ActCharsToEntities",
    "ActClose",
    "ActCloseAll",
    "ActCloseAllOther",
    "ActCodeCollapse",
    "ActCodeCollapse2",
    "ActCodeExplorer",
    "ActColToHex",
    "ActCompareWithRemote",
    "ActConfigureBrowsers",
    "ActCopy",
    "ActCopySyn",
    "ActCseValidator",
    "ActCustomizePopup",
    "ActCustomizeTabMenu",
    "ActCustomizeToolbarIcon",
    "ActCut",
    "ActDbgClearBreakpoints",
    "ActDbgRun",
    "ActDbgRunToCursor",
    "ActDbgSettings",
    "ActDbgStepInto",
    "ActDbgStepOut",
    "ActDbgStepOver",
    "ActDbgStop",
    "ActDbgToggleBreak",
    "ActDebugTools",
    "ActDelete",
    "ActDeleteLine",
    "ActDeleteTag",
    "ActDiffCompare",
    "ActDocWrite",
    "ActDuplicateLine",
    "ActEditThisTag",
    "ActEntitiesToChars",
    "ActExit",
    "ActExportSettings",
    "ActExtClip",
    "ActFTPOpen",
    "ActFTPSave",
    "ActFileDelete",
    "ActFileExplorer",
    "ActFileExplorerFocus",
    "ActFileNew",
    "ActFileNewCSS",
    "ActFileNewHTML",
    "ActFileNewPHP",
    "ActFileOpen",
    "ActFileSave",
    "ActFileSaveAll",
    "ActFileSaveAs",
    "ActFileSaveTemplate",
    "ActFileTemplates",
    "ActFind",
    "ActFindBrace",
    "ActFindDeclaration",
    "ActFindInFiles",
    "ActFindNext",
    "ActFindPrev",
    "ActFindQNext",
    "ActFindQPrev",
    "ActFolderOpen",
    "ActFtpManager",
    "ActFunJS",
    "ActGoTo",
    "ActGotoAnything",
    "ActH1",
    "ActH2",
    "ActH3",
    "ActH4",
    "ActH5",
    "ActH6",
    "ActHTMLBase",
    "ActHTMLBig",
    "ActHTMLBreak",
    "ActHTMLButton",
    "ActHTMLCell",
    "ActHTMLCellTd",
    "ActHTMLChar",
    "ActHTMLCheckBox",
    "ActHTMLConvertStyle",
    "ActHTMLDateStamp",
    "ActHTMLFmImage",
    "ActHTMLForm",
    "ActHTMLFormatter",
    "ActHTMLFrame",
    "ActHTMLFrameset",
    "ActHTMLHidden",
    "ActHTMLIFrame",
    "ActHTMLImage",
    "ActHTMLLine",
    "ActHTMLLink",
    "ActHTMLList",
    "ActHTMLListBox",
    "ActHTMLMetaRef",
    "ActHTMLMetaViewport",
    "ActHTMLNewDoc",
    "ActHTMLNoframes",
    "ActHTMLOList",
    "ActHTMLParagraph",
    "ActHTMLRadioButt",
    "ActHTMLRef",
    "ActHTMLRow",
    "ActHTMLSSLink",
    "ActHTMLSmall",
    "ActHTMLSpace",
    "ActHTMLStyle",
    "ActHTMLSubScr",
    "ActHTMLSupScr",
    "ActHTMLSysMetaVar",
    "ActHTMLTable",
    "ActHTMLTextArea",
    "ActHTMLTextBox",
    "ActHTMLTimeStamp",
    "ActHTMLUList",
    "ActHTMLUserMetaVar",
    "ActHTMLW3Valid",
    "ActHelpCode",
    "ActHelpTopics",
    "ActHiddenCharacters",
    "ActHidePanels",
    "ActImportSettings",
    "ActIndent",
    "ActInspector",
    "ActJSLibrary",
    "ActJavaScript",
    "ActJavaScriptFormat",
    "ActJavaScriptLint",
    "ActJavaScriptSnippets",
    "ActJavascriptMinify",
    "ActKeyboardShortcuts",
    "ActLayout",
    "ActLibEdit",
    "ActLibrary",
    "ActLibraryFocus",
    "ActLineComment",
    "ActLoadFileList",
    "ActLockToolbars",
    "ActLowerCaseText",
    "ActLowerTag",
    "ActLowerTagName",
    "ActMacroManager",
    "ActMacroRecord",
    "ActMacroRun",
    "ActMacroSave",
    "ActManagePlugins",
    "ActMinimap",
    "ActNavigateBack",
    "ActNavigateForward",
    "ActNewVersion",
    "ActNextView",
    "ActNoscript",
    "ActOnlineSupport",
    "ActOpenLinkedFile",
    "ActOpenURL",
    "ActOpenURL2",
    "ActOpenURLMenu",
    "ActPHPBlock",
    "ActPHPConvert",
    "ActPHPDoc",
    "ActPHPFormat",
    "ActPHPFormatLegacy",
    "ActPHPInclude",
    "ActPHPOutput",
    "ActPHPRequire",
    "ActPHPSnippets",
    "ActPHPSyntaxCheck",
    "ActPHPTag",
    "ActPHPVar",
    "ActPaste",
    "ActPreferences",
    "ActPreview",
    "ActPreviewChrome",
    "ActPreviewEdge",
    "ActPreviewFireFox",
    "ActPreviewFull",
    "ActPreviewOpera",
    "ActPreviewRulers",
    "ActPreviewSynch",
    "ActPreviewTabs",
    "ActPreviewToolbar",
    "ActPreviousView",
    "ActPrint",
    "ActPrintPrev",
    "ActPrintSetup",
    "ActProjectEditCurrent",
    "ActProjectGoto",
    "ActProjectManage",
    "ActProjectNew",
    "ActProjectOpenFTP",
    "ActProjectPublish",
    "ActProjectToDo",
    "ActProjectUpload",
    "ActProjectUploadAll",
    "ActPublishToWeb",
    "ActRedo",
    "ActRefreshPreview",
    "ActReloadFromFTP",
    "ActReplace",
    "ActReplaceInFiles",
    "ActSaveFileList",
    "ActSaveLayout",
    "ActScript",
    "ActScriptAlert",
    "ActScriptConfirm",
    "ActScriptPrompt",
    "ActSelectAll",
    "ActSelectContent",
    "ActSelectFrameworks",
    "ActSelectTag",
    "ActSelectTagBlock",
    "ActShowAutoComplete",
    "ActShowFunctionHint",
    "ActSmartPaste",
    "ActSpellAddWord",
    "ActSpellCheck",
    "ActSqlExplorer",
    "ActStatusBar",
    "ActStopURL",
    "ActTabColumns2",
    "ActTabColumns3",
    "ActTabDuplicate",
    "ActTabNext",
    "ActTabPrevious",
    "ActTabReopenClosed",
    "ActTabReset",
    "ActTabRows2",
    "ActTabRows3",
    "ActTabSplitHorizontally",
    "ActTabSplitVertically",
    "ActTidyConfig",
    "ActTidyRun",
    "ActToggleCase",
    "ActToolbarSearch",
    "ActURL",
    "ActUSBInstall",
    "ActUndo",
    "ActUnindent",
    "ActUpdateImageSize",
    "ActUpperCaseText",
    "ActUpperTag",
    "ActUpperTagName",
    "ActWebLinksEdit",
    "ActWebSite",
    "ActWinExplore",
    "ActWinObjects",
    "ActWinOutput",
    "ActWordWrap",
    "Bookmark0Act",
    "Bookmark1Act",
    "Bookmark2Act",
    "Bookmark3Act",
    "Bookmark4Act",
    "Bookmark5Act",
    "Bookmark6Act",
    "Bookmark7Act",
    "Bookmark8Act",
    "Bookmark9Act",
    "CopyMirror",
    "CutMirror",
    "PasteMirror",
};

// While this is empty, KeyboardFileName works the name out from the settings folder at each call.
QString GKeyboardFileName;
// The registry of keys in use. The flag beside it is needed because a list that was built may well
// be empty. The order of the entries matters: the first one with a key is the one FindKBShortcut
// reports.
QList<TKBShortcutData> GShortcuts;
bool GShortcutsBuilt = false;

// The newline after each line keeps the borders between lines in the digest: "ab", "c" and "a",
// "bc" come out different. Only the first 16 hex digits (8 bytes) are kept, enough to notice that
// the section was changed.
QString SnapshotDigest(const QStringList& Lines) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& line : Lines) {
        hash.addData(line.toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// Works on the section as the file object holds it at this moment, edits not yet written to disk
// included.
QString CurrentSnapshotDigest(const TMemDataFile& File) {
    QStringList lines;
    File.ReadSectionValues(SectionShortcuts, lines);
    return SnapshotDigest(lines);
}

// A changes file whose snapshot is still the one written beside the changes: no older version
// rewrote "Shortcuts" since.
bool IsChangesFile(const TMemDataFile& File) {
    // A line added to "Shortcuts" by something that does not renew the mark changes the digest, so
    // this answers false and the load then reads "Shortcuts" and ignores "ShortcutChanges".
    return File.ReadString(SectionMark, KeyFormat) == ChangesFormat &&
           File.ReadString(SectionMark, KeySnapshot) == CurrentSnapshotDigest(File);
}

// Call this after the last edit of "Shortcuts". The digest is taken from the section as it stands,
// so a later edit would make IsChangesFile refuse the file.
void StampChangesFile(TMemDataFile& File) {
    File.WriteString(SectionMark, KeyFormat, ChangesFormat);
    File.WriteString(SectionMark, KeySnapshot, CurrentSnapshotDigest(File));
}

// Ctrl+` moved from ActToolbarSearch to ActGotoAnything; a file that still gives it to the
// former hands it on, unless the user already bound ActGotoAnything.
bool MigrateGotoAnything(TMemDataFile& File, const QString& Section) {
    const QString gotoName = QStringLiteral("ActGotoAnything");
    const QString searchName = QStringLiteral("ActToolbarSearch");
    const QString key = QStringLiteral("Ctrl+`");
    // An entry for ActGotoAnything blocks the move whatever its value is, and the old key must be
    // spelled exactly "Ctrl+`".
    if (File.ValueExists(Section, gotoName) || !File.ValueExists(Section, searchName) ||
        File.ReadString(Section, searchName) != key)
        return false;
    // Without its line ActToolbarSearch ends up with no key when read from a full file, and with
    // its default when read from a changes file.
    File.DeleteKey(Section, searchName);
    File.WriteString(Section, gotoName, key);
    return true;
}

// Replaces only the secondary text that an earlier load added and leaves the action's other
// secondary keys in place. The text is remembered on the action itself; an empty Text takes the
// earlier one away and adds nothing.
void SetFileSecondary(QAction* Action, const QString& Text) {
    const QString previous = Action->property(FileSecondaryProperty).toString();
    if (previous == Text)
        return;
    QStringList secondary = ActionSecondaryShortCuts(Action);
    if (!previous.isEmpty())
        secondary.removeOne(previous);
    if (!Text.isEmpty() && !secondary.contains(Text))
        secondary.append(Text);
    SetActionSecondaryShortCuts(Action, secondary);
    Action->setProperty(FileSecondaryProperty, Text);
}

// The key a file text gives an action. The text parser reads "/" as the main keyboard's key;
// the same text kept as a secondary shortcut lets the keypad's divide key run the action too
// (the router matches "/" in a secondary text with either key).
void ApplyShortcutText(QAction* Action, const QString& Text) {
    // A result of 0 means no key; LoadKeyboardShortcuts passes an empty text to take a command's
    // key away.
    quint16 shortCut = EasyTextToShortCut(Text);
    QString secondary;
    if (shortCut != 0 && Text.endsWith(u'/')) {
        // The low byte of a shortcut is the key and the high byte its modifiers, so this keeps the
        // modifiers and changes only the key to the main keyboard's slash.
        const quint16 mainSlash = quint16((shortCut & 0xFF00) | vkOem2);
        // Turning the new key back into text guards the change: for "Ctrl+/" it is made only if
        // Ctrl with the main slash is written exactly like that. Otherwise the key stays as the
        // parser gave it and there is no secondary text.
        if (EasyShortCutToText(mainSlash) == Text) {
            shortCut = mainSlash;
            secondary = Text;
        }
    }
    SetActionShortCut(Action, shortCut);
    SetFileSecondary(Action, secondary);
}

// The secondary text is cleared along with the key, or a "/" key from an earlier load would go on
// running the command after the file stopped naming it.
void ApplyDefault(QAction* Action) {
    SetActionShortCut(Action, ActionDefaultShortCut(Action));
    SetFileSecondary(Action, QString());
}

// Decides what may be written to "ShortcutChanges". This is wider than IsListedShortcutAction:
// names that do not begin with "Act", such as "Bookmark0Act" and "CopyMirror", pass here too.
bool IsShortcutFileAction(const QString& Name) {
    return !Name.isEmpty() && !Name.startsWith(QLatin1String("ActAIClaudeCode"));
}

// The items carry no insert function, since a macro is played through RunMacroByKey with its title
// and key. Macros without a key are left out.
QList<TKBShortcutItem> DefaultMacroItems() {
    QList<TKBShortcutItem> items;
    for (const TRecMacrosSignature& s : MacrosStore().ReadMacrosTitles())
        if (s.Sh != 0)
            items.append({quint16(s.Sh), s.Name, {}});
    return items;
}

// A hook that is not set gives an empty value: no items for a list, false for HasActiveDocument.
// With HasActiveDocument unset, snippets and macros therefore do not run.
template <typename T> T Call(const std::function<T()>& Hook) {
    return Hook ? Hook() : T();
}

QString HolderText(const TKBShortcutData& Data) {
    QString text;
    switch (Data.AssignedType) {
    case kbsSnippet:
    case kbsLibrary:
        text = QStringLiteral("The specified key combination is already assigned to the snippet "
                              "\"%1\".\r\n\r\nPlease enter a different key combination.");
        break;
    case kbsMacro:
        text = QStringLiteral("The specified key combination is already assigned to the macro "
                              "\"%1\".\r\n\r\nPlease enter a different key combination.");
        break;
    case kbsAction:
        text = QStringLiteral("The specified key combination is already assigned to the command "
                              "\"%1\".\r\n\r\nPlease enter a different key combination.");
        break;
    }
    // Description already has the prefix given by BuildKBShortcutList, so a snippet from the
    // JavaScript source is named as "JavaScript - " and its title.
    return text.arg(Data.Description);
}

} // namespace

// The snippet sources are not set here; they can be filled in through the reference that
// KBShortcutSources returns. The macros, the commands and the way a macro is run have working
// defaults.
TKBShortcutSources DefaultKBShortcutSources() {
    TKBShortcutSources s;
    s.Macros = DefaultMacroItems;
    s.Actions = [] {
        // As long as there is no command table, the answer is an empty list rather than a failure.
        TDataActions* table = DataActions();
        return table ? table->AllActions() : QList<QAction*>();
    };
    s.HasActiveDocument = [] { return ChildFormManager->ActiveChild() != nullptr; };
    s.RunMacroByKey = RunMacroByShortcut;
    return s;
}

// One set for the whole program, made at the first call. A hook changed through the reference is
// used from the next call on, but a registry already built keeps its old entries until it is built
// again or cleared.
TKBShortcutSources& KBShortcutSources() {
    static TKBShortcutSources sources = DefaultKBShortcutSources();
    return sources;
}

QList<QAction*> KBShortcutActions() {
    return Call(KBShortcutSources().Actions);
}

// The name must match exactly, upper and lower case included. The result is null when the source
// has no such action, so test it before use.
QAction* FindShortcutAction(const QString& Name) {
    for (QAction* action : KBShortcutActions())
        if (action->objectName() == Name)
            return action;
    return nullptr;
}

// Lets the table ask whether a key is in use by a snippet, a macro or a command. The question may
// build the registry first, which in turn reads the actions of the command source.
void BindShortcutsToCommandTable(TDataActions& Table) {
    Table.IsShortCutTaken = [](quint16 ShortCut) {
        TKBShortcutData data;
        return FindKBShortcut(ShortCut, data);
    };
}

// When set, this answers in place of the message box, and AskKBShortcut opens no window.
TKBShortcutAsk KBShortcutAsk;

QMessageBox::StandardButton AskKBShortcut(const QString& Caption, const QString& Text,
                                          QMessageBox::Icon Icon,
                                          QMessageBox::StandardButtons Buttons) {
    if (KBShortcutAsk)
        return KBShortcutAsk(Caption, Text, Icon, Buttons);
    QMessageBox box(Icon, Caption, Text, Buttons, QApplication::activeWindow());
    return QMessageBox::StandardButton(box.exec());
}

QString KeyboardFileName() {
    if (!GKeyboardFileName.isEmpty())
        return GKeyboardFileName;
    QString folder = SettingsFolder();
    if (folder.isEmpty())
        return QString(); // before the folders are known: no file, not one in the work folder
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("keyboard.ini");
}

// An empty name goes back to "keyboard.ini" in the settings folder. Nothing is read here: the
// actions keep their keys until the next LoadKeyboardShortcuts.
void SetKeyboardFileName(const QString& FileName) {
    GKeyboardFileName = FileName;
}

// Decides which commands get a line in the "Shortcuts" snapshot. The exclusion tests the beginning
// of the name, so longer names that start the same way are left out as well.
bool IsListedShortcutAction(const QString& Name) {
    return Name.startsWith(QLatin1String("Act")) &&
           !Name.startsWith(QLatin1String("ActAIClaudeCode"));
}

// The names are put into a set at the first call, so that a load, which may ask once for each
// action, does not walk the whole table every time.
bool IsFullFileShortcutAction(const QString& Name) {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* n : FullFileActionNames)
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names.contains(Name);
}

void LoadKeyboardShortcuts() {
    // The move of Ctrl+` is written back once a run, not after every visit of the dialog.
    static bool versionRunDone = false;
    const bool firstRun = FirstRunOfVersion && !versionRunDone;
    LoadKeyboardShortcuts(KBShortcutActions(), firstRun);
    // This is set even when there was no file or the write failed, so the move is tried at most
    // once in a run.
    versionRunDone = versionRunDone || firstRun;
}

// One section is chosen for the whole file. From a changes file, a command without a line gets its
// default. From a full file, a command without a line loses its key if it is in
// FullFileActionNames and gets its default if not. When there is no file or it cannot be read, no
// action is touched and each keeps the key it has.
void LoadKeyboardShortcuts(const QList<QAction*>& Actions, bool FirstRun) {
    const QString fileName = KeyboardFileName();
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists() || !info.isFile())
        return;
    std::unique_ptr<TMemDataFile> file;
    try {
        file = std::make_unique<TMemDataFile>(fileName);
    } catch (const EProgramError&) {
        return; // an unreadable file is as good as none: the defaults hold
    }
    // This has to be decided before the migration, which may edit "Shortcuts" and so change the
    // digest that the test compares.
    bool changes = IsChangesFile(*file);
    if (FirstRun) {
        MigrateGotoAnything(*file, SectionShortcuts);
        if (changes) {
            MigrateGotoAnything(*file, SectionChanges);
            // The migration may have changed the snapshot, so the digest is renewed to match it. A
            // full file must not be stamped: the next load would then take its keys from
            // "ShortcutChanges" instead of "Shortcuts".
            StampChangesFile(*file);
        }
        try {
            file->UpdateFile();
        } catch (const EProgramError&) {
            // The keys below still apply; the move is tried again on the next start.
        }
    }
    const QString section = changes ? SectionChanges : SectionShortcuts;
    for (QAction* action : Actions) {
        const QString name = action->objectName();
        if (name.isEmpty())
            continue;
        // Take a section whose only line is "ActFind=F7". In a changes file it gives ActFind F7
        // and every other named action its default. In a full file it also takes the key from
        // ActReplace, which is in the table but has no line, while a command added to the program
        // later keeps its default.
        if (file->ValueExists(section, name))
            ApplyShortcutText(action, file->ReadString(section, name));
        else if (!changes && IsFullFileShortcutAction(name))
            ApplyShortcutText(action, QString());
        else
            ApplyDefault(action);
    }
}

// Writes both forms of the file from the same keys. KeyOf lets a caller save keys that are not set
// on the actions yet; without it the actions' own keys are written. An EProgramError, from an
// unknown settings folder or from a failed write, goes on to the caller.
void WriteKeyboardShortcuts(const QList<QAction*>& Actions,
                            const std::function<quint16(QAction*)>& KeyOf) {
    const QString fileName = KeyboardFileName();
    if (fileName.isEmpty())
        throw EProgramError(QStringLiteral("The settings folder is not known yet."));
    TMemDataFile file(fileName);
    // The old lines go first, or a command that lost its key or went back to its default would
    // keep a stale one. Other sections of the file are not touched.
    file.EraseSection(SectionShortcuts);
    file.EraseSection(SectionChanges);
    file.EraseSection(SectionMark);
    for (QAction* action : Actions) {
        const QString name = action->objectName();
        const quint16 key = KeyOf ? KeyOf(action) : ActionShortCut(action);
        if (IsListedShortcutAction(name) && key != 0)
            file.WriteString(SectionShortcuts, name, EasyShortCutToText(key));
    }
    for (QAction* action : Actions) {
        const QString name = action->objectName();
        const quint16 key = KeyOf ? KeyOf(action) : ActionShortCut(action);
        // A key equal to the default gets no line, so the command follows its default. A key that
        // was taken away does get one, because 0 differs from the default; without that line the
        // next load would bring the default back.
        if (IsShortcutFileAction(name) && key != ActionDefaultShortCut(action))
            file.WriteString(SectionChanges, name, EasyShortCutToText(key));
    }
    StampChangesFile(file);
    // The folder has to exist before UpdateFile can write into it.
    CreateDirPath(QFileInfo(fileName).absolutePath());
    file.UpdateFile();
}

// Collects the keys from the sources in a fixed order, and that order settles who is reported for
// a key used twice: a snippet before a macro, a macro before a command. Entries without a key are
// left out.
void BuildKBShortcutList() {
    TKBShortcutSources& s = KBShortcutSources();
    QList<TKBShortcutData> list;
    const auto addItems = [&list](const QList<TKBShortcutItem>& Items, TKBShortcutType Type,
                                  const QString& Prefix) {
        // A macro gets an empty function even if its source gave one, because ExecuteKBShortcut
        // plays macros through RunMacroByKey and does not look at Link for them.
        for (const TKBShortcutItem& item : Items)
            if (item.Shortcut != 0)
                list.append({item.Shortcut, Type, Prefix + item.Title,
                             Type == kbsMacro ? std::function<void()>() : item.Insert});
    };
    addItems(Call(s.JavaScriptSnippets), kbsSnippet, QStringLiteral("JavaScript - "));
    addItems(Call(s.PhpSnippets), kbsSnippet, QStringLiteral("PHP - "));
    addItems(Call(s.LibrarySnippets), kbsLibrary, QString());
    // Macros must go without a prefix: their Description is handed to RunMacroByKey as the title
    // to find the macro by.
    addItems(Call(s.Macros), kbsMacro, QString());
    for (QAction* action : Call(s.Actions)) {
        const quint16 key = ActionShortCut(action);
        // Commands are listed so that their keys are found as taken; ExecuteKBShortcut passes over
        // them. Names that do not begin with "Act", "CopyMirror" for one, stay out of the
        // registry.
        if (key != 0 && action->objectName().startsWith(QLatin1String("Act")))
            list.append({key, kbsAction, ActionCaptionText(action), {}});
    }
    // The new list is built aside and put in place at the end, so the sources' functions run while
    // the old one is still whole.
    GShortcuts = std::move(list);
    GShortcutsBuilt = true;
}

// A list once built is not checked against the sources again. After a snippet, macro or command
// gets another key, call BuildKBShortcutList or ClearKBShortcutList, or lookups go on answering
// from the old keys.
void EnsureKBShortcutList() {
    if (!GShortcutsBuilt)
        BuildKBShortcutList();
}

// Resetting the flag makes the next lookup build the list anew; emptying the list alone would
// leave every key looking free.
void ClearKBShortcutList() {
    GShortcuts.clear();
    GShortcutsBuilt = false;
}

// Returns the registry as it stands and does not build it, so call EnsureKBShortcutList first. The
// reference is to the live list, which a rebuild replaces.
const QList<TKBShortcutData>& KBShortcutList() {
    return GShortcuts;
}

// Builds the registry if need be and copies the first entry with the key into Data. A key of 0
// means none and is not found. When nothing is found, Data is left as it was.
bool FindKBShortcut(quint16 Shortcut, TKBShortcutData& Data) {
    if (Shortcut == 0)
        return false;
    EnsureKBShortcutList();
    for (const TKBShortcutData& d : GShortcuts)
        if (d.Shortcut == Shortcut) {
            Data = d;
            return true;
        }
    return false;
}

// Besides answering, this tells the user who holds the key. It does not know who is asking, so a
// key held by the very command being edited counts as taken too. A key of 0 counts as free.
bool CheckKBShortcutFree(quint16 Shortcut) {
    TKBShortcutData data;
    if (!FindKBShortcut(Shortcut, data))
        return true;
    AskKBShortcut(AppTitle, HolderText(data), QMessageBox::Information, QMessageBox::Ok);
    return false;
}

// Runs the snippets and macros bound to the key, in registry order, and tells whether one of them
// ran. On false the router goes on to look for a command with the same key.
bool ExecuteKBShortcut(quint16 Shortcut) {
    if (Shortcut == 0)
        return false;
    EnsureKBShortcutList();
    TKBShortcutSources& s = KBShortcutSources();
    // A copy: an inserted snippet or a macro may rebuild the registry under the loop.
    const QList<TKBShortcutData> entries = GShortcuts;
    bool result = false;
    for (const TKBShortcutData& e : entries) {
        if (e.Shortcut != Shortcut)
            continue;
        switch (e.AssignedType) {
        case kbsSnippet:
        case kbsLibrary:
            // The document is asked for again at each entry, since the one before may have closed
            // it. Returning result instead of false keeps the key used up if an earlier entry has
            // already run.
            if (!Call(s.HasActiveDocument) || !e.Link)
                return result;
            e.Link();
            result = true;
            break;
        case kbsMacro:
            if (!Call(s.HasActiveDocument))
                return result;
            // One that ran stays run: a later macro that cannot play must not hand the key on
            // to the commands as well.
            if (s.RunMacroByKey && s.RunMacroByKey(e.Description, Shortcut))
                result = true;
            break;
        // A command's key is left to the router, which looks through the actions itself when
        // nothing here took the key.
        case kbsAction:
            break;
        }
    }
    return result;
}

// Plays a stored macro in the active document's editor. False means that nothing was played: there
// is no editor, it is already busy with a macro, or the macro could not be read.
bool RunMacroByShortcut(const QString& Title, quint16 Shortcut) {
    TChildForm* child = ChildFormManager->ActiveChild();
    TEasyEdit* editor = child ? child->Editor() : nullptr;
    TCustomEasyEditSource* source = editor ? editor->EditSource() : nullptr;
    if (!source || source->MacroState() != csNoAction)
        return false;
    QString title = Title;
    bool saveAfter = false;
    // With a title the macro is looked up by name and the key is given as -1; with an empty title
    // the key itself is given. The steps are read into the editor's own macro list, which is why
    // the state is tested first: a macro being recorded or played uses it.
    if (!MacrosStore().ReadMacro(title, title.isEmpty() ? int(Shortcut) : -1, saveAfter,
                                 source->MacroList()))
        return false;
    TMacroSettings& settings = MacroSettings();
    PlayMacroRepeated(*editor, settings.giMacroRunTimes, !settings.gbMacroRunTimes);
    if (saveAfter) {
        // The save goes through the command, so it follows the same path as the menu's. If the
        // command is greyed the document stays unsaved, and the macro still counts as run.
        QAction* save = FindShortcutAction(QStringLiteral("ActFileSave"));
        if (save && save->isEnabled())
            save->trigger();
    }
    settings.gsMacroLastUsed = title;
    return true;
}

// The kind is kept on the widget itself, so nothing has to be taken off a list when the widget is
// destroyed.
void SetShortcutFormKind(QWidget* Widget, TShortcutFormKind Kind) {
    Widget->setProperty(FormKindProperty, int(Kind));
}

// The property decides whenever it is set, even to sfkNone, so a widget with one of the names
// below can be opted out. Without the property the object name must match exactly.
TShortcutFormKind ShortcutFormKind(const QWidget* Widget) {
    if (!Widget)
        return sfkNone;
    const QVariant kind = Widget->property(FormKindProperty);
    if (kind.isValid())
        return TShortcutFormKind(kind.toInt());
    static const struct {
        const char* Name;
        TShortcutFormKind Kind;
    } names[] = {{"SqlBrowser", sfkSqlBrowser},
                 {"FindDialog", sfkFindDialog},
                 {"FindInFilesDialog", sfkFindInFilesDialog},
                 {"GotoAnything", sfkGotoAnything},
                 {"AIPrompt", sfkAIPrompt},
                 {"FindBar", sfkFindBar},
                 {"FindInFilesBar", sfkFindInFilesBar}};
    const QString name = Widget->objectName();
    for (const auto& n : names)
        if (name == QLatin1String(n.Name))
            return n.Kind;
    return sfkNone;
}

// Enter counts with any modifiers. The others count only with Ctrl alone, so Ctrl+Z is an editing
// key and Shift+Ctrl+Z is not. Bits of Shift beyond the three modifier flags are ignored.
bool IsEditingKey(quint16 Key, int Shift) {
    if (Key == vkReturn)
        return true;
    if ((Shift & (ssShiftFlag | ssAltFlag | ssCtrlFlag)) != ssCtrlFlag)
        return false;
    switch (Key) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case vkInsert:
        return true;
    default:
        return false;
    }
}

// Answers for the window and the focus of this moment; the router calls the other form with the
// window and the control that got the key.
bool CanHandleMainShortcut(quint16 Key, int Shift) {
    return CanHandleMainShortcut(Key, Shift, QApplication::activeWindow(),
                                 QApplication::focusWidget());
}

// Whether the main window's commands may have a key. The SQL browser gives up none. Elsewhere only
// the editing keys are in question: in the find dialog F5 is allowed and Ctrl+C is refused, so
// that its text box can copy.
bool CanHandleMainShortcut(quint16 Key, int Shift, const QWidget* ActiveForm,
                           const QWidget* Focused) {
    const TShortcutFormKind formKind = ShortcutFormKind(ActiveForm);
    if (formKind == sfkSqlBrowser)
        return false;
    if (!IsEditingKey(Key, Shift))
        return true;
    // The bars and the boxes drawn over the main window (Go to Anything, the AI prompt) are
    // parts of it: their text boxes keep the editing keys as a dialog's do.
    for (const QWidget* w = Focused; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        switch (ShortcutFormKind(w)) {
        case sfkFindBar:
        case sfkFindInFilesBar:
        case sfkGotoAnything:
        case sfkAIPrompt:
            return false;
        default:
            break;
        }
    }
    // The form is asked as well, since the focus may be null or outside it. The two find dialogs
    // are recognised only here, not in the walk above.
    switch (formKind) {
    case sfkFindDialog:
    case sfkFindInFilesDialog:
    case sfkGotoAnything:
    case sfkAIPrompt:
        return false;
    default:
        break;
    }
    // A modal form keeps its editing keys whatever its kind is. With no active form at all, the
    // key is allowed.
    return !(ActiveForm &&
             (ActiveForm->isModal() || ActiveForm == QApplication::activeModalWidget()));
}
