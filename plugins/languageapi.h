#pragma once
// What plug-ins that add language support use: the editor, project and program settings
// (the "Script" object's Settings, ProjectSettings and IdeOptions), the completion popup of the
// active editor ("AutoComplete") and the PHP libraries of the code index
// ("AutoCompleteLibrary").
#include <QJSValue>
#include <QObject>
#include <QString>

#include <vector>

class TPluginScript;

// Gives PS's engine the objects "AutoComplete" and "AutoCompleteLibrary" and makes the
// settings objects its Script properties serve.
void RegisterLanguageApiObjects(TPluginScript& PS);

// The editor options a plug-in reads; two of them it may switch for the running program.
class TEditorSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int TabSize READ TabSize)
    Q_PROPERTY(bool TabsToSpaces READ TabsToSpaces)
    Q_PROPERTY(int BlockIndent READ BlockIndent)
    Q_PROPERTY(bool TabIndent READ TabIndent)
    Q_PROPERTY(bool AutoIndent READ AutoIndent)
    Q_PROPERTY(bool CursorTraverse READ CursorTraverse)
    Q_PROPERTY(bool LeaveTrailSpaces READ LeaveTrailSpaces)
    Q_PROPERTY(bool LegacyWordNavigation READ LegacyWordNavigation WRITE SetLegacyWordNavigation)
    Q_PROPERTY(bool ShowNewlinesAsHiddenCharacters READ ShowNewlinesAsHiddenCharacters WRITE
                   SetShowNewlinesAsHiddenCharacters)
public:
    explicit TEditorSettings(QObject* AParent) : QObject(AParent) {}
    int TabSize() const;
    bool TabsToSpaces() const;
    int BlockIndent() const;
    bool TabIndent() const;
    bool AutoIndent() const;
    bool CursorTraverse() const;
    bool LeaveTrailSpaces() const;
    bool LegacyWordNavigation() const;
    bool ShowNewlinesAsHiddenCharacters() const;
    // A value other than the current one applies to every document window; an equal one does
    // nothing.
    void SetLegacyWordNavigation(bool Value);
    void SetShowNewlinesAsHiddenCharacters(bool Value);
};

// The selected project's record, read anew at each access; every text empty without a project.
class TProjectSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SelectedProjectName READ SelectedProjectName)
    Q_PROPERTY(QString SelectedProjectRoot READ SelectedProjectRoot)
    Q_PROPERTY(QString SelectedProjectFileTypes READ SelectedProjectFileTypes)
    Q_PROPERTY(QString SelectedProjectExcludeFilters READ SelectedProjectExcludeFilters)
    Q_PROPERTY(QString SelectedProjectAssetsBrowseDir READ SelectedProjectAssetsBrowseDir)
public:
    explicit TProjectSettings(QObject* AParent) : QObject(AParent) {}
    QString SelectedProjectName() const;
    QString SelectedProjectRoot() const;
    QString SelectedProjectFileTypes() const;
    // The filters joined with a CR alone between them.
    QString SelectedProjectExcludeFilters() const;
    QString SelectedProjectAssetsBrowseDir() const;
};

// The program's own options: the interface language ("English").
class TIdeOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InterfaceLanguage READ InterfaceLanguage)
public:
    explicit TIdeOptions(QObject* AParent) : QObject(AParent) {}
    QString InterfaceLanguage() const;
};

// The completion popup of the active document window's editor: beside the display strings the
// "auto_complete" signal lends its handlers, the popup keeps a parallel list of code words (the
// text each item inserts) and a picture per item. Without an active document every member does
// nothing and answers -1 (AddItem), 0 or "".
class TScriptableAutoComplete : public QObject {
    Q_OBJECT
public:
    explicit TScriptableAutoComplete(QObject* AParent) : QObject(AParent) {}
    // Empties Strings (the list of the signal) and the code words.
    Q_INVOKABLE void Clear(const QJSValue& Strings);
    // Txt into Strings and CodeWord into the code words at the first code word not below
    // CodeWord (ordinal, letter case counting); the pictures after it move down one place and
    // the new item gets picture 0. -1 when Strings holds fewer items than that index.
    Q_INVOKABLE int AddItem(const QJSValue& Strings, const QString& CodeWord, const QString& Txt);
    // The run of 0-9, A-Z, a-z and AdditionalChars's characters (codes below 256) ending at
    // the caret.
    Q_INVOKABLE QString GetWordBeforeCursor(const QString& AdditionalChars = QString());
    // The smaller of the number of Strings and the number of code words.
    Q_INVOKABLE int Count(const QJSValue& Strings);
    Q_INVOKABLE QString GetCodeWord(int idx);
    // The picture (index into the program's completion images) of item ItemIndex.
    Q_INVOKABLE void SetImageIndex(int ItemIndex, int ImgIndex);
    // { Name, ObjName, ObjClass, ObjSignature, Param, Start }: the call around the caret (or the
    // selection's last character) read with LookupType's member syntax ("JS", "PHP", "RUBY").
    Q_INVOKABLE QJSValue GetFunctionData(const QString& LookupType);
    // The signature s as a hint's RTF with parameter Param (from 0) in bold.
    Q_INVOKABLE QString FormatActiveParam(const QString& s, int Param);
};

// One row of a plug-in's PHP library, waiting to be written.
struct TLibraryEntry {
    QString LibraryName;
    int ItemType = 0;
    QString Name;
    QString Description;
    QString Inheritance;
    int Scope = 0;
    bool IsStatic = false;
    QString Arguments;
    QString ClassName;
    QString ClassExtends;
    QString Returns;
};

// The PHP libraries a plug-in adds to the code index: "library_data/libraries.ini" (the list)
// and "library_data/libraries.sqlite" (the items) in the user data folder, each copied from the
// program's "data/libraries" when missing. The rows AddPHPEntry gives are written in one
// committed transaction: at AddPHPLibrary or DeleteLibrary, or once the script's call has
// returned to the program, whichever comes first.
class TAutoCompleteLibrary : public QObject {
    Q_OBJECT
public:
    explicit TAutoCompleteLibrary(QObject* AParent) : QObject(AParent) {}
    ~TAutoCompleteLibrary() override;
    // Lists the library in libraries.ini (one "PHP=" line for it) and reloads the libraries.
    Q_INVOKABLE void AddPHPLibrary(const QString& LibraryName);
    Q_INVOKABLE void AddPHPEntry(const QString& LibraryName, int ItemType, const QString& Name,
                                 const QString& Description, const QString& Inheritance, int Scope,
                                 bool IsStatic, const QString& Arguments, const QString& ClassName,
                                 const QString& ClassExtends, const QString& Returns);
    // Takes the library out of the list and its items out of the database, then reloads.
    Q_INVOKABLE void DeleteLibrary(const QString& LibraryName);
    // Writes the rows waiting; false when the database could not be opened or refused them.
    bool Flush();
    int Pending() const { return int(FPending.size()); }

private:
    std::vector<TLibraryEntry> FPending;
    bool FFlushQueued = false;
};

// The user's library files, each copied from the program's data/libraries when missing (the
// folder made); false when a file is missing and could not be copied.
bool EnsureUserLibraryFiles();
QString UserLibrariesIniPath();
QString UserLibrariesDatabasePath();
// The lines of the library list: adds "PHP=" + Name under "[%ext_libraries]" and the library's
// section, or removes both; the file is written only when its lines change.
void AddLibraryToList(const QString& IniPath, const QString& Name);
bool RemoveLibraryFromList(const QString& IniPath, const QString& Name);
// Writes Rows in one committed transaction; false when the database could not be opened or a
// statement failed (the transaction is then rolled back).
bool WriteLibraryEntries(const QString& DatabasePath, const std::vector<TLibraryEntry>& Rows);
