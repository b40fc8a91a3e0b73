#pragma once
// Texts and bytes in the tests' failure messages as text, not as lists of code units.
#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QByteArray& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}
