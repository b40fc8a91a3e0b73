/*
 * Loads the user's lists (recent files and folders, tools, browsers, dialog types, web links and
 * the like) and the program's own definition files into one shared TEnvironment, and writes the
 * user's lists back. The Rules table drives both directions: Load reads a list through its rule,
 * falls back to the rule's default when the key is missing and turns portable paths into usable
 * ones, and Save does the reverse on a copy. FRead links the two, so Load has to run before Save:
 * a list whose reading failed is skipped by the save and its stored form survives. Auto-replace
 * stands outside the table because it has a file of its own, with the store only as a fallback.
 * The menu helpers at the end fill menus from such lists or from a folder.
 */
#include "shell/environment.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QThread>

#include <exception>

namespace {

// How the paths of a list are stored portably.
enum TPathKind { pkNone, pkEntries, pkValues, pkTools };

// How a list is kept in the store and where its defaults come from.
struct TListRule {
    TEnvironment::TStoredList Id;
    const char* SubKey;
    bool Values; // name=value list, else numbered
    // Only permits the settings file; the file is used when the program also runs in portable mode
    // or, for loading, in an import run.
    bool SettingsFile;
    TPathKind Paths;
    // A function instead of a member pointer, because the two dialog type lists are reached
    // without the object.
    QStringList& (*Ref)(TEnvironment&);
    // The list of a first start; may throw when a data file cannot be read.
    void (*Default)(QStringList&);
};

QString DataFile(const char* Name) {
    return ProgramFolder() + QStringLiteral("data/") + QLatin1String(Name);
}

// The lines of a section of a program data file; a missing file gives none. Throws when the
// file exists but cannot be read.
QStringList DataSection(const char* File, const char* Section) {
    QStringList Lines;
    const QString Name = DataFile(File);
    if (!QFileInfo::exists(Name))
        return Lines;
    TMemDataFile Data(Name);
    Data.ReadSectionValues(QLatin1String(Section), Lines);
    return Lines;
}

void NoDefault(QStringList& List) {
    List.clear();
}

void DefaultFolderMappings(QStringList& List) {
    List = QStringList{QStringLiteral("/var/www/html/=http://localhost/")};
}

void DefaultTools(QStringList& List) {
    List = QStringList{DefaultExternalTool()};
}

void DefaultBrowsers(QStringList& List) {
    List.clear();
    QString Ie, Firefox, Opera, Edge, Chrome;
    FindBrowserPaths(Ie, Firefox, Opera, false, Edge, Chrome);
    // The order here is the order of the resulting list. A browser without a path is left out, so
    // with only Firefox found at /usr/bin/firefox the list is the single line "Mozilla
    // Firefox=/usr/bin/firefox".
    const std::pair<const char*, const QString*> Found[] = {{"Edge", &Edge},
                                                            {"Mozilla Firefox", &Firefox},
                                                            {"Opera", &Opera},
                                                            {"Google Chrome", &Chrome}};
    for (const auto& [Caption, Path] : Found)
        if (!Path->isEmpty())
            List.append(QLatin1String(Caption) + QLatin1Char('=') + *Path);
}

void DefaultOpenTypes(QStringList& List) {
    List = DataSection("localizable.dat", "DefaultOpenFilter");
}

void DefaultSaveTypes(QStringList& List) {
    List = DataSection("localizable.dat", "DefaultSaveFilter");
}

void DefaultWebLinks(QStringList& List) {
    List = DataSection("localizable.dat", "DefaultWebLinks");
}

void DefaultCssPreview(QStringList& List) {
    List.clear();
    const QString Page = DataFile("preview/default.htm");
    // isFile also turns down a folder of that name; the list then stays empty.
    if (QFileInfo(Page).isFile())
        List.append(Page);
}

// In load order.
const TListRule Rules[] = {
    {TEnvironment::slRecentFiles, "MRU\\Files", false, false, pkEntries,
     [](TEnvironment& E) -> QStringList& { return E.RecentFiles; }, NoDefault},
    {TEnvironment::slRecentFolders, "MRU\\Folders", false, false, pkEntries,
     [](TEnvironment& E) -> QStringList& { return E.RecentFolders; }, NoDefault},
    {TEnvironment::slFolderMappings, "Tools\\Folder Mappings", true, true, pkEntries,
     [](TEnvironment& E) -> QStringList& { return E.FolderMappings; }, DefaultFolderMappings},
    {TEnvironment::slExternalTools, "Tools\\Programs", true, false, pkTools,
     [](TEnvironment& E) -> QStringList& { return E.ExternalTools; }, DefaultTools},
    {TEnvironment::slBrowsers, "Tools\\Browsers", false, false, pkValues,
     [](TEnvironment& E) -> QStringList& { return E.Browsers; }, DefaultBrowsers},
    {TEnvironment::slOpenDialogTypes, "Files\\Open Dialog Types", false, true, pkNone,
     [](TEnvironment&) -> QStringList& { return OpenDialogTypes; }, DefaultOpenTypes},
    {TEnvironment::slSaveDialogTypes, "Files\\Save Dialog Types", false, true, pkNone,
     [](TEnvironment&) -> QStringList& { return SaveDialogTypes; }, DefaultSaveTypes},
    {TEnvironment::slCssPreviewPages, "Tools\\CSS Preview", false, false, pkEntries,
     [](TEnvironment& E) -> QStringList& { return E.CssPreviewPages; }, DefaultCssPreview},
    {TEnvironment::slUrlHistory, "MRU\\URLs", false, true, pkNone,
     [](TEnvironment& E) -> QStringList& { return E.UrlHistory; }, NoDefault},
    {TEnvironment::slWebLinks, "Web Links", false, true, pkNone,
     [](TEnvironment& E) -> QStringList& { return E.WebLinks; }, DefaultWebLinks},
};

// Gives null for an id without a rule, which is the case for slAutoReplace. Load dereferences the
// result unchecked, so each id it passes must have an entry in Rules.
const TListRule* RuleOf(TEnvironment::TStoredList List) {
    for (const TListRule& Rule : Rules)
        if (Rule.Id == List)
            return &Rule;
    return nullptr;
}

const char* const AutoReplaceKey = "Editor\\Auto Replace";

QString KeyPath(const char* SubKey) {
    return SettingsRootPath + QLatin1String(SubKey);
}

enum class TReadResult { Read, Missing, Failed };

// Reads a stored list, telling a missing key (the defaults apply) from one that exists but
// could not be read.
TReadResult ReadStoreList(QStringList& List, const QString& Key, bool Values, bool Escape,
                          bool UseFile) {
    // Escape matters to name=value lists only; the loader of numbered lists does not take it.
    const bool Ok = Values ? LoadValuesFromStore(List, Key, Escape, UseFile)
                           : LoadStringsFromStore(List, Key, UseFile);
    if (Ok)
        return TReadResult::Read;
    // The loaders report a plain false for both cases, so the key itself is tried next: one that
    // opens although its list did not load means Failed, one that does not open means Missing.
    // What a failed load may have left in the list is dropped first.
    List.clear();
    try {
        TRegistryAPI Store(UseFile);
        Store.SetRootKey(HKEY_CURRENT_USER);
        return Store.OpenKey(Key, false) ? TReadResult::Failed : TReadResult::Missing;
    } catch (...) {
        // An exception must not count as Missing: the defaults would be taken for the user's list,
        // and the next save would write them over the stored one.
        return TReadResult::Failed;
    }
}

// The counterpart of PathsToStore. A new path kind needs a case in both, else a list would be
// converted in one direction only.
void PathsFromStore(QStringList& List, TPathKind Kind) {
    switch (Kind) {
    case pkNone:
        break;
    case pkEntries:
        PathsFromPortable(List, false);
        break;
    case pkValues:
        PathsFromPortable(List, true);
        break;
    case pkTools:
        ToolPathsFromPortable(List);
        break;
    }
}

void PathsToStore(QStringList& List, TPathKind Kind) {
    switch (Kind) {
    case pkNone:
        break;
    case pkEntries:
        PathsToPortable(List, false);
        break;
    case pkValues:
        PathsToPortable(List, true);
        break;
    case pkTools:
        ToolPathsToPortable(List);
        break;
    }
}

void LogReadError(const QString& What, const QString& Reason) {
    qWarning("%s could not be read: %s", qPrintable(What), qPrintable(Reason));
}

// Runs one reading step; an exception leaves its list unread and is logged.
template <typename F> bool Guarded(const QString& What, F&& Step) {
    // The step's own result is passed on, so a step that returns false and one that throws look
    // the same to the caller. Only the exception is logged here; a step that returns false logs
    // its own reason.
    try {
        return Step();
    } catch (const std::exception& E) {
        LogReadError(What, QString::fromUtf8(E.what()));
    } catch (...) {
        LogReadError(What, QStringLiteral("unknown error"));
    }
    return false;
}

// The lines of a text file beside the program, when it exists.
void ReadDefinitionLines(QStringList& List, const char* File) {
    List.clear();
    LoadStringsIfExists(List, DataFile(File));
}

void ReadNewDocTypes(std::vector<TNewDocType>& Types) {
    Types.clear();
    const QString Name = DataFile("newdoc.ini");
    if (!QFileInfo::exists(Name))
        return;
    TMemDataFile Data(Name);
    QStringList Sections;
    // The lines of "%types" are themselves section names: a line "Page" there makes the loop read
    // Description, Template and Extension from the section "Page". The menu of types therefore
    // follows the order of "%types", not that of the sections.
    Data.ReadSectionValues(QStringLiteral("%types"), Sections);
    for (const QString& Section : std::as_const(Sections)) {
        if (Section.trimmed().isEmpty())
            continue;
        TNewDocType Type;
        Type.Name = Section;
        Type.Description =
            Data.ReadString(Section, QStringLiteral("Description"), QStringLiteral("Document"));
        Type.Template = Data.ReadString(Section, QStringLiteral("Template"));
        Type.Extension = Data.ReadString(Section, QStringLiteral("Extension"));
        Types.push_back(Type);
    }
}

// Qt takes a single "&" in an action's text as the mark of a shortcut letter and shows "&&" as one
// "&", so "R&D" has to go in as "R&&D".
QString MenuText(const QString& Text) {
    QString Escaped = Text;
    Escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return Escaped;
}

} // namespace

QString EnvironmentListKey(TEnvironment::TStoredList List) {
    if (List == TEnvironment::slAutoReplace)
        return KeyPath(AutoReplaceKey);
    const TListRule* Rule = RuleOf(List);
    return Rule ? KeyPath(Rule->SubKey) : QString();
}

bool EnvironmentListInSettingsFile(TEnvironment::TStoredList List) {
    if (List == TEnvironment::slAutoReplace)
        return true;
    const TListRule* Rule = RuleOf(List);
    return Rule && Rule->SettingsFile;
}

// Load and SaveAutoReplace both take the path from here, so what is saved is what the next start
// reads.
QString AutoReplaceFileName() {
    return UserSettingsFolder() + QStringLiteral("autoreplace.dat");
}

// The value after "1=" is comma text with the caption, the command and its parameters as items 0,
// 1 and 2, the order in which ReplaceOldDefaultTool compares them.
QString DefaultExternalTool() {
    // No option for the folder: terminals differ in it (xterm has none); the tool is started in
    // the document's folder instead.
    return QStringLiteral("1=\"Terminal\",x-terminal-emulator,\"\"");
}

namespace {

// The terminal entry earlier versions stored as the default, which fails with terminals that
// lack the option; it becomes today's default.
void ReplaceOldDefaultTool(QStringList& List) {
    for (QString& entry : List) {
        // Everything after the first "=", since the parameters may hold one too: from
        // 1="Terminal",x-terminal-emulator,"--working-directory=%dir" a plain second section would
        // end at "--working-directory" and the comparison of item 2 would fail. All parts must
        // match, so an entry the user has renamed or changed is kept.
        const QString value = entry.section(u'=', 1, -1);
        if (entry.section(u'=', 0, 0) == QLatin1String("1") &&
            GetCommaTextItem(value, 0) == QLatin1String("Terminal") &&
            GetCommaTextItem(value, 1) == QLatin1String("x-terminal-emulator") &&
            GetCommaTextItem(value, 2) == QLatin1String("--working-directory=%dir"))
            entry = DefaultExternalTool();
    }
}

} // namespace

void TEnvironment::Load() {
    // Starts each list as unread, so that a flag from an earlier Load cannot let Save write a list
    // that this one failed to read.
    for (bool& Read : FRead)
        Read = false;
    // Save looks at PortableMode alone. In an import run outside portable mode the lists are thus
    // read from the settings file but saved without it.
    const bool FileLists = PortableMode || ImportRun;

    // Every list on its own: one that cannot be read must not keep the others from being read
    // (and then written back empty at the next save).
    const auto LoadRule = [&](const TListRule& Rule) {
        QStringList& List = Rule.Ref(*this);
        FRead[Rule.Id] = Guarded(QLatin1String(Rule.SubKey), [&] {
            const bool UseFile = Rule.SettingsFile && FileLists;
            const TReadResult Result =
                ReadStoreList(List, KeyPath(Rule.SubKey), Rule.Values, false, UseFile);
            if (Result == TReadResult::Failed) {
                LogReadError(QLatin1String(Rule.SubKey),
                             QStringLiteral("the settings store failed; it is left as stored"));
                return false;
            }
            // A missing key still counts as read: the defaults become the user's list and are
            // written at the next save. A default that throws ends in Guarded instead, and the
            // list stays unread.
            if (Result == TReadResult::Missing)
                Rule.Default(List);
            // Quoting comes first so that the comparison with the old default sees entries in
            // their quoted form. Both steps precede the path conversion and run on the default
            // list as well.
            if (Rule.Id == slExternalTools) {
                QuoteLegacyToolEntries(List);
                ReplaceOldDefaultTool(List);
            }
            PathsFromStore(List, Rule.Paths);
            return true;
        });
        // An exception can leave the list half filled. It is emptied for this run, while the false
        // flag keeps Save from storing that emptiness.
        if (!FRead[Rule.Id])
            List.clear();
    };

    LoadRule(*RuleOf(slRecentFiles));
    LoadRule(*RuleOf(slRecentFolders));
    if (!Guarded(QStringLiteral("data/newdoc.ini"), [&] {
            ReadNewDocTypes(NewDocTypes);
            return true;
        }))
        NewDocTypes.clear();
    // Cleared ahead of the guarded step, so a missing or unreadable misc.ini leaves no entries
    // from an earlier Load.
    Doctypes.clear();
    Encodings.clear();
    CommonStyles.clear();
    Guarded(QStringLiteral("data/misc.ini"), [&] {
        const QString Name = DataFile("misc.ini");
        if (!QFileInfo::exists(Name))
            return true;
        const TMemDataFile Misc(Name);
        Misc.ReadSectionValues(QStringLiteral("Doctype"), Doctypes);
        Misc.ReadSectionValues(QStringLiteral("Encoding"), Encodings);
        Misc.ReadSectionValues(QStringLiteral("Styles"), CommonStyles);
        return true;
    });
    Guarded(QStringLiteral("data/mldefs/html.dat"), [&] {
        ReadDefinitionLines(HTMLSpecList, "mldefs/html.dat");
        return true;
    });
    LoadRule(*RuleOf(slFolderMappings));

    // Auto-replace: the file of the settings folder; the store's copy only when there is no
    // file. A file that is there but cannot be read is no reason to take the older copy.
    FRead[slAutoReplace] = Guarded(QStringLiteral("autoreplace.dat"), [&] {
        AutoReplace.clear();
        const QFileInfo File(AutoReplaceFileName());
        // exists() follows a link and is false when its target is gone. Without the second test a
        // broken link would pass for "no file" and the store's older copy would be taken.
        if (File.exists() || File.isSymLink()) {
            TEncodingPtr Encoding;
            bool Recognised = false;
            AutoReplace =
                SplitTextLines(DecodeTextFile(AutoReplaceFileName(), Encoding, Recognised, false));
            // A null QString equals an empty one, so this removes every empty line; a line of
            // blanks stays.
            AutoReplace.removeAll(QString());
            return true;
        }
        // Unlike the lists with rules, a missing key brings no default here: the list stays empty
        // and counts as read, so the next save creates the file.
        const TReadResult Result =
            ReadStoreList(AutoReplace, KeyPath(AutoReplaceKey), true, true, FileLists);
        return Result != TReadResult::Failed;
    });
    if (!FRead[slAutoReplace])
        AutoReplace.clear();

    LoadRule(*RuleOf(slExternalTools));
    LoadRule(*RuleOf(slBrowsers));
    LoadRule(*RuleOf(slOpenDialogTypes));
    LoadRule(*RuleOf(slSaveDialogTypes));
    Guarded(QStringLiteral("data/cssdefs/css.dat"), [&] {
        ReadDefinitionLines(CSSSpecList, "cssdefs/css.dat");
        return true;
    });
    LoadRule(*RuleOf(slCssPreviewPages));
    LoadRule(*RuleOf(slUrlHistory));
    LoadRule(*RuleOf(slWebLinks));

    // Has to follow the loading of both type lists, as the filters are built from their contents
    // at this moment.
    OpenDialogFilter = BuildDialogFilter(OpenDialogTypes);
    SaveDialogFilter = BuildDialogFilter(SaveDialogTypes);
}

bool TEnvironment::SaveAutoReplace() {
    QString Text;
    for (const QString& Line : std::as_const(AutoReplace))
        Text += Line + QLatin1Char('\n');
    const QByteArray Bytes = Text.toUtf8();
    QString Error;
    // Another program (a backup, a synchronising client) may hold the file for a moment.
    for (FAutoReplaceTries = 1;; ++FAutoReplaceTries) {
        if (WriteFileAtomic(AutoReplaceFileName(), Bytes, false, Error))
            return true;
        // Leaves before the pause, so five tries have four pauses between them: with
        // SaveRetryPause at 100, a lasting failure holds up the calling thread for about 400 ms.
        // FAutoReplaceTries keeps the number of tries made.
        if (FAutoReplaceTries == 5)
            break;
        if (SaveRetryPause > 0)
            QThread::msleep(static_cast<unsigned long>(SaveRetryPause));
    }
    qWarning("%s could not be saved: %s", qPrintable(AutoReplaceFileName()), qPrintable(Error));
    return false;
}

bool TEnvironment::Save() {
    bool Ok = true;
    // Stays 0 when auto-replace is skipped below because it was not read.
    FAutoReplaceTries = 0;
    // An export goes before an import: with both flags set, only the export branch runs. The
    // handler is called before the export mode is set, and both come before the first list is
    // written.
    if (ExportRequested) {
        if (OnPrepareExport)
            OnPrepareExport();
        SetEditorExportMode();
    } else if (ImportRun) {
        ForceRegistryStore = true;
    }

    if (OnCollectSearchHistories)
        OnCollectSearchHistories(SearchHistories);
    {
        TSearchHistories& H = SearchHistories;
        // A copy, because the conversion to portable paths must not reach the history the dialogs
        // go on using.
        QStringList Folders = H.FindDirectory;
        PathsToPortable(Folders, false);
        // An empty history is one the dialog never filled: the stored one stays.
        SaveNonEmptyStringsToStore(Folders, KeyPath("MRU\\FindDirectory"), false,
                                   H.FindDirectoryIndex);
        SaveNonEmptyStringsToStore(H.FindFilter, KeyPath("MRU\\FindFilter"), PortableMode,
                                   H.FindFilterIndex);
        SaveNonEmptyStringsToStore(H.FindInFiles, KeyPath("MRU\\FindInFiles"), PortableMode);
        SaveNonEmptyStringsToStore(H.ReplaceInFiles, KeyPath("MRU\\ReplaceInFiles"), PortableMode);
        SaveNonEmptyStringsToStore(H.Find, KeyPath("MRU\\Find"), PortableMode);
        SaveNonEmptyStringsToStore(H.FindReplace, KeyPath("MRU\\FindReplace"), PortableMode);
    }

    // Cuts the live list, not just the stored copy, so after a save the running program has lost
    // the older addresses too.
    TrimListTo(UrlHistory, MaxUrlHistory);
    for (const TListRule& Rule : Rules) {
        // Not an error: the list was unread and is empty in memory, and writing it would erase
        // what the store still holds. Ok stays as it is.
        if (!FRead[Rule.Id])
            continue;
        // Copied on purpose: PathsToStore rewrites the entries, and the program goes on working
        // with the usable paths after a save.
        QStringList List = Rule.Ref(*this);
        PathsToStore(List, Rule.Paths);
        const bool UseFile = Rule.SettingsFile && PortableMode;
        const QString Key = KeyPath(Rule.SubKey);
        // A failure is only remembered, so the lists after it still get their turn.
        if (!(Rule.Values ? SaveValuesToStore(List, Key, false, UseFile)
                          : SaveStringsToStore(List, Key, UseFile)))
            Ok = false;
    }
    if (FRead[slAutoReplace] && !SaveAutoReplace())
        Ok = false;

    SaveGlobalSettings();
    // Covers the lists with rules and auto-replace; the search histories and the global settings
    // do not enter into the result.
    return Ok;
}

// Compared by exact case, since on a case-sensitive file system "/srv/A.txt" and "/srv/a.txt" are
// two files.
void TEnvironment::AddRecentFile(const QString& FileName) {
    AddToRecentList(RecentFiles, FileName, MaxRecentFiles, Qt::CaseSensitive);
}

void TEnvironment::AddRecentFolder(const QString& Folder) {
    AddToRecentList(RecentFolders, Folder, MaxRecentFolders, Qt::CaseSensitive);
}

void TEnvironment::AddUrl(const QString& Url) {
    // Kept whole while the program runs; the save cuts the list to its limit.
    MoveOrInsertFirst(UrlHistory, Url, Qt::CaseSensitive);
}

TEnvironment& Environment() {
    // Made at the first call and shared from then on; it is empty until LoadEnvironment has run.
    static TEnvironment Env;
    return Env;
}

void LoadEnvironment() {
    Environment().Load();
}

bool SaveEnvironment() {
    return Environment().Save();
}

void LoadStringsMenu(QMenu* Menu, const QStringList& List) {
    if (!Menu)
        return;
    Menu->clear();
    for (qsizetype i = 0; i < List.size(); ++i) {
        const QString& Line = List[i];
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        QAction* Action = Menu->addAction(MenuText(Eq < 0 ? Line : Line.left(Eq)));
        // The action carries the index into List, not the text: with "Opera=/usr/bin/opera" at
        // index 2 the menu shows "Opera" and the data is 2. The menu must be filled again whenever
        // the list changes, or the index points to another entry.
        Action->setData(int(i));
    }
}

void LoadItemsMenu(QMenu* Menu, const QString& Folder, const QString& Mask) {
    if (!Menu)
        return;
    Menu->clear();
    QStringList Names;
    ListFileNames(Names, Folder, Mask);
    Names.sort(Qt::CaseInsensitive);
    for (const QString& Name : std::as_const(Names)) {
        QAction* Action = Menu->addAction(MenuText(Name));
        // The plain name goes into the data, because the action's text has its "&" doubled and
        // would not match the file.
        Action->setData(Name);
    }
}
