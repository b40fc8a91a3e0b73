#include "foundation/stringprocs.h"

QString UpperFirstChar(const QString& s)
{
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1);
}

