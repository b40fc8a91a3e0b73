/*
 * Finds the PHP interpreter and, when there is none, asks the user for it. The path in the
 * settings is the shared state: the two asking functions store a chosen file there, and
 * FoundPhpExe judges it afresh on each call. Mind the opposite results: EnsurePhpExePath answers
 * true when an interpreter is ready, AskForPhpExe when none is.
 */
#include "tools/phptools.h"

#include "commands/userprompts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString PhpCheckCaption = QStringLiteral("PHP Syntax Check");
const QString PhpExeName = QStringLiteral("php");

// Folders and programs: what a person can choose as a program to run.
class TProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Row and Parent belong to the source model, so the file is looked up there. Folders must
    // pass, or the user could not move through them.
    bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model)
            return true;
        const QFileInfo info = model->fileInfo(model->index(Row, 0, Parent));
        return info.isDir() || info.isExecutable();
    }
};

// Folders usually carry the executable bit too, so that bit alone would not do.
bool IsProgramFile(const QString& Path) {
    const QFileInfo info(Path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// Empty until something is assigned through the reference; from then on BrowseForProgram calls
// that function instead of showing its dialog.
std::function<bool(QWidget* Owner, const QString& Title, QString& Path)>& ProgramBrowser() {
    static std::function<bool(QWidget*, const QString&, QString&)> browser;
    return browser;
}

// Path is both the starting point and the result; when the dialog is cancelled it keeps its value.
bool BrowseForProgram(QWidget* Owner, const QString& Title, QString& Path) {
    if (ProgramBrowser())
        return ProgramBrowser()(Owner, Title, Path);
    QFileDialog dialog(Owner ? Owner : QApplication::activeWindow(), Title);
    // The desktop's own dialog knows no filter by the executable bit: ours lists only programs.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog is the filter's parent and deletes it.
    dialog.setProxyModel(new TProgramFilter(&dialog));
    dialog.setNameFilter(QStringLiteral("Programs (*)"));
    const QFileInfo start(Path);
    // A path whose file has gone still opens its folder, just with nothing selected.
    if (!Path.isEmpty() && start.absoluteDir().exists()) {
        dialog.setDirectory(start.absolutePath());
        if (start.isFile())
            dialog.selectFile(start.fileName());
    }
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Path = dialog.selectedFiles().constFirst();
    return true;
}

bool CheckBundledPhpRuntime(const QString& PhpPath, bool Quiet) {
    // A shared PHP folder on this system holds interpreters linked against the system's own
    // libraries; there is no separate runtime package to look for or to offer.
    (void)PhpPath;
    (void)Quiet;
    // AskForPhpExe negates this result, so with an interpreter found it answers false and shows no
    // box.
    return true;
}

// A path in the settings is binding: if it no longer names an executable file the result is empty,
// and the PATH is not searched instead. The search is for an empty setting.
QString FoundPhpExe() {
    if (!AppSettings.PHPExe.isEmpty())
        return IsProgramFile(AppSettings.PHPExe) ? AppSettings.PHPExe : QString();
    return QStandardPaths::findExecutable(PhpExeName);
}

bool EnsurePhpExePath() {
    if (!FoundPhpExe().isEmpty())
        return true;
    if (AskUser(PhpCheckCaption,
                QStringLiteral("In order to use this feature you must specify a path to your %1 "
                               "file.\r\n\r\nWould you like to specify it now?")
                    .arg(PhpExeName),
                QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString path = AppSettings.PHPExe;
    if (!BrowseForProgram(QApplication::activeWindow(), PhpCheckCaption, path))
        return false;
    AppSettings.PHPExe = path;
    // Checked again because the chosen file need not be a program; the path stays in the settings
    // either way.
    return !FoundPhpExe().isEmpty();
}

// Returns true when the caller has no interpreter to go on with, so false is the answer that lets
// it continue.
bool AskForPhpExe() {
    if (!FoundPhpExe().isEmpty())
        return !CheckBundledPhpRuntime(FoundPhpExe(), false);
    QMessageBox box(QMessageBox::NoIcon, AppTitle,
                    QStringLiteral("PHP executable %1 was not found.").arg(PhpExeName),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(
        QStringLiteral("Please set path to %1 if you have it installed or download and install "
                       "PHP package to continue.")
            .arg(PhpExeName));
    QPushButton* browse = box.addButton(QStringLiteral("Browse"), QMessageBox::AcceptRole);
    browse->setToolTip(QStringLiteral("Specify path to %1.").arg(PhpExeName));
    QPushButton* download = box.addButton(QStringLiteral("Download"), QMessageBox::ActionRole);
    download->setToolTip(QStringLiteral("Download PHP package installer."));
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setToolTip(QStringLiteral("Do not continue."));
    // Closing the box or pressing Escape counts as Cancel and ends at the last line, which still
    // finds no interpreter.
    box.setEscapeButton(cancel);
    ExecModal(box);
    if (box.clickedButton() == browse) {
        QString path = AppSettings.PHPExe;
        if (BrowseForProgram(QApplication::activeWindow(),
                             QStringLiteral("Open %1").arg(PhpExeName), path))
            AppSettings.PHPExe = path;
    } else if (box.clickedButton() == download) {
        // The guide's page on the web server tells how to install PHP on this system.
        if (const QUrl page = ProductHelpPage(TGuidePage::WebServer); !page.isEmpty())
            OpenDesktopUrl(page);
        // Opening the page installs nothing yet, so the answer is true without another search,
        // even when there is no page to open.
        return true;
    }
    // After Browse this depends on the new path: a usable program gives false, a cancelled dialog
    // or an unusable file true.
    return FoundPhpExe().isEmpty();
}
