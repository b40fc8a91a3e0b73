#pragma once
// The PHP interpreter as the PHP tools need it.

// Before a PHP tool runs: when the interpreter is missing, asks the person for it. True when the
// caller must stop.
bool AskForPhpExe();
