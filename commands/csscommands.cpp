#include "commands/csscommands.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/tagdialogs.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "language/cssdeclarations.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/helplookups.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QFileInfo>

namespace {

const QString CssCrLf = QStringLiteral("\r\n");

bool IsStyleSheetType(int DocType) {
    return DocType == dtCSS || DocType == dtSass || DocType == dtLess;
}

// Where a value of the formatting commands goes.
// Where the caret is for the formatting commands: in a rule, in a tag, in server code outside
// every rule (cpCode: no markup may go into it), or elsewhere in the text.
enum TCssPlace { cpElsewhere, cpRule, cpTag, cpCode };

// The caret lies in a rule of a <style> element (or of the sheet itself): server code written
// as a declaration's value ("color: <?= $c ?>") belongs to the rule around it.
bool CaretInStyleRule(TChildForm& Form) {
    const QString& text = Form.CrLfText();
    const int at = Form.Editor()->SelStart();
    if (IsStyleSheetType(Form.DocType))
        return GetCssBlockStart(text, at) > 0;
    const int style =
        int(text.lastIndexOf(QLatin1String("<style"), std::max(0, at - 1), Qt::CaseInsensitive));
    if (style < 0)
        return false;
    const int end = int(text.indexOf(QLatin1String("</style"), style, Qt::CaseInsensitive));
    return (end < 0 || end >= at) && GetCssBlockStart(text, at) > style;
}

TCssPlace CssPlaceAt(TChildForm& Form) {
    QString word;
    const int codeType = Form.GetCodeData(word, false);
    if (codeType == 3)
        return cpRule;
    if (codeType == 1) {
        TTagData tag;
        QStringList params;
        if (ReadCaretTag(Form, tag, params))
            return cpTag;
    }
    // PHP, ASP, Ruby, Smarty and C# islands.
    if (codeType >= 6 && codeType <= 10)
        return CaretInStyleRule(Form) ? cpRule : cpCode;
    return cpElsewhere;
}

// The declarations of the CSS block around the caret, with Name's last value looked up.
bool CaretBlock(TChildForm& Form, TStyleData& Data, QStringList& Lines,
                const QString& Name = QString()) {
    const QString& text = Form.CrLfText();
    Data = TStyleData();
    Data.StyleStart = GetCssBlockStart(text, Form.Editor()->SelStart());
    Data.SearchParam = Name;
    Data.Params = &Lines;
    Lines.clear();
    return Data.StyleStart > 0 && ParseStyleData(text, Data, -1);
}

// The style attribute of the tag at the caret.
QString CaretTagStyle(TChildForm& Form) {
    TTagData tag;
    QStringList params;
    ReadCaretTag(Form, tag, params);
    return AttributeValue(params, QStringLiteral("style"));
}

// A checkable command's state as it was before the trigger flipped it; the state is put back,
// so that only a change that took flips it.
bool CheckedBeforeTrigger(QAction* Action) {
    const bool was = !Action->isChecked();
    Action->setChecked(was);
    return was;
}

QAction* CssAction(const char* Name) {
    TDataActions* actions = DataActions();
    return actions ? actions->Action(QLatin1String(Name)) : nullptr;
}

// ---- Rule lookup commands -------------------------------------------------------------------

void SelectRuleProperties(TChildForm& Form) {
    const TStyleSelectors rules = DocumentCssRules(Form);
    TEasyEdit& e = *Form.Editor();
    if (const TStyleSelector* rule = RuleAtOffset(rules, e.SelStart())) {
        e.SetSelStart(rule->StyleStart);
        e.SetSelLength(rule->StyleEnd - rule->StyleStart - 1);
    }
}

void SelectRule(TChildForm& Form) {
    const TStyleSelectors rules = DocumentCssRules(Form);
    TEasyEdit& e = *Form.Editor();
    if (const TStyleSelector* rule = RuleAtOffset(rules, e.SelStart())) {
        e.SetSelStart(rule->Start - 1);
        e.SetSelLength(rule->StyleEnd - rule->Start + 1);
    }
}

void InsertBraces(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    const TStyleSelectors rules = DocumentCssRules(Form);
    const QPoint old = e.CurrentPosition();
    bool moved = false;
    if (const TStyleSelector* rule = RuleAtOffset(rules, e.SelStart())) {
        e.SetSelStart(rule->StyleEnd);
        moved = true;
    }
    MarkupAuthoring().InsertCssRules(QString(), QString(), moved, true);
    const QPoint now = e.CurrentPosition();
    if (now != old) {
        TCustomEasyEditSource& doc = *e.EditSource();
        doc.PlaceNavigateBackMark(old.y(), old.x(), old, true);
        doc.PlaceNavigateBackMark(now.y(), now.x(), now, true);
    }
    if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(CodeFeatureSets::CssBraces);
}

bool IsCssBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == u'\f';
}

// Where an @import goes in the sheet the caret is in (the document, or the <style> element
// round the caret): after an @charset, the @imports and the comments that open the sheet,
// since a browser ignores an @import after any other rule. Editor offsets; AfterSomething
// tells whether anything stands before that place in the sheet.
int CssImportPlace(TChildForm& Form, bool& AfterSomething) {
    const QString& text = Form.CrLfText();
    int at = 0;
    if (!IsStyleSheetType(Form.DocType)) {
        const int caret = Form.Editor()->SelStart();
        const qsizetype open =
            text.lastIndexOf(QLatin1String("<style"), std::max(0, caret - 1), Qt::CaseInsensitive);
        if (open >= 0) {
            const qsizetype close = text.indexOf(u'>', open);
            if (close >= 0 && close < caret)
                at = int(close) + 1;
        }
        // The line of "<style>" is left to it.
        int i = at;
        while (i < int(text.size()) && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (text.mid(i, 2) == CssCrLf)
            at = i + 2;
        else if (i < int(text.size()) && text[i] == u'\n')
            at = i + 1;
    }
    const int sheetStart = at;
    int place = at;
    const int size = int(text.size());
    for (;;) {
        int i = at;
        while (i < size && IsCssBlank(text[i]))
            ++i;
        if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            at = place = int(end) + 2;
            continue;
        }
        // "@charset" or "@import" as a whole word.
        const QString head = text.mid(i, 8).toLower();
        const auto wordEnds = [&text, size](int At) {
            return At >= size || !(text[At].isLetterOrNumber() || text[At] == u'-');
        };
        const bool statement = (head == QLatin1String("@charset") && wordEnds(i + 8)) ||
                               (head.startsWith(QLatin1String("@import")) && wordEnds(i + 7));
        if (!statement)
            break;
        // The statement runs to its ";" outside quotes and brackets.
        int j = i + 1;
        QChar quote;
        int depth = 0;
        for (; j < size; ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == u'\\')
                    ++j;
                else if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                depth = std::max(0, depth - 1);
            } else if (depth == 0 && (c == u';' || c == u'{' || c == u'}' || c == u'<')) {
                break;
            }
        }
        if (j >= size || text[j] != u';')
            break;
        at = place = j + 1;
    }
    AfterSomething = place > sheetStart;
    return place;
}

void ImportRule(TChildForm& Form) {
    const QString file =
        AskOpenFileName(QStringLiteral("Open"),
                        QStringLiteral("Cascading Style Sheets (*.css)|*.css|All Files (*.*)|*.*"),
                        TLarkwell::AssetsBrowseDir);
    if (file.isEmpty())
        return;
    RememberAssetsFolder(file);
    QString media;
    if (!MarkupAuthoring().EditMediaQuery(media))
        media.clear();
    media = media.trimmed();
    const QString rule =
        QStringLiteral("@import url(\"") + LinkAddressOfPath(MakeRelativeToActiveDocument(file)) +
        QStringLiteral("\")") + (media.isEmpty() ? QString() : u' ' + media) + u';';
    TEasyEdit& e = *Form.Editor();
    bool afterSomething = false;
    const int at = CssImportPlace(Form, afterSomething);
    const QPoint old = e.CurrentPosition();
    // On a line of its own at the top of the sheet; the selection is left alone.
    const QString written = afterSomething ? CssCrLf + rule : rule + CssCrLf;
    ReplaceEditorRange(e, at, 0, written);
    e.SetSelStart(at + int(afterSomething ? written.size() : rule.size()));
    const QPoint now = e.CurrentPosition();
    if (now != old) {
        TCustomEasyEditSource& doc = *e.EditSource();
        doc.PlaceNavigateBackMark(old.y(), old.x(), old, true);
        doc.PlaceNavigateBackMark(now.y(), now.x(), now, true);
    }
}

void MediaRule(TChildForm& Form) {
    QString query;
    if (!MarkupAuthoring().EditMediaQuery(query))
        return;
    // The rule starts and ends a line of its own: never glued to the "}" before it.
    const QString& text = Form.CrLfText();
    TEasyEdit& e = *Form.Editor();
    const int start = e.SelStart();
    const int end = start + e.SelLength();
    const auto blankTo = [&text](int From, int Step) {
        for (int i = From; i >= 0 && i < int(text.size()); i += Step) {
            if (text[i] == u'\n' || text[i] == u'\r')
                return true;
            if (!IsCssBlank(text[i]))
                return false;
        }
        return true;
    };
    const QString before = blankTo(start - 1, -1) ? QString() : CssCrLf;
    const QString after = blankTo(end, 1) ? QString() : CssCrLf;
    SurroundSelection(e, before + QStringLiteral("@media ") + query + QStringLiteral("{\r\n"),
                      QStringLiteral("\r\n}") + after);
}

// ---- Formatting -------------------------------------------------------------------------------

enum TCssFontToggle { ftBold, ftItalic, ftUnderline };

// In a rule or a tag the formatting commands edit CSS: without the CSS editing tools they say
// so instead of doing nothing (outside CSS they wrap markup, which needs no tool).
void SayCssEditingMissing() {
    if (!ServiceProvides(TServiceFeature::CssRules))
        SetStatusText(ServiceFeatureNeed(TServiceFeature::CssRules), true);
}

void FontStyleCommand(TChildForm& Form, TCssFontToggle Style) {
    static const char* const actions[] = {"ActCSSBold", "ActCSSItalic", "ActCSSUnderline"};
    static const char* const properties[] = {"font-weight", "font-style", "text-decoration"};
    static const char* const values[] = {"bold", "italic", "underline"};
    QAction* action = CssAction(actions[Style]);
    const bool checked = action ? CheckedBeforeTrigger(action) : false;
    TMarkupAuthoring& tools = MarkupAuthoring();
    if (Form.DocType == dtMarkdown && Style != ftUnderline) {
        const QString mark = Style == ftBold ? QStringLiteral("**") : QStringLiteral("*");
        tools.SurroundWithMarkup(mark, mark);
        if (action)
            action->setChecked(false);
        return;
    }
    const TCssPlace place = CssPlaceAt(Form);
    if (place == cpCode)
        return;
    if (place != cpElsewhere) {
        const QString property = QLatin1String(properties[Style]);
        const QString value = checked ? QString() : QLatin1String(values[Style]);
        bool done = place == cpRule && tools.SetCssProperty(property, value, false);
        if (!done)
            done = tools.SetTagStyleProperty(property, value);
        if (done && action)
            action->setChecked(!checked);
        if (!done)
            SayCssEditingMissing();
        return;
    }
    const bool shift = CommandShiftHeld();
    switch (Style) {
    case ftBold:
        if (AppSettings.UseStrong || shift)
            tools.SurroundWithMarkup(QStringLiteral("<strong>"), QStringLiteral("</strong>"));
        else
            tools.SurroundWithMarkup(QStringLiteral("<b>"), QStringLiteral("</b>"));
        break;
    case ftItalic:
        if (AppSettings.UseEm || shift)
            tools.SurroundWithMarkup(QStringLiteral("<em>"), QStringLiteral("</em>"));
        else
            tools.SurroundWithMarkup(QStringLiteral("<i>"), QStringLiteral("</i>"));
        break;
    case ftUnderline:
        tools.SurroundWithMarkup(QStringLiteral("<u>"), QStringLiteral("</u>"));
        break;
    }
    if (action)
        action->setChecked(false);
}

void AlignCommand(TChildForm& Form, const char* Name, const QString& Alignment) {
    QAction* action = CssAction(Name);
    const bool checked = action ? CheckedBeforeTrigger(action) : false;
    TMarkupAuthoring& tools = MarkupAuthoring();
    const TCssPlace place = CssPlaceAt(Form);
    if (place == cpCode)
        return;
    if (place != cpElsewhere) {
        const QString property = QStringLiteral("text-align");
        const QString value = checked ? QString() : Alignment;
        bool done = place == cpRule && tools.SetCssProperty(property, value, false);
        if (!done)
            done = tools.SetTagStyleProperty(property, value);
        if (done) {
            if (TDataActions* actions = DataActions())
                actions->RefreshCSSToolbar();
        } else {
            SayCssEditingMissing();
        }
        return;
    }
    const QString element = CommandShiftHeld() ? QStringLiteral("div") : QStringLiteral("p");
    tools.SurroundWithMarkup(u'<' + element + QStringLiteral(" style=\"text-align: ") + Alignment +
                                 QStringLiteral("\">"),
                             QStringLiteral("</") + element + u'>');
    if (action)
        action->setChecked(false);
}

// Sets Property at the caret: in the rule, in the tag's style attribute, or (elsewhere, or
// always outside CSS when TagToo is false) in a span wrapped round the selection.
void ApplyCssValue(TChildForm& Form, const QString& Property, const QString& Value, bool TagToo) {
    TMarkupAuthoring& tools = MarkupAuthoring();
    const TCssPlace place = CssPlaceAt(Form);
    if (place == cpRule)
        tools.SetCssProperty(Property, Value, false);
    else if (place == cpTag && TagToo)
        tools.SetTagStyleProperty(Property, Value);
    else if (place != cpCode)
        tools.WrapInStyledSpan(Property, Value);
}

void ColorCommand(TChildForm& Form, bool Background) {
    TDataActions* actions = DataActions();
    const QString property =
        Background ? QStringLiteral("background-color") : QStringLiteral("color");
    const TCssPlace place = CssPlaceAt(Form);
    // Server code outside a rule takes no span.
    if (place == cpCode)
        return;
    QString color =
        actions ? (Background ? actions->CssBackgroundColor() : actions->CssColor()) : QString();
    // In a rule the picker starts from the value as written, whatever it is ("<?= $c ?>",
    // "var(--c)"): OK on what it shows then leaves that value alone.
    if (place == cpRule) {
        TStyleData data;
        QStringList lines;
        if (CaretBlock(Form, data, lines, property) && data.SearchParamStart > 0)
            color = data.SearchValue;
    }
    QString document, project;
    if (TLarkwell* main = TLarkwell::MainForm()) {
        main->LoadCSSColors(1, document);
        main->LoadCSSColors(2, project);
    }
    if (!MarkupAuthoring().PickCssColor(color, document.split(u'\n', Qt::SkipEmptyParts),
                                        project.split(u'\n', Qt::SkipEmptyParts)))
        return;
    if (actions) {
        if (Background)
            actions->SetCssBackgroundColor(color);
        else
            actions->SetCssColor(color);
    }
    ApplyCssValue(Form, property, color, true);
}

void LineHeightCommand(TChildForm& Form) {
    TDataActions* actions = DataActions();
    QString value = actions ? actions->CssLineHeight() : QString();
    // A line height is most often a bare number ("1.15"): the first unit is none.
    if (!MarkupAuthoring().EditNumValue(value, QStringLiteral("|%|pt|in|pc|mm|cm|px|em|ex")))
        return;
    if (actions)
        actions->SetCssLineHeight(value);
    // A tag's style attribute is not used: the selection is wrapped instead.
    ApplyCssValue(Form, QStringLiteral("line-height"), value, false);
}

void FontCommand(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    const TCssPlace place = CssPlaceAt(Form);
    QString fonts;
    if (place == cpRule) {
        TStyleData data;
        QStringList lines;
        if (CaretBlock(Form, data, lines, QStringLiteral("font-family")))
            fonts = data.SearchValue;
    } else if (place == cpTag) {
        fonts = GetStyleProperty(CaretTagStyle(Form), QStringLiteral("font-family"));
    }
    QString import;
    TMarkupAuthoring& tools = MarkupAuthoring();
    if (!tools.SelectCssFontWithImport(fonts, import))
        return;
    ApplyCssValue(Form, QStringLiteral("font-family"), fonts, true);
    if (import.isEmpty())
        return;
    const QString text = Form.CrLfText();
    TMarkupTag head;
    QString word;
    const bool hasHead = !IsStyleSheetType(Form.DocType) &&
                         FindNextTag(text.toLower(), 1, QStringLiteral("head"), head, false);
    if (Form.GetCodeData(word, false) == 1 || hasHead) {
        const QString link = tools.FontImportToLink(import, UseXhtmlSyntax());
        if (link.isEmpty() || text.contains(link))
            return;
        e.SetSelStart(e.SelStart());
        tools.InsertIntoHead(link, QString());
        return;
    }
    if (text.contains(import))
        return;
    const int caret = e.SelStart();
    ReplaceEditorRange(e, 0, 0, import + QStringLiteral("\r\n"));
    e.SetSelStart(caret + EditorLength(import) + 2);
}

// ---- Value dialogs ----------------------------------------------------------------------------

void BoxCommand(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    TStyleData data;
    QStringList lines;
    CaretBlock(Form, data, lines);
    const int start = data.StyleStart;
    TMarkupAuthoring& tools = MarkupAuthoring();
    // OK without a change writes nothing.
    if (!tools.EditBoxProperties(lines) || lines.isEmpty())
        return;
    InOneUndoStep(*e.EditSource(), [&] {
        // The caret goes back to the block whatever the edits did.
        const auto caretBack = [&e, start] {
            if (start > 0)
                e.SetSelStart(start);
        };
        try {
            for (const QString& line : std::as_const(lines)) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    tools.SetCssProperty(line.left(eq).trimmed(), line.mid(eq + 1).trimmed(),
                                         false);
            }
        } catch (...) {
            caretBack();
            throw;
        }
        caretBack();
    });
}

void GradientCommand(TChildForm& Form) {
    QString word;
    if (Form.GetCodeData(word, false) != 3)
        return;
    TEasyEdit& e = *Form.Editor();
    // The last background-image declaration whose value is a linear gradient (any case).
    const QString text = Form.CrLfText();
    const int blockStart = GetCssBlockStart(text, e.SelStart());
    if (blockStart <= 0)
        return;
    TStyleData data;
    data.StyleStart = blockStart;
    data.SearchParam = QStringLiteral("background-image");
    data.SearchValueMatch = {QStringLiteral("linear-gradient")};
    ParseStyleData(text.toLower(), data, -1);
    const int valueStart = data.SearchValueStart;
    const int valueLength = data.SearchValueLength;
    QString value = valueStart > 0 ? text.mid(valueStart - 1, valueLength) : QString();
    TMarkupAuthoring& tools = MarkupAuthoring();
    if (!tools.EditGradient(value))
        return;
    InOneUndoStep(*e.EditSource(), [&] {
        if (valueStart > 0)
            ReplaceEditorRange(e, valueStart - 1, valueLength, value);
        else
            tools.SetCssProperty(QStringLiteral("background-image"), value, false);
    });
    // After the step: its end puts the caret back without a selection.
    SelectRuleProperties(Form);
}

void TextShadowCommand(TChildForm& Form) {
    QString word;
    if (Form.GetCodeData(word, false) != 3)
        return;
    TStyleData data;
    QStringList lines;
    if (!CaretBlock(Form, data, lines, QStringLiteral("text-shadow")))
        return;
    QString value = data.SearchValue;
    QString style = data.Style;
    SetStyleProperty(style, QStringLiteral("text-shadow"), QString());
    TMarkupAuthoring& tools = MarkupAuthoring();
    if (tools.EditTextShadow(value, style))
        tools.SetCssProperty(QStringLiteral("text-shadow"), value, false);
}

} // namespace

TStyleSelectors DocumentCssRules(TChildForm& Form) {
    TStyleSelectors rules;
    if (IsStyleSheetType(Form.DocType))
        ParseStyleSheet(Form.CrLfText(), AppSettings.CSSSelSeparate, rules);
    else
        ParseStyleBlocks(Form.CrLfText(), AppSettings.CSSSelSeparate, rules);
    return rules;
}

QStringList ConnectCssCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        ConnectDocumentCommand(Actions, &Window, Name, std::move(Run), connected);
    };
    // The rule edits refresh the Inspector, the Code Explorer and the CSS toolbar themselves:
    // the Code Explorer calls them too.
    connect("ActCSSSelector", [](TChildForm&) { MarkupAuthoring().CreateCssRule(); });
    connect("ActCSSDuplicate", [](TChildForm&) { MarkupAuthoring().DuplicateCssRule(); });
    connect("ActCSSDelete", [](TChildForm&) { MarkupAuthoring().DeleteCssRule(); });
    connect("ActCSSBraces", InsertBraces);
    connect("ActCSSImport", ImportRule);
    connect("ActCSSMedia", MediaRule);
    connect("ActCSSSelProp", SelectRuleProperties);
    connect("ActCSSSelSel", SelectRule);
    connect("ActCSSBold", [](TChildForm& F) { FontStyleCommand(F, ftBold); });
    connect("ActCSSItalic", [](TChildForm& F) { FontStyleCommand(F, ftItalic); });
    connect("ActCSSUnderline", [](TChildForm& F) { FontStyleCommand(F, ftUnderline); });
    connect("ActCSSLeft",
            [](TChildForm& F) { AlignCommand(F, "ActCSSLeft", QStringLiteral("left")); });
    connect("ActCSSCenter",
            [](TChildForm& F) { AlignCommand(F, "ActCSSCenter", QStringLiteral("center")); });
    connect("ActCSSRight",
            [](TChildForm& F) { AlignCommand(F, "ActCSSRight", QStringLiteral("right")); });
    connect("ActCSSJustify",
            [](TChildForm& F) { AlignCommand(F, "ActCSSJustify", QStringLiteral("justify")); });
    connect("ActCSSTextColor", [](TChildForm& F) { ColorCommand(F, false); });
    connect("ActCSSBgColor", [](TChildForm& F) { ColorCommand(F, true); });
    connect("ActCSSLine", LineHeightCommand);
    connect("ActCSSFont", FontCommand);
    connect("ActCSSBox", BoxCommand);
    connect("ActCSSGradient", GradientCommand);
    connect("ActCSSTextShadow", TextShadowCommand);
    // Without a document too.
    Actions.ConnectCommand(
        QStringLiteral("ActCSSWizard"), &Window,
        [] {
            QString text;
            if (DocumentTools().ExecNewCSSDocument(text))
                NewDocument(QStringLiteral("*.css"), text, true);
        },
        &connected);
    Actions.ConnectCommand(
        QStringLiteral("ActCSSRef"), &Window, [] { OpenCssReference(QString()); }, &connected);
    return connected;
}
