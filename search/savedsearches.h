#pragma once
// Saved and recent searches: complete searches (text, replacement, options) that every find
// window offers in the menu beside its find field. The recent searches grow with every run (at
// most ten, the newest first); the saved ones are named and kept by the user, who renames,
// deletes and reorders them in the "Saved Searches" dialog.
//
// Both lists live in "savedsearches.ini" of the settings folder, held in memory by one store for
// the whole program: the file is read once, and written (atomically) only when a list changed,
// the recent searches at most once a second while a search is repeated key after key.
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TCustomDataFile;

// One search. A value whose Has flag is clear is left alone when the search is applied.
struct TSavedFind {
    QString Name;
    bool HasFind = false;
    QString FindVal;
    bool HasReplace = false;
    QString ReplaceVal;
    bool HasCaseSensitive = false;
    bool CaseSensitive = false;
    bool HasWholeWords = false;
    bool WholeWords = false;
    bool HasRegex = false;
    bool Regex = false;
    bool HasPreserveCase = false;
    bool PreserveCase = false;

    // One entry of the recent list: the same search text, the same replacement (or none) and
    // the same presence of the case option; the option values are not compared.
    static bool EqualForMRU(const TSavedFind& A, const TSavedFind& B);
    bool operator==(const TSavedFind&) const = default;
};
using TSavedFindArr = QList<TSavedFind>;

// The name of a recent search: the search text without CR, LF and tabs, cut to 17 characters
// and "..." when longer than 20; with a replacement, " / " and the replacement follow, and the
// whole is cut to 37 and "..." when longer than 40.
QString RecentFindName(const QString& Find, bool HasReplace, const QString& Replace);

// The sections of the file: "Save 1", "Save 2"... and "Recent 1", "Recent 2"..., each list
// read up to its first gap.
void ReadSavedFinds(const TCustomDataFile& File, TSavedFindArr& Saved, TSavedFindArr& Recent);
void ReadSavedFind(const TCustomDataFile& File, const QString& Section, TSavedFind& Find);
// Erases the section and writes the search into it (the values whose Has flag is set).
void WriteSavedFind(TCustomDataFile& File, const QString& Section, const TSavedFind& Find);

// The program's saved and recent searches.
class TSavedSearches : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRecentFinds = 10;

    explicit TSavedSearches(const QString& FileName, QObject* Parent = nullptr);
    // Writes what is still pending.
    ~TSavedSearches() override;

    const QString& FileName() const { return FFileName; }
    // The lists, read from the file on first use.
    const TSavedFindArr& SavedFinds();
    const TSavedFindArr& RecentFinds();

    // A run of a search: it goes first in the recent searches (an equal one moves up, with the
    // new option values; a new one pushes the oldest of ten out). Written soon after.
    void AddRecentFind(const QString& FindText, bool HasReplace, bool PreserveCase, bool Regex,
                       bool WholeWords, bool CaseSensitive, const QString& Replacement);
    // A named search appended to the saved ones, which are written at once.
    void AddSavedFind(const TSavedFind& Find);
    // The saved searches replaced (the dialog's work), and written at once.
    void SetSavedFinds(const TSavedFindArr& Value);

    // Writes the recent searches when they changed since the last write; false when the file
    // could not be written.
    bool Flush();
    // Files written so far (a work counter for the tests).
    int Writes() const { return FWrites; }
    // The pause between the three tries of writing the saved searches (tests make it 0).
    int RetryPause = 50;
    // The least time between two writes of the recent searches, in ms.
    int RecentWriteInterval = 1000;

signals:
    // A list changed: the windows' menus are out of date.
    void Changed();

private:
    void Load();
    bool WriteFile(bool Saved, bool Recent);
    void ScheduleRecentWrite();

    QString FFileName;
    bool FLoaded = false;
    TSavedFindArr FSaved;
    TSavedFindArr FRecent;
    bool FRecentDirty = false;
    int FWrites = 0;
    QElapsedTimer FLastRecentWrite;
    QTimer FRecentTimer;
};

// The store of the program ("savedsearches.ini" of the settings folder), made on first use;
// SetSavedSearchesFile replaces it (an empty name frees it, writing what is pending).
TSavedSearches& SavedSearches();
void SetSavedSearchesFile(const QString& FileName);

// Item tags of a search menu: 0 the two fixed items, -1 separators, 1000 + i saved search i,
// i + 1 recent search i.
inline constexpr int SavedFindTagBase = 1000;

// Rebuilds the searches of a window's menu (the fixed items, Tag 0, stay): a separator and the
// saved searches, a separator and the recent searches, each item's "&" doubled; a chosen
// item goes to OnChoose with its tag.
void LoadPopupValues(QMenu* Menu, const std::function<void(int Tag)>& OnChoose);
// The search of a menu tag; false for a tag that names none.
bool SavedFindOfTag(int Tag, TSavedFind& Find);

// The controls a search is applied to and taken from: the find and replacement fields (the
// multi-line ones may be missing) and the option boxes (check boxes or toggle actions: any
// object with a "checked" property).
struct TSearchControls {
    QLineEdit* Find = nullptr;
    QPlainTextEdit* Find2 = nullptr;
    QLineEdit* Replace = nullptr;
    QPlainTextEdit* Replace2 = nullptr;
    QObject* PresCase = nullptr;
    QObject* Regex = nullptr;
    QObject* WholeWord = nullptr;
    QObject* MatchCase = nullptr;
};
// Puts a search into the controls: each value with its Has flag; the find field takes the
// focus (the multi-line one when the single-line one is hidden).
void ApplySavedFind(const TSavedFind& Find, const TSearchControls& Controls);

// The "Saved Search" name question; false on cancel. Tests answer in its place.
extern std::function<bool(QString& Name)> OnAskSavedSearchName;
// "Save Search...": asks for a name (proposed: ProposedName) and appends the search with every
// option present. False when cancelled.
bool SaveSearch(const QString& ProposedName, const QString& FindText, bool HasReplace,
                const QString& Replacement, bool PreserveCase, bool Regex, bool WholeWords,
                bool CaseSensitive);

// "Saved Searches": the saved searches renamed, deleted and moved up and down in a working
// copy (WorkItems), which the caller takes back when the dialog closes.
class TfmSavedSearches : public QDialog {
    Q_OBJECT
public:
    explicit TfmSavedSearches(QWidget* Parent = nullptr);
    TSavedFindArr WorkItems;
    // Shows WorkItems in the list.
    void LoadList();

    QListWidget* List() const { return FList; }
    void btnRenameClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    // Up, Down, Rename and Delete follow the selection.
    void UpdateButtons();
    QPushButton* btnRename() const { return FRename; }
    QPushButton* btnDelete() const { return FDelete; }
    QToolButton* btnUp() const { return FUp; }
    QToolButton* btnDown() const { return FDown; }

private:
    void Swap(int A, int B);

    QListWidget* FList;
    QPushButton* FRename;
    QPushButton* FDelete;
    QToolButton* FUp;
    QToolButton* FDown;
};

// "Edit Saved Searches...": the dialog over a copy of the saved searches, which take every
// change back when it closes. Tests set OnRunSavedSearchesDialog to work the dialog instead of
// showing it modally.
void EditSavedSearches(QWidget* Owner);
extern std::function<void(TfmSavedSearches& Dialog)> OnRunSavedSearchesDialog;
