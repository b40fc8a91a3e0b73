#include "webserver/cgirunner.h"

#include "webserver/httpserver.h"

// Placeholder bodies until the runner lands.

class TCgiRun {};

QStringList BuildCgiEnvironment(const THttpRequest&, const TCgiEnvironmentInfo&) {
    return {};
}
bool ParseCgiOutput(const QByteArray&, THttpResponse&) {
    return false;
}

TidCGIRunner::TidCGIRunner(QObject* Parent) : QObject(Parent) {}
TidCGIRunner::~TidCGIRunner() = default;
void TidCGIRunner::Execute(const QString&, const std::shared_ptr<THttpExchange>&, const QString&,
                           const QString&) {}
void TidCGIRunner::Stop() {}
int TidCGIRunner::RunningCount() const {
    return 0;
}
void TidCGIRunner::Finished(TCgiRun*) {}
