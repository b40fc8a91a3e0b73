/*
 * Keeps two lists of searches in memory, mirrors them to numbered sections of a settings file, and
 * offers them through menus and an editing dialog. The lists are read on first access. A run
 * search goes to the front of the recent list, whose writes are spaced out by a timer, while a
 * change to the saved list is written before the call returns. Menu items carry only a number,
 * which SavedFindOfTag turns back into a search for ApplySavedFind to put into a window's
 * controls. The dialog edits a copy that replaces the saved list on closing.
 */
#include "search/savedsearches.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/interfacehelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcSaved, "corvel.savedsearches")

const QString SaveSection = QStringLiteral("Save ");
const QString RecentSection = QStringLiteral("Recent ");

QString WithoutBreaksAndTabs(QString S) {
    S.remove(u'\r');
    S.remove(u'\n');
    S.remove(u'\t');
    return S;
}

// Reads "<Prefix>1", "<Prefix>2"... up to the first section that is missing.
TSavedFindArr ReadList(const TCustomDataFile& File, const QString& Prefix) {
    TSavedFindArr list;
    // Numbering starts at 1 and the first gap ends the list: with sections 1, 2 and 4 present, two
    // searches are read.
    for (int i = 1; File.SectionExists(Prefix + QString::number(i)); ++i) {
        TSavedFind f;
        ReadSavedFind(File, Prefix + QString::number(i), f);
        list << f;
    }
    return list;
}

// Writes the list as "<Prefix>1"... and erases the sections numbered after it.
void WriteList(TCustomDataFile& File, const QString& Prefix, const TSavedFindArr& List) {
    for (int i = 0; i < List.size(); ++i)
        WriteSavedFind(File, Prefix + QString::number(i + 1), List[i]);
    // Without this a shortened list would grow back at the next read: three searches written over
    // five leave sections 4 and 5, which are erased here.
    for (int i = int(List.size()) + 1; File.SectionExists(Prefix + QString::number(i)); ++i)
        File.EraseSection(Prefix + QString::number(i));
}

// Returns the owning pointer itself by reference, so that SavedSearches can fill it on demand and
// SetSavedSearchesFile can empty or replace it.
std::unique_ptr<TSavedSearches>& Store() {
    static std::unique_ptr<TSavedSearches> store;
    return store;
}

} // namespace

// ---- one search -------------------------------------------------------------------------------

bool TSavedFind::EqualForMRU(const TSavedFind& A, const TSavedFind& B) {
    // The replacement texts count only when both searches have one; a text left in ReplaceVal
    // while HasReplace is clear makes no difference.
    return A.FindVal == B.FindVal && A.HasReplace == B.HasReplace &&
           (!A.HasReplace || A.ReplaceVal == B.ReplaceVal) &&
           A.HasCaseSensitive == B.HasCaseSensitive;
}

QString RecentFindName(const QString& Find, bool HasReplace, const QString& Replace) {
    // The search text is shortened before the replacement is added. A text of 25 characters
    // becomes 17 + 3 = 20; with " / " and a replacement of 30 characters that makes 53, which is
    // cut to 37 + 3 = 40.
    QString name = WithoutBreaksAndTabs(Find);
    if (name.size() > 20)
        name = name.left(17) + QStringLiteral("...");
    if (HasReplace) {
        name = WithoutBreaksAndTabs(name + QStringLiteral(" / ") + Replace);
        if (name.size() > 40)
            name = name.left(37) + QStringLiteral("...");
    }
    return name;
}

void ReadSavedFind(const TCustomDataFile& File, const QString& Section, TSavedFind& Find) {
    Find = TSavedFind();
    Find.Name = File.ReadString(Section, QStringLiteral("Name"), QStringLiteral("Untitled"));
    // The escaped key wins over the plain one. WriteSavedFind writes only the escaped form, so a
    // section that has the plain key changes over when it is next written. With neither key, Has
    // stays false and the value empty.
    const auto text = [&](const char* Escaped, const char* Plain, bool& Has, QString& Value) {
        if (File.ValueExists(Section, QLatin1String(Escaped))) {
            Has = true;
            Value = UnescapeSettingString(File.ReadString(Section, QLatin1String(Escaped)));
        } else if (File.ValueExists(Section, QLatin1String(Plain))) {
            Has = true;
            Value = File.ReadString(Section, QLatin1String(Plain));
        }
    };
    text("FindEnc", "Find", Find.HasFind, Find.FindVal);
    text("ReplaceEnc", "Replace", Find.HasReplace, Find.ReplaceVal);
    const auto flag = [&](const char* Name, bool& Has, bool& Value) {
        Has = File.ValueExists(Section, QLatin1String(Name));
        // A missing key gives false for both, so Value never holds a setting that the file does
        // not have.
        Value = Has && File.ReadBool(Section, QLatin1String(Name));
    };
    flag("CaseSensitive", Find.HasCaseSensitive, Find.CaseSensitive);
    flag("WholeWords", Find.HasWholeWords, Find.WholeWords);
    flag("Regex", Find.HasRegex, Find.Regex);
    flag("PreserveCase", Find.HasPreserveCase, Find.PreserveCase);
}

void WriteSavedFind(TCustomDataFile& File, const QString& Section, const TSavedFind& Find) {
    // Values whose Has flag is clear are not written below, so an old key left in the section
    // would be read back as present.
    File.EraseSection(Section);
    File.WriteString(Section, QStringLiteral("Name"), Find.Name);
    if (Find.HasFind)
        File.WriteString(Section, QStringLiteral("FindEnc"), EscapeSettingString(Find.FindVal));
    if (Find.HasReplace)
        File.WriteString(Section, QStringLiteral("ReplaceEnc"),
                         EscapeSettingString(Find.ReplaceVal));
    if (Find.HasCaseSensitive)
        File.WriteBool(Section, QStringLiteral("CaseSensitive"), Find.CaseSensitive);
    if (Find.HasWholeWords)
        File.WriteBool(Section, QStringLiteral("WholeWords"), Find.WholeWords);
    if (Find.HasRegex)
        File.WriteBool(Section, QStringLiteral("Regex"), Find.Regex);
    if (Find.HasPreserveCase)
        File.WriteBool(Section, QStringLiteral("PreserveCase"), Find.PreserveCase);
}

void ReadSavedFinds(const TCustomDataFile& File, TSavedFindArr& Saved, TSavedFindArr& Recent) {
    Saved = ReadList(File, SaveSection);
    Recent = ReadList(File, RecentSection);
}

// ---- the store --------------------------------------------------------------------------------

TSavedSearches::TSavedSearches(const QString& FileName, QObject* Parent)
    : QObject(Parent), FFileName(FileName) {
    // One start gives one delayed write; ScheduleRecentWrite starts the timer again when another
    // is needed.
    FRecentTimer.setSingleShot(true);
    connect(&FRecentTimer, &QTimer::timeout, this, [this] { Flush(); });
}

TSavedSearches::~TSavedSearches() {
    Flush();
}

void TSavedSearches::Load() {
    if (FLoaded)
        return;
    // Set before reading, so a file that fails to load is logged once and not tried again at every
    // access.
    FLoaded = true;
    try {
        const TMemDataFile file(FFileName, NoBOMUtf8Encoding());
        ReadSavedFinds(file, FSaved, FRecent);
    } catch (const EProgramError& e) {
        qCWarning(lcSaved) << e.Message();
    }
}

const TSavedFindArr& TSavedSearches::SavedFinds() {
    Load();
    return FSaved;
}

const TSavedFindArr& TSavedSearches::RecentFinds() {
    Load();
    return FRecent;
}

bool TSavedSearches::WriteFile(bool Saved, bool Recent) {
    // The file as it is on disk: a list that did not change stays as it was written.
    try {
        TMemDataFile file(FFileName, NoBOMUtf8Encoding());
        if (Saved)
            WriteList(file, SaveSection, FSaved);
        if (Recent)
            WriteList(file, RecentSection, FRecent);
        file.UpdateFile();
        // Reached only when UpdateFile has not thrown, so failed tries are not counted.
        ++FWrites;
        return true;
    } catch (const EProgramError& e) {
        qCWarning(lcSaved) << e.Message();
        return false;
    }
}

void TSavedSearches::AddRecentFind(const QString& FindText, bool HasReplace, bool PreserveCase,
                                   bool Regex, bool WholeWords, bool CaseSensitive,
                                   const QString& Replacement) {
    Load();
    TSavedFind f;
    // Every option is marked as present, so applying this search later also switches off the
    // options that were off when it ran.
    f.HasFind = f.HasCaseSensitive = f.HasWholeWords = f.HasRegex = f.HasPreserveCase = true;
    f.FindVal = FindText;
    f.HasReplace = HasReplace;
    f.ReplaceVal = Replacement;
    f.CaseSensitive = CaseSensitive;
    f.WholeWords = WholeWords;
    f.Regex = Regex;
    f.PreserveCase = PreserveCase;
    f.Name = RecentFindName(FindText, HasReplace, Replacement);
    qsizetype at = -1;
    for (qsizetype i = 0; i < FRecent.size() && at < 0; ++i)
        if (TSavedFind::EqualForMRU(FRecent[i], f))
            at = i;
    // The same search run again changes nothing.
    if (at == 0 && FRecent[0] == f)
        return;
    // An equal search found at index 4 of ten is taken out and put back in front, so the count
    // stays at ten. A new search in a full list drops the last entry, the oldest, instead.
    if (at >= 0) {
        FRecent.removeAt(at);
    } else if (FRecent.size() >= MaxRecentFinds) {
        FRecent.removeLast();
    }
    FRecent.prepend(f);
    // Must be set before the scheduling call, which may flush at once; Flush does nothing while
    // the flag is clear.
    FRecentDirty = true;
    ScheduleRecentWrite();
    emit Changed();
}

// Limits how often the recent list is written. With an interval of 1000 ms, a change 300 ms after
// the last write starts the timer for 700 ms; further changes in that time find it active and
// return, and the one write that follows takes the list as it then stands. Before the first write
// the clock is not valid, which counts as a full interval, so that write happens immediately.
void TSavedSearches::ScheduleRecentWrite() {
    if (FRecentTimer.isActive())
        return;
    const qint64 since =
        FLastRecentWrite.isValid() ? FLastRecentWrite.elapsed() : qint64(RecentWriteInterval);
    if (since >= RecentWriteInterval)
        Flush();
    else
        FRecentTimer.start(int(RecentWriteInterval - since));
}

bool TSavedSearches::Flush() {
    // This call does the work of a delayed write that is still waiting, so the timer is not needed
    // any more.
    FRecentTimer.stop();
    if (!FRecentDirty)
        return true;
    // Started before the attempt, so a failed write also counts for the interval. The dirty flag
    // then stays set, and a later Flush tries again.
    FLastRecentWrite.start();
    if (!WriteFile(false, true))
        return false;
    FRecentDirty = false;
    return true;
}

void TSavedSearches::SetSavedFinds(const TSavedFindArr& Value) {
    // Also marks the store as loaded. Otherwise the first read of either list later on would
    // replace the new value with what the file holds.
    Load();
    FSaved = Value;
    // Three tries; a file that cannot be written keeps the list changed in memory only.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Only the saved list is written; a pending change of the recent searches keeps its own
        // timer and flag.
        if (WriteFile(true, false))
            break;
        // The pause blocks the calling thread. There is none after the last try, so by default the
        // pauses add up to at most 100 ms.
        if (attempt < 2 && RetryPause > 0)
            QThread::msleep(ulong(RetryPause));
    }
    emit Changed();
}

void TSavedSearches::AddSavedFind(const TSavedFind& Find) {
    Load();
    TSavedFindArr list = FSaved;
    list << Find;
    SetSavedFinds(list);
}

TSavedSearches& SavedSearches() {
    if (!Store())
        Store() = std::make_unique<TSavedSearches>(SettingsFolder() +
                                                   QStringLiteral("savedsearches.ini"));
    return *Store();
}

void SetSavedSearchesFile(const QString& FileName) {
    // Destroying the old store writes its pending searches to its own file before the new one is
    // made. References obtained from SavedSearches and connections to the old object's Changed
    // signal end here. After an empty name, the next call of SavedSearches makes the default store
    // again.
    Store().reset();
    if (!FileName.isEmpty())
        Store() = std::make_unique<TSavedSearches>(FileName);
}

// ---- menus and controls -------------------------------------------------------------------------

void LoadPopupValues(QMenu* Menu, const std::function<void(int Tag)>& OnChoose) {
    if (!Menu)
        return;
    // actions() returns a copy of the list, so removing items does not disturb the loop. An action
    // that was given no data also reads as 0 and is kept.
    for (QAction* a : Menu->actions())
        if (a->data().toInt() != 0) {
            Menu->removeAction(a);
            delete a;
        }
    const auto add = [&](const TSavedFind& F, int Tag) {
        // Qt takes a single "&" in a menu text as the mark of a shortcut letter, so "a&b" has to
        // be passed as "a&&b" to show as typed.
        QAction* a = Menu->addAction(QString(F.Name).replace(u'&', QLatin1String("&&")));
        a->setData(Tag);
        // The callback is captured by value because the action outlives this call.
        QObject::connect(a, &QAction::triggered, Menu, [OnChoose, Tag] {
            if (OnChoose)
                OnChoose(Tag);
        });
    };
    const auto separator = [&] { Menu->addSeparator()->setData(-1); };
    const TSavedFindArr& saved = SavedSearches().SavedFinds();
    if (!saved.isEmpty()) {
        separator();
        // A tag holds the position at the time the menu is built. Once a list has changed, the
        // same tag may name another search, so the menu has to be rebuilt.
        for (int i = 0; i < saved.size(); ++i)
            add(saved[i], SavedFindTagBase + i);
    }
    const TSavedFindArr& recent = SavedSearches().RecentFinds();
    if (!recent.isEmpty()) {
        separator();
        for (int i = 0; i < recent.size(); ++i)
            add(recent[i], i + 1);
    }
}

bool SavedFindOfTag(int Tag, TSavedFind& Find) {
    if (Tag < 1)
        return false;
    const TSavedFindArr& list =
        Tag >= SavedFindTagBase ? SavedSearches().SavedFinds() : SavedSearches().RecentFinds();
    // Tag 1002 gives index 2 of the saved searches, tag 3 gives index 2 of the recent ones.
    // Separators (-1) and fixed items (0) were turned away above, and Find is left untouched
    // whenever the result is false.
    const int index = Tag >= SavedFindTagBase ? Tag - SavedFindTagBase : Tag - 1;
    if (index >= list.size())
        return false;
    Find = list[index];
    return true;
}

void ApplySavedFind(const TSavedFind& Find, const TSearchControls& Controls) {
    // The single-line and the multi-line field both get the text, so a window that switches
    // between them shows the same search in either.
    if (Find.HasFind) {
        if (Controls.Find)
            Controls.Find->setText(Find.FindVal);
        if (Controls.Find2)
            Controls.Find2->setPlainText(Find.FindVal);
    }
    if (Find.HasReplace) {
        if (Controls.Replace)
            Controls.Replace->setText(Find.ReplaceVal);
        if (Controls.Replace2)
            Controls.Replace2->setPlainText(Find.ReplaceVal);
    }
    const auto check = [](QObject* Box, bool Has, bool Value) {
        if (Box && Has)
            Box->setProperty("checked", Value);
    };
    check(Controls.PresCase, Find.HasPreserveCase, Find.PreserveCase);
    check(Controls.Regex, Find.HasRegex, Find.Regex);
    check(Controls.WholeWord, Find.HasWholeWords, Find.WholeWords);
    check(Controls.MatchCase, Find.HasCaseSensitive, Find.CaseSensitive);
    // isVisible is also false while the window itself is hidden; the focus then goes to the
    // multi-line field if there is one.
    if (Controls.Find && Controls.Find->isVisible())
        Controls.Find->setFocus();
    else if (Controls.Find2)
        Controls.Find2->setFocus();
}

std::function<bool(QString& Name)> OnAskSavedSearchName;

namespace {
// Shared by "Save Search..." and the Rename button. Name goes in as the proposal and comes back as
// the answer; when neither the hook nor InputQuery is set, the result is the same as a cancel.
bool AskName(QString& Name) {
    if (OnAskSavedSearchName)
        return OnAskSavedSearchName(Name);
    TDataMain* data = DataMain();
    return data && data->InputQuery &&
           data->InputQuery(QStringLiteral("Saved Search"),
                            QStringLiteral("Name the Saved Search:"), Name);
}
} // namespace

bool SaveSearch(const QString& ProposedName, const QString& FindText, bool HasReplace,
                const QString& Replacement, bool PreserveCase, bool Regex, bool WholeWords,
                bool CaseSensitive) {
    QString name = ProposedName;
    if (!AskName(name))
        return false;
    TSavedFind f;
    f.Name = name;
    f.HasFind = f.HasCaseSensitive = f.HasWholeWords = f.HasRegex = f.HasPreserveCase = true;
    f.FindVal = FindText;
    f.HasReplace = HasReplace;
    f.ReplaceVal = Replacement;
    f.PreserveCase = PreserveCase;
    f.Regex = Regex;
    f.WholeWords = WholeWords;
    f.CaseSensitive = CaseSensitive;
    // The search is appended without comparing names, so two saved searches may have the same one.
    SavedSearches().AddSavedFind(f);
    return true;
}

// ---- the Saved Searches dialog ------------------------------------------------------------------

TfmSavedSearches::TfmSavedSearches(QWidget* Parent)
    : QDialog(Parent), FList(new QListWidget(this)),
      FRename(new QPushButton(QStringLiteral("Rename"), this)),
      FDelete(new QPushButton(QStringLiteral("Delete"), this)), FUp(new QToolButton(this)),
      FDown(new QToolButton(this)) {
    setWindowTitle(QStringLiteral("Saved Searches"));
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    FUp->setToolTip(QStringLiteral("Move Up"));
    FDown->setToolTip(QStringLiteral("Move Down"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(FRename, &QPushButton::clicked, this, &TfmSavedSearches::btnRenameClick);
    connect(FDelete, &QPushButton::clicked, this, &TfmSavedSearches::btnDeleteClick);
    connect(FUp, &QToolButton::clicked, this, &TfmSavedSearches::btnUpClick);
    connect(FDown, &QToolButton::clicked, this, &TfmSavedSearches::btnDownClick);
    connect(FList, &QListWidget::itemDoubleClicked, this, &TfmSavedSearches::btnRenameClick);
    connect(FList, &QListWidget::itemSelectionChanged, this, &TfmSavedSearches::UpdateButtons);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(FUp);
    arrows->addWidget(FDown);
    arrows->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FRename);
    buttons->addWidget(FDelete);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(arrows);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);
    resize(ScaleToDpi(420), ScaleToDpi(300));
    // The list is still empty here, so this disables the four buttons until LoadList has run and a
    // row is selected.
    UpdateButtons();
}

// Row i of the list stands for WorkItems[i]. The button handlers depend on this, so whatever
// changes one must change the other in the same way.
void TfmSavedSearches::LoadList() {
    FList->clear();
    for (const TSavedFind& f : WorkItems)
        FList->addItem(f.Name);
    UpdateButtons();
}

void TfmSavedSearches::UpdateButtons() {
    const int i = FList->currentRow();
    // A list widget can have a current row with nothing selected, so both are tested.
    const bool selected = i >= 0 && !FList->selectedItems().isEmpty();
    FUp->setEnabled(selected && i > 0);
    FDown->setEnabled(selected && i < FList->count() - 1);
    FRename->setEnabled(selected);
    FDelete->setEnabled(selected);
}

void TfmSavedSearches::btnRenameClick() {
    const int i = FList->currentRow();
    if (i < 0 || i >= WorkItems.size())
        return;
    QString name = WorkItems[i].Name;
    if (AskName(name)) {
        WorkItems[i].Name = name;
        FList->item(i)->setText(name);
    }
    UpdateButtons();
}

void TfmSavedSearches::btnDeleteClick() {
    const int i = FList->currentRow();
    if (i < 0 || i >= WorkItems.size())
        return;
    WorkItems.removeAt(i);
    // takeItem hands the item over to the caller, which must delete it.
    delete FList->takeItem(i);
    // The row that moves into the gap is selected, so Delete can be pressed repeatedly. Deleting
    // row 1 of four selects the new row 1; deleting the last, row 3, selects row 2.
    if (FList->count() > 0)
        FList->setCurrentRow(std::min(i, FList->count() - 1));
    UpdateButtons();
}

// A is the row being moved and B its neighbour. The items stay where they are and only take new
// texts; making B current lets the selection follow the search, so repeated clicks carry it
// further.
void TfmSavedSearches::Swap(int A, int B) {
    WorkItems.swapItemsAt(A, B);
    FList->item(A)->setText(WorkItems[A].Name);
    FList->item(B)->setText(WorkItems[B].Name);
    FList->setCurrentRow(B);
    UpdateButtons();
}

void TfmSavedSearches::btnUpClick() {
    const int i = FList->currentRow();
    if (i > 0 && i < WorkItems.size())
        Swap(i, i - 1);
}

void TfmSavedSearches::btnDownClick() {
    const int i = FList->currentRow();
    if (i >= 0 && i + 1 < WorkItems.size())
        Swap(i, i + 1);
}

std::function<void(TfmSavedSearches& Dialog)> OnRunSavedSearchesDialog;

// The list is handed back even if nothing was edited, so closing the dialog always leads to a
// write attempt and a Changed signal.
void EditSavedSearches(QWidget* Owner) {
    TfmSavedSearches dialog(Owner);
    dialog.WorkItems = SavedSearches().SavedFinds();
    dialog.LoadList();
    if (OnRunSavedSearchesDialog)
        OnRunSavedSearchesDialog(dialog);
    else
        dialog.exec();
    // Every change is kept: the dialog has only "Close".
    SavedSearches().SetSavedFinds(dialog.WorkItems);
}
