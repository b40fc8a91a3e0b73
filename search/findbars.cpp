/*
 * Builds two dockable search bars that act as alternative front ends to the find dialog and the
 * find-in-files dialog, and hosts them in one stacked Search panel. A bar runs no search itself:
 * it copies its fields and options into its dialog, triggers the dialog's own button handler, then
 * copies the dialog's state back. The dialog's drop-down lock flag is held during these copies, so
 * writing a field from code can be told from typing. The bars share a base that switches between
 * single-line edits and multi-line memos as the panel's height changes, once the queued height
 * request has settled. InstallFindBars must run first, because it registers the panel and fills
 * the hooks through which the bars are shown, closed and resized.
 */
#include "search/findbars.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "foundation/searchutils.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "search/findinfiles.h"
#include "search/projectfolder.h"
#include "search/savedsearches.h"
#include "search/searchcommands.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/popuppanel.h"
#include "shell/stylemanager.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

bool IsMulti(TSearchDialogLayout L) {
    return L == sdlMultiFind || L == sdlMultiReplace;
}

void SetChecked(QAction* Action, bool Checked) {
    Action->setChecked(Checked);
}

// The text of whichever form of a field shows goes into both forms of the other one: the
// single-line edit takes its first line, the memo all of it.
void CopyField(const QLineEdit* FromEdit, const QPlainTextEdit* FromMemo, bool FromMulti,
               QLineEdit* ToEdit, QPlainTextEdit* ToMemo) {
    // Line ends are cut in two steps, so "foo\r\nbar" gives "foo\r" after the first and "foo"
    // after the second. The edit thus gets one clean line while the memo gets the full text.
    const QString text = FromMulti ? FromMemo->toPlainText() : FromEdit->text();
    ToEdit->setText(text.section(u'\n', 0, 0).section(u'\r', 0, 0));
    // An equal text is left alone, because setPlainText would drop the memo's cursor position and
    // undo history and fire textChanged for nothing.
    if (ToMemo->toPlainText() != text)
        ToMemo->setPlainText(text);
}

// A window's texts (the forms FromMulti says) and search options into another's: a dialog's
// into its bar, or the bar's into its dialog.
void CopySearch(const TSearchControls& From, bool FromMulti, const TSearchControls& To) {
    // Copying starts from the visible form, since the hidden one may hold an older text or just
    // the first line of a longer one.
    CopyField(From.Find, From.Find2, FromMulti, To.Find, To.Find2);
    CopyField(From.Replace, From.Replace2, FromMulti, To.Replace, To.Replace2);
    // The options go by property name because the two windows may use different widget classes;
    // the bar's are QActions. Setting "checked" on a QAction emits toggled but not triggered, so
    // handlers connected to triggered, such as those that save settings, stay quiet here.
    for (const auto& [from, to] : {std::pair{From.MatchCase, To.MatchCase},
                                   {From.WholeWord, To.WholeWord},
                                   {From.Regex, To.Regex},
                                   {From.PresCase, To.PresCase}})
        to->setProperty("checked", from->property("checked"));
}

} // namespace

// ---- what both bars share --------------------------------------------------------------------

TSearchBar::THooks& TSearchBar::Hooks() {
    // One set of callbacks serves both bars, created on first use. They are empty until
    // InstallFindBars fills them, which is why callers test a hook before calling it.
    static THooks hooks;
    return hooks;
}

// Creates the widgets both bars have in common, but puts none of them in the grid: each derived
// constructor places them in its own cells. The contents sit in a scroll area with a minimum
// width, so a narrow panel scrolls instead of squeezing the fields.
TSearchBar::TSearchBar(QWidget* Parent, int MinWidth) : QWidget(Parent) {
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    FContainer = new QWidget(FScroll);
    FContainer->setMinimumWidth(ScaleToDpi(MinWidth));
    FScroll->setWidget(FContainer);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(FScroll);
    FGrid = new QGridLayout(FContainer);
    FGrid->setContentsMargins(ScaleToDpi(4), ScaleToDpi(4), ScaleToDpi(4), ScaleToDpi(4));

    lblFind = new QLabel(QStringLiteral("Search for:"), FContainer);
    lblReplace = new QLabel(QStringLiteral("Replace with:"), FContainer);
    edFind = new QLineEdit(FContainer);
    edFind->setObjectName(QStringLiteral("edFind"));
    edReplace = new QLineEdit(FContainer);
    edReplace->setObjectName(QStringLiteral("edReplace"));
    edFind2 = new QPlainTextEdit(FContainer);
    edReplace2 = new QPlainTextEdit(FContainer);
    for (QPlainTextEdit* m : {edFind2, edReplace2}) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab leaves the memo as it would leave a single-line edit, so a tab character can't be
        // typed here but can still be pasted.
        m->setTabChangesFocus(true);
        // The memos share the event filter with the edits, but there it acts on Escape alone;
        // Enter and Down keep their normal meaning in multi-line text.
        m->installEventFilter(this);
        m->hide();
    }
    for (QLineEdit* e : {edFind, edReplace})
        e->installEventFilter(this);
    LeftOptions = new QToolBar(FContainer);
    RightOptions = new QToolBar(FContainer);
    for (QToolBar* b : {LeftOptions, RightOptions})
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cbMatchCase = Toggle(LeftOptions, QStringLiteral("Match case"));
    cbWholeWord = Toggle(LeftOptions, QStringLiteral("Whole words"));
    cbRegEx = Toggle(LeftOptions, QStringLiteral("Regex"));
    cbPresCase = Toggle(LeftOptions, QStringLiteral("Preserve case"));
    SideBar = new QToolBar(FContainer);
    SideBar->setOrientation(Qt::Vertical);
    SideBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Small pictures: the three of them stand beside the single-line rows, and a bar as high
    // as those rows keeps its single-line layout.
    SideBar->setIconSize(QSize(ScaleToDpi(16), ScaleToDpi(16)));
    const auto button = [this](const QIcon& Icon, const QString& Tip) {
        auto* b = new QToolButton(FContainer);
        b->setIcon(Icon);
        b->setToolTip(Tip);
        b->setAutoRaise(true);
        // A style without the picture shows the word.
        if (Icon.isNull()) {
            b->setText(Tip);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        return b;
    };
    btnUndock =
        button(QIcon::fromTheme(QStringLiteral("window-restore")), QStringLiteral("Undock"));
    btnHelp = button(QIcon::fromTheme(QStringLiteral("help-contents")), QStringLiteral("Help"));
    // The empty icon makes the helper choose text style with the long tip as the text; the next
    // call swaps in the short caption and leaves the long one as the tooltip.
    btnRegexpr = button(QIcon(), QStringLiteral("Saved and recent searches"));
    btnRegexpr->setText(QStringLiteral("Searches"));
    btnRegexpr->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnRegexpr->setPopupMode(QToolButton::InstantPopup);
    imgClose =
        button(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QStringLiteral("Close"));
    connect(imgClose, &QToolButton::clicked, this, [] {
        if (Hooks().OnCloseSearchPanel)
            Hooks().OnCloseSearchPanel();
    });
}

// Fills both forms, so a later layout change finds them in step: "a\nb" puts "a" in the edit and
// "a\nb" in the memo. The lock flag goes back to its former value on return, so a caller that
// already holds the lock keeps it.
void TSearchBar::SetBarFindText(const QString& Text, bool& LockFlag) {
    QScopedValueRollback<bool> lock(LockFlag, true);
    edFind->setText(Text.section(u'\r', 0, 0).section(u'\n', 0, 0));
    edFind2->setPlainText(Text);
}

// Focuses the field in use and takes the search text from the active editor. The editor is
// returned even when the text was not taken, and it is null when no editor is active, so callers
// must test it. An empty text from the editor leaves the field as it was.
TCustomEasyEdit* TSearchBar::TakeEditorText(bool& LockFlag) {
    if (isVisible()) {
        // isHidden tells which form the layout switched off, regardless of whether the parents are
        // on screen.
        QWidget* field = edFind->isHidden() ? static_cast<QWidget*>(edFind2) : edFind;
        field->setFocus();
    }
    TCustomEasyEdit* e = GetActiveEditor();
    if (!DoNotInitializeSearchField && e) {
        const QString text = GetFindTextFromEditor(*e);
        if (!text.isEmpty())
            SetBarFindText(text, LockFlag);
    }
    return e;
}

QAction* TSearchBar::Toggle(QToolBar* Bar, const QString& Text, bool Checked) {
    QAction* a = Bar->addAction(Text);
    a->setCheckable(true);
    a->setChecked(Checked);
    return a;
}

QString TSearchBar::BarFindText() const {
    return FieldsFindText(edFind, edFind2);
}

QString TSearchBar::BarReplaceText() const {
    return FieldsReplaceText(edReplace, edReplace2);
}

// Hands out pointers to the bar's own widgets, in the shape CopySearch needs. It is built on each
// call and owns nothing.
TSearchControls TSearchBar::SearchControls() const {
    return TSearchControls{edFind,     edFind2, edReplace,   edReplace2,
                           cbPresCase, cbRegEx, cbWholeWord, cbMatchCase};
}

// The multi-line layouts answer with the present height, since there the user's sizing decides.
// The single-line ones answer with what the rows need, with 8 scaled pixels added when just the
// find row shows.
int TSearchBar::IdealHeight() const {
    // The rows as their layout wants them, measured after the layout settled.
    int height = FContainer->sizeHint().height();
    if (FLayout == sdlSingleFind)
        height += ScaleToDpi(8);
    return IsMulti(FLayout) ? this->height() : height;
}

// Queued on this object, so Qt drops the call if the bar is destroyed before it runs.
void TSearchBar::RequestPanelHeight() {
    // After the layout has settled: a queued call, never a waiting thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The height is requested while FSettled may still be false, so a resize that happens
            // inside this call can't switch the layout through HeightRule.
            if (isVisible() && !IsMulti(FLayout) && Hooks().OnSetPanelHeight)
                Hooks().OnSetPanelHeight(IdealHeight());
            // From here on HeightRule may act on resizes. A bar in a multi-line layout asked for
            // no height, so the rule is applied once by hand below to catch up with resizes it
            // ignored.
            FSettled = true;
            // Squeezed meanwhile (the Output panel stacked under the bar): the height rule
            // the resize could not run yet.
            if (isVisible() && IsMulti(FLayout))
                ApplyLayout(FLayout);
        },
        Qt::QueuedConnection);
}

// Call this whenever the panel is shown or rearranged. With FSettled off, the passing sizes a dock
// goes through can't flip the layout; the queued call turns it on again.
void TSearchBar::BarShown() {
    // The panel takes the single-line height first; the user's resizing decides after that.
    FSettled = false;
    RequestPanelHeight();
}

// Switches between the edit and memo forms and shows or hides the replacement row. ReplaceRow
// forces that row on for a bar that offers replacing in any layout; otherwise the layout decides.
void TSearchBar::ShowFields(TSearchDialogLayout Layout, bool ReplaceRow) {
    const bool wasMulti = IsMulti(FLayout);
    const bool multi = IsMulti(Layout);
    const bool replace = Layout == sdlSingleReplace || Layout == sdlMultiReplace;
    // Texts carry over: the edit takes the memo's first line; the memo the edit's text unless
    // its first line already is that text.
    if (wasMulti && !multi) {
        edFind->setText(edFind2->toPlainText().section(u'\n', 0, 0));
        edReplace->setText(edReplace2->toPlainText().section(u'\n', 0, 0));
    } else if (!wasMulti && multi) {
        // With "foo\nbar" in the memo and "foo" in the edit, the memo stays, so its second line
        // survives a trip through the single-line layout. If the edit was changed to "fox", the
        // memo becomes "fox".
        if (edFind2->toPlainText().section(u'\n', 0, 0) != edFind->text())
            edFind2->setPlainText(edFind->text());
        if (edReplace2->toPlainText().section(u'\n', 0, 0) != edReplace->text())
            edReplace2->setPlainText(edReplace->text());
    }
    // Set before the visibility changes, because a resize they cause runs ApplyLayout(FLayout) and
    // must see the new layout, not go back to the old one.
    FLayout = Layout;
    edFind->setVisible(!multi);
    edFind2->setVisible(multi);
    const bool replaceShown = ReplaceRow || replace;
    lblReplace->setVisible(replaceShown);
    edReplace->setVisible(replaceShown && !multi);
    edReplace2->setVisible(replaceShown && multi);
    if (isVisible() && (Layout == sdlSingleReplace || Layout == sdlSingleFind))
        RequestPanelHeight();
}

// Picks the form from the bar's height, with a gap between the two limits so that it doesn't
// flicker. With 88 and 98 at normal scaling, a height of 93 keeps the form it has, 80 turns multi
// into single and 105 turns single into multi. ApplyLayout calls this again, and that second pass
// changes nothing because the limits don't overlap.
void TSearchBar::HeightRule(int SingleBelow, int MultiAbove, bool ReplaceRow) {
    if (!FSettled)
        return;
    const int h = height();
    // The replacement row survives the switch, so a change of height alters the form of the fields
    // but not whether the bar finds or replaces.
    const bool replace = ReplaceRow || FLayout == sdlSingleReplace || FLayout == sdlMultiReplace;
    if (IsMulti(FLayout) && h < ScaleToDpi(SingleBelow))
        ApplyLayout(replace ? sdlSingleReplace : sdlSingleFind);
    else if (!IsMulti(FLayout) && h > ScaleToDpi(MultiAbove))
        ApplyLayout(replace ? sdlMultiReplace : sdlMultiFind);
}

// Borrows the dialog's history list for a field of the bar by swapping its roll-up handler until
// the list closes. One panel at a time is borrowed, recorded in FDropPanel, with the handler it
// had in FDropPrevious.
void TSearchBar::DropDown(TPopupLookupPanel* Panel, QLineEdit* Field, QLineEdit* DialogField,
                          bool* LockFlag, bool Filter) {
    // A choice lands in the dialog's field (its own handler) and in the bar's. Typing drops
    // the list again and again: the handler taken is the dialog's, never the bar's own.
    if (FDropPanel != Panel) {
        // Moving from the find list to the replace list gives the first panel its handler back
        // before the second is borrowed; otherwise the single saved handler would be overwritten
        // and lost.
        if (FDropPanel)
            FDropPanel->OnRollUp = std::exchange(FDropPrevious, nullptr);
        FDropPanel = Panel;
        // Saved on the first drop alone. On later keystrokes OnRollUp is already the bar's
        // closure, and saving that would make it call itself as the previous handler.
        FDropPrevious = Panel->OnRollUp;
    }
    Panel->OnRollUp = [this, Panel, Field, DialogField, LockFlag](TPopupPanel* Sender,
                                                                  bool Selected) {
        // Giving the handler back ends this closure: what it needs is copied first.
        TSearchBar* bar = this;
        TPopupLookupPanel* panel = Panel;
        QLineEdit* field = Field;
        QLineEdit* dialogField = DialogField;
        bool* lockFlag = LockFlag;
        // The saved state is cleared before the dialog's handler runs, so if that drops a list
        // again, DropDown starts from a clean record.
        const auto previous = std::exchange(bar->FDropPrevious, nullptr);
        bar->FDropPanel = nullptr;
        panel->OnRollUp = previous;
        if (previous)
            previous(Sender, Selected);
        if (Selected && !panel->Selection().isEmpty()) {
            // Held while both fields are written, so the dialog does not take the change for
            // typing and drop its list again. The flag belongs to the dialog, hence the pointer.
            QScopedValueRollback<bool> lock(*lockFlag, true);
            field->setText(panel->Selection());
            dialogField->setText(panel->Selection());
            field->selectAll();
        }
    };
    if (Filter)
        Panel->RollDownFilter(Field, Field, Field->text());
    else
        Panel->RollDownList(Field, Field);
}

// Gives the single-line fields three ways to the history: the arrow button and the Down key show
// the whole list, and typing shows it filtered. The memos get none.
void TSearchBar::InstallHistories(const std::function<bool()>& Locked,
                                  const std::function<void(QLineEdit* Field, bool Filter)>& Drop) {
    FDropHistory = Drop;
    for (QLineEdit* e : {edFind, edReplace}) {
        QAction* down =
            e->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        connect(down, &QAction::triggered, this, [e, Drop] { Drop(e, false); });
        // textEdited fires for the user's typing and not for setText, so filling a field from code
        // drops no list. Locked is asked as well, at the time of typing.
        connect(e, &QLineEdit::textEdited, this, [e, Locked, Drop] {
            if (!Locked())
                Drop(e, true);
        });
    }
}

// The borrowed panel belongs to the dialog, so it may outlive the bar; its handler would then
// still hold a pointer to the destroyed bar.
TSearchBar::~TSearchBar() {
    // A list still dropped from this bar gets its own handler back.
    if (FDropPanel)
        FDropPanel->OnRollUp = std::exchange(FDropPrevious, nullptr);
}

// Catches keys in the four text fields before the fields see them. Returning true ends the event
// there; other keys go on to the field.
bool TSearchBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool edit = Watched == edFind || Watched == edReplace;
        if (edit && key->key() == Qt::Key_Down && FDropHistory) {
            FDropHistory(static_cast<QLineEdit*>(Watched), false);
            return true;
        }
        // Both Enter keys press the default button from a single-line field, with Shift passed
        // along. In a memo they are not caught and start a new line.
        if (edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            PressDefault(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Swallowed in a field; the panel closes.
            if (Hooks().OnCloseSearchPanel)
                Hooks().OnCloseSearchPanel();
            // Escape is swallowed even when no hook is set, so it never reaches the field or a
            // window around it.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Handles Escape when the focus is on a child without the event filter, such as a button or combo
// box that let the key pass up to the bar. Without a hook the key travels on to the parent.
void TSearchBar::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Hooks().OnCloseSearchPanel) {
        Hooks().OnCloseSearchPanel();
        return;
    }
    QWidget::keyPressEvent(Event);
}

// The layout passed is the present one, so on a visible bar the fields aren't rebuilt and just the
// height rule can change something.
void TSearchBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    ApplyLayout(FLayout);
}

// ---- the docked find bar ----------------------------------------------------------------------

TfmFindFlat::TfmFindFlat(QWidget* Parent) : TSearchBar(Parent, 650) {
    setObjectName(QStringLiteral("FindBar"));
    SetShortcutFormKind(this, sfkFindBar);
    TLarkwellStyleManager::FindBar = this;
    btnFind = new QPushButton(QStringLiteral("&Find Next"), FContainer);
    btnFind->setDefault(true);
    btnReplace = new QPushButton(QStringLiteral("&Replace"), FContainer);
    btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), FContainer);
    btnFindAll = new QPushButton(QStringLiteral("F&ind All"), FContainer);
    btnCancel = new QPushButton(QStringLiteral("Close"), FContainer);
    // Shift is read at the moment of the click, because the clicked signal carries no modifiers.
    // Enter in a field takes it from the key event instead.
    for (QPushButton* b : {btnFind, btnReplace, btnReplaceAll, btnFindAll})
        connect(b, &QPushButton::clicked, this,
                [this, b] { Press(b, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(btnCancel, &QPushButton::clicked, this, [] {
        if (Hooks().OnCloseSearchPanel)
            Hooks().OnCloseSearchPanel();
    });
    cbxScope = new QComboBox(FContainer);
    cbxScope->addItems({QStringLiteral("Current File"), QStringLiteral("All Open Files"),
                        QStringLiteral("Selected Text")});
    cbEntireScope = Toggle(RightOptions, QStringLiteral("From beginning"));
    cbBackward = Toggle(RightOptions, QStringLiteral("Backwards"));
    cbWrap = Toggle(RightOptions, QStringLiteral("Wrap at end"), true);
    // Connected to triggered, which fires for the user's click and not for setChecked. Copying the
    // dialog's state into the bar therefore doesn't write the setting.
    connect(cbWrap, &QAction::triggered, this,
            [this] { AppSettings.FindWrap = cbWrap->isChecked(); });
    tbFind = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")),
                                QStringLiteral("Find (Ctrl+F)"));
    tbReplace = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")),
                                   QStringLiteral("Replace (Ctrl+R)"));
    tbFindInFiles = SideBar->addAction(QIcon::fromTheme(QStringLiteral("folder-saved-search")),
                                       QStringLiteral("Replace in Files"));
    for (QAction* a : {tbFind, tbReplace})
        a->setCheckable(true);
    const auto run = [](const char* Name) {
        if (TfmFind::Hooks().OnRunCommand)
            TfmFind::Hooks().OnRunCommand(QLatin1String(Name));
    };
    // The bar's state goes into the dialog first, because OnShowFindBar fills the bar from the
    // dialog. The flag keeps TakeEditorText from replacing the search text with the editor's
    // selection if the command shows this bar again.
    connect(tbFind, &QAction::triggered, this, [this, run] {
        QScopedValueRollback<bool> keep(DoNotInitializeSearchField, true);
        ControlsToFindDialog(false);
        run("ActFind");
    });
    connect(tbReplace, &QAction::triggered, this, [this, run] {
        QScopedValueRollback<bool> keep(DoNotInitializeSearchField, true);
        ControlsToFindDialog(false);
        run("ActReplace");
    });
    // Both texts are read before the command runs and written to the find-in-files dialog after
    // it, so they win over whatever the command puts in those fields. Both forms of the
    // replacement are set, and so the text is there in either layout.
    connect(tbFindInFiles, &QAction::triggered, this, [this, run] {
        TfmFindInFiles* files = TfmFindInFiles::Instance();
        const QString search = BarFindText();
        const QString replacement = BarReplaceText();
        ControlsToFindDialog(false);
        {
            // The flag covers the command alone and falls back at the end of this block, leaving
            // later openings of the dialog to behave as usual.
            QScopedValueRollback<bool> keep(files->DoNotInitializeSearchField, true);
            run("ActReplaceInFiles");
        }
        QScopedValueRollback<bool> lock(files->FlagLockDropDown, true);
        files->SetFindText(search);
        files->edReplace->setText(replacement);
        files->edReplace2->setPlainText(replacement);
    });
    // Undock: the dialog with the bar's state.
    connect(btnUndock, &QToolButton::clicked, this, [this] {
        AppSettings.FindDocked = false;
        ControlsToFindDialog(false);
        if (Hooks().OnCloseSearchPanel)
            Hooks().OnCloseSearchPanel();
        TfmFind* find = TfmFind::Instance();
        QScopedValueRollback<bool> keep(find->DoNotInitializeSearchField, true);
        find->show();
        find->edFind->selectAll();
    });
    connect(btnHelp, &QToolButton::clicked, this, [] { TfmFind::Instance()->btnHelp->click(); });
    // The menu is shared, not copied, and setMenu doesn't take ownership. LoadSavedSearchesMenu on
    // the dialog therefore refreshes what this button shows.
    btnRegexpr->setMenu(TfmFind::Instance()->SearchMenu);
    connect(edFind, &QLineEdit::textChanged, this, &TfmFindFlat::RefreshButtons);
    connect(edFind2, &QPlainTextEdit::textChanged, this, &TfmFindFlat::RefreshButtons);
    // The bar keeps no history of its own: the lists and the lock both come from the dialog, and
    // the field decides which list drops.
    InstallHistories([] { return TfmFind::Instance()->FlagLockDropDown; },
                     [this](QLineEdit* Field, bool Filter) {
                         TfmFind* find = TfmFind::Instance();
                         const bool first = Field == edFind;
                         DropDown(first ? find->popFind : find->popReplace, Field,
                                  first ? find->edFind : find->edReplace, &find->FlagLockDropDown,
                                  Filter);
                     });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LeftOptions);
    bottom->addWidget(cbxScope);
    bottom->addStretch();
    bottom->addWidget(RightOptions);
    bottom->addWidget(btnUndock);
    bottom->addWidget(btnHelp);
    FGrid->addWidget(SideBar, 0, 0, 4, 1, Qt::AlignTop);
    FGrid->addWidget(lblFind, 0, 1, Qt::AlignTop);
    // Edit and memo share one grid cell here and in the replace row. That works because ShowFields
    // makes one of the two visible at most.
    FGrid->addWidget(edFind, 0, 2);
    FGrid->addWidget(edFind2, 0, 2);
    FGrid->addWidget(btnFind, 0, 3, Qt::AlignTop);
    FGrid->addWidget(btnFindAll, 0, 4, Qt::AlignTop);
    FGrid->addWidget(btnRegexpr, 0, 5, Qt::AlignTop);
    FGrid->addWidget(imgClose, 0, 6, Qt::AlignTop);
    FGrid->addWidget(lblReplace, 1, 1, Qt::AlignTop);
    FGrid->addWidget(edReplace, 1, 2);
    FGrid->addWidget(edReplace2, 1, 2);
    FGrid->addWidget(btnReplace, 1, 3, Qt::AlignTop);
    FGrid->addWidget(btnReplaceAll, 1, 4, Qt::AlignTop);
    FGrid->addLayout(bottom, 2, 1, 1, 5);
    FGrid->addWidget(btnCancel, 2, 6);
    FGrid->setColumnStretch(2, 1);
    FGrid->setRowStretch(0, 1);
    FGrid->setRowStretch(1, 1);
    FContainer->setMinimumHeight(ScaleToDpi(65));
    // Comes last because it touches the buttons made above. The bar isn't visible yet, so
    // ShowFields runs even if FLayout already has this value, and the height rule waits.
    ApplyLayout(sdlSingleFind);
}

// Brings the dialog to the same layout first, then shows the fields and the replace controls to
// match. Unlike the find-in-files bar, this one lets the replacement row follow the layout.
void TfmFindFlat::ApplyLayout(TSearchDialogLayout Layout) {
    TfmFind* find = TfmFind::Instance();
    if (Layout != find->CurrentLayout)
        find->AlignControls(Layout);
    const bool replace = Layout == sdlSingleReplace || Layout == sdlMultiReplace;
    // A hidden bar is set up even when the layout is unchanged, since its widgets may not match it
    // yet.
    if (Layout != FLayout || !isVisible())
        ShowFields(Layout, false);
    btnReplace->setVisible(replace);
    btnReplaceAll->setVisible(replace);
    cbPresCase->setVisible(replace);
    // The height rule: single below 88 (find) or 110 (replace), multi above 98 or 120.
    if (isVisible())
        HeightRule(replace ? 110 : 88, replace ? 120 : 98, false);
}

// Pass true after a search: Shift may have turned the direction in the dialog for that one run,
// and the bar's Backwards toggle must not pick that up.
void TfmFindFlat::ControlsFromFindDialog(bool IgnoreBackwardsCheck) {
    TfmFind* find = TfmFind::Instance();
    QScopedValueRollback<bool> lock(find->FlagLockDropDown, true);
    CopySearch(find->SearchControls(), IsMulti(find->CurrentLayout), SearchControls());
    SetChecked(cbWrap, find->cbWrap->isChecked());
    if (!IgnoreBackwardsCheck)
        SetChecked(cbBackward, find->rbBackward->isChecked());
    SetChecked(cbEntireScope, find->rbEntireScope->isChecked());
    // The index follows the order of the items added in the constructor: 1 is All Open Files, 2 is
    // Selected Text, and anything else falls to 0, Current File. Changing that order means
    // changing this and the array in ControlsToFindDialog.
    cbxScope->setCurrentIndex(find->rbAllOpen->isChecked()        ? 1
                              : find->rbSelectedText->isChecked() ? 2
                                                                  : 0);
    find->LoadSavedSearchesMenu();
    RefreshButtons();
}

void TfmFindFlat::ControlsToFindDialog(bool CheckShift) {
    TfmFind* find = TfmFind::Instance();
    // The layouts are matched before the texts are copied, so the form of the fields that the
    // dialog shows is the one the bar uses.
    if (FLayout != find->CurrentLayout)
        find->AlignControls(FLayout);
    QScopedValueRollback<bool> lock(find->FlagLockDropDown, true);
    CopySearch(SearchControls(), IsMulti(FLayout), find->SearchControls());
    find->cbWrap->setChecked(cbWrap->isChecked());
    // Shift turns the direction round for one press. With Backwards off and Shift held the value
    // is true, with both it is false. Without CheckShift the toggle counts alone.
    find->rbBackward->setChecked(cbBackward->isChecked() != (CheckShift && FShift));
    (cbEntireScope->isChecked() ? find->rbEntireScope : find->rbFromCursor)->setChecked(true);
    QRadioButton* scope[] = {find->rbGlobal, find->rbAllOpen, find->rbSelectedText};
    // An empty combo selection has index -1; the clamp turns it into 0, Current File, instead of
    // reading outside the array.
    scope[std::clamp(cbxScope->currentIndex(), 0, 2)]->setChecked(true);
}

// Runs one of the dialog's buttons with the bar's state. FShift is set for the length of this
// call, so a later ControlsToFindDialog doesn't see an old Shift. With an empty search text the
// dialog still gets the bar's state, but no search runs.
void TfmFindFlat::Press(QPushButton* Button, bool Shift) {
    QScopedValueRollback<bool> shift(FShift, Shift);
    ControlsToFindDialog(true);
    if (BarFindText().isEmpty())
        return;
    TfmFind* find = TfmFind::Instance();
    // The dialog's handler is given the dialog's own button, not the bar's. Anything other than
    // the three named buttons counts as Find Next.
    QPushButton* own = Button == btnReplace      ? find->btnReplace
                       : Button == btnReplaceAll ? find->btnReplaceAll
                       : Button == btnFindAll    ? find->btnFindAll
                                                 : find->btnFind;
    find->btnFindClick(own);
    // The search may have changed the dialog's fields and options, so they are read back without
    // the direction. The call after it writes the bar's state once more, this time leaving Shift
    // out.
    ControlsFromFindDialog(true);
    ControlsToFindDialog(false);
}

void TfmFindFlat::PressDefault(bool Shift) {
    Press(btnFind, Shift);
}

// The two replace buttons aren't touched here; with an empty search text Press returns before
// doing anything for them.
void TfmFindFlat::RefreshButtons() {
    const bool any = !BarFindText().isEmpty();
    btnFind->setEnabled(any);
    btnFindAll->setEnabled(any);
}

void TfmFindFlat::SetFindText(const QString& Text) {
    SetBarFindText(Text, TfmFind::Instance()->FlagLockDropDown);
}

// Prepares a bar that has just been shown, so it belongs after the values were copied from the
// dialog: the editor's text then replaces the copied one, unless DoNotInitializeSearchField is
// set.
void TfmFindFlat::InitializeFields() {
    TfmFind* find = TfmFind::Instance();
    find->LoadSavedSearchesMenu();
    TCustomEasyEdit* e = TakeEditorText(find->FlagLockDropDown);
    // A selection in the editor moves the scope from Selected Text to Current File. This holds
    // with DoNotInitializeSearchField set too, since the editor is returned either way.
    if (e && e->SelAvail() && cbxScope->currentIndex() == 2)
        cbxScope->setCurrentIndex(0);
    edFind->selectAll();
    RefreshButtons();
    ApplyLayout(FLayout);
}

// ---- the docked find-in-files bar -------------------------------------------------------------

TfmFindInFilesFlat::TfmFindInFilesFlat(QWidget* Parent) : TSearchBar(Parent, 730) {
    setObjectName(QStringLiteral("FindInFilesBar"));
    SetShortcutFormKind(this, sfkFindInFilesBar);
    TLarkwellStyleManager::FindInFilesBar = this;
    auto* dirLabel = new QLabel(QStringLiteral("&Look in:"), FContainer);
    edDirectory = new QComboBox(FContainer);
    edDirectory->setEditable(true);
    edDirectory->setInsertPolicy(QComboBox::NoInsert);
    dirLabel->setBuddy(edDirectory);
    auto* filterLabel = new QLabel(QStringLiteral("File filter:"), FContainer);
    edFilter = new QComboBox(FContainer);
    edFilter->setEditable(true);
    edFilter->setInsertPolicy(QComboBox::NoInsert);
    // Every file, those without an extension too (Makefile, artisan).
    edFilter->setEditText(QStringLiteral("*"));
    btnBrowse = new QToolButton(FContainer);
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(QStringLiteral("Browse"));
    Progress = new QProgressBar(FContainer);
    // Equal limits make Qt show a busy indicator without a percentage, as the number of steps
    // isn't given.
    Progress->setRange(0, 0);
    Progress->setTextVisible(false);
    Progress->setMaximumWidth(ScaleToDpi(80));
    Progress->hide();
    btnFind = new QPushButton(QStringLiteral("&Find"), FContainer);
    btnFind->setDefault(true);
    btnReplace = new QPushButton(QStringLiteral("&Replace"), FContainer);
    btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), FContainer);
    btnStop = new QPushButton(QStringLiteral("Cancel"), FContainer);
    btnStop->hide();
    btnCancel = new QPushButton(QStringLiteral("Close"), FContainer);
    for (QPushButton* b : {btnFind, btnReplace, btnReplaceAll})
        connect(b, &QPushButton::clicked, this, [this, b] { Press(b); });
    connect(btnStop, &QPushButton::clicked, this, [] { TfmFindInFiles::Instance()->StopSearch(); });
    connect(btnCancel, &QPushButton::clicked, this, [] {
        if (Hooks().OnCloseSearchPanel)
            Hooks().OnCloseSearchPanel();
    });
    connect(btnBrowse, &QToolButton::clicked, this,
            [this] { TfmFindInFiles::ChooseFolder(edDirectory); });
    cbProject = Toggle(RightOptions, QStringLiteral("Current project"));
    cbSubfolders = Toggle(RightOptions, QStringLiteral("Look in subfolders"), true);
    cbAdvResults = Toggle(RightOptions, QStringLiteral("Detailed results"), true);
    connect(cbAdvResults, &QAction::triggered, this,
            [this] { AppSettings.FindAdvanced = cbAdvResults->isChecked(); });
    // A click by the user stores the setting before the project folder is looked up. If there is
    // no project, ApplyFindInProject unchecks the toggle and clears the setting again, and the
    // enabling below handles a click that turned it off.
    connect(cbProject, &QAction::triggered, this, [this] {
        AppSettings.FindCurrentProjectPreselected = cbProject->isChecked();
        if (cbProject->isChecked()) {
            ApplyFindInProject(true);
        } else {
            edDirectory->setEnabled(true);
            btnBrowse->setEnabled(true);
        }
        RefreshButtons();
    });
    tbFind = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")),
                                QStringLiteral("Find (Ctrl+F)"));
    tbReplace = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")),
                                   QStringLiteral("Replace (Ctrl+R)"));
    tbReplaceInFiles = SideBar->addAction(QIcon::fromTheme(QStringLiteral("folder-saved-search")),
                                          QStringLiteral("Replace in Files"));
    tbReplaceInFiles->setCheckable(true);
    // This button marks the bar that is showing, so it stays checked. A click would toggle it off,
    // and the handler further down therefore checks it again first.
    tbReplaceInFiles->setChecked(true);
    // Reads the texts before the command runs and writes them to the find dialog after it, under
    // that dialog's lock, so that what the user typed here carries over to the plain search.
    const auto toFindBar = [this](const char* Name) {
        const QString search = BarFindText();
        const QString replacement = BarReplaceText();
        ControlsToFindInFilesDialog();
        if (TfmFind::Hooks().OnRunCommand)
            TfmFind::Hooks().OnRunCommand(QLatin1String(Name));
        TfmFind* find = TfmFind::Instance();
        QScopedValueRollback<bool> lock(find->FlagLockDropDown, true);
        find->SetFindText(search);
        find->edReplace->setText(replacement);
        find->edReplace2->setPlainText(replacement);
    };
    connect(tbFind, &QAction::triggered, this, [toFindBar] { toFindBar("ActFind"); });
    connect(tbReplace, &QAction::triggered, this, [toFindBar] { toFindBar("ActReplace"); });
    connect(tbReplaceInFiles, &QAction::triggered, this, [this] {
        tbReplaceInFiles->setChecked(true);
        QScopedValueRollback<bool> keep(DoNotInitializeSearchField, true);
        ControlsToFindInFilesDialog();
        if (TfmFind::Hooks().OnRunCommand)
            TfmFind::Hooks().OnRunCommand(QStringLiteral("ActReplaceInFiles"));
    });
    connect(btnUndock, &QToolButton::clicked, this, [this] {
        AppSettings.FindDocked = false;
        ControlsToFindInFilesDialog();
        if (Hooks().OnCloseSearchPanel)
            Hooks().OnCloseSearchPanel();
        TfmFindInFiles* files = TfmFindInFiles::Instance();
        QScopedValueRollback<bool> keep(files->DoNotInitializeSearchField, true);
        files->show();
        files->edFind->selectAll();
    });
    connect(btnHelp, &QToolButton::clicked, this,
            [] { TfmFindInFiles::Instance()->btnHelp->click(); });
    btnRegexpr->setMenu(TfmFindInFiles::Instance()->SearchMenu);
    connect(edFind, &QLineEdit::textChanged, this, &TfmFindInFilesFlat::RefreshButtons);
    connect(edFind2, &QPlainTextEdit::textChanged, this, &TfmFindInFilesFlat::RefreshButtons);
    // The folder counts too: RefreshButtons needs a search text and a folder before it enables the
    // buttons.
    connect(edDirectory, &QComboBox::editTextChanged, this, &TfmFindInFilesFlat::RefreshButtons);
    InstallHistories([] { return TfmFindInFiles::Instance()->FlagLockDropDown; },
                     [this](QLineEdit* Field, bool Filter) {
                         TfmFindInFiles* files = TfmFindInFiles::Instance();
                         const bool first = Field == edFind;
                         DropDown(first ? files->popFind : files->popReplace, Field,
                                  first ? files->edFind : files->edReplace,
                                  &files->FlagLockDropDown, Filter);
                     });

    auto* paths = new QHBoxLayout;
    paths->addWidget(dirLabel);
    paths->addWidget(edDirectory, 3);
    paths->addWidget(btnBrowse);
    paths->addWidget(filterLabel);
    paths->addWidget(edFilter, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LeftOptions);
    bottom->addStretch();
    bottom->addWidget(Progress);
    bottom->addWidget(RightOptions);
    bottom->addWidget(btnUndock);
    bottom->addWidget(btnHelp);
    FGrid->addWidget(SideBar, 0, 0, 4, 1, Qt::AlignTop);
    FGrid->addWidget(lblFind, 0, 1, Qt::AlignTop);
    FGrid->addWidget(edFind, 0, 2);
    FGrid->addWidget(edFind2, 0, 2);
    FGrid->addWidget(btnFind, 0, 3, Qt::AlignTop);
    FGrid->addWidget(btnRegexpr, 0, 4, Qt::AlignTop);
    FGrid->addWidget(imgClose, 0, 5, Qt::AlignTop);
    FGrid->addWidget(lblReplace, 1, 1, Qt::AlignTop);
    FGrid->addWidget(edReplace, 1, 2);
    FGrid->addWidget(edReplace2, 1, 2);
    FGrid->addWidget(btnReplace, 1, 3, Qt::AlignTop);
    FGrid->addWidget(btnReplaceAll, 1, 4, Qt::AlignTop);
    // Shares its cell with Replace All. SetRunning shows one and hides the other, so Cancel takes
    // its place during a run.
    FGrid->addWidget(btnStop, 1, 4, Qt::AlignTop);
    FGrid->addLayout(paths, 2, 1, 1, 4);
    FGrid->addLayout(bottom, 3, 1, 1, 4);
    FGrid->addWidget(btnCancel, 3, 5);
    FGrid->setColumnStretch(2, 1);
    FGrid->setRowStretch(0, 1);
    FGrid->setRowStretch(1, 1);
    FContainer->setMinimumHeight(ScaleToDpi(90));
    ApplyLayout(sdlSingleReplace);
    // A run may go on after the button handler has returned. This hook then tells the bar that it
    // is over, so that it leaves its running state.
    TfmFindInFiles::Hooks().OnRunEnded = [this] { RunEnded(); };
}

// The find-only layouts are mapped to their replace twins, so sdlSingleFind becomes
// sdlSingleReplace. The dialog's layout isn't touched here; ControlsToFindInFilesDialog matches it
// when the state is handed over.
void TfmFindInFilesFlat::ApplyLayout(TSearchDialogLayout Layout) {
    // Always a replace layout: single below 110, multi above 130.
    if (Layout == sdlSingleFind)
        Layout = sdlSingleReplace;
    else if (Layout == sdlMultiFind)
        Layout = sdlMultiReplace;
    if (Layout != FLayout || !isVisible())
        ShowFields(Layout, true);
    if (isVisible())
        HeightRule(110, 130, true);
}

// Fills the bar from the dialog, including the lists behind the folder and filter boxes, under the
// dialog's lock.
void TfmFindInFilesFlat::ControlsFromFindInFilesDialog() {
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    QScopedValueRollback<bool> lock(files->FlagLockDropDown, true);
    CopySearch(files->SearchControls(), IsMulti(files->CurrentLayout), SearchControls());
    SetChecked(cbAdvResults, files->cbAdvResults->isChecked());
    SetChecked(cbProject, files->rbProject->isChecked());
    SetChecked(cbSubfolders, files->cbSubfolders->isChecked());
    const auto copy = [](QComboBox* From, QComboBox* To) {
        // Read before the list is rebuilt and set again last: clear() empties the edit text, and
        // the first item added to an empty combo box becomes the current one and would take its
        // place.
        const QString text = From->currentText();
        To->clear();
        for (int i = 0; i < From->count(); ++i)
            To->addItem(From->itemText(i));
        To->setEditText(text);
    };
    copy(files->edDirectory, edDirectory);
    copy(files->edFilter, edFilter);
    // The folder can be edited when neither the project option nor a run rules it out. SetRunning
    // and the project handlers keep to the same rule.
    edDirectory->setEnabled(!cbProject->isChecked() && !files->Running());
    btnBrowse->setEnabled(!cbProject->isChecked() && !files->Running());
    RefreshButtons();
}

// The counterpart for a press, an undock or a change of mode. The list items stay as the dialog
// has them; just the current folder and filter texts are written.
void TfmFindInFilesFlat::ControlsToFindInFilesDialog() {
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    QScopedValueRollback<bool> lock(files->FlagLockDropDown, true);
    // The bar always offers replacing: the dialog takes a replace layout too.
    const bool multi = FLayout == sdlMultiReplace;
    files->Replace = true;
    if (files->CurrentLayout != (multi ? sdlMultiReplace : sdlSingleReplace))
        files->AlignControls(multi ? sdlMultiReplace : sdlSingleReplace);
    CopySearch(SearchControls(), multi, files->SearchControls());
    files->cbAdvResults->setChecked(cbAdvResults->isChecked());
    (cbProject->isChecked() ? files->rbProject : files->rbFolder)->setChecked(true);
    files->cbSubfolders->setChecked(cbSubfolders->isChecked());
    files->edDirectory->setEditText(edDirectory->currentText());
    files->edFilter->setEditText(edFilter->currentText());
}

// Tries to put the current project's folder in the bar. If that fails while the project option is
// on, it tells the user and turns the option off; with the option off it fails silently.
void TfmFindInFilesFlat::ApplyFindInProject(bool MustSetFilter) {
    if (!ShowCurrentProjectFolder(edDirectory, btnBrowse, edFilter, MustSetFilter) &&
        cbProject->isChecked()) {
        if (TfmFindInFiles::Hooks().OnMessage)
            TfmFindInFiles::Hooks().OnMessage(AppTitle, strNoProjectSelected);
        else
            ShowInformationMessage(AppTitle, strNoProjectSelected);
        // setChecked doesn't emit triggered, so the toggle's handler doesn't run and the setting
        // and the two folder controls have to be reset here by hand.
        cbProject->setChecked(false);
        AppSettings.FindCurrentProjectPreselected = false;
        edDirectory->setEnabled(true);
        btnBrowse->setEnabled(true);
    }
    RefreshButtons();
}

// Locks the input during a run and frees it afterwards. The Find and Replace buttons aren't in the
// list: RefreshButtons sets them from the dialog's Running(), not from this argument.
void TfmFindInFilesFlat::SetRunning(bool Running) {
    Progress->setVisible(Running);
    btnStop->setVisible(Running);
    btnReplaceAll->setVisible(!Running);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnBrowse, edDirectory, edFind, edFind2, edReplace,
                                         edReplace2, edFilter, LeftOptions, RightOptions})
        w->setEnabled(!Running);
    // The loop above has just enabled the folder controls, so with Current project on they must be
    // switched off again here.
    if (!Running && cbProject->isChecked()) {
        edDirectory->setEnabled(false);
        btnBrowse->setEnabled(false);
    }
    RefreshButtons();
}

// Hands the state over, then runs the dialog's matching button, with Find as the fallback. An
// empty search text stops it after the handover.
void TfmFindInFilesFlat::Press(QPushButton* Button) {
    ControlsToFindInFilesDialog();
    if (BarFindText().isEmpty())
        return;
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    QPushButton* own = Button == btnReplace      ? files->btnReplace
                       : Button == btnReplaceAll ? files->btnReplaceAll
                                                 : files->btnFind;
    files->btnFindClick(own);
    // If the run still goes on, the bar waits in its running state for the OnRunEnded hook. If it
    // is already over, or never started, the bar finishes at once.
    if (files->Running())
        SetRunning(true);
    else
        RunEnded();
}

void TfmFindInFilesFlat::RunEnded() {
    // Comes before SetRunning because that reads the Current project toggle, which this call has
    // just updated from the dialog.
    ControlsFromFindInFilesDialog();
    SetRunning(false);
}

void TfmFindInFilesFlat::PressDefault(bool Shift) {
    // There is no direction in this search, so Shift+Enter does the same as Enter.
    Q_UNUSED(Shift);
    Press(btnFind);
}

// A search text "foo" with an empty folder leaves the three buttons disabled, and so does a run in
// progress.
void TfmFindInFilesFlat::RefreshButtons() {
    const bool ok = !BarFindText().isEmpty() && !edDirectory->currentText().isEmpty() &&
                    !TfmFindInFiles::Instance()->Running();
    for (QPushButton* b : {btnFind, btnReplace, btnReplaceAll})
        b->setEnabled(ok);
}

void TfmFindInFilesFlat::InitializeFields() {
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    files->LoadSavedSearchesMenu();
    TakeEditorText(files->FlagLockDropDown);
    edFind->selectAll();
    // The project may have changed since the bar last showed, so its folder is fetched again.
    // Without a project this turns the option off and shows a message.
    if (cbProject->isChecked())
        ApplyFindInProject(true);
    RefreshButtons();
    ApplyLayout(FLayout);
}

// ---- the Search panel -------------------------------------------------------------------------

namespace {

// QPointers turn null when their widget is deleted. The stack becomes parent of the bars added to
// it, so deleting it clears all three, and the next request to show a bar builds a new one.
QPointer<QStackedWidget> gSearchPanelForm;
QPointer<TfmFindFlat> gFindBar;
QPointer<TfmFindInFilesFlat> gFindInFilesBar;

} // namespace

// Null until the bar has first been shown, and again after it was destroyed, so callers must test
// it.
TfmFindFlat* FindBar() {
    return gFindBar;
}

TfmFindInFilesFlat* FindInFilesBar() {
    return gFindInFilesBar;
}

// Acts when both panels exist, are open, are docked and lie in the bottom area. In any other
// arrangement it returns without moving a panel.
void StackSearchPanel(TLarkwell& Window) {
    // Both at the bottom: the Search panel right under the documents, the Output panel under
    // it, each as wide as the window.
    TToolPanels& panels = *Window.ToolPanels();
    QDockWidget* search = panels.Panel(QStringLiteral("dockPanelSearch"));
    QDockWidget* output = panels.Panel(QStringLiteral("dockPanelOutput"));
    if (!search || !output || !panels.IsPanelOpen(search->objectName()) ||
        !panels.IsPanelOpen(output->objectName()) || search->isFloating() || output->isFloating() ||
        Window.dockWidgetArea(search) != Qt::BottomDockWidgetArea ||
        Window.dockWidgetArea(output) != Qt::BottomDockWidgetArea)
        return;
    // Splitting changes the height of the panel, so the bar on show then goes through BarShown to
    // ask for its height again and ignore the sizes in between.
    Window.splitDockWidget(search, output, Qt::Vertical);
    if (gSearchPanelForm)
        if (auto* bar = qobject_cast<TSearchBar*>(gSearchPanelForm->currentWidget()))
            bar->BarShown();
}

// Connects the bars to the main window. The hooks keep a reference to Window, so it has to exist
// for as long as they may be called.
void InstallFindBars(TLarkwell& Window) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelSearch"), [] {
        gSearchPanelForm = new QStackedWidget;
        return gSearchPanelForm.data();
    });
    // Shows the panel with the given bar in front. It returns false when the panel has no stack to
    // put the bar in, and the callers then stop.
    const auto host = [&Window](TSearchBar* Bar, bool Activate) {
        TToolPanels& panels = *Window.ToolPanels();
        // Must come before the stack is used, because gSearchPanelForm is set by the factory
        // registered above, when the panel asks for its form.
        panels.ShowDockPanel(QStringLiteral("dockPanelSearch"), Activate);
        StackSearchPanel(Window);
        if (!gSearchPanelForm)
            return false;
        // A bar is added once; later calls just bring it to the front, so it keeps its state while
        // the other bar is on show.
        if (gSearchPanelForm->indexOf(Bar) < 0)
            gSearchPanelForm->addWidget(Bar);
        gSearchPanelForm->setCurrentWidget(Bar);
        Bar->show();
        Bar->BarShown();
        return true;
    };
    // Mode is 0 for find and 1 for replace. The order counts: the layout first, then the dialog's
    // values, then their copy into the bar, and last the text from the editor, which may replace
    // the copied one.
    FindBarHooks().OnShowFindBar = [host](int Mode, bool KeepText) {
        if (!gFindBar)
            gFindBar = new TfmFindFlat;
        if (!host(gFindBar, true))
            return;
        TfmFind* find = TfmFind::Instance();
        find->Mode = Mode;
        gFindBar->tbFind->setChecked(Mode == 0);
        gFindBar->tbReplace->setChecked(Mode == 1);
        const bool multi =
            find->CurrentLayout == sdlMultiFind || find->CurrentLayout == sdlMultiReplace;
        // Keeps the dialog's single or multi form and takes the rest from Mode: replace with memos
        // is 1 + 2 = 3. The cast needs the enum to run single find, single replace, multi find,
        // multi replace from 0.
        gFindBar->ApplyLayout(TSearchDialogLayout(Mode + (multi ? 2 : 0)));
        find->InitiateControlValues();
        gFindBar->ControlsFromFindDialog(false);
        // A flag that is already set stays set even when KeepText is false. The bar's own Find and
        // Replace buttons depend on this to keep the typed text.
        QScopedValueRollback<bool> keep(gFindBar->DoNotInitializeSearchField,
                                        KeepText || gFindBar->DoNotInitializeSearchField);
        gFindBar->InitializeFields();
    };
    FindBarHooks().OnShowFindInFilesBar = [host](bool InitFields) {
        if (!gFindInFilesBar)
            gFindInFilesBar = new TfmFindInFilesFlat;
        if (!host(gFindInFilesBar, true))
            return;
        TfmFindInFiles* files = TfmFindInFiles::Instance();
        files->InitiateControlValues();
        gFindInFilesBar->ControlsFromFindInFilesDialog();
        // With InitFields false the bar keeps exactly what the dialog held; the editor's text and
        // the project folder aren't fetched.
        if (InitFields)
            gFindInFilesBar->InitializeFields();
    };
    // Docking passes true for KeepText, so the text in the dialog moves into the bar instead of
    // being replaced by the editor's.
    TfmFind::Hooks().OnDock = [] {
        if (FindBarHooks().OnShowFindBar)
            FindBarHooks().OnShowFindBar(TfmFind::Instance()->Mode, true);
    };
    TfmFindInFiles::Hooks().OnDock = [] {
        if (FindBarHooks().OnShowFindInFilesBar)
            FindBarHooks().OnShowFindInFilesBar(true);
    };
    TSearchBar::Hooks().OnCloseSearchPanel = [&Window] { Window.ToolPanels()->CloseSearchPanel(); };
    TSearchBar::Hooks().OnSetPanelHeight = [&Window](int Height) {
        // The panel is looked up on each call, so a missing one simply means no resize.
        if (QDockWidget* dock = Window.ToolPanels()->Panel(QStringLiteral("dockPanelSearch")))
            Window.resizeDocks({dock}, {Height}, Qt::Vertical);
    };
    // The panel closing: the find dialog takes the find bar's last state.
    if (QDockWidget* dock = Window.ToolPanels()->Panel(QStringLiteral("dockPanelSearch")))
        QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [](bool Visible) {
            // The bar must be the one on show. If the find-in-files bar is in front, the hidden
            // find bar may hold an older state, which would overwrite newer values in the dialog.
            if (!Visible && gFindBar && gSearchPanelForm &&
                gSearchPanelForm->currentWidget() == gFindBar)
                gFindBar->ControlsToFindDialog(false);
        });
}
