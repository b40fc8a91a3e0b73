#include "authoring/authoringtools.h"

bool TAuthoringTools::SelectCssFontWithImport(QString& Fonts, QString& ImportCode) {
    return TMarkupAuthoring::SelectCssFontWithImport(Fonts, ImportCode);
}

bool TAuthoringTools::SelectCssFont(QString& Fonts) {
    return TMarkupAuthoring::SelectCssFont(Fonts);
}
