/*
 * Runs four small modal dialogs and a background update check. The list and viewport dialogs edit
 * a working copy in their widgets, and the free functions beside them write a result out only
 * after OK. For the update check, CheckForUpdates starts a download whose finish handler queues
 * the answer onto the event loop, where HandleUpdateAnswer parses it and chooses between a message
 * box and the newer-version notice. RunningCheck holds the state that keeps a second check from
 * starting meanwhile. The viewport dialog works in both directions: it reads a given tag into its
 * fields and rebuilds the tag from them.
 */
#include "tools/smalldialogs.h"

#include "commands/inputquery2.h"
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/stringsu.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/downloadthr.h"
#include "shell/environment.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace {

// Only a path: ProductSitePage turns it into a full address, and only when strURLUpdates gives
// none.
const QString FeedPath = QStringLiteral("/chkver/corvelphp.ver");
const QString ViewportHelp =
    QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML/Viewport_meta_tag");
// In milliseconds.
constexpr int UpdateTimeout = 20000;

// The fallback keeps the message boxes here from appearing without a title while AppTitle is
// empty.
QString Title() {
    return AppTitle.isEmpty() ? QStringLiteral("Corvel PHP") : AppTitle;
}

// The labels come before the widths because they create the columns: a new tree widget has just
// one section, and resizing a section that does not exist yet has no effect.
QTreeWidget* MakeReportList(QWidget* Parent, const QStringList& Columns, int Width) {
    auto* list = new QTreeWidget(Parent);
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels(Columns);
    for (int i = 0; i < Columns.size(); ++i)
        list->header()->resizeSection(i, Width);
    return list;
}

// A "name=value" line as a row of a two-column list (a line without "=" is a name alone).
void AddNameValueItem(QTreeWidget* List, const QString& Line) {
    // Only the first "=" separates, so a value may hold more of them: "Search=page?q=1" gives
    // "Search" and "page?q=1".
    const qsizetype eq = Line.indexOf(u'=');
    auto* item = new QTreeWidgetItem(List);
    item->setText(0, eq < 0 ? Line : Line.left(eq));
    if (eq >= 0)
        item->setText(1, Line.mid(eq + 1));
}

// The QPointer is null before the first check, after the finish handler clears it, and also when
// the download object is destroyed without finishing, so a lost download cannot block later
// checks.
QPointer<TDownloadThr>& RunningCheck() {
    static QPointer<TDownloadThr> check;
    return check;
}

} // namespace

// ---- web links ----------------------------------------------------------------------------------

std::function<bool(QString& Title, QString& Address)>& TfmManager::AskLink() {
    // An empty std::function tests as false, so AddLink and EditLink use the built-in prompt until
    // something is assigned through the returned reference.
    static std::function<bool(QString&, QString&)> ask;
    return ask;
}

// The rows are the working copy of the links. Nothing goes back to the caller until it reads
// Links(), so closing with Cancel needs no undoing.
TfmManager::TfmManager(const QStringList& Links, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Web Link Manager"));
    resize(620, 380);
    auto* layout = new QHBoxLayout(this);
    ListView = MakeReportList(this, {QStringLiteral("Title"), QStringLiteral("Address")}, 250);
    layout->addWidget(ListView, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    AddButton = new QPushButton(QStringLiteral("&Add"), this);
    EditButton = new QPushButton(QStringLiteral("&Edit"), this);
    DeleteButton = new QPushButton(QStringLiteral("&Delete"), this);
    UpButton = new QPushButton(QStringLiteral("Move Up"), this);
    UpButton->setToolTip(QStringLiteral("Move Up"));
    DownButton = new QPushButton(QStringLiteral("Move Down"), this);
    DownButton->setToolTip(QStringLiteral("Move Down"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Add or Delete. Switching that off leaves Enter to the OK button.
    for (QPushButton* b : {AddButton, EditButton, DeleteButton, UpButton, DownButton}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    side->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const QString& line : Links)
        AddNameValueItem(ListView, line);
    connect(AddButton, &QPushButton::clicked, this, [this] { AddLink(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditLink(); });
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { EditLink(); });
    // The refresh is explicit so that the buttons do not depend on the deletion raising a
    // selection signal. The Delete key in keyPressEvent follows the same two steps, and the two
    // should stay alike.
    connect(DeleteButton, &QPushButton::clicked, this, [this] {
        DeleteSelectedListItem(ListView);
        UpdateButtons();
    });
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveListItemUp(ListView); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveListItemDown(ListView); });
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

// Joins the columns again in the form AddNameValueItem takes apart, in the row order the user
// left.
QStringList TfmManager::Links() const {
    QStringList links;
    for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView->topLevelItem(i);
        links << item->text(0) + u'=' + item->text(1);
    }
    return links;
}

// Delete is taken only while the list has the focus and a row is selected. In other cases the
// event goes on to QDialog, which also handles Enter and Escape.
void TfmManager::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && ListView->hasFocus() &&
        !ListView->selectedItems().isEmpty()) {
        DeleteSelectedListItem(ListView);
        UpdateButtons();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfmManager::AddLink() {
    // The prompt fills both strings through references, and they are used only when it reports OK.
    // The new row goes to the end of the list and is not selected.
    QString title, address;
    const bool ok =
        AskLink() ? AskLink()(title, address)
                  : InputQuery2(this, QStringLiteral("Online Resource"), QStringLiteral("&Title:"),
                                title, QStringLiteral("&Address:"), address);
    if (!ok)
        return;
    auto* item = new QTreeWidgetItem(ListView);
    item->setText(0, title);
    item->setText(1, address);
}

void TfmManager::EditLink() {
    QTreeWidgetItem* item = ListView->currentItem();
    if (!item)
        return;
    // The prompt works on copies, so a cancelled edit leaves the row as it was even if the strings
    // were changed on the way.
    QString title = item->text(0), address = item->text(1);
    const bool ok =
        AskLink() ? AskLink()(title, address)
                  : InputQuery2(this, QStringLiteral("Online Resource"), QStringLiteral("&Title:"),
                                title, QStringLiteral("&Address:"), address);
    if (!ok)
        return;
    item->setText(0, title);
    item->setText(1, address);
}

// Enabling depends on there being a selection, not on where it is: Move Up stays enabled on the
// first row and Move Down on the last, so the move helpers are called there too.
void TfmManager::UpdateButtons() {
    const bool selected = !ListView->selectedItems().isEmpty();
    for (QPushButton* b : {EditButton, DeleteButton, UpButton, DownButton})
        b->setEnabled(selected);
}

bool EditWebLinks(QWidget* Owner) {
    TfmManager dialog(Environment().WebLinks, Owner ? Owner : TLarkwell::MainForm());
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList links = dialog.Links();
    // OK without a change still counts as success, but returns before SetListRead, so an untouched
    // list is not marked as the user's own.
    if (links == Environment().WebLinks)
        return true;
    Environment().WebLinks = links;
    // The list is the user's own now, written with the other lists at the end of the run.
    Environment().SetListRead(TEnvironment::slWebLinks);
    return true;
}

// ---- update check -------------------------------------------------------------------------------

TfmUpdates::TfmUpdates(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Updates"));
    auto* layout = new QVBoxLayout(this);
    MessageLabel = new QLabel(this);
    MessageLabel->setWordWrap(true);
    // The message is text from the update server; as plain text, any markup in it is shown
    // literally instead of being rendered.
    MessageLabel->setTextFormat(Qt::PlainText);
    MessageLabel->setMinimumWidth(360);
    layout->addWidget(MessageLabel, 1);
    auto* buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    LaterButton = buttons->addButton(QStringLiteral("&Later"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // The link is handled before accept() because this dialog is passed as the parent for any
    // question about the address. Without a URL, OK just closes the notice.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        // The address comes from the server: a web address opens, anything else is asked.
        if (!DownloadUrl.isEmpty())
            OpenLinkAddress(DownloadUrl, this);
        accept();
    });
    connect(LaterButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmUpdates::SetMessage(const QString& Text) {
    MessageLabel->setText(Text);
}

// A set strURLUpdates wins over the product site. An empty result means there is no feed, and
// CheckForUpdates tells the user so instead of starting a download.
QString UpdateFeedAddress() {
    if (!strURLUpdates.isEmpty())
        return strURLUpdates;
    const QUrl page = ProductSitePage(FeedPath);
    return page.isEmpty() ? QString() : page.toString();
}

// Sorts the answer in a fixed order: no text, text without a build number, a newer build, and last
// everything else, which counts as up to date. Each case returns on its own, so at most one of
// these outcomes is shown.
void HandleUpdateAnswer(const QString& Text, int Status, const QString& Error) {
    if (Text.isEmpty()) {
        // A server that answered with an error status has nothing to say; a server that could
        // not be reached at all is said so, or the command would seem to do nothing.
        if (Status == 0 && !Error.isEmpty())
            AskUser(Title(),
                    QStringLiteral("Could not connect to the update server (%1).").arg(Error),
                    QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // The first line of a name counts, as in any name=value list.
    std::map<QString, QString> values;
    // "\r\n" stands first so that a Windows line end matches as one break and not as two.
    static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : Text.split(Breaks)) {
        // Requiring a position above 0 drops lines without "=" and lines with an empty name. The
        // rest of the line is the value, so "Message=a=b" gives "a=b". Names are compared with
        // case, so "build=7" does not count as Build.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    // Looking up a missing name with [] yields an empty string, so a missing line and an empty
    // value are treated alike below.
    const QString build = values[QStringLiteral("Build")];
    const QString message = values[QStringLiteral("Message")];
    const QString url = values[QStringLiteral("URL")];
    // Text that carries no Build, such as an ordinary web page sent in place of the feed, ends
    // here.
    if (build.isEmpty()) {
        if (AskUser(Title(),
                    QStringLiteral("Could not retrieve the update information. Would you like to "
                                   "visit the product website?"),
                    QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            OpenDesktopUrl(ProductAddress(strURLGeneral));
        return;
    }
    // A Build that is not a whole number within int range is replaced by this copy's own number
    // and so never raises the notice. With own build 120, "121" shows it, while "120", "119" and
    // "12x" lead to the latest-version message.
    bool number = false;
    int newest = build.toInt(&number);
    if (!number)
        newest = GetBuildNumber();
    if (newest > GetBuildNumber()) {
        TfmUpdates notice(TLarkwell::MainForm());
        notice.SetMessage(message);
        notice.DownloadUrl = url;
        ExecModal(notice);
        return;
    }
    AskUser(Title(), QStringLiteral("You are already using the latest version."),
            QMessageBox::Information, QMessageBox::Ok);
}

bool UpdateCheckRunning() {
    return !RunningCheck().isNull();
}

// Returns at once after starting the download; the result arrives later through the event loop.
// The running test comes first, so a repeated command during a check does nothing, not even show
// the missing-address message.
void CheckForUpdates() {
    if (UpdateCheckRunning())
        return;
    const QString address = UpdateFeedAddress();
    if (address.isEmpty()) {
        AskUser(Title(),
                QStringLiteral("No update address is set for this copy of the program, so it "
                               "cannot look for a newer version."),
                QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    QObject* owner = TLarkwell::MainForm();
    auto* check = new TDownloadThr(UpdateTimeout, owner);
    check->FURL = address;
    check->OnFinished = [](TDownloadThr* Sender) {
        // Done as of now, whenever the object itself goes.
        RunningCheck().clear();
        if (Sender->FAborted)
            return;
        // Copied out here because the queued call runs later, when Sender may no longer exist.
        const QString text = Sender->FOutput;
        const int status = Sender->FStatus;
        const QString error = Sender->FError;
        // Answered after the download has let go of its request: a modal box shown from inside
        // its handler would hold the object up.
        QMetaObject::invokeMethod(
            qApp, [text, status, error] { HandleUpdateAnswer(text, status, error); },
            Qt::QueuedConnection);
    };
    // Set before Start: if the download finished inside that call, the handler's clear would come
    // first and a later assignment would leave the check marked as running.
    RunningCheck() = check;
    check->Start();
}

// ---- variables picker ---------------------------------------------------------------------------

TfmVariable::TfmVariable(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Variables"));
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    ListView =
        MakeReportList(this, {QStringLiteral("Variable"), QStringLiteral("Description")}, 200);
    layout->addWidget(ListView, 1);
    // The two labels below the list repeat the selected row, where a long description can wrap
    // instead of being cut off by its column.
    TitleLabel = new QLabel(this);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    TitleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(TitleLabel);
    InfoLabel = new QLabel(this);
    InfoLabel->setWordWrap(true);
    InfoLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(InfoLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected before LoadData can run, so its selection of the first row already fills the
    // labels.
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
        TitleLabel->setText(selected.isEmpty() ? QString() : selected.first()->text(0));
        InfoLabel->setText(selected.isEmpty() ? QString() : selected.first()->text(1));
    });
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

// The old rows go first, so a failed load leaves an empty list. The section is read completely
// into lines before any row is made, so an error halfway leaves no partial list. A readable file
// without variables is not a failure: it gives true and an empty list.
bool TfmVariable::LoadData(const QString& FileName) {
    ListView->clear();
    QStringList lines;
    try {
        const QString file = ProgramFolder() + QStringLiteral("data/") + FileName;
        if (!QFileInfo(file).isFile())
            return false;
        TMemDataFile data(file);
        data.ReadSectionValues(QStringLiteral("Variables"), lines);
    } catch (const std::exception&) {
        return false;
    }
    for (const QString& line : lines)
        AddNameValueItem(ListView, line);
    if (ListView->topLevelItemCount() > 0) {
        ListView->setCurrentItem(ListView->topLevelItem(0));
        ListView->topLevelItem(0)->setSelected(true);
    }
    return true;
}

QString TfmVariable::SelectedName() const {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// A file that cannot be read is reported here and then looks like a cancel to the caller. Name is
// written only on OK, so it keeps its old value in both cases.
bool PickVariable(const QString& Caption, const QString& FileName, QString& Name) {
    TfmVariable dialog(TLarkwell::MainForm());
    dialog.setWindowTitle(Caption);
    if (!dialog.LoadData(FileName)) {
        AskUser(Title(),
                QStringLiteral("The list of variables could not be read from %1.")
                    .arg(ProgramFolder() + QStringLiteral("data/") + FileName),
                QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Name = dialog.SelectedName();
    return true;
}

// ---- meta viewport ------------------------------------------------------------------------------

QString MetaViewportContent(const QString& Width, const QString& InitialScale,
                            const QString& MaximumScale, const QString& MinimumScale,
                            bool UserScalable, const QStringList& Others) {
    // Empty values are left out, and a scalable page adds nothing, so blank fields with the box
    // ticked and no Others give an empty string, which the dialog uses to disable OK. For example,
    // "device-width", "1.0", two blanks and false give "width=device-width, initial-scale=1.0,
    // user-scalable=no".
    QStringList parts;
    if (!Width.isEmpty())
        parts << QStringLiteral("width=") + Width;
    if (!InitialScale.isEmpty())
        parts << QStringLiteral("initial-scale=") + InitialScale;
    if (!MaximumScale.isEmpty())
        parts << QStringLiteral("maximum-scale=") + MaximumScale;
    if (!MinimumScale.isEmpty())
        parts << QStringLiteral("minimum-scale=") + MinimumScale;
    if (!UserScalable)
        parts << QStringLiteral("user-scalable=no");
    parts << Others;
    return parts.join(QStringLiteral(", "));
}

QString MetaViewportTag(const QString& Content, bool Xhtml) {
    // The fields are the user's text: a quote must not end the attribute early.
    QString content = Content;
    // The ampersand has to be replaced first. In the other order a quote would become "&quot;" and
    // then "&amp;quot;", and the browser would show the entity's text.
    content.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
    QString tag = QStringLiteral("<meta name=\"viewport\" content=\"") + content + u'"';
    CloseTag(tag, Xhtml);
    return tag;
}

// The order matters: fill the fields from Code, record what they say as FStartContent, and only
// then connect the change signals. FCode keeps the given text until OK replaces it.
TfmMetaViewport::TfmMetaViewport(const QString& Code, bool IsXhtml, QWidget* Parent)
    : QDialog(Parent), FCode(Code), FIsXHTML(IsXhtml) {
    setWindowTitle(QStringLiteral("Meta Viewport"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edWidth = new QComboBox(this);
    edWidth->setEditable(true);
    edWidth->addItem(QStringLiteral("device-width"));
    // Adding the first item to an empty combo box selects it. Undoing that keeps width blank, so
    // it is not written unless the user or the given tag supplies it.
    edWidth->setCurrentIndex(-1);
    edWidth->setEditText(QString());
    edInitialScale = new QLineEdit(this);
    edMaximumScale = new QLineEdit(this);
    edMinimumScale = new QLineEdit(this);
    form->addRow(QStringLiteral("&width:"), edWidth);
    form->addRow(QStringLiteral("&initial-scale:"), edInitialScale);
    form->addRow(QStringLiteral("ma&ximum-scale:"), edMaximumScale);
    form->addRow(QStringLiteral("mi&nimum-scale:"), edMinimumScale);
    // Ticked is the state that writes nothing; only clearing the box adds a pair to the content.
    cbUserScalable = new QCheckBox(QStringLiteral("&user-scalable"), this);
    cbUserScalable->setChecked(true);
    form->addRow(QString(), cbUserScalable);
    TypicalButton = new QPushButton(QStringLiteral("Typical Mobile Optimized"), this);
    TypicalButton->setAutoDefault(false);
    layout->addWidget(TypicalButton);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    HelpButton = buttons->button(QDialogButtonBox::Help);
    layout->addWidget(buttons);

    // A tag given is read into the fields; pairs the dialog has no field for are kept as written.
    static const QRegularExpression ContentAttr(
        QStringLiteral("\\bcontent\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    // Only a quoted content attribute matches, in either quote style. Without a match the fields
    // stay blank and the dialog behaves as for a new tag.
    const QRegularExpressionMatch m = ContentAttr.match(Code);
    FHadTag = m.hasMatch();
    if (FHadTag) {
        // An unmatched group is null, while an empty one is not, so this picks the quote style
        // that actually matched: content='a' leaves group 2 null and takes group 3.
        const QString content = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        static const QRegularExpression Separators(QStringLiteral("[,;]"));
        for (const QString& raw : content.split(Separators, Qt::SkipEmptyParts)) {
            const QString pair = raw.trimmed();
            if (pair.isEmpty())
                continue;
            // "Initial-Scale = 1" gives the name "initial-scale" and the value "1". A pair without
            // "=" is a name with an empty value.
            const qsizetype eq = pair.indexOf(u'=');
            const QString name = (eq < 0 ? pair : pair.left(eq)).trimmed().toLower();
            const QString value = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
            // The first value of a name fills its field, and a repeat falls through to FOthers:
            // "width=320, width=640" puts 320 in the field and keeps "width=640". A user-scalable
            // value other than no or 0 is dropped, since the ticked box already stands for it.
            if (name == QLatin1String("width") && edWidth->currentText().isEmpty())
                edWidth->setEditText(value);
            else if (name == QLatin1String("initial-scale") && edInitialScale->text().isEmpty())
                edInitialScale->setText(value);
            else if (name == QLatin1String("maximum-scale") && edMaximumScale->text().isEmpty())
                edMaximumScale->setText(value);
            else if (name == QLatin1String("minimum-scale") && edMinimumScale->text().isEmpty())
                edMinimumScale->setText(value);
            else if (name == QLatin1String("user-scalable") &&
                     (value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
                      value == QLatin1String("0")))
                cbUserScalable->setChecked(false);
            else if (name != QLatin1String("user-scalable"))
                FOthers << pair;
        }
    }
    // Taken from the fields and not from the raw attribute, so differences in spacing, case or
    // separators do not count as a change: "width=320;initial-scale=1" is recorded as "width=320,
    // initial-scale=1".
    FStartContent = Content();

    // Minimum-scale, the user-scalable box and the kept pairs are left as they are.
    connect(TypicalButton, &QPushButton::clicked, this, [this] {
        edWidth->setEditText(QStringLiteral("device-width"));
        edInitialScale->setText(QStringLiteral("1.0"));
        edMaximumScale->setText(QStringLiteral("1.0"));
    });
    connect(HelpButton, &QPushButton::clicked, this, [] { OpenDesktopUrl(QUrl(ViewportHelp)); });
    // The test repeats the condition of the greyed OK button, so FCode never receives a tag with
    // empty content.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Content().isEmpty())
            return;
        FCode = MetaViewportTag(Content(), FIsXHTML);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* e : {edInitialScale, edMaximumScale, edMinimumScale})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(edWidth, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
    connect(cbUserScalable, &QCheckBox::toggled, this, [this] { UpdateOk(); });
    UpdateOk();
}

// Trimming makes a field of spaces count as blank. Both the OK state and the tag written come from
// this one function, so they cannot disagree.
QString TfmMetaViewport::Content() const {
    return MetaViewportContent(edWidth->currentText().trimmed(), edInitialScale->text().trimmed(),
                               edMaximumScale->text().trimmed(), edMinimumScale->text().trimmed(),
                               cbUserScalable->isChecked(), FOthers);
}

// Without a given tag this is false even when nothing was typed since opening, so a new tag always
// counts as something to write.
bool TfmMetaViewport::Unchanged() const {
    return FHadTag && Content() == FStartContent;
}

void TfmMetaViewport::UpdateOk() {
    // A viewport tag with nothing in its content tells the browser nothing.
    OkButton->setEnabled(!Content().isEmpty());
}

// Tag is assigned only on an accepted change, so the caller's text stays as it was whenever this
// gives false.
bool ExecMetaViewportDialog(QString& Tag, bool Xhtml) {
    TfmMetaViewport dialog(Tag, Xhtml, TLarkwell::MainForm());
    if (ExecModal(dialog) != QDialog::Accepted || dialog.Unchanged())
        return false;
    Tag = dialog.FCode;
    return true;
}
