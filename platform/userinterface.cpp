/*
 * Joins the program to the desktop through Qt: messages, the folder dialog, a key filter and
 * addresses handed to other programs. Addresses leave through OpenDesktopUrl, which asks the one
 * replaceable opener first and falls back to QDesktopServices; OpenLinkAddress puts a question in
 * front of it for addresses that OpensWithoutAsking does not let through. Code that can run
 * without a QApplication tests the application object before it touches widgets.
 */
#include "platform/userinterface.h"

#include "foundation/sysprocs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void InstallMessageBoxes() {
    SetErrorMessageHandler([](TMessageKind kind, const QString& caption, const QString& text) {
        // The values are captured by copy because the lambda runs after the reporting call may
        // have returned.
        RunOnMainThreadLater([kind, caption, text] {
            // The cast is null for a plain QCoreApplication and for no application at all; neither
            // can show a box, so the text goes to the log.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
                qWarning("%s: %s", qPrintable(caption), qPrintable(text));
                return;
            }
            if (kind == TMessageKind::Error)
                QMessageBox::critical(QApplication::activeWindow(), caption, text);
            else
                QMessageBox::information(QApplication::activeWindow(), caption, text);
        });
    });
}

bool BrowseForFolder(QString& folder, const QString& title, bool allowNewFolder) {
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!allowNewFolder)
        dialog.setOption(QFileDialog::ReadOnly);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // The caller's folder is written only after this check, so it keeps its old value on every
    // false return.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    folder = chosen.first();
    return true;
}

void FilterDigitKey(QChar& Key) {
    if (Key == QChar(8) || (Key >= u'0' && Key <= u'9'))
        return;
    Key = QChar(0);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

void ShowElementHelp(const QString& Element) {
    // Both %1 take the element's name: "table" gives the page the-table-element.html and the
    // anchor the-table-element. An empty name opens the contents page.
    const QString path =
        Element.isEmpty()
            ? QStringLiteral("/html5/spec-author-view/Overview.html#contents")
            : QStringLiteral("/html5/spec-author-view/the-%1-element.html#the-%1-element")
                  .arg(Element);
    OpenDesktopUrl(QUrl(QStringLiteral("https://dev.w3.org") + path));
}

namespace {
// A function-local static is built on first use, so the opener can be set or read at any point of
// start-up. The reference lets SetDesktopUrlOpener assign to it.
std::function<bool(const QUrl&)>& UrlOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

void SetDesktopUrlOpener(std::function<bool(const QUrl&)> Opener) {
    UrlOpener() = std::move(Opener);
}

bool OpenLinkAddress(const QString& Address, QWidget* Parent) {
    const QString text = Address.trimmed();
    if (text.isEmpty())
        return false;
    // "www.example.org" is a web address, a path a local file.
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid())
        return false;
    // Enter falls on No, and any result other than Yes ends here with nothing opened.
    if (!OpensWithoutAsking(url)) {
        const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
        if (QMessageBox::question(Parent, QStringLiteral("Open Link"),
                                  QStringLiteral("This link is not a web or mail address:\n\n%1"
                                                 "\n\nOpen it anyway?")
                                      .arg(shown),
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    return OpenDesktopUrl(url);
}

bool OpenDesktopUrl(const QUrl& Url) {
    const auto& opener = UrlOpener();
    return opener ? opener(Url) : QDesktopServices::openUrl(Url);
}

// Whatever prevents an answer counts as yes: no xdg-mime, no type name, a timeout or a failed run.
// False needs a successful run whose output is blank.
bool DesktopHasHandler(const QString& LocalFile) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(LocalFile).name();
    if (type.isEmpty())
        return true;
    QProcess process;
    // The child meets the end of its input at once instead of an open pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!process.waitForFinished(3000)) {
        process.kill();
        // Collects the killed child before the QProcess is destroyed; destroying one that still
        // runs prints a warning.
        process.waitForFinished(1000);
        return true;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return true;
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

QStringList LocalFilesOf(const QMimeData* Data) {
    QStringList files;
    if (Data && Data->hasUrls())
        for (const QUrl& url : Data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}
