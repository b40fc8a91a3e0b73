// Entry point of Corvel PHP: the main window with its document area. Each file named on the
// command line, handed over by a later start or dropped on the window opens as a document tab.
#include "app/program.h"
#include "platform/desktopprocs.h"
#include "shell/constants.h"
#include "shell/singleinstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    // "--help" and "--version" answer on the terminal before anything else: no display is
    // needed, and no setting, socket or file of the user's is touched.
    switch (CommandLineRequest(params)) {
    case crHelp:
        std::fputs(CommandLineUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case crVersion:
        std::fputs((AppTitle + u' ' + GetVersionString() + u'\n').toLocal8Bit().constData(),
                   stdout);
        return 0;
    case crRun:
        break;
    }
    TProgram::BeforeApplication(true, params);
    QApplication app(argc, argv);
    // The toolkit has taken its own options out by now: whatever option is left is ours. One the
    // program does not know (a switch in capitals among them) changes nothing; the terminal is
    // told, in case it was meant as a file's name.
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& unknown : UnknownCommandLineOptions(arguments))
        std::fprintf(stderr,
                     "corvel-php: ignoring the unknown option \"%s\"\n"
                     "See \"corvel-php --help\" for the options it takes, or start \"corvel-php "
                     "-- %s\" to open a file of that name.\n",
                     unknown.toLocal8Bit().constData(), unknown.toLocal8Bit().constData());
    TProgram program(arguments);
    if (program.HandedOver())
        return 0;
    program.Show();
    return program.Exec();
}
