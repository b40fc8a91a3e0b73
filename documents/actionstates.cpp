/*
 * Works out which menu and toolbar entries suit the current document, and switches them on or off
 * by name. DocumentActionStates is a pure table: it turns the document's state into name and flag
 * pairs and touches no widget. The pairs take effect through SetDocumentActionEnabled, which looks
 * the name up in one registry shared by the whole program. Entries must be registered before that,
 * as unknown names are skipped silently.
 */
#include "documents/actionstates.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QVariant>

namespace {
bool In(int Value, std::initializer_list<int> Set) {
    for (int v : Set)
        if (v == Value)
            return true;
    return false;
}

// One of the two members is set, depending on which Register function made the entry.
struct TRegistered {
    // Not owned: the pointer turns null when the action is deleted, so a stale entry does no harm.
    QPointer<QAction> Action;
    std::function<void(bool)> SetEnabled;
};

QHash<QString, TRegistered>& Registry() {
    // Created on first use, so registering works even during static initialisation.
    static QHash<QString, TRegistered> r;
    return r;
}
} // namespace

bool IsPageDocument(int DocType) {
    return In(DocType, {1, 9, 10, 13, 14, 16, 21});
}

// Names missing from the result are left as they were, not disabled. Without FullCheck that holds
// for everything below the early return.
std::vector<TActionState> DocumentActionStates(const TActionStateInput& In_, bool FullCheck) {
    const bool text = In_.HasText;
    const int dt = In_.DocType;
    std::vector<TActionState> r;
    const auto set = [&r](std::initializer_list<const char*> Names, bool On) {
        for (const char* n : Names)
            r.push_back({n, On});
    };
    set({"ActSpellCheck"}, In(dt, {1, 2, 3, 7, 8, 9, 10, 13, 14, 16, 19, 20, 21, 22}));
    set({"ActSelectAll", "ActDelete", "ActFind", "ActFindNext", "ActFindPrev", "ActReplace",
         "ActFindBrace", "ActGoTo", "ActUnindent", "ActIndent"},
        text);
    set({"ActUndo"}, In_.CanUndo);
    set({"ActRedo"}, In_.CanRedo);
    set({"ActUpperCaseText", "ActLowerCaseText", "ActCapitalize", "ActToggleCase"}, text);
    set({"ActAIModify", "ActAICheck", "ActAIExplain", "ActAISimplify", "ActAIComments"},
        In_.Selection && text);
    set({"ActAddLineBreaks"}, text);
    // It converts the selected HTML: without a selection it would have nothing to write.
    set({"ActPHPConvert"}, In_.Selection && text);
    set({"ActDbgToggleBreak"}, dt == 9);
    set({"ActCSSW3Valid"}, dt == 3);
    // Types 19 and 20 are left out on purpose of the sets using this: for 19, ActCSSValidate and
    // ActCSSPrefixize are off, while ActCSSCompress and ActCSSFormatter are on.
    const bool cssA = In(dt, {1, 3, 9, 10, 13, 14, 16, 21, 22});
    set({"ActCSSValidate"}, cssA);
    // Sass and Less sheets are compressed by the formatter that reads their syntax.
    set({"ActCSSCompress"}, cssA || In(dt, {19, 20}));
    set({"ActCSSFormatter", "ActCSSFormatterLegacy", "ActCSSFormatterLegacyCssComb",
         "ActCSSCompressLegacy"},
        In(dt, {1, 3, 9, 10, 13, 14, 16, 19, 20, 21, 22}));
    set({"ActCSSPrefixize"}, cssA);
    if (!FullCheck)
        return r;

    // CodeType and DocType are numbered separately, so 3 in one is not 3 in the other. With
    // DocType 1 and CodeType 3, css is true and html false: ActCSSBraces and ActCSSBold are on,
    // ActHTMLBreak is off.
    const int ct = In_.CodeType;
    // Not the same set as html: 2 and 5 count only here, 4 only there. So code type 4 allows
    // ActHTMLBreak but not ActDeleteTag.
    const bool tag = In(ct, {1, 2, 5, 6, 7, 9});
    const bool html = In(ct, {1, 4, 6, 7, 9});
    const bool css = ct == 3;
    // Goes by the document, not the code type: headings, lists, bold and italic stay on in type 23
    // whatever CodeType says.
    const bool md = dt == 23;
    // These types get both comment actions even when CodeType is in neither list.
    const bool scriptDoc = In(dt, {6, 17, 18});
    set({"ActBraceSelectText"}, In_.BracketPairValid);
    set({"ActCopy", "ActCut"}, In_.WordAtCaret);
    // The Selection submenu is left to the document's presence: its items (Block Select Mode,
    // Select Content...) work without a selection, so greying it for want of one would hide them.
    set({"ActBlockComment"}, In(ct, {1, 2, 3, 4, 5, 6, 8, 9, 10}) || scriptDoc);
    set({"ActLineComment"}, In(ct, {4, 6, 8, 10}) || scriptDoc);
    // Help for a name: the HTML, CSS and JavaScript references and the PHP manual.
    set({"ActHelpCode"}, text && In(ct, {1, 3, 4, 6, 7, 9}));
    set({"cmdTidy", "TidyTasksList"}, In(dt, {1, 9, 10, 13, 14}));
    set({"ActDeleteTag", "ActSelectTag", "ActSelectContent", "ActSelectTagBlock"}, text && tag);
    set({"MenuDoctype", "ActHTMLSSLink", "ActHTMLStyle"}, html);
    set({"ActUpperTag", "ActLowerTag", "ActUpperTagName", "ActLowerTagName"}, text && tag);
    set({"MenuEncoding", "ActHTMLBreak", "ActHTMLImage", "ActHTMLLink", "ActHTMLLine",
         "ActHTMLList", "ActHTMLUserMetaVar", "ActHTMLMetaRef", "ActHTMLMetaViewport",
         "ActHTMLSysMetaVar"},
        html);
    set({"ActHTMLUList", "ActHTMLOList"}, html || md);
    set({"ActHTMLTable",     "ActHTMLCell",     "ActHTMLRow",       "ActHTMLCellTd",
         "ActHTMLParagraph", "ActHTMLSupScr",   "ActHTMLSubScr",    "ActHTMLBig",
         "ActHTMLSmall",     "ActHTMLFrameset", "ActHTMLFrame",     "ActHTMLBase",
         "ActHTMLNoframes",  "ActHTMLIFrame",   "ActHTMLForm",      "ActHTMLTextBox",
         "ActHTMLTextArea",  "ActHTMLCheckBox", "ActHTMLRadioButt", "ActHTMLListBox",
         "ActHTMLButton",    "ActHTMLFmImage",  "ActHTMLHidden"},
        html);
    set({"ActH1", "ActH2", "ActH3", "ActH4", "ActH5", "ActH6"}, html || md);
    set({"ActHTMLChar", "ActHTMLSpace"}, html);
    set({"MenuTables", "MenuForms", "MenuFrames", "MenuMeta"}, html);
    set({"MenuHeading"}, html || md);
    set({"ActScript", "ActNoscript"}, html);
    // Its link and script tags go into a page's head: a style sheet or a script file has none,
    // and the tags would end up as its first line.
    r.push_back({"ActJSLibrary", IsPageDocument(dt),
                 "Only in a page: the library's tags go into its head"});
    // A script file holds the script itself: no script block goes into it.
    set({"ActJavaScript"}, html && !In(dt, {4, 5}));
    set({"ActCSSSelProp", "ActCSSSelSel", "ActCSSBraces", "ActCSSSelector", "ActCSSImport",
         "ActCSSMedia", "ActCSSDuplicate", "ActCSSDelete"},
        css);
    set({"ActCSSParagraph"}, html || css);
    set({"ActCSSBold", "ActCSSItalic"}, html || css || md);
    set({"ActCSSUnderline", "ActCSSCenter", "ActCSSLeft", "ActCSSRight", "ActCSSJustify",
         "ActCSSTextColor", "ActCSSBgColor", "ActCSSLine", "ActCSSFont"},
        html || css);
    set({"ActCSSBox", "ActCSSGradient", "ActCSSTextShadow", "edCSSFont", "edCSSFontSize"}, css);
    set({"ListCSSFont", "ListCSSFontSize", "MenuCSSFont", "ListCssCommonStyles",
         "MenuCSSLineHeight"},
        html || css);
    set({"ActTabReopenClosed"}, In_.ClosedTabs);
    return r;
}

void RegisterDocumentAction(const QString& Name, QAction* Action) {
    // Registering a name again replaces the earlier entry, including one made by
    // RegisterDocumentItem.
    Registry()[Name] = {Action, nullptr};
}

void RegisterDocumentItem(const QString& Name, std::function<void(bool Enabled)> SetEnabled) {
    // For entries that are not a QAction; DocumentAction returns null for them.
    Registry()[Name] = {nullptr, std::move(SetEnabled)};
}

QAction* DocumentAction(const QString& Name) {
    const auto it = Registry().constFind(Name);
    // Null has three causes: an unknown name, an entry registered with a function, or an action
    // deleted since.
    return it == Registry().constEnd() ? nullptr : it->Action.data();
}

void SetDocumentActionEnabled(const QString& Name, bool Enabled) {
    const auto it = Registry().constFind(Name);
    if (it == Registry().constEnd())
        return;
    // A deleted action falls through to SetEnabled, which is empty for such an entry, so nothing
    // happens.
    if (it->Action)
        it->Action->setEnabled(Enabled);
    else if (it->SetEnabled)
        it->SetEnabled(Enabled);
}

void SetDocumentActionEnabled(const QString& Name, bool Enabled, const QString& Reason) {
    SetDocumentActionEnabled(Name, Enabled);
    // Only a QAction can show the reason; an entry registered with a function is just switched.
    // Enabling passes an empty reason, which brings the original tips back.
    if (QAction* a = DocumentAction(Name))
        ShowGreyedReason(a, Enabled ? QString() : Reason);
}

void ShowGreyedReason(QAction* Action, const QString& Reason) {
    const char* const toolTip = "corvelToolTip";
    const char* const statusTip = "corvelStatusTip";
    // The original tips are saved once, on the first call, so an action's own tips must be set
    // before that. An empty tip counts as saved too, since only a property never set is invalid.
    if (!Action->property(toolTip).isValid()) {
        Action->setProperty(toolTip, Action->toolTip());
        Action->setProperty(statusTip, Action->statusTip());
    }
    if (Reason.isEmpty()) {
        Action->setToolTip(Action->property(toolTip).toString());
        Action->setStatusTip(Action->property(statusTip).toString());
        return;
    }
    // Built from the saved tip, not the shown one, so repeated calls do not pile up: "Paste"
    // becomes "Paste (No text)", and a second reason replaces the first.
    Action->setToolTip(Action->property(toolTip).toString() + QStringLiteral(" (") + Reason + u')');
    Action->setStatusTip(Reason);
}

bool DocumentActionChecked(const QString& Name) {
    QAction* a = DocumentAction(Name);
    // A name without a live action counts as unchecked.
    return a && a->isChecked();
}

void ClearDocumentActions() {
    // Drops the entries only; the actions themselves are not deleted.
    Registry().clear();
}
