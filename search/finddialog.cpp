/*
 * Implements the find and replace dialog and the base it builds on, which supplies the text
 * fields, their history lists and the saved-search menu. A press reaches btnFindClick, which goes
 * through one or more documents and has DoSearchReplaceText handle the active one. That copies the
 * controls into the shared search settings first, because FindInEditor and ReplaceAllInEditor read
 * the settings, not the controls. The origin buttons and the wrap box also serve as loop state, so
 * btnFindClick changes them between passes. Each text exists in a single-line and a multi-line
 * field, and the one not hidden counts. FlagLockDropDown is raised while code fills the fields,
 * which keeps typing help from dropping a history.
 */
#include "search/finddialog.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "editor/model/easysettings.h"
#include "editor/view/easyeditor.h"
#include "foundation/searchutils.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/popuppanel.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ascending offsets of Text (line breaks CR LF) as (character, line) points, the way the editor
// places an offset: one inside a line break belongs to the next line, at its start. One pass
// over the text for all of them.
std::vector<QPoint> TextPoints(const QString& Text, const std::vector<int>& Offsets) {
    std::vector<QPoint> out;
    out.reserve(Offsets.size());
    // Offsets must ascend, since line and start move forward and are not reset between offsets.
    // With "ab\r\ncd", offset 2 (the CR) gives (2, 0), offset 3 (the LF) gives (0, 1) and offset 5
    // gives (1, 1).
    int line = 0;
    qsizetype start = 0;
    qsizetype brk = Text.indexOf(u'\n');
    for (const int p : Offsets) {
        while (brk >= 0 && p >= brk) {
            ++line;
            start = brk + 1;
            brk = Text.indexOf(u'\n', start);
        }
        // An offset on the LF lies one before the new line's start, so the difference is -1 and is
        // raised to 0.
        out.emplace_back(int(std::max<qsizetype>(p - start, 0)), line);
    }
    return out;
}

} // namespace

// Tests isHidden and not isVisible: a field in a closed dialog is not visible either, yet its own
// hidden flag still tells which form is in use. The docked bars press the dialog while it is
// closed and depend on this.
QString FieldsFindText(const QLineEdit* Find, const QPlainTextEdit* Find2) {
    return Find->isHidden() ? NormalizeLineBreaks(Find2->toPlainText()) : Find->text();
}

// In a find-only layout both replacement fields are hidden; the single-line text is then returned,
// so a replacement typed earlier is still available.
QString FieldsReplaceText(const QLineEdit* Replace, const QPlainTextEdit* Replace2) {
    return Replace->isHidden() && !Replace2->isHidden()
               ? NormalizeLineBreaks(Replace2->toPlainText())
               : Replace->text();
}

QWidget* SearchDialogOwner() {
    return TLarkwell::MainForm();
}

// One trailing line break is dropped, so a whole selected line "foo\r\n" searches for "foo" and
// not for the word plus its break. Breaks inside the selection stay. Without a selection the
// source decides what text stands at the caret, which may be empty.
QString GetFindTextFromEditor(TCustomEasyEdit& Edit) {
    if (Edit.SelAvail()) {
        QString s = Edit.SelText();
        if (s.endsWith(QLatin1String("\r\n")))
            s.chop(2);
        else if (s.endsWith(u'\n') || s.endsWith(u'\r'))
            s.chop(1);
        return s;
    }
    return Edit.EditSource()->GetTextAt(Edit.CurrentPosition(), false);
}

// ---- what both find dialogs share ------------------------------------------------------------

TSearchDialog::TSearchDialog(QWidget* Parent) : QDialog(Parent) {}

// Creates the fields and their history panels but no layout; the derived constructor places them.
// It has to run before anything connects to the fields or sets a buddy. The Enter and Down keys of
// the single-line fields come through the event filter installed here.
void TSearchDialog::MakeSearchFields(const QString& ReplaceCaption) {
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind2 = new QPlainTextEdit(this);
    lblReplace = new QLabel(ReplaceCaption, this);
    edReplace = new QLineEdit(this);
    edReplace->setObjectName(QStringLiteral("edReplace"));
    edReplace2 = new QPlainTextEdit(this);
    for (QPlainTextEdit* m : {edFind2, edReplace2}) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        // A plain text edit would otherwise take Tab as input, and the keyboard could not move on
        // to the next control.
        m->setTabChangesFocus(true);
    }
    lblReplace->setBuddy(edReplace);
    const QIcon drop = style()->standardIcon(QStyle::SP_ArrowDown);
    for (QLineEdit* e : {edFind, edReplace}) {
        e->installEventFilter(this);
        QAction* down = e->addAction(drop, QLineEdit::TrailingPosition);
        const bool replace = e == edReplace;
        connect(down, &QAction::triggered, this,
                [this, replace] { DropDownHistory(replace, false); });
    }
    popFind = new TPopupLookupPanel(this);
    popReplace = new TPopupLookupPanel(this);
    for (TPopupLookupPanel* p : {popFind, popReplace}) {
        QLineEdit* field = p == popFind ? edFind : edReplace;
        // Runs when a history panel closes. A cancelled panel or an empty choice leaves the typed
        // text alone; a choice replaces it and is selected, so that further typing overwrites it.
        p->OnRollUp = [this, field](TPopupPanel* Sender, bool Selected) {
            auto* panel = static_cast<TPopupLookupPanel*>(Sender);
            if (!Selected || panel->Selection().isEmpty())
                return;
            QScopedValueRollback<bool> lock(FlagLockDropDown, true);
            field->setText(panel->Selection());
            field->selectAll();
        };
    }
}

// Replacing is asked when "Save Search..." is pressed, not now, so the saved entry follows the
// layout at that moment. The option boxes are also read only then; they must exist by the first
// press, not by this call.
void TSearchDialog::MakeSearchMenu(const std::function<bool()>& Replacing) {
    btnRegexpr = new QToolButton(this);
    btnRegexpr->setText(QStringLiteral("Searches"));
    btnRegexpr->setToolTip(QStringLiteral("Saved and recent searches"));
    btnRegexpr->setPopupMode(QToolButton::InstantPopup);
    SearchMenu = new QMenu(btnRegexpr);
    QAction* save = SearchMenu->addAction(QStringLiteral("Save Search..."));
    save->setObjectName(QStringLiteral("miSaveSearch"));
    save->setData(0);
    connect(save, &QAction::triggered, this, [this, Replacing] {
        SaveSearch(FindText(), FindText(), Replacing(), ReplaceText(), cbPresCase->isChecked(),
                   cbRegExpr->isChecked(), cbWholeWord->isChecked(), cbMatchCase->isChecked());
        // The entry just saved has to show up in the menu, which is filled by
        // LoadSavedSearchesMenu and does not follow the store by itself.
        LoadSavedSearchesMenu();
    });
    QAction* edit = SearchMenu->addAction(QStringLiteral("Edit Saved Searches..."));
    edit->setObjectName(QStringLiteral("miEditSavedSearches"));
    edit->setData(0);
    connect(edit, &QAction::triggered, this, [this] {
        EditSavedSearches(this);
        LoadSavedSearchesMenu();
    });
    btnRegexpr->setMenu(SearchMenu);
}

QString TSearchDialog::FindText() const {
    return FieldsFindText(edFind, edFind2);
}

QString TSearchDialog::ReplaceText() const {
    return FieldsReplaceText(edReplace, edReplace2);
}

QStringList TSearchDialog::FindHistory() const {
    return popFind->Items();
}

QStringList TSearchDialog::ReplaceHistory() const {
    return popReplace->Items();
}

QStringList TSearchDialog::StoredHistory(const QString& Key, bool UseFile) {
    QStringList list;
    LoadStringsFromStore(list, SettingsRootPath + Key, UseFile);
    return list;
}

// Fills a history from the store only while its list is empty. The dialog calls this on each show,
// and reloading a filled list would drop the searches added since the start that the store may not
// hold yet.
void TSearchDialog::LoadHistories(const QString& FindKey, const QString& ReplaceKey) {
    if (popFind->Items().isEmpty())
        popFind->SetItems(StoredHistory(FindKey, PortableMode));
    if (popReplace->Items().isEmpty())
        popReplace->SetItems(StoredHistory(ReplaceKey, PortableMode));
}

// With Filter the field's current text narrows the list, as typing does; without it the whole list
// drops, as the arrow button and the Down key do.
void TSearchDialog::DropDownHistory(bool ReplaceField, bool Filter) {
    TPopupLookupPanel* panel = ReplaceField ? popReplace : popFind;
    QLineEdit* field = ReplaceField ? edReplace : edFind;
    if (Filter)
        panel->RollDownFilter(field, field, field->text());
    else
        panel->RollDownList(field, field);
}

void TSearchDialog::LoadSavedSearchesMenu() {
    LoadPopupValues(SearchMenu, [this](int Tag) { MenuClick(Tag); });
}

// A tag that belongs to no saved search changes nothing. Otherwise the fields and the four options
// are set together under the lock.
void TSearchDialog::MenuClick(int Tag) {
    TSavedFind f;
    if (!SavedFindOfTag(Tag, f))
        return;
    QScopedValueRollback<bool> lock(FlagLockDropDown, true);
    ApplySavedFind(f, SearchControls());
}

// The members are given by position, so their order here must match the declaration of
// TSearchControls; two swapped boxes would still compile. The pointers stay owned by the dialog.
TSearchControls TSearchDialog::SearchControls() const {
    return TSearchControls{edFind,     edFind2,   edReplace,   edReplace2,
                           cbPresCase, cbRegExpr, cbWholeWord, cbMatchCase};
}

// ---- the form ---------------------------------------------------------------------------------

TfmFind::TfmFind(QWidget* Parent) : TSearchDialog(Parent) {
    setObjectName(QStringLiteral("fmFind"));
    setWindowTitle(QStringLiteral("Find"));
    SetShortcutFormKind(this, sfkFindDialog);

    auto* findLabel = new QLabel(QStringLiteral("Search for:"), this);
    MakeSearchFields(QStringLiteral("Replace with:"));
    findLabel->setBuddy(edFind);
    // textEdited comes from the user's editing alone and may drop a history; textChanged also
    // comes from setText. The Find button therefore follows textChanged, so that it is right after
    // code fills a field too.
    connect(edFind, &QLineEdit::textEdited, this, [this] { FieldEdited(false); });
    connect(edReplace, &QLineEdit::textEdited, this, [this] { FieldEdited(true); });
    connect(edFind, &QLineEdit::textChanged, this, &TfmFind::RefreshFindButton);
    connect(edFind2, &QPlainTextEdit::textChanged, this, &TfmFind::RefreshFindButton);

    cbMatchCase = new QCheckBox(QStringLiteral("&Case sensitive"), this);
    cbWholeWord = new QCheckBox(QStringLiteral("&Whole words"), this);
    cbRegExpr = new QCheckBox(QStringLiteral("Reg&ular expressions"), this);
    cbPresCase = new QCheckBox(QStringLiteral("&Preserve case"), this);
    FOptionsBox = new QGroupBox(QStringLiteral("Options"), this);
    auto* options = new QVBoxLayout(FOptionsBox);
    for (QCheckBox* c : {cbMatchCase, cbWholeWord, cbRegExpr, cbPresCase})
        options->addWidget(c);
    options->addStretch();

    rbBackward = new QCheckBox(QStringLiteral("&Backward"), this);
    cbWrap = new QCheckBox(QStringLiteral("Wrap a&t end"), this);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* d = new QVBoxLayout(direction);
    d->addWidget(rbBackward);
    d->addWidget(cbWrap);
    d->addStretch();
    // The wrap setting follows the box.
    connect(cbWrap, &QCheckBox::clicked, this,
            [this] { AppSettings.FindWrap = cbWrap->isChecked(); });
    // clicked is not emitted by setChecked, so the changes btnFindClick makes to cbWrap during a
    // run do not reach AppSettings and cannot be kept as the user's choice.
    connect(rbBackward, &QCheckBox::clicked, this,
            [this] { AppSettings.FindWrap = cbWrap->isChecked(); });

    rbFromCursor = new QRadioButton(QStringLiteral("Fr&om cursor"), this);
    rbEntireScope = new QRadioButton(QStringLiteral("&Entire scope"), this);
    auto* origin = new QGroupBox(QStringLiteral("Origin"), this);
    // The layout moves the buttons into the group box, and radio buttons exclude each other among
    // siblings only. That keeps Origin and Scope two separate choices, and it is why the code
    // clears one button by checking its neighbour.
    auto* o = new QVBoxLayout(origin);
    o->addWidget(rbFromCursor);
    o->addWidget(rbEntireScope);
    o->addStretch();
    rbFromCursor->setChecked(true);

    rbGlobal = new QRadioButton(QStringLiteral("Curre&nt file"), this);
    rbAllOpen = new QRadioButton(QStringLiteral("&All open files"), this);
    rbSelectedText = new QRadioButton(QStringLiteral("&Selected text"), this);
    auto* scope = new QGroupBox(QStringLiteral("Scope"), this);
    auto* sc = new QVBoxLayout(scope);
    sc->addWidget(rbGlobal);
    sc->addWidget(rbAllOpen);
    sc->addWidget(rbSelectedText);
    sc->addStretch();
    rbGlobal->setChecked(true);

    btnFind = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFind->setDefault(true);
    btnFindAll = new QPushButton(QStringLiteral("F&ind All"), this);
    btnReplace = new QPushButton(QStringLiteral("&Replace"), this);
    btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    btnMulti = new QPushButton(QStringLiteral("Multi Line"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    // In a dialog a push button with autoDefault becomes the default when it has the focus.
    // Switching it off leaves Enter to Find Next even after another button was used.
    for (QPushButton* b : {btnFindAll, btnReplace, btnReplaceAll, btnMulti, btnHelp, btnCancel})
        b->setAutoDefault(false);
    // One handler serves the four buttons and tells them apart by the pointer passed, so a button
    // added here must also be recognised in btnFindClick.
    for (QPushButton* b : {btnFind, btnFindAll, btnReplace, btnReplaceAll})
        connect(b, &QPushButton::clicked, this, [this, b] { btnFindClick(b); });
    connect(btnMulti, &QPushButton::clicked, this, &TfmFind::MultiClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        const QUrl page = ProductHelpPage(TGuidePage::MenuSearch);
        if (page.isValid())
            OpenDesktopUrl(page);
    });
    // A search saved while the replacement field shows keeps its replacement.
    MakeSearchMenu([this] { return !edReplace->isHidden() || !edReplace2->isHidden(); });

    SideBar = new QToolBar(this);
    SideBar->setOrientation(Qt::Vertical);
    SideBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbFind =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QStringLiteral("Find"));
    tbFind->setToolTip(QStringLiteral("Find (Ctrl+F)"));
    tbReplace = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")),
                                   QStringLiteral("Replace"));
    tbFindInFiles = SideBar->addAction(QIcon::fromTheme(QStringLiteral("folder-saved-search")),
                                       QStringLiteral("Find in Files"));
    tbReplaceInFiles =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("document-replace"),
                                            QIcon::fromTheme(QStringLiteral("edit-find-replace"))),
                           QStringLiteral("Replace in Files"));
    for (QAction* a : {tbFind, tbReplace, tbFindInFiles, tbReplaceInFiles}) {
        a->setCheckable(true);
        // triggered is not emitted by setChecked, so AlignControls can correct the marks without
        // running the commands again.
        connect(a, &QAction::triggered, this, [this, a] { SideToolbarClick(a); });
    }
    tbDock =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("go-down")), QStringLiteral("Dock"));
    connect(tbDock, &QAction::triggered, this, [this] {
        // The setting changes before the dialog hides and before the hook runs, so code reached
        // from either already finds docked mode on.
        AppSettings.FindDocked = true;
        hide();
        if (Hooks().OnDock)
            Hooks().OnDock();
    });

    // Fields on the left, the option groups under them, the buttons on the right.
    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0, Qt::AlignTop);
    fields->addWidget(edFind, 0, 1);
    fields->addWidget(edFind2, 1, 1);
    fields->addWidget(lblReplace, 2, 0, Qt::AlignTop);
    fields->addWidget(edReplace, 2, 1);
    fields->addWidget(edReplace2, 3, 1);
    fields->addWidget(btnRegexpr, 0, 2, Qt::AlignTop);
    auto* groups = new QHBoxLayout;
    for (QGroupBox* g : {FOptionsBox, direction, origin, scope})
        groups->addWidget(g);
    auto* left = new QVBoxLayout;
    left->addLayout(fields, 1);
    left->addLayout(groups);
    // A container of its own lets AlignControls hide or show both replace buttons, with their
    // place in the column, in one call.
    FReplaceButtons = new QWidget(this);
    auto* replaceButtons = new QVBoxLayout(FReplaceButtons);
    replaceButtons->setContentsMargins(0, 0, 0, 0);
    replaceButtons->addWidget(btnReplace);
    replaceButtons->addWidget(btnReplaceAll);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnFind);
    buttons->addWidget(btnFindAll);
    buttons->addWidget(FReplaceButtons);
    buttons->addSpacing(ScaleToDpi(8));
    buttons->addWidget(btnMulti);
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnCancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(SideBar);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    edFind2->hide();
    edReplace2->hide();
    // Must follow the creation of the side bar, the boxes and FReplaceButtons, which it touches.
    // The nominal height and the minimum width below are measured after it, on the single-line
    // find layout.
    AlignControls(sdlSingleFind);
    FNominalHeight = sizeHint().height();
    setMinimumWidth(sizeHint().width());
    RefreshFindButton();
}

TfmFind::~TfmFind() = default;

// FindText depends on which field is hidden, so this is needed after a layout switch as well as
// after a text change.
void TfmFind::RefreshFindButton() {
    btnFind->setEnabled(!FindText().isEmpty());
}

// Fills just the field in use; the other form keeps its text until MultiClick carries the text
// over.
void TfmFind::SetFindText(const QString& Text) {
    QScopedValueRollback<bool> lock(FlagLockDropDown, true);
    if (edFind->isHidden())
        edFind2->setPlainText(Text);
    else
        edFind->setText(Text);
}

void TfmFind::AlignControls(TSearchDialogLayout Layout) {
    // Set before anything is resized: adjustSize below can deliver a resizeEvent, which reads
    // CurrentLayout to decide whether to go multi-line.
    CurrentLayout = Layout;
    const bool multi = Layout == sdlMultiFind || Layout == sdlMultiReplace;
    const bool replace = Layout == sdlSingleReplace || Layout == sdlMultiReplace;
    edFind->setVisible(!multi);
    edFind2->setVisible(multi);
    lblReplace->setVisible(replace);
    edReplace->setVisible(replace && !multi);
    edReplace2->setVisible(replace && multi);
    FReplaceButtons->setVisible(replace);
    // The box is greyed without being cleared, so a choice made for replacing is still there when
    // the replace layout returns.
    cbPresCase->setEnabled(replace);
    btnMulti->setText(multi ? QStringLiteral("Single Line") : QStringLiteral("Multi Line"));
    // A click on a checkable action flips its mark before the handler runs. Setting all four from
    // Mode here undoes that, for example when the already active Find is clicked and would lose
    // its mark.
    tbFind->setChecked(Mode == 0);
    tbReplace->setChecked(Mode == 1);
    tbFindInFiles->setChecked(false);
    tbReplaceInFiles->setChecked(false);
    setMinimumHeight(0);
    adjustSize();
    // A hidden dialog gets its focus from showEvent instead.
    if (isVisible()) {
        QWidget* first = multi ? static_cast<QWidget*>(edFind2) : edFind;
        first->setFocus();
    }
    RefreshFindButton();
}

void TfmFind::UpdateLayout() {
    const bool multi = CurrentLayout == sdlMultiFind || CurrentLayout == sdlMultiReplace;
    // The cast relies on the enumerators running single find, single replace, multi find, multi
    // replace from 0. Mode 1 in a multi-line layout gives 1 + 2 = 3, multi-line replace. Mode must
    // therefore stay 0 or 1.
    AlignControls(TSearchDialogLayout(Mode + (multi ? 2 : 0)));
    setWindowTitle(Mode == 0 ? QStringLiteral("Find") : QStringLiteral("Find & Replace"));
}

// Switches between the two forms. The texts are copied before AlignControls, because FindText
// picks its field by what is hidden and would read the wrong one after the switch.
void TfmFind::MultiClick() {
    const bool multi = CurrentLayout == sdlMultiFind || CurrentLayout == sdlMultiReplace;
    QScopedValueRollback<bool> lock(FlagLockDropDown, true);
    if (multi) {
        // Back to a single line only the first line survives. The separators differ on purpose:
        // FindText returns breaks as CR LF, so the cut is at the CR, while toPlainText below has
        // bare LF.
        edFind->setText(FindText().section(u'\r', 0, 0));
        edReplace->setText(edReplace2->toPlainText().section(u'\n', 0, 0));
        AlignControls(Mode == 0 ? sdlSingleFind : sdlSingleReplace);
    } else {
        edFind2->setPlainText(edFind->text());
        edReplace2->setPlainText(edReplace->text());
        AlignControls(Mode == 0 ? sdlMultiFind : sdlMultiReplace);
    }
}

void TfmFind::resizeEvent(QResizeEvent* Event) {
    // Only growth is acted on: at more than 64 unscaled pixels above the minimum height hint the
    // fields turn multi-line. Making the dialog lower again does not turn them back; that takes
    // the button.
    QDialog::resizeEvent(Event);
    // Made taller by the user: the fields become multi-line.
    if ((CurrentLayout == sdlSingleFind || CurrentLayout == sdlSingleReplace) && isVisible() &&
        height() > minimumSizeHint().height() + ScaleToDpi(4) + ScaleToDpi(60))
        MultiClick();
}

void TfmFind::FormInitialize() {
    // Nothing to measure: the layouts size the fields.
}

void TfmFind::InitiateControlValues() {
    // setChecked sends no clicked signal, so loading the setting does not write it back.
    cbWrap->setChecked(AppSettings.FindWrap);
    if (AppSettings.FindEntireScope)
        rbEntireScope->setChecked(true);
    // Both calls run on each show: the first skips lists already filled, the second refreshes a
    // menu that may have changed while the dialog was closed.
    LoadHistories(QStringLiteral("MRU\\Find"), QStringLiteral("MRU\\FindReplace"));
    LoadSavedSearchesMenu();
    setWindowTitle(Mode == 0 ? QStringLiteral("Find") : QStringLiteral("Find & Replace"));
}

void TfmFind::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    InitiateControlValues();
    // The layout has to be settled before the text is taken over, since the code below asks which
    // field is hidden.
    UpdateLayout();
    TCustomEasyEdit* e = GetActiveEditor();
    // The flag is set by callers that have text in the fields worth keeping, such as
    // SideToolbarClick when it switches between Find and Replace.
    if (!DoNotInitializeSearchField && e) {
        QScopedValueRollback<bool> lock(FlagLockDropDown, true);
        const QString text = GetFindTextFromEditor(*e);
        // Nothing under the caret leaves the previous search text in place.
        if (!text.isEmpty()) {
            edFind->setText(text.section(u'\r', 0, 0).section(u'\n', 0, 0));
            edFind2->setPlainText(text);
            if (text.contains(u'\r') && !edFind->isHidden())
                MultiClick();
        }
    }
    // If the editor has a selection when the dialog opens, the scope goes back from selected text
    // to the current file. To search inside a selection the user picks that scope after opening.
    if (e && e->SelAvail() && rbSelectedText->isChecked())
        rbGlobal->setChecked(true);
    QWidget* field = edFind->isHidden() ? static_cast<QWidget*>(edFind2) : edFind;
    field->setFocus();
    // With everything selected, the first key typed replaces the old text. Both forms are treated
    // alike, so it does not matter which one is shown.
    edFind->selectAll();
    edFind2->selectAll();
    RefreshFindButton();
}

bool TfmFind::event(QEvent* Event) {
    // Active: opaque, and Del edits the fields (not the document); else translucent.
    if (Event->type() == QEvent::WindowActivate || Event->type() == QEvent::WindowDeactivate) {
        const bool active = Event->type() == QEvent::WindowActivate;
        SetWindowTranslucent(this, !active);
        if (Hooks().OnActiveChanged)
            Hooks().OnActiveChanged(active);
    }
    // The activation is only observed here; the dialog still needs the event for its own handling.
    return QDialog::event(Event);
}

bool TfmFind::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && (Watched == edFind || Watched == edReplace)) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A null sender matches no button in btnFindClick, so Enter means find next, also in
            // the replacement field. Unlike a press of Find Next it leaves the dialog open when
            // CloseFind is on.
            btnFindClick(nullptr);
            // Consuming the key keeps QDialog from pressing its default button as well, which
            // would run the search a second time.
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            DropDownHistory(Watched == edReplace, false);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmFind::FieldEdited(bool Replace) {
    RefreshFindButton();
    // The button is refreshed in any case, but a list drops only for typing in a dialog the user
    // can see.
    if (FlagLockDropDown || !isVisible())
        return;
    DropDownHistory(Replace, true);
}

void TfmFind::SideToolbarClick(QAction* Action) {
    const auto run = [](const char* Name) {
        if (Hooks().OnRunCommand)
            Hooks().OnRunCommand(QLatin1String(Name));
    };
    if (Action == tbFind || Action == tbReplace) {
        // The command may show the dialog again, and showEvent would then overwrite the typed text
        // with the editor's. The old value returns when the handler ends.
        QScopedValueRollback<bool> keep(DoNotInitializeSearchField, true);
        run(Action == tbFind ? "ActFind" : "ActReplace");
        // Takes over a Mode the command may have changed and puts the marks of the side bar right.
        UpdateLayout();
        return;
    }
    // The find-in-files commands take over; the dialog closes.
    UpdateLayout();
    // Hidden first, so that the dialog is out of the way when the other command opens its own
    // window.
    hide();
    run(Action == tbFindInFiles ? "ActFindInFiles" : "ActReplaceInFiles");
}

// ---- searching --------------------------------------------------------------------------------

TTextSearchOptions TfmFind::Options() const {
    // Reads the shared settings, not the controls, so it is valid only after SaveSettings has run
    // for this search, as DoSearchReplaceText arranges.
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    TTextSearchOptions o;
    o.Search = ss.TextToFind();
    o.Replace = ss.ReplaceWith();
    o.CaseSensitive = ss.CaseSensitive();
    o.WholeWords = ss.WholeWordsOnly();
    o.RegEx = ss.RegularExpr();
    o.PreserveCase = ss.PreserveCase();
    return o;
}

void TfmFind::SaveSettings(bool Repl, bool ReplAll) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    // Takes the text from whichever field is in use. The replacement is stored only for a replace,
    // so a plain find leaves the last one in the settings.
    ss.SetTextToFind(FindText());
    if (Repl)
        ss.SetReplaceWith(ReplaceText());
    ss.SetCaseSensitive(cbMatchCase->isChecked());
    ss.SetWholeWordsOnly(cbWholeWord->isChecked());
    ss.SetRegularExpr(cbRegExpr->isChecked());
    ss.SetPreserveCase(cbPresCase->isChecked());
    ss.SetDirection(rbBackward->isChecked() ? srBackward : srForward);
    ss.SetOrigin(rbEntireScope->isChecked() ? sgEntireScope : sgFromCursor);
    // "All open files" is stored as the global scope as well: a search handles one document, and
    // btnFindClick does the walk from one to the next.
    ss.SetScope(rbSelectedText->isChecked() ? scSelectedText : scGlobal);
    ss.SetShowNotFound(false);
    ss.SetPromptOnReplace(false);
    ss.SetInReplace(Repl);
    ss.SetReplaceAll(ReplAll);
}

void TfmFind::Beep() const {
    if (Hooks().OnBeep)
        Hooks().OnBeep();
    else
        QApplication::beep();
}

// Searches one document with the settings and selects the match. True means a match was shown.
// With All it fills Records, selects nothing and returns false even when there are matches, so
// callers must look at Records.
bool TfmFind::FindInEditor(TCustomEasyEdit& Edit, bool All, TIntegerArray& Records) {
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    const bool forward = ss.Direction() == srForward;
    // Plain text without a line break lies inside one line: searched line by line from the
    // caret, a far match costs no copy of the whole text.
    if (!All && !ss.RegularExpr() && !SearchingAllOpenWithWrapAndCursor &&
        !(ss.Scope() == scSelectedText && Edit.SelAvail()) && !ss.TextToFind().contains(u'\n') &&
        !ss.TextToFind().contains(u'\r')) {
        // With the origin at the entire scope the search starts from the document's end that lies
        // behind the direction, not from the caret.
        const bool fromCaret = ss.Origin() == sgFromCursor;
        TTextMatch m;
        if (!FindInLines(Edit, fromCaret, forward, m))
            return false;
        ShowFound(Edit, m);
        return true;
    }
    // A regular expression looking for one match reads the lines from where it starts, a
    // window at a time, and stops at the match. Find All, and plain text over a range, take the
    // text as the offsets count it, without the break the text form adds after the last line.
    const bool inLines = !All && ss.RegularExpr();
    QString text;
    if (!inLines) {
        text = Edit.Lines().Text();
        if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
    }
    const int length = inLines ? Edit.GetTextLen() : int(text.size());
    // The caret can stand behind the break removed above, so it is cut to the searched length
    // before it serves as a range end.
    const int caret = std::min(Edit.SelStart(), length);
    int from = 0;
    int to = length;
    int notEmptyAt = -1;
    if (SearchingAllOpenWithWrapAndCursor) {
        // SearchingFirstFileAgainPos is the start offset plus one. A run begun at offset 40 stores
        // 41; the return to that document then searches 0 to 40 forward, or 40 to the end
        // backward, so nothing is covered twice. This range takes precedence over scope and
        // origin.
        const int start = std::clamp(SearchingFirstFileAgainPos - 1, 0, length);
        if (forward)
            to = start;
        else
            from = start;
    } else if (ss.Scope() == scSelectedText && Edit.SelAvail()) {
        // A selection reaching past the removed final break is shortened to the text.
        from = Edit.SelStart();
        to = std::min(from + Edit.SelLength(), length);
    } else if (ss.Origin() == sgFromCursor) {
        // From the caret, which an empty match there must not keep in its place.
        notEmptyAt = caret;
        if (forward)
            from = caret;
        else
            to = caret;
    }
    TTextSearchOptions options = Options();
    options.InLines = inLines;
    const TTextSearch search(options, this);
    const std::vector<TTextMatch> found =
        inLines ? search.Find(Edit.Lines(), from, to, true, !forward, notEmptyAt)
                : search.Find(text, from, to, !All, !forward, notEmptyAt, false);
    // The offsets in found refer to text as it was searched, so the records are built from that
    // same string.
    if (All) {
        Records = MatchRecords(text, found);
        return false;
    }
    if (found.empty())
        return false;
    ShowFound(Edit, found.front());
    return true;
}

bool TfmFind::FindInLines(TCustomEasyEdit& Edit, bool FromCaret, bool Forward,
                          TTextMatch& Match) const {
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    const TEasyStrings& lines = Edit.Lines();
    const int count = lines.Count();
    // Without this check an empty document would give clamp an upper limit of -1 and ask for a
    // line that does not exist.
    if (count == 0 || ss.TextToFind().isEmpty())
        return false;
    const TPlainSearcher searcher(ss.TextToFind(), ss.WholeWordsOnly(), !ss.CaseSensitive());
    // The caret as a line and a character of it (a column past the line's end is its end).
    QPoint caret = Edit.CurrentPosition();
    // The line is clamped first, because the next statement uses it to look up the line's text and
    // length.
    caret.setY(std::clamp(caret.y(), 0, count - 1));
    caret.setX(std::clamp(Edit.EditSource()->GetRealChar(caret.y(), caret.x()), 0,
                          int(lines.GetStrView(caret.y()).size())));
    if (!FromCaret)
        caret = Forward ? QPoint(0, 0) : QPoint(int(lines.GetStrView(count - 1).size()), count - 1);
    int line = -1;
    qsizetype at = -1, length = 0;
    if (Forward) {
        for (int i = caret.y(); i < count && line < 0; ++i) {
            // The part after the caret alone, as the search of a range sees it.
            const qsizetype skip = i == caret.y() ? caret.x() : 0;
            // The result counts from the cut, so skip is added back: with the caret at 3 in
            // "abcabc" the remainder "abc" matches at 0, which is character 3 of the line. The
            // lines after the caret's are searched whole.
            const auto found = searcher.Find(lines.GetStrView(i).mid(skip), true);
            if (!found.empty()) {
                line = i;
                at = skip + found.front().first;
                length = found.front().second;
            }
        }
    } else {
        for (int i = caret.y(); i >= 0 && line < 0; --i) {
            const QStringView text = lines.GetStrView(i);
            // Backward, the caret's line counts only up to the caret. The nearest match is the
            // last one in the line, so the searcher must return every match and not stop at the
            // first.
            const auto found = searcher.Find(i == caret.y() ? text.left(caret.x()) : text, false);
            if (!found.empty()) {
                line = i;
                at = found.back().first;
                length = found.back().second;
            }
        }
    }
    if (line < 0)
        return false;
    // Turns the character index back into a column, the reverse of GetRealChar above; the text
    // point expects columns.
    const int column = Edit.EditSource()->GetRelativeChar(line, int(at));
    Match = TTextMatch{Edit.TextPointToPos(QPoint(column, line)), int(length), QString()};
    return true;
}

void TfmFind::ShowFound(TCustomEasyEdit& Edit, const TTextMatch& m) {
    // The visible range is read before the caret moves, because the move may scroll the window and
    // the test at the end would then compare with the new view.
    const int firstVisible = Edit.WindowLine();
    const int lastVisible = Edit.WindowLastLine();
    const QPoint old = Edit.CurrentPosition();
    // A navigation mark is placed at the old position and another at the new one, so going back
    // can return to where the search began.
    Edit.EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
    Edit.SetSelStart(m.Start);
    // An empty match, such as a regular expression for a line start can give, just moves the
    // caret.
    if (m.Length > 0) {
        Edit.SetSelLength(m.Length);
        ApplyStreamSelection(Edit, true);
    }
    const QPoint now = Edit.CurrentPosition();
    Edit.EditSource()->PlaceNavigateBackMark(now.y(), now.x(), now, true);
    const int matchLine = Edit.PosToTextPoint(m.Start).y();
    // A match already in view leaves the window still; otherwise its line is centred, so the text
    // around it shows.
    if (matchLine < firstVisible || matchLine > lastVisible)
        Edit.CenterCurrentLine(false);
}

void TfmFind::ReplaceAllInEditor(TCustomEasyEdit& Edit, const TEncodingPtr& Encoding, int& Count,
                                 int& LengthChange, QString& Lacking) {
    // The results are cleared first, so the early returns report nothing replaced. A filled
    // Lacking means the document was refused; a read-only document ends with 0 and an empty
    // Lacking. LengthChange counts characters lost and is negative when the text grew.
    Count = 0;
    LengthChange = 0;
    Lacking.clear();
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    QString text = Edit.Lines().Text();
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    const int length = int(text.size());
    const bool forward = ss.Direction() == srForward;
    int from = 0;
    int to = length;
    if (ss.Scope() == scSelectedText && Edit.SelAvail()) {
        from = Edit.SelStart();
        to = std::min(from + Edit.SelLength(), length);
    } else if (ss.Origin() == sgFromCursor) {
        const int caret = std::min(Edit.SelStart(), length);
        if (forward)
            from = caret;
        else
            to = caret;
    }
    const TTextSearch search(Options(), this);
    // Searched forward whatever the direction setting: that setting only chose the range.
    // TextPoints needs the matches in ascending order, and the edit loop runs through them from
    // the back.
    const std::vector<TTextMatch> found = search.Find(text, from, to, false, false, -1, true);
    if (found.empty() || Edit.EditSource()->ReadOnly())
        return;
    // A replacement the document's encoding cannot hold would turn into a save that fails, or
    // into other characters: the document is left as it is.
    if (Encoding) {
        Lacking = ReplacementsLacking(found, *Encoding);
        if (!Lacking.isEmpty())
            return;
    }
    TCustomEasyEditSource& doc = *Edit.EditSource();
    // Trailing blanks of changed lines stay; the selection is a stream while the edits run.
    const TEasySourceOptions savedOptions = doc.Options();
    TEasySourceOptions options = savedOptions;
    options.Include(srLeaveTrailSpaces);
    doc.SetOptions(options);
    const TEasyBlockSelMode savedMode = Edit.BlockSelMode();
    Edit.SetBlockSelMode(bsStream);
    // The guard puts mode and options back on any way out, including an exception. It outlives the
    // inner block, so the update is closed by then.
    const auto restore = qScopeGuard([&] {
        Edit.SetBlockSelMode(savedMode);
        doc.SetOptions(savedOptions);
    });
    // The caret keeps its place in the text: it moves by what changed before it.
    int caret = Edit.SelStart();
    // With the caret at 20, a match at 5 of length 3 replaced by 5 characters moves it to 22. A
    // match that reaches past the caret does not count. The test uses the caret as already moved.
    for (const TTextMatch& m : found) {
        if (m.Start + m.Length <= caret)
            caret += int(m.Replacement.size()) - m.Length;
        LengthChange += m.Length - int(m.Replacement.size());
    }
    // Every match's ends as text points, found in one pass now: the edits run from the last
    // match to the first, so the text before a match (all a point depends on) is still the
    // text searched when its turn comes. Offsets would measure the lines again after each edit.
    std::vector<int> offsets;
    offsets.reserve(found.size() * 2);
    for (const TTextMatch& m : found) {
        offsets.push_back(m.Start);
        offsets.push_back(m.Start + m.Length);
    }
    std::vector<QPoint> points = TextPoints(text, offsets);
    // Columns are worked out while the document still has its searched content; after an edit the
    // same character could stand at another column.
    for (QPoint& p : points)
        p.setX(doc.GetRelativeChar(p.y(), p.x()));
    {
        TEasySourceUpdate update(doc, oprInsert);
        doc.LockUndo();
        // Counts down with an unsigned index: three matches are handled as 2, 1, 0, and the test
        // before the decrement ends the loop without running below zero. Match i owns points 2i
        // and 2i + 1.
        for (size_t i = found.size(); i-- > 0;) {
            const QPoint start = points[2 * i];
            // An empty match is an insertion at its place.
            if (found[i].Length == 0) {
                Edit.SetSelection(QRect(), slNone);
                Edit.SetCurrentPosition(start);
            } else {
                Edit.SetSelection(QRect(start, points[2 * i + 1]), slStream);
            }
            Edit.SetSelText(found[i].Replacement);
        }
        // Set after the loop, since the edits moved the caret about, and before the update closes.
        Edit.SetSelStart(std::max(caret, 0));
        doc.UnlockUndo();
    }
    Count = int(found.size());
}

void TfmFind::NotFound(bool ReplaceAll, int ReplCount) {
    const QString title = QStringLiteral("Corvel PHP");
    // The status line is written either way; NotifyFind only chooses between a message and a beep.
    // ReplCount matters for a replace-all alone.
    SetStatusText(ReplaceAll
                      ? QStringLiteral("Replace operation complete, %1 replacements were "
                                       "made.")
                            .arg(ReplCount)
                      : QStringLiteral("%1 has finished searching the document(s).").arg(title));
    if (!AppSettings.NotifyFind) {
        Beep();
    } else {
        const QString text = ReplaceAll
                                 ? QStringLiteral("%1 replacements were made.").arg(ReplCount)
                                 : QStringLiteral("Search string not found.");
        // While the dialog is closed, as when a docked bar does the pressing, the message belongs
        // to the dialog's parent, because a hidden window is no use as an owner.
        QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
        if (Hooks().OnMessage)
            Hooks().OnMessage(owner, windowTitle(), text);
        else
            ShowInformationMessage(windowTitle(), text);
    }
    if (isVisible())
        (edFind->isHidden() ? static_cast<QWidget*>(edFind2) : edFind)->setFocus();
}

// Handles one search or replacement in the active document. True means a match was selected;
// Replace All and Find All return false, which lets the loop in btnFindClick go on to the next
// document.
bool TfmFind::DoSearchReplaceText(bool Replace, bool ReplaceAll, int& ReplCount, bool FindAll) {
    ReplCount = 0;
    // Within a button run the flag spans several documents and is reset by btnFindClick; a call
    // from elsewhere starts its own list of refusals.
    if (!FInButtonRun)
        FRefusalsListed = false;
    TChildForm* form = ChildFormManager->ActiveChild();
    TCustomEasyEdit* e = form ? form->Editor() : nullptr;
    if (!e)
        return false;
    // Comes first because everything below reads the settings, including the searches and Options.
    SaveSettings(Replace, ReplaceAll);
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    SavedSearches().AddRecentFind(ss.TextToFind(), Replace || ReplaceAll, ss.PreserveCase(),
                                  ss.RegularExpr(), ss.WholeWordsOnly(), ss.CaseSensitive(),
                                  ss.ReplaceWith());
    if (Hooks().OnQuickFindText && Hooks().OnClearQuickFind) {
        const QString quick = Hooks().OnQuickFindText();
        // A quick-find text that differs from this search is cleared; the same text may stay.
        if (!quick.isEmpty() && quick != ss.TextToFind())
            Hooks().OnClearQuickFind();
    }
    // Only the single-line fields feed the histories; a search in the multi-line layout leaves
    // them unchanged.
    if (!edFind->isHidden()) {
        QScopedValueRollback<bool> lock(FlagLockDropDown, true);
        QStringList finds = popFind->Items();
        AddToRecentList(finds, edFind->text(), 10, Qt::CaseSensitive);
        popFind->SetItems(finds);
        if (Replace || ReplaceAll) {
            QStringList replacements = popReplace->Items();
            AddToRecentList(replacements, edReplace->text(), 10, Qt::CaseSensitive);
            popReplace->SetItems(replacements);
        }
    }
    const bool forward = ss.Direction() == srForward;
    // Replace: only a selection that is a match of this search at its place; anything else
    // selected is left alone and the next match is found instead.
    if (Replace && !ReplaceAll && e->SelAvail() && !e->EditSource()->ReadOnly()) {
        // A copy from before the edit, from which the matched text is still read to fit the
        // replacement's case.
        QString text = e->Lines().Text();
        const TTextSearch search(Options(), this);
        TTextMatch m;
        if (search.MatchAt(text, e->SelStart(), e->SelLength(), m)) {
            QString replacement = m.Replacement;
            if (ss.RegularExpr() && ss.PreserveCase())
                replacement = ApplyCasePattern(text.mid(m.Start, m.Length), replacement);
            e->SetSelText(replacement);
            // Searching backward, the next match lies before the replacement.
            if (!forward)
                e->SetSelStart(m.Start);
        }
    }
    if (e->SelAvail() && ss.Scope() != scSelectedText) {
        const int start = e->SelStart();
        const int end = start + e->SelLength();
        // Drops the selection on the side the next step starts from. With 10 to 13 selected, a
        // forward find goes on from 13 and does not meet the same text again, while a forward
        // Replace All starts at 10 and includes it. Backward it is 10 and 13 in turn.
        e->SetSelStart(forward != ReplaceAll ? end : start);
    }
    bool found = false;
    if (!ReplaceAll) {
        TIntegerArray records;
        found = FindInEditor(*e, FindAll, records);
        if (FindAll && !records.isEmpty()) {
            if (TpnOutput* out = TpnOutput::Instance()) {
                // A name beginning with an asterisk is replaced by an asterisk and the caption;
                // otherwise the stored name is listed.
                const QString name = form->FName.startsWith(u'*')
                                         ? QStringLiteral("*") + form->Caption()
                                         : form->FName;
                QString text = e->Lines().Text();
                out->vstAddLoadTree_FindResults(name, text, true, false, records,
                                                TpnOutput::imgFindFile);
            }
        }
        if (FindAll)
            if (TpnOutput* out = TpnOutput::Instance())
                out->vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
    } else {
        // Selection and length are noted before the replacement, whose edits destroy them.
        const bool selected = ss.Scope() == scSelectedText && e->SelAvail();
        const int selStart = e->SelStart();
        const int selLength = e->SelLength();
        int change = 0;
        QString lacking;
        ReplaceAllInEditor(*e, form->TextEncoding, ReplCount, change, lacking);
        if (!lacking.isEmpty()) {
            if (Hooks().OnShowOutputPanel)
                Hooks().OnShowOutputPanel();
            if (TpnOutput* out = TpnOutput::Instance()) {
                const QString name = form->FName.startsWith(u'*')
                                         ? QStringLiteral("*") + form->Caption()
                                         : form->FName;
                // The third argument's counterpart, !FRefusalsListed, is true for the first
                // refusal of a run and false for later ones. The encoding cannot be null here:
                // without one ReplaceAllInEditor makes no check and leaves lacking empty.
                ListRefusedReplacement(*out, !FRefusalsListed, name,
                                       form->TextEncoding->EncodingName(), lacking);
                FRefusalsListed = true;
            }
        }
        if (selected) {
            // The selection is laid over the changed text: 100 characters with four replacements,
            // each one longer, give a change of -4 and a new length of 104.
            e->SetSelStart(selStart);
            e->SetSelLength(std::max(selLength - change, 0));
        }
    }
    // Reports only for a single pass. With wrap or all open files further passes may follow, and
    // btnFindClick ends those itself. Replace All also arrives here with found false, which is how
    // its count gets reported.
    if (!found && !FindAll && !rbAllOpen->isChecked() && !cbWrap->isChecked())
        NotFound(ReplaceAll, ReplCount);
    return found;
}

// The loop in btnFindClick asks for the active child on each round, so a document must be made
// active here before it can be searched. Null is ignored.
void TfmFind::ActivateDocument(TChildForm* Form) const {
    if (!Form)
        return;
    UpdateDocumentCaption(Form, 2);
    Form->FormShow();
    ChildFormManager->SetActiveChild(Form);
}

void TfmFind::btnFindClick(QObject* Sender) {
    TChildForm* active = ChildFormManager->ActiveChild();
    if (!active)
        return;
    // Reset once per press; FInButtonRun then stops DoSearchReplaceText from resetting it for each
    // document.
    FRefusalsListed = false;
    QScopedValueRollback<bool> run(FInButtonRun, true);
    const bool replaceAll = Sender == btnReplaceAll;
    const bool replace = Sender == btnReplace || replaceAll;
    const bool findAll = Sender == btnFindAll;
    const bool allOpen = rbAllOpen->isChecked();
    const bool forward = !rbBackward->isChecked();
    const int count = ChildFormManager->FormCount();
    const auto caretAtStartOrEnd = [](TChildForm* F, bool Start) {
        TEasyEdit* e = F->Editor();
        const int last = std::max(e->LineCount() - 1, 0);
        // Forward starts at the top, backward behind the last character. A search from the cursor
        // thereby covers the whole of a newly entered document.
        e->SetCurrentPosition(Start ? QPoint(0, 0)
                                    : QPoint(e->EditSource()->LineEndCol(last), last));
    };
    TChildForm* remembered = nullptr;
    // Replacing in all open files begins at the outermost document in the search direction, not at
    // the active one, which is brought back at the end.
    if (replaceAll && allOpen) {
        remembered = active;
        TChildForm* first = ChildFormManager->GetChild(forward ? 0 : count - 1);
        ActivateDocument(first);
        caretAtStartOrEnd(first, forward);
    }
    bool restoreOrigin = false;
    bool restoreWrap = false;
    // From the cursor with wrap amounts to the whole file, so it is run as one pass over the
    // entire scope. Clearing the wrap box prevents a second pass, which would also search the
    // replacements, and lets DoSearchReplaceText report the count. Both controls are put back
    // after the loop.
    if (replaceAll && rbGlobal->isChecked()) {
        if (rbFromCursor->isChecked() && cbWrap->isChecked()) {
            rbEntireScope->setChecked(true);
            restoreOrigin = true;
        }
        if (rbEntireScope->isChecked() && cbWrap->isChecked()) {
            cbWrap->setChecked(false);
            restoreWrap = true;
        }
    }
    if (findAll) {
        rbEntireScope->setChecked(true);
        if (Hooks().OnShowOutputPanel)
            Hooks().OnShowOutputPanel();
        // The result list is prepared once, before the loop, so the documents add to the same
        // list.
        if (TpnOutput* out = TpnOutput::Instance())
            out->Initialize2(opiFindResults, 1);
    }
    // Both are taken after the adjustments above and kept in locals, because the loop changes the
    // origin buttons as it goes.
    const bool fromCursor = rbFromCursor->isChecked();
    const bool wrap = cbWrap->isChecked();
    // Noted after any switch to the first document and before a search moves the caret. The stored
    // value is one higher than the offset, and FindInEditor subtracts it again.
    SearchingFirstFileAgainPos = ChildFormManager->ActiveChild()->Editor()->SelStart() + 1;
    SearchingAllOpenWithWrapAndCursor = false;
    TChildForm* firstDocument = nullptr;
    int total = 0;
    int pass = 0;
    int wraps = 0;
    // Each round searches the active document. Before going round again the code activates the
    // next document or sets the origin to the entire scope; pass and wraps count the returns, so
    // the loop ends when nothing matches.
    for (;;) {
        TChildForm* now = ChildFormManager->ActiveChild();
        if (!now)
            break;
        // Back at the document where the search began at the cursor: only the part not covered the
        // first time is left. On the first round firstDocument is still null, so the test cannot
        // hold too early.
        if (wrap && fromCursor && (allOpen || count == 1) && now == firstDocument)
            SearchingAllOpenWithWrapAndCursor = true;
        int replaced = 0;
        const bool found = DoSearchReplaceText(replace, replaceAll, replaced, findAll);
        if (!firstDocument)
            firstDocument = now;
        total += replaced;
        // The entire scope holds for one pass. After a match the next press then goes on from the
        // caret and does not find the first match again.
        if (rbEntireScope->isChecked())
            rbFromCursor->setChecked(true);
        if (found)
            break;
        if (!allOpen) {
            if (!wrap || findAll)
                break;
            rbEntireScope->setChecked(true);
            ++pass;
            // From the cursor in the only open document, the first miss makes pass 1 and searches
            // the part before the start; a second miss makes it 2 and ends with a beep. If the
            // first pass already covered the whole of that document, no second one is run.
            if ((count == 1 && !fromCursor) || pass > 1) {
                Beep();
                break;
            }
            continue;
        }
        const int index = ChildFormManager->ActiveChildIndex();
        const bool hasNext = forward ? index < count - 1 : index > 0;
        if (hasNext) {
            // Started in B of A, B, C, forward with wrap: B from the caret, C, round to A, then B
            // up to the start. Here the circle is closed and the search ends.
            if (fromCursor && now == firstDocument && pass > 0) {
                Beep();
                break;
            }
            TChildForm* next = ChildFormManager->GetChild(forward ? index + 1 : index - 1);
            // A start with the entire scope has already covered the first document in full, so the
            // circle ends one document earlier.
            if (!fromCursor && next == firstDocument) {
                Beep();
                break;
            }
            ActivateDocument(next);
            caretAtStartOrEnd(next, forward);
            continue;
        }
        // Replace All from the cursor began at the outermost document, so reaching the other end
        // means that each one had its turn.
        if ((replaceAll && fromCursor) || (fromCursor && now == firstDocument && pass > 0)) {
            Beep();
            if (replaceAll)
                SetStatusText(
                    QStringLiteral("Replace operation complete, %1 replacements were made.")
                        .arg(total));
            break;
        }
        TChildForm* wrapped = ChildFormManager->GetChild(forward ? 0 : count - 1);
        ActivateDocument(wrapped);
        caretAtStartOrEnd(wrapped, forward);
        rbEntireScope->setChecked(true);
        ++wraps;
        ++pass;
        // Replace All does not go round, and neither does a search whose first document would come
        // up again after a full pass. The limit of two wraps ends the loop in the remaining cases.
        if (replaceAll || wraps >= 2 || (!fromCursor && wrapped == firstDocument)) {
            Beep();
            if (replaceAll)
                SetStatusText(
                    QStringLiteral("Replace operation complete, %1 replacements were made.")
                        .arg(total));
            break;
        }
    }
    if (replaceAll && allOpen && remembered)
        ActivateDocument(remembered);
    if (findAll)
        if (TpnOutput* out = TpnOutput::Instance())
            out->vstOutput()->expandAll();
    // Must not outlast the run: a later search would still be confined to the range left over from
    // this one.
    SearchingAllOpenWithWrapAndCursor = false;
    if (restoreOrigin)
        rbFromCursor->setChecked(true);
    if (restoreWrap)
        cbWrap->setChecked(true);
    // DoSearchReplaceText added this search to the recent ones, which the menu also lists.
    LoadSavedSearchesMenu();
    // Find All hides the dialog regardless of the setting, Find Next only with CloseFind on. The
    // replace buttons leave it open.
    if ((Sender == btnFind && AppSettings.CloseFind) || findAll)
        hide();
}
