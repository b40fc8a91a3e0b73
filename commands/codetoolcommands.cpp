/*
 * Binds command names to handlers that pass the text of a document to a formatter, minifier or
 * checker. ConnectCodeToolCommands wraps the handlers in document-type filters; most then call
 * DocumentTools() with a reply route, through which the outcome comes back to the form. Prefixing
 * and the CSS check work differently: they have their result within the call, and either edit the
 * document directly or hand rows to the hook in CodeToolHooks. The type predicates decide both
 * whether a command runs and whether the tool is told that the code is embedded in a page.
 */
#include "commands/codetoolcommands.h"

#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "language/cssprefixer.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

void Inform(const QString& Text, QMessageBox::Icon Icon = QMessageBox::Information) {
    AskUser(AppTitle, Text, Icon, QMessageBox::Ok);
}

// The reply goes back to Form, and only while its text is what the tool was given.
TToolReply Route(TToolReplyApplier Applier, TChildForm& Form) {
    return std::make_shared<const TToolReplyRoute>(Applier, &Form);
}

QStringList EditorLines(TChildForm& Form) {
    return Form.Editor()->Lines().ToStringList();
}

// The vendor prefixes added to a style sheet, or to the <style> elements of a page, as one
// undo step that rewrites only the stretch between the first and the last change: the text
// around it, with its bookmarks, stays. A text that needs no prefix is not touched.
void PrefixizeDocument(TChildForm& Form) {
    TCustomEasyEdit& edit = *Form.Editor();
    // Tested before any work, so a read-only document costs no conversion and gets no message.
    if (edit.EditSource()->ReadOnly())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString text = edit.Lines().Text();
    const QString table = ProgramFolder() + QStringLiteral("data/prefixizer.ini");
    const QString colors = ProgramFolder() + QStringLiteral("data/colors.ini");
    QString result;
    if (Form.DocType == dtCSS)
        PrefixizeCss(text, table, colors, result);
    else
        PrefixizeStyleAttributes(text, table, colors, result);
    // The wait cursor has to go before Inform opens its message box, or it would stay over the box
    // until that is closed.
    QApplication::restoreOverrideCursor();
    if (result == text) {
        Inform(QStringLiteral("No property here needs a vendor prefix: nothing was changed."));
        return;
    }
    qsizetype head = 0;
    const qsizetype shorter = std::min(text.size(), result.size());
    while (head < shorter && text[head] == result[head])
        ++head;
    // The tail may not run into the head. When "aa" becomes "aaa", head is 2 and the limit 2 - 2
    // keeps tail at 0, so one "a" is inserted at offset 2. Without the limit tail would reach 2
    // and the length to replace would be -2.
    qsizetype tail = 0;
    while (tail < shorter - head &&
           text[text.size() - 1 - tail] == result[result.size() - 1 - tail])
        ++tail;
    // Never between the two characters of a line break.
    if (head > 0 && text[head - 1] == u'\r')
        --head;
    // The tail's first character is at size - tail; if it is a line feed, it joins the replaced
    // stretch. Shortening head or tail does not alter the result, since both texts agree there and
    // the character is replaced by itself.
    if (tail > 0 && text[text.size() - tail] == u'\n')
        --tail;
    ReplaceEditorRange(edit, int(head), int(text.size() - head - tail),
                       result.mid(head, result.size() - head - tail));
}

// The last argument is true for types other than CSS, Sass and Less, whose CSS sits inside a page.
// The same flag goes to CSScomb and CSSO below.
void FormatCss(TChildForm& Form) {
    DocumentTools().FormatCSSWithPrettier(
        tmFormatWithOptions, Route(TToolReplyApplier::Prettier, Form), EditorLines(Form),
        PrettierCssLanguage(Form.DocType), !IsStyleSheetDocType(Form.DocType));
}

void FormatCssWithCSScomb(TChildForm& Form, int Mode) {
    DocumentTools().FormatCSSWithCSScomb(Mode, Route(TToolReplyApplier::CSSComb, Form),
                                         EditorLines(Form), !IsStyleSheetDocType(Form.DocType));
}

// Sass and Less are compressed by CSScomb in its minify mode; plain CSS and pages go to CSSO.
void CompressCss(TChildForm& Form) {
    if (Form.DocType == dtSass || Form.DocType == dtLess)
        FormatCssWithCSScomb(Form, tmMinify);
    else
        DocumentTools().MinifyCSSWithCSSO(Route(TToolReplyApplier::CSSO, Form), EditorLines(Form),
                                          !IsStyleSheetDocType(Form.DocType));
}

// A false return means the tool was not started, and the message tells the user where the cursor
// has to be. The flag is true when the script is embedded in another type of document.
void MinifyJavaScript(TChildForm& Form) {
    if (!DocumentTools().MinifyJSWithTerser(Route(TToolReplyApplier::Terser, Form),
                                            EditorLines(Form), Form.DocType != dtJavaScript))
        Inform(QStringLiteral("JavaScript minifier only works in JavaScript files or for "
                              "HTML-based files by placing cursor inside the <script> block that "
                              "you would like to minify."));
}

// Unlike the minifier, this call is given no lines, and it gets the document type itself instead
// of a flag.
void LintJavaScript(TChildForm& Form) {
    if (!DocumentTools().LintJavaScriptWithJSHint(
            tmOnDemand, Route(TToolReplyApplier::JSHint, Form), Form.DocType))
        Inform(QStringLiteral("JavaScript syntax checking only works in JavaScript files or for "
                              "HTML-based files by placing cursor inside the <script> block that "
                              "you would like to check."));
}

// The built-in check runs at once on the text as it stands: nothing else is let in between.
void CheckCss(TChildForm& Form) {
    if (!CssCheckDocType(Form.DocType))
        return;
    // The offsets in the results count in this text, so the same one must go to CssCheckRows; line
    // ends of another length would shift the rows' positions.
    const QString& text = Form.CrLfText();
    bool nothing = false;
    const QList<TCssCheckResult> results =
        DocumentTools().ValidateCss(text, AppSettings.CSSSpec, Form.DocType != dtCSS,
                                    ProgramFolder() + QStringLiteral("data/"), nothing);
    // No style blocks at all and blocks without findings are different outcomes: the first is
    // reported here, the second ends below without calling the hook.
    if (nothing) {
        Inform(strNoStyleBlocks);
        return;
    }
    if (results.isEmpty())
        return;
    // Calling an empty std::function throws, so the hook is tested first.
    if (CodeToolHooks().OnShowCssCheck)
        CodeToolHooks().OnShowCssCheck(CssCheckRows(results, text));
}

// The 1-based line and column of a 0-based offset into Text; CR LF, LF and CR each end a line.
void LineAndColumn(const QString& Text, int Offset, int& Line, int& Column) {
    // An offset outside the text is moved to its nearest end, so the result is a position that
    // exists.
    Offset = std::clamp(Offset, 0, int(Text.size()));
    Line = 1;
    int lineStart = 0;
    for (int i = 0; i < Offset; ++i) {
        const QChar c = Text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= Text.size() || Text[i + 1] != u'\n'))) {
            ++Line;
            lineStart = i + 1;
        }
    }
    Column = Offset - lineStart + 1;
}

} // namespace

bool DocTypeHoldsCss(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtCSS:
    case dtPHP:
    case dtASP:
    case dtERuby:
    case dtASPX:
    case dtSass:
    case dtLess:
    case dtTwig:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

// This list is not a subset of the CSS one: dtJavaScript is only here, while dtASP and dtASPX are
// only there. Minifying and linting are skipped for types outside it; formatting JavaScript does
// not ask it.
bool DocTypeHoldsScript(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtJavaScript:
    case dtPHP:
    case dtERuby:
    case dtTwig:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

bool IsStyleSheetDocType(int DocType) {
    return DocType == dtCSS || DocType == dtSass || DocType == dtLess;
}

bool CssCheckDocType(int DocType) {
    return DocTypeHoldsCss(DocType) && DocType != dtSass && DocType != dtLess;
}

QString PrettierCssLanguage(int DocType) {
    if (DocType == dtSass)
        return QStringLiteral("scss");
    if (DocType == dtLess)
        return QStringLiteral("less");
    return QStringLiteral("css");
}

QList<TCssCheckRow> CssCheckRows(const QList<TCssCheckResult>& Results, const QString& Text) {
    QList<TCssCheckRow> rows;
    for (auto result = Results.crbegin(); result != Results.crend(); ++result)
        for (const TCssCheckMessage& message : result->Messages) {
            TCssCheckRow row;
            row.Caption = QStringLiteral("  ") + result->Selector;
            int line = 0;
            int column = 0;
            // The count starts from the beginning of the text for each message, so the cost grows
            // with the number of messages times their offsets.
            LineAndColumn(Text, message.Start, line, column);
            row.Data = QString::number(line) + u';' + QString::number(column);
            row.ImageIndex = message.Type == msgWarning ? 1 : message.Type == msgError ? 2 : -1;
            row.Message = message.Text.trimmed();
            rows << row;
        }
    return rows;
}

TCodeToolHooks& CodeToolHooks() {
    // Made on the first call and returned by reference, so a hook set through this function is the
    // one CheckCss finds.
    static TCodeToolHooks hooks;
    return hooks;
}

namespace {
// The validator's message without its offer to get it.
QString CseNotInstalledText() {
    // Takes the part before the first blank line; a text without one is returned whole.
    return strCseNotFound.section(QStringLiteral("\r\n\r\n"), 0, 0);
}
} // namespace

bool TryLoadCse() {
    // The validator's download is offered through the product's web site; without one (the
    // guide beside the program has no such page) the message says only what is missing.
    const QUrl page = ProductSitePage(QStringLiteral("/cse/"));
    // This comes before the question, so the user is not offered a page that cannot be opened.
    if (page.isEmpty()) {
        AskUser(AppTitle, CseNotInstalledText(), QMessageBox::Information, QMessageBox::Ok);
        return false;
    }
    if (AskUser(AppTitle, strCseNotFound, QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        OpenDesktopUrl(page);
    return false;
}

QStringList ConnectCodeToolCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    // This helper captures by reference, which is fine only because it is used before the function
    // returns; connected collects the names along the way.
    const auto doc = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        ConnectDocumentCommand(Actions, &Window, Name, std::move(Run), connected);
    };
    // The CSS tools need a document that can hold CSS.
    const auto css = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        // The handler runs long after this function has ended, so Run is moved into it; a
        // reference would dangle. Editor() is tested here because the CSS handlers use it without
        // a test of their own.
        doc(Name, [Run = std::move(Run)](TChildForm& F) {
            if (F.Editor() && DocTypeHoldsCss(F.DocType))
                Run(F);
        });
    };
    css("ActCSSFormatter", FormatCss);
    css("ActCSSFormatterLegacyCssComb",
        [](TChildForm& F) { FormatCssWithCSScomb(F, tmFormatWithOptions); });
    css("ActCSSCompress", CompressCss);
    css("ActCSSCompressLegacy", [](TChildForm& F) { FormatCssWithCSScomb(F, tmMinify); });
    css("ActCSSPrefixize", PrefixizeDocument);
    doc("ActJavaScriptFormat", [](TChildForm& F) {
        DocumentTools().FormatJSWithPrettier(tmFormatWithOptions,
                                             Route(TToolReplyApplier::Prettier, F), EditorLines(F),
                                             F.DocType != dtJavaScript);
    });
    doc("ActJavascriptMinify", [](TChildForm& F) {
        if (DocTypeHoldsScript(F.DocType))
            MinifyJavaScript(F);
    });
    doc("ActJavaScriptLint", [](TChildForm& F) {
        if (DocTypeHoldsScript(F.DocType))
            LintJavaScript(F);
    });
    // Connected directly, not through doc, since it only shows a message and uses no document.
    Actions.ConnectCommand(
        QStringLiteral("ActCSSFormatterLegacy"), &Window,
        [] { Inform(QStringLiteral("Deprecated action"), QMessageBox::Critical); }, &connected);
    // Goes through doc, not css, because CheckCss applies its own narrower filter, which leaves
    // out Sass and Less.
    doc("ActCSSValidate", CheckCss);
    ConnectW3ValidatorCommand(
        Actions, Window, "ActCSSW3Valid",
        [](QString& Temp) { DocumentTools().ShowCssW3Validator(Temp); }, connected);
    Actions.ConnectCommand(
        QStringLiteral("ActCseValidator"), &Window, [] { TryLoadCse(); }, &connected);
    return connected;
}
