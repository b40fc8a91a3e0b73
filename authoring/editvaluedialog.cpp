#include "authoring/authoringtools.h"

bool TAuthoringTools::EditNumValue(QString& Value, const QString& Units) {
    return TMarkupAuthoring::EditNumValue(Value, Units);
}

bool TAuthoringTools::EditNumValueMode(QString& Value, int Mode, const QString& Units) {
    return TMarkupAuthoring::EditNumValueMode(Value, Mode, Units);
}
