#include "authoring/authoringtools.h"
#include "authoring/newselector.h"

#include "commands/commandediting.h"
#include "commands/csscommands.h"
#include "commands/dataactions.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "language/cssdeclarations.h"
#include "language/docstylesheets.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

namespace {

const QString CssCrLf = QStringLiteral("\r\n");

// The rules of the active document: the whole text of a style sheet, the <style> elements of
// any other document. Positions are 1-based over the editor's CR LF text.
TStyleSelectors ActiveDocumentCssRules(TChildForm& Form) {
    return DocumentCssRules(Form);
}

// The blanks and tabs a line starts with.
QString CssLineIndent(const QString& Line) {
    int n = 0;
    while (n < Line.size() && (Line[n] == u' ' || Line[n] == u'\t'))
        ++n;
    return Line.left(n);
}

bool IsCssBlankText(QStringView Text) {
    for (const QChar c : Text)
        if (!IsCssFullBlank(c))
            return false;
    return true;
}

// What a declaration's value must begin with to be the one a value replaces, when only
// declarations of the same kind are replaced: the function the value calls
// ("linear-gradient(" of "linear-gradient(red, blue)"), else its first word.
QString CssValueHead(const QString& Value) {
    const QString v = Value.trimmed();
    const qsizetype paren = v.indexOf(u'(');
    qsizetype blank = 0;
    while (blank < v.size() && !IsCssFullBlank(v[blank]))
        ++blank;
    return paren >= 0 && paren < blank ? v.left(paren + 1) : v.left(blank);
}

// Places navigate-back marks at Old and at the caret when the caret is no longer at Old.
void MarkCssCaretMove(TCustomEasyEdit& Edit, QPoint Old) {
    const QPoint now = Edit.CurrentPosition();
    if (now == Old)
        return;
    TCustomEasyEditSource& doc = *Edit.EditSource();
    doc.PlaceNavigateBackMark(Old.y(), Old.x(), Old, true);
    doc.PlaceNavigateBackMark(now.y(), now.x(), now, true);
}

void RefreshCssFeatures(TCodeFeatures Features) {
    if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(Features);
}

// The editor offset of a 1-based position of Text, a file's text with any line breaks.
int CssFileOffset(const QString& Text, int Position) {
    const int index = std::clamp(Position - 1, 0, int(Text.size()));
    return EditorLength(Text.left(index));
}

} // namespace

bool TAuthoringTools::SetCssProperty(const QString& Name, const QString& Value,
                                     bool ReplacePrefixes) {
    TEasyEdit* edit = GetActiveEditor();
    if (!edit)
        return false;
    const QString name = Name.trimmed();
    bool done = false;
    // The value written, selected once the step is closed (closing it puts the caret back).
    int selectFrom = -1;
    InOneUndoStep(*edit->EditSource(), [&] {
        edit->EditSource()->TrimLineEnd(false);
        const QString text = edit->Lines().Text();
        TStyleData data;
        data.StyleStart = GetCssBlockStart(text, edit->SelStart());
        if (data.StyleStart <= 0)
            return;
        data.SearchParam = name.toLower();
        if (ReplacePrefixes && !Value.isEmpty())
            data.SearchValueMatch = {CssValueHead(Value)};
        if (name.isEmpty() || !ParseStyleData(text, data, -1))
            return;
        const bool found = data.SearchParamStart > 0;
        if (Value.isEmpty()) {
            if (!found)
                return;
            // The declaration with the blanks and the line break before its name.
            ReplaceEditorRange(*edit, data.SearchParamStart - 1, data.SearchParamLength, QString());
            done = true;
            return;
        }
        if (found) {
            int at = data.SearchValueStart - 1;
            int length = data.SearchValueLength;
            QString written = Value;
            // An empty value followed by a line break ("name:" ending its line): the value goes
            // before that break, behind the colon.
            if (length == 0) {
                int firstBreak = -1;
                for (int b = at; b > 0 && IsCssFullBlank(text[b - 1]); --b)
                    if (text[b - 1] == u'\n' || text[b - 1] == u'\r')
                        firstBreak = b - 1;
                if (firstBreak > 0) {
                    at = firstBreak;
                    if (!IsCssFullBlank(text[at - 1]))
                        written = u' ' + Value;
                }
            }
            ReplaceEditorRange(*edit, at, length, written);
            selectFrom = at + int(written.size() - Value.size());
            done = true;
            return;
        }
        // A new declaration after the last one (after the "{" when there is none).
        const int at = data.LastParamEnd;
        const int close = data.StyleEnd - 1;
        const QString prefix = data.EndSemiColon ? QString() : QStringLiteral(";");
        const QString declaration = name + QStringLiteral(": ");
        const QString indent = CssLineIndent(edit->Lines().GetStr(edit->CurrentPosition().y()));
        const bool blankInside = IsCssBlankText(QStringView(text).mid(at, close - at));
        QString before;
        QString after;
        int replaced = 0;
        // A declaration on a line of its own ends with its ";", so the next one typed below it
        // keeps the rule whole; a one-line rule follows the way its last declaration ends.
        if (data.Multiline && IsCssBlankText(data.Style)) {
            before = prefix + CssCrLf + indent + GetIndentString() + declaration;
            after = u';' + CssCrLf + indent;
            replaced = close - at;
        } else if (data.Multiline) {
            before = prefix + CssCrLf + indent + declaration;
            after = QStringLiteral(";");
        } else {
            before = prefix + u' ' + declaration;
            after = data.EndSemiColon && at > data.StyleStart ? QStringLiteral("; ")
                                                              : QStringLiteral(" ");
            // Only blanks give way: anything else before the "}" stays.
            replaced = blankInside ? close - at : 0;
        }
        ReplaceEditorRange(*edit, at, replaced, before + Value + after);
        selectFrom = at + EditorLength(before);
        done = true;
    });
    if (selectFrom >= 0) {
        edit->SetSelStart(selectFrom);
        edit->SetSelLength(EditorLength(Value));
    }
    return done;
}

void TAuthoringTools::InsertCssRules(const QString& Selector, const QString& Rule,
                                     bool AfterCurrent, bool AsOneRule) {
    TEasyEdit* edit = GetActiveEditor();
    if (!edit)
        return;
    QStringList selectors;
    if (AsOneRule) {
        selectors << Selector.trimmed();
    } else {
        selectors = Selector.split(u';');
        if (selectors.size() > 1 && selectors.last().trimmed().isEmpty())
            selectors.removeLast();
        for (QString& s : selectors)
            s = s.trimmed();
    }
    const int format = AppSettings.RuleFormat;
    const bool emptyBody = Rule.isEmpty();
    const auto ruleText = [&](const QString& Sel, QString& Head, QString& Tail) {
        Head = (AfterCurrent ? CssCrLf + CssCrLf : CssCrLf) + Sel +
               (format == 2 ? CssCrLf : QStringLiteral(" ")) + u'{' + Rule;
        Tail = QStringLiteral("}");
        if (emptyBody) {
            if (format <= 0) {
                Head += u' ';
                Tail.prepend(u' ');
            } else {
                Head += CssCrLf;
                Tail.prepend(CssCrLf);
            }
        }
    };
    InOneUndoStep(*edit->EditSource(), [&] {
        if (edit->SelAvail())
            edit->ClearSelection();
        QString head, tail;
        for (int i = 0; i < selectors.size(); ++i) {
            ruleText(selectors[i], head, tail);
            if (i + 1 < selectors.size())
                InsertTextAtCaret(*edit, head + tail);
            else
                SurroundSelection(*edit, head, tail);
        }
    });
    if (!emptyBody)
        return;
    const QPoint caret = edit->CurrentPosition();
    if (selectors.last().isEmpty()) {
        // The caret goes where the selector is to be written: before the blank of " {".
        if (format <= 0) {
            const int caretAt = edit->SelStart();
            const int brace =
                caretAt > 0 ? int(edit->Lines().Text().lastIndexOf(u'{', caretAt - 1)) : -1;
            if (brace > 0)
                edit->SetSelStart(brace - 1);
        } else if (caret.y() > 0) {
            edit->SetCurrentPosition(QPoint(caret.x(), caret.y() - 1));
        }
    } else if (format > 0) {
        edit->SetCurrentPosition(
            QPoint(caret.x() + std::max(0, AppSettings.BlockIndent), caret.y()));
    }
}

void TAuthoringTools::CreateCssRule() {
    TChildForm* form = ChildFormManager->ActiveChild();
    TEasyEdit* edit = GetActiveEditor();
    if (!form || !edit)
        return;
    QString selectors;
    bool single = true;
    if (!ShowNewSelector(selectors, single))
        return;
    const QPoint old = edit->CurrentPosition();
    const TStyleSelectors rules = ActiveDocumentCssRules(*form);
    bool after = false;
    if (const TStyleSelector* rule = RuleAtOffset(rules, edit->SelStart())) {
        edit->SetSelStart(rule->StyleEnd);
        after = true;
    }
    InsertCssRules(selectors, QString(), after, single);
    MarkCssCaretMove(*edit, old);
    RefreshCssFeatures(CodeFeatureSets::CssRuleCreated);
}

void TAuthoringTools::DuplicateCssRule() {
    TChildForm* form = ChildFormManager->ActiveChild();
    TEasyEdit* edit = GetActiveEditor();
    if (!form || !edit)
        return;
    QString selectors;
    bool single = true;
    if (!ShowNewSelector(selectors, single))
        return;
    const TStyleSelectors rules = ActiveDocumentCssRules(*form);
    const TStyleSelector* rule = RuleAtOffset(rules, edit->SelStart());
    if (!rule)
        return;
    const QPoint old = edit->CurrentPosition();
    const QString text = edit->Lines().Text();
    const QString body = text.mid(rule->StyleStart, rule->StyleEnd - rule->StyleStart - 1);
    edit->SetSelStart(rule->StyleEnd);
    InsertCssRules(selectors, body, true, single);
    MarkCssCaretMove(*edit, old);
    RefreshCssFeatures(CodeFeatureSets::CssRuleChanged);
}

void TAuthoringTools::DeleteCssRule() {
    TChildForm* form = ChildFormManager->ActiveChild();
    TEasyEdit* edit = GetActiveEditor();
    if (!form || !edit)
        return;
    const TStyleSelectors rules = ActiveDocumentCssRules(*form);
    // One rule goes: the innermost one holding the caret. The entries of a selector list read
    // one per selector share its braces, and a rule holding another one would be cut twice.
    const TStyleSelector* rule = RuleAtOffset(rules, edit->SelStart());
    if (!rule)
        return;
    const int from = std::max(rule->BlankStart, 1) - 1;
    InOneUndoStep(*edit->EditSource(),
                  [&] { ReplaceEditorRange(*edit, from, rule->StyleEnd - from, QString()); });
    RefreshCssFeatures(CodeFeatureSets::CssRuleChanged);
}

bool TAuthoringTools::FindRelatedStyles(QList<TRelatedStyle>& Rules) {
    Rules.clear();
    FRelatedStyles.clear();
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form || !form->Editor())
        return false;
    QString word;
    if (form->GetCodeData(word, false) != 1 || word.isEmpty())
        return false;
    TTagData tag;
    QStringList params;
    if (!ReadCaretTag(*form, tag, params) || tag.TagName.isEmpty())
        return false;
    TStyleSearch search;
    search.DoSearch = true;
    search.sID = AttributeValue(params, QStringLiteral("id"));
    search.sClass = AttributeValue(params, QStringLiteral("class"));
    TCSSItems items;
    const QString file = form->FName.startsWith(u'*') ? QString() : form->FName;
    GetDocumentStyleSelectors(form->CrLfText(), tag.TagName.toLower(), file, FRelatedStyles, search,
                              1, items, false);
    for (const TStyleSelector& rule : FRelatedStyles)
        Rules.append({rule.Name, rule.FileName});
    return true;
}

void TAuthoringTools::OpenRelatedStyle(int Index) {
    if (!GetActiveEditor() || Index < 0 || Index >= int(FRelatedStyles.size()))
        return;
    const TStyleSelector rule = FRelatedStyles[size_t(Index)];
    if (rule.FileName.isEmpty()) {
        JumpToTextPos(*GetActiveEditor(), rule.StyleStart, true);
        return;
    }
    if (!ShowDocumentAtPosition(rule.FileName, 0, 0))
        return;
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form || !SameDocumentFile(form->FName, rule.FileName))
        return;
    // The rule's place was read from the file, whose line breaks may be single characters;
    // the editor counts every break as two.
    const int offset = CssFileOffset(SafeLoadTextFile(rule.FileName), rule.StyleStart + 1);
    JumpToTextPos(*form->Editor(), offset, true);
}
