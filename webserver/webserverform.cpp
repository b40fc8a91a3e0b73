/*
 * Puts up the dialog that configures a local web server with PHP, and offers the functions through
 * which the rest of the program starts it, stops it and asks it for addresses. Texts of the boxes
 * reach the server in two ways: the PHP path and the router script go to the handler on every
 * change, while port, host names and root are read when StartStop runs. Whoever asks for a start
 * comes through StartStop, and UpdateState then sets the widgets by what the server itself
 * reports. The window pointer and the list of folders handed out are shared state, so that folders
 * named early still reach a window made later. The settings are read when the window is made and
 * written when it is destroyed.
 */
#include "webserver/webserverform.h"

#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/loopbacklisteners.h"
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/webserverhandler.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// LoadSettings and SaveSettings share this key; changing it or a value name below it leaves
// settings already stored unread.
const QString SettingsKey =
    QStringLiteral("\\Software\\Quillmere Works\\Common\\BuiltInWebServer\\");
const QString ErrorCaption = QStringLiteral("Built-In Web Server");
const QString CaptionRunning = QStringLiteral("Built-in Web Server - Running");
const QString CaptionStopped = QStringLiteral("Built-in Web Server - Stopped");
// Where the root goes when the box names no folder: the desktop's usual web root.
const QString FallbackWebRoot = QStringLiteral("/var/www/html/");

// A QPointer turns null by itself when the window is deleted, also when its parent widget does
// that, so the null checks below hold without any other bookkeeping.
QPointer<TfmWebServer> GWindow;
// Folders handed out before the window existed (the current project's root at start): the
// window's handler gets them when it is made.
QStringList& HandedOutFolders() {
    // Built on the first call, so the list is ready however early another part of the program
    // hands out a folder.
    static QStringList folders;
    return folders;
}

// Keeps ASCII digits only; QChar::isDigit would also let through digits of other scripts. "80 a9"
// becomes "809".
QString Digits(const QString& Text) {
    QString digits;
    for (const QChar c : Text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace

quint16 NextFreePort(quint16 Port) {
    // The counter is an int because a quint16 would wrap to 0 after 65535. From 8089 the ports
    // 8090 to 8189 are tried; from 65500 only 65501 to 65535; from 65535 none, which gives 0.
    for (int port = Port + 1; port <= qMin(65535, Port + 100); ++port) {
        // The result is a temporary that is gone after the test, so the port is probed and not
        // reserved. The caller's own start on it can still fail and has to be checked.
        if (!ListenOnLoopback(quint16(port)).empty())
            return quint16(port);
    }
    return 0;
}

// Duplicates are looked for after HostName has brought each item to its compared form, so two
// spellings of one name give one entry. The order of first appearance stays.
QStringList HostNamesOfText(const QString& Text) {
    QStringList names;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& item : Text.split(separators, Qt::SkipEmptyParts)) {
        const QString name = THttpRequest::HostName(item);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// An empty text or one with other characters fails the conversion; "0" and "70000" convert but
// fall out of the range. All of them give the default, and "443" gives 443.
quint16 PortOfText(const QString& Text) {
    bool ok = false;
    const uint port = Text.toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultWebServerPort;
}

// With PhpExe "/usr/bin/php8.2" this tries /usr/bin/php-cgi8.2, then /usr/bin/php-cgi, then the
// search path, and at last returns "/usr/bin/php-cgi" although nothing is there. A returned path
// is therefore no proof of a file; PhpFound checks that.
QString FindPhpCgi(const QString& PhpExe, const QString& Box) {
    // "php", "php8.2": the command-line interpreter, never run by the server in place of the
    // CGI one: started without a script it would run the request body as code.
    static const QRegularExpression cli(QStringLiteral("^php[0-9.]*$"));
    // PhpExe wins over Box whenever it names a file. When neither does, the search goes straight
    // to the search path.
    const QFileInfo file(QFileInfo(PhpExe).isFile() ? PhpExe : Box);
    if (file.isFile()) {
        // Only the bare file name is matched. A name such as "php-cgi8.2" does not fit the pattern
        // and is returned as it stands, without looking further.
        const QRegularExpressionMatch m = cli.match(file.fileName());
        if (!m.hasMatch())
            return file.filePath();
        // The CGI interpreter of the same version first ("php8.2" -> "php-cgi8.2").
        for (const QString& name :
             {QStringLiteral("php-cgi") + file.fileName().mid(3), QStringLiteral("php-cgi")}) {
            // For plain "php" nothing is left after the cut of three characters, so both rounds
            // try the same "php-cgi".
            const QString beside = file.absolutePath() + u'/' + name;
            if (QFileInfo(beside).isFile())
                return beside;
        }
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
    if (!onPath.isEmpty())
        return onPath;
    // None anywhere: the box names the missing one, and the server answers that PHP is not
    // installed.
    return file.isFile() ? file.absolutePath() + QStringLiteral("/php-cgi") : Box;
}

// The widgets belong to their Qt parents, the server, runner and handler to this object. The
// signals are connected before LoadSettings fills the boxes, so that loaded texts pass through the
// same slots as typed ones.
TfmWebServer::TfmWebServer(QWidget* Parent)
    : QDialog(Parent), FServer(std::make_unique<THttpServer>()),
      FRunner(std::make_unique<TidCGIRunner>()), FHandler(std::make_unique<TWebServerHandler>()) {
    setObjectName(QStringLiteral("fmWebServer"));
    setWindowTitle(CaptionStopped);

    edPort = new QLineEdit(QString::number(DefaultWebServerPort), this);
    edPort->setObjectName(QStringLiteral("edPort"));
    // Five digits are enough for 65535 but also admit 99999; PortOfText deals with the range.
    edPort->setMaxLength(5);
    edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    edPort->installEventFilter(this);
    edRoot = new QLineEdit(this);
    edRoot->setObjectName(QStringLiteral("edRoot"));
    edRoot->setMinimumWidth(320);
    btnRoot = new QToolButton(this);
    btnRoot->setObjectName(QStringLiteral("btnRoot"));
    btnRoot->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnRoot->setToolTip(QStringLiteral("Select Folder"));

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcInterpreters"));
    auto* php = new QWidget(tabs);
    edPhpPath = new QLineEdit(php);
    edPhpPath->setObjectName(QStringLiteral("edPhpPath"));
    btnPhpPath = new QToolButton(php);
    btnPhpPath->setObjectName(QStringLiteral("btnPhpPath"));
    btnPhpPath->setText(QStringLiteral("..."));
    btnPhpPath->setToolTip(QStringLiteral("Browse for php-cgi"));
    auto* phpLabel = new QLabel(QStringLiteral("&Path to php-cgi:"), php);
    phpLabel->setBuddy(edPhpPath);
    auto* phpRow = new QHBoxLayout;
    phpRow->addWidget(edPhpPath, 1);
    phpRow->addWidget(btnPhpPath);
    edRouter = new QLineEdit(php);
    edRouter->setObjectName(QStringLiteral("edRouter"));
    btnRouter = new QToolButton(php);
    btnRouter->setObjectName(QStringLiteral("btnRouter"));
    btnRouter->setText(QStringLiteral("..."));
    btnRouter->setToolTip(QStringLiteral("Browse for the router script"));
    auto* routerLabel = new QLabel(QStringLiteral("&Router script (Optional):"), php);
    routerLabel->setBuddy(edRouter);
    auto* routerRow = new QHBoxLayout;
    routerRow->addWidget(edRouter, 1);
    routerRow->addWidget(btnRouter);
    auto* phpPage = new QVBoxLayout(php);
    phpPage->addWidget(phpLabel);
    phpPage->addLayout(phpRow);
    phpPage->addWidget(routerLabel);
    phpPage->addLayout(routerRow);
    phpPage->addStretch();
    tabs->addTab(php, QStringLiteral("PHP"));

    btnStartStop = new QPushButton(QStringLiteral("Start"), this);
    btnStartStop->setObjectName(QStringLiteral("btnStartStop"));
    // Enter in one of the line edits then presses this button.
    btnStartStop->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    edHosts = new QLineEdit(this);
    edHosts->setObjectName(QStringLiteral("edHosts"));
    edHosts->setToolTip(QStringLiteral("Names this server answers besides localhost and "
                                       "127.0.0.1, separated by commas"));
    auto* hostsLabel = new QLabel(QStringLiteral("Other &host names answered:"), this);
    hostsLabel->setBuddy(edHosts);

    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(edPort);
    auto* rootLabel = new QLabel(QStringLiteral("&Document root folder (Optional):"), this);
    rootLabel->setBuddy(edRoot);
    // The row layouts are made without a parent; adding them to the page layout, which is
    // installed on the dialog, passes their ownership on.
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(edPort);
    portRow->addStretch();
    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(edRoot, 1);
    rootRow->addWidget(btnRoot);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStartStop);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->addWidget(portLabel);
    page->addLayout(portRow);
    page->addWidget(rootLabel);
    page->addLayout(rootRow);
    page->addWidget(hostsLabel);
    page->addWidget(edHosts);
    page->addWidget(tabs, 1);
    page->addLayout(buttons);

    // Whatever reaches the box (a key, a paste) keeps only its digits.
    connect(edPort, &QLineEdit::textChanged, this, [this](const QString& Text) {
        // Setting the text inside the slot raises textChanged again; the nested call finds digits
        // only and ends there.
        const QString digits = Digits(Text);
        if (digits != Text) {
            // The cursor moves back by the number of characters dropped: "80a9" with the cursor at
            // 3, just after the "a", becomes "809" with the cursor at 2.
            const int cursor = edPort->cursorPosition() - int(Text.size() - digits.size());
            edPort->setText(digits);
            edPort->setCursorPosition(qMax(0, cursor));
        }
    });
    // The handler runs what the box names now, also when the detection fills it after a start.
    connect(edPhpPath, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FHandler->PhpPath = Text; });
    // What the person typed stays, also when it names no file.
    connect(edPhpPath, &QLineEdit::textEdited, this, [this] { FPhpPathTyped = true; });
    // Trimmed, because the handler takes an empty RouterScript as none; a box holding only blanks
    // must count as empty.
    connect(edRouter, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FHandler->RouterScript = Text.trimmed(); });
    connect(btnRoot, &QToolButton::clicked, this, &TfmWebServer::ChooseRoot);
    connect(btnPhpPath, &QToolButton::clicked, this, &TfmWebServer::ChoosePhpPath);
    connect(btnRouter, &QToolButton::clicked, this, &TfmWebServer::ChooseRouter);
    connect(btnStartStop, &QPushButton::clicked, this, &TfmWebServer::StartStop);
    // Accepting only hides the dialog. A running server goes on, and the settings are not written
    // yet.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    FRunner->TimeOut = 3600000;
    FRunner->TimeOutMsg = "<html><body><h1><center>Process is terminated.</body></html>\r\n";
    FRunner->ErrorMsg = "<html><body><h1><center>Internal Server Error</body></html>\r\n";
    FRunner->ServerAdmin = QStringLiteral("webmaster@localhost");
    FRunner->ServerSoftware = FServer->ServerSoftware;
    // The hook is looked up at each call, not copied here, so one set after the window was made
    // still works. Calling an empty std::function would throw, hence the test.
    FRunner->OnScriptMessages = [](const QList<TScriptMessage>& Messages) {
        if (WebServerHooks().OnScriptMessages)
            WebServerHooks().OnScriptMessages(Messages);
    };
    // The handler only borrows the runner and, below, the server's session store. Members are
    // destroyed in reverse order of declaration, so the handler goes before both.
    FHandler->CGIRunner = FRunner.get();
    FHandler->MessagesFolder = ProgramFolder() + QStringLiteral("data/webserver/");
    FHandler->Sessions = &FServer->Sessions();
    // An interpreter that is there but cannot be started gets the same page as a missing one.
    FRunner->StartFailedMsg = FHandler->PhpNotFoundPage();
    FServer->OnRequest = [Handler = FHandler.get()](const std::shared_ptr<THttpExchange>& E) {
        Handler->Answer(E);
    };

    // Filling a box by setText raises textChanged but not textEdited, so a loaded PHP path does
    // not count as typed and detection may replace it.
    LoadSettings();
    FHandler->PhpPath = edPhpPath->text();
    FHandler->RouterScript = edRouter->text().trimmed();
    // Must follow LoadSettings, as it reads the root box. GetWebServerURL needs WebRootFolder even
    // when the server has never been started.
    TakeWebRoot();
    UpdateState();
}

TfmWebServer::~TfmWebServer() {
    // Saved first, while FDefaultPortMoved still tells whether the port in the box is only a
    // stand-by for the default. The boxes themselves live until the base class deletes its
    // children.
    SaveSettings();
    // Runs still waiting end before the server and the handler they answer through go.
    FRunner->Stop();
    FServer->Stop();
    // The callback holds a plain pointer to the handler, which is destroyed before the server.
    FServer->OnRequest = nullptr;
}

// The box may be empty while a new port is being typed; only leaving it brings the default back.
// The event is passed on in either case, since the line edit has to handle its loss of focus
// itself.
bool TfmWebServer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == edPort && Event->type() == QEvent::FocusOut && edPort->text().isEmpty())
        edPort->setText(QString::number(DefaultWebServerPort));
    return QDialog::eventFilter(Watched, Event);
}

// " /srv/site " gives "/srv/site/". An empty box, a missing folder or a plain file gives the
// fallback, without a message.
void TfmWebServer::TakeWebRoot() {
    const QString box = edRoot->text().trimmed();
    const QFileInfo root(box);
    QString folder = !box.isEmpty() && root.isDir() ? root.absoluteFilePath() : FallbackWebRoot;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Both copies must change together: GetWebServerURL builds addresses from this one, and the
    // handler looks files up by its own.
    WebRootFolder = folder;
    FHandler->WebRootFolder = folder;
}

void TfmWebServer::StartStop() {
    TakeWebRoot();
    // The choice rests on the server's state, so a call meant as a start stops a server that is
    // already running. EnsureWebServer checks this before it calls.
    if (Running()) {
        // A stopped server leaves no script running behind it.
        FRunner->Stop();
        FServer->Stop();
        // If 8089 was taken and the server ran on 8090, the box goes back to 8089, and the next
        // start tries the default again.
        if (FDefaultPortMoved)
            edPort->setText(QString::number(DefaultWebServerPort));
        FDefaultPortMoved = false;
    } else {
        Start();
    }
    // Runs after a failed or declined start too, so the title and the buttons show what really
    // happened.
    UpdateState();
}

// Returns no result: errors are shown here, and callers ask Running() afterwards. The allowed
// names are set before the server starts, so that the first request is already checked against
// them.
void TfmWebServer::Start() {
    FServer->AllowedHosts = HostNamesOfText(edHosts->text());
    const quint16 port = PortOfText(edPort->text());
    if (FServer->Start(port))
        return;
    // Another port helps only when this one is taken; any other error is shown and ends the
    // attempt.
    if (!FServer->PortTaken()) {
        ShowErrorMessage(
            ErrorCaption,
            QStringLiteral("The web server could not start.\n\n%1.").arg(FServer->ErrorText()));
        return;
    }
    const quint16 next = NextFreePort(port);
    if (next == 0) {
        ShowErrorMessage(ErrorCaption,
                         QStringLiteral("Port %1 is in use by another program, and so are the "
                                        "ports after it. Choose another port for the web server.")
                             .arg(port));
        return;
    }
    // The default port is nobody's choice: the next free one serves as well. A port the person
    // chose may be one another program expects; they decide.
    if (port != DefaultWebServerPort) {
        // EnsureWebServer can start the server while this window is hidden; the question then
        // belongs to the parent window.
        QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
        const auto answer = QMessageBox::question(
            owner, ErrorCaption,
            QStringLiteral("Port %1 is in use by another program.\n\nStart the web server on "
                           "port %2, the next free one?")
                .arg(port)
                .arg(next),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        // Closing the question or pressing Escape counts as No, and the server stays stopped.
        if (answer != QMessageBox::Yes)
            return;
    }
    if (!FServer->Start(next)) {
        ShowErrorMessage(
            ErrorCaption,
            QStringLiteral("The web server could not start.\n\n%1.").arg(FServer->ErrorText()));
        return;
    }
    // With 8089 replaced by 8090 the flag is set and the move stays temporary. With 9000 replaced
    // by 9001 after a Yes it is not, so 9001 stays in the box and is saved as the new choice.
    FDefaultPortMoved = port == DefaultWebServerPort;
    edPort->setText(QString::number(next));
}

bool TfmWebServer::Running() const {
    return FServer->Active();
}

quint16 TfmWebServer::Port() const {
    // While stopped the box decides, so an address can be built before the server runs.
    return Running() ? FServer->Port() : PortOfText(edPort->text());
}

void TfmWebServer::DetectPhpPath() {
    // The first call searches even when the box names a good file, because the PHP setting takes
    // precedence. EnsureWebServer makes that call right after creating the window, before anything
    // can be typed. Later calls search only while the interpreter is missing and the path was
    // neither typed nor chosen.
    if (FAlreadyDetected && (PhpFound() || FPhpPathTyped))
        return;
    FAlreadyDetected = true;
    const QString found = FindPhpCgi(AppSettings.PHPExe, edPhpPath->text());
    // Setting even the same text would move the cursor and clear the undo history. A new text
    // reaches the handler through textChanged, also while the box is disabled.
    if (found != edPhpPath->text())
        edPhpPath->setText(found);
}

bool TfmWebServer::PhpFound() const {
    const QFileInfo php(edPhpPath->text());
    // A file without execute permission counts as not found, so DetectPhpPath looks again.
    return php.isFile() && php.isExecutable();
}

void TfmWebServer::ChooseRoot() {
    QString folder = edRoot->text();
    // The new folder only fills the box; the server takes it over at the next StartStop.
    if (BrowseForFolder(folder, QStringLiteral("Select Folder"), true))
        edRoot->setText(QDir::toNativeSeparators(folder));
}

void TfmWebServer::ChoosePhpPath() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Browse"), QFileInfo(edPhpPath->text()).absolutePath(),
        QStringLiteral("Programs (php-cgi*);;All Files (*)"));
    if (file.isEmpty())
        return;
    // setText does not raise textEdited, so the flag is set by hand; otherwise a later detection
    // could replace the chosen file.
    edPhpPath->setText(file);
    FPhpPathTyped = true;
}

void TfmWebServer::ChooseRouter() {
    // Without a router script the dialog opens in the root in use, which is never empty once the
    // constructor has run.
    const QString start =
        edRouter->text().isEmpty() ? WebRootFolder : QFileInfo(edRouter->text()).absolutePath();
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Browse"), start,
                                     QStringLiteral("PHP Scripts (*.php);;All Files (*)"));
    if (!file.isEmpty())
        edRouter->setText(file);
}

void TfmWebServer::LoadSettings() {
    TRegistryAPI store;
    if (!store.OpenKey(SettingsKey, false))
        return;
    // A value that is not stored leaves its box as the constructor made it. The port passes
    // through PortOfText, so an unusable stored one becomes the default.
    if (store.ValueExists(QStringLiteral("Port")))
        edPort->setText(QString::number(PortOfText(store.ReadString(QStringLiteral("Port")))));
    if (store.ValueExists(QStringLiteral("WebRoot")))
        edRoot->setText(PathFromPortable(store.ReadString(QStringLiteral("WebRoot"))));
    if (store.ValueExists(QStringLiteral("AllowedHosts")))
        edHosts->setText(store.ReadString(QStringLiteral("AllowedHosts")));
    if (store.ValueExists(QStringLiteral("PhpPath")))
        edPhpPath->setText(PathFromPortable(store.ReadString(QStringLiteral("PhpPath"))));
    if (store.ValueExists(QStringLiteral("RouterScript")))
        edRouter->setText(PathFromPortable(store.ReadString(QStringLiteral("RouterScript"))));
}

void TfmWebServer::SaveSettings() {
    TRegistryAPI store;
    if (!store.OpenKey(SettingsKey, true))
        return;
    // A port that only stood in for the default is not saved: with 8090 in the box, 8089 is
    // written. An empty box writes nothing, so the port stored before stays.
    if (FDefaultPortMoved)
        store.WriteInteger(QStringLiteral("Port"), DefaultWebServerPort);
    else if (!edPort->text().isEmpty())
        store.WriteInteger(QStringLiteral("Port"), PortOfText(edPort->text()));
    store.WriteString(QStringLiteral("AllowedHosts"), edHosts->text().trimmed());
    // Paths are stored in portable form and turned back by PathFromPortable in LoadSettings; the
    // two calls must stay a pair for each value.
    store.WriteString(QStringLiteral("WebRoot"), PathToPortable(edRoot->text()));
    store.WriteString(QStringLiteral("PhpPath"), PathToPortable(edPhpPath->text()));
    store.WriteString(QStringLiteral("RouterScript"), PathToPortable(edRouter->text()));
}

void TfmWebServer::UpdateState() {
    const bool running = Running();
    setWindowTitle(running ? CaptionRunning : CaptionStopped);
    btnStartStop->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // Port, host names and root are read only around a start, so changes during a run would have
    // no effect; all boxes are locked until the stop. The casts give the list one element type,
    // without which it would not compile.
    for (QWidget* w : {static_cast<QWidget*>(edPort), static_cast<QWidget*>(edRoot),
                       static_cast<QWidget*>(edHosts), static_cast<QWidget*>(btnRoot),
                       static_cast<QWidget*>(edPhpPath), static_cast<QWidget*>(btnPhpPath),
                       static_cast<QWidget*>(edRouter), static_cast<QWidget*>(btnRouter)})
        w->setEnabled(!running);
}

// ---- The program's way to the server ------------------------------------------------------------

TWebServerHooks& WebServerHooks() {
    // Handed out by reference so that callers can assign to it, also before there is a window.
    static TWebServerHooks hooks;
    return hooks;
}

TfmWebServer* WebServerWindow() {
    return GWindow.data();
}

bool EnsureWebServer(bool Start, QWidget* Parent) {
    if (!GWindow) {
        // Parent matters only here; a call that finds a window ignores it.
        GWindow = new TfmWebServer(Parent);
        for (const QString& folder : std::as_const(HandedOutFolders()))
            GWindow->Handler()->HandOutFolder(folder);
    }
    // The interpreter is found before a start, so that the first request already runs it.
    GWindow->DetectPhpPath();
    // StartStop toggles, so without the second test a running server would be stopped. The result
    // is false after a failed or declined start.
    if (Start && !GWindow->Running())
        GWindow->StartStop();
    return GWindow->Running();
}

bool WebServerFindsPhp() {
    if (!GWindow)
        return false;
    GWindow->DetectPhpPath();
    return GWindow->PhpFound();
}

QString GetWebServerURL(const QString& Path) {
    if (!GWindow)
        return {};
    const QString file = QFileInfo(QDir::fromNativeSeparators(Path)).absoluteFilePath();
    const QString base = QStringLiteral("http://localhost:%1/").arg(GWindow->Port());
    // A page of the root is asked for by its place there, as the site's own links ask for it;
    // the root and the file are compared as written and resolved (either may be a link).
    const QString root = QDir::cleanPath(GWindow->WebRootFolder);
    // canonicalFilePath is empty for something that does not exist; the loop then skips that pair,
    // and the comparison as written still counts.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    for (const auto& [inRoot, name] :
         {std::pair{root, QDir::cleanPath(file)}, std::pair{canonicalRoot, canonicalFile}}) {
        if (inRoot.isEmpty() || name.isEmpty() || !QFileInfo(inRoot).isDir())
            continue;
        // The closing slash makes the match end at a whole folder name: "/srv/site" must not take
        // in "/srv/site2/x.php". A root of "/" already has its slash.
        const QString prefix = inRoot.endsWith(u'/') ? inRoot : inRoot + u'/';
        if (name.startsWith(prefix))
            return base +
                   QString::fromLatin1(QUrl::toPercentEncoding(name.mid(prefix.size()), "/"));
    }
    // The handler refuses a "/~" address outside the folders handed out, so the address would not
    // work without this. The folder stays handed out for the life of the handler.
    GWindow->Handler()->HandOutFolder(QFileInfo(file).absolutePath());
    return base + QLatin1Char('~') + QString::fromLatin1(QUrl::toPercentEncoding(file, "/"));
}

void HandOutWebServerFolder(const QString& Folder) {
    if (Folder.isEmpty())
        return;
    const QString folder = QFileInfo(QDir::fromNativeSeparators(Folder)).absoluteFilePath();
    // Remembered even when a window exists, so that a window made after this one was deleted gets
    // the folder as well.
    if (!HandedOutFolders().contains(folder))
        HandedOutFolders().append(folder);
    if (GWindow)
        GWindow->Handler()->HandOutFolder(folder);
}

void StopWebServerScripts() {
    // Only the script runs end; the server keeps listening.
    if (GWindow)
        GWindow->CGIRunner()->Stop();
}

void FreeWebServer() {
    // The window's end stops the runs and the server (no waiting for open connections: they
    // are closed with it) and writes the settings.
    delete GWindow.data();
    HandedOutFolders().clear();
}
