#pragma once
// The main window's status bar: one pane each for the main message, the document size, the
// caret position, the modified mark and the encoding. The document windows set the four
// document panes whenever the active document changes; commands, the find dialogs, tools and
// plug-ins post messages through SetStatusText.
#include "foundation/myunicode.h"

#include <QPointer>
#include <QStatusBar>

class QAction;
class QLabel;

// The status bar of the main window with its five panes.
class TShellStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TShellStatusBar(QWidget* AParent = nullptr);

    QLabel* StatusPanelMain() const { return FMain; }
    QLabel* StatusPanelSize() const { return FSize; }
    QLabel* StatusPanelPosition() const { return FPosition; }
    QLabel* StatusPanelModified() const { return FModified; }
    QLabel* StatusPanelEncoding() const { return FEncoding; }

private:
    QLabel* FMain;
    QLabel* FSize;
    QLabel* FPosition;
    QLabel* FModified;
    QLabel* FEncoding;
};

// The status bar the operations below write to; the main window sets it when it is made. Until
// then (and after it is gone) they do nothing and GetStatusText is empty.
void SetShellStatusBar(TShellStatusBar* Bar);
TShellStatusBar* ShellStatusBar();
// The macro recording command: while it is checked, SetStatusText leaves the main pane alone so
// that the recording message stays in view.
void SetMacroRecordAction(QAction* Action);

// The document's size in bytes, as "123 bytes", "1.50 kb" or "2.00 mb".
void SetStatusSize(qint64 Size);
// The caret position, both counted from 1, shown line first: "12 : 5".
void SetStatusPosition(int Column, int Line);
void SetStatusModified(bool Modified);
// What the document is saved in, as StatusEncodingText names it.
void SetStatusEncoding(const TEncodingPtr& Encoding);
// The encoding's name as the person chooses it in the encoding list: "UTF-8" (with byte-order
// mark), "UTF-8 without BOM", "UTF-16" (little-endian with mark), "UTF-16BE", and a legacy code
// page by its own name ("windows-1252"); no encoding counts as the "DefaultEncoding" setting.
QString StatusEncodingText(const TEncodingPtr& Encoding);
// The main message; an important one is bold and coloured (red, or light on a dark bar).
void SetStatusText(const QString& Text, bool Important = false);
QString GetStatusText();
