/*
 * Supplies the handlers behind the script, PHP, AI, spelling and Tidy actions, together with the
 * functions that build the text they write. ConnectScriptCommands ties action names to handlers
 * once. When an action runs, a document handler gets the child form, collects choices from a
 * dialog or the settings, passes them to a builder and writes the result at the caret or round the
 * selection. The builders work from their parameters alone and touch no editor, so the handlers
 * are the place where settings, document type and caret position are read.
 */
#include "commands/scriptcommands.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/userprompts.h"
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/model/easyparser.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/stringsu.h"
#include "platform/userinterface.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString Quote = QStringLiteral("\"");

// The comparison is exact, and no form is passed in: the answer follows the document that
// GetDocumentDoctype looks at, not a form the caller holds.
bool IsHtml5Document() {
    return GetDocumentDoctype() == QLatin1String("HTML 5");
}

void InformUser(const QString& Text, QMessageBox::Icon Icon = QMessageBox::Information) {
    AskUser(AppTitle, Text, Icon, QMessageBox::Ok);
}

void InsertScriptFile(TChildForm& Form) {
    const bool svg = Form.DocType == dtSVG;
    const bool html5 = IsHtml5Document();
    // Tested before the file dialog opens, so with Shift held no file is asked for and the
    // remembered folder stays as it was.
    if (CommandShiftHeld()) {
        InsertTextAtCaret(*Form.Editor(), BareScriptTag(html5));
        return;
    }
    const QString file = AskOpenFileName(
        QStringLiteral("Open"),
        QStringLiteral("All Script Files (*.js;*.vbs;*.vb)|*.js;*.vbs;*.vb|JavaScript "
                       "(*.js)|*.js|VBScript (*.vbs;*.vb)|*.vbs;*.vb|All Files|*.*"),
        TLarkwell::AssetsBrowseDir);
    // An empty name means no file was chosen. Leaving here keeps the remembered folder and the
    // document unchanged.
    if (file.isEmpty())
        return;
    RememberAssetsFolder(file);
    // No built-in file-type group holds VBScript: the dialog's own VBScript extensions say it,
    // so that such a file is never written as a script of another language.
    int fileType = GetDocTypeForFile(file);
    // Lower case lets "Page.VBS" match too. QFileInfo::suffix gives only the part after the last
    // dot, so "menu.min.vbs" yields "vbs".
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (fileType == 0 && (suffix == QLatin1String("vbs") || suffix == QLatin1String("vb")))
        fileType = dtVBScript;
    // The order of the nested calls matters: the path is first made relative, then turned into a
    // link address, then prepared as attribute text. ScriptFileTag puts what it receives between
    // quotes unchanged, so the preparation has to be finished before the call.
    const QString tag = ScriptFileTag(
        AttributeText(LinkAddressOfPath(MakeRelativeToActiveDocument(file))), fileType, svg, html5);
    InsertTextAtCaret(*Form.Editor(), tag);
}

// Asks until the name holds something other than spaces. A blank name brings a warning and the
// question again, while cancelling the question is the way out that writes nothing.
void InsertJavaScriptFunction(TChildForm& Form) {
    QString name;
    for (;;) {
        if (!InputValue(FNJS, FNName, name))
            return;
        if (!name.trimmed().isEmpty())
            break;
        InformUser(NoFnName, QMessageBox::Warning);
    }
    InsertTextAtCaret(*Form.Editor(),
                      QStringLiteral("function ") + name + QStringLiteral("()\r\n{\r\n\r\n}"));
}

// Two outcomes of an accepted picker are told apart by the name. With "HTTP_HOST" picked,
// $_SERVER["HTTP_HOST"] goes in at the caret; with no name, the selection itself becomes the key
// between the same quotes and brackets. A picker that returns false changes nothing.
void InsertServerVariable(TChildForm& Form) {
    QString name;
    if (!DocumentTools().PickServerVariable(strPHPVarTitle, name))
        return;
    if (!name.isEmpty())
        InsertTextAtCaret(*Form.Editor(),
                          QStringLiteral("$_SERVER[\"") + name + QStringLiteral("\"]"));
    else
        SurroundSelection(*Form.Editor(), QStringLiteral("$_SERVER[\""), QStringLiteral("\"]"));
}

// Tells the PHP commands whether the caret stands in HTML, in which case their statements need a
// PHP tag round them to be run as code. GetCodeData's value 1 is the one taken as HTML.
bool HtmlCodeAtCaret(TChildForm& Form) {
    return Form.GetCodeData() == 1;
}

void ConvertHtmlToPhp(TChildForm& Form) {
    // The command converts the selected HTML: with none there is nothing to write, and an
    // empty statement at the caret would land in the middle of whatever stands there.
    if (!Form.Editor()->SelAvail())
        return;
    TfmConvertHTML dialog(TLarkwell::MainForm());
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    TEasyEdit& e = *Form.Editor();
    // The arguments are worked out before the call, so the selected text is read and converted
    // while it still stands in the editor; then the same range is overwritten. The PHPTag setting
    // goes in as LongTag and counts only when the caret is in HTML.
    ReplaceEditorRange(e, e.SelStart(), e.SelLength(),
                       HtmlToPhpText(e.GetSelText(), dialog.rbEcho->isChecked(),
                                     dialog.rbLine->isChecked(), HtmlCodeAtCaret(Form),
                                     AppSettings.PHPTag));
}

void OpenPhpReference() {
    const QString location = PhpReferenceLocation(AppSettings.PHPDoc);
    if (location.isEmpty())
        return;
    // A local path has to go through fromLocalFile: parsed as a plain URL, "C:/manual/index.html"
    // would have "C" as its scheme. The prefix test ignores case, as the one in
    // PhpReferenceLocation does.
    OpenDesktopUrl(location.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                       ? QUrl(location)
                       : QUrl::fromLocalFile(location));
}

// Runs the default profile when there is one. Otherwise it offers the configuration and stops
// after it: a profile set up there is not run until the command is chosen again.
void RunDefaultTidyTask() {
    const QString profile = DocumentTools().DefaultTidyProfile();
    if (!profile.isEmpty()) {
        DocumentTools().RunTidy(profile);
        return;
    }
    if (AskUser(Caption_Tidy, strTidyNoDefaultTask, QMessageBox::Information,
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    DocumentTools().ConfigureTidy();
    DocumentTools().RefreshTidyTasksList();
}

} // namespace

// With "js/a.js" as a JavaScript file, an HTML 5 page gets <script src="js/a.js"></script>, while
// an SVG document gets <script href="js/a.js" type="text/javascript"></script> even if Html5 is
// true. RelativePath is not escaped here; the caller passes it ready for a quoted attribute.
QString ScriptFileTag(const QString& RelativePath, int FileDocType, bool Svg, bool Html5) {
    QString tag = (Svg ? QStringLiteral("<script href=") : QStringLiteral("<script src=")) + Quote +
                  RelativePath + Quote;
    // VBScript is tested before the HTML 5 rule because its type can never be left out: a script
    // element without a type is read as JavaScript.
    if (FileDocType == dtVBScript)
        tag += QStringLiteral(" type=\"text/vbscript\"");
    else if (!Html5 || Svg)
        tag += FileDocType == dtJavaScript ? QStringLiteral(" type=\"text/javascript\"")
                                           : QStringLiteral(" type=\"\"");
    return tag + QStringLiteral("></script>");
}

QString BareScriptTag(bool Html5) {
    return QStringLiteral("<script src=\"\"") +
           (Html5 ? QStringLiteral(">") : QStringLiteral(" type=\"\">"));
}

// The first flag that is true wins, in the order Svg, Html5, Xhtml, so an SVG document gets its
// CDATA form whatever the other two say. The CDATA marks let an XML parser take "<" and "&" in the
// script as plain text, and they sit inside script comments so that the script engine skips them.
void JavaScriptBlockTexts(bool Svg, bool Html5, bool Xhtml, QString& Open, QString& Close) {
    const QString typed = QStringLiteral("<script type=\"text/javascript\">\r\n");
    if (Svg) {
        Open = typed + QStringLiteral("// <![CDATA[");
        Close = QStringLiteral("// ]]>\r\n</script>");
    } else if (Html5) {
        Open = QStringLiteral("<script>");
        Close = QStringLiteral("</script>");
    } else if (Xhtml) {
        Open = typed + QStringLiteral("/*<![CDATA[*/");
        Close = QStringLiteral("/*]]>*/\r\n</script>");
    } else {
        Open = typed + QStringLiteral("<!--");
        Close = QStringLiteral("//-->\r\n</script>");
    }
    // Added for the four forms alike. The break after Open is needed for more than looks: without
    // it, the first line of the script would belong to the "//" comment of the SVG form. In HTML
    // 5, a selected "x" ends up as <script>, x and </script> on three lines.
    Open += QStringLiteral("\r\n");
    Close.prepend(QStringLiteral("\r\n"));
}

// The short form is recognised only where PHP's short_open_tag option is on; the long form does
// not depend on it.
QString PhpOpenTag(bool LongTag) {
    return LongTag ? QStringLiteral("<?php") : QStringLiteral("<?");
}

// With Require, HtmlCode and LongTag true, a selected config.php becomes <?php
// require("config.php"); ?>. The space after the opening tag is part of the syntax, since
// "<?phprequire" is not a long PHP tag.
void IncludeTexts(bool Require, bool HtmlCode, bool LongTag, QString& Open, QString& Close) {
    Open = (Require ? QStringLiteral("require(") : QStringLiteral("include(")) + Quote;
    Close = Quote + QStringLiteral(");");
    if (HtmlCode) {
        Open.prepend(PhpOpenTag(LongTag) + u' ');
        Close += QStringLiteral(" ?>");
    }
}

QString HtmlToPhpText(const QString& Text, bool Echo, bool EachLine, bool HtmlCode, bool LongTag) {
    const QString word = Echo ? QStringLiteral("echo") : QStringLiteral("print");
    // Escaping comes before the quotes and newline escapes below are added. Those are PHP syntax,
    // and escaping them as well would turn them into part of the printed text.
    QString text = EscapePhpString(Text);
    if (EachLine) {
        // "\r\n" is the first alternative so that a Windows line break counts once; otherwise it
        // would be matched as two breaks and give an extra statement.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        // Closes the running string and opens the next statement. With echo, the lines a and b
        // become echo "a\n"; and echo "b"; once the outer quotes are added below. A text that ends
        // in a line break therefore ends in an echo of an empty string. Qt reads a backslash in
        // the replacement as a capture only before a digit, so "\n" stays as written.
        text.replace(lineBreak, QStringLiteral("\\n\";\r\n") + word + QStringLiteral(" \""));
    }
    text = word + QStringLiteral(" \"") + text + QStringLiteral("\";");
    if (HtmlCode)
        text = PhpOpenTag(LongTag) + u' ' + text + QStringLiteral(" ?>");
    return text;
}

// "/docs/php" and "/docs/php/" both give "/docs/php/index.html". A blank setting comes back empty,
// which OpenPhpReference takes as nothing to open.
QString PhpReferenceLocation(const QString& PHPDoc) {
    QString location = PHPDoc.trimmed();
    if (location.isEmpty() || location.toLower().startsWith(QLatin1String("http")) ||
        QFileInfo(location).suffix().toLower() == QLatin1String("chm"))
        return location;
    if (!location.endsWith(u'/'))
        location += u'/';
    return location + QStringLiteral("index.html");
}

TfmConvertHTML::TfmConvertHTML(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmConvertHTML"));
    setWindowTitle(QStringLiteral("HTML to PHP"));
    auto* method = new QGroupBox(QStringLiteral("Method"), this);
    // Radio buttons exclude each other among those with the same parent. The two group boxes as
    // parents are what keeps the method and the style separate choices.
    rbPrint = new QRadioButton(QStringLiteral("Use &PRINT"), method);
    rbEcho = new QRadioButton(QStringLiteral("Use &ECHO"), method);
    auto* methodLayout = new QVBoxLayout(method);
    methodLayout->addWidget(rbPrint);
    methodLayout->addWidget(rbEcho);
    auto* style = new QGroupBox(QStringLiteral("Style"), this);
    rbBlock = new QRadioButton(QStringLiteral("Output whole &block"), style);
    rbLine = new QRadioButton(QStringLiteral("Output each &line"), style);
    auto* styleLayout = new QVBoxLayout(style);
    styleLayout->addWidget(rbBlock);
    styleLayout->addWidget(rbLine);
    // The dialog is built anew for each conversion, so it opens with print and whole block, not
    // with the previous choice.
    rbPrint->setChecked(true);
    rbBlock->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* groups = new QHBoxLayout;
    groups->addWidget(method);
    groups->addWidget(style);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);
}

QStringList ConnectScriptCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    // These helpers capture by reference and live only as long as this call. The handlers handed
    // to them run much later, so they must hold their own copies of what they use.
    const auto doc = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        ConnectDocumentCommand(Actions, &Window, Name, std::move(Run), connected);
    };
    // For commands that take no document: the handler gets no form and must not count on one being
    // open.
    const auto any = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QLatin1String(Name), &Window, std::move(Run), &connected);
    };
    // Before and After are copied into the handler because the arguments are temporaries at the
    // call. The texts are thus fixed at connection, which suits only those that depend on no
    // setting.
    const auto wrap = [&](const char* Name, const QString& Before, const QString& After) {
        doc(Name,
            [Before, After](TChildForm& F) { SurroundSelection(*F.Editor(), Before, After); });
    };

    // ---- scripts ----
    doc("ActScript", InsertScriptFile);
    doc("ActJavaScript", [](TChildForm& F) {
        // A script file holds the script itself: no HTML goes into it.
        if (F.DocType == dtJavaScript || F.DocType == dtVBScript)
            return;
        QString open;
        QString close;
        JavaScriptBlockTexts(F.DocType == dtSVG, IsHtml5Document(), UseXhtmlSyntax(), open, close);
        MarkupAuthoring().SurroundWithMarkup(open, close);
    });
    doc("ActNoscript", [](TChildForm&) {
        MarkupAuthoring().SurroundWithMarkup(QStringLiteral("<noscript>\r\n"),
                                             QStringLiteral("\r\n</noscript>"));
    });
    doc("ActFunJS", InsertJavaScriptFunction);
    doc("ActScriptAlert", [](TChildForm& F) {
        // A statement that already ends after the selection ("a + b|;") keeps its one ";".
        TCustomEasyEdit& e = *F.Editor();
        const QString text = e.Lines().Text();
        const int end = e.SelStart() + e.SelLength();
        // The bounds test comes first because a selection may reach the end of the text, where
        // there is no next character. In "msg;" with msg selected, end is 3 and text[3] is the
        // semicolon, so only the closing quote and bracket are added.
        const bool semicolon = end < text.size() && text[end] == u';';
        SurroundSelection(e, QStringLiteral("alert(\""),
                          semicolon ? QStringLiteral("\")") : QStringLiteral("\");"));
    });
    wrap("ActScriptConfirm", QStringLiteral("confirm(\""), QStringLiteral("\")"));
    wrap("ActScriptPrompt", QStringLiteral("prompt(\""), QStringLiteral("\", \"\")"));
    // No quotes are added, unlike in the neighbouring commands: the selection stays a script
    // expression.
    wrap("ActDocWrite", QStringLiteral("document.write("), QStringLiteral(")"));
    doc("ActJSLibrary", [](TChildForm& F) {
        // Greyed outside pages; a shortcut still lands here.
        if (!IsPageDocument(F.DocType))
            return;
        QString snippet;
        if (DocumentTools().InsertJsLibrary(snippet))
            MarkupAuthoring().InsertIntoHead(snippet, QString());
    });

    // ---- PHP ----
    doc("ActPHPTag", [](TChildForm& F) {
        // The setting is read when the command runs, so a change of PHPTag takes effect without
        // connecting again.
        SurroundSelection(*F.Editor(), PhpOpenTag(AppSettings.PHPTag) + u' ',
                          QStringLiteral(" ?>"));
    });
    wrap("ActPHPOutput", QStringLiteral("<?= "), QStringLiteral(" ?>"));
    doc("ActPHPBlock", [](TChildForm& F) {
        SurroundSelection(*F.Editor(), PhpOpenTag(AppSettings.PHPTag) + QStringLiteral("\r\n"),
                          QStringLiteral("\r\n?>"));
    });
    doc("ActPHPVar", InsertServerVariable);
    for (const bool require : {false, true})
        doc(require ? "ActPHPRequire" : "ActPHPInclude", [require](TChildForm& F) {
            QString open;
            QString close;
            IncludeTexts(require, HtmlCodeAtCaret(F), AppSettings.PHPTag, open, close);
            SurroundSelection(*F.Editor(), open, close);
        });
    doc("ActPHPConvert", ConvertHtmlToPhp);
    any("ActPHPDoc", OpenPhpReference);
    doc("ActPHPSyntaxCheck", [](TChildForm&) { DocumentTools().CheckPhpSyntax(); });
    doc("ActPHPFormat", [](TChildForm&) { DocumentTools().FormatActivePhpDocument(); });
    any("ActPHPFormatLegacy",
        [] { InformUser(QStringLiteral("Deprecated action"), QMessageBox::Critical); });

    // ---- AI and the coding agents ----
    const struct {
        const char* Name;
        int Kind;
    } prompts[] = {{"ActAIAsk", 0},     {"ActAIWrite", 1},   {"ActAIModify", 2},
                   {"ActAICheck", 3},   {"ActAIExplain", 4}, {"ActAISimplify", 5},
                   {"ActAIComments", 6}};
    // The kind is copied into each handler, since the table is a local array that is gone when the
    // handlers run.
    for (const auto& p : prompts)
        any(p.Name, [kind = p.Kind] { Assistants().ShowAIPromptDialog(kind); });
    any("ActAICodex", [] { Assistants().OpenCodexSession(); });
    any("ActAIClaudeCode", [] { Assistants().OpenClaudeCodeSession(); });
    any("ActAITools", [] { Assistants().ShowAISettings(); });
    // Without such an action, neither handler nor check mark is set up. The mark is the reverse of
    // the setting: when AIEnableTools goes from true to false, the action becomes checked.
    if (QAction* a = Actions.Action(QStringLiteral("ActAIToolsDisable"))) {
        any("ActAIToolsDisable", [a] {
            AppSettings.AIEnableTools = !AppSettings.AIEnableTools;
            a->setChecked(!AppSettings.AIEnableTools);
        });
        a->setChecked(!AppSettings.AIEnableTools);
    }

    // ---- spelling ----
    doc("ActSpellCheck", [](TChildForm& F) { DocumentTools().CheckSpelling(*F.Editor()); });
    doc("ActSpellAddWord", [](TChildForm& F) {
        TEasyEdit& e = *F.Editor();
        // The order keeps the dictionary untouched without a selection. If the word is not added,
        // the open documents are not checked again.
        if (!e.SelAvail() || !DocumentTools().AddWordToDictionary(e.SelText()))
            return;
        // The live spelling of every open document checks its words again, whatever its
        // language: each highlighter tells the documents it colours.
        QSet<TCustomEasyParser*> parsers;
        // Documents can share a highlighter, and the set makes sure each is notified once. An
        // editor without one is passed over.
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            if (TCustomEasyParser* p = ChildFormManager->GetChild(i)->Editor()->Parser())
                parsers.insert(p);
        for (TCustomEasyParser* p : std::as_const(parsers))
            p->NotifyChanged();
    });
    if (QAction* a = Actions.Action(QStringLiteral("ActAutoSpellCheck"))) {
        any("ActAutoSpellCheck", [a] {
            AppSettings.SpellAutoCheck = !AppSettings.SpellAutoCheck;
            a->setChecked(AppSettings.SpellAutoCheck);
            RefreshAllEditors();
        });
        // Shows the stored setting from the start; the handler above updates the mark only after a
        // click.
        a->setChecked(AppSettings.SpellAutoCheck);
    }

    // ---- HTML Tidy ----
    any("ActTidyConfig", [] {
        DocumentTools().ConfigureTidy();
        DocumentTools().RefreshTidyTasksList();
    });
    any("ActTidyRun", RunDefaultTidyTask);
    return connected;
}
