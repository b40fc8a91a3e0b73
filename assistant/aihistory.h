#pragma once
// The AI Chat History dialog: the saved conversations of the "aichat" folder, newest first,
// filtered by title as the user types; Load makes one the current conversation and replays it
// in the chat, Delete removes its files and its index entry. Conversation files the index does
// not know join it, and entries whose files are gone leave it. User-interface thread only.
#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

struct TConversationItem {
    QString FileName; // full path
    QString Title;
    QDateTime StartTime;
};

// "59m ago", "23h ago", "6d ago", "2w ago": whole minutes, hours, days or weeks between Time and
// Now (in either direction).
QString FormatAge(const QDateTime& Time, const QDateTime& Now = QDateTime::currentDateTime());

// One row as it is drawn: the title (cut with "..." so that it keeps 16 pixels from the age)
// and the age, right-aligned; the title bold for the current conversation.
struct TAIHistoryRowLayout {
    QString Title;
    QFont TitleFont;
    QRect TitleRect;
    QString Age;
    QRect AgeRect;
};
TAIHistoryRowLayout LayoutHistoryRow(const QRect& Rect, const QFont& Font, const QString& Title,
                                     const QString& Age, bool Current);

class TfmAIHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfmAIHistory(QWidget* Parent = nullptr);

    QLabel* lblSearch = nullptr;
    QLineEdit* edtSearch = nullptr;
    QListView* List = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    // Reads the folder (and mends its index), then fills the list. Showing the dialog does it.
    void LoadConversations();
    void ApplyFilter();
    void FillList();
    void EnableButtons();
    void btnLoadClick();
    void btnDeleteClick();

    const std::vector<TConversationItem>& Conversations() const { return FConversations; }
    const std::vector<TConversationItem>& FilteredConversations() const {
        return FFilteredConversations;
    }
    const QString& CurrentConversationFile() const { return FCurrentConversationFile; }
    // The row of the list that is selected, -1 when none.
    int SelectedRow() const;
    void SelectRow(int Row);
    // The row's drawing, for a list of the list's current width.
    TAIHistoryRowLayout RowLayout(int Row) const;

    // The questions and error boxes; none: the program's own message boxes.
    std::function<bool(const QString& Question)> OnConfirm;
    std::function<void(const QString& Message)> OnError;

    // A conversation file's title and start time: false when it cannot be read or is not a JSON
    // object. A missing or blank title gives "(no title)", a missing or unreadable start the
    // current time.
    static bool ReadConversationSummary(const QString& Path, TConversationItem& Item);

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowError(const QString& Message);
    std::vector<TConversationItem> FConversations;
    std::vector<TConversationItem> FFilteredConversations;
    QString FCurrentConversationFile;
    QStandardItemModel* FModel = nullptr;
};

// The list's rows: title and age, as LayoutHistoryRow places them.
class TAIHistoryDelegate : public QStyledItemDelegate {
public:
    explicit TAIHistoryDelegate(TfmAIHistory* Form);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    TfmAIHistory* FForm;
};

// Shows the dialog modally; true when a conversation was loaded.
bool ShowAIHistoryDialog(QWidget* Parent);
