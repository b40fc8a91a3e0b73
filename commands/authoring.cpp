/*
 * Holds the base behaviour of two replaceable service objects, one for markup authoring and one
 * for the document tools. The base authoring object can already insert markup and edit the tag
 * around the caret; many other methods do nothing and report false, empty or cancelled. Attribute
 * edits parse the tag afresh, replace one range of the editor's text and select what was written.
 * Each service is reached through an accessor that yields an object even when none was set, and
 * the setters announce a swap. Replies of external tools travel through a route that remembers the
 * form and its text revision.
 */
#include "commands/authoring.h"

#include "commands/commandediting.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringsu.h"
#include "language/cssdeclarations.h"
#include "language/markuptags.h"
#include "shell/globalsettings.h"
#include "shell/spellchecker.h"

namespace {

// Markup as the tag-case setting writes it.
QString WithTagCase(const QString& Text) {
    // With the setting off the text passes through unchanged; it is not turned to lower case.
    return AppSettings.UpperCaseTags ? ChangeTagCase(Text, true, AppSettings.UpperCaseTagNames)
                                     : Text;
}

// The tag around the caret of the active editor, parsed with one attribute located. It points
// into itself (the tag data's attribute list): made in place, never copied.
struct TCaretTag {
    TCaretTag() = default;
    TCaretTag(const TCaretTag&) = delete;
    TCaretTag& operator=(const TCaretTag&) = delete;
    TEasyEdit* Edit = nullptr;
    QString Text;
    QStringList Params;
    TTagData Tag;
};

// False without an editor, or when the caret is in no tag or the tag does not parse.
bool ParseCaretTag(const QString& Attribute, TCaretTag& Out) {
    // Fills Out step by step, so after a false return its fields may be partly set and must not be
    // used. The positions in Out.Tag belong to the copy in Out.Text and no longer fit the editor
    // once its text is changed.
    Out.Edit = GetActiveEditor();
    if (!Out.Edit)
        return false;
    Out.Text = Out.Edit->Lines().Text();
    const int start = GetTagStartAt(Out.Text, Out.Edit->SelStart());
    if (start <= 0)
        return false;
    Out.Tag.TagStart = start;
    Out.Tag.SearchParam = Attribute.toLower();
    Out.Tag.Params = &Out.Params;
    return ParseTagData(Out.Text, Out.Tag) && Out.Tag.TagEnd > 0;
}

// Made at the first call, so it does not depend on the order in which static objects of other
// files are built. The pointer itself is returned by reference so that the setter can swap the
// object.
std::unique_ptr<TMarkupAuthoring>& AuthoringObject() {
    static std::unique_ptr<TMarkupAuthoring> object = std::make_unique<TMarkupAuthoring>();
    return object;
}

std::unique_ptr<TDocumentTools>& ToolsObject() {
    static std::unique_ptr<TDocumentTools> object = std::make_unique<TDocumentTools>();
    return object;
}

} // namespace

QString TagDialogName(TTagDialog Dialog) {
    // Must stay in the order of TTagDialog, as the enum value is the index: 0 gives "Link", 3
    // gives "Line", 21 gives "MetaRefresh". A value outside the list gives an empty string.
    static const char* const names[] = {
        "Link",    "Image",    "FormImage",  "Line",       "List",     "Table",
        "Cell",    "Form",     "TextBox",    "TextArea",   "CheckBox", "RadioButton",
        "ListBox", "Button",   "Hidden",     "Frameset",   "Frame",    "Base",
        "Iframe",  "UserMeta", "SystemMeta", "MetaRefresh"};
    const int i = int(Dialog);
    return i >= 0 && i < int(std::size(names)) ? QLatin1String(names[i]) : QString();
}

// ---- the markup authoring tools: what stands in until they come ------------------------------

TMarkupAuthoring::~TMarkupAuthoring() = default;

// Answers no for every feature, even though insertion and attribute editing below do work.
bool TMarkupAuthoring::Provides(TServiceFeature) const {
    return false;
}

// A caller sees the same result as from a dialog the person cancelled, and the data it passed in
// is left as it was.
int TMarkupAuthoring::ShowTagDialog(TTagDialog, const TGetAppData&, TSetAppData&) {
    return tdrCancel;
}

// The caret step has to come before the insertion, because the text goes in where the caret then
// stands. The tag-case setting is applied here, so callers pass their markup as it is.
void TMarkupAuthoring::InsertMarkup(const QString& Text) {
    if (TEasyEdit* edit = GetActiveEditor())
        CaretOutOfTag(*edit);
    InsertTextAtCaret(WithTagCase(Text));
}

void TMarkupAuthoring::SurroundWithMarkup(const QString& Open, const QString& Close) {
    if (TEasyEdit* edit = GetActiveEditor())
        CaretOutOfTag(*edit);
    SurroundSelection(WithTagCase(Open), WithTagCase(Close));
}

void TMarkupAuthoring::InsertIntoHead(const QString&, const QString&) {}

// Turns each selected line into one item: with "<ul>", "<li>", "</li>" and "</ul>", the lines "a"
// and " b" become "<ul>", "<li>a</li>", "<li>b</li>" and "</ul>" on lines of their own. The tag
// case is applied to the joined text in InsertMarkup, so tags inside the selected lines pass
// through it as well.
void TMarkupAuthoring::WrapLinesInList(const QString& ListOpen, const QString& ItemOpen,
                                       const QString& ItemClose, const QString& ListClose) {
    TEasyEdit* edit = GetActiveEditor();
    if (!edit)
        return;
    const QString crlf = QStringLiteral("\r\n");
    if (!edit->SelAvail()) {
        // One empty item, the caret in it.
        SurroundWithMarkup(ListOpen + crlf + ItemOpen, ItemClose + crlf + ListClose);
        return;
    }
    // An empty ListOpen or ListClose adds no line, so the result has no blank line at that end.
    QStringList lines;
    if (!ListOpen.isEmpty())
        lines << ListOpen;
    for (const QString& line : SplitAtLineBreaks(edit->GetSelText()))
        lines << ItemOpen + line.trimmed() + ItemClose;
    if (!ListClose.isEmpty())
        lines << ListClose;
    InsertMarkup(lines.join(crlf));
}

void TMarkupAuthoring::WrapInStyledSpan(const QString& Property, const QString& Value) {
    if (!GetActiveEditor())
        return;
    // The style attribute stands in double quotes, so those in the value become single ones:
    // font-family with "Open Sans", Arial gives style="font-family: 'Open Sans', Arial". The
    // replacement works on a copy, as Value is const.
    SurroundWithMarkup(QStringLiteral("<span style=\"") + Property + QStringLiteral(": ") +
                           QString(Value).replace(u'"', u'\'') + QStringLiteral("\">"),
                       QStringLiteral("</span>"));
}

void TMarkupAuthoring::ApplyTagAttributes(const QString&, const QString&, bool) {}

void TMarkupAuthoring::ApplyTagAttributesAndContent(const QString&, const QString&,
                                                    const QString&) {}

namespace {

// Whether the attribute Name written as Old reads as New does (both as written in the page):
// the same text once the character references are read, the keywords of type and method in
// any letter case.
bool SameAttributeValue(const QString& Name, const QString& Old, const QString& New) {
    // For type, "TEXT" and "text" are the same value; for an attribute such as id, "Main" and
    // "main" are different ones.
    const QString old = PageText(Old);
    const QString now = PageText(New);
    static const QStringList keywords = {QStringLiteral("type"), QStringLiteral("method")};
    return old == now ||
           (keywords.contains(Name.toLower()) && old.compare(now, Qt::CaseInsensitive) == 0);
}

} // namespace

// Tries its cases in a fixed order: remove, rename, change an attribute that is there, add a new
// one. False means only that no tag could be parsed at the caret; true also covers the cases where
// nothing had to change. At most one range is replaced per call, so the parsed positions are still
// right when they are used.
bool TMarkupAuthoring::SetTagAttribute(const QString& Name, const QString& Value, int Flags) {
    TCaretTag caret;
    if (!ParseCaretTag(Name, caret))
        return false;
    TEasyEdit* edit = caret.Edit;
    const QString& text = caret.Text;
    const TTagData& tag = caret.Tag;
    const int start = tag.TagStart;
    // Offsets below count from 0; the tag data's from 1.
    const auto select = [edit](int At, const QString& Written) {
        edit->SetSelStart(At);
        edit->SetSelLength(int(Written.size()));
    };
    // Stands before the rename, so an empty Value without tafKeepEmpty cannot wipe out the tag's
    // name. Removing an attribute that is not there counts as success.
    if (Value.isEmpty() && !(Flags & tafKeepEmpty)) {
        // Removed with the blanks before its name.
        if (tag.SearchValueStart > 0) {
            // In <a id="x"> the blank is at position 3 and the quoted value at 7 with length 3, so
            // from is 2 and the length is 7 - 1 + 3 - 2 = 7, which takes the blank, the name and
            // the value and leaves <a>.
            const int from = tag.SearchParamStart - 1;
            ReplaceEditorRange(*edit, from, tag.SearchValueStart - 1 + tag.SearchValueLength - from,
                               QString());
        }
        return true;
    }
    if (Flags & tafRenameTag) {
        // TagStart is the position of "<" counted from 1, which is the offset of the name's first
        // letter counted from 0; no correction is needed. Only this tag is renamed, not a closing
        // tag that pairs with it.
        ReplaceEditorRange(*edit, start, int(tag.TagName.size()), Value);
        select(start, Value);
        return true;
    }
    // A double quote would end the value early.
    const QString written = QString(Value).replace(u'"', QLatin1String("&quot;"));
    const bool boolean = (Flags & tafBoolean) != 0;
    // A position above 0 means the attribute was found, with a value or bare.
    if (tag.SearchValueStart > 0) {
        // A Boolean attribute that is there stays in the page's form: "required" alone is
        // what required="required" says.
        if (boolean || (tag.SearchBare && Value.compare(tag.SearchParam, Qt::CaseInsensitive) == 0))
            return true;
        // A value the page reads there already stays as written: its quotes, its character
        // references, the letter case of a keyword.
        if (!tag.SearchBare && SameAttributeValue(Name, tag.SearchValue, Value))
            return true;
        // A bare name gets its value put in right behind it. In <input type> that is offset 11,
        // and the selection starts at 13, past the equals sign and the quote.
        if (tag.SearchBare) {
            ReplaceEditorRange(*edit, tag.SearchValueStart - 1, 0,
                               QStringLiteral("=\"") + written + u'"');
            select(tag.SearchValueStart + 1, written);
            return true;
        }
        // The range takes in the old quotes, so new ones are written with the value; an unquoted
        // value becomes quoted this way. SearchValueStart, counted from 1, is then the offset just
        // behind the opening quote.
        ReplaceEditorRange(*edit, tag.SearchValueStart - 1, tag.SearchValueLength,
                           u'"' + written + u'"');
        select(tag.SearchValueStart, written);
        return true;
    }
    // Added before the ">" that ends the tag, or before its "/>" or " />".
    int at = tag.TagEnd - 1;
    // In <br /> the ">" is at offset 5; the slash moves at to 4 and the blank to 3, so a class
    // attribute gives <br class="x" />. Without these steps it would land between the slash and
    // the ">".
    if (at > 0 && text[at - 1] == u'/') {
        --at;
        if (at > 0 && text[at - 1] == u' ')
            --at;
    }
    // With UpperCaseTagNames on, the attribute's name stays as the caller gave it even though tags
    // are written in upper case.
    const QString name =
        AppSettings.UpperCaseTags && !AppSettings.UpperCaseTagNames ? Name.toUpper() : Name;
    // Outside XHTML the name alone is the whole attribute and Value is not written. With XHTML
    // syntax the code goes on to the name="value" form below.
    if (boolean && !UseXhtmlSyntax()) {
        ReplaceEditorRange(*edit, at, 0, u' ' + name);
        select(at + 1, name);
        return true;
    }
    ReplaceEditorRange(*edit, at, 0, u' ' + name + QStringLiteral("=\"") + written + u'"');
    // The 3 skips the blank before the name and the equals sign and quote after it: added at
    // offset 3, "class" has its value at 3 + 5 + 3 = 11.
    select(at + int(name.size()) + 3, written);
    return true;
}

// Reads the whole style attribute, changes one property in that text and writes the attribute
// back, so the other declarations go through SetStyleProperty with it. The tag is parsed twice,
// here and in SetTagAttribute; the text does not change in between.
bool TMarkupAuthoring::SetTagStyleProperty(const QString& Name, const QString& Value) {
    TCaretTag caret;
    if (!ParseCaretTag(QStringLiteral("style"), caret))
        return false;
    QString style = caret.Tag.SearchValue;
    SetStyleProperty(style, Name, Value);
    // The attribute's value stands in double quotes.
    return SetTagAttribute(QStringLiteral("style"), style.replace(u'"', u'\''), 0);
}

// False tells the caller that no property was set.
bool TMarkupAuthoring::SetCssProperty(const QString&, const QString&, bool) {
    return false;
}

void TMarkupAuthoring::InsertCssRules(const QString&, const QString&, bool, bool) {}
void TMarkupAuthoring::CreateCssRule() {}
void TMarkupAuthoring::DuplicateCssRule() {}
void TMarkupAuthoring::DeleteCssRule() {}
bool TMarkupAuthoring::FindRelatedStyles(QList<TRelatedStyle>& Rules) {
    // Emptied even though nothing is searched, so the caller cannot go on with rules from an
    // earlier call.
    Rules.clear();
    return false;
}
void TMarkupAuthoring::OpenRelatedStyle(int) {}
void TMarkupAuthoring::SetDoctype(const QString&) {}
void TMarkupAuthoring::SetCharset(const QString&) {}

QString TMarkupAuthoring::FontImportToLink(const QString&, bool) {
    return QString();
}

// This and the editing methods after it return false and leave the arguments passed by reference
// untouched, so a caller keeps the value it had.
bool TMarkupAuthoring::EditParagraphCss(QStringList&) {
    return false;
}

bool TMarkupAuthoring::PickCssColor(QString&, const QStringList&, const QStringList&) {
    return false;
}

bool TMarkupAuthoring::SelectCssFontWithImport(QString&, QString&) {
    return false;
}

bool TMarkupAuthoring::EditTextShadow(QString&, const QString&) {
    return false;
}

bool TMarkupAuthoring::EditGradient(QString&) {
    return false;
}

bool TMarkupAuthoring::EditBoxProperties(QStringList&) {
    return false;
}

bool TMarkupAuthoring::EditMediaQuery(QString&) {
    return false;
}

bool TMarkupAuthoring::EditNumValue(QString&, const QString&) {
    return false;
}

bool TMarkupAuthoring::EditNumValueMode(QString&, int, const QString&) {
    return false;
}

bool TMarkupAuthoring::SelectCssFont(QString&) {
    return false;
}

bool TMarkupAuthoring::EditBoxShadow(QString&) {
    return false;
}

// The reference is good only until the next SetMarkupAuthoring, which destroys the object behind
// it; fetch it anew instead of keeping it.
TMarkupAuthoring& MarkupAuthoring() {
    return *AuthoringObject();
}

// Takes ownership. Null puts the base object back, so MarkupAuthoring() can always be
// dereferenced. The swap comes before the notice, so whoever asks for the service in response gets
// the new object.
void SetMarkupAuthoring(std::unique_ptr<TMarkupAuthoring> Value) {
    AuthoringObject() = Value ? std::move(Value) : std::make_unique<TMarkupAuthoring>();
    NoteServicesChanged();
}

// ---- the document tools ------------------------------------------------------------------------

TDocumentTools::~TDocumentTools() = default;

bool TDocumentTools::Provides(TServiceFeature) const {
    return false;
}

void TDocumentTools::FormatHtml(const QStringList&) {}
void TDocumentTools::ShowHtmlValidator(QString&) {}
void TDocumentTools::ShowSpecialCharacters() {}

bool TDocumentTools::ExecNewHTMLDocument(QString&) {
    return false;
}

bool TDocumentTools::ExecNewCSSDocument(QString&) {
    return false;
}

bool TDocumentTools::ExecMetaViewport(QString&, bool) {
    return false;
}

void TDocumentTools::CheckPhpSyntax() {}
void TDocumentTools::FormatActivePhpDocument() {}
bool TDocumentTools::PickServerVariable(const QString&, QString&) {
    return false;
}
bool TDocumentTools::InsertJsLibrary(QString&) {
    return false;
}
void TDocumentTools::ConfigureTidy() {}
QString TDocumentTools::DefaultTidyProfile() {
    return QString();
}
QStringList TDocumentTools::TidyTasks() {
    return {};
}
void TDocumentTools::RunTidy(const QString&) {}
void TDocumentTools::RefreshTidyTasksList() {}
void TDocumentTools::CheckSpelling(TCustomEasyEdit&) {}
// Unlike its neighbours this does real work without a replacement object: the word goes to the
// program's spell checker, whose answer is returned.
bool TDocumentTools::AddWordToDictionary(const QString& Word) {
    return ProgramSpellChecker().AddWord(Word);
}
// The formatters, minifiers and the linter here ignore the TToolReply they are given, so no reply
// ever comes from the base object and a caller must not wait for one.
void TDocumentTools::FormatCSSWithPrettier(int, TToolReply, const QStringList&, const QString&,
                                           bool) {}
void TDocumentTools::FormatCSSWithCSScomb(int, TToolReply, const QStringList&, bool) {}
void TDocumentTools::MinifyCSSWithCSSO(TToolReply, const QStringList&, bool) {}
void TDocumentTools::FormatJSWithPrettier(int, TToolReply, const QStringList&, bool) {}
bool TDocumentTools::MinifyJSWithTerser(TToolReply, const QStringList&, bool) {
    return false;
}
bool TDocumentTools::LintJavaScriptWithJSHint(int, TToolReply, int) {
    return false;
}
void TDocumentTools::ProcessPrettierResults(const QString&, const QString&) {}
void TDocumentTools::ProcessCSSCombResults(const QString&, const QString&) {}
void TDocumentTools::ProcessCSSOResults(const QString&, const QString&) {}
void TDocumentTools::ProcessTerserResults(const QString&, const QString&) {}
void TDocumentTools::ShowJSHintResults(const QString&) {}
QList<TCssCheckResult> TDocumentTools::ValidateCss(const QString&, const QString&, bool,
                                                   const QString&, bool& NothingToCheck) {
    // Set on every call, so the caller does not read a value left over from before.
    NothingToCheck = false;
    return {};
}
void TDocumentTools::ShowCssW3Validator(QString&) {}

// The revision is taken when the route is made, so make it before the tool starts on the text.
// Without a form or an editor it is 0.
TToolReplyRoute::TToolReplyRoute(TToolReplyApplier Applier, TChildForm* Form)
    : FApplier(Applier), FForm(Form),
      FRevision(Form && Form->Editor() ? Form->Editor()->Lines().Revision() : 0) {}

// Gives the form without looking at its state, and may be null. Code about to change the text
// needs Target() instead.
TChildForm* TToolReplyRoute::Form() const {
    return FForm.data();
}

// The form only if the reply still fits it: null when the form is gone or closed, has no editor,
// or its text has another revision than at the start. This keeps a late reply from replacing what
// was typed in the meantime.
TChildForm* TToolReplyRoute::Target() const {
    TChildForm* form = FForm.data();
    if (!form || form->FlagClosed || !form->Editor() ||
        form->Editor()->Lines().Revision() != FRevision)
        return nullptr;
    return form;
}

// Hands the reply to the tools object in place now, which may not be the one that was there when
// the tool was started. Target() is not consulted here, so the check for changed text is left to
// the receiving side.
void TToolReplyRoute::Reply(const QString& Text, const QString& Context) const {
    TDocumentTools& tools = DocumentTools();
    switch (FApplier) {
    case TToolReplyApplier::Prettier:
        tools.ProcessPrettierResults(Text, Context);
        break;
    case TToolReplyApplier::CSSComb:
        tools.ProcessCSSCombResults(Text, Context);
        break;
    case TToolReplyApplier::CSSO:
        tools.ProcessCSSOResults(Text, Context);
        break;
    case TToolReplyApplier::Terser:
        tools.ProcessTerserResults(Text, Context);
        break;
    case TToolReplyApplier::JSHint:
        // Context is dropped here, since the JSHint results are shown from the text alone.
        tools.ShowJSHintResults(Text);
        break;
    case TToolReplyApplier::HTMLBeautify:
        // The HTML formatter's reply is applied by the tools themselves.
        break;
    }
}

TDocumentTools& DocumentTools() {
    return *ToolsObject();
}

// Works as SetMarkupAuthoring does: null restores the base tools, the old object is destroyed, and
// references from DocumentTools() taken earlier become invalid.
void SetDocumentTools(std::unique_ptr<TDocumentTools> Value) {
    ToolsObject() = Value ? std::move(Value) : std::make_unique<TDocumentTools>();
    NoteServicesChanged();
}
