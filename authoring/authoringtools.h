#pragma once
// The HTML and CSS authoring tools behind the markup and CSS commands, the CSS toolbar, the
// Code Explorer's rule commands and the Inspector: the edits of the head, the tag at the caret,
// the page's DOCTYPE and encoding (htmlediting.cpp), and of the CSS rule or style block at the
// caret, new, duplicated and deleted rules and the rules related to a tag (cssediting.cpp).
// Every operation works on the active document's editor and changes it in one undo step.
#include "commands/authoring.h"
#include "language/stylesheet.h"

#include <functional>

class TAuthoringTools : public TMarkupAuthoring {
public:
    bool Provides(TServiceFeature Feature) const override;

    // ---- the tag dialogs (tagdialogentries.cpp and the dialogs' files)
    int ShowTagDialog(TTagDialog Dialog, const TGetAppData& Data, TSetAppData& Result) override;

    // ---- HTML (htmlediting.cpp)
    void InsertIntoHead(const QString& Before, const QString& After) override;
    void WrapLinesInList(const QString& ListOpen, const QString& ItemOpen, const QString& ItemClose,
                         const QString& ListClose) override;
    void ApplyTagAttributes(const QString& TagText, const QString& RemoveNames,
                            bool KeepCaret) override;
    void ApplyTagAttributesAndContent(const QString& TagText, const QString& RemoveNames,
                                      const QString& Content) override;
    void SetDoctype(const QString& Declaration) override;
    void SetCharset(const QString& Charset) override;
    // After SetDoctype changed the declaration: the program reloads what follows the
    // document's markup specification (the Language Browser).
    std::function<void()> OnDoctypeChanged;

    // ---- CSS (cssediting.cpp)
    // The declaration changed is the last one of that name; with ReplacePrefixes only one whose
    // value begins as Value does (the same function, as "linear-gradient(", else the same first
    // word), so that a property written once per kind of value keeps its other declarations.
    // The value written is selected.
    bool SetCssProperty(const QString& Name, const QString& Value, bool ReplacePrefixes) override;
    // Each rule starts on a new line, laid out as "RuleFormat" says; AfterCurrent (the caret was
    // put after the current rule) leaves a blank line before it. Without AsOneRule Selector is
    // a list ending in ";" with one rule per item. The caret ends in the last rule.
    void InsertCssRules(const QString& Selector, const QString& Rule, bool AfterCurrent,
                        bool AsOneRule) override;
    // Create and Duplicate ask the New Selector wizard; Delete takes the innermost rule holding
    // the caret, with the blanks before it.
    void CreateCssRule() override;
    void DuplicateCssRule() override;
    void DeleteCssRule() override;
    bool FindRelatedStyles(QList<TRelatedStyle>& Rules) override;
    void OpenRelatedStyle(int Index) override;

    // ---- the CSS value dialogs (editvaluedialog, boxdialog, paragraphdialog, colorpicker,
    // fontdialog, shadowdialogs)
    bool EditNumValue(QString& Value, const QString& Units) override;
    bool EditNumValueMode(QString& Value, int Mode, const QString& Units) override;
    bool EditBoxProperties(QStringList& Declarations) override;
    bool EditBoxShadow(QString& Value) override;
    bool EditParagraphCss(QStringList& Declarations) override;
    bool EditMediaQuery(QString& Query) override;
    bool PickCssColor(QString& Color, const QStringList& DocumentColors,
                      const QStringList& ProjectColors) override;
    bool SelectCssFontWithImport(QString& Fonts, QString& ImportCode) override;
    bool SelectCssFont(QString& Fonts) override;
    // The import line as <link href="..." rel="stylesheet" type="text/css"> (" />" with Xhtml).
    QString FontImportToLink(const QString& Import, bool Xhtml) override;
    bool EditTextShadow(QString& Value, const QString& ElementStyle) override;
    bool EditGradient(QString& Value) override;

private:
    // The rules FindRelatedStyles found last, for OpenRelatedStyle.
    TStyleSelectors FRelatedStyles;
};
