#pragma once
// The Smart Tag: a small button shown next to the caret after the editor did something by
// itself (closed a tag, completed a bracket or a quote, indented after Enter, replaced an
// abbreviation, re-indented pasted text). Its menu switches that feature off, switches the
// Smart Tag off, closes it, and for a re-indented paste puts the text in as it was on the
// clipboard. It never takes the keyboard from the editor and goes by itself after four seconds
// unless its menu is open.
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;
class TCustomEasyEdit;

// The feature a Smart Tag is shown for.
enum TSmartButtonType {
    sbtTagAutoComplete,
    sbtCSSBraceComplete,
    sbtCurlyBracketComplete,
    sbtRoundBracketComplete,
    sbtSquareBracketComplete,
    sbtSingleQuoteComplete,
    sbtDoubleQuoteComplete,
    sbtCurlyBracketIndent,
    sbtAutoReplace,
    sbtTagAutoIndent,
    sbtReindentOnPaste
};

// Where the Smart Tag goes from the caret: above or below it, left or right of it.
enum TSmartButtonPos { sbpUpperLeft, sbpUpperRight, sbpLowerLeft, sbpLowerRight };

class TfmSmart : public QWidget {
    Q_OBJECT
public:
    explicit TfmSmart(QWidget* AParent = nullptr);
    ~TfmSmart() override;

    // Shows the Smart Tag for Type next to the active editor's caret (below it, one line down,
    // for the lower positions), Offset pixels away.
    void ExecuteSmartTag(TSmartButtonType Type, TSmartButtonPos Position, int Offset);
    // Before a re-indented paste goes in: the editor, the length of its undo list and the lines
    // as they were on the clipboard.
    void CacheUndoPos(TCustomEasyEdit* Editor, int UndoPos, const QStringList& Lines);

    // The menu's items.
    void tbOptionClick();
    void tbDisableClick();
    void tbUndoClick();
    void tbCloseClick();
    // The menu opened: the Smart Tag stays until it closes.
    void tbMenuPopup();
    void CloseTimerTimer();

    QToolButton* tbMenu() const { return FMenuButton; }
    QMenu* Menu() const { return FMenu; }
    QAction* tbOption() const { return FOption; }
    QAction* tbUndo() const { return FUndo; }
    QAction* tbDisable() const { return FDisable; }
    QAction* tbClose() const { return FClose; }
    QTimer& CloseTimer() { return FCloseTimer; }
    TSmartButtonType SmartButtonType() const { return FType; }
    // The Tag of tbMenu: 1 while its menu is open.
    int MenuTag() const { return FMenuTag; }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void GiveFocusBack();

    QToolButton* FMenuButton = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FOption = nullptr;
    QAction* FUndo = nullptr;
    QAction* FDisable = nullptr;
    QAction* FClose = nullptr;
    QTimer FCloseTimer;
    TSmartButtonType FType = sbtTagAutoComplete;
    int FMenuTag = 0;
    QPointer<TCustomEasyEdit> FCachedEditor;
    int FCachedUndoPos = 0;
    // Where the paste went in and the text's length then (a replaced selection already gone).
    int FCachedOffset = 0;
    int FCachedTextLength = 0;
    QStringList FCachedSL;
};

// The program's one Smart Tag, made on first use; it shows inside the text area of the editor
// it is shown for, and goes with that editor.
TfmSmart* SmartTag();
// Closes the Smart Tag when it is shown.
void CloseSmartTag();
// Shows the Smart Tag when the "SmartButton" setting is on.
void ShowSmartTag(TSmartButtonType Type, TSmartButtonPos Position, int Offset);
