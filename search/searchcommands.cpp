/*
 * Runs the search commands by reading and driving the single find dialog, TfmFind, which holds the
 * search text and options even when it is not shown. Find Next, the quick finds and the toolbar's
 * find box all end in FindNextInActiveDocument, which searches the active child form's editor and
 * wraps round if asked. Jumps leave a navigate-back mark at the old place and then at the new one,
 * and Navigate Back and Forward walk over these. ConnectSearchCommands ties the functions to the
 * action table and fills the hooks through which the dialogs call back. The find box and the
 * bookmark mode are shared state, set up by CreateQuickFindBox and WatchBookmarkMenus.
 */
#include "search/searchcommands.h"
#include "commands/dataactions.h"
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/editprocs.h"
#include "editor/model/easysettings.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "search/finddialog.h"
#include "search/findinfiles.h"
#include "search/gotoanything.h"
#include "search/projectfolder.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/popuppanel.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolBar>

namespace {

// The toolbar owns the box and may delete it first. The QPointer then turns null, so each use
// tests it.
QPointer<QComboBox> gQuickFind;

// Null when no document is open. Callers ask anew for each command, because the active child
// changes between commands.
TCustomEasyEdit* ActiveEdit() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->Editor() : nullptr;
}

// The mark takes the line before the column, while a QPoint holds the column in x and the line in
// y, hence the swapped order.
void MarkPlace(TCustomEasyEdit& Edit, QPoint P) {
    Edit.EditSource()->PlaceNavigateBackMark(P.y(), P.x(), P, true);
}

// The find box's text becomes the search text while it has the focus.
void TakeQuickFindText(TfmFind& Find) {
    // Without the focus test, text left in the box would replace a search text set later in the
    // dialog or by a quick find.
    if (gQuickFind && gQuickFind->hasFocus())
        Find.SetFindText(gQuickFind->currentText());
}

// Needs an open document. The docked bar is used only if the setting is on and a hook is
// installed; an empty hook falls through to the dialog.
void ShowFindDialog(int Mode) {
    if (!ChildFormManager->ActiveChild())
        return;
    if (AppSettings.FindDocked && FindBarHooks().OnShowFindBar) {
        FindBarHooks().OnShowFindBar(Mode, TfmFind::Instance()->DoNotInitializeSearchField);
        return;
    }
    TfmFind* find = TfmFind::Instance();
    // Hidden first, so that a dialog already open is filled and laid out anew for the other mode
    // before it shows again.
    find->hide();
    find->FormInitialize();
    find->Mode = Mode;
    find->UpdateLayout();
    find->show();
    find->raise();
    find->activateWindow();
}

} // namespace

// Unlike the find dialog, this opens without an active document, since it searches files on disk.
void ShowFindInFiles(bool Replace) {
    if (AppSettings.FindDocked && FindBarHooks().OnShowFindInFilesBar) {
        FindBarHooks().OnShowFindInFilesBar(true);
        return;
    }
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    files->hide();
    files->Replace = Replace;
    files->show();
    files->raise();
    files->activateWindow();
}

TFindBarHooks& FindBarHooks() {
    // Created at the first call, so a hook can be set from anywhere without regard to the order in
    // which globals are built.
    static TFindBarHooks hooks;
    return hooks;
}

bool FindNextInActiveDocument(bool Backward) {
    TCustomEasyEdit* e = ActiveEdit();
    if (!e)
        return false;
    // The direction and the wrap are passed through the dialog's own controls, because the search
    // reads its options there.
    TfmFind& find = *TfmFind::Instance();
    TakeQuickFindText(find);
    if (e->SelAvail()) {
        const int start = e->SelStart();
        // Collapses the selection, which is often the last match, to the side the search leaves
        // from. With a match at 10 of length 3, forwards goes on from 13 and backwards from 10, so
        // the same match is not found again.
        e->SetSelStart(Backward ? start : start + e->SelLength());
    }
    const bool backward = find.rbBackward->isChecked();
    const bool wrapBox = find.cbWrap->isChecked();
    // Runs at every exit. The wrap box is changed twice below, and the user's own setting has to
    // come back.
    const auto restore = qScopeGuard([&find, backward, wrapBox] {
        find.rbBackward->setChecked(backward);
        find.cbWrap->setChecked(wrapBox);
    });
    find.rbFromCursor->setChecked(true);
    find.rbBackward->setChecked(Backward);
    // "Not found" is said once, by the last search made: not before a wrap that finds.
    find.cbWrap->setChecked(AppSettings.FindWrap);
    // Taken after the selection was collapsed and before any search, so the first mark lies at the
    // edge the search started from.
    const QPoint old = e->CurrentPosition();
    TLarkwell* window = TLarkwell::MainForm();
    // Goes through the main window when its service is installed, else straight to the dialog. It
    // is a lambda because the wrap repeats the same search.
    const auto search = [&] {
        if (window && window->OnFindText)
            return window->FindText(false, false);
        int count = 0;
        return find.DoSearchReplaceText(false, false, count, false);
    };
    bool found = search();
    if (!found && AppSettings.FindWrap) {
        const int last = std::max(e->LineCount() - 1, 0);
        e->SetCurrentPosition(Backward ? QPoint(e->EditSource()->LineEndCol(last), last)
                                       : QPoint(0, 0));
        find.cbWrap->setChecked(false);
        found = search();
    }
    if (found) {
        MarkPlace(*e, old);
        MarkPlace(*e, e->CurrentPosition());
    }
    return found;
}

// Tries three kinds of pair in turn: tags, PHP delimiters, then single brackets. The first that
// moves the caret ends the attempt.
void MatchBracket(TCustomEasyEdit& Edit) {
    TChildForm* form = ChildFormManager->ActiveChild();
    const QPoint old = Edit.CurrentPosition();
    if (form) {
        QString data;
        const int code = form->GetCodeData(data, true);
        const QString token = form->GetCurrentToken(true, false);
        // Tags are tried for code 1, and for codes 4 and 3 only when the caret's token is the
        // script or style tag itself. If no matching tag is found, the steps below still get their
        // turn.
        if ((code == 1 || (code == 4 && token == QLatin1String("thtmlscript")) ||
             (code == 3 && token == QLatin1String("thtmlstyle"))) &&
            GotoMatchingTag(Edit))
            return;
    }
    const QString text = Edit.Lines().Text();
    const int caret = Edit.SelStart();
    bool moved = false;
    if (form && form->DocType == 9) {
        // The run of "<", ">", "?", "h" and "p" round the caret.
        const auto inRun = [&text](int I) {
            // The range test also ends the two loops below at the start and the end of the text.
            if (I < 0 || I >= text.size())
                return false;
            const QChar c = text[I].toLower();
            return c == u'<' || c == u'>' || c == u'?' || c == u'h' || c == u'p';
        };
        // Widens from the caret both ways, so it may stand anywhere in the delimiter. In "<?php a"
        // with the caret at 2, from becomes 0 and to becomes 5. A run with more in it, such as
        // "?><?php", equals none of the delimiters and is left to the bracket search.
        int from = caret;
        while (inRun(from - 1))
            --from;
        int to = caret;
        while (inRun(to))
            ++to;
        const QString run = text.mid(from, to - from).toLower();
        if (run == QLatin1String("<?php") || run == QLatin1String("<?")) {
            // A plain text search for the first "?>" after the run, with no regard to strings or
            // comments. In "<?php a ?>" it starts at 5 and puts the caret at 8.
            const qsizetype close = text.indexOf(QLatin1String("?>"), to);
            if (close >= 0) {
                Edit.SetSelStart(int(close));
                moved = true;
            }
        } else if (run == QLatin1String("?>")) {
            const qsizetype open = text.lastIndexOf(QLatin1String("<?"), from - 1);
            if (open >= 0) {
                Edit.SetSelStart(int(open));
                moved = true;
            }
        }
    }
    if (!moved) {
        static const QString brackets = QStringLiteral("()<>[]{}");
        const auto isBracket = [&text](int I) {
            return I >= 0 && I < text.size() && brackets.contains(text[I]);
        };
        // The character after the caret goes first, then the one before it, so a caret just behind
        // a bracket works too.
        if (isBracket(caret) || isBracket(caret - 1)) {
            // Steps onto the bracket before searching. In "(a)" with the caret at 3, it moves to
            // 2, where the ")" stands.
            if (!isBracket(caret))
                Edit.SetSelStart(caret - 1);
            const QPoint before = Edit.CurrentPosition();
            Edit.FindBracket(0);
            // The step to the left counts as a move by itself, even if FindBracket then stays
            // where it is.
            moved = Edit.CurrentPosition() != before || !isBracket(caret);
        }
    }
    if (moved && Edit.CurrentPosition() != old) {
        MarkPlace(Edit, old);
        MarkPlace(Edit, Edit.CurrentPosition());
    }
}

int& BookmarkMenuMode() {
    // Outlives the menu: a numbered bookmark command reads it after the sub-menu has opened, and
    // it keeps its value until the other one opens.
    static int mode = 0;
    return mode;
}

void WatchBookmarkMenus(QMenu* Toggle, QMenu* Goto) {
    // aboutToShow comes before the menu can be used, so the mode is set before one of its commands
    // runs. The menu is also the context object, which ends the connection with it.
    if (Toggle)
        QObject::connect(Toggle, &QMenu::aboutToShow, Toggle, [] { BookmarkMenuMode() = 1; });
    if (Goto)
        QObject::connect(Goto, &QMenu::aboutToShow, Goto, [] { BookmarkMenuMode() = 2; });
}

// Only the line counts, not the column. One call clears one bookmark: if numbers 2 and 5 share the
// line, the first call clears 2 and the next clears 5.
bool ToggleBookmarkAtCaret(TCustomEasyEdit& Edit) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    const QPoint caret = Edit.CurrentPosition();
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        if (doc.FindBookMark(n, p) && p.y() == caret.y()) {
            doc.ClearBookmark(n);
            return true;
        }
    }
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        // The lowest free number is taken: with 0 and 1 in use, the new bookmark is 2.
        if (!doc.FindBookMark(n, p)) {
            doc.SetBookMark(n, caret);
            return true;
        }
    }
    return false;
}

bool GotoNextBookmark(TCustomEasyEdit& Edit, bool Backwards) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    // A negative number means that no bookmark lies in that direction, which leads to the wrap.
    int n = FindNearestBookmark(Edit, Edit.CurrentPosition(), Backwards);
    if (n < 0) {
        // Round the end: from the document's start, or from the end of its last line.
        const int last = std::max(Edit.LineCount() - 1, 0);
        // Starts one column outside the text, so a bookmark at the very edge still lies ahead. If
        // the last line is 7 and ends at column 12, going backwards starts at column 13.
        const QPoint from = Backwards ? QPoint(doc.LineEndCol(last) + 1, last) : QPoint(-1, 0);
        n = FindNearestBookmark(Edit, from, Backwards);
        if (n < 0) {
            // A bookmark just at the start (or the end) itself.
            for (int k = 0; k <= 9 && n < 0; ++k) {
                QPoint p;
                if (doc.FindBookMark(k, p) && p == (Backwards ? from : QPoint(0, 0)))
                    n = k;
            }
        }
    }
    if (n < 0)
        return false;
    QPoint p;
    doc.FindBookMark(n, p);
    Edit.SetCurrentPosition(p);
    Edit.EnsureCaretVisible();
    return true;
}

QComboBox* QuickFindBox() {
    // Null before the box is created and after its toolbar has deleted it.
    return gQuickFind;
}

namespace {

// The find box's keys and its drop-down.
class TQuickFindBox : public QComboBox {
public:
    explicit TQuickFindBox(QWidget* Parent) : QComboBox(Parent) {
        setObjectName(QStringLiteral("edToolbarSearch"));
        setEditable(true);
        // Typed text is not added to the list by the combo box; the entries come from the dialog's
        // history alone.
        setInsertPolicy(QComboBox::NoInsert);
        setMinimumContentsLength(18);
        setToolTip(QStringLiteral("Find"));
        lineEdit()->setPlaceholderText(QStringLiteral("Find"));
        // An entry picked from the list searches at once; typing alone does not.
        connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
            if (FPicked)
                Search();
            FPicked = false;
        });
    }
    void Search() {
        TfmFind& find = *TfmFind::Instance();
        // Set here because FindNextInActiveDocument takes the box's text only while the box has
        // the focus.
        find.SetFindText(currentText());
        FindNextInActiveDocument(false);
    }

protected:
    void focusInEvent(QFocusEvent* Event) override {
        // The find dialog's history, read from the store when it has none yet.
        TfmFind& find = *TfmFind::Instance();
        // Loaded only while empty, so that a history already in the dialog is not overwritten by
        // the stored one.
        if (find.popFind->Items().isEmpty()) {
            QStringList list;
            LoadStringsFromStore(list, SettingsRootPath + QStringLiteral("MRU\\Find"),
                                 PortableMode);
            find.popFind->SetItems(list);
        }
        QComboBox::focusInEvent(Event);
    }
    void showPopup() override {
        // Refilling the list changes the edit text, so what the user typed is kept and put back.
        // The list is rebuilt at each opening to show searches made since.
        const QString text = currentText();
        clear();
        addItems(TfmFind::Instance()->popFind->Items());
        setEditText(text);
        FPicked = true;
        QComboBox::showPopup();
    }
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            Search();
            Event->accept();
            return;
        }
        if (Event->key() == Qt::Key_Escape) {
            if (TLarkwell* w = TLarkwell::MainForm())
                w->SetEditorFocus();
            return;
        }
        QComboBox::keyPressEvent(Event);
    }

private:
    // Set when the list opens and cleared by the next activated signal. It keeps that signal from
    // searching when it comes without the list, as from the arrow keys.
    bool FPicked = false;
};

} // namespace

// The hooks read gQuickFind when they are called, so a box created later takes the place of the
// earlier one.
QComboBox* CreateQuickFindBox(QToolBar* Bar) {
    auto* box = new TQuickFindBox(Bar);
    if (Bar)
        Bar->addWidget(box);
    gQuickFind = box;
    // The callback holds a guarded pointer to this very box, as the registration may be called
    // after the box is gone.
    RegisterDocumentItem(QStringLiteral("edToolbarSearch"),
                         [box = QPointer<QComboBox>(box)](bool Enabled) {
                             if (box)
                                 box->setEnabled(Enabled);
                         });
    TfmFind::Hooks().OnQuickFindText = [] {
        return gQuickFind ? gQuickFind->currentText() : QString();
    };
    TfmFind::Hooks().OnClearQuickFind = [] {
        if (gQuickFind)
            gQuickFind->setEditText(QString());
    };
    return box;
}

// The commands and hooks keep a reference to Actions, so the table must live as long as they can
// be called. A name is returned only if the table accepted its connection.
QStringList ConnectSearchCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        if (Actions.ConnectCommand(QLatin1String(Name), &Window, std::move(Run)))
            connected << QLatin1String(Name);
    };
    const auto withEditor = [](const std::function<void(TCustomEasyEdit&)>& Run) {
        // The editor is looked up when the command runs, not when it is connected. Without one,
        // the command does nothing.
        return [Run] {
            if (TCustomEasyEdit* e = ActiveEdit())
                Run(*e);
        };
    };
    // The main window's repeat-search service asks the dialog.
    Window.OnFindText = [](bool Replace, bool ReplaceAll) {
        // The count is needed by the call and dropped here; callers learn only whether something
        // was found.
        int count = 0;
        return TfmFind::Instance()->DoSearchReplaceText(Replace, ReplaceAll, count, false);
    };
    // The dialog's side toolbar offers find in files while that command can run.
    const auto show = [&Actions](int Mode) {
        if (TfmFind* find = TfmFind::Instance()) {
            for (const auto& [button, name] :
                 {std::pair{find->tbFindInFiles, "ActFindInFiles"},
                  std::pair{find->tbReplaceInFiles, "ActReplaceInFiles"}}) {
                const QAction* a = Actions.Action(QLatin1String(name));
                // Brought up to date at each showing; a command the table does not have disables
                // its button.
                button->setEnabled(a && a->isEnabled());
            }
        }
        ShowFindDialog(Mode);
    };
    connect("ActFind", [show] { show(0); });
    connect("ActReplace", [show] { show(1); });
    connect("ActFindNext", [] { FindNextInActiveDocument(false); });
    connect("ActFindPrev", [] { FindNextInActiveDocument(true); });
    const auto quick = [](bool Backward) {
        TCustomEasyEdit* e = ActiveEdit();
        if (!e)
            return;
        const QString text = GetFindTextFromEditor(*e);
        // Nothing usable at the caret leaves the former search text in place.
        if (text.isEmpty())
            return;
        // The word becomes the dialog's search text, so a later Find Next goes on with it.
        TfmFind::Instance()->SetFindText(text);
        FindNextInActiveDocument(Backward);
    };
    connect("ActFindQNext", [quick] { quick(false); });
    connect("ActFindQPrev", [quick] { quick(true); });
    connect("ActFindBrace", withEditor([](TCustomEasyEdit& E) { MatchBracket(E); }));
    connect("ActToolbarSearch", [] {
        if (gQuickFind && gQuickFind->isVisible()) {
            gQuickFind->setFocus();
            gQuickFind->lineEdit()->selectAll();
            return;
        }
        // A narrow window folds the box into the toolbar's overflow, or its toolbar is hidden.
        SetStatusText(QStringLiteral("The search box of the toolbar is not shown: widen the "
                                     "window or show its toolbar."),
                      true);
    });
    const auto navigate = [](bool Back) {
        TCustomEasyEdit* e = ActiveEdit();
        if (!e || !e->isVisible() || !e->isEnabled())
            return;
        // Starts at -1, so the caret stays where it is if no mark is delivered.
        int line = -1;
        int ch = 0;
        e->EditSource()->NavigateBack(Back, line, ch);
        // A mark may point past the end once lines were deleted: with 10 lines, only 0 to 9 are
        // accepted.
        if (line < 0 || line >= e->LineCount())
            return;
        e->SetCurrentPosition(QPoint(ch, line));
        e->EnsureCaretVisible();
        e->setFocus();
    };
    connect("ActNavigateBack", [navigate] { navigate(true); });
    connect("ActNavigateForward", [navigate] { navigate(false); });
    const auto refresh = [](TCustomEasyEdit& E) {
        RefreshBookmarkViews(E);
        UpdateBookmarkActions();
    };
    for (int n = 0; n <= 9; ++n) {
        const QByteArray name = "Bookmark" + QByteArray::number(n) + "Act";
        connect(name.constData(), withEditor([n, refresh](TCustomEasyEdit& E) {
                    TCustomEasyEditSource& doc = *E.EditSource();
                    // With mode 0, before either sub-menu was opened, the command does nothing.
                    if (BookmarkMenuMode() == 1) {
                        QPoint p;
                        if (doc.FindBookMark(n, p) && p.y() == E.CurrentPosition().y())
                            doc.ClearBookmark(n);
                        else
                            doc.SetBookMark(n, E.CurrentPosition());
                        refresh(E);
                    } else if (BookmarkMenuMode() == 2) {
                        E.GoToBookMark(quint8(n));
                    }
                }));
    }
    connect("ActBookmark", withEditor([refresh](TCustomEasyEdit& E) {
                if (!ToggleBookmarkAtCaret(E))
                    QApplication::beep();
                // Also runs after a beep, when nothing changed.
                refresh(E);
            }));
    connect("ActBookmarkNext", withEditor([](TCustomEasyEdit& E) { GotoNextBookmark(E, false); }));
    connect("ActBookmarkPrev", withEditor([](TCustomEasyEdit& E) { GotoNextBookmark(E, true); }));
    connect("ActBookmarkDel", withEditor([refresh](TCustomEasyEdit& E) {
                for (int n = 0; n <= 9; ++n)
                    E.EditSource()->ClearBookmark(n);
                refresh(E);
            }));
    // Find and replace in files, and the project's TODO list (none without a project).
    connect("ActFindInFiles", [] { ShowFindInFiles(false); });
    connect("ActReplaceInFiles", [] { ShowFindInFiles(true); });
    connect("ActProjectToDo", [] {
        TSearchProject project;
        if (LoadCurrentProject(project))
            TfmFindInFiles::Instance()->ToDoSearch(project);
        else
            ShowInformationMessage(AppTitle, strNoProjectSelected);
    });
    connect("ActGotoAnything", [] { ShowGotoAnything(0); });
    connect("ActProjectGoto", [] { ShowGotoAnything(4); });
    // Switches both commands together; the find dialog's buttons follow at its next showing.
    TfmFindInFiles::Hooks().OnEnableCommands = [&Actions](bool Enabled) {
        for (const char* name : {"ActFindInFiles", "ActReplaceInFiles"})
            if (QAction* a = Actions.Action(QLatin1String(name)))
                a->setEnabled(Enabled);
    };
    // The side toolbars of the dialogs run commands of the table.
    const auto runCommand = [&Actions](const QString& Name) {
        // An unknown or disabled command is passed over, so the side toolbars cannot run what the
        // menu would refuse.
        if (QAction* a = Actions.Action(Name); a && a->isEnabled())
            a->trigger();
    };
    TfmFind::Hooks().OnRunCommand = runCommand;
    TfmFindInFiles::Hooks().OnRunCommand = runCommand;
    TfmFind::Hooks().OnActiveChanged = [&Actions](bool Active) {
        // Off while the find dialog is active, so the command cannot run from there.
        if (QAction* a = Actions.Action(QStringLiteral("ActDelete")))
            a->setEnabled(!Active);
    };
    return connected;
}
