#pragma once
// Texts in the tests' failure messages as text, not as code units. One definition for every
// test file of the executable that prints them.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}
