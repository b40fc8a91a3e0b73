/*
 * Builds four modal dialogs in code and carries their logic: a checklist of libraries, a picker
 * for a second file, an About box and an address prompt. The constructors lay out widgets and
 * connect buttons; what can change between runs, the checklist's rows and the About links, is read
 * again in showEvent. The checklist keeps its marks in the registry store and reaches the code
 * index through three static callbacks. Its FlagEnableWatch separates the user's clicks from
 * changes made by code. The address prompt is run through its static Execute, which owns the
 * dialog for the length of one call.
 */
#include "shell/shelldialogs.h"

#include "foundation/registryapi.h"
#include "platform/desktopprocs.h"
#include "platform/qmlinklabel.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Both buttons come back through the reference parameters, so a caller can name and connect them
// only after this call. The box's own accepted and rejected signals stay unconnected: every caller
// listens to the buttons' clicked signals instead.
QDialogButtonBox* OkCancelRow(QWidget* Parent, QPushButton*& Ok, QPushButton*& Cancel) {
    auto* box = new QDialogButtonBox(Parent);
    Ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Ok->setDefault(true);
    return box;
}

// The name after the last folder separator of a local or remote name.
QString NameWithoutFolder(const QString& FileName) {
    // Walks back from the end and stops just behind the last '/', '\' or '|', or at 0 if there is
    // none. For "a|b/c.php" it goes from 9 down to 4 and gives "c.php"; a name that ends in a
    // separator gives an empty string.
    int i = FileName.size();
    while (i > 0 && FileName[i - 1] != QLatin1Char('/') && FileName[i - 1] != QLatin1Char('\\') &&
           FileName[i - 1] != QLatin1Char('|'))
        --i;
    return FileName.mid(i);
}

} // namespace

// ---- TfmFrameworks ----------------------------------------------------------------------------

const QString TfmFrameworks::FrameworksKey =
    QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Tools\\Frameworks");
// These three start out empty. FillList, ItemChanged and btnOKClick test them before calling, so
// one that was not set is skipped; without ListExternalLibraries the list has no rows.
std::function<QStringList()> TfmFrameworks::ListExternalLibraries;
std::function<void(const QString& Name)> TfmFrameworks::UnloadExternalLibrary;
std::function<void()> TfmFrameworks::RebuildCompletionItems;

TfmFrameworks::TfmFrameworks(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmFrameworks"));
    setWindowTitle(QStringLiteral("Frameworks"));
    setSizeGripEnabled(true);
    setMinimumSize(360, 360);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral(
            "Select programming frameworks to be loaded in Auto Complete popup windows."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    FOptions = new QTreeWidget(this);
    FOptions->setObjectName(QStringLiteral("lvOptions"));
    FOptions->setColumnCount(1);
    FOptions->setHeaderLabels({QStringLiteral("Available Frameworks")});
    FOptions->setRootIsDecorated(false);
    FOptions->header()->setStretchLastSection(true);
    layout->addWidget(FOptions, 1);

    auto* tip = new QHBoxLayout();
    auto* tipImage = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    tipImage->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    tipImage->setAlignment(Qt::AlignTop);
    auto* tipText = new QLabel(QStringLiteral("To maximize performance and avoid clutter, select "
                                              "only the frameworks that you really need."),
                               this);
    tipText->setWordWrap(true);
    tip->addWidget(tipImage);
    tip->addWidget(tipText, 1);
    layout->addLayout(tip);
    // OkCancelRow sets FOK and FCancel here, so this has to come before they are named and
    // connected.
    layout->addWidget(OkCancelRow(this, FOK, FCancel));
    FOK->setObjectName(QStringLiteral("btnOK"));
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(FOK, &QPushButton::clicked, this, &TfmFrameworks::btnOKClick);
    connect(FCancel, &QPushButton::clicked, this, &TfmFrameworks::btnCancelClick);
    // The signal comes for changes made by code too, not just for the user's clicks, which is why
    // ItemChanged looks at FlagEnableWatch.
    connect(FOptions, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* Item, int) { ItemChanged(Item); });
    // Watching begins in changeEvent, when the window becomes active.
    FlagEnableWatch = false;
}

// If the key cannot be opened, the answer is false and nothing is read.
bool TfmFrameworks::FrameworkSelected(const QString& Name) {
    TRegistryAPI store;
    return store.OpenKey(FrameworksKey, false) && store.ReadBool(Name);
}

void TfmFrameworks::FillList() {
    // Filling is not a change of the user's: nothing is unloaded meanwhile.
    const bool watch = FlagEnableWatch;
    FlagEnableWatch = false;
    FOptions->clear();
    const QStringList libraries = ListExternalLibraries ? ListExternalLibraries() : QStringList();
    TRegistryAPI store;
    store.OpenKey(FrameworksKey, true);
    for (const QString& name : libraries) {
        auto* item = new QTreeWidgetItem(FOptions, {name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Giving the item a state, checked or not, is what makes its check box appear. The item
        // already belongs to the tree, so this emits itemChanged, which the lowered flag makes
        // harmless.
        item->setCheckState(0, store.ReadBool(name) ? Qt::Checked : Qt::Unchecked);
    }
    FlagEnableWatch = watch;
}

// Checking and unchecking are treated alike: either one unloads the library named in the row at
// once, before OK or Cancel. The mark itself is not stored here; btnOKClick does that.
void TfmFrameworks::ItemChanged(QTreeWidgetItem* Item) {
    if (FlagEnableWatch && Item && UnloadExternalLibrary)
        UnloadExternalLibrary(Item->text(0));
}

// The rows are rebuilt from the store, so marks left over from a cancelled run are gone when the
// same dialog object is shown again.
void TfmFrameworks::showEvent(QShowEvent* Event) {
    FillList();
    QDialog::showEvent(Event);
}

// ActivationChange comes when the window gains activation and when it loses it; isActiveWindow
// picks out the gain. Losing it leaves the flag set, and the flag drops again when the dialog
// closes.
void TfmFrameworks::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        FlagEnableWatch = true;
    QDialog::changeEvent(Event);
}

// QDialog's accept and reject both end here, and so do Escape and the window's close button, so
// watching stops whichever way the dialog is closed.
void TfmFrameworks::done(int Result) {
    FlagEnableWatch = false;
    QDialog::done(Result);
}

void TfmFrameworks::btnOKClick() {
    FlagEnableWatch = false;
    {
        // The block around the store ends its life before the rebuild callback runs and the dialog
        // closes.
        TRegistryAPI store;
        store.OpenKey(FrameworksKey, true);
        QSet<QString> listed;
        for (int i = 0; i < FOptions->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = FOptions->topLevelItem(i);
            listed.insert(item->text(0));
            // An unchecked library is written as false, not removed. With A, B and C stored and
            // only A (checked) and C (unchecked) listed, A becomes true, C becomes false and B is
            // deleted by the loop below.
            store.WriteBool(item->text(0), item->checkState(0) == Qt::Checked);
        }
        QStringList names;
        // The names are gathered into a list first, so deleting values does not disturb the walk
        // over them.
        store.GetValueNames(names);
        for (const QString& name : names)
            if (!listed.contains(name))
                store.DeleteValue(name);
    }
    if (RebuildCompletionItems)
        RebuildCompletionItems();
    accept();
}

void TfmFrameworks::btnCancelClick() {
    FlagEnableWatch = false;
    reject();
}

// ---- TfmDiffCompare ---------------------------------------------------------------------------

TfmDiffCompare::TfmDiffCompare(const QString& CurrentFile, const QStringList& OpenFiles,
                               QWidget* AParent)
    : QDialog(AParent) {
    setObjectName(QStringLiteral("fmDiffCompare"));
    setWindowTitle(QStringLiteral("Diff Compare"));
    auto* layout = new QVBoxLayout(this);
    auto* currentLabel = new QLabel(QStringLiteral("&Current File:"), this);
    FCurrentFile = new QLineEdit(this);
    FCurrentFile->setObjectName(QStringLiteral("edCurrentFile"));
    FCurrentFile->setReadOnly(true);
    currentLabel->setBuddy(FCurrentFile);
    FFiles = new QListWidget(this);
    FFiles->setObjectName(QStringLiteral("lbFiles"));
    auto* otherLabel = new QLabel(QStringLiteral("&Other File:"), this);
    FOtherFile = new QLineEdit(this);
    FOtherFile->setObjectName(QStringLiteral("edOtherFile"));
    otherLabel->setBuddy(FOtherFile);
    FBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    FBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto* otherRow = new QHBoxLayout();
    otherRow->addWidget(FOtherFile, 1);
    otherRow->addWidget(FBrowse);
    layout->addWidget(currentLabel);
    layout->addWidget(FCurrentFile);
    layout->addWidget(FFiles, 1);
    layout->addWidget(otherLabel);
    layout->addLayout(otherRow);
    // OK is not the dialog's own accept: an empty other file keeps it open.
    auto* buttons = OkCancelRow(this, FOK, FCancel);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    resize(520, 360);

    connect(FOK, &QPushButton::clicked, this, &TfmDiffCompare::Accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FBrowse, &QPushButton::clicked, this, &TfmDiffCompare::btnBrowseClick);
    connect(FFiles, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* Item) { FOtherFile->setText(Item->text()); });
    // The name goes into the edit before Accept is called, since Accept looks at the edit and not
    // at the selected row.
    connect(FFiles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        FOtherFile->setText(Item->text());
        Accept();
    });

    FCurrentFile->setText(CurrentFile);
    // Four pixels are added to the font's height before scaling: a height of 16 at a factor of 1.5
    // gives (16 + 4) * 1.5 = 30.
    const int rowHeight = qRound((fontMetrics().height() + 4) * ScreenScaleFactor);
    for (const QString& name : OpenFiles) {
        // Names that begin with '*' and the current file itself are left out. The comparison is
        // exact, so a name that differs only in letter case stays in the list.
        if (name.startsWith(QLatin1Char('*')) || name == CurrentFile)
            continue;
        // Passing the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(name, FFiles);
        item->setSizeHint(QSize(0, rowHeight));
    }
    // The first row is the fallback choice. The loop after it moves the choice to the first row
    // whose bare name equals the current file's: for "/a/index.php" with "/a/x.php" and
    // "/b/Index.php" listed, row 0 is chosen first and then row 1.
    if (FFiles->count() > 0)
        SelectRow(0);
    const QString currentName = NameWithoutFolder(CurrentFile);
    for (int i = 0; i < FFiles->count(); ++i)
        if (NameWithoutFolder(FFiles->item(i)->text()).compare(currentName, Qt::CaseInsensitive) ==
            0) {
            SelectRow(i);
            break;
        }
    // Set at the end of the constructor, so a caller replaces it after construction. It returns an
    // empty string when the user cancels, and falls back to Qt's static file dialog when the data
    // module or its dialog is not there.
    OnBrowse = [this]() -> QString {
        TDataMain* data = DataMain();
        QFileDialog* dialog = data ? data->OpenDialog() : nullptr;
        if (!dialog)
            return QFileDialog::getOpenFileName(this);
        // The dialog is the data module's and not made here, so its mode is set before every run;
        // ExistingFile limits the result to one file that exists.
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().constFirst();
    };
}

// Row must be an existing row, since its item is used without a test; callers check the count or
// insert a row first. Selecting by code does not emit itemClicked, so the edit is filled here as
// well.
void TfmDiffCompare::SelectRow(int Row) {
    FFiles->setCurrentRow(Row);
    FOtherFile->setText(FFiles->item(Row)->text());
}

// An empty result leaves the list and the edit as they were. Otherwise the file becomes the new
// first row, even if the list already has it, and is chosen.
void TfmDiffCompare::btnBrowseClick() {
    const QString file = OnBrowse ? OnBrowse() : QString();
    if (file.isEmpty())
        return;
    // Made without a parent, because a parent list would append it at the end; insertItem puts it
    // on top and takes ownership.
    auto* item = new QListWidgetItem(file);
    // Copies the height of the present first row. In an empty list the hint is an invalid size,
    // and the view then works out the height itself.
    item->setSizeHint(FFiles->count() ? FFiles->item(0)->sizeHint() : QSize());
    FFiles->insertItem(0, item);
    SelectRow(0);
}

// Only an empty text is refused. Blanks count as text, and whether the file exists is not looked
// at here.
void TfmDiffCompare::Accept() {
    if (!FOtherFile->text().isEmpty()) {
        accept();
        return;
    }
    ++FRefusals;
    QApplication::beep();
    FOtherFile->setFocus();
}

// ---- TfmAbout ---------------------------------------------------------------------------------

TfmAbout::TfmAbout(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    FIcon = new QLabel(this);
    FIcon->setObjectName(QStringLiteral("imgIcon"));
    FIcon->setAlignment(Qt::AlignTop);
    const QIcon icon = QApplication::windowIcon();
    // Without a window icon the label stays empty but keeps its place in the layout.
    if (!icon.isNull())
        FIcon->setPixmap(icon.pixmap(48, 48));
    auto* titles = new QVBoxLayout();
    // Plain text and no buddy: an "&" of the title shows as it is.
    FTitle = new QLabel(this);
    FTitle->setObjectName(QStringLiteral("lbTitle"));
    FTitle->setTextFormat(Qt::PlainText);
    FTitle->setText(AppTitle);
    // The font is a copy, so the larger size and the bold face take effect only with setFont
    // below. A 10 point font becomes 16 point.
    QFont titleFont = FTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    FVersion = new QLabel(this);
    FVersion->setObjectName(QStringLiteral("lbVersion"));
    FVersion->setTextFormat(Qt::PlainText);
    // Both values go in through one arg call, so a "%" sequence inside the first is not taken for
    // a place marker of the second.
    FVersion->setText(
        QStringLiteral("Version %1 (%2)").arg(GetShortVersionString(), GetVersionString()));
    titles->addWidget(FTitle);
    titles->addWidget(FVersion);
    // The three links get only their captions here; showEvent supplies targets, tool tips and
    // visibility.
    FHomepage = new TQmLinkLabel(this);
    FHomepage->setObjectName(QStringLiteral("lbHomepage"));
    FHomepage->setText(QStringLiteral("Website Home"));
    FSupport = new TQmLinkLabel(this);
    FSupport->setObjectName(QStringLiteral("lbSupport"));
    FSupport->setText(QStringLiteral("Customer Support"));
    FForum = new TQmLinkLabel(this);
    FForum->setObjectName(QStringLiteral("lbForum"));
    FForum->setText(QStringLiteral("Customer Community Forum"));
    titles->addSpacing(8);
    titles->addWidget(FHomepage);
    titles->addWidget(FSupport);
    titles->addWidget(FForum);
    head->addWidget(FIcon);
    head->addLayout(titles, 1);
    layout->addLayout(head);
    FCredits = new QPlainTextEdit(this);
    FCredits->setObjectName(QStringLiteral("memCredits"));
    FCredits->setReadOnly(true);
    FCredits->setPlainText(QStringLiteral(
        "Developed by Quillmere Works.\n\n"
        "Built with Qt, PCRE2, zlib, SQLite, libcurl, libzip, Hunspell, cmark, nlohmann/json "
        "and OpenSSL; PHP and Tidy run as outside programs. Thanks to their authors and to "
        "everyone who sent reports, translations and ideas."));
    layout->addWidget(FCredits, 1);
    auto* box = new QDialogButtonBox(this);
    FOK = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(box);
    resize(440, 340);
}

void TfmAbout::showEvent(QShowEvent* Event) {
    // The product's links, most often pages of the guide beside the program: they open on the
    // desktop as the help commands open them, and a link the product does not have (no forum)
    // is not shown.
    const std::pair<TQmLinkLabel*, QString> links[] = {
        {FHomepage, strURLGeneral}, {FSupport, strURLSupport}, {FForum, strURLForum}};
    for (const auto& [link, address] : links) {
        const QUrl url = ProductAddress(address);
        // The label is given no address of its own; a click is served by OnClick below.
        link->SetAddress(QString());
        // The lambda keeps its own copy of url, because it runs on a later click, when the loop's
        // variable is gone.
        link->OnClick = [url](QObject*) {
            if (!url.isEmpty())
                OpenDesktopUrl(url);
        };
        link->setVisible(!url.isEmpty());
        // A page on disk is shown as a plain file path, any other target as its URL.
        link->setToolTip(url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    // The link colour of the palette in use, which the dark skin changes.
    for (TQmLinkLabel* link : {FHomepage, FSupport, FForum}) {
        // WindowText is the role a label draws its text with. The colour comes from the dialog's
        // palette and is set again at each show.
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, palette().color(QPalette::Link));
        link->setPalette(pal);
    }
    QDialog::showEvent(Event);
}

// ---- TfmURL -----------------------------------------------------------------------------------

TfmURL::TfmURL(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmURL"));
    setWindowTitle(QStringLiteral("Open URL"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Enter address"), this);
    auto* groupLayout = new QVBoxLayout(group);
    FURL = new QComboBox(group);
    FURL->setObjectName(QStringLiteral("cbxURL"));
    FURL->setEditable(true);
    // Pressing Enter does not add the typed text to the list, so the entries stay those the caller
    // passed in.
    FURL->setInsertPolicy(QComboBox::NoInsert);
    FURL->setMinimumWidth(380);
    // The completer works on the combo box's own model, so addresses that Execute adds later are
    // suggested with no further step.
    FCompleter = new QCompleter(FURL->model(), FURL);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setFilterMode(Qt::MatchStartsWith);
    FCompleter->setCompletionMode(QCompleter::PopupCompletion);
    FURL->setCompleter(FCompleter);
    FURL->lineEdit()->installEventFilter(this);
    groupLayout->addWidget(FURL);
    layout->addWidget(group);
    auto* box = OkCancelRow(this, FOK, FCancel);
    FOK->setObjectName(QStringLiteral("OKButt"));
    FCancel->setObjectName(QStringLiteral("CancelButt"));
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(box);
}

// An Up or Down press opens the list and is swallowed. It passes through when a modifier is held,
// when the list is empty, or when the completer's popup or the list is already open and needs the
// arrows for itself.
bool TfmURL::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FURL->lineEdit() && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        if (arrow && key->modifiers() == Qt::NoModifier && FURL->count() > 0 &&
            !FCompleter->popup()->isVisible() && !FURL->view()->isVisible()) {
            FURL->showPopup();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TfmURL::Execute(QWidget* Parent, const QStringList& History, QString& Url) {
    TfmURL dialog(Parent);
    dialog.FURL->addItems(History);
    // Adding items to an empty combo box selects the first one and puts it into the edit. Clearing
    // the index empties the edit again, and only then is the caller's Url set as the text; in
    // another order it would be lost.
    dialog.FURL->setCurrentIndex(-1);
    dialog.FURL->setEditText(Url);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString text = dialog.FURL->currentText().trimmed();
    // OK with nothing but blanks counts as a cancel: the result is false and Url keeps its old
    // value.
    if (text.isEmpty())
        return false;
    Url = text;
    return true;
}
