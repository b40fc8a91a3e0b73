/*
 * Puts the questions about documents to the user: message boxes, a save confirmation with a fourth
 * answer, and the dialog for a file name. Each question first looks at its std::function hook and
 * opens a window only when that hook is empty. ShowDocumentError goes through AskDocumentQuestion
 * and so follows the same hook. The file dialog comes from TDataMain and is used again on later
 * calls, so RunSaveDialog sets its title, name and suffix before each run.
 */
#include "documents/documentprompts.h"

#include "documents/childform.h"
#include "documents/documentservice.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TDocumentAsk DocumentAsk;
// The hook's result is passed on unchanged, so it has to use the dialog's own values:
// QMessageBox::Yes, No or Cancel, or mrNoToAll.
std::function<int(const QString&)> OnShowSaveConfirm;
// The last two parameters are references that carry the proposal in and the choice out; true means
// the user accepted.
std::function<bool(TChildForm*, const QString&, QString&, int&)> OnAskSaveFileName;

QMessageBox::StandardButton AskDocumentQuestion(const QString& Text, QMessageBox::Icon Icon,
                                                QMessageBox::StandardButtons Buttons) {
    if (DocumentAsk)
        return DocumentAsk(Text, Icon, Buttons);
    QMessageBox box(Icon, AppTitle, Text, Buttons, TLarkwell::MainForm());
    return QMessageBox::StandardButton(box.exec());
}

void ShowDocumentError(const QString& Text) {
    AskDocumentQuestion(Text, QMessageBox::Critical, QMessageBox::Ok);
}

namespace {
// The save confirmation for one of several modified documents: Yes, No, Cancel and No to All;
// the letters Y, N and C choose the first three.
class TfmSaveConfirm : public QDialog {
public:
    explicit TfmSaveConfirm(const QString& Name, QWidget* Parent) : QDialog(Parent) {
        setObjectName(QStringLiteral("fmSaveConfirm"));
        setWindowTitle(AppTitle);
        auto* layout = new QVBoxLayout(this);
        auto* row = new QHBoxLayout;
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        row->addWidget(image, 0, Qt::AlignTop);
        auto* message = new QLabel(QStringLiteral("Do you want to save the changes you made to ") +
                                       Name + QLatin1Char('?'),
                                   this);
        message->setObjectName(QStringLiteral("lbMessage"));
        message->setWordWrap(true);
        // Without this the label would guess the format, and a file name that looks like markup
        // would be rendered instead of shown as written.
        message->setTextFormat(Qt::PlainText);
        row->addWidget(message, 1);
        layout->addLayout(row);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        // Result is what done() receives and exec() returns, so the caller gets a button value and
        // not QDialog's Accepted or Rejected.
        const struct {
            const char* Name;
            const char* Text;
            int Result;
        } items[] = {{"btnYes", "&Yes", QMessageBox::Yes},
                     {"btnNo", "&No", QMessageBox::No},
                     {"btnCancel", "&Cancel", QMessageBox::Cancel},
                     {"btnNoToAll", "No to All", mrNoToAll}};
        for (const auto& item : items) {
            auto* b = new QPushButton(QString::fromLatin1(item.Text), this);
            b->setObjectName(QString::fromLatin1(item.Name));
            // The value is copied into the lambda because item refers to a local array that is
            // gone by the time a button is clicked.
            connect(b, &QPushButton::clicked, this, [this, r = item.Result] { done(r); });
            if (item.Result == QMessageBox::Yes)
                b->setDefault(true);
            buttons->addWidget(b);
        }
        layout->addLayout(buttons);
        resize(465, 136);
    }

protected:
    // Escape is handled here because QDialog would answer it with reject(), whose result 0 is none
    // of the four button values. Other keys go to the base class, which lets Enter press the
    // default button, Yes.
    void keyPressEvent(QKeyEvent* Event) override {
        const QString t = Event->text();
        if (t == QLatin1String("Y"))
            done(QMessageBox::Yes);
        else if (t == QLatin1String("N"))
            done(QMessageBox::No);
        else if (t == QLatin1String("C") || Event->key() == Qt::Key_Escape)
            done(QMessageBox::Cancel);
        else
            QDialog::keyPressEvent(Event);
    }
};
} // namespace

int ShowSaveConfirm(const QString& DisplayName) {
    if (OnShowSaveConfirm)
        return OnShowSaveConfirm(DisplayName);
    TfmSaveConfirm dialog(DisplayName, TLarkwell::MainForm());
    // Comes before exec(), which does not return until the question is answered.
    QApplication::beep();
    return dialog.exec();
}

namespace {
// FileName and EncodingCode are written only after the user accepts; on false both still hold what
// the caller passed in.
bool RunSaveDialog(TChildForm*, const QString& Title, QString& FileName, int& EncodingCode) {
    TDataMain* data = DataMain();
    TLarkwell* main = TLarkwell::MainForm();
    if (!data)
        return false;
    QFileDialog* dialog = data->SaveDialog();
    dialog->setWindowTitle(Title);
    const QFileInfo proposed(FileName);
    // A bare name such as "a.php" has the path ".", which says nothing about a folder, so the
    // dialog keeps the directory it already has.
    if (!proposed.path().isEmpty() && proposed.path() != QLatin1String(".")) {
        // A folder another program took away: the dialog opens at the nearest one still there.
        QString folder = proposed.absolutePath();
        // Climbs one folder at a time: for /a/b/c with only /a left it tries /a/b and stops at /a.
        // The root is its own parent, and the second condition ends the loop there.
        while (!QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder)
            folder = QFileInfo(folder).path();
        dialog->setDirectory(folder);
    }
    if (!proposed.isDir()) {
        dialog->selectFile(proposed.fileName());
    } else if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        // A folder that took the file's place is no name to offer (Save would open it), nor is
        // the name the dialog was last closed with.
        name->clear();
    }
    // Qt appends this suffix to a typed name that has none: with "index.php" proposed, "main"
    // becomes "main.php". A proposal without a suffix sets an empty one, which clears the suffix
    // of an earlier run.
    dialog->setDefaultSuffix(proposed.suffix());
    // The combo box's index is the encoding code itself. It is set before the dialog runs and read
    // back after acceptance; without a main window or combo box the code stays as given.
    if (main && main->cbxEncoding())
        main->cbxEncoding()->setCurrentIndex(EncodingCode);
    const int result = dialog->exec();
    // Done before the result is looked at, so it happens after a cancel as well.
    HideCompletionLists(dialog);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    FileName = dialog->selectedFiles().constFirst();
    if (main && main->cbxEncoding())
        EncodingCode = main->cbxEncoding()->currentIndex();
    return true;
}
} // namespace

bool AskSaveFileName(TChildForm* Form, const QString& Title, QString& FileName, int& EncodingCode) {
    if (OnAskSaveFileName)
        return OnAskSaveFileName(Form, Title, FileName, EncodingCode);
    return RunSaveDialog(Form, Title, FileName, EncodingCode);
}
