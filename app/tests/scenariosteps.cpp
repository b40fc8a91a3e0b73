/*
 * Drives the assembled program from tests much as a user would: it writes files under the test
 * home, opens them, sends key and mouse events, picks menu commands and answers the modal dialogs
 * that come up. A dialog's answer has to be armed before the step that opens it, because a
 * blocking dialog holds up the code that triggered it; AnswerNextModal polls from a timer for
 * this, and the other dialog helpers build on it. The small classes swap a program-wide handler in
 * their constructor and undo that in their destructor, so an object must live as long as the
 * actions it records. ASSERT macros here leave only the helper they stand in, and the calling test
 * runs on.
 */
#include "app/tests/scenariosteps.h"

#include "app/program.h"
#include "app/tests/programfixture.h"
#include "commands/dataactions.h"
#include "commands/preferencesdialog.h"
#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "platform/userinterface.h"
#include "preview/childformpreview.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"
#include "tools/tidy.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// A file that cannot be opened and an empty file give the same empty array, so an empty result
// does not prove that the file exists.
QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QAction* ProgramAction(const char* Name) {
    return TestProgram().Actions().Action(QLatin1String(Name));
}

void TriggerCommand(const char* Name) {
    QAction* a = ProgramAction(Name);
    ASSERT_TRUE(a) << Name;
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
    QCoreApplication::processEvents();
}

// Unlike TriggerCommand, this also demands that the command can be reached from the menu bar: an
// action that exists but hangs in no menu gives false.
bool ClickMenuCommand(const char* Name) {
    QAction* action = TestProgram().Actions().Action(QLatin1String(Name));
    if (!action)
        return false;
    // Held in a std::function because the lambda calls itself for submenus. The menus are never
    // put on screen; aboutToShow is emitted by hand so that a menu which fills itself on that
    // signal has its items before they are read.
    std::function<bool(QMenu*)> find = [&](QMenu* Menu) {
        emit Menu->aboutToShow();
        for (QAction* item : Menu->actions())
            if (item == action || (item->menu() && find(item->menu())))
                return true;
        return false;
    };
    for (QAction* top : TestProgram().Window().menuBar()->actions()) {
        if (top->menu() && find(top->menu())) {
            // A disabled command counts as not clickable, and the search ends here instead of
            // going on to the other menus.
            if (!action->isEnabled())
                return false;
            action->trigger();
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// The menu is found by its object name and the item by its exact text, so a mnemonic ampersand in
// the item's text must be in Text too.
bool ChooseFromMenuList(const char* List, const QString& Text) {
    auto* menu = TestProgram().Window().findChild<QMenu*>(QLatin1String(List));
    if (!menu)
        return false;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text() == Text && a->isEnabled()) {
            a->trigger();
            QCoreApplication::processEvents();
            return true;
        }
    return false;
}

// The file is flushed and closed when f goes out of scope, so the bytes can be read back as soon
// as this returns. A failed open is recorded, but the test goes on.
void WriteFileAt(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Bytes);
}

QString WriteTestFile(const char* Name, const QByteArray& Bytes) {
    const QString name = TestHome() + u'/' + QString::fromLatin1(Name);
    WriteFileAt(name, Bytes);
    return name;
}

TChildForm* OpenMarked(const char* File, const QByteArray& Before) {
    QByteArray bytes = Before;
    // Without a mark the caret stays at the start.
    const qsizetype mark = std::max<qsizetype>(bytes.indexOf('|'), 0);
    if (bytes.indexOf('|') >= 0)
        bytes.remove(mark, 1);
    // Each row's file in a folder of its own: the program remembers a file's caret and
    // bookmarks, and the row before must not hand its own to this one.
    static int row = 0;
    const QString folder = QStringLiteral("row%1/").arg(++row);
    QDir().mkpath(TestHome() + u'/' + folder);
    // The temporary byte array behind constData() lives to the end of this whole expression, so
    // the pointer stays good while the file is written.
    TChildForm* form =
        OpenTestFile(WriteTestFile((folder + QLatin1String(File)).toUtf8().constData(), bytes));
    if (!form)
        return nullptr;
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    const QByteArray head = Before.left(mark);
    editor->SetCurrentPosition(
        QPoint(int(head.size() - (head.lastIndexOf('\n') + 1)), int(head.count('\n'))));
    QCoreApplication::processEvents();
    return form;
}

// The counterpart of OpenMarked: the editor's text with '|' put in at the caret, so a test can
// compare text and caret in one string. A caret on a line outside the text leaves no mark.
QString MarkedText(TCustomEasyEdit* Editor) {
    const QPoint caret = Editor->CurrentPosition();
    QStringList lines;
    for (int i = 0; i < Editor->Lines().Count(); ++i)
        lines << Editor->Lines().GetStr(i);
    if (caret.y() >= 0 && caret.y() < lines.size()) {
        QString& line = lines[caret.y()];
        // The caret's column is turned into an index into the line's string and held to the line's
        // length. QString::insert pads with blanks beyond the end, so without the limit index 5 in
        // "ab" would give "ab   |" instead of "ab|".
        const int at = std::min<int>(Editor->EditSource()->GetRealChar(caret.y(), caret.x()),
                                     int(line.size()));
        line.insert(at, u'|');
    }
    return lines.join(u'\n');
}

// Both events go straight to Target, which must therefore survive the press. The release names the
// button that changed but reports none as held, as Qt does for a real release of a single button.
void ClickAt(QWidget* Target, QPointF At, Qt::MouseButton Button) {
    const QPointF global = Target->mapToGlobal(At);
    QMouseEvent press(QEvent::MouseButtonPress, At, global, Button, Button, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, At, global, Button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
    QCoreApplication::processEvents();
}

void ClickText(TCustomEasyEdit* Editor, QPoint Point, Qt::MouseButton Button) {
    // Inside the character cell, not on its edge.
    ClickAt(Editor->viewport(), Editor->TextToPixelPoint(Point) + QPoint(1, 2), Button);
}

namespace {

// A key step ("Ctrl+Shift+End", "Ctrl+K", "3") pressed on Editor; false for an unknown key.
bool PressNamedKey(TCustomEasyEdit* Editor, QString Step) {
    static const struct {
        const char* Name;
        int Key;
        const char* Text;
    } keys[] = {{"Home", Qt::Key_Home, ""},      {"End", Qt::Key_End, ""},
                {"Enter", Qt::Key_Return, "\r"}, {"Left", Qt::Key_Left, ""},
                {"Right", Qt::Key_Right, ""},    {"Down", Qt::Key_Down, ""},
                {"Up", Qt::Key_Up, ""},          {"Esc", Qt::Key_Escape, "\x1b"},
                {"Del", Qt::Key_Delete, ""},     {"Back", Qt::Key_Backspace, "\b"}};
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    // Takes off one prefix a pass, in whichever order they stand. "Ctrl+Shift+End" loses "Ctrl+",
    // then "Shift+", and the third pass finds no prefix and leaves "End" for the table.
    for (bool more = true; more;) {
        more = false;
        if (Step.startsWith(QLatin1String("Shift+"))) {
            mods |= Qt::ShiftModifier;
            Step = Step.mid(6);
            more = true;
        } else if (Step.startsWith(QLatin1String("Ctrl+"))) {
            mods |= Qt::ControlModifier;
            Step = Step.mid(5);
            more = true;
        }
    }
    for (const auto& k : keys)
        if (Step == QLatin1String(k.Name)) {
            PressKey(Editor, k.Key, mods, QString::fromLatin1(k.Text));
            return true;
        }
    // The size is tested first, so a bare "Ctrl+", which leaves an empty Step, is refused before
    // Step[0] is read.
    if (Step.size() != 1 || !Step[0].isLetterOrNumber() || Step[0].unicode() > 127)
        return false;
    // Qt's key codes for letters and digits equal their upper-case ASCII codes, so c serves as the
    // key while text keeps the case as written. For "Ctrl+k" the key is 'K', 75, and the text is
    // character 75 - 65 + 1 = 11.
    const QChar c = Step[0].toUpper();
    // With Ctrl a letter types its control character and a digit types nothing, as the
    // keyboard's do.
    QString text = Step;
    if (mods & Qt::ControlModifier)
        text = c.isLetter() ? QString(QChar(c.unicode() - 'A' + 1)) : QString();
    PressKey(Editor, c.unicode(), mods, text);
    return true;
}

} // namespace

// Steps are separated by blanks, and text in single quotes is typed as it stands, blanks included;
// it cannot hold a single quote itself. "Shift+End 'short'" selects to the end of the line and
// then types over the selection. A bad step fails the test and the steps after it are not run.
void RunSteps(TCustomEasyEdit* Editor, const QString& Steps) {
    QString rest = Steps.trimmed();
    while (!rest.isEmpty()) {
        if (rest.startsWith(u'\'')) {
            // Searching from 1 passes over the opening quote. For "'short'" close is 6 and the
            // five characters from 1 are typed; a missing closing quote gives -1 and fails the
            // check below.
            const qsizetype close = rest.indexOf(u'\'', 1);
            ASSERT_GT(close, 0) << Steps.toStdString();
            TypeText(Editor, rest.mid(1, close - 1));
            rest = rest.mid(close + 1).trimmed();
            continue;
        }
        const qsizetype blank = rest.indexOf(u' ');
        const QString step = blank < 0 ? rest : rest.left(blank);
        rest = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        if (step == QLatin1String("~")) {
            Editor->ExpireAutoCompleteTimer();
            QCoreApplication::processEvents();
        } else if (step == QLatin1String("away")) {
            // The focus goes to another field of the same window and back. The editor takes it
            // back before the field is destroyed at the end of this block, so where it lands is
            // not left to Qt.
            QLineEdit other(Editor->window());
            other.show();
            other.setFocus();
            QCoreApplication::processEvents();
            Editor->setFocus();
            QCoreApplication::processEvents();
        } else if (step.startsWith(QLatin1String("click:")) ||
                   step.startsWith(QLatin1String("middle:"))) {
            // The line comes first and the column second, while QPoint wants the column as x:
            // "click:3:5" clicks at QPoint(5, 3).
            const QStringList parts = step.split(u':');
            ASSERT_EQ(parts.size(), 3) << step.toStdString();
            ClickText(Editor, QPoint(parts[2].toInt(), parts[1].toInt()),
                      parts[0] == QLatin1String("click") ? Qt::LeftButton : Qt::MiddleButton);
        } else {
            ASSERT_TRUE(PressNamedKey(Editor, step)) << "unknown step " << step.toStdString();
        }
    }
}

// Call this before the action that opens the window. It returns at once, and Step runs later from
// whichever event loop is turning, the dialog's own nested one included, so whatever Step captures
// by reference must still exist then.
void AnswerNextModal(std::function<void(QWidget*)> Step) {
    auto* timer = new QTimer;
    // A window that is already modal now is not the one awaited. The QPointer turns null if that
    // window is deleted, so a new one at the same address is not taken for it.
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    // The count is shared because it must outlive this function and the lambda cannot change what
    // it captured by value.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, ticks, Step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            // Stopped before Step runs: Step may process events, and a timer still ticking would
            // call it a second time for the same window. deleteLater is used because this code
            // runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            Step(modal);
            return;
        }
        // Counted ticks, not time: a test whose window never comes stops waiting for it.
        if (++*ticks > 4000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window came up";
        }
    });
    // At 5 ms a tick, the limit of 4000 ticks comes to about twenty seconds or more.
    timer->start(5);
}

// Text is filled in only when the box comes up, after this call has returned, so it must point to
// a string that is still alive then; null is not allowed.
void AnswerQuestion(QMessageBox::StandardButton Button, QString* Text) {
    AnswerNextModal([Button, Text](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(box, nullptr);
        *Text = box->text();
        QAbstractButton* button = box->button(Button);
        ASSERT_NE(button, nullptr);
        ClickAt(button, QRectF(button->rect()).center(), Qt::LeftButton);
    });
}

// Only fills in the choice and leaves the dialog open for the caller to accept. The folder is set
// first, since just the bare file name is entered after it.
void PickInFileDialog(QFileDialog* Files, const QString& Path) {
    const QFileInfo choice(Path);
    Files->setDirectory(choice.absolutePath());
    if (auto* name = Files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setFocus();
        name->setText(choice.fileName());
    } else {
        Files->selectFile(choice.fileName());
    }
}

// The handler holds this object's address. The destructor clears the opener instead of putting an
// earlier one back, so keep only one of these alive at a time.
TOpenedAddresses::TOpenedAddresses() {
    SetDesktopUrlOpener([this](const QUrl& Url) {
        Urls << Url;
        return true;
    });
}

TOpenedAddresses::~TOpenedAddresses() {
    SetDesktopUrlOpener(nullptr);
}

void ExpectGuidePage(const QList<QUrl>& Opened, const QString& Page) {
    ASSERT_EQ(Opened.size(), 1);
    const QUrl& url = Opened.first();
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    // The guide's folder beside the program's executable (the test program's is the same).
    const QString guide = QCoreApplication::applicationDirPath() + QStringLiteral("/guide/");
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absoluteFilePath(),
              QFileInfo(guide + Page).absoluteFilePath());
    // Equal paths say nothing about the disk, so the page's presence is checked separately.
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toLocalFile().toStdString();
}

// Listens in on the window's plugin signals and passes each on to the handler that was there
// before. Nested logs must be destroyed in reverse order, because each puts back the handler it
// found.
TPluginSignalLog::TPluginSignalLog() {
    TLarkwell& window = TestProgram().Window();
    FOld = window.OnPluginSignal;
    window.OnPluginSignal = [this](const QString& Signal, const QVariant& Data) {
        Signals << Signal;
        if (FOld)
            FOld(Signal, Data);
    };
}

TPluginSignalLog::~TPluginSignalLog() {
    TestProgram().Window().OnPluginSignal = FOld;
}

// Replaces the question box itself, so none is shown. Each question's text is kept in Asked and
// takes the next entry of Answers; with a single Yes queued, the first question gets Yes and the
// second gets Cancel.
TQuestionAnswers::TQuestionAnswers() {
    DocumentAsk = [this](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        Asked << Text;
        // A question box holds the keyboard and the window's activation while it asks; the
        // window manager gives them back to the main window only after the box has gone.
        QWidget* main = &TestProgram().Window();
        QApplication::setActiveWindow(nullptr);
        // A delay of 0 puts the reactivation off until the event loop runs again, after the asker
        // has its answer. With main as the context, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, main, [main] { QApplication::setActiveWindow(main); });
        return Answers.isEmpty() ? QMessageBox::Cancel : Answers.takeFirst();
    };
}

TQuestionAnswers::~TQuestionAnswers() {
    DocumentAsk = nullptr;
}

// Only a dialog still on screen is rejected, so one that the answer has already closed keeps its
// result.
TRejectingHolder RejectWhenDone(QWidget* Modal) {
    return TRejectingHolder(Modal, [](QWidget* W) {
        if (auto* d = qobject_cast<QDialog*>(W); d && d->isVisible())
            d->reject();
    });
}

bool TriggerAnswered(QAction* Action, const std::function<void(QWidget*)>& Answer) {
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        // Made before Answer runs, so a failed check that returns early from Answer still gets the
        // dialog closed and the trigger below can return.
        const TRejectingHolder close = RejectWhenDone(Modal);
        Answer(Modal);
        answered = true;
    });
    Action->trigger();
    // A blocking dialog has been answered by the time trigger() returns; the wait is for one that
    // opens without blocking.
    WaitUntil([&] { return answered; });
    QCoreApplication::processEvents();
    return answered;
}

// The script reads the target path as sys.argv[1]. The arguments go to the process as a list, with
// no shell in between, so blanks in a path need no quoting. A python3 that cannot be started makes
// waitForFinished return false, which the caller sees as a plain failure.
bool WriteZipWithPython(const QString& Zip, const QString& Script) {
    QDir().mkpath(QFileInfo(Zip).absolutePath());
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), Script, Zip});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

bool WriteKeyWriterPlugin(const QString& Zip) {
    // Two levels of escapes: "\n" ends a line of the Python script, while "\\n" reaches Python as
    // a backslash and n and becomes a line break in the archived file. Neighbouring Python
    // literals join into one string.
    return WriteZipWithPython(
        Zip, QStringLiteral("import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                            "    z.writestr('plugin.ini', '[Quillmere Larkwell Plugin]\\n'\n"
                            "               'name=Key Writer\\nversion=1.4\\nauthor=Zip Maker\\n'\n"
                            "               'about=Writes a mark.\\nenabled=1\\n')\n"
                            "    z.writestr('init.js', 'function WriteMark() {\\n'\n"
                            "               '    Editor.SelText = \"marked by key\";\\n'\n"
                            "               '}\\n'\n"
                            "               'Script.RegisterAction(\"\", \"Write Mark\", '\n"
                            "               '\"Ctrl+Alt+F9\", \"WriteMark\");\\n')\n"));
}

// The profile is cleared first, so it ends up with this one task. Without Default the "default"
// key is left out altogether, not written as 0.
void WriteTidyTask(const QString& Name, bool Default) {
    TMemDataFile tasks(TidyProfileFile());
    tasks.Clear();
    tasks.WriteString(Name, QStringLiteral("write-back"), QStringLiteral("yes"));
    tasks.WriteString(Name, QStringLiteral("tidy-mark"), QStringLiteral("no"));
    if (Default)
        tasks.WriteString(Name, QStringLiteral("default"), QStringLiteral("1"));
    tasks.UpdateFile();
}

// Returns the engine name shown on the AI page, or an empty string if a check failed on the way.
// The answer is armed first and the menu command then opens the dialog.
QString SetAIEndpointInPreferences(const QString& Address, const QString& Key,
                                   const QString& Model) {
    QString shown;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr) << Modal->metaObject()->className();
        // Each ASSERT below returns from this lambda; without this guard the dialog would stay
        // open and block the menu command that opened it.
        const auto close = qScopeGuard([preferences] {
            if (preferences->isVisible())
                preferences->reject();
        });
        QTreeWidget* pages = preferences->tvNavigator;
        const QList<QTreeWidgetItem*> ai =
            pages->findItems(QStringLiteral("AI"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(ai.size(), 1);
        pages->scrollToItem(ai[0]);
        ClickAt(pages->viewport(), pages->visualItemRect(ai[0]).center(), Qt::LeftButton);
        // Shows that the click in the tree really switched to the AI page before its fields are
        // typed into.
        ASSERT_TRUE(preferences->edAIEndpointAddress->isVisible());
        for (const auto& [edit, text] : {std::pair{preferences->edAIEndpointAddress, Address},
                                         {preferences->edAIEndpointKey, Key},
                                         {preferences->edAIEndpointModel, Model}}) {
            edit->setFocus();
            TypeText(edit, text);
        }
        const QString engine = preferences->cbxAIEngine->currentText();
        // CORVEL_CHAT_SCREENSHOT=<folder>: the AI page as filled in, once the models have come.
        if (const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT"); !folder.isEmpty()) {
            preferences->edAIEndpointKey->setFocus();
            WaitUntil([preferences] { return preferences->cbxAIEndpointModel->count() > 0; }, 5000);
            preferences->grab().save(QDir(QString::fromLocal8Bit(folder))
                                         .filePath(QStringLiteral("preferences-ai.png")));
        }
        ClickAt(preferences->btnOK, preferences->btnOK->rect().center(), Qt::LeftButton);
        // Set only after OK was clicked, so a non-empty name tells the caller that every earlier
        // step was reached.
        shown = engine;
    });
    EXPECT_TRUE(ClickMenuCommand("ActPreferences"));
    EXPECT_FALSE(shown.isEmpty()) << "the AI page was not set up";
    return shown;
}

// Mode is the index of the tab to click. Null comes back if the file or its preview is not there,
// the tab did not become current, or no load was reported within 30 seconds.
TChildFormPreview* PreviewInMode(const QString& File, int Mode) {
    TChildForm* form = OpenTestFile(File);
    if (!form)
        return nullptr;
    auto* preview = dynamic_cast<TChildFormPreview*>(form->Preview());
    if (!preview)
        return nullptr;
    bool loaded = false;
    // Connected before the click, because the page may finish loading while ClickAt processes
    // events. The signal's own bool is ignored: its arrival is what counts.
    const auto connection = QObject::connect(preview, &TChildFormPreview::PreviewLoaded, form,
                                             [&loaded](bool) { loaded = true; });
    QTabBar* tabs = form->TabSet();
    ClickAt(tabs, tabs->tabRect(Mode).center(), Qt::LeftButton);
    const bool ok = tabs->currentIndex() == Mode && WaitUntil([&] { return loaded; }, 30000);
    // The lambda writes to a local variable, so a later load must not reach it once this function
    // has returned.
    QObject::disconnect(connection);
    return ok ? preview : nullptr;
}

// If the script cannot be created, this returns without a word and the environment stays as it
// was. The changed variables are not put back: they last for the rest of the test process and pass
// to the programs it starts.
void InstallStandInClaude(const QByteArray& Script) {
    const QString bin = TestHome() + QStringLiteral("/agent-bin");
    QDir().mkpath(bin);
    QFile f(bin + QStringLiteral("/claude"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(Script);
    f.close();
    // A newly created file is not executable; without the owner's execute right a search of PATH
    // would not run it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder goes in front, so its "claude" is found before one installed elsewhere:
    // "/usr/bin" becomes the new folder, a colon and "/usr/bin".
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
    qputenv("CLAUDE_CONFIG_DIR", (TestHome() + QStringLiteral("/claude-config")).toLocal8Bit());
}
