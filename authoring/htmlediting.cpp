#include "authoring/authoringtools.h"

bool TAuthoringTools::Provides(TServiceFeature Feature) const {
    return Feature == TServiceFeature::MarkupTools || Feature == TServiceFeature::CssRules;
}

void TAuthoringTools::InsertIntoHead(const QString& Before, const QString& After) {
    TMarkupAuthoring::InsertIntoHead(Before, After);
}

void TAuthoringTools::WrapLinesInList(const QString& ListOpen, const QString& ItemOpen,
                                      const QString& ItemClose, const QString& ListClose) {
    TMarkupAuthoring::WrapLinesInList(ListOpen, ItemOpen, ItemClose, ListClose);
}

void TAuthoringTools::ApplyTagAttributes(const QString& TagText, const QString& RemoveNames,
                                         bool KeepCaret) {
    TMarkupAuthoring::ApplyTagAttributes(TagText, RemoveNames, KeepCaret);
}

void TAuthoringTools::ApplyTagAttributesAndContent(const QString& TagText,
                                                   const QString& RemoveNames,
                                                   const QString& Content) {
    TMarkupAuthoring::ApplyTagAttributesAndContent(TagText, RemoveNames, Content);
}

void TAuthoringTools::SetDoctype(const QString& Declaration) {
    TMarkupAuthoring::SetDoctype(Declaration);
}

void TAuthoringTools::SetCharset(const QString& Charset) {
    TMarkupAuthoring::SetCharset(Charset);
}
