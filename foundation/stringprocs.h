#pragma once
// String and pattern helpers shared by the whole program.
#include <QString>

// Upper-cases the first character, leaves the rest as it is.
QString UpperFirstChar(const QString& s);

