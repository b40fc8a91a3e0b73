#include "authoring/authoringtools.h"

bool TAuthoringTools::SetCssProperty(const QString& Name, const QString& Value,
                                     bool ReplacePrefixes) {
    return TMarkupAuthoring::SetCssProperty(Name, Value, ReplacePrefixes);
}

void TAuthoringTools::InsertCssRules(const QString& Selector, const QString& Rule,
                                     bool AfterCurrent, bool AsOneRule) {
    TMarkupAuthoring::InsertCssRules(Selector, Rule, AfterCurrent, AsOneRule);
}

void TAuthoringTools::CreateCssRule() {}
void TAuthoringTools::DuplicateCssRule() {}
void TAuthoringTools::DeleteCssRule() {}

bool TAuthoringTools::FindRelatedStyles(QList<TRelatedStyle>& Rules) {
    return TMarkupAuthoring::FindRelatedStyles(Rules);
}

void TAuthoringTools::OpenRelatedStyle(int Index) {
    TMarkupAuthoring::OpenRelatedStyle(Index);
}
