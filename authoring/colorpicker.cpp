#include "authoring/authoringtools.h"

bool TAuthoringTools::PickCssColor(QString& Color, const QStringList& DocumentColors,
                                   const QStringList& ProjectColors) {
    return TMarkupAuthoring::PickCssColor(Color, DocumentColors, ProjectColors);
}
