// The typing aids of the document window: the closing tag after ">", the CSS rule laid out
// after "{", brackets and quotes in pairs, a closing tag moved to its element's indentation, and
// an indented line after Enter between braces or tags. Each decides by itself whether it
// applies and tells whether it changed the text; the key handlers (childform_keys.cpp) ask.
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/smarttag.h"
#include "documents/textchars.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "language/jsxparser.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Empty text counts as indentation, so a tag that starts in the first column passes the same test
// as an indented one.
bool IsIndentText(QStringView S) {
    for (const QChar c : S)
        if (!IsIndentBlank(c))
            return false;
    return true;
}

// A line made of blanks alone comes back whole; the callers use the result to give new lines the
// indentation of the line the caret was on.
QString LeadingBlanks(const QString& Line) {
    int n = 0;
    while (n < Line.size() && IsIndentBlank(Line[n]))
        ++n;
    return Line.left(n);
}

// The markup definitions file last read, kept for the next key.
struct TDefinitionsCache {
    // Names the file last asked for, even when reading it failed; File is then null.
    QString FileName;
    std::unique_ptr<TMemDataFile> File;
};

// One cache serves every window, built at the first call. It holds a single file, so documents of
// different types edited in turn make it read again at each change.
TDefinitionsCache& DefinitionsCache() {
    static TDefinitionsCache cache;
    return cache;
}

} // namespace

TChildFormHooks& ChildFormHooks() {
    static TChildFormHooks hooks;
    return hooks;
}

// The fallback is returned without a check that it exists. A missing one shows up only in
// MarkupEndTag, which then finds no value.
QString MarkupDefinitionsFile(int DocType) {
    const QString folder = ProgramFolder() + QStringLiteral("data/mldefs/");
    const QString fallback = folder + QStringLiteral("HTML 5.ini");
    if (DocType == dtSVG)
        return fallback;
    const QString own = folder + GetDocumentDoctype() + QStringLiteral(".ini");
    return QFileInfo(own).isFile() ? own : fallback;
}

// Value counts only when the result is true. A failed conversion leaves 0 in it, and 0 is itself a
// meaningful answer for the callers: an element without a closing tag.
bool MarkupEndTag(const QString& DefinitionsFile, const QString& TagName, int& Value) {
    TDefinitionsCache& cache = DefinitionsCache();
    // A null File makes each call try again, so a file that could not be read is picked up once it
    // can be. One that was read stays in use, without a look at the disk, until another name is
    // asked for.
    if (!cache.File || cache.FileName != DefinitionsFile) {
        try {
            cache.File = std::make_unique<TMemDataFile>(DefinitionsFile);
        } catch (const EProgramError&) {
            // When the read throws, the assignment has not happened and File still holds the
            // previous definitions. Without the reset they would answer under the new file's name.
            cache.File.reset();
        }
        cache.FileName = DefinitionsFile;
    }
    if (!cache.File || TagName.isEmpty() ||
        !cache.File->ValueExists(TagName, QStringLiteral("%endtag")))
        return false;
    bool ok = false;
    Value = cache.File->ReadString(TagName, QStringLiteral("%endtag")).trimmed().toInt(&ok);
    return ok;
}

// ---- the window's side --------------------------------------------------------------------------

void TChildForm::InsertAtCaret(const QString& Text, bool Move) {
    // Noted before the insertion, so that with Move false the caret can go back in front of the
    // new text. A selection is replaced by the text, which SplitBracesOnEnter uses to drop blanks.
    const QPoint at = FEditor->CurrentPosition();
    FEditor->SetSelText(Text);
    const QPoint end = FEditor->CurrentPosition();
    FEditor->SetSelection(QRect(end, end), slNone);
    if (!Move)
        FEditor->SetCurrentPosition(at);
}

namespace {

// The text at the caret is a string or a comment: no aid changes it.
bool InStringOrComment(const QString& Token) {
    // Matches part of the token name in any case, so "tcssstring" and "tcsscomment" are caught
    // along with the plain names.
    return Token.contains(QLatin1String("string"), Qt::CaseInsensitive) ||
           Token.contains(QLatin1String("comment"), Qt::CaseInsensitive);
}

} // namespace

// Writes the ">" itself along with what follows it. Every false return comes before the first
// insertion, so the caller then finds the text unchanged.
bool TChildForm::AutoCloseTag(bool KeepCaret) {
    QString name;
    int code = GetCodeData(name, true);
    const QPoint caret = FEditor->CurrentPosition();
    const QString line = FEditor->Lines().GetStr(caret.y());
    // The caret's column becomes an index into the line, held to its length so that a caret beyond
    // the last character reads nothing past the end.
    const int index = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    if (code == 4) {
        // A JSX element: the line as it will be with the ">" in.
        const QString withGt = line.left(index) + u'>' + line.mid(index);
        const int lt = int(line.left(index).lastIndexOf(u'<'));
        int at = lt + 1;
        bool selfClosing = false;
        // "if (a <b" typed on with ">" compares: no element starts after a name. The code
        // before the "<" reaches back to the last line above that has any (of the 100 above).
        QString before = line.left(std::max(lt, 0));
        for (int y = caret.y() - 1;
             y >= std::max(0, caret.y() - 100) && before.trimmed().isEmpty() && lt >= 0; --y)
            before = FEditor->Lines().GetStr(y) + u'\n' + before;
        if (lt >= 0 && TJsxParser::ElementMayStartAfter(before) &&
            TJsxParser::CheckJsxOpeningTagString(withGt, at, selfClosing)) {
            int i = lt + 1;
            while (i < withGt.size() && IsTagNameChar(withGt[i]))
                ++i;
            // The name ends at the first character that cannot be in a tag name: "<Foo a" gives
            // "Foo". Code 1 then sends the element through the same test as ordinary markup.
            name = withGt.mid(lt + 1, i - lt - 1);
            code = 1;
        }
    }
    const TCodeStatusData& data = CodeDataCache;
    // Codes 4 and 3 pass only when the previous token is the script or style one, so other code in
    // those places gets no closing tag.
    if (name.isEmpty() || !((code == 1 && data.TokenNext != QLatin1String("tstring")) ||
                            (code == 4 && data.TokenPrev == QLatin1String("thtmlscript")) ||
                            (code == 3 && data.TokenPrev == QLatin1String("thtmlstyle"))))
        return false;
    // A tag written self-closed ("<div/") opens no element, whatever its kind.
    if (index > 0 && line[index - 1] == u'/')
        return false;
    int endTag = 0;
    // The lookup uses lower case, but the closing tag keeps the name as typed: "<DIV" gets
    // "</DIV>". A name without a usable "%endtag" value gets nothing.
    if (!MarkupEndTag(MarkupDefinitionsFile(DocType), name.toLower(), endTag))
        return false;
    QString opening;
    // Values 1 to 3 turn "<div" into "<div></div>". Value 0 turns "<br" into "<br />", and only
    // with XHTML syntax. Anything else leaves opening empty, which means nothing was inserted.
    if (endTag >= 1 && endTag <= 3) {
        opening = QStringLiteral(">");
        InsertAtCaret(opening, true);
        InsertAtCaret(QStringLiteral("</") + name + u'>', false);
    } else if (endTag == 0 && UseXhtmlSyntax()) {
        opening = QStringLiteral(" />");
        InsertAtCaret(opening, true);
    }
    if (opening.isEmpty())
        return false;
    // The caret now stands after the inserted opening. Unless it may stay, it goes back by that
    // length: in "<div></div>" from column 5 to column 4, in front of the ">".
    if (!KeepCaret) {
        const QPoint at = FEditor->CurrentPosition();
        FEditor->SetCurrentPosition(QPoint(std::max(at.x() - int(opening.size()), 0), at.y()));
    }
    ShowSmartTag(sbtTagAutoComplete, sbpLowerRight, 1);
    return true;
}

// Lays out the rule in one of two forms, chosen by RuleFormat, and leaves the caret where the
// first property goes.
bool TChildForm::CompleteCssBraces() {
    QString word;
    if (GetCodeData(word, true) != 3)
        return false;
    const QString token = GetCurrentToken(false, true);
    if (token == QLatin1String("tcssstring") || token == QLatin1String("tcsscomment"))
        return false;
    const QPoint caret = FEditor->CurrentPosition();
    // Read before anything is inserted, while the caret is still on the line whose indentation the
    // closing brace must take.
    const QString lead = LeadingBlanks(FEditor->Lines().GetStr(caret.y()));
    InsertAtCaret(QStringLiteral("{"), true);
    {
        TEasySourceUpdate update(*FEditSource, oprInsert);
        FEditSource->LockUndo();
        // Locals are destroyed in reverse order, so undo is unlocked before the update ends, also
        // when an insertion throws.
        const auto unlock = qScopeGuard([this] { FEditSource->UnlockUndo(); });
        // The one-line form: "  }" goes in behind the caret, which then moves one column on and
        // stands between the two blanks, as in "{ | }".
        if (AppSettings.RuleFormat <= 0) {
            InsertAtCaret(QStringLiteral("  }"), false);
            const QPoint at = FEditor->CurrentPosition();
            FEditor->SetCurrentPosition(QPoint(at.x() + 1, at.y()));
        } else {
            // The line ends already following the caret (over blanks) count against the
            // empty line asked for; the break after the last line is the text's end, none.
            const TCaretText& window = CaretText();
            const QString& text = window.Text;
            const int end = int(text.size()) - 2;
            // Counts break characters, not lines: one CR LF pair adds 2.
            int line = 0;
            for (int i = window.ToText(FEditor->TextPointToPos(FEditor->CurrentPosition()));
                 i < end; ++i) {
                const QChar c = text[i];
                if (c == u'\r' || c == u'\n')
                    ++line;
                else if (!IsIndentBlank(c))
                    break;
            }
            QString extra = AppSettings.InsertEmptyLine ? CrLf : QString();
            // Both lengths are in characters, so a single CR LF already following (2) removes the
            // whole extra break (2), while 0 leaves it in place.
            extra.chop(std::min<qsizetype>(line, extra.size()));
            // Kept because the next insertion leaves the caret below the rule. The line after the
            // brace is still empty then and gets its indentation last.
            const int braceLine = FEditor->CurrentPosition().y();
            InsertAtCaret(CrLf + CrLf + lead + u'}' + extra, true);
            FEditor->SetCurrentPosition(QPoint(0, braceLine + 1));
            InsertAtCaret(lead + GetIndentString(), true);
        }
    }
    ShowSmartTag(sbtCSSBraceComplete, sbpUpperRight, 15);
    ExecAutoComplete(u' ');
    return true;
}

bool TChildForm::InsertClosingPair(int PairCode) {
    static const struct {
        int Code;
        char16_t Open;
        char16_t Close;
    } pairs[] = {
        {98, u'{', u'}'}, {97, u'[', u']'}, {96, u'(', u')'}, {95, u'\'', u'\''}, {94, u'"', u'"'}};
    // A code that is not in the table, a selection, or a caret in a string or comment leaves the
    // text alone.
    const auto* pair = std::find_if(std::begin(pairs), std::end(pairs),
                                    [PairCode](const auto& P) { return P.Code == PairCode; });
    if (pair == std::end(pairs) || FEditor->SelAvail() ||
        InStringOrComment(GetCurrentToken(false, true)))
        return false;
    {
        TEasySourceUpdate update(*FEditSource, oprInsert);
        FEditor->KeyPressChar(QChar(pair->Open));
    }
    // Taken between the two characters, so that the caret can return there once the closing one is
    // in: "(|)".
    const QPoint inside = FEditor->CurrentPosition();
    {
        TEasySourceUpdate update(*FEditSource, oprInsert);
        FEditor->KeyPressChar(QChar(pair->Close));
        FEditor->SetCurrentPosition(inside);
    }
    ACType0 = PairCode;
    return true;
}

// The shared precondition of AlignClosingTagIndent and SplitTagOnEnter.
bool TChildForm::CaretInMarkupForTagAids() {
    QString word;
    if (GetCodeData(word, true) != 1)
        return false;
    // Script symbols are JSX in a script document: only markup documents are laid out there.
    if (DocType == dtJavaScript && CodeDataCache.TokenPrev == QLatin1String("tsymbol"))
        return false;
    return !InStringOrComment(GetCurrentToken(false, true));
}

// With "    </" below an element opened at "  <div>", a is four blanks and b is two. The line
// becomes "  </" and the caret ends at index 4, behind the slash.
bool TChildForm::AlignClosingTagIndent() {
    if (!CaretInMarkupForTagAids())
        return false;
    const QPoint caret = FEditor->CurrentPosition();
    const QString line = FEditor->Lines().GetStr(caret.y());
    const int index = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    // Applies only with the caret right behind "</" and no tag name following, so an existing
    // closing tag is not moved.
    if (index < 2 || line[index - 2] != u'<' || line[index - 1] != u'/' ||
        (index < line.size() && IsTagNameChar(line[index])))
        return false;
    const QString a = line.left(index - 2);
    if (!IsIndentText(a))
        return false;
    // The innermost element still open at the "<", in the text round the caret.
    const TCaretText& window = CaretText();
    const QString& text = window.Text;
    // The window may start inside the document, so the line's start is converted first.
    // GetEnclosingTag counts from 1, hence the lt + 1 below.
    const int lt = window.ToText(FEditor->LineIndex(caret.y())) + index - 2; // 0-based
    TMarkupTag open;
    if (!GetEnclosingTag(text, lt + 1, open, MarkupDefinitionsFile(DocType)))
        return false;
    const int openAt = open.Position - 1;
    // The bound at 0 matters: lastIndexOf takes -1 as the last character and would search from the
    // end. When no break is found, -1 + 1 gives the start of the text.
    const int openLineStart = int(text.lastIndexOf(u'\n', std::max(openAt - 1, 0))) + 1;
    const QString b = openAt > 0 ? text.mid(openLineStart, openAt - openLineStart) : QString();
    // Nothing to do when the indentations agree. An element opened behind other text, as the "b"
    // in "<p><b>", gives no indentation to copy.
    if (a == b || !IsIndentText(b))
        return false;
    {
        TEasySourceUpdate update(*FEditSource, oprInsert);
        FEditSource->LockUndo();
        const auto unlock = qScopeGuard([this] { FEditSource->UnlockUndo(); });
        const QPoint from(0, caret.y());
        const QPoint to(FEditSource->GetRelativeChar(caret.y(), int(a.size())), caret.y());
        FEditor->SetCurrentPosition(to);
        FEditor->SetSelection(QRect(from, to), slStream);
        // When a is empty there is nothing to select, and b is simply inserted at the start of the
        // line.
        if (FEditor->SelAvail())
            FEditor->SetSelText(b);
        else
            InsertAtCaret(b, true);
        FEditor->SetSelection(QRect(caret, caret), slNone);
        // The column is worked out after the replacement, because it depends on the new
        // indentation; the 2 steps over "</".
        FEditor->SetCurrentPosition(
            QPoint(FEditSource->GetRelativeChar(caret.y(), int(b.size()) + 2), caret.y()));
    }
    return true;
}

bool TChildForm::SplitTagOnEnter() {
    if (!CaretInMarkupForTagAids())
        return false;
    const TCaretText& window = CaretText();
    const QString& text = window.Text;
    const int pos = window.ToText(FEditor->TextPointToPos(FEditor->CurrentPosition()));
    // The caret must stand directly behind a ">" that does not end a self-closed tag.
    if (pos < 1 || pos > text.size() || text[pos - 1] != u'>' ||
        (pos >= 2 && text[pos - 2] == u'/'))
        return false;
    const int lt = int(text.lastIndexOf(u'<', pos - 1));
    if (lt < 0 || (lt + 1 < text.size() && text[lt + 1] == u'/'))
        return false;
    int i = lt + 1;
    while (i < text.size() && IsTagNameChar(text[i]))
        ++i;
    // A comment, a declaration or a code island has no element to open.
    const QString name = text.mid(lt + 1, i - lt - 1);
    if (name.isEmpty())
        return false;
    int endTag = 0;
    // Only a known value of 0 stops the split. An element that the definitions do not list is
    // still split, unlike in AutoCloseTag, which needs a value.
    if (MarkupEndTag(MarkupDefinitionsFile(DocType), name.toLower(), endTag) && endTag == 0)
        return false;

    const QPoint caret = FEditor->CurrentPosition();
    const QString line = FEditor->Lines().GetStr(caret.y());
    const int index = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    const QString lead = LeadingBlanks(line);
    // With "  <ul>|</ul>" the closing tag goes two lines down behind the same two blanks, and the
    // line between gets those blanks plus one indent. Otherwise one break is enough, and text
    // behind the caret moves down after the indentation.
    const bool closing = line.mid(index).startsWith(QLatin1String("</"));
    InsertAtCaret(closing ? CrLf + CrLf + lead : CrLf, true);
    FEditor->SetCurrentPosition(QPoint(0, caret.y() + 1));
    InsertAtCaret(lead + GetIndentString(), true);
    return true;
}

bool TChildForm::SplitBracesOnEnter() {
    if (InStringOrComment(GetCurrentToken(false, true)))
        return false;
    const QPoint caret = FEditor->CurrentPosition();
    const QString line = FEditor->Lines().GetStr(caret.y());
    if (line.isEmpty() || caret.x() == 0)
        return false;
    const int index = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    // Walks back over blanks to the character before them. In "a {  |" index is 5 and k stops at
    // 3, so line[k - 1] is the brace.
    int k = index;
    while (k > 0 && IsIndentBlank(line[k - 1]))
        --k;
    if (k == 0 || line[k - 1] != u'{')
        return false;
    // Blanks may stand between the caret and the closing brace here.
    const bool closing = line.mid(index).trimmed().startsWith(u'}');
    const QString lead = LeadingBlanks(line);
    const bool keepBlanks = AppSettings.LeaveTrailSpaces;
    // Blanks between the brace and the caret would trail on the brace's line.
    if (!keepBlanks && k < index) {
        const QPoint from(FEditSource->GetRelativeChar(caret.y(), k), caret.y());
        FEditor->SetSelection(QRect(from, caret), slStream);
    }
    // Replaces the blanks selected above, if there are any. With a closing brace a second break
    // and lead put that brace on its own line, level with the line of the opening one.
    InsertAtCaret(CrLf + (keepBlanks ? lead : QString()) + (closing ? CrLf + lead : QString()),
                  true);
    // Both branches end with lead plus one indent on the new line. Here lead is already in the
    // text, so the caret goes behind it and only the indent is added.
    if (keepBlanks) {
        FEditor->SetCurrentPosition(
            QPoint(FEditSource->GetRelativeChar(caret.y() + 1, int(lead.size())), caret.y() + 1));
        InsertAtCaret(GetIndentString(), true);
    } else {
        FEditor->SetCurrentPosition(QPoint(0, caret.y() + 1));
        InsertAtCaret(lead + GetIndentString(), true);
    }
    return true;
}
