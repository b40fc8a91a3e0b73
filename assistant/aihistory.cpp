/*
 * Shows the saved chat conversations in a modal dialog and loads or deletes the chosen one.
 * LoadConversations merges the index with the folder into FConversations, ApplyFilter copies the
 * matching titles to FFilteredConversations, and FillList makes one list row per match, in the
 * same order. The delegate and the button handlers find a conversation by that position, so a
 * change to the vectors has to be followed by the later steps. EnableButtons comes last, because
 * refilling the list drops the selection. Painting and RowLayout share LayoutHistoryRow.
 */
#include "assistant/aihistory.h"

#include "assistant/aichatview.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The role under which a row keeps its position in FFilteredConversations: FillList writes it, the
// delegate's paint reads it.
constexpr int HistoryItemRole = Qt::UserRole + 1;

// Twenty pixels at scale 1, rounded: a factor of 1.5 gives 30. A factor of zero or less counts as
// 1.
int HistoryItemHeight() {
    return int(std::lround(20 * (ScreenScaleFactor > 0 ? ScreenScaleFactor : 1.0)));
}

// The settings and the index name a conversation by its bare file name while TConversationItem
// holds the full path; this brings the two together for comparing.
QString BareName(const QString& Path) {
    return QFileInfo(Path).fileName();
}

} // namespace

// Units are cut down, not rounded: 3599 seconds give "59m ago", 3600 give "1h ago" and 13 days "1w
// ago". An invalid Time gives "0m ago", as secsTo returns 0 for it.
QString FormatAge(const QDateTime& Time, const QDateTime& Now) {
    const qint64 seconds = std::llabs(Time.secsTo(Now));
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = seconds / 3600;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = seconds / 86400;
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    return QString::number(days / 7) + QStringLiteral("w ago");
}

TAIHistoryRowLayout LayoutHistoryRow(const QRect& Rect, const QFont& Font, const QString& Title,
                                     const QString& Age, bool Current) {
    TAIHistoryRowLayout out;
    out.Age = Age;
    out.TitleFont = Font;
    out.TitleFont.setBold(Current);
    // The title is measured in the font it will be drawn in, since bold text is usually wider than
    // the plain font used for the age.
    const QFontMetrics ageMetrics(Font);
    const QFontMetrics titleMetrics(out.TitleFont);
    const int ageWidth = ageMetrics.horizontalAdvance(Age);
    // The 16 pixels are 4 at each edge and 8 between the texts. In a row 300 wide with an age of
    // 50, the title may take 234: it ends at 238 and the age starts at 246.
    const int room = Rect.width() - ageWidth - 16;
    QString title = Title;
    if (titleMetrics.horizontalAdvance(title) > room) {
        // The longest beginning that fits with "...": found by halving, as the width grows with
        // every character kept.
        const QString dots = QStringLiteral("...");
        // A length of 0 is accepted without a test, so in a very narrow row the title becomes just
        // "...".
        qsizetype low = 0;
        qsizetype high = title.size();
        while (low < high) {
            // Rounding up is what ends the loop: with low 4 and high 5 it tries 5, and one bound
            // moves either way. A mid of 4 that fits would leave both as they are.
            const qsizetype mid = (low + high + 1) / 2;
            if (titleMetrics.horizontalAdvance(title.left(mid) + dots) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        // A surrogate pair is never cut in half.
        if (low > 0 && low < title.size() && title[low - 1].isHighSurrogate())
            --low;
        title = title.left(low) + dots;
    }
    out.Title = title;
    const int textHeight = Rect.height() - 2;
    out.TitleRect = QRect(
        Rect.left() + 4, Rect.top() + 2,
        std::max(0, std::min(titleMetrics.horizontalAdvance(title), Rect.width() - ageWidth - 16)),
        textHeight);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge before the margin and
    // the age are taken off.
    out.AgeRect = QRect(Rect.right() + 1 - ageWidth - 4, Rect.top() + 2, ageWidth, textHeight);
    return out;
}

// ---- the dialog ------------------------------------------------------------------------------

TfmAIHistory::TfmAIHistory(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("AI Chat History"));
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) & ~Qt::WindowContextHelpButtonHint);
    resize(500, 400);

    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    lblSearch = new QLabel(QStringLiteral("Search:"), this);
    edtSearch = new QLineEdit(this);
    lblSearch->setBuddy(edtSearch);
    searchRow->addWidget(lblSearch);
    searchRow->addWidget(edtSearch, 1);
    layout->addLayout(searchRow);

    FModel = new QStandardItemModel(this);
    List = new QListView(this);
    List->setModel(FModel);
    // Holds because sizeHint depends on the font and the scale, not on the row's content.
    List->setUniformItemSizes(true);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; the dialog, as its parent, deletes it.
    List->setItemDelegate(new TAIHistoryDelegate(this));
    List->installEventFilter(this);
    layout->addWidget(List, 1);

    auto* buttons = new QHBoxLayout;
    btnLoad = new QPushButton(QStringLiteral("Load"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // Return in the search box presses the default button, which does nothing while it is
    // disabled.
    btnLoad->setDefault(true);
    btnLoad->setEnabled(false);
    btnDelete->setEnabled(false);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(edtSearch, &QLineEdit::textChanged, this, [this] {
        ApplyFilter();
        FillList();
        EnableButtons();
    });
    connect(List, &QListView::clicked, this, [this] { EnableButtons(); });
    connect(List, &QListView::doubleClicked, this, [this] {
        if (SelectedRow() >= 0)
            btnLoadClick();
    });
    connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmAIHistory::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They do not read the folder again, so the selection survives them.
    if (!Event->spontaneous()) {
        LoadConversations();
        FillList();
        EnableButtons();
    }
}

void TfmAIHistory::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // Titles are cut to the row's width while painting, so a new width means painting all visible
    // rows again, not just the uncovered area.
    List->viewport()->update();
}

// Sees the list's keys before the list does. A handled Return is consumed so that it does not
// travel on to the dialog, which would press the default button.
bool TfmAIHistory::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == List && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && SelectedRow() >= 0) {
            btnLoadClick();
            return true;
        }
        if (key->key() == Qt::Key_Delete && SelectedRow() >= 0 && btnDelete->isEnabled()) {
            btnDeleteClick();
            return true;
        }
    } else if (Watched == List && Event->type() == QEvent::KeyRelease) {
        // Arrow keys move the selection without a clicked signal, so the buttons follow when the
        // key is released.
        EnableButtons();
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TfmAIHistory::ReadConversationSummary(const QString& Path, TConversationItem& Item) {
    // Filled before anything can fail: after a false result Item holds the path and the
    // placeholder title, but no valid time.
    Item = {Path, QStringLiteral("(no title)"), QDateTime()};
    try {
        QString error;
        const QByteArray text = ReadHistoryUtf8(Path, &error);
        if (!error.isEmpty())
            return false;
        // With exceptions switched off, broken JSON gives a discarded value, which is not an
        // object and so ends in false, as an array would.
        const auto json = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!json.is_object())
            return false;
        const auto title = json.find("conversation_title");
        if (title != json.end() && title->is_string()) {
            const QString t = QString::fromStdString(title->get<std::string>()).trimmed();
            if (!t.isEmpty())
                Item.Title = t;
        }
        const auto start = json.find("conversation_start");
        if (start != json.end() && start->is_string())
            Item.StartTime =
                ParseHistoryDateTime(QString::fromStdString(start->get<std::string>()));
        if (!Item.StartTime.isValid())
            Item.StartTime = QDateTime::currentDateTime();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TfmAIHistory::LoadConversations() {
    FConversations.clear();
    const QString folder = ConversationFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // Without a folder there is nothing to list, but the filtered vector must still be rebuilt
        // or it would keep the matches of an earlier load.
        FCurrentConversationFile = AppSettings.AICurrentConversationFile;
        ApplyFilter();
        return;
    }
    // Folder and name are joined without a separator, so ConversationFolder has to return a path
    // that ends with one.
    const QString indexPath = folder + QStringLiteral("index.json");
    TConversationIndex index = TAIChatHistoryManager::LoadConversationIndex(indexPath);
    bool changed = false;
    TConversationIndexEntries kept;
    QSet<QString> listed;
    const QDateTime now = QDateTime::currentDateTime();
    for (const TConversationIndexEntry& e : index.Entries) {
        // An entry naming anything but a plain file of this folder is not followed.
        if (e.FileName.isEmpty() || e.FileName.contains(QLatin1Char('/')) ||
            !QFileInfo(folder + e.FileName).isFile()) {
            // An entry such as "../x.json", or one whose file is gone, is missing from kept and so
            // leaves index.json when it is rewritten below.
            changed = true;
            continue;
        }
        // The entry is kept as it was: a missing start time is shown as the current time but does
        // not by itself cause a rewrite.
        kept << e;
        listed.insert(e.FileName);
        FConversations.push_back(
            {folder + e.FileName, e.Title, e.StartTime.isValid() ? e.StartTime : now});
    }
    const QDir dir(folder);
    // The second pass adopts files the index does not know. The masks do not overlap, as
    // "a.json.gz" does not end in ".json", and the test for ".api.json" catches compressed names
    // too.
    for (const char* mask : {"*.json", "*.json.gz"}) {
        const QStringList names =
            dir.entryList({QLatin1String(mask)}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            if (name == QLatin1String("current.json") || name == QLatin1String("index.json") ||
                name.contains(QLatin1String(".api.json")) || listed.contains(name))
                continue;
            // A file that cannot be read is neither listed nor indexed, so the next load tries it
            // again. A readable one joins the index with its title and start, which spares reading
            // it again.
            TConversationItem item;
            if (!ReadConversationSummary(folder + name, item))
                continue;
            listed.insert(name);
            FConversations.push_back(item);
            kept << TConversationIndexEntry{name, item.Title, item.StartTime};
            changed = true;
        }
    }
    if (changed) {
        index.Entries = kept;
        TAIChatHistoryManager::SaveConversationIndex(indexPath, index);
    }
    // Newest first. The sort is stable, so equal start times keep the order built above: index
    // entries, then adopted files.
    std::stable_sort(FConversations.begin(), FConversations.end(),
                     [](const TConversationItem& A, const TConversationItem& B) {
                         return A.StartTime > B.StartTime;
                     });
    FCurrentConversationFile = AppSettings.AICurrentConversationFile;
    ApplyFilter();
}

void TfmAIHistory::ApplyFilter() {
    // Outer blanks and letter case do not count: " PHP " finds "My php notes", and blanks alone
    // match every title. Only the vector changes here; the list's rows hold their old positions
    // until FillList runs.
    const QString search = edtSearch->text().trimmed().toLower();
    FFilteredConversations.clear();
    for (const TConversationItem& item : FConversations)
        if (search.isEmpty() || item.Title.toLower().contains(search))
            FFilteredConversations.push_back(item);
}

void TfmAIHistory::FillList() {
    List->setUpdatesEnabled(false);
    // Clearing resets the model and with it the selection, so callers refresh the buttons
    // afterwards.
    FModel->clear();
    QList<QStandardItem*> rows;
    rows.reserve(qsizetype(FFilteredConversations.size()));
    for (size_t i = 0; i < FFilteredConversations.size(); ++i) {
        auto* row = new QStandardItem(FFilteredConversations[i].Title);
        row->setData(int(i), HistoryItemRole);
        row->setEditable(false);
        rows << row;
    }
    // One insertion for all rows: a thousand conversations fill the list at once.
    FModel->invisibleRootItem()->appendRows(rows);
    List->setUpdatesEnabled(true);
}

// The selection counts, not the current item: a row can have the focus without being selected, and
// the result is then -1.
int TfmAIHistory::SelectedRow() const {
    const QModelIndexList rows = List->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfmAIHistory::SelectRow(int Row) {
    const QModelIndex index = FModel->index(Row, 0);
    List->setCurrentIndex(index);
    List->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Selecting from code sends no clicked signal, so the buttons are updated here.
    EnableButtons();
}

void TfmAIHistory::EnableButtons() {
    const bool selected = SelectedRow() >= 0;
    btnLoad->setEnabled(selected);
    btnDelete->setEnabled(selected);
}

TAIHistoryRowLayout TfmAIHistory::RowLayout(int Row) const {
    if (Row < 0 || size_t(Row) >= FFilteredConversations.size())
        return {};
    // A row that is not laid out may have no valid rectangle; it is then measured at the top of
    // the viewport, in its full width.
    QRect rect = List->visualRect(FModel->index(Row, 0));
    if (!rect.isValid())
        rect = QRect(0, 0, List->viewport()->width(), HistoryItemHeight());
    const TConversationItem& item = FFilteredConversations[size_t(Row)];
    return LayoutHistoryRow(rect, List->font(), item.Title, FormatAge(item.StartTime),
                            BareName(item.FileName) == FCurrentConversationFile);
}

void TfmAIHistory::ShowError(const QString& Message) {
    if (OnError)
        OnError(Message);
    else
        QMessageBox::critical(this, windowTitle(), Message);
}

void TfmAIHistory::btnLoadClick() {
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= FFilteredConversations.size())
        return;
    // A copy, so that it does not dangle when LoadConversations below rebuilds the vector.
    const TConversationItem item = FFilteredConversations[size_t(row)];
    try {
        // The order matters: the open round is cancelled first, then the history still held is
        // saved, and only then is another file made current. A missing file throws before the
        // setting is assigned.
        if (AIChatPanel && AIChatPanel->HasOpenRound())
            AIChatPanel->CancelRoundSilently(QStringLiteral("conversation loaded"));
        if (AIChatHistoryManager().HasHistory())
            SaveCurrentConversation();
        if (!QFileInfo(item.FileName).isFile())
            throw std::runtime_error("The conversation file no longer exists.");
        AppSettings.AICurrentConversationFile = BareName(item.FileName);
        SaveCurrentConversationFile();
        RestoreCurrentConversation();
        // A failed restore shows in the setting, which then no longer names this file. The list is
        // read again, and the exception leads to the error message below with the dialog still
        // open.
        if (AppSettings.AICurrentConversationFile != BareName(item.FileName)) {
            // The pair could not be read and was set aside: it is gone from the list too.
            LoadConversations();
            FillList();
            EnableButtons();
            throw std::runtime_error("The conversation file could not be read.");
        }
        accept();
    } catch (const std::exception& E) {
        ShowError(QStringLiteral("Error loading conversation: ") + QString::fromUtf8(E.what()));
    }
}

void TfmAIHistory::btnDeleteClick() {
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= FFilteredConversations.size())
        return;
    const QString question = QStringLiteral("Delete this conversation?");
    const bool yes =
        OnConfirm ? OnConfirm(question)
                  : QMessageBox::question(this, windowTitle(), question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (!yes)
        return;
    // A copy, because the path is still compared while the erase calls below remove the entry
    // itself.
    const TConversationItem item = FFilteredConversations[size_t(row)];
    const QString name = BareName(item.FileName);
    QString failure;
    // A file that does not exist counts as deleted. After a failure the other file is still tried,
    // and the first error is the one reported.
    for (const QString& path : {item.FileName, GetApiCompanionFileName(item.FileName)}) {
        QFile file(path);
        if (file.exists() && !file.remove() && failure.isEmpty())
            failure = file.errorString();
    }
    if (!failure.isEmpty()) {
        // The entry stays listed: its file is still there.
        ShowError(QStringLiteral("Error deleting conversation: ") + failure);
        return;
    }
    // The index follows the files: if the entry went first and the file then could not be removed,
    // the next LoadConversations would adopt it again.
    TAIChatHistoryManager::RemoveConversationFromIndex(
        ConversationFolder() + QStringLiteral("index.json"), name);
    if (name == AppSettings.AICurrentConversationFile) {
        AppSettings.AICurrentConversationFile.clear();
        SaveCurrentConversationFile();
    }
    // The row is a position in the filtered vector only. With a filter on, row 0 may be the eighth
    // entry of FConversations, so there the entry is found by its path.
    FFilteredConversations.erase(FFilteredConversations.begin() + row);
    FConversations.erase(
        std::remove_if(FConversations.begin(), FConversations.end(),
                       [&item](const TConversationItem& C) { return C.FileName == item.FileName; }),
        FConversations.end());
    FillList();
    List->selectionModel()->clearSelection();
    EnableButtons();
}

// ---- the rows --------------------------------------------------------------------------------

TAIHistoryDelegate::TAIHistoryDelegate(TfmAIHistory* Form)
    : QStyledItemDelegate(Form), FForm(Form) {}

// Draws the whole row itself, background and focus frame included, without the base class. The age
// is worked out against the current time at each painting, so it advances whenever the row is
// redrawn.
void TAIHistoryDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const {
    const int i = Index.data(HistoryItemRole).toInt();
    const auto& items = FForm->FilteredConversations();
    // After ApplyFilter has shortened the vector and before FillList has run, an old row can point
    // past the end; it is left undrawn.
    if (i < 0 || size_t(i) >= items.size())
        return;
    const TConversationItem& item = items[size_t(i)];
    const bool selected = Option.state & QStyle::State_Selected;
    const QPalette& palette = Option.palette;
    Painter->save();
    Painter->fillRect(Option.rect, selected ? palette.highlight() : palette.base());
    Painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const TAIHistoryRowLayout row =
        LayoutHistoryRow(Option.rect, Option.font, item.Title, FormatAge(item.StartTime),
                         QFileInfo(item.FileName).fileName() == FForm->CurrentConversationFile());
    Painter->setFont(row.TitleFont);
    Painter->drawText(row.TitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      row.Title);
    Painter->setFont(Option.font);
    Painter->drawText(row.AgeRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, row.Age);
    if (Option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = Option.rect;
        focus.palette = palette;
        focus.state = QStyle::State_None;
        const QWidget* widget = Option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Painter, widget);
    }
    Painter->restore();
}

// The taller of the scaled height and the font's height plus 4: at scale 1, a font 19 pixels high
// gives 23.
QSize TAIHistoryDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
    // No width of its own: a row is as wide as the list, and a long title is cut, never
    // scrolled away with its age.
    return QSize(1, std::max(HistoryItemHeight(), QFontMetrics(Option.font).height() + 4));
}

// The dialog is built for this call and destroyed on return. A successful load ends in accept(),
// while the Close button rejects.
bool ShowAIHistoryDialog(QWidget* Parent) {
    auto dialog = std::make_unique<TfmAIHistory>(Parent);
    return dialog->exec() == QDialog::Accepted;
}
