#pragma once
// The two-field input dialog: two related texts asked for at once (an auto-replace rule, a web
// link).
#include <QString>

class QWidget;

// Caption and the two labels with their values; OK gives both edited values and true, Cancel
// false with the values as they were.
bool InputQuery2(QWidget* Owner, const QString& Caption, const QString& Label1, QString& Value1,
                 const QString& Label2, QString& Value2);
