#include "plugins/languageapi.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "language/callsignature.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/editortext.h"
#include "language/extlibraries.h"
#include "language/paramhints.h"
#include "language/textscan.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/scriptvalues.h"
#include "plugins/signalobjects.h"
#include "search/projectfolder.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <optional>

namespace {

// The API object of type T that PS's engine was given (one per plug-in, made on first use).
template <typename T> T* ApiObject(TPluginScript& PS) {
    if (T* found = PS.findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new T(&PS);
}

TEasyPopupWindow* ActivePopup() {
    TEasyEdit* e = GetActiveEditor();
    return e ? &e->PopupWindow() : nullptr;
}

// A library name that can stand in the list as a section name and as one "PHP=" line: no line
// break (it would split the line into others), no brackets (a section header) and no "#" (the
// list's separator of several names in one line).
bool UsableLibraryName(const QString& Name) {
    if (Name.trimmed().isEmpty())
        return false;
    for (const QChar c : Name)
        if (c == u'\r' || c == u'\n' || c == u'[' || c == u']' || c == u'#')
            return false;
    return true;
}

QString LibraryDataFolder() {
    return CodeIndexSettings().UserDataFolder + QStringLiteral("library_data/");
}

} // namespace

void RegisterLanguageApiObjects(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    engine.globalObject().setProperty(QStringLiteral("AutoComplete"),
                                      WrapObject(engine, ApiObject<TScriptableAutoComplete>(PS)));
    engine.globalObject().setProperty(QStringLiteral("AutoCompleteLibrary"),
                                      WrapObject(engine, ApiObject<TAutoCompleteLibrary>(PS)));
}

QJSValue TPluginScript::SettingsObject() {
    return WrapObject(Engine(), ApiObject<TEditorSettings>(*this));
}

QJSValue TPluginScript::ProjectSettingsObject() {
    return WrapObject(Engine(), ApiObject<TProjectSettings>(*this));
}

QJSValue TPluginScript::IdeOptionsObject() {
    return WrapObject(Engine(), ApiObject<TIdeOptions>(*this));
}

// ---- settings -----------------------------------------------------------------------------------

int TEditorSettings::TabSize() const {
    return AppSettings.TabSize;
}
bool TEditorSettings::TabsToSpaces() const {
    return AppSettings.TabsToSpaces;
}
int TEditorSettings::BlockIndent() const {
    return AppSettings.BlockIndent;
}
bool TEditorSettings::TabIndent() const {
    return AppSettings.TabIndent;
}
bool TEditorSettings::AutoIndent() const {
    return AppSettings.AutoIndent;
}
bool TEditorSettings::CursorTraverse() const {
    return AppSettings.CursorTraverse;
}
bool TEditorSettings::LeaveTrailSpaces() const {
    return AppSettings.LeaveTrailSpaces;
}
bool TEditorSettings::LegacyWordNavigation() const {
    return ::LegacyWordNavigation;
}
bool TEditorSettings::ShowNewlinesAsHiddenCharacters() const {
    return ::ShowNewlinesAsHiddenCharacters;
}

void TEditorSettings::SetLegacyWordNavigation(bool Value) {
    if (::LegacyWordNavigation == Value)
        return;
    ::LegacyWordNavigation = Value;
    RefreshAllEditors();
}

void TEditorSettings::SetShowNewlinesAsHiddenCharacters(bool Value) {
    if (::ShowNewlinesAsHiddenCharacters == Value)
        return;
    ::ShowNewlinesAsHiddenCharacters = Value;
    RefreshAllEditors();
}

namespace {

// The selected project as the projects' store gives it now; empty without one.
TSearchProject SelectedProject() {
    TSearchProject project;
    if (!LoadCurrentProject(project))
        return TSearchProject();
    return project;
}

} // namespace

QString TProjectSettings::SelectedProjectName() const {
    return SelectedProject().Name;
}
QString TProjectSettings::SelectedProjectRoot() const {
    return SelectedProject().RootFolder;
}
QString TProjectSettings::SelectedProjectFileTypes() const {
    return SelectedProject().FileTypes;
}
QString TProjectSettings::SelectedProjectExcludeFilters() const {
    return SelectedProject().ExcludeFilters.join(u'\r');
}
QString TProjectSettings::SelectedProjectAssetsBrowseDir() const {
    // The window keeps the selected project's browse folder (its root when it names none).
    return SelectedProject().Name.isEmpty() ? QString() : TLarkwell::AssetsBrowseDir;
}

QString TIdeOptions::InterfaceLanguage() const {
    return DataMain() ? DataMain()->InterfaceLanguage() : QStringLiteral("English");
}

// ---- AutoComplete -------------------------------------------------------------------------------

void TScriptableAutoComplete::Clear(const QJSValue& Strings) {
    TEasyPopupWindow* pw = ActivePopup();
    if (!pw)
        return;
    if (QStringList* list = ScriptStringsOf(Strings))
        list->clear();
    pw->CodeStrings.clear();
}

int TScriptableAutoComplete::AddItem(const QJSValue& Strings, const QString& CodeWord,
                                     const QString& Txt) {
    TEasyPopupWindow* pw = ActivePopup();
    QStringList* list = ScriptStringsOf(Strings);
    if (!pw || !list)
        return -1;
    QStringList& codes = pw->CodeStrings;
    int i = 0;
    while (i < codes.size() && codes[i].compare(CodeWord, Qt::CaseSensitive) < 0)
        ++i;
    if (list->size() < i)
        return -1;
    list->insert(i, Txt);
    codes.insert(i, CodeWord);
    for (int j = int(list->size()) - 1; j > i; --j)
        pw->SetImageIndex(j, pw->GetImageIndex(j - 1));
    pw->SetImageIndex(i, 0);
    return i;
}

QString TScriptableAutoComplete::GetWordBeforeCursor(const QString& AdditionalChars) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return QString();
    TTextCharSet set;
    set.AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    QByteArray extra;
    for (const QChar c : AdditionalChars)
        extra.append(char(c.unicode() % 256));
    // Add takes a C string: a NUL among the characters would end it early, and is no word
    // character anyway.
    extra.replace('\0', QByteArray());
    set.Add(extra.constData());
    // The word ends at the caret: the lines around it hold it.
    const TEditorText text(*e, TEditorText::AroundCaret);
    int pos = text.CaretPos() - 1;
    return TakeCharsInSetBack(text.Text(), set, pos);
}

int TScriptableAutoComplete::Count(const QJSValue& Strings) {
    const TEasyPopupWindow* pw = ActivePopup();
    const QStringList* list = ScriptStringsOf(Strings);
    if (!pw || !list)
        return 0;
    return int(std::min(list->size(), pw->CodeStrings.size()));
}

QString TScriptableAutoComplete::GetCodeWord(int idx) {
    const TEasyPopupWindow* pw = ActivePopup();
    if (!pw || idx < 0 || idx >= pw->CodeStrings.size())
        return QString();
    return pw->CodeStrings[idx];
}

void TScriptableAutoComplete::SetImageIndex(int ItemIndex, int ImgIndex) {
    TEasyPopupWindow* pw = ActivePopup();
    if (!pw || ItemIndex < 0)
        return;
    // The picture belongs to an item the popup has, or the list its handlers are lent holds:
    // an index beyond them would only grow the picture array, up to gigabytes.
    const QStringList* lent = LentCompletionList();
    const qsizetype items =
        std::max({pw->Strings.size(), pw->CodeStrings.size(), lent ? lent->size() : qsizetype(0)});
    if (ItemIndex >= items) {
        if (QJSEngine* engine = EngineOf(this))
            engine->throwError(QJSValue::RangeError,
                               QStringLiteral("AutoComplete.SetImageIndex: item %1 is not in the "
                                              "completion list of %2 items")
                                   .arg(ItemIndex)
                                   .arg(items));
        return;
    }
    pw->SetImageIndex(ItemIndex, ImgIndex);
}

QJSValue TScriptableAutoComplete::GetFunctionData(const QString& LookupType) {
    QJSEngine* engine = EngineOf(this);
    if (!engine)
        return QJSValue();
    TFunctionData d;
    if (TEasyEdit* e = GetActiveEditor()) {
        // The lines around the caret hold the call, as for the program's own hints; a
        // selection that ends beyond them is read over the whole text.
        std::optional<TEditorText> text(std::in_place, *e, TEditorText::AroundCaret);
        if (text->CaretPos() - 1 + text->SelLength() > text->Text().size())
            text.emplace(*e, TEditorText::WholeText);
        // The caret's offset; with a selection that of its last character.
        const int pos = text->CaretPos() - 1 + text->SelLength();
        if (GetFunctionCallData(text->Text(), pos, false, d, LookupType))
            d.Start = text->ToWhole(d.Start);
        else
            d.Clear();
    }
    return VarResult(*engine, {{"Name", d.Name},
                               {"ObjName", d.ObjName},
                               {"ObjClass", d.ObjClass},
                               {"ObjSignature", d.ObjSignature},
                               {"Param", d.Param},
                               {"Start", d.Start}});
}

QString TScriptableAutoComplete::FormatActiveParam(const QString& s, int Param) {
    if (!GetActiveEditor())
        return QString();
    return FormatParamHintRtf(s, Param, QString());
}

// ---- library files ------------------------------------------------------------------------------

QString UserLibrariesIniPath() {
    return LibraryDataFolder() + QStringLiteral("libraries.ini");
}

QString UserLibrariesDatabasePath() {
    return LibraryDataFolder() + QStringLiteral("libraries.sqlite");
}

bool EnsureUserLibraryFiles() {
    const QString shipped = CodeIndexSettings().ProgramFolder + QStringLiteral("data/libraries/");
    bool ok = QDir().mkpath(LibraryDataFolder());
    for (const QString& user : {UserLibrariesIniPath(), UserLibrariesDatabasePath()}) {
        if (QFileInfo::exists(user))
            continue;
        const QString source = shipped + QFileInfo(user).fileName();
        if (!QFile::copy(source, user)) {
            ok = false;
            continue;
        }
        // The program's copy may be read-only where it is installed: the user's must take
        // the plug-ins' writes.
        QFile::setPermissions(user,
                              QFile::permissions(user) | QFile::ReadOwner | QFile::WriteOwner);
    }
    return ok;
}

void AddLibraryToList(const QString& IniPath, const QString& Name) {
    static const QString listSection = QStringLiteral("%ext_libraries");
    TMemDataFile ini(IniPath);
    ini.WriteString(u'%' + Name, QStringLiteral("filetype"), QStringLiteral("PHP"));
    ini.WriteString(u'%' + Name, QStringLiteral("entries"), QStringLiteral("libraries.sqlite"));
    ini.WriteString(u'%' + Name, QStringLiteral("objects"), QStringLiteral("libraries.sqlite"));
    if (!ini.SectionExists(listSection))
        ini.WriteString(listSection, QStringLiteral("PHP"), Name);
    // The list holds one "PHP" line per library, which writing by key cannot add.
    QStringList lines;
    ini.GetStrings(lines);
    const QString line = QStringLiteral("PHP=") + Name;
    const qsizetype header = lines.indexOf(u'[' + listSection + u']');
    if (!lines.contains(line) && header >= 0) {
        lines.insert(header + 1, line);
        ini.SetStrings(lines);
    }
    ini.UpdateFile();
}

bool RemoveLibraryFromList(const QString& IniPath, const QString& Name) {
    TMemDataFile ini(IniPath);
    bool changed = false;
    if (ini.SectionExists(u'%' + Name)) {
        ini.EraseSection(u'%' + Name);
        changed = true;
    }
    QStringList lines;
    ini.GetStrings(lines);
    if (lines.removeOne(QStringLiteral("PHP=") + Name)) {
        ini.SetStrings(lines);
        changed = true;
    }
    // A library the list does not hold leaves the file as it was, byte for byte.
    if (changed)
        ini.UpdateFile();
    return changed;
}

bool WriteLibraryEntries(const QString& DatabasePath, const std::vector<TLibraryEntry>& Rows) {
    if (!QFileInfo(DatabasePath).isFile())
        return false;
    try {
        TIndexConnection db(DatabasePath);
        db.Connect(TIndexConnection::cmReadWrite);
        auto insert = db.Prepare(
            "INSERT INTO phpitems (itemtype, libname, name, description, inheritance, scope, "
            "static, contents, classname, classextends, filepath, returns) VALUES (:itemtype, "
            ":libname, :name, :description, :inheritance, :scope, :static, :contents, "
            ":classname, :classextends, :filepath, :returns)");
        for (const TLibraryEntry& row : Rows) {
            insert->Bind(":itemtype", qint64(row.ItemType));
            insert->Bind(":libname", row.LibraryName);
            insert->Bind(":name", row.Name);
            insert->Bind(":description", row.Description);
            insert->Bind(":inheritance", row.Inheritance);
            insert->Bind(":scope", qint64(row.Scope));
            insert->Bind(":static", qint64(row.IsStatic ? 1 : 0));
            insert->Bind(":contents", row.Arguments);
            insert->Bind(":classname", row.ClassName);
            insert->Bind(":classextends", row.ClassExtends);
            insert->Bind(":filepath", QString());
            insert->Bind(":returns", row.Returns);
            try {
                insert->Exec();
            } catch (const ECodeIndexError&) {
                // A row the database refuses is left out; the others are stored.
            }
        }
        insert.reset();
        // The connection runs without auto-commit: without this the rows would go with it.
        db.Commit();
        db.Close();
        return true;
    } catch (const ECodeIndexError&) {
        // A database that cannot take the rows (locked, read-only, not a library database)
        // keeps what it had: the transaction is rolled back as the connection closes.
        return false;
    }
}

namespace {

// False when the database could not be opened (nothing to reload then).
bool DeleteLibraryEntries(const QString& DatabasePath, const QString& Name) {
    if (!QFileInfo(DatabasePath).isFile())
        return false;
    TIndexConnection db(DatabasePath);
    try {
        db.Connect(TIndexConnection::cmReadWrite);
    } catch (const ECodeIndexError&) {
        return false;
    }
    try {
        auto remove = db.Prepare("DELETE FROM phpitems WHERE libname = :libname");
        remove->Bind(":libname", Name);
        remove->Exec();
        remove.reset();
        db.Commit();
    } catch (const ECodeIndexError&) {
        // Errors of the database leave it as it was; the list was changed all the same.
    }
    return true;
}

} // namespace

// ---- AutoCompleteLibrary ------------------------------------------------------------------------

TAutoCompleteLibrary::~TAutoCompleteLibrary() {
    // A plug-in unloaded right after its last AddPHPEntry still has its rows stored.
    Flush();
}

bool TAutoCompleteLibrary::Flush() {
    if (FPending.empty())
        return true;
    std::vector<TLibraryEntry> rows;
    rows.swap(FPending);
    if (!EnsureUserLibraryFiles() && !QFileInfo::exists(UserLibrariesDatabasePath()))
        return false;
    return WriteLibraryEntries(UserLibrariesDatabasePath(), rows);
}

void TAutoCompleteLibrary::AddPHPEntry(const QString& LibraryName, int ItemType,
                                       const QString& Name, const QString& Description,
                                       const QString& Inheritance, int Scope, bool IsStatic,
                                       const QString& Arguments, const QString& ClassName,
                                       const QString& ClassExtends, const QString& Returns) {
    FPending.push_back({LibraryName, ItemType, Name, Description, Inheritance, Scope, IsStatic,
                        Arguments, ClassName, ClassExtends, Returns});
    // The run of entries a script adds in one call is written as one transaction once the call
    // has returned to the program, unless AddPHPLibrary writes it before.
    if (!FFlushQueued) {
        FFlushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FFlushQueued = false;
                Flush();
            },
            Qt::QueuedConnection);
    }
}

void TAutoCompleteLibrary::AddPHPLibrary(const QString& LibraryName) {
    RunForScript(this, [&] {
        Flush();
        if (!UsableLibraryName(LibraryName))
            return;
        EnsureUserLibraryFiles();
        AddLibraryToList(UserLibrariesIniPath(), LibraryName);
        LoadExternalLibraries();
    });
}

void TAutoCompleteLibrary::DeleteLibrary(const QString& LibraryName) {
    RunForScript(this, [&] {
        Flush();
        if (!UsableLibraryName(LibraryName))
            return;
        EnsureUserLibraryFiles();
        if (QFileInfo::exists(UserLibrariesIniPath()))
            RemoveLibraryFromList(UserLibrariesIniPath(), LibraryName);
        if (DeleteLibraryEntries(UserLibrariesDatabasePath(), LibraryName))
            LoadExternalLibraries();
    });
}
