#pragma once
// A scan of a project's files for the colours they use, started by the colour picker's
// "Refresh" and made by the projects code (installed from the program). The scan runs on a
// thread of its own; its owner may stop it at any time, and destroying the scanner stops it and
// waits for its thread, so that no result arrives after that.
#include <QString>

#include <functional>

class TProjectColorScanner {
public:
    virtual ~TProjectColorScanner() = default;
    // Done, on the user-interface thread: the colours found, one per line, or empty when the
    // scan was stopped. False (Done never called) when a scan runs already or the project has
    // nothing to scan.
    virtual bool Start(const QString& Project, std::function<void(const QString& Colors)> Done) = 0;
    virtual void Stop() = 0;
};
