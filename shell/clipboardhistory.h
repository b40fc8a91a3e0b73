#pragma once
// The clipboard history: the last texts that passed through the clipboard, kept while the
// program runs (never on disk), and the "Clipboard" dock panel that lists them, pastes one into
// the active document, removes them and switches the clipboard watch on and off.
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QToolBar;

// The newest texts first: at most Capacity, none twice, none longer than MaxTextLength.
class TExtClipBoard {
public:
    static constexpr int Capacity = 24;
    static constexpr int MaxTextLength = 204800;

    void Clear();
    // Text goes first and every entry one place down (the last one drops out), unless it is
    // empty, too long or already stored (an entry already stored keeps its place).
    void Add(const QString& Text);
    // The entries after Index move up; nothing for an index outside the store.
    void Remove(int Index);
    int Count() const;
    // The entry at Index (0 the newest); empty outside the filled ones.
    QString Item(int Index) const;

private:
    std::array<QString, Capacity> FItems;
};

// The program's one store, for the data module's clipboard watch and the panel.
TExtClipBoard& ExtClipBoard();
// The data module's clipboard watch feeds the store (and the panel, while it exists), and the
// "Clipboard" dock panel gets its form. Call after the data module is made.
void InstallClipboardHistory();

// The list of the clipboard panel: its rows are the store's entries, each as tall as its text
// (at most MaxItemHeight), drawn with a picture in front; an entry dragged out is its text.
class TClipboardListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int MaxItemHeight = 87;
    explicit TClipboardListBox(QWidget* Parent = nullptr);
    // The height an entry's row takes at the list's width: its text laid out from x = 25 to
    // the width less 5 (wrapped when it has no line break of its own), plus 10.
    int MeasureItem(const QString& Text) const;

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& Items) const override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
};

// The "Clipboard" panel's form.
class TpnClipboard : public QWidget {
    Q_OBJECT
public:
    explicit TpnClipboard(QWidget* Parent = nullptr);
    ~TpnClipboard() override;

    // The panel while it exists.
    static TpnClipboard* Instance();

    // One row per stored text; Paste follows the selection.
    void RefreshList();
    TClipboardListBox* ListBox() const { return FListBox; }
    QAction* btnPaste() const { return FPaste; }
    QAction* btnClearAll() const { return FClearAll; }
    QAction* btnDisable() const { return FDisable; }
    QAction* pmRemove() const { return FRemove; }

    void btnPasteClick();
    void btnClearAllClick();
    void btnDisableClick();
    void pmRemoveClick();

    // What the panel needs of the documents: paste Text into the active document (made when
    // none is open), and the editor's focus back.
    static std::function<void(const QString& Text)> OnPasteText;
    static std::function<void()> OnFocusEditor;

private:
    void SelectionChanged();

    QToolBar* FToolBar;
    QAction* FPaste;
    QAction* FClearAll;
    QAction* FDisable;
    TClipboardListBox* FListBox;
    QMenu* FPopupMenu;
    QAction* FRemove;
};
