#pragma once
// The steps of a scenario row as a person takes them in the assembled window: keys, typed text,
// clicks, a pause of the completion delay; and the text they leave, with "|" at the caret.
#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFileDialog;

class QAction;
class QVariant;
class QWidget;
class TChildForm;
class TChildFormPreview;
class TCustomEasyEdit;

// The main window's command Name; null when there is none.
QAction* ProgramAction(const char* Name);
// Runs the command Name as its menu item does; a failure when it is missing or greyed.
void TriggerCommand(const char* Name);

// Bytes written to the file Path, its folders made first.
void WriteFileAt(const QString& Path, const QByteArray& Bytes);
// Bytes written to a file of that name in the test folder; its full name.
QString WriteTestFile(const char* Name, const QByteArray& Bytes);
// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& Name);
// Opens Before (written to File, in a folder of its own, without its "|") and puts the caret
// where its "|" stands (at the start without one).
TChildForm* OpenMarked(const char* File, const QByteArray& Before);
// The editor's lines joined with "\n" (the final line break not shown), "|" at the caret.
QString MarkedText(TCustomEasyEdit* Editor);
// A press and a release of Button at At in Target, as the window system delivers them.
void ClickAt(QWidget* Target, QPointF At, Qt::MouseButton Button);
// A mouse button pressed and released on the text at Point (column, line).
void ClickText(TCustomEasyEdit* Editor, QPoint Point, Qt::MouseButton Button);
// The command's item found in the menus of the menu bar (each menu opening on the way, so that
// what it prepares as it opens runs) and clicked; false when no menu holds it or it is greyed.
bool ClickMenuCommand(const char* Name);
// Opens the list sub-menu List of the main menu and chooses its entry Text; false when there is
// no such enabled entry.
bool ChooseFromMenuList(const char* List, const QString& Text);
// Runs Steps, separated by blanks:
//   'text'            the text typed, character by character;
//   ~                 a pause: the waiting completion request runs, as its delay would run it
//                     (the delay never runs on the clock in the tests);
//   Home End Enter Left Right Up Down Esc Del Back Ctrl+End 3 K ...
//                     a key, with "Shift+" and "Ctrl+" in front as held;
//   away              the focus goes out of the editor and comes back;
//   click:L:C         the left button on line L, column C; middle:L:C the middle button.
void RunSteps(TCustomEasyEdit* Editor, const QString& Steps);

// Step runs once on the next modal window that comes up (a dialog, a message box), from the
// event loop that window runs, so that it answers with real keys and clicks as a person would.
// A modal window already up when it is armed is not the next one: a step may arm the answer to
// the question its own click raises. A window that never comes fails the test.
void AnswerNextModal(std::function<void(QWidget*)> Step);
// Rejects Modal when the returned holder goes, if it is a dialog still open: a step that fails
// part-way closes its dialog, so the test reports instead of waiting.
using TRejectingHolder = std::unique_ptr<QWidget, void (*)(QWidget*)>;
TRejectingHolder RejectWhenDone(QWidget* Modal);
// Answers the next modal window, which must be a message box with Button, by clicking Button;
// the box's text goes to *Text.
void AnswerQuestion(QMessageBox::StandardButton Button, QString* Text);
// The file (or folder) Path picked in a file dialog as a person picks it: the dialog goes to its
// folder and its name is typed into the focused name box. A whole path typed while the dialog
// still lists another folder is not enough: when that folder's listing arrives, the dialog
// selects a file of the same name there and writes the bare name back into the box, which then
// names the file of the folder listed.
void PickInFileDialog(QFileDialog* Files, const QString& Path);
// Action triggered with Answer armed for the modal window it brings up, the window rejected
// after Answer when it is still up; false when none came up.
bool TriggerAnswered(QAction* Action, const std::function<void(QWidget*)>& Answer);

// The program's questions and messages (AskDocumentQuestion) while this lives: each recorded in
// Asked and answered with the first of Answers (Cancel when none is left), the main window's
// activation taken while it asks and given back after, as a question box takes it.
class TQuestionAnswers {
public:
    TQuestionAnswers();
    ~TQuestionAnswers();
    TQuestionAnswers(const TQuestionAnswers&) = delete;
    TQuestionAnswers& operator=(const TQuestionAnswers&) = delete;
    QList<QMessageBox::StandardButton> Answers;
    QStringList Asked;
};

// A zip archive Zip (its folders made first) written by Python's zipfile running Script, which
// gets the archive's name as its argument; false when it could not be written.
bool WriteZipWithPython(const QString& Zip, const QString& Script);
// The archive Zip of a plug-in, "Key Writer" 1.4 by "Zip Maker", with one command: "Write Mark"
// on Ctrl+Alt+F9, which types "marked by key" at the caret. False when it could not be written.
bool WriteKeyWriterPlugin(const QString& Zip);

// "claude" on the search path as a stand-in running Script (a shell script), in the test's
// folder, with the agent's configuration folder there too. For a BeforeTestProgram step.
void InstallStandInClaude(const QByteArray& Script);

// The only HTML Tidy task, named Name, as Configure Tidy's New... makes one: Tidy writes its page
// back into the document, without a mark of its own; the default task when Default.
void WriteTidyTask(const QString& Name, bool Default);

// Tools > Preferences, its AI page chosen in the page list and the OpenAI-compatible endpoint of
// the engine the page shows typed in (Address, Key, Model), then OK, as a person sets one up.
// The engine the page showed; empty (and a failure) when the page did not come up.
QString SetAIEndpointInPreferences(const QString& Address, const QString& Key,
                                   const QString& Model);

// The plug-in signals the main window sends while this lives, in order; the handler that was set
// before still gets each, and is set again at the end.
class TPluginSignalLog {
public:
    TPluginSignalLog();
    ~TPluginSignalLog();
    TPluginSignalLog(const TPluginSignalLog&) = delete;
    TPluginSignalLog& operator=(const TPluginSignalLog&) = delete;
    QStringList Signals;

private:
    std::function<void(const QString&, const QVariant&)> FOld;
};

// What the desktop was asked to open while this lives (no browser starts).
class TOpenedAddresses {
public:
    TOpenedAddresses();
    ~TOpenedAddresses();
    TOpenedAddresses(const TOpenedAddresses&) = delete;
    TOpenedAddresses& operator=(const TOpenedAddresses&) = delete;
    QList<QUrl> Urls;
};
// Opened is the one address a step opened: the guide's page Page beside the program, a file
// that is there.
void ExpectGuidePage(const QList<QUrl>& Opened, const QString& Page);

// Opens File and clicks the preview tab of Mode (tabPreview ... tabVSplitPreview); the preview once
// its page has loaded, null when the tab did not take or nothing loaded.
TChildFormPreview* PreviewInMode(const QString& File, int Mode);
