#include "plugins/precompiler.h"

QString PrecompilePluginScript(const QString& Source, const QString&, int) {
    return Source;
}
