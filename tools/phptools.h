#pragma once
// The PHP interpreter as the PHP tools (the syntax check on demand, the formatter) need it: the
// questions that find it when it is missing, the program browser they open, and the check of a
// runtime library that interpreters of another system needed.
#include <QString>

#include <functional>

class QWidget;

// An open-file dialog over Owner, titled Title, that lists folders and programs (executable
// files) and accepts only an existing file; Path, when it names a file, is where it starts. True
// with Path set to the chosen file.
bool BrowseForProgram(QWidget* Owner, const QString& Title, QString& Path);

// Whether the interpreter at PhpPath has the runtime it needs. Interpreters built for this system
// bring their libraries with them: always true here (Quiet asks nothing either way).
bool CheckBundledPhpRuntime(const QString& PhpPath, bool Quiet);

// Before a PHP tool runs: when the interpreter is missing, asks the person to browse for it
// (it becomes the "PHPExe" setting), to download PHP (the guide's page on installing it), or to
// cancel. True when the caller must stop: no interpreter after the question, or the download.
bool AskForPhpExe();

// Before the syntax check on demand: when the interpreter is missing, asks whether to choose it
// now and browses for it on Yes. False when there is still none (No, or the dialog cancelled).
bool EnsurePhpExePath();

// The interpreter the tools run: the "PHPExe" setting when it is set (empty when its file does
// not exist or is no program), else "php" found on the PATH; empty when there is none.
QString FoundPhpExe();

// The program browser (tests answer in the person's place); empty: BrowseForProgram's dialog.
std::function<bool(QWidget* Owner, const QString& Title, QString& Path)>& ProgramBrowser();
