/*
 * Edits documents for the commands in two layers: the functions without an editor argument look up
 * the active child window's editor and do nothing when there is none, while the overloads taking
 * an editor work on its source, caret and selection. Text going in is first brought to CR LF, so
 * that lengths taken from strings can serve as selection offsets. Snippets pass through token
 * expansion and then through plain insertion or the surround functions, which switch to the
 * indented form on a blank caret line. Bookmark highlights and word delimiters are kept in the
 * document source, which several views may share.
 */
#include "documents/activeeditor.h"
#include "documents/textchars.h"

#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/foldregions.h"
#include "editor/model/easyutils.h"
#include "foundation/messagetexts.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QScopeGuard>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// An empty string counts as blank, and so does every character up to code 32, tabs included.
bool IsBlankText(const QString& S) {
    for (const QChar c : S)
        if (c.unicode() > 32)
            return false;
    return true;
}

// What stands before the caret on its line; blanks as wide as the caret column when nothing
// does (an empty line, the caret in virtual space).
QString CaretPrefix(const TCustomEasyEdit& Edit) {
    const QPoint caret = Edit.CurrentPosition();
    const QString line = Edit.Lines().GetStr(caret.y());
    // The caret column goes through GetRealChar before it serves as a string index, and the result
    // is held to the line's length because the caret may stand beyond the end. On an empty line
    // with the caret at column 4 the result is four spaces; at column 0 it is empty.
    const int index =
        std::min(Edit.EditSource()->GetRealChar(caret.y(), caret.x()), int(line.size()));
    const QString prefix = line.left(index);
    return prefix.isEmpty() ? QString(std::max(caret.x(), 0), u' ') : prefix;
}

// Each line of S without its trailing blanks and tabs.
QString WithoutTrailingBlanks(const QString& S) {
    QStringList lines = S.split(CrLf);
    for (QString& l : lines) {
        qsizetype n = l.size();
        while (n > 0 && (l[n - 1] == u' ' || l[n - 1] == u'\t'))
            --n;
        l.truncate(n);
    }
    return lines.join(CrLf);
}

void NoSelection(TCustomEasyEdit& Edit) {
    Edit.SetSelection(QRect(Edit.CurrentPosition(), Edit.CurrentPosition()), slNone);
}

// Runs Body with "_" among the document's word delimiters.
template <class F> auto WithUnderscoreDelimiter(TCustomEasyEdit& Edit, F&& Body) {
    // The delimiters belong to the source, so the change would show in every view of the document.
    // The guard puts them back on each way out, after the result of Body has been computed.
    TCustomEasyEditSource& doc = *Edit.EditSource();
    const TEasyCharSet saved = doc.Delimiters();
    const auto restore = qScopeGuard([&] { doc.SetDelimiters(saved); });
    if (!saved.test(u'_')) {
        TEasyCharSet with = saved;
        with.set(u'_');
        doc.SetDelimiters(with);
    }
    return Body();
}

} // namespace

std::function<bool(const QString& Prompt, QString& Value)> OnAskSnippetValue;
std::function<void(std::vector<TTemplateSnippet>&, std::vector<TTemplateSnippet>&,
                   std::vector<TTemplateSnippet>&)>
    OnGetTemplateSnippets;

TEasyEdit* GetActiveEditor() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->Editor() : nullptr;
}

int GetActiveCodeData(QString& Data) {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->GetCodeData(Data, false) : 0;
}

// ---- text at the caret --------------------------------------------------------------------------

void InsertTextAtCaret(TCustomEasyEdit& Edit, const QString& Text) {
    // Breaks are converted first, so a text with bare LF is recognised as having several lines
    // too. The prefix is read before the insertion moves the caret. Behind four blanks, "a\nb"
    // becomes "a\r\n    b"; the first line gets no prefix because the caret already stands behind
    // it.
    QString text = WithCrLf(Text);
    if (text.contains(CrLf) && Edit.CurrentPosition().x() > 0) {
        const QString prefix = CaretPrefix(Edit);
        if (IsBlankText(prefix))
            text.replace(CrLf, CrLf + prefix);
    }
    Edit.SetSelText(text);
    NoSelection(Edit);
}

void InsertTextAtCaret(const QString& Text) {
    if (TEasyEdit* e = GetActiveEditor())
        InsertTextAtCaret(*e, Text);
}

void SurroundSelection(TCustomEasyEdit& Edit, const QString& Before, const QString& After) {
    const QString before = WithCrLf(Before);
    const QString after = WithCrLf(After);
    if (before.contains(CrLf) || after.contains(CrLf)) {
        const QString prefix = CaretPrefix(Edit);
        // At column 0 there is nothing to indent by, so the plain wrapping below serves. OwnLines
        // is false because Before begins at the caret, behind the blanks already on the line.
        if (IsBlankText(prefix) && Edit.CurrentPosition().x() >= 1) {
            SurroundSelectionIndented(Edit, before, after, prefix, false);
            return;
        }
    }
    // The length is read before the replacement ends the old selection. Wrapping "abc" in "<b>"
    // and "</b>" gives a new selection that starts 3 past the start of the inserted text and is
    // again 3 long.
    const int length = Edit.SelLength();
    Edit.SetSelText(before + Edit.GetSelText() + after);
    const int start = Edit.SelStart();
    Edit.SetSelStart(start + int(before.size()));
    Edit.SetSelLength(length);
}

void SurroundSelection(const QString& Before, const QString& After) {
    if (TEasyEdit* e = GetActiveEditor())
        SurroundSelection(*e, Before, After);
}

void SurroundSelectionIndented(TCustomEasyEdit& Edit, QString Before, QString After,
                               const QString& Indent, bool OwnLines) {
    Before = WithCrLf(Before);
    After = WithCrLf(After);
    // Decided before the replacements below: once Indent has been added behind the last break,
    // Before no longer ends in one.
    const bool caretToIndent = Before.endsWith(CrLf) && !Edit.SelAvail();
    Before.replace(CrLf, CrLf + Indent);
    After.replace(CrLf, CrLf + Indent);
    // Before gets the indent its first line has not received from the replacement. The closing
    // break is added to After only now, so that no indent follows it and the text behind starts at
    // column 0.
    if (OwnLines) {
        Before = Indent + Before;
        After += CrLf;
    }
    const int length = Edit.SelLength();
    // Read before SetSelText moves the caret. A caret at column 0 gives no indentation column, so
    // the length of Indent stands in.
    const int column =
        Edit.CurrentPosition().x() > 0 ? Edit.CurrentPosition().x() : int(Indent.size());
    Edit.SetSelText(Before + Edit.GetSelText() + After);
    const int start = Edit.SelStart();
    // The offset leaves out blanks at line ends. With "{" and a break as Before and four blanks as
    // Indent it counts 3 characters, not 7, which is the start of the line between. That is why
    // the caret is then moved to the column when nothing was selected.
    Edit.SetSelStart(start + int(WithoutTrailingBlanks(Before).size()));
    if (caretToIndent)
        Edit.SetCurrentPosition(QPoint(column, Edit.CurrentPosition().y()));
    Edit.SetSelLength(length);
}

// ---- snippets and code templates ----------------------------------------------------------------

void LoadEditorCodeTemplates(TCustomEasyEdit& Edit, const std::vector<TTemplateSnippet>& Library,
                             const std::vector<TTemplateSnippet>& JavaScript,
                             const std::vector<TTemplateSnippet>& Php) {
    // Clearing first makes a reload replace the old templates instead of adding to them. Snippets
    // sharing a call word are all added, and sorting waits until the three lists are in.
    TEasyCodeTemplates& templates = Edit.CodeTemplates();
    templates.Clear();
    for (const std::vector<TTemplateSnippet>* list : {&Library, &JavaScript, &Php})
        for (const TTemplateSnippet& s : *list)
            if (!s.CallWord.isEmpty())
                templates.Add(s.CallWord, s.Title, SplitAtLineBreaks(s.Part1 + QChar(1) + s.Part2));
    Edit.TemplatesCustomSort();
}

void LoadCodeTemplates(TCustomEasyEdit* Edit) {
    std::vector<TTemplateSnippet> library, js, php;
    // Without the hook the lists stay empty, and loading them then clears the templates of the
    // editors concerned. The stores are read once, however many windows are filled.
    if (OnGetTemplateSnippets)
        OnGetTemplateSnippets(library, js, php);
    if (Edit) {
        LoadEditorCodeTemplates(*Edit, library, js, php);
        return;
    }
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (TChildForm* f = ChildFormManager->GetChild(i); f->TemplatesLoaded)
            LoadEditorCodeTemplates(*f->Editor(), library, js, php);
}

// With neither the hook nor an input dialog the answer is false, which the expansion treats as a
// cancelled prompt, so the snippet is not inserted.
static bool AskSnippetValue(const QString& Prompt, QString& Value) {
    if (OnAskSnippetValue)
        return OnAskSnippetValue(Prompt, Value);
    TDataMain* data = DataMain();
    return data && data->InputQuery && data->InputQuery(strValueInput, Prompt, Value);
}

QString ExpandSnippetTokens(const QString& Text, bool& Cancelled) {
    static const QString open = QStringLiteral("%[");
    static const QString close = QStringLiteral("]%");
    static const QString withDefault = QStringLiteral("]=[");
    Cancelled = false;
    QString text = Text;
    QHash<QString, QString> answers;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(close, start);
        if (end < 0)
            break; // an unterminated token stays as it is
        // For "%[Name]=[x]%" the inner text is "Name]=[x", which splits into the prompt "Name" and
        // the default "x". Without "]=[" the whole inner text is the prompt and the default is
        // empty.
        const QString inner = text.mid(start + open.size(), end - start - open.size());
        const qsizetype split = inner.indexOf(withDefault);
        const QString prompt = split < 0 ? inner : inner.left(split);
        QString value = split < 0 ? QString() : inner.mid(split + withDefault.size());
        text.remove(start, end + close.size() - start);
        // The first answer holds for each later token with the same prompt, even if that token
        // names another default.
        if (const auto known = answers.constFind(prompt); known != answers.cend()) {
            value = *known;
        } else if (AskSnippetValue(prompt, value)) {
            answers.insert(prompt, value);
        } else {
            // Asked once like any prompt: its later tokens insert nothing, and the caller drops
            // the text anyway.
            Cancelled = true;
            value.clear();
            answers.insert(prompt, value);
        }
        text.insert(start, value);
        // On after the value: an answer holding a token is text, never asked again.
        from = start + value.size();
    }
    return text;
}

void InsertSnippetText(TCustomEasyEdit& Edit, const QString& First, const QString& Second) {
    bool cancelled = false;
    if (!Second.isEmpty()) {
        // Both parts expanded as one text: a prompt in both is asked once.
        const QString expanded = ExpandSnippetTokens(First + QChar(0) + Second, cancelled);
        if (cancelled)
            return;
        // U+0000 marks where the first part ends, since the answers may have changed its length.
        // Should the mark not be found, the whole text goes before the selection and nothing after
        // it.
        const qsizetype split = expanded.indexOf(QChar(0));
        SurroundSelection(Edit, expanded.left(split < 0 ? expanded.size() : split),
                          split < 0 ? QString() : expanded.mid(split + 1));
        return;
    }
    const QString expanded = ExpandSnippetTokens(First, cancelled);
    if (!cancelled)
        InsertTextAtCaret(Edit, expanded);
}

void InsertSnippetText(const QString& First, const QString& Second) {
    if (TEasyEdit* e = GetActiveEditor())
        InsertSnippetText(*e, First, Second);
}

// ---- clipboard, indent -------------------------------------------------------------------------

void CopyFromActiveEditor() {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    if (e->SelAvail()) {
        e->CopyToClipboard();
        return;
    }
    // With no word at the caret the clipboard keeps what it held.
    const QString word = e->EditSource()->TextAtCursor();
    if (!word.isEmpty())
        QGuiApplication::clipboard()->setText(word);
}

void CutFromActiveEditor() {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    // MarkWord turns the word at the caret into a selection. The second check covers a caret where
    // there was no word to mark.
    if (!e->SelAvail())
        e->MarkWord();
    if (e->SelAvail())
        e->CutToClipboard();
}

void PasteToActiveEditor() {
    if (!GetActiveEditor())
        NewDocument(QStringLiteral("*.") + AppSettings.DocType.toLower(), QString(), false);
    // The active window is asked for again, because a new document may just have been made and
    // making it may have failed.
    TChildForm* f = ChildFormManager->ActiveChild();
    if (!f)
        return;
    if (AppSettings.CodeCollapse2)
        f->FlagRefreshCollapseNeeded = true;
    else
        DropOpenFoldRegions(*f->Editor());
    f->Editor()->PasteFromClipboard();
}

void IndentSelection(TCustomEasyEdit& Edit, bool Unindent) {
    // The rectangle is used as a pair of points: right() and bottom() give the second point back
    // exactly. Its rows may come in either order, hence the minimum and maximum below.
    QRect r = Edit.SelRect();
    if (!Edit.SelAvail()) {
        const QPoint c = Edit.CurrentPosition();
        r = QRect(QPoint(0, c.y()), QPoint(1, c.y()));
    }
    int first = std::min(r.top(), r.bottom());
    int last = std::max(r.top(), r.bottom());
    // A selection that ended at the start of a line did not take that line.
    if (!Unindent && Edit.SelAvail() && Edit.SelType() == slStream && r.right() == 0 &&
        last > first)
        --last;
    TCustomEasyEditSource& doc = *Edit.EditSource();
    // The caret goes to the end of the last line first, so that the selection of whole lines set
    // next ends at the caret.
    Edit.SetCurrentPosition(QPoint(doc.LineEndCol(last), last));
    Edit.SetSelection(QRect(QPoint(0, first), QPoint(doc.LineEndCol(last), last)), slStream);
    if (AppSettings.TabsToSpaces)
        Edit.ProcessBlock(Unindent ? 37 : 33);
    else
        Edit.ProcessBlock(Unindent ? 65 : 64);
}

void IndentActiveSelection() {
    if (TEasyEdit* e = GetActiveEditor())
        IndentSelection(*e, false);
}

void UnindentActiveSelection() {
    if (TEasyEdit* e = GetActiveEditor())
        IndentSelection(*e, true);
}

void ExtendSelectionToLineStart(TCustomEasyEdit& Edit) {
    if (!Edit.SelAvail())
        return;
    const QRect r = Edit.SelRect();
    // A selection within one line, or one already starting at column 0, stays as it is.
    if (r.bottom() <= r.top() || r.left() <= 0)
        return;
    const QString line = Edit.Lines().GetStr(r.top());
    const int index = std::min(Edit.EditSource()->GetRealChar(r.top(), r.left()), int(line.size()));
    if (!IsBlankText(line.left(index)))
        return;
    const QPoint start(0, r.top());
    const QPoint end(r.right(), r.bottom());
    Edit.SetSelection(QRect(start, end), slStream);
    Edit.SetSelPoints(start, end);
}

QString GetWordAtPoint(TCustomEasyEdit& Edit, QPoint Point, bool CheckWord) {
    return WithUnderscoreDelimiter(Edit,
                                   [&] { return Edit.EditSource()->GetTextAt(Point, CheckWord); });
}

void MarkWordAtCaret(TCustomEasyEdit& Edit) {
    WithUnderscoreDelimiter(Edit, [&] { Edit.MarkWord(); });
}

// ---- bookmarks ----------------------------------------------------------------------------------

void MarkBookmarkedLines(TCustomEasyEdit& Edit) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    TEasySourceUpdate update(doc, oprOther);
    // The lines are collected before any style is cleared, so that clearing cannot change the list
    // while it is being walked.
    std::vector<int> marked;
    const TEasyBookMarkList& styles = doc.LineStyles();
    for (int i = 0; i < styles.Count(); ++i)
        if (styles[i].Value == 0)
            marked.push_back(styles[i].Y);
    for (const int line : marked)
        doc.SetLineStyle(line, -1);
    // Checked only after the clearing, so switching the setting off also removes the highlights
    // already there.
    if (!AppSettings.HighlightBookmarked)
        return;
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        // Only a line without a style (-1) is highlighted. A second bookmark on the same line
        // finds style 0 there and has nothing to do.
        if (doc.FindBookMark(n, p) && doc.GetLineStyle(p.y()) == -1)
            doc.SetLineStyle(p.y(), 0);
    }
}

void RefreshBookmarkViews(TCustomEasyEdit& Edit) {
    MarkBookmarkedLines(Edit);
    Edit.viewport()->update();
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (TChildForm* f = ChildFormManager->GetChild(i);
            f->Editor() != &Edit && f->EditSource() == Edit.EditSource())
            f->Editor()->viewport()->update();
}

// Lines are compared before columns, and equal points are not after each other; the bookmark
// search relies on that strictness.
bool TextPointAfter(QPoint A, QPoint B) {
    return A.y() > B.y() || (A.y() == B.y() && A.x() > B.x());
}

int FindNearestBookmark(TCustomEasyEdit& Edit, QPoint Point, bool Backwards) {
    int best = -1;
    QPoint bestAt;
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        if (!Edit.EditSource()->FindBookMark(n, p))
            continue;
        if (Backwards ? !TextPointAfter(Point, p) : !TextPointAfter(p, Point))
            continue;
        if (best < 0 || (Backwards ? TextPointAfter(p, bestAt) : TextPointAfter(bestAt, p))) {
            best = n;
            bestAt = p;
        }
    }
    return best;
}

void UpdateBookmarkActions() {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    for (int n = 0; n <= 9; ++n) {
        QAction* a = DocumentAction(QStringLiteral("Bookmark%1Act").arg(n));
        if (!a)
            continue;
        QPoint p;
        // An action must be checkable before setChecked has any effect. Setting the state emits
        // toggled but not triggered, so handlers of triggered do not run.
        a->setCheckable(true);
        a->setChecked(e->EditSource()->FindBookMark(n, p));
    }
}
