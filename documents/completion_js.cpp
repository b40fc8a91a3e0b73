// The JavaScript list: the items of the script context at the caret, or the markup and CSS
// names a script string asks for (a tag's attributes, the tag names, an attribute's values, a
// style property's values).
#include "documents/childform.h"
#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "language/callsignature.h"
#include "language/jscompletion.h"
#include "language/markupdefs.h"
#include "shell/filetypes.h"

namespace {

// Holds only the finished colour group; the text that follows opens its own group and selects the
// colour there.
const QString JsGrey = QStringLiteral("{\\colortbl\\red128\\green128\\blue128}");

// Types without a case of their own, now or later, share image 15 with jitFunction2; keywords get
// -1.
int JsItemImage(TJsItemType Type) {
    switch (Type) {
    case jitFunction:
    case jitBuiltInFunc:
    case jitMethod:
    case jitClass:
    case jitExtFunction:
    case jitExtMethod:
        return 10;
    case jitFunction2:
        return 15;
    case jitLocalVariable:
        return 1;
    case jitGlobalVariable:
    case jitParameter:
    case jitLibitem:
        return 0;
    case jitBuiltInObj:
        return 13;
    case jitBuiltInEvent:
        return 2;
    case jitBuiltInProperty:
    case jitExtProperty:
    case jitProperty:
        return 11;
    case jitString:
    case jitDOMItem:
        return 14;
    case jitExtObj:
        return 12;
    case jitKeyword:
        return -1;
    default:
        return 15;
    }
}

} // namespace

// The list text of a script item that is not a library item: the name bold when its formatting
// asks for it, the parameters and the tag (a built-in member's type) grey.
QString FormatJsItemCaption(const QString& Name, const QString& Formatting, const QString& Tag) {
    // The name ends at the first "(": "add(a, b)" gives "add" and "(a, b)". Without one the whole
    // text is the name and there is no grey parameter part.
    const qsizetype open = Name.indexOf(u'(');
    const QString name = open < 0 ? Name : Name.left(open);
    const QString params = open < 0 ? QString() : Name.mid(open);
    QString out = Formatting.contains(QStringLiteral("#BOLD#"))
                      ? QStringLiteral("{\\rtf\\b ") + ListField(name) + QStringLiteral("} ")
                      : ListField(name);
    if (!params.isEmpty())
        out += JsGrey + QStringLiteral(" {\\cf0 ") + ListField(params) + QStringLiteral(" }");
    if (!Tag.isEmpty())
        out += JsGrey + QStringLiteral(" {\\cf0  - ") + ListField(Tag) + QStringLiteral(" }");
    return out;
}

// Builds one row per script item and changes the items as it goes: the tag is cut out of Text and
// parameters are added to Name. Repeats are noticed only next to each other, so the order of
// JsItems matters.
void TDocumentCompletion::FillJsItemList(TPArrJsItems& JsItems) {
    QString prevName;
    QString prevShow;
    QList<int> runTypes;
    for (const PTJsItem& p : JsItems) {
        if (!p)
            continue;
        TJsItem& item = *p;
        QString tag;
        // A tag stands between two percent signs: "abs%Number%x" gives the tag "Number" and leaves
        // "absx". A single percent sign is ordinary text and stays.
        if (const qsizetype a = item.Text.indexOf(u'%'); a >= 0) {
            const qsizetype b = item.Text.indexOf(u'%', a + 1);
            if (b > a) {
                tag = item.Text.mid(a + 1, b - a - 1);
                item.Text.remove(a, b - a + 1);
            }
        }
        const int image = JsItemImage(item.ItemType);
        if (item.ItemType == jitFunction || item.ItemType == jitFunction2 ||
            item.ItemType == jitMethod || item.ItemType == jitClass) {
            QString params, name;
            SplitCallText(item.Text, params, name);
            // Parameters are added only to a name without "(", so they cannot appear twice.
            if (!params.isEmpty() && !item.Name.contains(u'('))
                item.Name += params;
        }
        QString show = item.Name;
        if ((item.ItemType == jitString || item.ItemType == jitDOMItem) && !item.Text.isEmpty())
            show += item.Text;
        const bool library = item.ItemType == jitLibitem || item.ItemType == jitExtObj ||
                             item.ItemType == jitExtFunction || item.ItemType == jitExtMethod ||
                             item.ItemType == jitExtProperty;
        if (!library) {
            const QString k = item.ItemType == jitBuiltInObj ? QStringLiteral("class") : QString();
            show = JsGrey + QStringLiteral("{\\rtf\\cf0 ") + k + QStringLiteral(" | }") +
                   FormatJsItemCaption(show, item.Formatting, tag);
        } else if (!item.ObjClass.isEmpty()) {
            // Keeps the first column at 8 characters at most: "HTMLElement" is shown as
            // "HTMLEl..", while a name of 8 characters stays whole.
            const QString k = item.ObjClass.size() >= 9
                                  ? item.ObjClass.left(6) + QStringLiteral("..")
                                  : item.ObjClass;
            show = JsGrey + QStringLiteral("{\\rtf\\cf0 ") + ListField(k) +
                   QStringLiteral(" | }{\\rtf\\b ") + ListField(show) +
                   QStringLiteral("}  {\\cf0 ") + ListField(item.Text) + u'}';
        } else {
            show = JsGrey + QStringLiteral("{\\rtf\\cf0 N/A | }{\\rtf\\b ") + ListField(show) +
                   QStringLiteral("}{\\cf0 ") + ListField(item.Text) + u'}';
        }
        // One item per name, display and type: a name repeated with another type stays.
        if (item.Name.isEmpty())
            continue;
        // runTypes collects the types seen so far in a run of equal name and display. Types A, B,
        // A in a row keep the first two and drop the third; a different name or display starts a
        // new run.
        if (item.Name != prevName || show != prevShow)
            runTypes.clear();
        else if (runTypes.contains(int(item.ItemType)))
            continue;
        runTypes.append(int(item.ItemType));
        prevName = item.Name;
        prevShow = show;
        // This is the text to insert, kept apart from the formatted row. A function's parameters
        // stay in it, because EditorBeforeInsertPopup makes the parameter hint from them.
        QString code = item.Name;
        if (item.ItemType == jitHTMLAttribute)
            code = u'"' + code + u'"';
        else if (item.ItemType == jitString)
            code = u'\'' + code + u'\'';
        Items.Add(show, code, image);
        // Kind 10 leads EditorBeforeInsertPopup to its branch for script names, which handles the
        // parentheses.
        FForm.ACType = 10;
    }
}

// Decides whether the key may open the list, has the analysis find the context, then fills Items
// according to the resulting ACType.
void TDocumentCompletion::CompleteJavaScript(QChar AKey, bool& AllowPopup, bool& UseImages) {
    // Digits are not among these keys, so typing a number opens no list.
    const bool key = AKey == u'$' || AKey == u'.' || AKey == u'_' || AKey.isLetter();
    if (!key && !FForm.UserForcedAC) {
        AllowPopup = false;
        return;
    }
    // Strings and comments are passed over while typing, but a list the user asked for explicitly
    // is looked up there too.
    if (!FForm.UserForcedAC) {
        const QString token = FForm.GetCurrentToken(true, true);
        if (token == QLatin1String("tjsstring") || token == QLatin1String("tjscomment")) {
            AllowPopup = false;
            return;
        }
    }
    FForm.ACLineOffset = 0;
    const TMemDataFile& js = CompletionDataFile(QStringLiteral("javascr.ini"));
    const TMemDataFile& defs = CompletionDataFileAt(CompletionMarkupDefinitions(FForm.DocType));
    // The kind starts as a plain script name; the switch below goes by the value it has after the
    // analysis.
    FForm.ACType = 10;
    QString context;
    TPArrJsItems found;
    int param = 0;
    if (!GetJsCompletionItems(*FForm.Editor(), FForm.DocType != dtJavaScript, FForm.UserForcedAC,
                              FForm.FName, false, context, js, found, param, FForm.ACType,
                              FForm.ACLineOffset, FForm.ACWordLength, FForm.ACWordStart))
        return;
    UseImages = true;
    Items.Clear();
    switch (FForm.ACType) {
    case 12:
        break;
    case 13:
        FillAttributeList(context, true, defs);
        break;
    case 14: {
        QStringList tags;
        SectionNames(defs, QStringLiteral("%tags"), tags);
        for (const QString& t : tags) {
            if (t.isEmpty())
                continue;
            const QString tag = t.toLower();
            QString expanded;
            // The tag name is shown bare but inserted in lower case within single quotes, ready as
            // a script string.
            Items.Add(ListField(tag), u'\'' + tag + u'\'',
                      GetAttrValueType(defs, tag, 1, expanded));
        }
        break;
    }
    case 15: {
        // The context can carry two parts, so "a#b" is passed on as "a" and "b". Without "#" the
        // index is -1, for which left returns the whole string, and the second part is empty.
        const qsizetype hash = context.indexOf(u'#');
        bool filter = false;
        AllowPopup = true;
        FillAttributeValueList(false, context.left(hash), filter, true, defs, AllowPopup,
                               hash < 0 ? QString() : context.mid(hash + 1));
        UseImages = false;
        break;
    }
    case 16:
    case 17: {
        QString property = context;
        // A property listed in the mapping section is replaced by its mapped name before the
        // values are looked up; one that is not listed is used as it stands.
        const QString mapped = js.ReadString(QStringLiteral("%cssmapp"), property, QString());
        if (!mapped.isEmpty())
            property = mapped;
        FillCssPropertyValues(property, true);
        UseImages = false;
        break;
    }
    default:
        FillJsItemList(found);
        break;
    }
    AllowPopup = true;
    // An explicit request counts for one list; the next key is judged by the ordinary tests again.
    FForm.UserForcedAC = false;
}
