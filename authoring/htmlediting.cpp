#include "authoring/authoringtools.h"

#include "authoring/tagform.h"
#include "commands/commandediting.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/editprocs.h"
#include "editor/model/easyutils.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringsu.h"
#include "language/markupdefs.h"
#include "language/markuptags.h"
#include "shell/globalsettings.h"

#include <QRegularExpression>

#include <algorithm>

// Positions below are 1-based over the editor's text with CR LF breaks (Lines().Text()), as the
// tag scanners give them; offsets are the editor's, 0-based: position P is offset P - 1.

namespace {

const QString HtmlCrLf = QStringLiteral("\r\n");

// Markup as the tag-case setting writes it.
QString HtmlWithTagCase(const QString& Text) {
    return AppSettings.UpperCaseTags ? ChangeTagCase(Text, true, AppSettings.UpperCaseTagNames)
                                     : Text;
}

// The spaces a line starts with. Tabs are left out: their width is the reader's choice, so a
// copy of them would not line up under spaces.
QString HtmlLeadingSpaces(QStringView Line) {
    qsizetype n = 0;
    while (n < Line.size() && Line[n] == u' ')
        ++n;
    return Line.left(n).toString();
}

bool HtmlIsBlank(QStringView Text) {
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// The attributes of a tag written as text ("<p class="x">"), as name=value lines; false when the
// text does not start with a tag that parses.
bool HtmlTagTextAttributes(const QString& TagText, QStringList& Params) {
    Params.clear();
    const qsizetype lt = TagText.indexOf(u'<');
    if (lt < 0 || !HtmlIsBlank(QStringView(TagText).left(lt)))
        return false;
    TTagData data;
    data.TagStart = int(lt) + 1;
    data.Params = &Params;
    return ParseTagData(TagText, data);
}

// The names of the attributes to take away: those of a tag written as text, or name lines (a
// "=" and what follows it ignored).
QStringList HtmlRemovalNames(const QString& Names) {
    QStringList out;
    QStringList params;
    if (Names.trimmed().startsWith(u'<')) {
        if (HtmlTagTextAttributes(Names, params))
            for (const QString& line : std::as_const(params))
                out << line.left(line.indexOf(u'='));
        return out;
    }
    for (const QString& line : SplitAtLineBreaks(Names)) {
        const QString name = line.left(line.indexOf(u'=')).trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// The caret at Offset, nothing selected.
void HtmlPutCaret(TEasyEdit& Edit, int Offset) {
    Edit.SetSelStart(Offset);
    Edit.SetSelLength(0);
}

// The tag whose "<" is at position Start, parsed; false when it is no tag or not closed.
bool HtmlTagAt(const QString& Text, int Start, TTagData& Tag) {
    if (Start <= 0)
        return false;
    Tag.TagStart = Start;
    return ParseTagData(Text, Tag) && Tag.TagEnd > 0;
}

// The caret back at the offset it had before the tag at Start was edited, kept inside the
// tag: after its "<" and before its ">". Nothing is selected afterwards.
void HtmlKeepCaretInTag(TEasyEdit& Edit, int Start, int Remembered) {
    TTagData tag;
    int caret = Remembered;
    if (HtmlTagAt(Edit.Lines().Text(), Start, tag)) {
        if (caret < tag.TagStart)
            caret = tag.TagStart;
        else if (caret > tag.TagEnd - 1)
            caret = tag.TagEnd - 1;
    }
    HtmlPutCaret(Edit, caret);
}

// The attributes of TagText set on the tag at the caret (KeepEmpty: an empty value is written
// as one, else it removes the attribute), those named in RemoveNames removed. The position of
// the tag's "<", which no change moves; 0 when TagText is no tag or the caret is in none.
// Whether Value, a dialog's answer for a number attribute, is what its number field showed of a
// value written in a form the field cannot hold ("3em" in rows, "auto" in size): the field
// shows the number the value starts with, or nothing, and OK brings that back though nobody
// changed it. Such a value stays as written.
bool HtmlNumberFieldUnchanged(const QString& Name, const QStringList& Had, const QString& Value) {
    static const QStringList numberNames = {
        QStringLiteral("rows"),         QStringLiteral("cols"),
        QStringLiteral("size"),         QStringLiteral("maxlength"),
        QStringLiteral("tabindex"),     QStringLiteral("width"),
        QStringLiteral("height"),       QStringLiteral("border"),
        QStringLiteral("cellspacing"),  QStringLiteral("cellpadding"),
        QStringLiteral("colspan"),      QStringLiteral("rowspan"),
        QStringLiteral("hspace"),       QStringLiteral("vspace"),
        QStringLiteral("frameborder"),  QStringLiteral("marginwidth"),
        QStringLiteral("marginheight"), QStringLiteral("span")};
    if (!numberNames.contains(Name.toLower()))
        return false;
    for (const QString& line : Had) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        const QString old = line.mid(eq + 1).trimmed();
        static const QRegularExpression readable(QStringLiteral("^[0-9]+(\\.[0-9]+)?%?$"));
        return !readable.match(old).hasMatch() && TagNumber(Value) == TagNumber(old);
    }
    return false;
}

int HtmlApplyAttributes(TMarkupAuthoring& Tools, TEasyEdit& Edit, const QString& TagText,
                        const QString& RemoveNames, bool KeepEmpty) {
    QStringList params;
    if (!HtmlTagTextAttributes(TagText, params))
        return 0;
    const QString text = Edit.Lines().Text();
    const int start = GetTagStartAt(text, Edit.SelStart());
    if (start <= 0)
        return 0;
    // The names the tag has now: an empty value for one it lacks adds nothing, so that a
    // dialog closed without a change leaves the tag as written.
    QStringList had;
    TTagData current;
    current.Params = &had;
    HtmlTagAt(text, start, current);
    const auto has = [&had](const QString& Name) {
        for (const QString& line : std::as_const(had))
            if (line.section(u'=', 0, 0).compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Each change from just after the "<": from the value written before, a "<" in it (a
    // server-side island, a comparison in a title) would lead the search to another tag.
    const auto set = [&](const QString& Name, const QString& Value, int Flags) {
        HtmlPutCaret(Edit, start);
        Tools.SetTagAttribute(Name, Value, Flags);
    };
    for (const QString& line : std::as_const(params)) {
        const qsizetype eq = line.indexOf(u'=');
        // A name without "=" is a Boolean attribute switched on.
        if (eq < 0)
            set(line, line, tafBoolean);
        else if (HtmlNumberFieldUnchanged(line.left(eq), had, line.mid(eq + 1)))
            continue;
        else if (eq + 1 < line.size() || has(line.left(eq)))
            set(line.left(eq), line.mid(eq + 1), KeepEmpty ? tafKeepEmpty : 0);
    }
    // An attribute written with an empty value reads as the empty field the dialog showed:
    // removing it is no change the person asked for.
    const auto writtenEmpty = [&had](const QString& Name) {
        for (const QString& line : std::as_const(had))
            if (line.endsWith(u'=') && line.chopped(1).compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const QString& name : HtmlRemovalNames(RemoveNames))
        if (!writtenEmpty(name) && !HtmlNumberFieldUnchanged(name, had, QString()))
            set(name, QString(), 0);
    return start;
}

// Whether two texts of an element's contents through its closing tag read the same: the
// same closing tag, and between, the same text once character references are read and a line
// break at either end is left out (the dialogs write their contents on lines of their own).
bool HtmlSameContents(const QString& Old, const QString& New) {
    const auto inner = [](const QString& Text, QString& Close) {
        const qsizetype lt = Text.lastIndexOf(u'<');
        Close = lt < 0 ? QString() : Text.mid(lt);
        QString body = lt < 0 ? Text : Text.left(lt);
        if (body.startsWith(HtmlCrLf))
            body.remove(0, 2);
        if (body.endsWith(HtmlCrLf))
            body.chop(2);
        return PageText(body);
    };
    QString oldClose, newClose;
    const QString oldBody = inner(Old, oldClose);
    const QString newBody = inner(New, newClose);
    return oldBody == newBody && oldClose.compare(newClose, Qt::CaseInsensitive) == 0;
}

// Body as one undo step of Edit's document; the selection it leaves (a value written) stays
// selected after the step closes.
template <class F> void HtmlInOneStep(TEasyEdit& Edit, F&& Body) {
    int start = 0, length = 0;
    InOneUndoStep(*Edit.EditSource(), [&] {
        Body();
        start = Edit.SelStart();
        length = Edit.SelLength();
    });
    if (length > 0 && Edit.SelLength() != length) {
        Edit.SetSelStart(start);
        Edit.SetSelLength(length);
    }
}

} // namespace

bool TAuthoringTools::Provides(TServiceFeature Feature) const {
    return Feature == TServiceFeature::TagDialogs || Feature == TServiceFeature::MarkupTools ||
           Feature == TServiceFeature::CssRules || Feature == TServiceFeature::CssDialogs ||
           Feature == TServiceFeature::CssColorPicker;
}

void TAuthoringTools::InsertIntoHead(const QString& Before, const QString& After) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    const QString before = HtmlWithTagCase(Before);
    const QString after = HtmlWithTagCase(After);
    HtmlInOneStep(*e, [&] {
        // Names are looked for in lower case, so that "</HEAD>" is found as well.
        const QString lower = e->Lines().Text().toLower();
        TMarkupBlock head;
        bool atCaret = false;
        if (GetTagBlock(lower, 1, QStringLiteral("head"), head) && head.TagEnd > 0) {
            const int caret = e->SelStart();
            QString word;
            atCaret = caret > head.TagStart - 1 && caret < head.TagEnd - 1 &&
                      GetActiveCodeData(word) == 1;
        }
        // A page whose head opens elsewhere (an included part) still has its "</head>".
        TMarkupTag close;
        if (!atCaret)
            atCaret = !FindNextTag(lower, 1, QStringLiteral("/head"), close, false);
        if (atCaret) {
            // In place of the selection, as typed text would be; beside a tag the caret
            // stands in, never inside it.
            if (!CaretOutOfTag(*e) && e->SelAvail())
                e->ClearSelection();
            SurroundSelection(*e, before, after);
            return;
        }
        // Text selected elsewhere has nothing to do with the head: it stays, unselected.
        // Its line and column counted in characters (a tab is one), over the text as read.
        const int offset = close.Position - 1;
        // (A search from -1 would start at the end.)
        const int lineStart =
            offset > 0 ? int(lower.lastIndexOf(u'\n', qsizetype(offset) - 1)) + 1 : 0;
        const int row = int(QStringView(lower).left(offset).count(u'\n'));
        const int column = offset - lineStart;
        const QString line = e->Lines().Get(row);
        const QStringView inFront = QStringView(line).left(column);
        if (!HtmlIsBlank(inFront)) {
            // "</head>" goes to a line of its own below the markup.
            HtmlPutCaret(*e, offset);
            SurroundSelection(*e, HtmlCrLf + before, after + HtmlCrLf);
            return;
        }
        // On lines of their own before "</head>", indented like the line above (on the first
        // line, like "</head>" itself).
        const QString indent = HtmlLeadingSpaces(row > 0 ? e->Lines().Get(row - 1) : line);
        HtmlPutCaret(*e, lineStart);
        SurroundSelectionIndented(*e, before, after, indent, true);
    });
}

void TAuthoringTools::WrapLinesInList(const QString& ListOpen, const QString& ItemOpen,
                                      const QString& ItemClose, const QString& ListClose) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    if (!e->SelAvail()) {
        if (ListOpen.isEmpty() && ListClose.isEmpty())
            // A list written by item marks alone: one item at the caret.
            SurroundWithMarkup(ItemOpen, ItemClose);
        else
            // One empty item, the caret in it.
            SurroundWithMarkup(ListOpen + HtmlCrLf + ItemOpen, ItemClose + HtmlCrLf + ListClose);
        return;
    }
    QStringList selected = SplitAtLineBreaks(e->GetSelText());
    // A selection that ends at the start of a line holds no part of that line: it gets no item,
    // and the line stays below the list.
    const bool endsWithBreak = selected.size() > 1 && selected.last().isEmpty();
    if (endsWithBreak)
        selected.removeLast();
    QStringList lines;
    if (!ListOpen.isEmpty())
        lines << ListOpen;
    for (const QString& line : std::as_const(selected))
        lines << ItemOpen + line.trimmed() + ItemClose;
    if (!ListClose.isEmpty())
        lines << ListClose;
    InsertMarkup(lines.join(HtmlCrLf) + (endsWithBreak ? HtmlCrLf : QString()));
}

void TAuthoringTools::ApplyTagAttributes(const QString& TagText, const QString& RemoveNames,
                                         bool KeepCaret) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    const int caret = e->SelStart();
    HtmlInOneStep(*e, [&] {
        const int start = HtmlApplyAttributes(*this, *e, TagText, RemoveNames, true);
        if (start > 0 && KeepCaret)
            HtmlKeepCaretInTag(*e, start, caret);
    });
}

void TAuthoringTools::ApplyTagAttributesAndContent(const QString& TagText,
                                                   const QString& RemoveNames,
                                                   const QString& Content) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    const int caret = e->SelStart();
    HtmlInOneStep(*e, [&] {
        const int start = HtmlApplyAttributes(*this, *e, TagText, RemoveNames, false);
        const QString text = e->Lines().Text();
        TTagData tag;
        if (!HtmlTagAt(text, start, tag))
            return;
        TMarkupBlock block;
        const QString lower = text.toLower();
        const QString name = tag.TagName.toLower();
        if (GetEnclosingTagBlock(lower, tag.TagEnd + 1, name, block) &&
            block.TagStart == tag.TagStart) {
            // From after the opening tag through the closing one; contents the page reads as
            // Content already stay as written.
            const QString old = text.mid(tag.TagEnd, block.TagEnd - 1 - tag.TagEnd);
            if (!HtmlSameContents(old, Content))
                ReplaceEditorRange(*e, tag.TagEnd, block.TagEnd - 1 - tag.TagEnd, Content);
        }
        HtmlKeepCaretInTag(*e, start, caret);
    });
}

void TAuthoringTools::SetDoctype(const QString& Declaration) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    TCustomEasyEditSource& doc = *e->EditSource();
    const QPoint old = e->CurrentPosition();
    doc.PlaceNavigateBackMark(old.y(), old.x(), old, true);
    InOneUndoStep(doc, [&] {
        int start = 0, length = 0;
        // Found in any letter case: "<!doctype html>" is replaced, not doubled.
        FindDocTypeDecl(e->Lines().Text(), start, length);
        if (start > 0)
            ReplaceEditorRange(*e, start - 1, length, Declaration);
        else
            ReplaceEditorRange(*e, 0, 0, Declaration + HtmlCrLf + HtmlCrLf);
    });
    e->SetSelLength(0);
    const QPoint now = e->CurrentPosition();
    doc.PlaceNavigateBackMark(now.y(), now.x(), now, true);
    if (OnDoctypeChanged)
        OnDoctypeChanged();
}

void TAuthoringTools::SetCharset(const QString& Charset) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    const QString end = UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">");
    const bool html5 = IsHtml5Doctype();
    HtmlInOneStep(*e, [&] {
        const QString text = e->Lines().Text();
        const QString lower = text.toLower();
        const QString value = html5 ? Charset : QStringLiteral("text/html; charset=") + Charset;
        const QString searched = html5 ? QStringLiteral("charset") : QStringLiteral("http-equiv");
        TMarkupTag meta;
        int from = 1;
        while (FindNextTag(lower, from, QStringLiteral("meta"), meta, false) && meta.Length > 0) {
            TTagData tag;
            tag.TagStart = meta.Position;
            tag.SearchParam = searched;
            from = meta.Position + meta.Length;
            if (!ParseTagData(text, tag) || tag.SearchValueStart <= 0)
                continue;
            const bool found = html5 ? !tag.SearchValue.isEmpty()
                                     : tag.SearchValue.compare(QLatin1String("content-type"),
                                                               Qt::CaseInsensitive) == 0;
            if (!found)
                continue;
            // Into the value, so that the tag at the caret is this one.
            HtmlPutCaret(*e, tag.SearchValueStart);
            SetTagAttribute(html5 ? QStringLiteral("charset") : QStringLiteral("content"), value,
                            0);
            return;
        }
        const QString tag =
            html5 ? QStringLiteral("<meta charset=\"") + AttributeText(value) + u'"' + end
                  : QStringLiteral("<meta http-equiv=\"content-type\" content=\"") +
                        AttributeText(value) + u'"' + end;
        InsertIntoHead(tag, QString());
    });
}
