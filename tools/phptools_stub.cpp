// A stand-in until the PHP tools' own question lands: true (stop) only when no interpreter can
// be found at all.
#include "tools/phptools.h"

#include "documents/syntaxchecker.h"

#include <QFileInfo>
#include <QStandardPaths>

bool AskForPhpExe() {
    const QString php = SyntaxCheckPhpProgram();
    return !QFileInfo(php).isExecutable() && QStandardPaths::findExecutable(php).isEmpty();
}
