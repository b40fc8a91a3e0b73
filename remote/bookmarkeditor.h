#pragma once
// The editor of a bookmark list: reorder and delete entries.
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TfrmBookmarks : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBookmarks(QWidget* AParent = nullptr);

    // Filled by the caller before showing, read back afterwards whatever the result.
    QStringList WorkItems;

    QListWidget* List() const { return FList; }
    QPushButton* btnUp() const { return FbtnUp; }
    QPushButton* btnDown() const { return FbtnDown; }
    QPushButton* btnDelete() const { return FbtnDelete; }
    QPushButton* btnClose() const { return FbtnClose; }

    // Up, Down and Delete enabled for the selection.
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Move(int Step);
    void DeleteSelected();

    QListWidget* FList;
    QPushButton* FbtnUp;
    QPushButton* FbtnDown;
    QPushButton* FbtnDelete;
    QPushButton* FbtnClose;
};

// Shows the editor for Items and gives back the edited list.
void EditBookmarks(QWidget* Owner, QStringList& Items);
