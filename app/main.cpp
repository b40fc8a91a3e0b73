// Entry point of Corvel PHP: for now the main window alone.
#include "foundation/myunicode.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    // A save past the file size limit must fail and keep the old file, not end the program.
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel PHP"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere Works"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvel PHP"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
