#pragma once
// The settings store. Callers address settings as keys below a root key and named values in
// them. The per-user store is one INI file ("registry.dat" in the user's configuration folder);
// file mode uses "settings.dat" in SettingsFileFolder instead (the portable installation, and
// settings export and import). Both files share one layout: the section of a key is the root
// key's name followed directly by the key's path, for example
// "[HKEY_CURRENT_USER\Software\Quillmere Works\Corvel PHP\7.0\Settings]".
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Root key handle values; each names the prefix of its keys' sections.
constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr quint32 HKEY_USERS = 0x80000003u;
constexpr quint32 HKEY_PERFORMANCE_DATA = 0x80000004u;
constexpr quint32 HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr quint32 HKEY_DYN_DATA = 0x80000006u;

// Kind of a stored value. Everything is stored as text, so the store answers rdString.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Folder of "settings.dat" (with a trailing "/"); the shell sets it at start-up.
extern QString SettingsFileFolder;
// Once true, every store created afterwards works on "settings.dat".
extern bool ForceSettingsFile;
// Once true, no store created afterwards works on "settings.dat", and the file is deleted when
// the program ends (FinalizeSettingsStore).
extern bool NoSettingsFile;
// The same flag under the name the shell's settings code uses for it.
extern bool& ForceRegistryStore;
// The per-user store file; empty means "$XDG_CONFIG_HOME/Quillmere Works/registry.dat" (with
// ~/.config when XDG_CONFIG_HOME is unset). Tests point it elsewhere.
extern QString RegistryFileName;
// Told about every store file that could not be written (file name, reason). Without a
// handler the failure goes to the log.
extern std::function<void(const QString& FileName, const QString& Error)> OnSettingsWriteError;
// Told once when a store file whose content could not be read is about to be replaced, with the
// text for the user naming the copy kept beside it. Without a handler the text goes to the log.
extern std::function<void(const QString& FileName, const QString& Text)> OnSettingsFileNotice;

// The file a store in registry mode works on.
QString RegistryFilePath();
// SettingsFileFolder + "settings.dat".
QString SettingsFilePath();

class TSettingsIniFile;

// One burst of settings reads or writes: create, open a key, read or write, free. A store reads
// its file when created and writes it back only when it changed something: at Save or when it
// is freed. Writing merges with the file as it is on disk then, so values and keys this store
// changed or deleted win and everything else another store wrote in the meantime is kept. The
// file is replaced atomically and is readable by the owner only (it may hold passwords).
//
// The per-user store keeps the registry's rules: a key exists once it is created or has a
// sub-key, deleting a key deletes its sub-keys, and deleting a value removes it. "settings.dat"
// keeps the rules of the settings file: a key exists when it holds values (or, for OpenKey, when
// a direct sub-key does), deleting a key leaves its sub-keys, and a deleted value stays present
// with an empty text.
class TRegistryAPI {
public:
    explicit TRegistryAPI(bool UseFile = false);
    ~TRegistryAPI();
    TRegistryAPI(const TRegistryAPI&) = delete;
    TRegistryAPI& operator=(const TRegistryAPI&) = delete;

    quint32 RootKey() const { return FRootKeyINI; }
    void SetRootKey(quint32 Value);
    // True when the store works on "settings.dat".
    bool UseFile() const { return FUseFile; }
    QString FileName() const;
    // True when the store's file exists but could not be read, or holds something that is not a
    // store file: what this store reads then is not what the user stored, and a list read from
    // it must not be written back over the file.
    bool ReadFailed() const { return FReadFailed; }

    // Key is a path from the root beginning with "\"; a path without it is taken below the
    // open key. With CanCreate the key opens at once (in "settings.dat" its section appears with
    // its first value); without, it opens when the key exists.
    bool OpenKey(const QString& Key, bool CanCreate);
    void CloseKey();
    bool KeyExists(const QString& Key);
    // "settings.dat": removes the key's own section, sub-keys stay, and the answer is true. The
    // per-user store removes the key with its sub-keys; false when there was no such key.
    bool DeleteKey(const QString& Key);

    bool ValueExists(const QString& Name);
    // "settings.dat": stores an empty value, the name stays present, and the answer is true. The
    // per-user store removes the value; false when there was none.
    bool DeleteValue(const QString& Name);
    // Missing or unreadable values give empty text, 0, false and an invalid date-time.
    QString ReadString(const QString& Name);
    int ReadInteger(const QString& Name);
    bool ReadBool(const QString& Name);
    QDateTime ReadDate(const QString& Name);
    // Line breaks cannot be stored in the file's lines; each becomes a blank. Any other
    // character of a value name is kept: "=", and ";" or "[" at its start, are stored as %3D,
    // %3B and %5B (and a "%" that would read as one of those as %25).
    void WriteString(const QString& Name, const QString& Value);
    void WriteInteger(const QString& Name, int Value);
    void WriteBool(const QString& Name, bool Value);
    // Written as "yyyy-MM-ddTHH:mm:ss" (".zzz" added when there are milliseconds).
    void WriteDate(const QString& Name, const QDateTime& Value);

    // Names of the open key's values, in file order.
    void GetValueNames(QStringList& Strings);
    // Names of the open key's sub-keys, in file order: in "settings.dat" those with a section of
    // their own, in the per-user store every sub-key.
    void GetKeyNames(QStringList& Strings);
    TRegDataType GetDataType(const QString& ValueName);

    // Writes this store's changes now. True when there was nothing to write or the write
    // succeeded; otherwise false, with the reason in ErrorText and OnSettingsWriteError told.
    // Freeing the store tries again, telling OnSettingsWriteError only about a failure not told
    // yet. A file whose content is not a store file's is first copied to FileName +
    // ".unreadable" (OnSettingsFileNotice is told).
    bool Save();
    QString ErrorText() const { return FErrorText; }

private:
    struct TChange {
        enum TKind { SetValue, RemoveValue, EraseSection, EraseTree, MakeSection };
        TKind Kind = SetValue;
        QString Section;
        QString Name; // as the file's line holds it
        QString Value;
    };

    QString Section() const { return FRootKeyINIStr + FPathINIStr; }
    QString AbsoluteKey(const QString& Key) const;
    bool HasDirectChild(const QString& Name) const;
    void Write(const QString& Name, const QString& Value);
    bool SaveChanges(bool Report);

    bool FUseFile = false;
    bool FReadFailed = false;
    std::unique_ptr<TSettingsIniFile> FMemIniFile;
    quint32 FRootKeyINI = 0;
    QString FRootKeyINIStr;
    QString FPathINIStr;
    QString FFileName;
    std::vector<TChange> FChanges;
    // How many changes there were when a failed write was last reported.
    size_t FReportedChanges = 0;
    QString FErrorText;
};

// Makes every later store work on "settings.dat" and marks the file as an export
// ("EditorExportMode" = 1 in "\Software\Quillmere Works\Common").
void SetEditorExportMode();
// Reads and clears the export mark of "settings.dat"; false when it is not there.
bool TakeEditorExportMode();
// Called once when the program ends: deletes "settings.dat" when NoSettingsFile is set.
void FinalizeSettingsStore();
