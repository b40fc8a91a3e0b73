#pragma once
// The Keyboard Shortcuts dialog: every command of the table with its key, a find box, and the
// Assign Shortcut dialog that takes a new key, refuses one a snippet or macro holds and offers
// to move one from another command. The list is a working copy: OK writes it to
// "keyboard.ini", Close, Escape and the close box leave the file as it was.
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A box that takes one key combination and shows it as the menus do ("Ctrl+Shift+S").
// Backspace, Enter and Space with a shift key are taken like any other key; Backspace or Del
// alone clears the box.
// A key without Shift, Ctrl or Alt is marked invalid, except the function keys.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* AParent = nullptr);
    quint16 ShortCut() const { return FShortCut; }
    void SetShortCut(quint16 Value);
    // Empty, or a key with a shift key (or a function key).
    bool IsValid() const;
signals:
    void ShortCutChanged(quint16 ShortCut);

protected:
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool TakesKey(const QKeyEvent& Event) const;
    quint16 FShortCut = 0;
};

class TfmShortcutAssign : public QDialog {
    Q_OBJECT
public:
    explicit TfmShortcutAssign(QWidget* AParent = nullptr);
    THotKeyEdit* HotKey;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

class TfmShortcuts : public QDialog {
    Q_OBJECT
public:
    explicit TfmShortcuts(QWidget* AParent = nullptr);

    // The command selected when the list is filled.
    QString ActionToSelect;
    int SortedColumn = -1;
    bool Descending = false;

    QTreeWidget* lvActions;
    QLineEdit* edFind;
    QPushButton* btnFindNext;
    QPushButton* btnAssign;
    QPushButton* btnOK;
    QPushButton* btnClose;

    // The commands in list order (the command table's by default).
    std::function<QList<QAction*>()> OnActions;
    // Asks for a key starting from Shortcut; false when cancelled. The Assign Shortcut dialog
    // by default; tests answer in the user's place.
    std::function<bool(quint16& Shortcut)> OnAskShortcut;

    void LoadShortcuts();
    // Writes "keyboard.ini"; false (the error told) when it could not.
    bool SaveShortcuts();
    // Selects the next row whose caption holds the find text, from Start, wrapping once.
    bool FindFrom(int Start);
    void FindNext();
    void AssignShortcut();
    // A header click.
    void SortByColumn(int Column);

    // The working copy.
    QTreeWidgetItem* RowOf(const QString& Name) const;
    static QString RowName(const QTreeWidgetItem* Row);
    static quint16 RowShortCut(const QTreeWidgetItem* Row);

    void accept() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void SetRowShortCut(QTreeWidgetItem* Row, quint16 ShortCut);
    void SelectRow(QTreeWidgetItem* Row);
    bool FLoaded = false;
};

// Writes "keyboard.ini" from the present keys without showing the dialog (after plug-ins are
// installed); false when it could not (the error told).
bool SaveKeyboardShortcuts();
// Shows the dialog over Parent and applies the file again when it was saved.
void ShowKeyboardShortcuts(QWidget* Parent, const QString& ActionToSelect = QString());
