/*
 * Keeps two lists of code snippets in memory, reads them from XML files at start-up, writes them
 * back, and runs the dialog that edits them. CreateCodeCollections fills the two static owners;
 * PhpSnippets and JsSnippets hand out plain pointers to what these own, null before that call and
 * after SaveAndFreeCodeCollections. The dialog keeps no copy of the snippets: a row number in its
 * list is the index in the collection, so a change goes to the collection first and the list is
 * brought into step after it. The disk is written when EditItems has closed the dialog and again
 * at shut-down.
 */
#include "commands/codecollections.h"

#include "commands/libraryeditor.h"
#include "commands/shortcuts.h"
#include "commands/userprompts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "shell/datamain.h"
#include "shell/interfacehelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSnippets, "corvel.snippets")

namespace {

std::unique_ptr<TCodeCollection> GPhp;
std::unique_ptr<TCodeCollection> GJs;

// A missing collection file starts from the program's default, when there is one.
void SeedCollectionFile(const QString& File, const QString& Default) {
    // An existing file is kept whatever it holds, so the defaults cannot overwrite the user's
    // snippets. A default that is not there is passed over without a log entry.
    if (QFileInfo::exists(File) || !QFileInfo(Default).isFile())
        return;
    QByteArray bytes;
    QString error;
    // On a first start the folder may not exist yet, and the write below needs it. If reading the
    // default fails, the || stops there and nothing is written; error then tells of the step that
    // failed.
    QDir().mkpath(QFileInfo(File).absolutePath());
    if (ReadRegularFile(Default, bytes, error) != TFileStatus::Regular ||
        !WriteFileAtomic(File, bytes, false, error))
        qCWarning(lcSnippets) << "no default snippets:" << File << error;
}

} // namespace

const TXMLPropertyList& TCodeCollectionItem::XMLProperties() const {
    using C = TCodeCollectionItem;
    using K = TXMLPropertyKind;
    // Built on the first call and shared by the items from then on: it holds pointers to members,
    // not values. A new field of the item has to be listed here too, or it is not among the
    // properties the XML code sees.
    static const TXMLPropertyList list = SortXMLProperties({
        XMLFieldProperty("Title", K::String, &C::Title),
        XMLFieldProperty("Code1", K::String, &C::Code1),
        XMLFieldProperty("Code2", K::String, &C::Code2),
        XMLFieldProperty("ShCut", K::Integer, &C::ShCut),
        XMLFieldProperty("CallWord", K::String, &C::CallWord),
    });
    return list;
}

std::unique_ptr<TCodeCollection> TCodeCollection::CreateAndInit(const QString& FileName,
                                                                const QString& Title) {
    auto c = std::make_unique<TCodeCollection>();
    c->FTitle = Title;
    c->FFileName = FileName;
    // The title and file name are set before this, so a failed load still leaves a collection that
    // knows where Save writes. The exception ends here, and the caller gets an object, not null,
    // in either case.
    try {
        c->LoadFromFile(FileName);
    } catch (const EXMLException& e) {
        qCWarning(lcSnippets) << FileName << e.Message();
    }
    return c;
}

void TCodeCollection::ListItems(QStringList& List) const {
    List.clear();
    for (int i = 0; i < Count(); ++i)
        List << GetItem(i)->Title;
}

// The dialog's handlers count on the null: a QListWidget without a current row reports -1, which
// they pass on unchecked.
TCodeCollectionItem* TCodeCollection::GetItem(int Index) const {
    return Index >= 0 && Index < Count() ? ItemAs<TCodeCollectionItem>(Index) : nullptr;
}

// Items receives the same pointers GetItem gives, not copies, so it should be fetched again after
// a snippet is deleted.
void TCodeCollection::GetTemplateSnippets(TCodeItemArray& Items) const {
    Items.clear();
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->CallWord.isEmpty())
            Items.push_back(GetItem(i));
}

TCodeCollectionItem* TCodeCollection::AddItem(const QString& Title, const QString& Code1,
                                              const QString& Code2, int ShortCut,
                                              const QString& CallWord) {
    // The cast holds because the constructor names TCodeCollectionItem as the class of the
    // collection's items.
    auto* item = static_cast<TCodeCollectionItem*>(Add());
    item->Title = Title;
    item->Code1 = Code1;
    item->Code2 = Code2;
    item->ShCut = ShortCut;
    item->CallWord = CallWord;
    return item;
}

void TCodeCollection::Save() const {
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    SaveToFile(FFileName);
}

void TCodeCollection::EditItems(QWidget* Owner, const std::function<void()>& Refill) {
    {
        // The dialog lives in a block of its own, so it is destroyed before Refill runs. How it
        // was closed is not looked at: its changes are already in the collection and there is
        // nothing to cancel.
        TfmStructures dialog(*this, Owner);
        ExecModal(dialog);
    }
    if (Refill)
        Refill();
    // Refill has run by now, so the caller's lists show the changes even when writing the file
    // fails.
    try {
        Save();
    } catch (const EProgramError& e) {
        AskUser(FTitle + QStringLiteral(" Snippets"), e.Message(), QMessageBox::Critical,
                QMessageBox::Ok);
    }
}

// ---- The "Snippets" dialog ----------------------------------------------------------------------

TfmStructures::TfmStructures(TCodeCollection& Collection, QWidget* AParent)
    : QDialog(AParent), CT(&Collection) {
    setObjectName(QStringLiteral("fmStructures"));
    setWindowTitle(CT->FTitle + u' ' + tr("Snippets"));
    resize(420, 380);
    auto* layout = new QHBoxLayout(this);
    lbItems = new QListWidget(this);
    lbItems->setUniformItemSizes(true);
    // The key press reaches the list, not the dialog, so the dialog watches it through
    // eventFilter.
    lbItems->installEventFilter(this);
    layout->addWidget(lbItems, 1);
    auto* column = new QVBoxLayout;
    const auto button = [this, column](const QString& Caption) {
        return AddColumnButton(this, column, Caption);
    };
    btnAdd = button(tr("&Add..."));
    btnEdit = button(tr("&Edit..."));
    btnDelete = button(tr("&Delete"));
    AddMoveArrows(this, column, btnUp, btnDown);
    btnUp->setEnabled(false);
    btnDown->setEnabled(false);
    column->addStretch(1);
    btnClose = button(tr("Close"));
    layout->addLayout(column);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);

    // The buttons follow the selection, which a click or Ctrl+click can change without moving
    // the current row.
    connect(lbItems, &QListWidget::currentRowChanged, this, &TfmStructures::UpdateButtons);
    connect(lbItems, &QListWidget::itemSelectionChanged, this, &TfmStructures::UpdateButtons);
    connect(lbItems, &QListWidget::itemDoubleClicked, this, &TfmStructures::EditSnippet);
    connect(btnAdd, &QPushButton::clicked, this, &TfmStructures::AddSnippet);
    connect(btnEdit, &QPushButton::clicked, this, &TfmStructures::EditSnippet);
    connect(btnDelete, &QPushButton::clicked, this, &TfmStructures::DeleteSnippet);
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveSnippet(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveSnippet(false); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfmStructures::showEvent(QShowEvent* Event) {
    // The list is filled here rather than in the constructor, so showing the dialog again picks up
    // the collection as it then is.
    LoadItems();
    QDialog::showEvent(Event);
}

// Only a plain Delete is taken, and returning true keeps the list from handling it as well. With
// Shift or Ctrl held it goes on to the base class.
bool TfmStructures::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbItems && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
        DeleteSnippet();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmStructures::LoadItems() {
    // Read before clear(), which resets the current row to -1. The row is restored by number, not
    // by snippet, so callers that add, delete or move set the right row themselves afterwards.
    const int row = lbItems->currentRow();
    QStringList titles;
    CT->ListItems(titles);
    lbItems->clear();
    for (const QString& t : std::as_const(titles)) {
        auto* item = new QListWidgetItem(t, lbItems);
        item->setSizeHint(QSize(0, ScaleToDpi(20)));
    }
    if (row >= 0 && row < lbItems->count())
        lbItems->setCurrentRow(row);
    UpdateButtons();
}

void TfmStructures::UpdateButtons() {
    const bool selected = lbItems->currentRow() >= 0 && lbItems->currentItem() &&
                          lbItems->currentItem()->isSelected();
    // The arrows stay enabled on the first and last rows too; MoveSnippet does nothing there.
    for (QPushButton* b : {btnEdit, btnDelete, btnUp, btnDown})
        b->setEnabled(selected);
}

void TfmStructures::AddSnippet() {
    QString name, before, after, word;
    int key = 0;
    // The fields are local copies, so a cancelled dialog leaves the collection as it was. AddItem
    // appends, hence the last row becomes the current one.
    if (EditSnippetFields(this, name, before, after, key, word)) {
        CT->AddItem(name, before, after, key, word);
        LoadItems();
        lbItems->setCurrentRow(CT->Count() - 1);
        BuildKBShortcutList();
    }
    UpdateButtons();
}

void TfmStructures::EditSnippet() {
    const int row = lbItems->currentRow();
    TCodeCollectionItem* item = CT->GetItem(row);
    if (!item)
        return;
    QString name = item->Title, before = item->Code1, after = item->Code2;
    QString word = item->CallWord;
    int key = item->ShCut;
    if (EditSnippetFields(this, name, before, after, key, word)) {
        item->Title = name;
        item->Code1 = before;
        item->Code2 = after;
        item->ShCut = key;
        item->CallWord = word;
        // The order is unchanged, so renaming the one row is enough and the list need not be
        // refilled.
        lbItems->item(row)->setText(name);
        lbItems->setCurrentRow(row);
        BuildKBShortcutList();
    }
    lbItems->setFocus();
}

void TfmStructures::DeleteSnippet() {
    const int row = lbItems->currentRow();
    if (!CT->GetItem(row))
        return;
    CT->Delete(row);
    LoadItems();
    // The next snippet moves up into the freed row; after the last one is deleted, the new last is
    // taken. With three snippets and row 2 deleted, two remain and min(2, 1) selects row 1.
    if (CT->Count() > 0)
        lbItems->setCurrentRow(std::min(row, CT->Count() - 1));
    else
        lbItems->setCurrentRow(-1);
    UpdateButtons();
    lbItems->setFocus();
    BuildKBShortcutList();
}

void TfmStructures::MoveSnippet(bool Up) {
    const int row = lbItems->currentRow();
    TCodeCollectionItem* item = CT->GetItem(row);
    if (!item || (Up && row == 0) || (!Up && row >= CT->Count() - 1))
        return;
    item->SetIndex(Up ? row - 1 : row + 1);
    LoadItems();
    // Index() is asked after the move, so the selection follows the snippet and repeated clicks
    // carry it further.
    lbItems->setCurrentRow(item->Index());
}

// ---- The program's collections ------------------------------------------------------------------

TCodeCollection* PhpSnippets() {
    return GPhp.get();
}

TCodeCollection* JsSnippets() {
    return GJs.get();
}

void CreateCodeCollections(const QString& SettingsFolder, const QString& ProgramDataFolder) {
    QString folder = SettingsFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    folder += QStringLiteral("snippets/");
    QString data = ProgramDataFolder;
    // An empty data folder must stay empty: with a slash added it would pass the test below and
    // point to the root of the file system.
    if (!data.isEmpty() && !data.endsWith(u'/'))
        data += u'/';
    const QString php = folder + QStringLiteral("php.xml");
    const QString js = folder + QStringLiteral("js.xml");
    if (!data.isEmpty()) {
        SeedCollectionFile(php, data + QStringLiteral("snippets/php.xml"));
        SeedCollectionFile(js, data + QStringLiteral("snippets/js.xml"));
    }
    // Seeding has to come first, because the file is loaded here. A second call replaces the
    // collections and makes pointers handed out earlier invalid.
    GPhp = TCodeCollection::CreateAndInit(php, QStringLiteral("PHP"));
    GJs = TCodeCollection::CreateAndInit(js, QStringLiteral("JavaScript"));
}

void SaveAndFreeCodeCollections() {
    for (std::unique_ptr<TCodeCollection>* c : {&GPhp, &GJs}) {
        if (!*c)
            continue;
        // The try stands inside the loop, so a failure with the first collection neither stops the
        // second from being saved nor keeps either in memory.
        try {
            (*c)->Save();
        } catch (const EProgramError& e) {
            qCWarning(lcSnippets) << (*c)->FFileName << e.Message();
        }
        c->reset();
    }
}
