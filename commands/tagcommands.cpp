/*
 * Turns the tag commands into edits of the active document, driven by one table of rows. A command
 * starts from its action or by name, reads the Shift state and ends in RunTagCommandRow, which
 * picks one of three ways: the bare tag, a routine of the command's own, or the command's dialog,
 * filled from the tag at the caret when the row may edit that tag. The routines with more than one
 * edit work on a text whose positions move as they go, so they read the text again or edit from
 * the back to the front. Tag positions count from 1 at the "<", editor offsets from 0; much of the
 * arithmetic below converts between the two.
 */
#include "commands/tagcommands.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/tagdialogs.h"
#include "commands/userprompts.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/proclib.h"
#include "language/cssdeclarations.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// How Shift inserts the command's element without a dialog.
enum TBare {
    bNone,    // no bare form: the dialog runs
    bTag,     // a single tag at the caret
    bHeadTag, // a single tag into the head
    bPair,    // Open and Close round the selection
    bOwn,     // the command's own algorithm decides
};

// One row of the table. The strings are literals, so a row can be kept by address for as long as
// the program runs. Open must be set for bTag, bHeadTag and bPair, and Close for bPair, because
// InsertBare reads them without a test.
struct TTagCommand {
    const char* Name;
    TTagDialog Dialog;
    // The tags at the caret the command edits, blank-separated; "input" for the inputs whose
    // type belongs to the command's dialog (TagEditorCommand).
    const char* Edits;
    // Decides more than the Shift case: a bHeadTag row also goes to RunMeta when its dialog is to
    // run.
    TBare Bare;
    const char* Open; // the bare tag without brackets, or the opening text of a pair
    const char* Close;
};

// An empty Edits matches no tag, so such a row never opens the common dialog in edit mode. The
// line breaks in the pairs are CR LF, as in the text CrLfText gives. A name must stay unique,
// since FindCommand stops at the first match, and the names that RunTagCommandRow and RunMeta
// compare with must change together with the rows.
const TTagCommand TagCommandRows[] = {
    {"ActHTMLLink", TTagDialog::Link, "a", bPair, "<a href=\"\">", "</a>"},
    {"ActHTMLImage", TTagDialog::Image, "img", bTag, "img src=\"\"", nullptr},
    {"ActHTMLLine", TTagDialog::Line, "hr", bTag, "hr", nullptr},
    {"ActHTMLList", TTagDialog::List, "ul ol", bNone, nullptr, nullptr},
    {"ActHTMLTable", TTagDialog::Table, "table", bOwn, nullptr, nullptr},
    {"ActHTMLCell", TTagDialog::Cell, "td th", bPair, "<td>", "</td>"},
    {"ActHTMLForm", TTagDialog::Form, "form", bPair, "<form action=\"\">\r\n", "\r\n</form>"},
    {"ActHTMLTextBox", TTagDialog::TextBox, "input", bTag, "input name=\"\"", nullptr},
    {"ActHTMLTextArea", TTagDialog::TextArea, "textarea", bPair, "<textarea name=\"\">\r\n",
     "\r\n</textarea>"},
    {"ActHTMLCheckBox", TTagDialog::CheckBox, "input", bTag, "input type=\"checkbox\" name=\"\"",
     nullptr},
    {"ActHTMLRadioButt", TTagDialog::RadioButton, "input", bTag, "input type=\"radio\" name=\"\"",
     nullptr},
    {"ActHTMLListBox", TTagDialog::ListBox, "select", bPair, "<select name=\"\" size=\"\">\r\n",
     "\r\n</select>"},
    {"ActHTMLButton", TTagDialog::Button, "input", bTag,
     "input type=\"button\" name=\"\" value=\"\"", nullptr},
    {"ActHTMLFmImage", TTagDialog::FormImage, "input", bTag,
     "input type=\"image\" name=\"\" src=\"\"", nullptr},
    {"ActHTMLHidden", TTagDialog::Hidden, "input", bTag, "input type=\"hidden\" name=\"\"",
     nullptr},
    {"ActHTMLFrameset", TTagDialog::Frameset, "", bPair, "<frameset>\r\n", "\r\n</frameset>"},
    {"ActHTMLFrame", TTagDialog::Frame, "", bTag, "frame src=\"\"", nullptr},
    {"ActHTMLBase", TTagDialog::Base, "", bHeadTag, "base href=\"\"", nullptr},
    {"ActHTMLIFrame", TTagDialog::Iframe, "iframe", bNone, nullptr, nullptr},
    {"ActHTMLUserMetaVar", TTagDialog::UserMeta, "", bHeadTag, "meta name=\"\" content=\"\"",
     nullptr},
    {"ActHTMLSysMetaVar", TTagDialog::SystemMeta, "", bHeadTag, "meta http-equiv=\"\" content=\"\"",
     nullptr},
    {"ActHTMLMetaRef", TTagDialog::MetaRefresh, "", bHeadTag,
     "meta http-equiv=\"refresh\" content=\"5\"", nullptr},
    // The viewport tag has a dialog of the document tools of its own (the dialog kind is unused).
    {"ActHTMLMetaViewport", TTagDialog::UserMeta, "", bHeadTag,
     "meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, "
     "maximum-scale=1.0\"",
     nullptr},
    {"ActHTMLSSLink", TTagDialog::Link, "", bOwn, nullptr, nullptr},
    {"ActCSSParagraph", TTagDialog::Link, "", bOwn, nullptr, nullptr},
};

// Exact, case-sensitive search; null for a name the table does not hold.
const TTagCommand* FindCommand(const QString& Name) {
    for (const TTagCommand& c : TagCommandRows)
        if (Name == QLatin1String(c.Name))
            return &c;
    return nullptr;
}

// Compares the characters, not the pointers: equal literals need not share an address.
bool IsCommand(const TTagCommand& C, const char* Name) {
    return qstrcmp(C.Name, Name) == 0;
}

// Whether the command edits the tag named Tag (lower case) with those attributes.
bool EditsTag(const TTagCommand& C, const QString& Tag, const QStringList& Params) {
    // "td th" gives the two names td and th, so a tag "t" does not match as it would in a search
    // of the plain string. An empty Edits gives an empty list.
    const QStringList kinds = QString::fromLatin1(C.Edits).split(u' ', Qt::SkipEmptyParts);
    if (!kinds.contains(Tag))
        return false;
    // Which input types a dialog edits is the one table's that "Edit this HTML Tag" reads.
    return Tag != u"input" || TagEditorCommand(Tag, Params.join(u'\n')) == QLatin1String(C.Name);
}

// A tag as written in the document's syntax: " />" closes it in XHTML, ">" otherwise.
QString ClosedTag(const QString& Bare) {
    // Bare comes without brackets so that the same row serves both syntaxes: "hr" is closed by ">"
    // or by " />".
    return u'<' + Bare + (UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">"));
}

// Expects a row with a bare form; for bNone and bOwn it does nothing. Single tags pass through
// ClosedTag, while a pair is inserted as the table has it, since its opening tag takes no XHTML
// ending.
void InsertBare(const TTagCommand& C) {
    TMarkupAuthoring& tools = MarkupAuthoring();
    switch (C.Bare) {
    case bTag:
        tools.InsertMarkup(ClosedTag(QLatin1String(C.Open)));
        break;
    case bHeadTag:
        tools.InsertIntoHead(ClosedTag(QLatin1String(C.Open)), QString());
        break;
    case bPair:
        tools.SurroundWithMarkup(QLatin1String(C.Open), QLatin1String(C.Close));
        break;
    default:
        break;
    }
}

// ---- Hyperlink --------------------------------------------------------------------------------

// TagText with the value of its href attribute given to Change.
QString WithHref(const QString& TagText, const std::function<QString(const QString&)>& Change) {
    // Group 2 is a value in double quotes, group 3 one in single quotes and group 4 one without
    // quotes. Since the value alone is replaced, the quotes and the spacing round "=" stay as they
    // were.
    static const QRegularExpression href(
        QStringLiteral("(\\bhref\\s*=\\s*)(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = href.match(TagText);
    if (!m.hasMatch())
        return TagText;
    // A group that took no part in the match starts at -1. For a value in single quotes group 2 is
    // skipped and the loop stops at 3. It needs no test of group 4, the one left when both others
    // took no part; an empty value still has a start and is replaced like any other.
    int group = 2;
    while (group < 4 && m.capturedStart(group) < 0)
        ++group;
    QString result = TagText;
    result.replace(m.capturedStart(group), m.capturedLength(group), Change(m.captured(group)));
    return result;
}

// Edits the link when the caret's tag is an "a", else opens the dialog to insert one. The old
// address is saved before the dialog runs because the answer holds only the new tag.
void RunLink(TChildForm& Form) {
    TTagData tag;
    QStringList params;
    if (!ReadCaretTag(Form, tag, params, QStringLiteral("href")) || tag.TagName.toLower() != u"a") {
        ExecTagDialog(TTagDialog::Link, 0, QString());
        return;
    }
    const QString oldHref = tag.SearchValue;
    TReceivedData answer;
    if (CallTagDialog(TTagDialog::Link, 1, AttributeLines(params), answer) != tdrEditTag)
        return;
    QString newTag = answer.TextA;
    // Only an old mail link can hold parameters worth carrying over. MergeMailParameters returns
    // the new address unchanged when it is no longer a mail link, so changing a mail link into a
    // page link drops them.
    if (oldHref.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        newTag = WithHref(
            newTag, [&oldHref](const QString& New) { return MergeMailParameters(New, oldHref); });
    MarkupAuthoring().ApplyTagAttributes(newTag, answer.TextB, true);
    RefreshInspectorAtCaret();
}

// ---- Image ------------------------------------------------------------------------------------

// The tag at 1-based position Start of Text: its ">" (0 when it is not closed).
int TagEndAt(const QString& Text, int Start) {
    // Only the start is given, so the tag is parsed for its extent, without collecting attributes.
    // Callers must test for 0 before using the result as an offset.
    TTagData data;
    data.TagStart = Start;
    return ParseTagData(Text, data) ? data.TagEnd : 0;
}

// Edits the image and the link round it through one dialog. The link part has three outcomes: an
// existing link is changed, a new one is put round the image, or the existing one is taken away.
// An empty TextC means that the image is to have no link.
void RunImage(TChildForm& Form) {
    TTagData tag;
    QStringList params;
    if (!ReadCaretTag(Form, tag, params) || tag.TagName.toLower() != u"img") {
        ExecTagDialog(TTagDialog::Image, 0, QString());
        return;
    }
    TEasyEdit& e = *Form.Editor();
    // An image whose tag follows an opening "a" tag directly is linked: the dialog shows the
    // link too.
    TMarkupTag link;
    // The search starts just before the image's "<" with no name given, so it finds the nearest
    // tag of any kind. Lower case lets an "A" tag count; a closing tag has the name "/a" and does
    // not.
    const bool linked = FindPrevTag(Form.CrLfText().toLower(), tag.TagStart - 1, QString(), link) &&
                        link.Name == u"a";
    if (linked) {
        // Parsed from the text as written, not from the lower-case copy, so that the address keeps
        // its case. The values go to the dialog as ahref and atarget, apart from the image's own
        // attributes.
        QStringList linkParams;
        TTagData a;
        a.TagStart = link.Position;
        a.Params = &linkParams;
        ParseTagData(Form.CrLfText(), a);
        params << QStringLiteral("ahref=") + AttributeValue(linkParams, QStringLiteral("href"))
               << QStringLiteral("atarget=") + AttributeValue(linkParams, QStringLiteral("target"));
    }
    TReceivedData answer;
    if (CallTagDialog(TTagDialog::Image, 1, AttributeLines(params), answer) != tdrEditTag)
        return;
    // The link's tag text, a line break, and the names of its attributes to remove.
    const qsizetype br = answer.TextC.indexOf(u'\n');
    // The break may be CR LF: the cut is made at the LF, so a CR left at the end of the tag text
    // has to go. Without a break the whole of TextC is the tag and nothing is to be removed.
    QString linkTag = br < 0 ? answer.TextC : answer.TextC.left(br);
    if (linkTag.endsWith(u'\r'))
        linkTag.chop(1);
    const QString linkRemove = br < 0 ? QString() : answer.TextC.mid(br + 1);

    // The image and link edits are undone together; split up, one undo could leave an opening tag
    // without its closing one.
    InOneUndoStep(*e.EditSource(), [&] {
        MarkupAuthoring().ApplyTagAttributes(answer.TextA, answer.TextB, true);
        QString text = Form.CrLfText();
        // Where the image tag is now, and where the caret stands in it.
        int image = GetTagStartAt(text, e.SelStart());
        // The caret's distance from the "<", kept so that it can return to the same place after
        // the link edits. With image 11 the "<" is at offset 10, so a caret at 14 gives 4. The
        // offset equal to image is therefore the first letter of the name, which the next test
        // reads.
        int inside = e.SelStart() - (image - 1);
        if (image <= 0 || text.mid(image, 3).toLower() != u"img") {
            image = tag.TagStart;
            inside = -1;
        }
        if (linked && !answer.TextC.isEmpty()) {
            // The link stands before the image, so whatever length its tag gains or loses moves
            // the image by the same amount. The caret goes to link.Position, the offset just
            // behind the "<", because ApplyTagAttributes works on the tag at the caret.
            const int before = int(text.size());
            e.SetSelStart(link.Position);
            MarkupAuthoring().ApplyTagAttributes(linkTag, linkRemove, true);
            image += int(Form.CrLfText().size()) - before;
        } else if (!linked && !answer.TextC.isEmpty()) {
            // The 1-based position of ">" is also the offset just behind it. The closing tag goes
            // in there first; inserting the opening one first would move that offset. Only the
            // opening tag, in front of the image, shifts it.
            const int end = TagEndAt(text, image);
            if (end > 0) {
                ReplaceEditorRange(e, end, 0, QStringLiteral("</a>"));
                ReplaceEditorRange(e, image - 1, 0, linkTag);
                image += int(linkTag.size());
            }
        } else if (linked && answer.TextC.isEmpty()) {
            // Both tags go or neither does: without a closing tag after the image nothing is
            // deleted. The later one is deleted first so that link.Position still holds, and only
            // the deleted opening tag moves the image back.
            const int end = TagEndAt(text, image);
            TMarkupTag close;
            if (end > 0 &&
                FindNextTag(text.toLower(), end + 1, QStringLiteral("/a"), close, false)) {
                ReplaceEditorRange(e, close.Position - 1, close.Length, QString());
                ReplaceEditorRange(e, link.Position - 1, link.Length, QString());
                image -= link.Length;
            }
        }
        // When the caret's place in the tag was lost, 3 puts it inside the name: with image 11 it
        // lands at offset 13, behind "im".
        e.SetSelStart(image - 1 + (inside >= 0 ? inside : 3));
    });
    RefreshInspectorAtCaret();
}

// ---- List and cell ----------------------------------------------------------------------------

void RunListOrCell(TChildForm& Form, const TTagCommand& C, bool List) {
    // Edits the tag at the caret, and can rename the element, or inserts a new one. Only a new
    // list differs from the common dialog: the selected lines become its items.
    TTagData tag;
    QStringList params;
    if (ReadCaretTag(Form, tag, params) && EditsTag(C, tag.TagName.toLower(), params)) {
        const QString oldName = tag.TagName;
        TReceivedData answer;
        // The current name goes ahead of the attributes under the key "#tag#"; the name chosen in
        // the dialog comes back in TextC.
        const QString lines =
            QStringLiteral("#tag#=") + oldName + QStringLiteral("\r\n") + AttributeLines(params);
        if (CallTagDialog(C.Dialog, 1, lines, answer) != tdrEditTag)
            return;
        TEasyEdit& e = *Form.Editor();
        InOneUndoStep(*e.EditSource(), [&] {
            MarkupAuthoring().ApplyTagAttributes(answer.TextA, answer.TextB, true);
            int caret = e.SelStart();
            const QString newName = answer.TextC.trimmed();
            // No name, or the same name in another case, means that only the attributes change and
            // the pair keeps its names as written.
            if (newName.isEmpty() || newName.compare(oldName, Qt::CaseInsensitive) == 0) {
                e.SetSelStart(caret);
                return;
            }
            const QString text = Form.CrLfText();
            // ApplyTagAttributes has changed the text, so the tag is looked up again from the
            // caret. If the old name is not found there, the start read before the dialog is used;
            // it still holds because the edit began at that tag or behind it.
            int start = GetTagStartAt(text, caret);
            if (start <= 0 || text.mid(start, oldName.size()).compare(oldName, Qt::CaseInsensitive))
                start = tag.TagStart;
            const int end = TagEndAt(text, start);
            // The closing name is replaced before the opening one, whose change of length could
            // move it. For a closing tag at position 21 the "<" is at offset 20, the "/" at 21 and
            // the name at 22, which is Position + 1. If none balances, only the opening name
            // changes.
            TMarkupTag close;
            // The closing tag that balances this one, nested lists of the same name counted.
            if (end > 0 && FindMatchingCloseTag(text.toLower(), end + 1, oldName.toLower(), close))
                ReplaceEditorRange(e, close.Position + 1, int(oldName.size()), newName);
            ReplaceEditorRange(e, start, int(oldName.size()), newName);
            // Only a caret behind the start of the name moves with the change of length.
            if (caret > start)
                caret += int(newName.size() - oldName.size());
            e.SetSelStart(caret);
        });
        RefreshInspectorAtCaret();
        return;
    }
    if (!List) {
        ExecTagDialog(C.Dialog, 0, QString());
        return;
    }
    TReceivedData answer;
    // Insertion is handled here because TextA and TextB are the opening and closing text of the
    // list, with each line between them to be wrapped as an item. Other answers take the common
    // way.
    const int code = CallTagDialog(C.Dialog, 0, QString(), answer);
    if (code == tdrInsert)
        MarkupAuthoring().WrapLinesInList(answer.TextA, GetIndentString() + QStringLiteral("<li>"),
                                          QStringLiteral("</li>"), answer.TextB);
    else
        ApplyTagDialogResult(code, answer);
}

// ---- Text area --------------------------------------------------------------------------------

void RunTextArea(TChildForm& Form, const TTagCommand& C) {
    // The dialog also shows the text between the tags, which is not an attribute and has to be
    // added to the lines by hand.
    TTagData tag;
    QStringList params;
    if (!ReadCaretTag(Form, tag, params) || !EditsTag(C, tag.TagName.toLower(), params)) {
        ExecTagDialog(C.Dialog, 0, QString());
        return;
    }
    QString lines = AttributeLines(params);
    const QString& text = Form.CrLfText();
    TMarkupBlock block;
    // The block is found in a lower-case copy, but only its position and length are used; the
    // contents are cut from the text as written, so their case is kept.
    if (GetTagBlock(text.toLower(), tag.TagStart, QStringLiteral("textarea"), block)) {
        // The contents as written, as value lines.
        QString contents = text.mid(block.Position - 1, block.Contents.size());
        // One line break at each end is left out, the ones the bare pair puts there; further blank
        // lines belong to the contents. What remains gets a "value=" before each line: "one" and
        // "two" on separate lines become "value=one" and "value=two".
        if (contents.startsWith(QLatin1String("\r\n")))
            contents.remove(0, 2);
        if (contents.endsWith(QLatin1String("\r\n")))
            contents.chop(2);
        contents.replace(QLatin1String("\r\n"), QLatin1String("\r\nvalue="));
        lines += QStringLiteral("value=") + contents + QStringLiteral("\r\n");
    }
    ExecTagDialog(C.Dialog, 1, lines);
}

// ---- Meta tags --------------------------------------------------------------------------------

void RunMeta(TChildForm& Form, const TTagCommand& C) {
    // Inserts into the head. The viewport command alone looks for an existing tag first; both ways
    // then meet at the insertion below.
    TReceivedData answer;
    int code = tdrCancel;
    if (IsCommand(C, "ActHTMLMetaViewport")) {
        // A page that has its viewport tag gets it edited where it stands, not a second one.
        const QString text = Form.CrLfText();
        // The lookahead demands that the name ends after "viewport", so a longer name such as
        // "viewport-x" does not match. Quotes are optional and the attributes may stand in any
        // order.
        static const QRegularExpression Viewport(
            QStringLiteral("<meta\\b[^>]*\\bname\\s*=\\s*[\"']?viewport(?=[\"'\\s/>])[^>]*>"),
            QRegularExpression::CaseInsensitiveOption);
        const qsizetype headEnd = text.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
        const QRegularExpressionMatch found = Viewport.match(text);
        // Only the first match counts, and it must start before the head closes; in a page without
        // a closing head tag it may stand anywhere.
        const bool existing = found.hasMatch() && (headEnd < 0 || found.capturedStart() < headEnd);
        QString tag = existing ? found.captured() : QString();
        if (!DocumentTools().ExecMetaViewport(tag, UseXhtmlSyntax()))
            return;
        if (existing) {
            // The match gives offsets from 0, which the editor takes as they are, unlike the tag
            // positions elsewhere that need 1 subtracted.
            ReplaceEditorRange(*Form.Editor(), int(found.capturedStart()),
                               int(found.capturedLength()), tag);
            Form.ManageActns(false);
            return;
        }
        code = tdrInsert;
        answer.TextA = tag;
    } else {
        code = CallTagDialog(C.Dialog, 0, QString(), answer);
    }
    if (code != tdrInsert)
        return;
    MarkupAuthoring().InsertIntoHead(answer.TextA, QString());
    Form.ManageActns(false);
}

// ---- Style-sheet link ------------------------------------------------------------------------

QString StyleSheetLinkTag(const QString& Href) {
    // AttributeText is applied to the address before it is set between the quotes; the last quote
    // is added here, the closing bracket by ClosedTag.
    return ClosedTag(QStringLiteral("link rel=\"stylesheet\" type=\"text/css\" href=\"") +
                     AttributeText(Href) + u'"');
}

// Text has a <link rel="stylesheet"> whose address is Href.
bool LinksStyleSheet(const QString& Text, const QString& Href) {
    // Found in lower case, so that "<LINK>" is one too.
    const QString lower = Text.toLower();
    // The lower-case copy serves only to find the tags; attributes are read from Text, so
    // addresses are compared with their case. Each search starts one past the last "<" found,
    // which moves the loop on even when a tag cannot be parsed.
    TMarkupTag link;
    for (int from = 1; FindNextTag(lower, from, QStringLiteral("link"), link, false);
         from = link.Position + 1) {
        TTagData data;
        QStringList params;
        data.TagStart = link.Position;
        data.Params = &params;
        if (ParseTagData(Text, data) &&
            AttributeValue(params, QStringLiteral("rel")).trimmed().toLower() == u"stylesheet" &&
            AttributeValue(params, QStringLiteral("href")).trimmed() == Href)
            return true;
    }
    return false;
}

// Shift inserts a link with an empty address and asks for no file. Otherwise the address is made
// relative to the active document before it is written or compared.
void RunStyleSheetLink(TChildForm& Form, bool Shift) {
    if (Shift) {
        MarkupAuthoring().InsertIntoHead(StyleSheetLinkTag(QString()), QString());
        return;
    }
    const QString file =
        AskOpenFileName(QStringLiteral("Open"), QStringLiteral("CSS (*.css)|*.css|All Files|*.*"),
                        TLarkwell::AssetsBrowseDir);
    if (file.isEmpty())
        return;
    RememberAssetsFolder(file);
    const QString href = LinkAddressOfPath(MakeRelativeToActiveDocument(file));
    const QString tagText = StyleSheetLinkTag(href);
    TTagData tag;
    QStringList params;
    // This test must precede the one for a duplicate: with the caret on a stylesheet link the tag
    // is changed in place, even when it already has the chosen address.
    if (ReadCaretTag(Form, tag, params) && tag.TagName.toLower() == u"link" &&
        AttributeValue(params, QStringLiteral("rel")).toLower() == u"stylesheet") {
        MarkupAuthoring().ApplyTagAttributes(tagText, QString(), true);
        return;
    }
    // A second link to the same sheet would load it twice.
    if (LinksStyleSheet(Form.CrLfText(), href)) {
        AskUser(AppTitle, QStringLiteral("The page already links %1.").arg(href),
                QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    MarkupAuthoring().InsertIntoHead(tagText, QString());
}

// ---- Paragraph style --------------------------------------------------------------------------

// The declarations of a style text as name=value lines.
QStringList DeclarationsOf(const QString& Style) {
    // ParseStyleData reads a block from its "{", so the bare text is given braces and the start is
    // 1: "color:red" is parsed as "{color:red}".
    QStringList lines;
    const QString block = u'{' + Style + u'}';
    TStyleData data;
    data.StyleStart = 1;
    data.Params = &lines;
    ParseStyleData(block, data, -1);
    return lines;
}

// Lets the user edit the declarations found at the caret and writes them back where they came
// from: code type 3 into the CSS block, code type 1 into the style attribute of the tag. Outside a
// tag, code type 1 puts a new paragraph round the selection.
void RunParagraph(TChildForm& Form, bool Shift) {
    QString word;
    const int codeType = Form.GetCodeData(word, false);
    QStringList declarations;
    bool inTag = false;
    QString style;
    if (codeType == 3) {
        const QString& text = Form.CrLfText();
        TStyleData data;
        data.StyleStart = GetCssBlockStart(text, Form.Editor()->SelStart());
        data.Params = &declarations;
        if (data.StyleStart > 0)
            ParseStyleData(text, data, -1);
    } else if (codeType == 1) {
        TTagData tag;
        QStringList params;
        if (ReadCaretTag(Form, tag, params)) {
            inTag = true;
            style = AttributeValue(params, QStringLiteral("style"));
            declarations = DeclarationsOf(style);
        }
    }
    TMarkupAuthoring& tools = MarkupAuthoring();
    // The dialog changes the list in place; leaving here on false keeps the document untouched.
    if (!tools.EditParagraphCss(declarations))
        return;
    if (codeType == 3) {
        // Split at the first "=", so a value may hold another one: "margin=0 auto" sets margin to
        // "0 auto". A line without a name is skipped.
        for (const QString& line : std::as_const(declarations)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                tools.SetCssProperty(line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), false);
        }
        return;
    }
    if (codeType != 1)
        return;
    // Starts from the style the tag already has, or from an empty one outside a tag, and sets the
    // properties one by one in it.
    for (const QString& line : std::as_const(declarations)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            SetStyleProperty(style, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    // Within a tag Shift makes no difference. Outside one, Shift or an empty style gives the
    // paragraph without a style attribute.
    if (inTag)
        tools.SetTagAttribute(QStringLiteral("style"), style, 0);
    else if (Shift || style.isEmpty())
        tools.SurroundWithMarkup(QStringLiteral("<p>"), QStringLiteral("</p>"));
    else
        tools.SurroundWithMarkup(QStringLiteral("<p style=\"") + AttributeText(style) +
                                     QStringLiteral("\">"),
                                 QStringLiteral("</p>"));
}

// ---- One command ------------------------------------------------------------------------------

void RunTagCommandRow(const TTagCommand& C, bool Shift) {
    // The order of the tests matters. The two commands that treat Shift in their own way come
    // first, then the bare forms, then the dialogs with a routine of their own, and last the
    // common dialog. Without an active document nothing happens.
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    if (IsCommand(C, "ActHTMLSSLink")) {
        RunStyleSheetLink(*form, Shift);
        return;
    }
    if (IsCommand(C, "ActCSSParagraph")) {
        RunParagraph(*form, Shift);
        return;
    }
    // The table's bare form depends on the indent set in the editor, so it is built here and not
    // kept in the row.
    if (Shift && IsCommand(C, "ActHTMLTable")) {
        QString open, close;
        TableSkeleton(GetIndentString(), open, close);
        MarkupAuthoring().SurroundWithMarkup(open, close);
        return;
    }
    // Rows with bNone fall through, so for them Shift still opens the dialog.
    if (Shift && C.Bare != bNone && C.Bare != bOwn) {
        InsertBare(C);
        return;
    }
    if (IsCommand(C, "ActHTMLLink"))
        return RunLink(*form);
    if (IsCommand(C, "ActHTMLImage"))
        return RunImage(*form);
    if (IsCommand(C, "ActHTMLList") || IsCommand(C, "ActHTMLCell"))
        return RunListOrCell(*form, C, IsCommand(C, "ActHTMLList"));
    if (IsCommand(C, "ActHTMLTextArea"))
        return RunTextArea(*form, C);
    // Has to follow the Shift test, which has already dealt with the bare form of these rows.
    if (C.Bare == bHeadTag)
        return RunMeta(*form, C);
    TTagData tag;
    QStringList params;
    // An empty Edits makes this false, so such a row opens its dialog with no attributes, for a
    // new tag.
    const bool edit =
        ReadCaretTag(*form, tag, params) && EditsTag(C, tag.TagName.toLower(), params);
    ExecTagDialog(C.Dialog, edit ? 1 : 0, edit ? AttributeLines(params) : QString());
}

} // namespace

// Carries parameters the new address does not name, such as cc, over from the old one. Old
// "?subject=Hi&cc=x" and new "?subject=Yo" give "?subject=Yo&cc=x". Unless both are mail links the
// new address is returned as it is.
QString MergeMailParameters(const QString& NewHref, const QString& OldHref) {
    const QLatin1String mailto("mailto:");
    if (!NewHref.startsWith(mailto, Qt::CaseInsensitive) ||
        !OldHref.startsWith(mailto, Qt::CaseInsensitive))
        return NewHref;
    const qsizetype q = NewHref.indexOf(u'?');
    const QString address = q < 0 ? NewHref : NewHref.left(q);
    QStringList parameters =
        q < 0 ? QStringList() : NewHref.mid(q + 1).split(u'&', Qt::SkipEmptyParts);
    // Names are compared in lower case, while the parameters themselves keep their spelling and
    // values.
    QStringList names;
    for (const QString& p : std::as_const(parameters))
        names << p.section(u'=', 0, 0).toLower();
    const qsizetype oq = OldHref.indexOf(u'?');
    if (oq >= 0)
        for (const QString& p : OldHref.mid(oq + 1).split(u'&', Qt::SkipEmptyParts)) {
            const QString name = p.section(u'=', 0, 0).toLower();
            // The new link's own subject (or none) stands; a parameter it names already too.
            if (name == u"subject" || names.contains(name))
                continue;
            // The name is noted as well, so a parameter repeated in the old address is taken over
            // once, with its first value.
            parameters << p;
            names << name;
        }
    // The "?" is written only when parameters follow, so one left at the end of the new address
    // disappears.
    return parameters.isEmpty() ? address : address + u'?' + parameters.join(u'&');
}

// One row with one cell; the selection or caret comes between Open and Close. With an indent of
// two blanks the row is indented by two and the cell by four.
void TableSkeleton(const QString& Indent, QString& Open, QString& Close) {
    Open = QStringLiteral("<table>\r\n") + Indent + QStringLiteral("<tr>\r\n") + Indent + Indent +
           QStringLiteral("<td>");
    Close = QStringLiteral("</td>\r\n") + Indent + QStringLiteral("</tr>\r\n</table>");
}

// True means that the table has the command, not that the document changed: it is also true when
// no document is active or the dialog is cancelled.
bool RunTagCommand(const QString& Name) {
    const TTagCommand* c = FindCommand(Name);
    if (!c)
        return false;
    RunTagCommandRow(*c, CommandShiftHeld());
    return true;
}

// The handlers keep a reference to their row, which is valid because the table lives as long as
// the program; a local copy of the row would not do. Shift is read when the command runs, not when
// it is connected.
QStringList ConnectTagCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    for (const TTagCommand& c : TagCommandRows) {
        const QString name = QLatin1String(c.Name);
        Actions.ConnectCommand(
            name, &Window, [&c] { RunTagCommandRow(c, CommandShiftHeld()); }, &connected);
        // "Edit this HTML Tag" opens the dialog on the tag, Shift or not.
        Actions.SetTagEditor(name, [&c] { RunTagCommandRow(c, false); });
    }
    // Its handler is the tag actions' own: it runs the editor the caret's tag chose above.
    connected << QStringLiteral("ActEditThisTag");
    return connected;
}
