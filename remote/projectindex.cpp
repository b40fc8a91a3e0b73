#include "remote/projectindex.h"

bool LoadProjectForIndex(const QString&, TCodeIndexProject&) {
    return false;
}
QStringList ProjectNamesSorted() {
    return {};
}
