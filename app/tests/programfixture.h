#pragma once
// The assembled program for scenario tests: one per test process, built as the executable
// builds it (offscreen, with settings, state and runtime folders of its own in a temporary
// folder), so that a test drives what a person drives. Keys go to the active editor through
// the application, as the keyboard's do. Each test begins with the searches the program kept at
// its start, and one that leaves a drop-down list open fails.
#include <QString>
#include <QWidget>

#include <functional>

class TChildForm;
class TCustomEasyEdit;
class TProgram;

// Step runs in the test main once the per-user folders exist, before the program is made (a
// test's own programs put first on the search path, which the program reads as it starts).
// Registered from a test file's static initialisation:
//     const bool Registered = BeforeTestProgram([] { ... });
bool BeforeTestProgram(std::function<void()> Step);

// The program; made by the test main before the first test.
TProgram& TestProgram();
// The temporary folder the program's per-user folders are in; test files go there too.
QString TestHome();
// Why the scenarios cannot run here (empty when they can): the tests built to run on an X
// server of their own (CORVEL_SCENARIOS_ON_X11) skip themselves without Xvfb, those built for a
// Wayland compositor of their own (CORVEL_SCENARIOS_ON_WAYLAND) without weston, those built for
// a dark GTK desktop (CORVEL_TEST_GTK_DARK) without Xvfb or Qt's GTK 3 platform theme.
QString ScenarioSkipReason();

// Opens File as a person would (the document service) and returns its window once shown.
TChildForm* OpenTestFile(const QString& File);
// Closes every document without questions (their text is dropped).
void CloseAllTestDocuments();
// File > Exit run from inside the program's own event loop, as a click on the menu runs it;
// true once that loop has ended. A loop still running a minute later counts as hung: OnHang hides
// what would keep it going, the main window is hidden and the loop ended, and false comes back.
bool ExitFromTheProgramsLoop(const std::function<void()>& OnHang = {});

// A key pressed and released on Target, then the events it posted handled.
void PressKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier,
              const QString& Text = QString());
// Text typed character by character.
void TypeText(QWidget* Target, const QString& Text);
