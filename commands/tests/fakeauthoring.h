/*
 * Overrides the two service interfaces the commands talk to, so that a test can run a command,
 * read back what it asked for and decide the outcome itself. A test fills the public fields first,
 * runs the command, then compares Calls. In the authoring class a call goes through Record, which
 * makes its text fit on one line, and then takes its result from a field, from DialogAnswers or
 * from DialogValues. The tools class writes its lines directly, except for the JavaScript tools,
 * which share Tool and also leave their reply routes behind. Nothing here resets the fields or the
 * records, so they last as long as the object does.
 */
#pragma once
// A recording stand-in for the authoring tools and the document tools: markup insertions and
// wrappings go into the active editor through the active-editor helpers, as the program's own
// stand-ins do, and every call is recorded as one line of text ("Name(argument|argument)") for
// the tests to compare. The tag dialogs answer from a queue, the value dialogs from a table of
// answers by name (none: cancelled). With ApplyCss the CSS property calls really edit the block
// around the caret, so that undo steps can be checked.
#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "language/cssdeclarations.h"

#include <QHash>
#include <QList>
#include <QStringList>

// Only InsertMarkup, SurroundWithMarkup and, with ApplyCss on, SetCssProperty change the document.
// The other overrides record and answer, so a test of those checks the arguments and not the text
// in the editor.
class TFakeAuthoring : public TMarkupAuthoring {
public:
    // A fake serves every feature: the commands it stands behind are enabled.
    bool Provides(TServiceFeature) const override { return true; }
    // An answer queued with only its Data set still counts as cancelled, because Code starts as
    // tdrCancel; a test that wants acceptance must set both.
    struct TDialogAnswer {
        int Code = tdrCancel;
        TSetAppData Data;
    };
    // Keeps the complete request, since the recorded line shows only the dialog, the mode or
    // "edit", and sData.
    struct TDialogRequest {
        TTagDialog Dialog;
        TGetAppData Data;
    };

    // Lines are appended in the order of the calls and never cleared here, so a test with several
    // steps sees those of the earlier steps too.
    QStringList Calls;
    // Used up from the front, one for each ShowTagDialog; once the queue is empty, further dialogs
    // are cancelled.
    QList<TDialogAnswer> DialogAnswers;
    QList<TDialogRequest> DialogRequests;
    // Value dialogs by name: the values they answer with (in/out values in order).
    QHash<QString, QStringList> DialogValues;
    // Counts only while ApplyCss is off; with it on, the result tells whether the block was really
    // edited.
    bool CssPropertyResult = true;
    bool TagStyleResult = true;
    bool TagAttributeResult = true;
    bool ApplyCss = false;
    QString FontLink;
    // What FindRelatedStyles answers.
    bool RelatedFound = false;
    // Handed out whatever RelatedFound says, so a test can combine a false result with a filled
    // list.
    QList<TRelatedStyle> Related;

    // The pair "\r\n" has to be replaced before the single "\n"; the other way round, a "\r" would
    // be left in front of each shown break. A text of "a", CR LF, "b" thus reads a\nb, the same as
    // with a plain LF.
    static QString Show(const QString& S) {
        QString t = S;
        t.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        t.replace(QLatin1String("\n"), QLatin1String("\\n"));
        t.replace(QLatin1String("\t"), QLatin1String("\\t"));
        return t;
    }
    // Name "SetTagStyleProperty" with the arguments "color" and "red" gives
    // "SetTagStyleProperty(color|red)". No arguments and one empty argument both give "Name()".
    void Record(const char* Name, const QStringList& Args = {}) {
        QStringList shown;
        for (const QString& a : Args)
            shown << Show(a);
        Calls << QLatin1String(Name) + u'(' + shown.join(u'|') + u')';
    }
    // The answer of a value dialog: false (cancelled) when the table has none.
    bool Answer(const char* Name, QStringList& Values) {
        // Looked up without being removed, so the same answer serves every later call of that
        // dialog. An entry with an empty list still counts as accepted; only a missing entry
        // cancels.
        const auto it = DialogValues.constFind(QLatin1String(Name));
        if (it == DialogValues.constEnd())
            return false;
        // Replaces the whole list, so the caller may get back more or fewer values than it passed
        // in.
        Values = *it;
        return true;
    }

    // The request is stored and recorded before the queue is looked at, so cancelled dialogs leave
    // their trace too. Without a queued answer Result is left as the caller passed it.
    int ShowTagDialog(TTagDialog Dialog, const TGetAppData& Data, TSetAppData& Result) override {
        DialogRequests.append({Dialog, Data});
        // "edit" for a request to edit the tag at the caret, else the mode.
        Record("ShowTagDialog", {TagDialogName(Dialog),
                                 Data.ConfigString.contains(QLatin1String("DoingReplace=true;"))
                                     ? QStringLiteral("edit")
                                     : QString::number(Data.iData),
                                 Data.sData});
        if (DialogAnswers.isEmpty())
            return tdrCancel;
        const TDialogAnswer a = DialogAnswers.takeFirst();
        // Copied for a cancelling code as well; the caller has to go by the returned code, not by
        // whether Result was filled.
        Result = a.Data;
        return a.Code;
    }
    void InsertMarkup(const QString& Text) override {
        Record("InsertMarkup", {Text});
        // The qualified call runs the base class's insertion; an unqualified one would call this
        // override again without end.
        TMarkupAuthoring::InsertMarkup(Text);
    }
    void SurroundWithMarkup(const QString& Open, const QString& Close) override {
        Record("SurroundWithMarkup", {Open, Close});
        TMarkupAuthoring::SurroundWithMarkup(Open, Close);
    }
    // Recorded only: the head of the document stays as it was, and a later step of the same
    // command sees the unchanged text.
    void InsertIntoHead(const QString& Before, const QString& After) override {
        Record("InsertIntoHead", {Before, After});
    }
    void WrapLinesInList(const QString& ListOpen, const QString& ItemOpen, const QString& ItemClose,
                         const QString& ListClose) override {
        Record("WrapLinesInList", {ListOpen, ItemOpen, ItemClose, ListClose});
    }
    void WrapInStyledSpan(const QString& Property, const QString& Value) override {
        Record("WrapInStyledSpan", {Property, Value});
    }
    // The last part of the record is "keep" or "move", after KeepCaret; the caret itself is not
    // touched here.
    void ApplyTagAttributes(const QString& TagText, const QString& RemoveNames,
                            bool KeepCaret) override {
        Record("ApplyTagAttributes",
               {TagText, RemoveNames, KeepCaret ? QStringLiteral("keep") : QStringLiteral("move")});
    }
    void ApplyTagAttributesAndContent(const QString& TagText, const QString& RemoveNames,
                                      const QString& Content) override {
        Record("ApplyTagAttributesAndContent", {TagText, RemoveNames, Content});
    }
    bool SetTagAttribute(const QString& Name, const QString& Value, int Flags) override {
        Record("SetTagAttribute", {Name, Value, QString::number(Flags)});
        return TagAttributeResult;
    }
    bool SetTagStyleProperty(const QString& Name, const QString& Value) override {
        Record("SetTagStyleProperty", {Name, Value});
        return TagStyleResult;
    }
    // The call is recorded before any edit, so it shows up even when no block is found at the
    // caret. ReplacePrefixes reaches the record only and does not alter the edit made with
    // ApplyCss.
    bool SetCssProperty(const QString& Name, const QString& Value, bool ReplacePrefixes) override {
        Record(
            "SetCssProperty",
            {Name, Value, ReplacePrefixes ? QStringLiteral("prefixes") : QStringLiteral("plain")});
        if (ApplyCss)
            return EditBlockAtCaret(Name, Value);
        return CssPropertyResult;
    }
    void InsertCssRules(const QString& Selector, const QString& Rule, bool AfterCurrent,
                        bool AsOneRule) override {
        Record("InsertCssRules",
               {Selector, Rule, AfterCurrent ? QStringLiteral("after") : QStringLiteral("here"),
                AsOneRule ? QStringLiteral("one") : QStringLiteral("many")});
    }
    void CreateCssRule() override { Record("CreateCssRule"); }
    void DuplicateCssRule() override { Record("DuplicateCssRule"); }
    void DeleteCssRule() override { Record("DeleteCssRule"); }
    // Rules is overwritten in either case, so whatever the caller had in it is gone even when the
    // result is false.
    bool FindRelatedStyles(QList<TRelatedStyle>& Rules) override {
        Record("FindRelatedStyles");
        Rules = Related;
        return RelatedFound;
    }
    void OpenRelatedStyle(int Index) override {
        Record("OpenRelatedStyle", {QString::number(Index)});
    }
    // The last declaration as given (the record shows line breaks as "\n").
    QString Doctype;
    // Doctype keeps the declaration unchanged, for tests that must tell CR LF from LF, which the
    // record shows alike.
    void SetDoctype(const QString& Declaration) override {
        Doctype = Declaration;
        Record("SetDoctype", {Declaration});
    }
    void SetCharset(const QString& Charset) override { Record("SetCharset", {Charset}); }
    QString FontImportToLink(const QString& Import, bool Xhtml) override {
        Record("FontImportToLink",
               {Import, Xhtml ? QStringLiteral("xhtml") : QStringLiteral("html")});
        return FontLink;
    }
    // The incoming declarations are recorded joined by commas before the answer overwrites them,
    // so the line shows what the dialog was opened with.
    bool EditParagraphCss(QStringList& Declarations) override {
        Record("EditParagraphCss", {Declarations.join(u',')});
        return Answer("EditParagraphCss", Declarations);
    }
    // The answer goes into a list of its own, so Color keeps its value when the picker is
    // cancelled.
    bool PickCssColor(QString& Color, const QStringList& DocumentColors,
                      const QStringList& ProjectColors) override {
        Record("PickCssColor", {Color, DocumentColors.join(u','), ProjectColors.join(u',')});
        QStringList v;
        if (!Answer("PickCssColor", v))
            return false;
        Color = v.value(0);
        return true;
    }
    // Takes two values in order, the fonts and then the import code. With just one value in the
    // table, ImportCode becomes empty, because value() gives an empty string past the end.
    bool SelectCssFontWithImport(QString& Fonts, QString& ImportCode) override {
        Record("SelectCssFontWithImport", {Fonts});
        QStringList v;
        if (!Answer("SelectCssFontWithImport", v))
            return false;
        Fonts = v.value(0);
        ImportCode = v.value(1);
        return true;
    }
    bool EditTextShadow(QString& Value, const QString& ElementStyle) override {
        Record("EditTextShadow", {Value, ElementStyle});
        return SingleValue("EditTextShadow", Value);
    }
    bool EditGradient(QString& Value) override {
        Record("EditGradient", {Value});
        return SingleValue("EditGradient", Value);
    }
    bool EditBoxProperties(QStringList& Declarations) override {
        Record("EditBoxProperties", {Declarations.join(u',')});
        return Answer("EditBoxProperties", Declarations);
    }
    bool EditMediaQuery(QString& Query) override {
        Record("EditMediaQuery", {Query});
        return SingleValue("EditMediaQuery", Query);
    }
    bool EditNumValue(QString& Value, const QString& Units) override {
        Record("EditNumValue", {Value, Units});
        return SingleValue("EditNumValue", Value);
    }

private:
    // Shared by the dialogs that edit one string. Cancelled leaves Value alone; an entry with an
    // empty list is accepted and empties Value.
    bool SingleValue(const char* Name, QString& Value) {
        QStringList v;
        if (!Answer(Name, v))
            return false;
        Value = v.value(0);
        return true;
    }
    // The declaration block around the caret with Name set to Value (removed when empty).
    bool EditBlockAtCaret(const QString& Name, const QString& Value) {
        TChildForm* form = ActiveDocumentForm();
        if (!form)
            return false;
        // The text with CR LF breaks is needed because the editor's positions count two characters
        // per line break; in a text with single breaks SelStart would point too far on.
        const QString& text = form->CrLfText();
        const int start = GetCssBlockStart(text, form->Editor()->SelStart());
        // Zero counts as no block too: a block's content comes after its opening brace and so
        // cannot start at position 0.
        if (start <= 0)
            return false;
        TStyleData data;
        data.StyleStart = start;
        if (!ParseStyleData(text, data, -1))
            return false;
        QString style = data.Style;
        // The name is lowered first, so "Color" and "color" set the same property.
        SetStyleProperty(style, Name.toLower(), Value);
        // The third argument is a length that stops one character short of StyleEnd: a start of 3
        // and a StyleEnd of 17 replace 13 characters, positions 3 to 15. The new style gets one
        // space on either side, and the block is changed in a single replacement.
        ReplaceEditorRange(*form->Editor(), start, data.StyleEnd - start - 1, u' ' + style + u' ');
        return true;
    }
};

// Changes no document: the methods note the call and hand out what the fields hold.
class TFakeDocumentTools : public TDocumentTools {
public:
    // A fake serves every feature: the commands it stands behind are enabled.
    bool Provides(TServiceFeature) const override { return true; }
    // Separate from the list in TFakeAuthoring, so the order of calls between the two objects
    // cannot be read from them.
    QStringList Calls;
    // Given out by both ShowHtmlValidator and ShowCssW3Validator.
    QString ValidatorTempFile;
    bool WizardResult = false;
    // Shared by the new HTML page, new CSS and viewport dialogs. It is written to the caller's
    // string even when WizardResult is false, so a test can check that a cancelled text is not
    // used.
    QString WizardText;
    // Only the number of lines is recorded, not their text.
    void FormatHtml(const QStringList& Lines) override {
        Calls << QStringLiteral("FormatHtml(%1)").arg(Lines.size());
    }
    void ShowHtmlValidator(QString& TempFile) override {
        Calls << QStringLiteral("ShowHtmlValidator()");
        TempFile = ValidatorTempFile;
    }
    void ShowSpecialCharacters() override { Calls << QStringLiteral("ShowSpecialCharacters()"); }
    bool ExecNewHTMLDocument(QString& Page) override {
        Calls << QStringLiteral("ExecNewHTMLDocument()");
        Page = WizardText;
        return WizardResult;
    }
    bool ExecNewCSSDocument(QString& Text) override {
        Calls << QStringLiteral("ExecNewCSSDocument()");
        Text = WizardText;
        return WizardResult;
    }
    bool ExecMetaViewport(QString& Tag, bool Xhtml) override {
        Calls << QStringLiteral("ExecMetaViewport(%1)").arg(Xhtml ? u"xhtml" : u"html");
        Tag = WizardText;
        return WizardResult;
    }

    // ---- PHP, pickers, Tidy, spelling: answered by the fields below
    bool PickerResult = false;
    // Serves both PickServerVariable and InsertJsLibrary, and is handed over even when
    // PickerResult is false.
    QString PickerText;
    QString TidyProfile;
    QStringList TidyTaskNames;
    bool HasDictionary = false;
    void CheckPhpSyntax() override { Calls << QStringLiteral("CheckPhpSyntax()"); }
    void FormatActivePhpDocument() override {
        Calls << QStringLiteral("FormatActivePhpDocument()");
    }
    bool PickServerVariable(const QString& Caption, QString& Name) override {
        Calls << QStringLiteral("PickServerVariable(%1)").arg(Caption);
        Name = PickerText;
        return PickerResult;
    }
    bool InsertJsLibrary(QString& Snippet) override {
        Calls << QStringLiteral("InsertJsLibrary()");
        Snippet = PickerText;
        return PickerResult;
    }
    void ConfigureTidy() override { Calls << QStringLiteral("ConfigureTidy()"); }
    // This and TidyTasks are plain queries and leave no line in Calls, so the number of times they
    // are asked does not affect a comparison.
    QString DefaultTidyProfile() override { return TidyProfile; }
    QStringList TidyTasks() override { return TidyTaskNames; }
    void RunTidy(const QString& Profile) override {
        Calls << QStringLiteral("RunTidy(%1)").arg(Profile);
    }
    void RefreshTidyTasksList() override { Calls << QStringLiteral("RefreshTidyTasksList()"); }
    void CheckSpelling(TCustomEasyEdit&) override { Calls << QStringLiteral("CheckSpelling()"); }
    // Recorded before the answer, so the word appears in Calls also when HasDictionary is false.
    bool AddWordToDictionary(const QString& Word) override {
        Calls << QStringLiteral("AddWordToDictionary(%1)").arg(Word);
        return HasDictionary;
    }

    // ---- the JavaScript tools: each call recorded with its mode, applier, language and
    // embedded flag; the route kept so that a test can send the reply.
    bool ToolFound = true;
    // Gets one entry per JavaScript tool call, empty replies included, so the n-th route belongs
    // to the n-th such call. Calls also holds other lines, so its indexes need not match.
    QList<TToolReply> Routes;
    static QString ApplierName(const TToolReply& Reply) {
        // Indexed by the applier's numeric value, so the names must stay in the order of that
        // enumeration, and a new applier needs its name here at the matching place. An empty reply
        // is answered with "none" and never asked for its applier.
        static const char* const names[] = {"Prettier", "CSSComb", "CSSO", "Terser", "JSHint"};
        return Reply ? QLatin1String(names[int(Reply->Applier())]) : QStringLiteral("none");
    }
    // Mode 1, language "scss", not embedded and a reply for Prettier give
    // "FormatCSSWithPrettier(1|scss|sheet) -> Prettier". The applier is part of the line so that a
    // test notices a reply sent to the wrong one.
    void Tool(const QString& Name, const QString& Args, const TToolReply& Reply) {
        Calls << Name + u'(' + Args + QStringLiteral(") -> ") + ApplierName(Reply);
        Routes << Reply;
    }
    static QString Flag(bool Embedded) {
        return Embedded ? QStringLiteral("embedded") : QStringLiteral("sheet");
    }
    void FormatCSSWithPrettier(int Mode, TToolReply Reply, const QStringList&,
                               const QString& Language, bool Embedded) override {
        // The two strings are filled in by one arg call, in a single pass, so a percent sign in
        // the language is not taken for the next placeholder.
        Tool(QStringLiteral("FormatCSSWithPrettier"),
             QStringLiteral("%1|%2|%3").arg(Mode).arg(Language, Flag(Embedded)), Reply);
    }
    void FormatCSSWithCSScomb(int Mode, TToolReply Reply, const QStringList&,
                              bool Embedded) override {
        Tool(QStringLiteral("FormatCSSWithCSScomb"),
             QStringLiteral("%1|%2").arg(Mode).arg(Flag(Embedded)), Reply);
    }
    void MinifyCSSWithCSSO(TToolReply Reply, const QStringList&, bool Embedded) override {
        Tool(QStringLiteral("MinifyCSSWithCSSO"), Flag(Embedded), Reply);
    }
    void FormatJSWithPrettier(int Mode, TToolReply Reply, const QStringList&,
                              bool Embedded) override {
        Tool(QStringLiteral("FormatJSWithPrettier"),
             QStringLiteral("%1|%2").arg(Mode).arg(Flag(Embedded)), Reply);
    }
    // The call and its route are kept even when ToolFound is false, so a test can tell a tool that
    // was tried and not found from one never asked for.
    bool MinifyJSWithTerser(TToolReply Reply, const QStringList&, bool Embedded) override {
        Tool(QStringLiteral("MinifyJSWithTerser"), Flag(Embedded), Reply);
        return ToolFound;
    }
    bool LintJavaScriptWithJSHint(int Mode, TToolReply Reply, int DocType) override {
        // The document type is recorded as its number, in the place where the other tools show
        // "embedded" or "sheet".
        Tool(QStringLiteral("LintJavaScriptWithJSHint"),
             QStringLiteral("%1|%2").arg(Mode).arg(DocType), Reply);
        return ToolFound;
    }
    // Only the reply is recorded; the second argument is ignored, as in the three methods after
    // it.
    void ProcessPrettierResults(const QString& Reply, const QString&) override {
        Calls << QStringLiteral("ProcessPrettierResults(%1)").arg(Reply);
    }
    void ProcessCSSCombResults(const QString& Reply, const QString&) override {
        Calls << QStringLiteral("ProcessCSSCombResults(%1)").arg(Reply);
    }
    void ProcessCSSOResults(const QString& Reply, const QString&) override {
        Calls << QStringLiteral("ProcessCSSOResults(%1)").arg(Reply);
    }
    void ProcessTerserResults(const QString& Reply, const QString&) override {
        Calls << QStringLiteral("ProcessTerserResults(%1)").arg(Reply);
    }
    void ShowJSHintResults(const QString& Reply) override {
        Calls << QStringLiteral("ShowJSHintResults(%1)").arg(Reply);
    }

    // ---- validators
    QList<TCssCheckResult> CssResults;
    // Independent of CssResults: a test sets both, and ValidateCss passes them on without checking
    // that they agree.
    bool CssNothingToCheck = false;
    QList<TCssCheckResult> ValidateCss(const QString&, const QString& Spec, bool Markup,
                                       const QString&, bool& NothingToCheck) override {
        // The checked text itself is left out of the line; only the specification and whether it
        // was markup or a style sheet are recorded.
        Calls << QStringLiteral("ValidateCss(%1|%2)").arg(Spec, Markup ? u"markup" : u"sheet");
        NothingToCheck = CssNothingToCheck;
        return CssResults;
    }
    void ShowCssW3Validator(QString& TempFile) override {
        Calls << QStringLiteral("ShowCssW3Validator()");
        TempFile = ValidatorTempFile;
    }
};
