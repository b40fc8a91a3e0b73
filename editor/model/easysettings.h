#pragma once
// Option groups of the editor family kept in small settings objects: batched updates, a storage
// key, and load/save of the object's properties as one line of a flat settings file. The search
// options shared by every editor and the find dialog live here, together with the routine that
// searches a line buffer with them.
//
// The editor family knows no folders: the program names the settings file (a file in the
// user's own configuration folder) with SetEasySettingsFileName. Until it does, Load reads
// nothing and Save writes nothing.
#include "editor/model/easyutils.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class TEasyRegExpr;
class TEasyStrings;

// The name the program gives the settings file inside its own folder.
inline constexpr const char* EasySettingsFileBaseName = "EasySettings.txt";

// The file Load and Save use; empty (the default) switches persistence off.
void SetEasySettingsFileName(const QString& FileName);
QString EasySettingsFileName();

// Base of the settings objects. A descendant publishes its options as stored properties and
// sets its defaults in Init.
class TEasySettings : public QObject {
    Q_OBJECT
public:
    explicit TEasySettings(QObject* Parent = nullptr);
    ~TEasySettings() override;

    // Reads the published properties from the settings file inside one update batch (Apply
    // runs once at the end, also after a failure). A missing file or key leaves the object as
    // it is; so does a value that is not a readable property stream. True when values were
    // read.
    virtual bool Load();
    // Writes the published properties under GetKey; false when there is no settings file or
    // it could not be written.
    virtual bool Save();
    // The storage key: the class name without its leading "T".
    virtual QString GetKey() const;
    // Sets the defaults.
    virtual void Init() {}
    // Called when an update batch ends.
    virtual void Apply() {}
    // Applies these settings to a component.
    virtual void ApplySettings(QObject* Instance) { Q_UNUSED(Instance); }
    // Copies the options of Source; the base refuses (EEasyError "Cannot assign a %s to a %s").
    virtual void Assign(const TEasySettings& Source);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

private:
    int FUpdateCount = 0;
};

// The global settings registry: for a component, the settings object of the first registered
// class that serves it. Nothing in the editor family registers a class, so by default there
// is none.
using TEasySettingsValidTest = std::function<bool(QObject* Instance)>;
using TEasySettingsFactory = std::function<std::unique_ptr<TEasySettings>()>;
void RegisterGlobalSettings(TEasySettingsValidTest IsValidSettings, TEasySettingsFactory Create);
// The instance is created on first use and lives until FreeGlobalSettings (or the end of the
// process); nullptr when no registered class serves the component.
TEasySettings* FindGlobalSettings(QObject* Component);
// Frees every instance and empties the registry.
void FreeGlobalSettings();

// Options of find, replace, go-to and find-in-files.
class TEasySearchSettings : public TEasySettings {
    Q_OBJECT
public:
    enum TEasySearchDirection { srForward, srBackward };
    Q_ENUM(TEasySearchDirection)
    enum TEasySearchScope { scGlobal, scSelectedText };
    Q_ENUM(TEasySearchScope)
    enum TEasySearchOrigin { sgFromCursor, sgEntireScope };
    Q_ENUM(TEasySearchOrigin)
    enum TEasySearchTarget { stProjectDocs, stOpenedDocs, stDirectories };
    Q_ENUM(TEasySearchTarget)

private:
    Q_PROPERTY(bool CaseSensitive READ CaseSensitive WRITE SetCaseSensitive)
    Q_PROPERTY(bool WholeWordsOnly READ WholeWordsOnly WRITE SetWholeWordsOnly)
    Q_PROPERTY(bool RegularExpr READ RegularExpr WRITE SetRegularExpr)
    Q_PROPERTY(TEasySearchDirection Direction READ Direction WRITE SetDirection)
    Q_PROPERTY(TEasySearchScope Scope READ Scope WRITE SetScope)
    Q_PROPERTY(TEasySearchOrigin Origin READ Origin WRITE SetOrigin)
    Q_PROPERTY(bool PromptOnReplace READ PromptOnReplace WRITE SetPromptOnReplace)
    Q_PROPERTY(QString TextToFind READ TextToFind WRITE SetTextToFind)
    Q_PROPERTY(QString ReplaceWith READ ReplaceWith WRITE SetReplaceWith)
    Q_PROPERTY(bool FirstSearch READ FirstSearch WRITE SetFirstSearch)
    Q_PROPERTY(bool InReplace READ InReplace WRITE SetInReplace)
    Q_PROPERTY(bool ReplaceAll READ ReplaceAll WRITE SetReplaceAll)
    Q_PROPERTY(bool ShowNotFound READ ShowNotFound WRITE SetShowNotFound)
    Q_PROPERTY(int GotoLineNumber READ GotoLineNumber WRITE SetGotoLineNumber)
    Q_PROPERTY(bool PreserveCase READ PreserveCase WRITE SetPreserveCase)
    Q_PROPERTY(TEasySearchTarget Target READ Target WRITE SetTarget)
    Q_PROPERTY(QString FileMask READ FileMask WRITE SetFileMask)
    Q_PROPERTY(bool IncludeSubDirs READ IncludeSubDirs WRITE SetIncludeSubDirs)

public:
    explicit TEasySearchSettings(QObject* Parent = nullptr);

    QString GetKey() const override;
    void Init() override;
    // From another search-settings object: every option, inside one update batch.
    void Assign(const TEasySettings& Source) override;

    // One search step over a line buffer. Pt is (column, line) with a 1-based column and a
    // 0-based line; on success Pt is the start of the match and Len its length. DelimSet holds
    // the document's word delimiters. A pattern that does not compile raises
    // EEasyRegExprError ("%s is invalid mask at (%d)").
    bool Search(const TEasyStrings& AStrings, QPoint& Pt, const TEasyCharSet& DelimSet, int& Len);
    // Lines the searches of these settings have looked at so far: the work they cost.
    qint64 LinesScanned() const { return FLinesScanned; }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    bool WholeWordsOnly() const { return FWholeWordsOnly; }
    void SetWholeWordsOnly(bool Value) { FWholeWordsOnly = Value; }
    bool RegularExpr() const { return FRegularExpr; }
    void SetRegularExpr(bool Value) { FRegularExpr = Value; }
    TEasySearchDirection Direction() const { return FDirection; }
    void SetDirection(TEasySearchDirection Value) { FDirection = Value; }
    TEasySearchScope Scope() const { return FScope; }
    void SetScope(TEasySearchScope Value) { FScope = Value; }
    TEasySearchOrigin Origin() const { return FOrigin; }
    void SetOrigin(TEasySearchOrigin Value) { FOrigin = Value; }
    bool PromptOnReplace() const { return FPromptOnReplace; }
    void SetPromptOnReplace(bool Value) { FPromptOnReplace = Value; }
    const QString& TextToFind() const { return FTextToFind; }
    void SetTextToFind(const QString& Value) { FTextToFind = Value; }
    const QString& ReplaceWith() const { return FReplaceWith; }
    void SetReplaceWith(const QString& Value) { FReplaceWith = Value; }
    bool FirstSearch() const { return FFirstSearch; }
    void SetFirstSearch(bool Value) { FFirstSearch = Value; }
    bool InReplace() const { return FInReplace; }
    void SetInReplace(bool Value) { FInReplace = Value; }
    bool ReplaceAll() const { return FReplaceAll; }
    void SetReplaceAll(bool Value) { FReplaceAll = Value; }
    bool ShowNotFound() const { return FShowNotFound; }
    void SetShowNotFound(bool Value) { FShowNotFound = Value; }
    int GotoLineNumber() const { return FGotoLineNumber; }
    void SetGotoLineNumber(int Value) { FGotoLineNumber = Value; }
    bool PreserveCase() const { return FPreserveCase; }
    void SetPreserveCase(bool Value) { FPreserveCase = Value; }
    TEasySearchTarget Target() const { return FTarget; }
    void SetTarget(TEasySearchTarget Value) { FTarget = Value; }
    const QString& FileMask() const { return FFileMask; }
    void SetFileMask(const QString& Value) { FFileMask = Value; }
    bool IncludeSubDirs() const { return FIncludeSubDirs; }
    void SetIncludeSubDirs(bool Value) { FIncludeSubDirs = Value; }

private:
    bool FCaseSensitive = false;
    bool FWholeWordsOnly = false;
    bool FRegularExpr = false;
    TEasySearchDirection FDirection = srForward;
    TEasySearchScope FScope = scGlobal;
    TEasySearchOrigin FOrigin = sgFromCursor;
    bool FPromptOnReplace = false;
    QString FTextToFind;
    QString FReplaceWith;
    bool FFirstSearch = false;
    bool FInReplace = false;
    bool FReplaceAll = false;
    bool FShowNotFound = false;
    int FGotoLineNumber = 0;
    bool FPreserveCase = false;
    TEasySearchTarget FTarget = stProjectDocs;
    QString FFileMask;
    bool FIncludeSubDirs = false;
    qint64 FLinesScanned = 0;
};

using TEasySearchDirection = TEasySearchSettings::TEasySearchDirection;
using TEasySearchScope = TEasySearchSettings::TEasySearchScope;
using TEasySearchOrigin = TEasySearchSettings::TEasySearchOrigin;
using TEasySearchTarget = TEasySearchSettings::TEasySearchTarget;
inline constexpr TEasySearchDirection srForward = TEasySearchSettings::srForward;
inline constexpr TEasySearchDirection srBackward = TEasySearchSettings::srBackward;
inline constexpr TEasySearchScope scGlobal = TEasySearchSettings::scGlobal;
inline constexpr TEasySearchScope scSelectedText = TEasySearchSettings::scSelectedText;
inline constexpr TEasySearchOrigin sgFromCursor = TEasySearchSettings::sgFromCursor;
inline constexpr TEasySearchOrigin sgEntireScope = TEasySearchSettings::sgEntireScope;
inline constexpr TEasySearchTarget stProjectDocs = TEasySearchSettings::stProjectDocs;
inline constexpr TEasySearchTarget stOpenedDocs = TEasySearchSettings::stOpenedDocs;
inline constexpr TEasySearchTarget stDirectories = TEasySearchSettings::stDirectories;

// The search options every editor shares, created on first use.
TEasySearchSettings* GetEasySearchSettings();

// Flags of SearchInStrings.
enum TEasySearchFlag { esfCaseSensitive = 1, esfWholeWords = 2, esfForward = 4 };

// Upper case one character for one character, so that columns of the upper-cased line are the
// columns of the line: what case-insensitive searches compare.
QString UpperKeepLength(const QString& S);
// The search loop over a line buffer (see TEasySearchSettings::Search for Pt). With Pattern
// the text is found by the pattern engine, otherwise literally. Trailing blanks of a line are
// never searched; matches never span lines. False when nothing was found. The lines looked at
// are added to LinesScanned when it is given.
bool SearchInStrings(const QString& Text, const TEasyStrings& Strings, int Flags,
                     TEasyRegExpr* Pattern, int& Len, QPoint& Pt, const TEasyCharSet& DelimSet,
                     qint64* LinesScanned = nullptr);
