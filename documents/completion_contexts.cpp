// The builders that start from the context at the caret of markup, Smarty templates and style
// sheets: tag names (SVG's in an SVG element), attributes and their values (form ids, classes
// and ids of the linked sheets, CSS in a style attribute, script in an event attribute),
// Smarty tags, attributes and modifiers, CSS properties, values and custom properties; and the
// Smarty modifier hint.
#include "documents/childform.h"
#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "language/codeindexqueries.h"
#include "language/editortext.h"
#include "language/htmlitems.h"
#include "language/jscompletion.h"
#include "language/markupcontext.h"
#include "language/markupdefs.h"
#include "language/markuptags.h"
#include "language/smartycontext.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QScopeGuard>

namespace {

// RTF colour table with grey as its one colour; the "{\cf0 ...}" groups that follow it in a
// caption select that entry, so type and description look paler than the name.
const QString CtxGrey = QStringLiteral("{\\colortbl\\red128\\green128\\blue128}");

// Every name stands between two "#", so looking up "#" + name + "#" matches whole names only:
// "onmouse" is not found although "onmouseup" is listed. The names are lower case, so the
// attribute must be lowered before the lookup.
const QString EventAttributes = QStringLiteral(
    "#onkey#onclick#ondblclick#onkeydown#onkeypress#onkeyup#onmousedown#onmousemove#onmouseup"
    "#onmouseout#onmouseover#onsubmit#onreset#onblur#onfocus#onerror#onload#onunload#onabort"
    "#onchange#onselect#");

// The quoted value of attribute Name that holds the caret (1-based Caret over Text): Start is
// the position of its first character, Value the text up to the closing quote or the line's
// end. False when the caret is in no such value.
bool QuotedAttributeAt(const QString& Text, int Caret, const QString& Name, int& Start,
                       QString& Value) {
    // Positions are 1-based, so Text[q - 1] is the character at q. The walk starts at the
    // character left of the caret, which makes a caret right after the opening quote count as
    // inside the value.
    int q = Caret - 1;
    while (q >= 1) {
        const QChar c = Text[q - 1];
        if (c == u'"' || c == u'\'')
            break;
        // A value is looked for on the caret's own line and inside one tag; a line break or an
        // angle bracket met before a quote ends the search.
        if (c == u'\n' || c == u'<' || c == u'>')
            return false;
        --q;
    }
    if (q < 1)
        return false;
    const QChar quote = Text[q - 1];
    int p = q - 1;
    while (p >= 1 && Text[p - 1].isSpace())
        --p;
    // The nearest quote must follow an "=", with blanks allowed between them. This also turns down
    // a caret that stands after a closing quote.
    if (p < 1 || Text[p - 1] != u'=')
        return false;
    --p;
    while (p >= 1 && Text[p - 1].isSpace())
        --p;
    const int nameEnd = p;
    // The name is read leftwards over letters, digits and hyphens and compared as a whole, so
    // "data-style" does not pass for "style".
    while (p >= 1 && (Text[p - 1].isLetterOrNumber() || Text[p - 1] == u'-'))
        --p;
    if (Text.mid(p, nameEnd - p).compare(Name, Qt::CaseInsensitive) != 0)
        return false;
    // In style="color:red" the quote is at 7, so Start is 8; the loop below stops at the closing
    // quote at 17 and Value is the 9 characters "color:red".
    Start = q + 1;
    int end = Start;
    // Only the kind of quote that opened the value closes it, so an apostrophe inside double
    // quotes stays part of it. Without a closing quote the value runs to the end of the line or
    // text.
    while (end <= Text.size() && Text[end - 1] != quote && Text[end - 1] != u'\n' &&
           Text[end - 1] != u'\r')
        ++end;
    Value = Text.mid(Start - 1, end - Start);
    return true;
}

} // namespace

// Runs on an explicit request only; a typed key just withdraws the popup. The popup is allowed
// even when no item was found, and only UseImages depends on the result.
void TDocumentCompletion::CompleteSourceText(bool& AllowPopup, bool& UseImages) {
    if (!FForm.UserForcedAC) {
        AllowPopup = false;
        FForm.UserForcedAC = false;
        return;
    }
    Items.Clear();
    FForm.ACType = -1;
    TDefaultACItems found;
    QString word;
    GetSourceTextItems(*FForm.Editor(), FForm.DocType, found, FForm.ACLineOffset,
                       FForm.ACWordLength, FForm.ACWordStart, word);
    // The first text of an item is the formatted caption, the second the plain name behind it.
    // User text goes through ListField before it is joined to the RTF pieces.
    for (const TDefaultACItem& item : found)
        Items.Add(ListField(item.itName) + CtxGrey + QStringLiteral(" {\\cf0  - ") +
                      ListField(item.description) + QStringLiteral(" }"),
                  item.itName, item.itType == ditSourceTextItem ? 15 : 0);
    UseImages = !found.empty();
    AllowPopup = true;
    // The request counts for one call. It is cleared on every way out, as the next typed key would
    // otherwise pass for an explicit request.
    FForm.UserForcedAC = false;
}

// Finds the context at the caret, then builds the one list that fits it: contexts 1, 4 and 5 take
// tag names, 2 attributes and 3 attribute values. The context call also writes the word's start
// and length to the form, which the later steps read and, for CSS and script, replace.
void TDocumentCompletion::CompleteMarkup(QChar AKey, bool& AllowPopup, bool& UseImages,
                                         bool& FilterStrings) {
    if (!(AKey == u' ' || AKey == u'/' || AKey == u'<' || AKey == u'=') && !FForm.UserForcedAC) {
        FForm.UserForcedAC = false;
        AllowPopup = false;
        return;
    }
    UseImages = false;
    TEasyEdit& e = *FForm.Editor();
    QString tag, caretText, attr;
    int contextKind = 0;
    int kind = 0;
    if (!GetHtmlTagContext(e, FForm.UserForcedAC, tag, caretText, attr, contextKind,
                           FForm.ACWordStart, FForm.ACWordLength, FForm.ACLineOffset, kind)) {
        FForm.UserForcedAC = false;
        return;
    }
    FForm.ACType = kind;
    // A tag name is inserted as one, whatever follows it: the context's kind 1 (an attribute
    // name's) would give the tag an "=" and quotes when no "<" follows.
    if (contextKind == 1 && kind == 1)
        FForm.ACType = 4;
    FForm.ACType0 = 0;
    Items.Clear();
    const TMemDataFile& defs = CompletionDataFileAt(CompletionMarkupDefinitions(FForm.DocType));
    // Clears the request on each later way out. It is set up only after GetHtmlTagContext, which
    // still needs the flag's value.
    const auto done = qScopeGuard([this] { FForm.UserForcedAC = false; });
    if (contextKind == 1 || contextKind == 4 || contextKind == 5) {
        UseImages = true;
        // The lines around the caret (the whole of a small document).
        const TEditorText text(e, TEditorText::AroundCaret);
        bool svg = FForm.DocType == dtSVG;
        // The cheap text search comes first, so documents without an "<svg" near the caret skip
        // the tag search.
        if (!svg && text.Text().contains(QStringLiteral("<svg"), Qt::CaseInsensitive)) {
            // Inside an "svg" element: the nearest one before the word, not closed since.
            TMarkupTag open, close;
            // ACWordStart counts in the whole document, while the search runs in the window of
            // text, hence ToWindow. Starting one position before the word keeps the name being
            // typed out of the search; 1 is the lowest valid position.
            const int from = std::max(text.ToWindow(FForm.ACWordStart) - 1, 1);
            if (FindPrevTag(text.Text(), from, QStringLiteral("svg"), open))
                svg = !FindPrevTag(text.Text(), from, QStringLiteral("/svg"), close) ||
                      close.Position < open.Position;
        }
        QStringList tags;
        SectionNames(defs, svg ? QStringLiteral("%svgtags") : QStringLiteral("%tags"), tags);
        tags.removeAll(QString());
        // The block a tag would close or open is offered first, unless what was typed of the
        // name says otherwise: the typed prefix decides, and Enter writes what it began.
        const auto missing = [&caretText](const QString& Word) {
            // With "di" typed, a missing "div" becomes the item to select, while "sp" stays as
            // typed. With nothing typed yet any missing word is accepted, because every string
            // starts with the empty one.
            if (!Word.isEmpty() && Word.startsWith(caretText, Qt::CaseInsensitive))
                caretText = Word;
        };
        if (contextKind == 4 || contextKind == 5) {
            missing(e.GetMissingWordForInvalide(2));
            if (contextKind == 4)
                FForm.ACType0 = FForm.ACType;
            // Closing tags: an element whose definition says "%endtag" is 0 has none and is
            // dropped. An element without that key stays.
            tags.erase(std::remove_if(tags.begin(), tags.end(),
                                      [&defs](const QString& T) {
                                          return defs.ValueExists(T, QStringLiteral("%endtag")) &&
                                                 defs.ReadInteger(T, QStringLiteral("%endtag"),
                                                                  1) == 0;
                                      }),
                       tags.end());
        } else {
            missing(e.GetMissingWordForInvalide(1));
        }
        THtmlItems lib;
        // Library tags join after the closing-tag filter, so it does not apply to them. The list
        // is sorted again only when they were added; otherwise it keeps the order of the
        // definitions.
        if (GetLibItemsHTML(hlkTags, lib)) {
            for (const THtmlItem& item : lib)
                tags.append(item.Text);
            tags.sort(Qt::CaseInsensitive);
        }
        // SVG names are case-sensitive ("linearGradient"), so they keep the spelling of the
        // definitions whatever the setting says.
        if (!AppSettings.UpperCaseTags && !svg)
            for (QString& t : tags)
                t = t.toLower();
        for (const QString& t : tags) {
            QString expanded;
            Items.Add(ListField(t), t, GetAttrValueType(defs, t, 1, expanded));
        }
        AllowPopup = true;
    } else if (contextKind == 2) {
        UseImages = true;
        FillAttributeList(tag, false, defs);
        AllowPopup = true;
    } else if (contextKind == 3) {
        // The comparisons below use lower-case names; FillAttributeValueList still receives the
        // tag and attribute as written.
        const QString t = tag.toLower();
        const QString a = attr.toLower();
        static const QStringList formControls = {
            QStringLiteral("input"),    QStringLiteral("output"), QStringLiteral("select"),
            QStringLiteral("textarea"), QStringLiteral("button"), QStringLiteral("fieldset")};
        // The lines around the caret (the whole of a small document).
        const TEditorText text(e, TEditorText::AroundCaret);
        // The "form" attribute of a control refers to a form by its id, so the values offered are
        // the ids of the forms found in the text around the caret.
        if (formControls.contains(t) && a == QLatin1String("form")) {
            THtmlItems items;
            ParseHtmlItems(text.Text(), false, items);
            QStringList ids;
            for (const THtmlItem& item : items) {
                if (item.ItemType != hltForm)
                    continue;
                // Both objects are new for each form: data only points at params, and no parameter
                // of the previous form may be left in it.
                TTagData data;
                QStringList params;
                data.Params = &params;
                data.TagStart = std::max(item.Start - 1, 1);
                ParseTagData(text.Text(), data);
                const QString id = GetTagParam(data, QStringLiteral("id"));
                if (!id.isEmpty())
                    ids.append(id);
            }
            ids.sort();
            for (const QString& id : ids)
                Items.Add(ListField(id), id, -1);
            // Forms without an id were skipped above, so without any id there is nothing to show.
            AllowPopup = !ids.isEmpty();
        } else if (a == QLatin1String("style")) {
            int start = 0;
            QString value;
            // Stays false unless the caret is in a quoted value and a CSS context is found there.
            AllowPopup = false;
            if (QuotedAttributeAt(text.Text(), text.CaretPos(), QStringLiteral("style"), start,
                                  value)) {
                QString property, word;
                int cssKind = 6, length = 0, wordStart = 0, ctx = 0;
                // The CSS parser sees the value alone, so the caret is moved into it: with the
                // value starting at 8 and the caret at 14 it gets 7, the "r" of "color:red".
                if (GetCssDeclarationContext(value, text.CaretPos() - start + 1, property, word,
                                             cssKind, length, wordStart, ctx)) {
                    // Must be set before the list is built, because FillCssPropertyValues may
                    // change it to 8.
                    FForm.ACType = cssKind;
                    FForm.ACWordLength = length;
                    // The way back: word start 7 in a value that starts at 8 is 14 in the window,
                    // and ToWhole makes it a position in the document. It replaces the start found
                    // for the attribute value.
                    FForm.ACWordStart = text.ToWhole(wordStart + start - 1);
                    if (ctx == 1) {
                        AllowPopup = FillCssPropertyList();
                        UseImages = true;
                    } else if (ctx == 2 && !property.isEmpty()) {
                        AllowPopup = FillCssPropertyValues(property.toLower(), false);
                    }
                }
            }
        } else if (EventAttributes.contains(u'#' + a + u'#')) {
            QString word;
            TPArrJsItems items;
            // The handler's script has its own word, so this call overwrites the start and length
            // found by the markup context. The list type changes to 10 only when there is
            // something to offer.
            AllowPopup = GetJsStringContext(e, word, FForm.ACWordStart, FForm.FName, items,
                                            FForm.ACWordLength);
            if (AllowPopup) {
                FillJsItemList(items);
                FForm.ACType = 10;
            }
            UseImages = AllowPopup;
        } else {
            FillAttributeValueList(true, tag, FilterStrings, false, defs, AllowPopup, attr);
        }
    }
    // The item to select: the text typed so far, or the missing tag name that replaced it above.
    FForm.ListItemAtCursorAC = caretText;
}

void TDocumentCompletion::CompleteSmarty(QChar AKey, bool& AllowPopup, bool& UseImages) {
    UseImages = true;
    if (!(AKey == u' ' || AKey == u'/' || AKey == u'=' || AKey == u'{' || AKey == u'|') &&
        !FForm.UserForcedAC) {
        FForm.UserForcedAC = false;
        AllowPopup = false;
        return;
    }
    // 28 is only the starting value; GetSmartyCompletionContext receives ACType by reference, and
    // the list is chosen from what it holds afterwards.
    FForm.ACType = 28;
    const TMemDataFile& defs = CompletionDataFile(QStringLiteral("smarty.ini"));
    QString word, tagName;
    if (!GetSmartyCompletionContext(*FForm.Editor(), word, FForm.ACType, FForm.ACLineOffset,
                                    FForm.ACWordLength, FForm.ACWordStart, tagName)) {
        FForm.UserForcedAC = false;
        AllowPopup = false;
        return;
    }
    Items.Clear();
    FForm.ListItemAtCursorAC = word;
    const int kind = FForm.ACType;
    // 28 and 29 both offer tag names; 29 stands for a closing tag and leaves out those whose
    // "%endtag" is 0.
    if (kind == 28 || kind == 29) {
        QStringList tags;
        SectionNames(defs, QStringLiteral("%tags"), tags);
        for (const QString& t : tags) {
            if (t.isEmpty())
                continue;
            if (kind == 29 && defs.ValueExists(t, QStringLiteral("%endtag")) &&
                defs.ReadInteger(t, QStringLiteral("%endtag"), 1) == 0)
                continue;
            Items.Add(ListField(t), t, 1);
        }
    } else if (kind == 30 || kind == 31) {
        QStringList lines;
        defs.ReadSectionValues(tagName, lines);
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            const QString name = eq < 0 ? line : line.left(eq);
            // Keys that start with "%", such as "%endtag", describe the tag itself and are not
            // attributes of it.
            if (name.isEmpty() || name.startsWith(u'%'))
                continue;
            const QString v = eq < 0 ? QString() : line.mid(eq + 1);
            // "<type>" + separator + required flag + ";" + description.
            const qsizetype gt = v.indexOf(u'>');
            // For a value "<int>,1;Width" the ">" is at 4, so the type is "int"; the ";" is at 7
            // and the "1" before it marks the attribute as required; "Width" is the description.
            // Without a ";" the attribute counts as optional and has no description.
            const QString type = v.startsWith(u'<') && gt > 0 ? v.mid(1, gt - 1) : QString();
            const qsizetype semi = v.indexOf(u';');
            const bool required = semi > 0 && v[semi - 1] == u'1';
            const QString description = semi < 0 ? QString() : v.mid(semi + 1);
            QString show =
                required ? QStringLiteral("{\\rtf\\b ") + ListField(name) + QStringLiteral(" }")
                         : ListField(name);
            show += CtxGrey + QStringLiteral(" {\\cf0 ") + ListField(type) + QStringLiteral(" - ") +
                    ListField(description) + QStringLiteral(" }");
            Items.Add(show, name, 1);
        }
    } else if (kind == 32) {
        QStringList lines;
        defs.ReadSectionValues(QStringLiteral("%modifiers"), lines);
        // The modifiers are added from the last line of the section to the first.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            const qsizetype eq = lines[i].indexOf(u'=');
            const QString name = eq < 0 ? lines[i] : lines[i].left(eq);
            if (name.isEmpty())
                continue;
            const QString description = eq < 0 ? QString() : lines[i].mid(eq + 1);
            Items.Add(QStringLiteral("{\\rtf\\b ") + ListField(name) + QStringLiteral(" } ") +
                          CtxGrey + QStringLiteral(" {\\cf0 ") + ListField(description) + u'}',
                      name, 1);
        }
    }
    AllowPopup = true;
    FForm.UserForcedAC = false;
}

// Shows properties or values, depending on the context at the caret. A "(" is among the keys that
// start it because "var(" has a list of its own.
void TDocumentCompletion::CompleteCss(QChar AKey, bool InMarkup, bool& AllowPopup,
                                      bool& UseImages) {
    Q_UNUSED(InMarkup);
    if (!(AKey == u'\n' || AKey == u' ' || AKey == u'(') && !FForm.UserForcedAC) {
        AllowPopup = false;
        FForm.UserForcedAC = false;
        return;
    }
    AllowPopup = false;
    UseImages = false;
    Items.Clear();
    QString property, caretText, varName;
    bool inVar = false;
    int varStart = 0, varLength = 0, contextKind = 0;
    int kind = 6;
    if (!GetCssCompletionContext(*FForm.Editor(), FForm.UserForcedAC, property, caretText, varName,
                                 inVar, varStart, varLength, contextKind, FForm.ACWordStart,
                                 FForm.ACWordLength, FForm.ACLineOffset, kind)) {
        FForm.UserForcedAC = false;
        return;
    }
    // As in markup, the type is stored before the lists are built, since filling the values may
    // replace it.
    FForm.ACType0 = 0;
    FForm.ACType = kind;
    if (contextKind == 1) {
        UseImages = true;
        AllowPopup = FillCssPropertyList();
    } else if (contextKind == 2 && inVar) {
        AllowPopup = FillDocumentCssItems();
        FForm.ACWordStart = varStart;
        FForm.ACWordLength = varLength;
        FForm.ACType = 50;
    } else if (contextKind == 2 && !property.isEmpty()) {
        AllowPopup = FillCssPropertyValues(property.toLower(), false);
    }
    FForm.ListItemAtCursorAC = caretText;
    FForm.UserForcedAC = false;
}

void TDocumentCompletion::SmartyModifierHint(QString& S, QChar AKey, bool& AllowPopup) {
    // Hint and popup are off until a description is found, so each early return below leaves no
    // hint.
    S.clear();
    AllowPopup = false;
    if (AKey != u'(' && AKey != u',')
        return;
    TEasyEdit& e = *FForm.Editor();
    const QPoint c = e.CurrentPosition();
    // The token is checked at the caret's column and at the next one, so at either edge of a
    // Smarty comment no hint appears.
    if (FForm.GetTokenByPos(c.x(), c.y(), true) == QLatin1String("tsmscomment") ||
        FForm.GetTokenByPos(c.x() + 1, c.y(), true) == QLatin1String("tsmscomment"))
        return;
    QString tagName, attr, modifier;
    int attrPos = 0;
    if (!GetSmartyModifierContext(e, tagName, attr, attrPos, modifier))
        return;
    const TMemDataFile& defs = CompletionDataFile(QStringLiteral("smarty.ini"));
    QString h;
    // A modifier takes precedence over an attribute. One without an entry still shows its name
    // with an empty description, whereas an unknown attribute gives no hint.
    if (!modifier.isEmpty()) {
        h = QStringLiteral("{\\rtf\\b ") + ListField(modifier) + QStringLiteral("} - ") +
            ListField(defs.ReadString(QStringLiteral("%modifiers"), modifier));
    } else {
        const QString v = defs.ReadString(tagName, attr);
        if (v.isEmpty())
            return;
        const qsizetype gt = v.indexOf(u'>');
        const QString type = v.startsWith(u'<') && gt > 0 ? v.mid(1, gt - 1) : QString();
        const qsizetype semi = v.indexOf(u';');
        // Same value format as in CompleteSmarty. Only a "0" before the ";" reads as not required;
        // a value without a flag is shown as required.
        const bool optional = semi > 0 && v[semi - 1] == u'0';
        h = QStringLiteral("{\\rtf\\b ") + ListField(attr) + QStringLiteral("} - ") +
            ListField(type) + u' ' + CtxGrey + QStringLiteral("{\\cf0 ") +
            (optional ? QStringLiteral("(not required) ") : QStringLiteral("(required) ")) +
            QStringLiteral("}\r\n") + ListField(semi < 0 ? QString() : v.mid(semi + 1));
    }
    // HintCache changes only when a hint was built; the returns above leave the earlier one in it.
    FForm.HintCache = h;
    S = h;
    AllowPopup = !S.isEmpty();
}
