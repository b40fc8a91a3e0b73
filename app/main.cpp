// Entry point of Corvel PHP: for now the main window alone.
#include "platform/userinterface.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel PHP"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere Works"));
    InstallMessageBoxes();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvel PHP"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
