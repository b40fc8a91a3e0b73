#include "authoring/authoringtools.h"

bool TAuthoringTools::EditBoxProperties(QStringList& Declarations) {
    return TMarkupAuthoring::EditBoxProperties(Declarations);
}

bool TAuthoringTools::EditBoxShadow(QString& Value) {
    return TMarkupAuthoring::EditBoxShadow(Value);
}
