// Entry point of Corvel PHP: the main window with its document area. Each file named on the
// command line, handed over by a later start or dropped on the window opens as a document tab.
#include "app/program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    TProgram::BeforeApplication();
    QApplication app(argc, argv);
    TProgram program(QApplication::arguments().mid(1));
    if (program.HandedOver())
        return 0;
    program.Show();
    return program.Exec();
}
