/*
 * Runs the shared part of the formatter options dialogs, in which controls edit a JSON options
 * file while a read-only editor shows a sample formatted with them. LoadSettings parses the
 * options file and hands it to the derived dialog's LoadOptions; after that, a change in a watched
 * control goes through callRefresh to refreshExample. That writes the preview options file, starts
 * a numbered run, and PreviewReply puts the answer in the editor. OK writes the same controls to
 * the user's file instead. The preview check box is remembered through FSlot, both in memory and
 * in the settings store.
 */
#include "tools/formatteroptions.h"

#include "commands/userprompts.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace formatteroptions_cpp {

// A function: the root is a global of another file, not yet made while this file's are.
QString ToolsKey() {
    // Ends in a backslash because callers append the slot's key name directly.
    return SettingsRootPath + QStringLiteral("Tools\\");
}

const QString PreviewErrorIntro =
    QStringLiteral("The operation could not be performed due to following error:\r\n\r\n");
const QString OptionsSaveError = QStringLiteral(
    "Could not save settings file. Please check if the folder is writable.\r\nError: ");

} // namespace formatteroptions_cpp
using namespace formatteroptions_cpp;

TFormatterPreviewStates& FormatterPreviewStates() {
    // Made on the first call and kept until the program ends, so pointers to its members stay
    // valid from one dialog to the next.
    static TFormatterPreviewStates states;
    return states;
}

// Leaves *Slot.State as it was when the key or the value is missing, so the caller's current state
// serves as the default.
void ReadPreviewState(const TPreviewStateSlot& Slot) {
    TRegistryAPI store;
    if (store.OpenKey(ToolsKey() + QLatin1String(Slot.KeyName), false) &&
        store.ValueExists(QLatin1String(Slot.ValueName)))
        *Slot.State = store.ReadBool(QLatin1String(Slot.ValueName));
}

void StorePreviewState(const TPreviewStateSlot& Slot) {
    TRegistryAPI store;
    if (store.OpenKey(ToolsKey() + QLatin1String(Slot.KeyName), true))
        store.WriteBool(QLatin1String(Slot.ValueName), *Slot.State);
}

// Tells the user about a failure itself, so callers only need to act on the result. Name is
// appended to the folder with no separator added.
bool SaveOptionsFile(const QString& Name, const QByteArray& Bytes) {
    QString error;
    if (SettingsFolder().isEmpty())
        error = QStringLiteral("There is no settings folder.");
    else if (WriteFileAtomic(SettingsFolder() + Name, Bytes, false, error))
        return true;
    AskUser(AppTitle, OptionsSaveError + error, QMessageBox::Warning, QMessageBox::Ok);
    return false;
}

void ShowFormatterError(const QString& Error) {
    AskUser(AppTitle, PreviewErrorIntro + Error, QMessageBox::Warning, QMessageBox::Ok);
}

// Strings come back without their quotes and other values as their JSON text, so the number 2 and
// the string "2" give the same text. TOptionCombo::Load relies on this to match either spelling in
// a file.
QString JsonValueText(const TJsonOptions& Value) {
    if (Value.is_string())
        return QString::fromStdString(Value.get<std::string>());
    return QString::fromStdString(Value.dump());
}

QByteArray JsonOptionsBytes(const TJsonOptions& Value) {
    return QByteArray::fromStdString(Value.dump()) + '\n';
}

// Writes nothing when no item is selected or when the selected item carries no value. The key is
// then absent from the file, which is how an "unset" choice is stored.
void TOptionCombo::Write(TJsonOptions& Json, const char* Key) const {
    const int index = Box->currentIndex();
    if (index < 0 || index >= int(FItems.size()) || !FItems[size_t(index)].second)
        return;
    Json[Key] = *FItems[size_t(index)].second;
}

// A missing key selects the first item. The contains test must come before the lookup, because
// reading an absent key from a const JSON object is undefined.
void TOptionCombo::Load(const TJsonOptions& Json, const char* Key) const {
    if (!Json.is_object() || !Json.contains(Key)) {
        Box->setCurrentIndex(0);
        return;
    }
    const QString text = JsonValueText(Json[Key]);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].second && JsonValueText(*FItems[i].second) == text) {
            Box->setCurrentIndex(int(i));
            return;
        }
    // The file holds a value that no item offers. With nothing selected, Write leaves the key out,
    // so the next save drops that value.
    Box->setCurrentIndex(-1);
}

TFormatterOptionsDialog::TFormatterOptionsDialog(QWidget* Parent, const QString& Caption,
                                                 TPreviewStateSlot Slot, const QString& Parser,
                                                 const QString& Sample)
    : QDialog(Parent), FSlot(Slot) {
    setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // Every page's tab in sight: the dialog grows to hold them.
    Pages->tabBar()->setUsesScrollButtons(false);
    body->addWidget(Pages);
    EditorExample = new TEasyEdit(this);
    EditorExample->setObjectName(QStringLiteral("EditorExample"));
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(10);
    EditorExample->setFont(font);
    EditorExample->InitFont();
    TEasyEditorOptions2 options = EditorExample->Options2();
    options.Exclude(eoMinimap);
    EditorExample->SetOptions2(options);
    EditorExample->setMinimumSize(480, 400);
    // Without the data module or a parser of that name, the sample is shown with no parser set.
    if (TDataMain* data = DataMain())
        if (TEasyEditorParser* parser = data->ParserByName(Parser)) {
            data->InitParserScript(parser);
            EditorExample->SetParser(parser);
        }
    // The preview shows the formatter's tabs as tabs.
    TEasySourceOptions source = EditorExample->EditSource()->Options();
    source.Include(srLeaveTabs);
    EditorExample->EditSource()->SetOptions(source);
    EditorExample->Lines().SetText(Sample);
    EditorExample->SetReadOnly(true);
    body->addWidget(EditorExample, 1);
    // Keeps the sample's lines apart from the editor, whose text PreviewReply overwrites with
    // formatted output.
    Example = EditorExample->Lines().ToStringList();

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    btnPreview = new QPushButton(QStringLiteral("<<  Hide Preview"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->hide();
    connect(btnPreview, &QPushButton::clicked, this, &TFormatterOptionsDialog::btnPreviewClick);
    bottom->addWidget(btnPreview);
    chAutomaticRefresh = new QCheckBox(QStringLiteral("Activate Preview"), this);
    chAutomaticRefresh->setObjectName(QStringLiteral("chAutomaticRefresh"));
    // Set before the toggled handler below is connected, so building the dialog starts no preview.
    chAutomaticRefresh->setChecked(true);
    bottom->addWidget(chAutomaticRefresh);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TFormatterOptionsDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormatterOptionsDialog::btnCancelClick);
    // Turning the preview on shows the options as they stand.
    connect(chAutomaticRefresh, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            refreshExample();
    });

    // The state left by the last dialog of its kind, else the one kept in the settings.
    ReadPreviewState(FSlot);
}

TFormatterOptionsDialog::~TFormatterOptionsDialog() = default;

// Calls virtual methods of the derived dialog, so it cannot work from this class's constructor.
// The default file is used only when the user's file does not exist, not when it is damaged.
void TFormatterOptionsDialog::LoadSettings() {
    const QString user = SettingsFolder() + UserFileName();
    const QString file = QFileInfo(user).isFile() ? user : DefaultFile();
    QFile in(file);
    // An unreadable file leaves the controls as they were built, since LoadOptions is not called.
    if (!in.open(QIODevice::ReadOnly))
        return;
    // With exceptions off, a syntax error gives a discarded value instead of throwing; the object
    // test below turns it into an empty object.
    FJson = TJsonOptions::parse(in.readAll().toStdString(), nullptr, false);
    // Anything but an object loads nothing usable.
    if (!FJson.is_object())
        FJson = TJsonOptions::object();
    LoadOptions();
}

// The form is installed on the page widget, which lets AddCombo and AddCheck find their parent
// through Page->parentWidget().
QFormLayout* TFormatterOptionsDialog::AddPage(const QString& Caption) {
    auto* page = new QWidget(Pages);
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    Pages->addTab(page, Caption);
    return form;
}

QComboBox* TFormatterOptionsDialog::AddCombo(QFormLayout* Page, const QString& Caption,
                                             const QString& Name, const QStringList& Items) {
    auto* combo = new QComboBox(Page->parentWidget());
    combo->setObjectName(Name);
    combo->addItems(Items);
    Page->addRow(Caption, combo);
    return combo;
}

QCheckBox* TFormatterOptionsDialog::AddCheck(QFormLayout* Page, const QString& Caption,
                                             const QString& Name) {
    auto* check = new QCheckBox(Caption, Page->parentWidget());
    check->setObjectName(Name);
    Page->addRow(check);
    return check;
}

// The caller must place the box in a layout.
QSpinBox* TFormatterOptionsDialog::NewSpin(QWidget* Parent, const QString& Name, int Min, int Max,
                                           int Value) {
    auto* spin = new QSpinBox(Parent);
    spin->setObjectName(Name);
    // The range goes first because a new spin box allows only 0 to 99: a Value of 120 set earlier
    // would be cut to 99.
    spin->setRange(Min, Max);
    spin->setValue(Value);
    return spin;
}

// Connects only the controls that exist under Pages at the time of the call, so it has to follow
// the building of the pages. The preview check box lies outside Pages and keeps its own handler.
void TFormatterOptionsDialog::WatchControls() {
    for (QComboBox* c : Pages->findChildren<QComboBox*>())
        connect(c, &QComboBox::currentIndexChanged, this, &TFormatterOptionsDialog::callRefresh);
    for (QCheckBox* c : Pages->findChildren<QCheckBox*>())
        connect(c, &QCheckBox::toggled, this, &TFormatterOptionsDialog::callRefresh);
    for (QRadioButton* c : Pages->findChildren<QRadioButton*>())
        connect(c, &QRadioButton::toggled, this, &TFormatterOptionsDialog::callRefresh);
    for (QSpinBox* c : Pages->findChildren<QSpinBox*>())
        connect(c, &QSpinBox::valueChanged, this, &TFormatterOptionsDialog::callRefresh);
    // A spin box contains a line edit of its own; watching that too would refresh twice for one
    // change.
    for (QLineEdit* c : Pages->findChildren<QLineEdit*>())
        if (!qobject_cast<QSpinBox*>(c->parentWidget()))
            connect(c, &QLineEdit::textChanged, this, &TFormatterOptionsDialog::callRefresh);
}

// Enabled states are updated even while settings load or the preview is off; only the preview run
// is held back.
void TFormatterOptionsDialog::callRefresh() {
    UpdateEnabled();
    if (chAutomaticRefresh->isChecked())
        refreshExample();
}

void TFormatterOptionsDialog::refreshExample() {
    if (FlagLoadingSettings)
        return;
    // Before the dialog is shown the box still has the form's state, not the person's.
    if (FShown)
        *FSlot.State = chAutomaticRefresh->isChecked();
    // The formatter options must be on disk before the run starts. A failed write has already been
    // reported, so the run is just skipped.
    if (!WriteOptions(PreviewFileName()))
        return;
    // Only for the time it takes to send: the reply comes later.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Numbers the runs so that late answers can be told apart. If run 2 answers before run 1,
    // FShownRun is 2 and the answer to run 1 is dropped.
    const int run = ++FRun;
    QPointer<TFormatterOptionsDialog> self(this);
    StartPreview([self, run](const TJsReplyMessage& Msg, const TJsExtra&) {
        // The dialog may have closed before the page answered.
        if (self)
            self->PreviewReply(run, Msg.Value(), Msg.Extra());
    });
}

void TFormatterOptionsDialog::PreviewReply(int Run, const QString& Result, const QString& Error) {
    // A reply to an older run never replaces what a newer one showed.
    if (Run <= FShownRun)
        return;
    FShownRun = Run;
    if (Error.isEmpty()) {
        // Drops one final line break, LF or CRLF, so the editor shows no extra empty line: "a\r\n"
        // becomes "a".
        QString text = Result;
        if (text.endsWith(u'\n'))
            text.chop(1);
        if (text.endsWith(u'\r'))
            text.chop(1);
        EditorExample->Lines().SetText(text);
        return;
    }
    static const QRegularExpression bracket(QStringLiteral("^\\[([0-9]+)\\] ?"),
                                            QRegularExpression::MultilineOption);
    QString message = Error;
    const QRegularExpressionMatch first = bracket.match(message);
    if (first.hasMatch()) {
        // Error lines count from 1 and editor rows from 0. "[7] Unexpected token" puts the caret
        // on row 6, or on the last row if the text is shorter, and the message loses its "[7] ".
        const int line = std::max(1, first.captured(1).toInt());
        EditorExample->SetCurrentPosition(
            QPoint(0, std::min(line, EditorExample->Lines().Count()) - 1));
        message.remove(bracket);
    }
    ShowFormatterError(message);
}

bool TFormatterOptionsDialog::WriteOptions(const QString& Name) {
    return SaveOptionsFile(Name, JsonOptionsBytes(OptionsFromControls()));
}

// The preview state is stored before the options are written, so it is kept even if that write
// fails. After a failure the dialog stays open unless CloseAfterFailedSave allows closing.
void TFormatterOptionsDialog::btnOKClick() {
    *FSlot.State = chAutomaticRefresh->isChecked();
    StorePreviewState(FSlot);
    if (!WriteOptions(UserFileName()) && !CloseAfterFailedSave())
        return;
    done(QDialog::Accepted);
}

void TFormatterOptionsDialog::btnCancelClick() {
    done(QDialog::Rejected);
}

void TFormatterOptionsDialog::btnPreviewClick() {
    PreviewVisible = !PreviewVisible;
    if (!PreviewVisible) {
        btnPreview->setText(QStringLiteral("Show Preview >>"));
        EditorExample->hide();
        chAutomaticRefresh->hide();
        // Unchecking starts nothing, while checking the box again in the other branch runs a
        // preview through its toggled handler.
        chAutomaticRefresh->setChecked(false);
        resize(Pages->geometry().right() + 14, height());
    } else {
        btnPreview->setText(QStringLiteral("<< Hide Preview"));
        EditorExample->show();
        chAutomaticRefresh->show();
        chAutomaticRefresh->setChecked(true);
        resize(EditorExample->geometry().right() + 14, height());
    }
}

void TFormatterOptionsDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FShown)
        return;
    // Runs before FShown is set, so refreshExample does not overwrite the remembered state with
    // the box's initial one. This first preview appears even if the remembered state is off.
    if (FPreviewOnShow)
        refreshExample();
    FShown = true;
    {
        // Blocks the toggled signal, which would otherwise start another preview when the box
        // changes to checked.
        const QSignalBlocker quiet(chAutomaticRefresh);
        chAutomaticRefresh->setChecked(*FSlot.State);
    }
    btnOK->setFocus();
}
