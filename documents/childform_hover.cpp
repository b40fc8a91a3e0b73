// Hover hints: once the mouse rests over the editor for 700 ms the window shows a colour swatch
// over a CSS colour, a debugger variable's value during a session, or the syntax check's message
// over the line it marked. The counting restarts at most every 100 ms, so a moving pointer shows
// nothing.
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "language/csscolors.h"
#include "language/markupcontext.h"
#include "language/tokennames.h"
#include "shell/colorswatch.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>

std::function<qint64()> TChildForm::IdleClock = [] { return QDateTime::currentMSecsSinceEpoch(); };

void TChildForm::StartCountingIdle() {
    const qint64 now = IdleClock();
    if (FIdleTimer) {
        if (now - MouseIdleCounter < 101)
            return;
        FIdleTimer->start(700);
    } else {
        FIdleTimer = std::make_unique<QTimer>();
        FIdleTimer->setSingleShot(true);
        connect(FIdleTimer.get(), &QTimer::timeout, this, &TChildForm::OnIdle);
        FIdleTimer->start(700);
    }
    MouseIdleCounter = now;
}

void TChildForm::StopCountingIdle() {
    if (!FIdleTimer)
        return;
    FIdleTimer->stop();
    // Not freed from inside its own signal.
    FIdleTimer.release()->deleteLater();
}

void TChildForm::OnIdle() {
    StopCountingIdle();
    TLarkwell* main = TLarkwell::MainForm();
    if (main ? main->CurrChild != this : ChildFormManager->ActiveChild() != this)
        return;
    QWidget* view = FEditor->viewport();
    const QPoint at = view->mapFromGlobal(QCursor::pos());
    if (at.x() <= 0 || at.y() <= 0 || at.x() >= view->width() || at.y() >= view->height())
        return;
    const QPoint p = FEditor->PixelToTextPoint(at);

    // A colour value: its swatch.
    if (AppSettings.InlineColorPreview && DocType != 7 && DocType != 11 && DocType != 18 &&
        GetTokenAtPoint(*FEditor, p, true) == QLatin1String("tcsscolor")) {
        QString text;
        ParseCssColorAt(FEditor->Lines().GetStr(p.y()), p.x() + 1, text);
        TEasyColor color = ColorNone;
        double alpha = 1;
        if (!text.isEmpty() && ParseCssColor(text, color, alpha)) {
            LastHintPos = p;
            WeakHint = true;
            if (QApplication::applicationState() == Qt::ApplicationActive)
                FEditor->DisplayColorHintAbove(
                    QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)),
                    true, p);
            return;
        }
    }
    // A variable while the debugger is paused: its value, asked once per place.
    TDebuggerGlue& glue = DebuggerGlue();
    if (DocType == 9 && glue.SessionActive()) {
        if (p == LastHintPos)
            return;
        LastHintPos = p;
        QString expression;
        GetPhpVariableBefore(FEditor->Lines().GetStr(p.y()), p.x() + 1, expression);
        expression = expression.trimmed();
        if (!expression.isEmpty()) {
            WeakHint = true;
            FEditor->DisplayHintAbove(QStringLiteral("Loading..."), true, p);
            glue.Server()->DoRequestProperty(expression, XDUnmatchedTransaction);
        }
        return;
    }
    // The line the syntax check marked: its message.
    if (p.y() == FEditSource->InvalidSyntaxLine() && !FEditor->PopupListVisible()) {
        FEditor->DisplayHintAbove(SilentSyntaxCheckHint, true, QPoint(0, p.y()));
        WeakHint = true;
        LastHintPos = p;
        int type = 0;
        QString text;
        ReadSyntaxError(type, text);
        SetStatusText(text, type == 1);
        return;
    }
    if (WeakHint && p != LastHintPos) {
        FEditor->HidePopupHint();
        WeakHint = false;
    }
}
