#pragma once
// The syntax check's entry point as the commands know it: the live check of a document window
// (the window's background run, or JSHint for scripts) and the check on demand, which runs php
// in lint mode ("php -n -l") on a copy of the document and shows what it found in a message box,
// the caret on the line it names.
#include <QString>

class TChildForm;

// Checker: 9 PHP, 4 JavaScript, 12 Ruby, -1 none. Language: 0 by the document and the caret,
// 1 PHP, 2 Ruby, 3 JavaScript. Live runs the window's background check (CommandTag its run's
// tag). On demand the result is 1 when php was started on the copy: its answer is shown when it
// ends (a run that passes PhpSyntaxCheckTimeLimit is killed and shows nothing); 0 when nothing
// was started (no form, no interpreter, a copy that could not be written, Ruby, JavaScript).
int CheckSyntaxExternal(TChildForm* Form, bool Live, int& Checker, int& CommandTag, int Language);

// How long the check on demand waits for php, in milliseconds (tests shorten it).
int& PhpSyntaxCheckTimeLimit();
// Whether a check on demand is waiting for php.
bool PhpSyntaxCheckRunning();
