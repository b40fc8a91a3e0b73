// The chosen item on its way into the text: markers removed, quotes, "=", ": ", "()" or ">"
// added by the completion kind, a pick's dialog run, snippet prompts expanded, the text the
// item replaces marked for the editor, and what follows the insertion (the list again, the
// parameter hint, a closing tag) recorded; afterwards the caret placed inside the parentheses
// or quotes that came with the item.
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/completion.h"
#include "documents/pluginsignals.h"
#include "editor/view/easyeditor.h"
#include "language/editortext.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

namespace {

// Takes the block Start ... End out of S; its inner text, trimmed, or a null string when S
// holds no such block.
QString TakeBlock(QString& S, const QString& Start, const QString& End) {
    const qsizetype a = S.indexOf(Start);
    // The end mark is searched only behind the start mark, so a stray end mark earlier in S is not
    // taken for this block's end.
    const qsizetype b = a < 0 ? -1 : S.indexOf(End, a + Start.size());
    if (a < 0 || b < 0)
        return QString();
    const QString inner = S.mid(a + Start.size(), b - a - Start.size()).trimmed();
    S.remove(a, b + End.size() - a);
    // Null is reserved for "no block", so an empty block gives an empty string that is not null.
    // The item type test in EditorBeforeInsertPopup depends on the difference.
    return inner.isNull() ? QStringLiteral("") : inner;
}

// Both ends count as inside.
bool InRange(int V, int From, int To) {
    return V >= From && V <= To;
}

} // namespace

// Turns the chosen list item into the text to insert, according to the completion kind in ACType.
// Several branches change ACType on the way, because PlaceCaretAfterInsert later decides by the
// final value whether the caret steps back.
void TDocumentCompletion::EditorBeforeInsertPopup(QString& S) {
    TChildForm& f = FForm;
    TEasyEdit& e = *f.Editor();
    f.FlagAfterPopup = true;
    // Markers.
    QString hint = TakeBlock(S, QStringLiteral("#HINTSTART#"), QStringLiteral("#HINTEND#"));
    TakeBlock(S, QStringLiteral("#DOCSTART#"), QStringLiteral("#DOCEND#"));
    // Cleared first, so an item without a type does not inherit the type of the previous one.
    f.ACItemType.clear();
    const QString itemType =
        TakeBlock(S, QStringLiteral("#ITEMTYPESTART#"), QStringLiteral("#ITEMTYPEEND#"));
    if (!itemType.isNull())
        f.ACItemType = itemType;
    // Tested after the markers are cut out, so they do not end up in the text even with completion
    // switched off.
    if (!AppSettings.AutoComplete)
        return;
    // A boolean attribute moves from kind 1 to kind 5, which repeats the name as its value:
    // "checked" becomes checked="checked". This and the next marker must be handled before the
    // kind is read below.
    if (S.startsWith(QStringLiteral("#bool#"))) {
        S.remove(0, 6);
        if (f.ACType == 1)
            f.ACType = 5;
    }
    // Kind 40 inserts the attribute name alone, without the ="" that kind 1 adds.
    if (S.startsWith(QStringLiteral("#noex#"))) {
        S.remove(0, 6);
        if (f.ACType == 1)
            f.ACType = 40;
    }
    // When the plugin has handled the item, ACType becomes 101, which none of the branches below
    // matches, so S keeps the text the plugin left.
    if (const TPluginSignalHub& hub = PluginSignals(); hub.AutoCompleteInsert) {
        bool handled = false;
        hub.AutoCompleteInsert(f.ACType, f.ListItemAtCursorAC, S, f.ACWordStart, f.ACWordLength,
                               f.ACLineOffset, handled);
        if (handled)
            f.ACType = 101;
    }
    const TEditorText text(e, TEditorText::AroundCaret);
    const QString& all = text.Text();
    // The character right after the replaced text.
    const int afterPos = text.ToWindow(f.ACWordStart + f.ACWordLength);
    // Positions count from 1. Beyond either end of the window the character is null, which
    // compares unequal to "(".
    const QChar after = afterPos >= 1 && afterPos <= all.size() ? all[afterPos - 1] : QChar();
    const int kind = f.ACType;
    if (kind == 18) {
        if (S.startsWith(u'$'))
            S.remove(0, 1);
    } else if (kind == 19 || kind == 20 || kind == 22 || InRange(kind, 33, 35)) {
        const QString& listItem = f.ListItemAtCursorAC;
        // Looks for "()" just before the last character of the list item: in "foo()}" these are
        // indexes 3 and 4 of 6. Such an item is not given parentheses of its own.
        const bool typedCall =
            listItem.size() >= 3 && listItem.mid(listItem.size() - 3, 2) == QLatin1String("()");
        if (!S.isEmpty() && !typedCall) {
            if (kind == 20 || InRange(kind, 33, 35)) {
                if (S.endsWith(u')')) {
                    // Kind 21 marks an item that came with its parentheses, so
                    // PlaceCaretAfterInsert treats it as a call.
                    f.ACType = 21;
                    if (S.endsWith(QStringLiteral("()")) && after == u'(') {
                        S.chop(2);
                        hint.clear();
                    }
                }
            } else if (f.ACItemType != QLatin1String("const") &&
                       f.ACItemType != QLatin1String("class")) {
                if (after == u'(')
                    hint.clear();
                else if (!S.endsWith(QStringLiteral("()")))
                    S += QStringLiteral("()");
            }
        }
        // A name already followed by "(" in the text goes in alone.
        if ((kind == 19 || kind == 22) && after == u'(' && S.endsWith(QStringLiteral("()"))) {
            S.chop(2);
            hint.clear();
        }
        f.ActionAfterAC = acaHint;
    } else if (kind == 10 || InRange(kind, 12, 15)) {
        f.ActionAfterAC = acaReject;
        // An item with parameters serves twice: "add(a, b)" is kept whole as the hint, while
        // "add()" goes into the text. Kind 11 then moves the caret between the parentheses; when
        // "(" already follows, only "add" goes in and kind 10 leaves the caret behind it.
        if (kind == 10 && S.endsWith(u')') && !S.endsWith(QStringLiteral("()"))) {
            hint = S;
            S = S.left(S.indexOf(u'('));
            if (after == u'(') {
                f.ACType = 10;
            } else {
                S += QStringLiteral("()");
                f.ACType = 11;
            }
            f.ActionAfterAC = acaHint;
            // The argument of these calls is chosen from a list, so the list opens again in place
            // of the parameter hint.
            static const QStringList lookups = {QStringLiteral("getelementsbyname"),
                                                QStringLiteral("getelementbyid"),
                                                QStringLiteral("getelementsbytagname")};
            for (const QString& l : lookups)
                if (S.startsWith(l, Qt::CaseInsensitive)) {
                    f.ActionAfterAC = acaDisplayAC;
                    hint.clear();
                }
        } else if (kind == 10 && S.endsWith(QStringLiteral("()"))) {
            if (after == u'(') {
                S.chop(2);
                f.ACType = 10;
            } else {
                f.ACType = 11;
            }
        } else if (kind == 15) {
            // The pick works on the bare value; the quotes are taken off before it and single ones
            // put back after it.
            S.remove(u'\'');
            S.remove(u'"');
            if (!EditValuePick(S, 2)) {
                KeepTextAfterCancelledPick(S);
                return;
            }
            S = u'\'' + S + u'\'';
        }
    } else if (InRange(kind, 6, 9) || kind == 16 || kind == 17 || kind == 50) {
        f.ActionAfterAC = acaReject;
        if (kind == 6 || kind == 9) {
            // The name is in place and its value comes next, so the list is shown again behind the
            // colon.
            f.ActionAfterAC = acaDisplayAC;
            S += QStringLiteral(": ");
        } else if (!EditValuePick(S, 1)) {
            KeepTextAfterCancelledPick(S);
            return;
        }
        if (f.ACType0 == 1)
            S.prepend(QStringLiteral(": "));
        if (kind == 17)
            S = u'"' + S + u'"';
    } else if (InRange(kind, 0, 5) || kind == 40) {
        f.ActionAfterAC = acaReject;
        // Only when both kinds are 4 is the tag closed at once. Otherwise kind 4 goes through the
        // pick below and may have its closing tag added afterwards.
        if (kind == 4 && f.ACType0 == 4) {
            S += u'>';
        } else if (kind == 1) {
            f.ActionAfterAC = acaDisplayAC;
            S += QStringLiteral("=\"\"");
        } else if (kind == 5) {
            S = S + QStringLiteral("=\"") + S + u'"';
        } else if (kind != 40) {
            if (!EditValuePick(S, 2)) {
                KeepTextAfterCancelledPick(S);
                return;
            }
            if (kind == 3)
                S += u'=';
            else if (kind == 2)
                S = u'"' + S + u'"';
            else if (kind == 4 && AppSettings.HtmlAutoComplete)
                f.ActionAfterAC = acaAddClosing;
        }
    } else if (InRange(kind, 28, 32)) {
        f.ActionAfterAC = acaReject;
        if (kind == 30) {
            f.ActionAfterAC = acaHint;
            S += QStringLiteral("=\"\"");
        }
    } else if (kind == 99) {
        bool cancelled = false;
        const QString expanded = ExpandSnippetTokens(S, cancelled);
        // After a cancelled prompt S falls back to the current template string, or to one blank if
        // that holds nothing but blanks, so it does not become empty.
        if (cancelled)
            S = f.CurrentTemplateString.trimmed().isEmpty() ? QStringLiteral(" ")
                                                            : f.CurrentTemplateString;
        else
            S = expanded;
        // The editor lays a template out itself from its anchor.
        f.ACSetCaretFlag = false;
        f.DocumentationType = dcmNone;
        return;
    }
    // An empty hint is stored as well, replacing an older one; PlaceCaretAfterInsert takes an
    // empty cache as the sign to look the function up itself.
    if (f.ActionAfterAC == acaHint)
        f.HintCache = hint;

    // The text the item replaces: from the word's start over the word and what was typed
    // while the list was open.
    const int caret = text.ToWhole(text.CaretPos());
    // Counts what was typed since the list was requested. With the request at 20, the caret at 23
    // and a 2 character word from 18, moved is 3 and the replaced text runs from 18 up to 23. A
    // caret that went back counts as 0.
    const int moved = FRequestPos > 0 ? std::max(0, caret - FRequestPos) : 0;
    if (e.SelAvail())
        f.ACLineOffset = 0;
    // For these kinds the place is set even if no word has been typed yet; the others need a word
    // to replace.
    const bool always =
        InRange(f.ACType, 0, 17) || InRange(f.ACType, 28, 32) || f.ACType == 40 || f.ACType == 50;
    if ((always || f.ACWordLength != 0) && f.ACWordStart >= 1) {
        const int start = text.ToWindow(f.ACWordStart);
        const QPoint from = text.PosToPoint(start);
        QPoint to =
            text.PosToPoint(std::min<int>(start + f.ACWordLength + moved, int(all.size()) + 1));
        // A replacement stays within one line. If its end falls on another line or before its
        // start, the caret's column is used, but not less than the start.
        if (to.y() != from.y() || to.x() < from.x())
            to = QPoint(std::max(from.x(), e.CurrentPosition().x()), from.y());
        if (f.ACLineOffset > 0 && from.y() == e.CurrentPosition().y()) {
            // The caret stood beyond the end of its line: the gap fills with blanks.
            S.prepend(QString(f.ACLineOffset, u' '));
        }
        e.SetAutoCompletePos(from);
        e.SetAutoCompletePosEnd(to);
    }
    f.ACSetCaretFlag = f.ACType > 0;
    f.DocumentationType = dcmNone;
}

// Callers must return right after this, because the end of EditorBeforeInsertPopup would set the
// caret flag again and could mark a word for replacement.
void TDocumentCompletion::KeepTextAfterCancelledPick(QString& S) {
    TChildForm& f = FForm;
    TEasyEdit& e = *f.Editor();
    // The item replaces nothing where the caret stands, with nothing: the text, the caret and
    // the selection stay, and no list or hint follows.
    S.clear();
    const QPoint caret = e.CurrentPosition();
    e.SetAutoCompletePos(caret);
    e.SetAutoCompletePosEnd(caret);
    f.ActionAfterAC = acaReject;
    f.ACSetCaretFlag = false;
    f.DocumentationType = dcmNone;
}

void TDocumentCompletion::PlaceCaretAfterInsert() {
    TChildForm& f = FForm;
    if (!f.ACSetCaretFlag)
        return;
    // The flag holds for one insertion only.
    f.ACSetCaretFlag = false;
    const int k = f.ACType;
    const bool hint = f.ActionAfterAC == acaHint;
    if ((k == 19 || k == 21 || k == 22) && hint && f.HintCache.isEmpty()) {
        // Without a hint text of the item: a built-in function's signature tells whether the
        // call has parameters.
        TEasyEdit& e = *f.Editor();
        const QPoint c = e.CurrentPosition();
        const QString line = e.Lines().GetStr(c.y());
        int end = std::min<int>(e.EditSource()->GetRealChar(c.y(), c.x()), line.size());
        // Finds the name before the parentheses just inserted. In "x = strlen()" with end 12 the
        // parentheses start at 10, and walking back over letters, digits and underscores stops at
        // 4, leaving "strlen".
        if (end >= 2 && line.mid(end - 2, 2) == QLatin1String("()")) {
            int start = end - 2;
            while (start > 0 && (line[start - 1].isLetterOrNumber() || line[start - 1] == u'_'))
                --start;
            const QString name = line.mid(start, end - 2 - start).toLower();
            const QString sig = LookupSortedValue(PhpFunctionTable(), name);
            const qsizetype open = sig.indexOf(u'(');
            // A signature with "()" or "(void)" leaves the cache empty, and so does a name missing
            // from the table. The caret then stays behind the parentheses, as there is nothing to
            // fill in.
            if (open >= 0 && sig.mid(open, 2) != QLatin1String("()") &&
                !sig.mid(open).startsWith(QStringLiteral("(void)")))
                f.HintCache = sig;
        }
    }
    // Lists the cases in which the caret remains after the inserted text. The others end in a
    // closing quote or parenthesis to step back over: kind 1 leaves =""  with the caret to go
    // between the quotes. Call kinds depend on the hint, so the lookup above has to come first.
    const bool stays =
        InRange(k, 2, 10) || InRange(k, 12, 18) || k == 23 || k == 24 || InRange(k, 26, 29) ||
        InRange(k, 31, 35) || k == 40 || k == 50 || k == 99 || k <= 0 ||
        ((k == 19 || k == 20 || k == 21 || k == 22 || k == 25) && hint && f.HintCache.isEmpty()) ||
        ((k == 19 || k == 21) && hint &&
         (f.ACItemType == QLatin1String("class") || f.ACItemType == QLatin1String("const")));
    if (stays)
        return;
    TEasyEdit& e = *f.Editor();
    const QPoint c = e.CurrentPosition();
    if (c.x() > 0)
        e.SetCurrentPosition(QPoint(c.x() - 1, c.y()));
}

// The caret is placed before the hook runs, so the hook finds the final position and any signature
// just looked up.
void TDocumentCompletion::EditorAfterInsertPopup() {
    PlaceCaretAfterInsert();
    if (CompletionHooks().AfterInsert)
        CompletionHooks().AfterInsert(&FForm);
    if (FForm.NeedFocusToEditor() && FForm.isVisible())
        FForm.Editor()->setFocus();
}
