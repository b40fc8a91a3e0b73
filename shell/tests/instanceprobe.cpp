// A stand-in program for the single-instance tests: "instanceprobe NAME [parameters...]" starts
// as the program would, prints its role, and when it runs as a program of its own it listens
// and prints every hand-over it receives as "got:" and the names joined by "|".
#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    TSingleInstance instance(args.first());
    if (qEnvironmentVariableIsSet("PROBE_ANSWER_WAIT"))
        instance.AnswerWait = qEnvironmentVariableIntValue("PROBE_ANSWER_WAIT");
    const QStringList docs = DocumentParameters(args.mid(1), QDir::currentPath());
    const auto say = [](const QString& Text) {
        std::fputs(qPrintable(Text + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    switch (instance.Start(docs)) {
    case TSingleInstance::irForwarded:
        say(QStringLiteral("forwarded"));
        return 0;
    case TSingleInstance::irPrimary:
        say(QStringLiteral("primary"));
        break;
    case TSingleInstance::irSecondPrimary:
        say(QStringLiteral("second"));
        break;
    }
    instance.OnDocumentsReceived = [&](const QStringList& Documents) {
        say(QStringLiteral("got:") + Documents.join(QLatin1Char('|')));
    };
    // A probe told to hang never listens, as a program stuck in its start-up.
    if (!qEnvironmentVariableIsSet("PROBE_NEVER_LISTEN")) {
        if (!instance.Listen())
            say(QStringLiteral("no socket: ") + instance.ErrorText());
        else
            say(QStringLiteral("listening"));
    }
    say(QStringLiteral("opened:") + docs.join(QLatin1Char('|')));
    return app.exec();
}
