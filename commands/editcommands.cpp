/*
 * Runs the editing commands on whichever editor is active when a command fires, looked up anew
 * through ActiveDocEditor instead of being remembered. ConnectEditCommands ties the action names
 * to small lambdas that call the functions here or the document helpers. The option commands work
 * the other way round: they flip a setting shared by all editors, show it in the action's check
 * and then pass it on to the open editors, so the flip has to come first. The colour command is a
 * chain of selecting, picking and replacing, in which the selection marks the text to be replaced.
 */
#include "commands/editcommands.h"

#include "commands/dataactions.h"
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "shell/colorswatch.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QColorDialog>

#include <algorithm>
#include <cmath>

TEditCommandHooks& EditCommandHooks() {
    static TEditCommandHooks hooks;
    return hooks;
}

namespace {

TChildForm* ActiveDocForm() {
    return ChildFormManager->ActiveChild();
}

TCustomEasyEdit* ActiveDocEditor() {
    TChildForm* f = ActiveDocForm();
    return f ? f->Editor() : nullptr;
}

// The caret as a character index into its line (tabs count as one character).
int CaretIndex(const TCustomEasyEdit& Edit) {
    // Both offsets count from the start of the text, so their difference is the index: offset 57
    // in a line that starts at 50 gives 7.
    const QPoint caret = Edit.CurrentPosition();
    return Edit.TextPointToPos(caret) - Edit.LineIndex(caret.y());
}

// Wider than the hex digits, so that colour words such as "teal" pass as well; an accented letter
// ends the word.
bool IsAsciiLetterOrDigit(QChar C) {
    const char16_t u = C.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Indents or unindents the selected lines, or the caret line with the caret kept on its text.
void IndentLines(TCustomEasyEdit& Edit, bool Unindent) {
    if (Edit.SelAvail()) {
        Edit.ProcessBlock(Unindent ? 37 : 33);
        return;
    }
    const QPoint caret = Edit.CurrentPosition();
    const int before = int(Edit.Lines().Get(caret.y()).size());
    const int start = Edit.LineIndex(caret.y());
    const int at = Edit.TextPointToPos(caret) - start;
    Edit.SetSel(start, start + before);
    // An empty line leaves nothing selected, so the block step is skipped and the caret stays at
    // the line's start.
    if (Edit.SelAvail())
        Edit.ProcessBlock(Unindent ? 37 : 33);
    // The caret moves with its text by what the line grew or shrank.
    const int after = int(Edit.Lines().Get(caret.y()).size());
    // A caret at 6 in a line that grows from 10 to 14 characters goes to 10. With a caret at 1 and
    // a line shrinking from 10 to 6 the sum is -3, which the clamp turns into 0.
    const int index = std::clamp(at + after - before, 0, after);
    Edit.SetSelStart(start + index);
}

void RefreshEveryEditor() {
    RefreshAllEditors();
}

// An option of every editor: the setting flips, the command's check shows it, the editors take
// it.
void ToggleEditorSetting(QAction* Action, bool& Setting) {
    // Setting refers to the field of AppSettings itself, so the new value is in place before the
    // editors refresh. A missing action loses only its check.
    Setting = !Setting;
    if (Action)
        Action->setChecked(Setting);
    RefreshEveryEditor();
}

} // namespace

void UndoActiveEditor(TDataActions& Actions, bool Redo) {
    TCustomEasyEdit* e = ActiveDocEditor();
    if (!e)
        return;
    if (Redo)
        e->Redo();
    else
        e->Undo();
    // Both states are read after the step, because a single undo can use up the undo steps and
    // make a redo possible.
    if (QAction* undo = Actions.Action(QStringLiteral("ActUndo")))
        undo->setEnabled(e->CanUndo());
    if (QAction* redo = Actions.Action(QStringLiteral("ActRedo")))
        redo->setEnabled(e->CanRedo());
    SetStatusModified(e->Modified());
}

void SelectColorAtCaret(TCustomEasyEdit& Edit) {
    const QPoint caret = Edit.CurrentPosition();
    const QString line = Edit.Lines().Get(caret.y());
    const int at = std::min(CaretIndex(Edit), int(line.size()));
    const int lineStart = Edit.LineIndex(caret.y());

    // The last colour function whose name starts at least two characters before the caret.
    int function = -1;
    for (const char* name : {"rgb(", "rgba(", "hsl(", "hsla("}) {
        const int found = int(line.lastIndexOf(QLatin1String(name), at - 2, Qt::CaseInsensitive));
        // For a caret at 0 or 1 the start position at - 2 is negative, which QString counts from
        // the line's end; the at >= 2 test drops a match found that way. The largest index wins,
        // so the nearest call before the caret is taken.
        if (at >= 2 && found >= 0)
            function = std::max(function, found);
    }
    if (function >= 0) {
        // In "a: rgb(1,2,3)" the name starts at 3 and the bracket closes at 12, so a caret from 5
        // to 12 selects 3 up to, not including, 13. Without a closing bracket the selection is
        // left alone.
        const int close = int(line.indexOf(u')', function));
        if (close >= 0 && at <= close)
            Edit.SetSel(lineStart + function, lineStart + close + 1);
        return;
    }
    if (Edit.SelAvail() || at == 0 || at >= line.size())
        return;
    const QChar before = line[at - 1];
    // The caret has to stand inside the word: a letter or digit on its right and, on its left,
    // another one or the "#". Directly after "#" the walk to the left ends at once.
    if (!(before == u'#' || IsAsciiLetterOrDigit(before)) || !IsAsciiLetterOrDigit(line[at]))
        return;
    int from = at;
    while (from > 0 && IsAsciiLetterOrDigit(line[from - 1]))
        --from;
    int to = at;
    while (to < line.size() && IsAsciiLetterOrDigit(line[to]))
        ++to;
    // The "#" is no letter or digit, so the walk stops behind it and it is added here. In "x
    // #1a2b3c;" with the caret at 5 the walks give 3 and 9, and the selection runs from 2 to 9.
    if (from > 0 && line[from - 1] == u'#')
        --from;
    Edit.SetSel(lineStart + from, lineStart + to);
}

QString CssColorLike(const QString& Original, const QColor& Color) {
    const QString lower = Original.trimmed().toLower();
    const auto alpha = [&Color] {
        // Two decimals are kept: an alpha of 128 out of 255 is about 0.502 and is written as 0.5.
        return QString::number(std::round(Color.alphaF() * 100.0) / 100.0);
    };
    const auto hsl = [&Color](bool WithAlpha, const QString& A) {
        const QColor c = Color.toHsl();
        // QColor reports a hue of -1 for greys, which have none; they are written with hue 0.
        const int hue = std::max(c.hslHue(), 0);
        const int s = int(std::lround(c.hslSaturationF() * 100.0));
        const int l = int(std::lround(c.lightnessF() * 100.0));
        return WithAlpha ? QStringLiteral("hsla(%1, %2%, %3%, %4)").arg(hue).arg(s).arg(l).arg(A)
                         : QStringLiteral("hsl(%1, %2%, %3%)").arg(hue).arg(s).arg(l);
    };
    if (lower.startsWith(QLatin1String("rgba(")))
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(Color.red())
            .arg(Color.green())
            .arg(Color.blue())
            .arg(alpha());
    // This notation has no place for alpha, so a colour that is not opaque passes on to
    // CssColorText at the end. The "rgba(" case above keeps its form even for an opaque colour.
    if (lower.startsWith(QLatin1String("rgb(")) && Color.alpha() == 255)
        return QStringLiteral("rgb(%1, %2, %3)")
            .arg(Color.red())
            .arg(Color.green())
            .arg(Color.blue());
    if (lower.startsWith(QLatin1String("hsla(")))
        return hsl(true, alpha());
    // Here a colour that is not opaque changes the notation to "hsla(", so its alpha is not lost.
    if (lower.startsWith(QLatin1String("hsl(")))
        return Color.alpha() == 255 ? hsl(false, QString()) : hsl(true, alpha());
    return CssColorText(Color);
}

void InsertColorAtCaret(TLarkwell& Window) {
    TCustomEasyEdit* e = ActiveDocEditor();
    if (!e)
        return;
    // Has to come before the selected text is read: the selection is both the picker's starting
    // value and the text that the result replaces.
    SelectColorAtCaret(*e);
    const QString initial = e->GetSelText();
    QString documentColors;
    QString projectColors;
    Window.LoadCSSColors(1, documentColors);
    Window.LoadCSSColors(2, projectColors);
    const QStringList ownColors = documentColors.split(u'\n', Qt::SkipEmptyParts);
    const QStringList project = projectColors.split(u'\n', Qt::SkipEmptyParts);
    if (EditCommandHooks().OnPickColorText) {
        QString text = initial;
        // The active document can change while the picker is open. The pointer is therefore only
        // compared, and used again just when the same editor is still the active one.
        if (EditCommandHooks().OnPickColorText(initial, ownColors, project, text) &&
            ActiveDocEditor() == e)
            e->SetSelText(text);
        return;
    }
    QColor chosen;
    if (EditCommandHooks().OnPickColor) {
        if (!EditCommandHooks().OnPickColor(initial, ownColors, project, chosen))
            return;
    } else {
        TEasyColor color = 0;
        double alpha = 1;
        QColor start = Qt::white;
        // Text that is no colour, an empty selection included, leaves the dialog starting at
        // opaque white.
        if (ParseCssColor(initial, color, alpha)) {
            start = EasyToQColor(color);
            start.setAlphaF(std::clamp(alpha, 0.0, 1.0));
        }
        // The dialog's custom colours hold the document's colours, then the project's.
        int slot = 0;
        for (const QString& text : ownColors + project) {
            TEasyColor c = 0;
            double a = 1;
            // Only a text that parses uses up a slot. Once the slots are full the remaining
            // colours are passed over, so the document's colours go before the project's.
            if (slot < QColorDialog::customCount() && ParseCssColor(text, c, a))
                QColorDialog::setCustomColor(slot++, EasyToQColor(c));
        }
        QColorDialog dialog(start, &Window);
        dialog.setOption(QColorDialog::ShowAlphaChannel);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.selectedColor();
    }
    // A hook may confirm without setting a colour, and a default QColor is invalid, so nothing is
    // replaced then. The old text goes along to keep its notation.
    if (chosen.isValid() && ActiveDocEditor() == e)
        e->SetSelText(CssColorLike(initial, chosen));
}

void ToggleWordWrap(TDataActions& Actions) {
    const bool on = !AppSettings.WordWrap;
    AppSettings.WordWrap = on;
    if (QAction* a = Actions.Action(QStringLiteral("ActWordWrap")))
        a->setChecked(on);
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        TCustomEasyEdit* e = f->Editor();
        // Asked for by the user: a document whose long line kept it from wrapping wraps too.
        if (on)
            f->HugeDisableWordWrap = false;
        e->SetWordWrap(on);
        if (on) {
            // Switching wrapping on moves the caret to the start of its line; switching it off
            // leaves the caret where it is.
            e->SetCurrentPosition(QPoint(0, e->CurrentPosition().y()));
            e->viewport()->update();
        }
    }
}

void ToggleCodeCollapse(TDataActions& Actions, bool ForCode) {
    bool& own = ForCode ? AppSettings.CodeCollapse2 : AppSettings.CodeCollapse;
    const bool& other = ForCode ? AppSettings.CodeCollapse : AppSettings.CodeCollapse2;
    // Switching one mode on first switches the other off through the same function, so its check
    // and the editors follow too. The inner call finds its own mode on and goes no deeper.
    // Switching a mode off leaves the other as it is.
    if (!own && other)
        ToggleCodeCollapse(Actions, !ForCode);
    ToggleEditorSetting(Actions.Action(ForCode ? QStringLiteral("ActCodeCollapse2")
                                               : QStringLiteral("ActCodeCollapse")),
                        own);
}

QStringList ConnectEditCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QLatin1String(Name), &Window, std::move(Run), &connected);
    };
    // The commands on the active editor: nothing without one.
    const auto connectEditor = [&](const char* Name, std::function<void(TCustomEasyEdit&)> Run) {
        // Run is captured by value because the parameter is gone once the command is connected,
        // while the editor is looked up at every trigger.
        connect(Name, [Run] {
            if (TCustomEasyEdit* e = ActiveDocEditor())
                Run(*e);
        });
    };
    // The lambdas run long after this function has returned and keep these pointers, so both
    // objects must still exist whenever a command fires.
    TDataActions* actions = &Actions;
    TLarkwell* window = &Window;

    connect("ActUndo", [actions] { UndoActiveEditor(*actions, false); });
    connect("ActRedo", [actions] { UndoActiveEditor(*actions, true); });
    for (const char* name : {"ActCopy", "CopyMirror"})
        connect(name, [] { CopyFromActiveEditor(); });
    for (const char* name : {"ActCut", "CutMirror"})
        connect(name, [] { CutFromActiveEditor(); });
    for (const char* name : {"ActPaste", "PasteMirror"})
        connect(name, [] { PasteToActiveEditor(); });
    connect("ActSelectAll", [] {
        if (TChildForm* f = ActiveDocForm()) {
            f->Editor()->SelectAll();
            f->ManageActns(true);
        }
    });
    connectEditor("ActDelete", [](TCustomEasyEdit& e) { e.ClearSelection(); });
    connectEditor("ActDeleteLine", [](TCustomEasyEdit& e) { e.DeleteStr(48); });
    connectEditor("ActIndent", [](TCustomEasyEdit& e) { IndentLines(e, false); });
    connectEditor("ActUnindent", [](TCustomEasyEdit& e) { IndentLines(e, true); });
    connectEditor("ActDuplicateLine", [](TCustomEasyEdit& e) { DuplicateLine(e); });
    connectEditor("ActCopySyn", [](TCustomEasyEdit& e) { e.CopyWithHighlighting(); });
    connect("ActColToHex", [window] { InsertColorAtCaret(*window); });
    // Tested while connecting, so the hook has to be set before ConnectEditCommands runs; the
    // second test covers a hook cleared since.
    if (EditCommandHooks().OnShowClipboardPanel)
        connect("ActExtClip", [] {
            if (EditCommandHooks().OnShowClipboardPanel)
                EditCommandHooks().OnShowClipboardPanel();
        });

    connect("ActWordWrap", [actions] { ToggleWordWrap(*actions); });
    connect("ActURL", [actions] {
        ToggleEditorSetting(actions->Action(QStringLiteral("ActURL")), AppSettings.ClickableURL);
    });
    connect("ActHiddenCharacters", [actions] {
        ToggleEditorSetting(actions->Action(QStringLiteral("ActHiddenCharacters")),
                            AppSettings.HiddenCharacters);
    });
    // Held only while the program runs: the command's check is the mode the editors read.
    connect("ActBlockSelect", [actions] {
        QAction* a = actions->Action(QStringLiteral("ActBlockSelect"));
        // A checkable action flips its own check when clicked, so the mode is kept in a property
        // instead. Unset, the property reads as false, and the first use switches the mode on.
        const bool on = !a->property("BlockSelectMode").toBool();
        a->setProperty("BlockSelectMode", on);
        a->setCheckable(true);
        a->setChecked(on);
        RefreshEveryEditor();
    });
    connect("ActCodeCollapse", [actions] { ToggleCodeCollapse(*actions, false); });
    connect("ActCodeCollapse2", [actions] { ToggleCodeCollapse(*actions, true); });
    return connected;
}
