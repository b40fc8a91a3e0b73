#include "authoring/authoringtools.h"

bool TAuthoringTools::EditParagraphCss(QStringList& Declarations) {
    return TMarkupAuthoring::EditParagraphCss(Declarations);
}

bool TAuthoringTools::EditMediaQuery(QString& Query) {
    return TMarkupAuthoring::EditMediaQuery(Query);
}
