// Parameter hints: the signature of the call at the caret with the argument there in bold, for
// JavaScript (also in pages), PHP (built-in functions, the document's and the project's
// functions, methods of the class a chain leads to, constructors) and Smarty modifiers; and the
// refresh that makes a shown hint follow the caret.
//
// A PHP hint is kept (HintCache) as plain lines: the signature, then the grey lines under it;
// its RTF is made when it is shown, so no text of a document reaches the hint unescaped.
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/completion.h"
#include "documents/pluginsignals.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "language/callsignature.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/jscompletion.h"
#include "language/paramhints.h"
#include "language/phpdeclarations.h"
#include "language/phpmembers.h"
#include "shell/interfacehelpers.h"

namespace {

// The colour group is complete, but the second group is left open: whoever appends text after this
// must also append the closing brace, as HintRtf does.
const QString GreyStart = QStringLiteral("{\\colortbl\\red128\\green128\\blue128}{\\cf0 ");

// Puts a backslash before the three characters RTF reads as control characters, so "a{b}" becomes
// "a\{b\}". Line breaks pass through unchanged; HintRtf splits its lines before calling this.
QString RtfText(const QString& Text) {
    QString out;
    for (const QChar c : Text) {
        if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\';
        out += c;
    }
    return out;
}

// The ")" that closes the first "(" of S (nesting counted); -1 without one.
qsizetype ClosingParen(const QString& S) {
    const qsizetype open = S.indexOf(u'(');
    if (open < 0)
        return -1;
    int depth = 0;
    // The scan starts on the "(" itself, so depth is 1 before a ")" can count. In "f(a, g(b)) -
    // text" the depth goes 1, 2, 1, 0 and the result is index 9, not the inner ")" at 8.
    for (qsizetype i = open; i < S.size(); ++i) {
        if (S[i] == u'(')
            ++depth;
        else if (S[i] == u')' && --depth == 0)
            return i;
    }
    // The parentheses never balance, as in a signature cut short; HintRtf then takes the whole
    // line as the signature.
    return -1;
}

} // namespace

QString TDocumentCompletion::HintRtf(const QString& Hint, int Param, const QString& Named) {
    // "|" separates columns in the hint's reader: union types show the box-drawing bar.
    QStringList lines = QString(Hint).replace(u'|', QChar(0x2502)).split(QStringLiteral("\r\n"));
    // Splitting yields at least one line even for an empty hint, so there is a first line to take.
    const QString first = lines.takeFirst();
    const qsizetype close = ClosingParen(first);
    QString signature = close < 0 ? first : first.left(close + 1);
    QString tail = close < 0 ? QString() : first.mid(close + 1);
    // Drops the separator between signature and remark: from "f($a) - Length" the tail " - Length"
    // becomes "Length".
    while (!tail.isEmpty() && (tail[0] == u' ' || tail[0] == u'\t' || tail[0] == u'-'))
        tail.remove(0, 1);
    QString out = FormatParamHintRtf(signature, Param, Named);
    // Text that followed the signature on its own line becomes the first grey line, ahead of the
    // description and class lines.
    if (!tail.isEmpty())
        lines.prepend(tail);
    for (const QString& l : lines)
        if (!l.isEmpty())
            out += QStringLiteral("\r\n") + GreyStart + RtfText(l) + u'}';
    return out;
}

// Chooses the hint by the code type at the caret. With another code type S and AllowPopup keep the
// caller's values, and the plugin hook at the end still runs, after the built-in hint has been
// made.
void TDocumentCompletion::EditorDisplayHint(QString& S, QChar AKey, bool& AllowPopup) {
    FForm.WeakHint = false;
    FForm.DocumentationType = dcmNone;
    Insight();
    const int code = FForm.GetCodeData();
    if (code == 6)
        PhpParamHint(S, AKey, false, AllowPopup);
    else if (code == 1 || code == 4)
        JsParamHint(S, AKey, AllowPopup);
    else if (code == 9)
        SmartyModifierHint(S, AKey, AllowPopup);
    if (const TPluginSignalHub& hub = PluginSignals(); hub.ShowHint)
        hub.ShowHint(code, S, QString(AKey), AllowPopup);
}

// Has two ways to a hint. With UseCache the kept signature is formatted again for the argument now
// at the caret; otherwise, or when the kept one no longer fits, the script is analysed and its
// signature kept for later refreshes.
void TDocumentCompletion::JsParamHint(QString& S, QChar AKey, bool& AllowPopup, bool UseCache) {
    S.clear();
    // Only these two keys start or advance an argument. RefreshActiveParamHint has no typed key
    // and passes "," to get past this test.
    if (AKey != u'(' && AKey != u',') {
        AllowPopup = false;
        return;
    }
    const QString after = FForm.GetCurrentToken(true, false);
    const QString before = FForm.GetCurrentToken(true, true);
    if (after == QLatin1String("tjscomment") || before == QLatin1String("tjscomment")) {
        AllowPopup = false;
        return;
    }
    TEasyEdit& e = *FForm.Editor();
    const TEditorText text(e, TEditorText::AroundCaret);
    TFunctionData d;
    // Both sides of the caret must be string, so a caret just outside a quote still counts as
    // standing in the call's code.
    const bool inString = after == QLatin1String("tjsstring") && before == after;
    const bool call =
        GetFunctionCallData(text.Text(), text.CaretPos() - 1, inString, d, QStringLiteral("JS"));
    // Braces between the call and the caret (an object literal, a function written as an
    // argument) are left to the analysis, which counts the arguments past them its own way.
    const QStringView between =
        QStringView(text.Text()).mid(std::max(d.Start - 1, 0), text.CaretPos() - d.Start);
    // This has to be worked out while d.Start is still a position in the window, because the slice
    // is cut from the window's text. With d.Start 5 and the caret at 12 it covers positions 5 to
    // 11.
    const bool noBraces = !between.contains(u'{') && !between.contains(u'}');
    // The call's place as the window keeps it: over the whole text.
    if (call)
        d.Start = text.ToWhole(d.Start);
    // The kept signature serves only the call it was made for, and only while the shown hint
    // belongs to that call. The name is compared too, since editing can put another function at
    // the same start.
    if (UseCache && call && d.Start == FJsHint.Start && d.Start == FForm.HintPos &&
        d.Name == FJsHint.Name && noBraces) {
        S = FormatJsHintRtf(QString(FJsHint.Signature).replace(u'|', QChar(0x2502)), d.Param,
                            QString());
        AllowPopup = true;
        return;
    }
    // Forgotten before the analysis, so that a failed one leaves no signature of an earlier call
    // behind.
    FJsHint = TJsHintKept();
    const TMemDataFile& js = CompletionDataFile(QStringLiteral("javascr.ini"));
    QString hint;
    TPArrJsItems items;
    int param = 0;
    // These receive the analysis results in place of the form's AC fields, which
    // CompleteJavaScript fills for the list; a hint thus leaves the list's state alone.
    int acType = 10;
    int lineOffset = 0, wordLength = 0, wordStart = 0;
    if (GetJsCompletionItems(e, FForm.DocType != 4, false, FForm.FName, true, hint, js, items,
                             param, acType, lineOffset, wordLength, wordStart) &&
        !hint.isEmpty()) {
        FForm.HintCache = hint;
        S = FormatJsHintRtf(QString(hint).replace(u'|', QChar(0x2502)), param, QString());
        AllowPopup = true;
        // RefreshActiveParamHint compares this position before and after to tell whether the caret
        // is still in the same call. Without a readable call the start of the word stands in for
        // it.
        FForm.HintPos = call ? d.Start : wordStart;
        // Kept for the refreshes while the caret stays in this call, when the call's own
        // reading counts the arguments as the analysis did.
        if (call && param == d.Param)
            FJsHint = TJsHintKept{d.Name, d.Start, hint};
    } else {
        AllowPopup = false;
    }
}

// The call at the caret is read anew each time, as it gives the argument index; UseCache only
// spares the search for the signature. The cached text is not checked against the call here:
// RefreshActiveParamHint does that through HintPos.
void TDocumentCompletion::PhpParamHint(QString& S, QChar AKey, bool UseCache, bool& AllowPopup) {
    S.clear();
    FForm.DocumentationType = dcmPHPHint;
    if (AKey != u'(' && AKey != u',') {
        AllowPopup = false;
        return;
    }
    TEasyEdit& e = *FForm.Editor();
    const TEditorText text(e, TEditorText::AroundCaret);
    int caret = text.CaretPos() - 1;
    // With a selection the call is read as far as the selection's length beyond the caret
    // position.
    if (text.SelLength() > 0)
        caret += text.SelLength();
    const QString after = FForm.GetCurrentToken(true, false);
    const QString before = FForm.GetCurrentToken(true, true);
    if (after == QLatin1String("tphpcomment") || before == QLatin1String("tphpcomment")) {
        AllowPopup = false;
        return;
    }
    auto isString = [](const QString& T) {
        return T == QLatin1String("tphpstring") || T == QLatin1String("tphpstringvar");
    };
    TFunctionData d;
    if (!GetFunctionCallData(text.Text(), caret, isString(after) && isString(before), d,
                             QStringLiteral("PHP"))) {
        AllowPopup = false;
        return;
    }
    QString h;
    if (UseCache) {
        h = FForm.HintCache;
    } else {
        const TPhpCaretSource source = PhpSource(text);
        const TMemDataFile& phpObj = CompletionDataFile(QStringLiteral("phpobj.ini"));
        // Any trace of an object or class before the name makes this a member call, looked up
        // among the members of the resolved class instead of the function tables.
        if (!d.ObjName.isEmpty() || !d.ObjClass.isEmpty() || !d.ObjSignature.isEmpty()) {
            TPhpItems items;
            QString cls = d.ObjClass;
            ResolvePhpCallItems(source, source.FromWindow(caret), d.ObjName, d.ObjSignature, items,
                                FForm.FName, &phpObj, cls, false, false);
            // The first member of that name wins; PHP method names ignore case, so the comparison
            // does too.
            for (const TPhpItem& item : items) {
                if (item.Name.compare(d.Name, Qt::CaseInsensitive) != 0)
                    continue;
                // Contents may be the parameter list alone. Name "add", Contents "($a)" and
                // Returns "int" give "int add($a)".
                QString sig =
                    item.Contents.startsWith(u'(') ? item.Name + item.Contents : item.Contents;
                if (!item.Returns.isEmpty())
                    sig = item.Returns + u' ' + sig;
                h = sig;
                if (!item.Description.isEmpty())
                    h += QStringLiteral("\r\n") + item.Description;
                // The declaring class is named only when it differs from the resolved one, for
                // example "class: Child, inherited from: Base; Lib".
                QString owner = QStringLiteral("class: ") + cls;
                if (!item.ClassName.isEmpty() &&
                    item.ClassName.compare(cls, Qt::CaseInsensitive) != 0)
                    owner += QStringLiteral(", inherited from: ") + item.ClassName;
                if (!item.LibName.isEmpty())
                    owner += QStringLiteral("; ") + item.LibName;
                h += QStringLiteral("\r\n") + owner;
                FForm.DocuClass = cls;
                break;
            }
        } else {
            // A plain name is tried as a built-in function, then as a class with a constructor,
            // then as a function of the document or project; the first that yields text ends the
            // search.
            const QStringList& table = PhpFunctionTable();
            QString name = d.Name;
            QString v = LookupSortedValue(table, name.toLower());
            if (v.isEmpty() && !name.isEmpty()) {
                // A class name called: its constructor.
                TPhpItems items;
                QString cls = name;
                ResolvePhpCallItems(source, source.FromWindow(caret), QString(), QString(), items,
                                    FForm.FName, &phpObj, cls, false, false);
                for (const TPhpItem& item : items) {
                    if (item.Name.compare(QStringLiteral("__construct"), Qt::CaseInsensitive) != 0)
                        continue;
                    h = item.Contents.startsWith(u'(') ? item.Name + item.Contents : item.Contents;
                    if (!item.Description.isEmpty())
                        h += QStringLiteral("\r\n") + item.Description;
                    h += QStringLiteral("\r\nclass: ") + name;
                    if (!item.LibName.isEmpty())
                        h += QStringLiteral("; ") + item.LibName;
                    FForm.DocuClass = name;
                    break;
                }
            }
            if (h.isEmpty() && !v.isEmpty())
                h = v + QStringLiteral("\r\nclass: PHP built-in");
            // Words such as "if" are also followed by "(", so control keywords are kept out of the
            // function search.
            if (h.isEmpty() && !name.isEmpty() && !IsControlKeyword(name)) {
                TPhpItems items;
                ParsePhpWithIncludes(source, FForm.FName, 1u << pitFunction, items, false,
                                     source.FromWindow(caret));
                const TPhpItem* found = nullptr;
                // There is no break, so of several matches the last one is used. A namespaced
                // function also matches by its short name: "App\run" answers to "run", while
                // "rerun" does not because the backslash is required.
                for (const TPhpItem& item : items)
                    if (item.Name.compare(name, Qt::CaseInsensitive) == 0 ||
                        item.Name.endsWith(u'\\' + name, Qt::CaseInsensitive))
                        found = &item;
                if (found) {
                    QString sig = found->Contents;
                    if (!found->Returns.isEmpty())
                        sig = found->Returns + u' ' + sig;
                    // A function without parameters, description or library needs no hint.
                    if (!(sig.endsWith(QStringLiteral("()")) && found->Description.isEmpty() &&
                          found->LibName.isEmpty())) {
                        h = sig;
                        if (!found->Description.isEmpty())
                            h += QStringLiteral("\r\n") + found->Description;
                        if (!found->LibName.isEmpty())
                            h += QStringLiteral("\r\n") + found->LibName;
                    }
                }
            }
        }
        // Stored even when empty, so a refresh cannot bring back the signature of an earlier call.
        FForm.HintCache = h;
    }
    if (h.isEmpty()) {
        AllowPopup = false;
        return;
    }
    // The name gets a blank and a dollar sign, the way a typed parameter such as "int $limit"
    // reads in a signature.
    const QString named = d.NamedParam.isEmpty() ? QString() : QStringLiteral(" $") + d.NamedParam;
    S = HintRtf(h, d.Param, named);
    AllowPopup = true;
    // Set only when there is a hint to show, and as a position in the whole text, since the window
    // moves with the caret.
    FForm.HintPos = text.ToWhole(d.Start);
}

void TDocumentCompletion::RefreshActiveParamHint() {
    TChildForm& f = FForm;
    if (f.FlagClosed)
        return;
    TEasyEdit& e = *f.Editor();
    const int code = f.GetCodeData();
    // Must be read before the hint is rebuilt, because the hint methods overwrite HintPos.
    const int oldPos = f.HintPos;
    QString s;
    bool allow = false;
    if (code == 1 || code == 4)
        JsParamHint(s, u',', allow, true);
    else if (code == 6)
        PhpParamHint(s, u',', true, allow);
    else if (code == 9)
        SmartyModifierHint(s, u',', allow);
    else
        return;
    if (const TPluginSignalHub& hub = PluginSignals(); hub.ShowHint)
        hub.ShowHint(code, s, QStringLiteral(","), allow);
    if (!allow || s.isEmpty()) {
        e.HidePopupHint();
        return;
    }
    // Refreshing never opens a hint that was not on screen.
    if (!e.PopupHintVisible())
        return;
    TEasyHint* hint = e.PopupHint();
    // A new position means the caret went into another call, and a PHP text taken from the cache
    // still describes the old one. The popup is closed and asked for again as if "(" had been
    // typed.
    if (f.HintPos != oldPos || hint->Mode() == ehwmColor) {
        e.HidePopupHint();
        e.ExecAutoCompleteNow(u'(');
        return;
    }
    // Still the same call: only the text changes, which moves the bold to the current argument.
    hint->SetCaption(s);
}
