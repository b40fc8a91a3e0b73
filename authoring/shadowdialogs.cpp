#include "authoring/authoringtools.h"

bool TAuthoringTools::EditTextShadow(QString& Value, const QString& ElementStyle) {
    return TMarkupAuthoring::EditTextShadow(Value, ElementStyle);
}

bool TAuthoringTools::EditGradient(QString& Value) {
    return TMarkupAuthoring::EditGradient(Value);
}
