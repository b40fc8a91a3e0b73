// The CSS lists: property names, the values a property accepts with the value picks on top
// ("Length...", "Choose Color..." ...) and "!important" last, the custom properties a "var("
// offers; and what choosing a pick does (its dialog, the file dialogs of images and addresses).
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/completion.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "language/docstylesheets.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QUrl>

namespace {

// Value types that the list offers as a pick, with the pick's text.
struct TPick {
    // The value type exactly as the definitions write it, angle brackets included.
    const char* Type;
    // Serves as caption, as item code and as the key by which ValuePickOffered and EditValuePick
    // recognise the pick. Both compare literal texts, so a change here has to be made there too.
    const char* Text;
};
// "<font>" is not in this table, because FillCssValueList replaces it with a pick and a list of
// fonts.
const TPick Picks[] = {
    {"<number>", "Number..."},
    {"<length>", "Length..."},
    {"<time>", "Time..."},
    {"<angle>", "Angle..."},
    {"<flex>", "Flex factor..."},
    {"<resolution>", "Resolution..."},
    {"<frequency>", "Frequency..."},
    {"<semitones>", "Semitones..."},
    {"<decibel>", "Decibel..."},
    {"<percentage>", "Percentage..."},
    {"<color>", "Choose Color..."},
    {"<imageurl>", "Choose Image..."},
    {"<url>", "Choose URL..."},
    {"<text-shadow>", "Text Shadow..."},
    {"<box-shadow>", "Box Shadow..."},
    {"<gradient>", "Gradient..."},
};

// The "%units" keys, in the order of CSSNumberUnits.
const char* const UnitTypes[] = {"<number>",    "<length>",    "<time>",
                                 "<angle>",     "<frequency>", "<resolution>",
                                 "<semitones>", "<decibel>",   "<flex>"};

// These types stand for free text or syntax with no fixed value to choose, so they are dropped
// rather than listed by name.
bool ExcludedType(const QString& Part) {
    static const QStringList excluded = {
        QStringLiteral("<string>"), QStringLiteral("<ident>"), QStringLiteral("<bracketed-ident>"),
        QStringLiteral("<slash>"), QStringLiteral("<multiple-values>")};
    return excluded.contains(Part);
}

// An empty result means that the type has no pick; callers test for that.
QString PickText(const QString& Part) {
    for (const TPick& p : Picks)
        if (Part == QLatin1String(p.Type))
            return QString::fromLatin1(p.Text);
    return {};
}

const QStringList GenericFamilies = {QStringLiteral("serif"),     QStringLiteral("sans-serif"),
                                     QStringLiteral("cursive"),   QStringLiteral("fantasy"),
                                     QStringLiteral("monospace"), QStringLiteral("system-ui")};

// Formats the caption only. The item's code stays the plain text, which is what EditValuePick
// compares.
QString BoldPick(const QString& Text) {
    return QStringLiteral("{\\rtf\\b ") + Text + QStringLiteral(" }");
}

} // namespace

// ---- value pick dialogs and files -----------------------------------------------------------

TValuePickDialogs& ValuePickDialogs() {
    // One set of dialog hooks for the whole program, created on first use. A hook that is not set
    // means that its dialog does not exist.
    static TValuePickDialogs dialogs;
    return dialogs;
}

// Tells whether choosing the pick could do anything. Images and addresses are always offered,
// since EditValuePick falls back on the standard file dialog when no hook is set.
bool ValuePickOffered(const QString& Text) {
    const TValuePickDialogs& d = ValuePickDialogs();
    if (Text == QLatin1String("Choose Image...") || Text == QLatin1String("Choose URL..."))
        return true;
    if (Text == QLatin1String("Choose Color..."))
        return bool(d.PickCssColor);
    if (Text == QLatin1String("Choose Font..."))
        return bool(d.SelectCssFont);
    if (Text == QLatin1String("Text Shadow..."))
        return bool(d.EditTextShadow);
    if (Text == QLatin1String("Box Shadow..."))
        return bool(d.EditBoxShadow);
    if (Text == QLatin1String("Gradient..."))
        return bool(d.EditGradient);
    // The number, percentage and unit picks share the number dialog.
    return bool(d.EditNumValue);
}

QString& AssetsBrowseDir() {
    // Returned by reference so that EditValuePick can store the folder of the last chosen file.
    // Images and addresses share it, and it starts empty.
    static QString folder;
    return folder;
}

// ---- lists ----------------------------------------------------------------------------------

namespace {

QString CssDefinitionsPath(bool InScript) {
    // Style sheets follow the CSS version chosen in the settings; script always uses the one fixed
    // set.
    return QStringLiteral("cssdefs/") +
           (InScript ? QStringLiteral("CSS Actual") : AppSettings.CSSSpec) + QStringLiteral(".ini");
}

} // namespace

bool TDocumentCompletion::FillCssPropertyList() {
    const TMemDataFile& defs = CompletionDataFile(CssDefinitionsPath(false));
    QStringList names;
    SectionNames(defs, QStringLiteral("%properties"), names);
    Items.Clear();
    // Names that start with "-", the vendor-prefixed ones, are held back and added after the
    // standard properties. Each group keeps the order of the definitions.
    QStringList prefixed;
    for (const QString& n : names) {
        if (n.isEmpty())
            continue;
        if (n.startsWith(u'-'))
            prefixed.append(n);
        else
            Items.Add(ListField(n), n, 0);
    }
    for (const QString& n : prefixed)
        Items.Add(ListField(n), n, 0);
    return true;
}

// Splits a definition at "|" and adds its parts. PickAt is the end of the block of picks at the
// top: plain values are appended, picks are inserted there and move it on. From an empty list,
// "auto|<length>|<percentage>" gives "Length...", "Percentage...", "auto" and PickAt 2.
void TDocumentCompletion::AddCssDefinition(const TMemDataFile&, const QString& Definition,
                                           int& PickAt) {
    for (const QString& raw : Definition.split(u'|')) {
        const QString part = raw.trimmed();
        if (part.isEmpty() || ExcludedType(part))
            continue;
        // "<font>" stays for the second pass, which adds the pick and the fonts.
        const QString pick = part == QLatin1String("<font>") ? QString() : PickText(part);
        // A value type whose dialog does not exist offers nothing (its name is no value).
        if (!pick.isEmpty() && !ValuePickOffered(pick))
            continue;
        const QString show = pick.isEmpty() ? part : BoldPick(pick);
        // The main value and the sub-values often name the same parts; each is listed once.
        if (Items.Display.contains(show))
            continue;
        // A type name without a pick is added as it stands, for FillCssValueList to expand in its
        // second pass.
        if (pick.isEmpty())
            Items.Add(show, part, -1);
        else
            Items.Insert(PickAt++, show, pick, -1);
    }
}

// Works in two passes: the first adds the parts of the definition, the second replaces type names
// with what they stand for. Items must be empty on entry, as pickAt starts at 0 and the second
// pass goes through the whole list.
void TDocumentCompletion::FillCssValueList(const TMemDataFile& Defs, bool& Mixed,
                                           const QString& PropName) {
    QString d = Defs.ReadString(PropName, QStringLiteral("value"));
    // A value counts as mixed only when sub-values are defined for it as well.
    Mixed = d.startsWith(QStringLiteral("<mixed>")) &&
            Defs.ValueExists(PropName, QStringLiteral("sub1"));
    if (d == QLatin1String("<mixed>"))
        d.clear();
    else if (const qsizetype at = d.indexOf(QStringLiteral("<mixed>|")); at >= 0)
        d.remove(at, 8);
    int pickAt = 0;
    AddCssDefinition(Defs, d, pickAt);
    // The sub-values are numbered from 1 without gaps: the first missing number ends the loop.
    for (int n = 1; Defs.ValueExists(PropName, QStringLiteral("sub") + QString::number(n)); ++n) {
        QString sub = Defs.ReadString(PropName, QStringLiteral("sub") + QString::number(n));
        // What precedes the first comma is not part of the values: "width,<length>|auto" leaves
        // "<length>|auto".
        if (const qsizetype comma = sub.indexOf(u','); comma >= 0)
            sub = sub.mid(comma + 1);
        AddCssDefinition(Defs, sub, pickAt);
    }
    // Value types defined in "%types" are expanded in place of their names (each once, so a
    // type that names itself ends); "<font>" becomes the font pick and the fonts.
    QSet<QString> expanded;
    // The index advances only past items that stay. Count is read anew each time, so values
    // appended by an expansion are examined too, and types nested in types get expanded.
    for (int i = 0; i < Items.Count();) {
        const QString item = Items.Codes[i];
        if (item == QLatin1String("<font>")) {
            Items.RemoveAt(i);
            // "<font>" can come back through a later expansion, so the pick and every font are
            // checked against the list before they are added.
            if (ValuePickOffered(QStringLiteral("Choose Font...")) &&
                !Items.Codes.contains(QStringLiteral("Choose Font...")))
                Items.Insert(pickAt++, BoldPick(QStringLiteral("Choose Font...")),
                             QStringLiteral("Choose Font..."), -1);
            QStringList fonts;
            if (ValuePickDialogs().CssFonts)
                fonts = ValuePickDialogs().CssFonts();
            // The generic families follow the installed fonts and are offered even when no font
            // hook is set.
            for (const QString& f : fonts + GenericFamilies)
                if (!f.isEmpty() && !Items.Codes.contains(f))
                    Items.Add(ListField(f), f, -1);
            continue;
        }
        if (item.startsWith(u'<') && Defs.ValueExists(QStringLiteral("%types"), item)) {
            // The name goes even if the type was expanded before; only its values are not added a
            // second time.
            Items.RemoveAt(i);
            if (i < pickAt)
                --pickAt;
            if (!expanded.contains(item)) {
                expanded.insert(item);
                const int before = pickAt;
                AddCssDefinition(Defs, Defs.ReadString(QStringLiteral("%types"), item), pickAt);
                // New picks are inserted above this place and push the unread items down. With i
                // at 2 and two picks added, the next unread item is at 4; without the shift, items
                // already seen would be read again.
                i += pickAt - before;
            }
            continue;
        }
        ++i;
    }
    // Added after the expansion, which appends to the end, so that it stays last.
    Items.Add(QStringLiteral("!important"), QStringLiteral("!important"), -1);
}

// PropName must be lower case, because only the names from the definitions are lowered here. An
// unknown property returns false and leaves the items as they were.
bool TDocumentCompletion::FillCssPropertyValues(const QString& PropName, bool InScript) {
    const TMemDataFile& defs = CompletionDataFile(CssDefinitionsPath(InScript));
    QStringList names;
    SectionNames(defs, QStringLiteral("%properties"), names);
    QString found;
    for (const QString& n : names)
        if (n.toLower() == PropName) {
            // The section is read under the spelling of the definitions, not that of the caller.
            found = n;
            break;
        }
    if (found.isEmpty())
        return false;
    Items.Clear();
    bool mixed = false;
    FillCssValueList(defs, mixed, found);
    // One entry for each of UnitTypes, empty if the definitions have none, since EditValuePick
    // uses the position in UnitTypes as index into this list.
    FForm.CSSNumberUnits.clear();
    for (const char* type : UnitTypes)
        FForm.CSSNumberUnits.append(
            defs.ReadString(QStringLiteral("%units"), QString::fromLatin1(type)));
    // Replaces the type the caller has set. EditValuePick appends ";" only for type 7, so a mixed
    // value, which may go on with further parts, is not closed after the first one.
    if (mixed && !InScript)
        FForm.ACType = 8;
    return true;
}

bool TDocumentCompletion::FillDocumentCssItems() {
    // A small document is read whole; a long one through its insight (the lines around the
    // caret until it has read the document).
    const TEditorText text(*FForm.Editor(), TEditorText::AroundCaret);
    TCSSItems found;
    // Holds the insight while its style data is read below; stays null for a document that was
    // read whole.
    std::shared_ptr<const TCssInsight> kept;
    if (!text.IsWhole())
        kept = Insight().Css(FForm.FName);
    if (kept)
        GetDocumentCssItems(kept->Style, true, found);
    else
        GetDocumentCssItems(text.Text(), FForm.FName, true, found);
    Items.Clear();
    // The caption is made from name and file, but the code is the name alone, as that is what
    // belongs in "var(".
    for (const TCSSItem& item : found)
        Items.Add(CssItemCaption(item.Name, item.FilePath), item.Name, 0);
    return !found.empty();
}

// ---- choosing a pick ------------------------------------------------------------------------

bool TDocumentCompletion::EditValuePick(QString& S, int Mode) {
    // S brings in the chosen item and takes out the text to insert. A false result means
    // cancelled, with S holding the text that should stay.
    const QString t = S;
    const QString old = FForm.ListItemAtCursorAC;
    const TValuePickDialogs& dialogs = ValuePickDialogs();
    TEasyEdit& e = *FForm.Editor();
    // The text from the word's start up to the first of Stops (its character, or none).
    auto nextStop = [&](const QString& Stops, int& Length) {
        const TEditorText text(e, TEditorText::AroundCaret);
        const QString& all = text.Text();
        // Turns the 1-based position in the document into a 0-based one in the window, and keeps a
        // start that lies before the window at 0.
        int at = std::max(text.ToWindow(FForm.ACWordStart), 1) - 1;
        const int from = at;
        while (at < all.size() && !Stops.contains(all[at]))
            ++at;
        // The stop character is not counted: from "red;" Length is 3 and the result ";". At the
        // end of the text the result is a null character, which equals none of the stops.
        Length = at - from;
        return at < all.size() ? all[at] : QChar();
    };
    bool ok = false;
    QString value;
    // What stays when the dialog is cancelled: the text that was at the caret.
    QString cancel = old;
    if (t == QLatin1String("Choose Image...") || t == QLatin1String("Choose URL...")) {
        const bool pictures = t == QLatin1String("Choose Image...");
        QString file;
        if (dialogs.OpenFile)
            file = dialogs.OpenFile(pictures, AssetsBrowseDir());
        else
            file = QFileDialog::getOpenFileName(
                FForm.window(), QString(), AssetsBrowseDir(),
                pictures ? QStringLiteral("All Image Files (*.gif *.jpg *.jpeg *.png *.svg *.webp "
                                          "*.bmp);;All Files (*)")
                         : QStringLiteral("All Web Documents (*.htm *.html *.css *.js *.vbs *.md "
                                          "*.markdown);;All Files (*)"));
        // An empty name means that the file dialog was cancelled; ok then stays false.
        if (!file.isEmpty()) {
            AssetsBrowseDir() = QFileInfo(file).absolutePath();
            // Forward slashes are what an address needs, and the comparison with the relative path
            // below relies on the same form.
            const QString full = QDir::fromNativeSeparators(QFileInfo(file).absoluteFilePath());
            value = MakeRelativeToActiveDocument(full);
            // No relative way: the file's address.
            if (value == full)
                value = QUrl::fromLocalFile(full).toString(QUrl::FullyEncoded);
            // Mode 1 asks for the complete CSS value: "img/a.png" becomes "url(img/a.png)".
            if (Mode == 1)
                value = QStringLiteral("url(") + value + u')';
            ok = true;
        }
    } else if (t == QLatin1String("Choose Font...")) {
        value = old;
        // The dialog changes value in place. A missing hook gives false and is treated like a
        // cancelled dialog.
        ok = dialogs.SelectCssFont && dialogs.SelectCssFont(value);
    } else if (t == QLatin1String("Text Shadow...")) {
        int length = 0;
        const QChar stop = nextStop(QStringLiteral("\r,:;}"), length);
        const TEditorText text(e, TEditorText::AroundCaret);
        // Starts at the same place as nextStop, so the length fits. The dialog gets the whole
        // shadow up to the stop, not just the word at the caret.
        QString v = text.Text().mid(std::max(text.ToWindow(FForm.ACWordStart), 1) - 1, length);
        if (stop == u':') {
            // The caret is on a property's name: that name and the blanks before it are not
            // part of the value.
            int cut = int(v.size());
            // When "1px 1px color" was read up to a ":", the first loop removes "color" and the
            // second the blank, leaving "1px 1px".
            while (cut > 0 && (v[cut - 1].isLetterOrNumber() || v[cut - 1] == u'-' ||
                               v[cut - 1] == u'_' || v[cut - 1] == u'\\'))
                --cut;
            while (cut > 0 && v[cut - 1].isSpace())
                --cut;
            v = v.left(cut);
        } else {
            while (!v.isEmpty() && v.back().isSpace())
                v.chop(1);
        }
        // The range to replace grows from the word to the whole shadow. It stays so after a
        // cancel, which is why cancel is set to the same text below: length and text must agree.
        FForm.ACWordLength = int(v.size());
        FForm.ListItemAtCursorAC = v;
        value = v;
        ok = dialogs.EditTextShadow && dialogs.EditTextShadow(value, QString());
        cancel = v;
    } else if (t == QLatin1String("Box Shadow...")) {
        value = old;
        ok = dialogs.EditBoxShadow && dialogs.EditBoxShadow(value);
    } else if (t == QLatin1String("Gradient...")) {
        value = old;
        ok = dialogs.EditGradient && dialogs.EditGradient(value);
    } else if (t == QLatin1String("Choose Color...")) {
        int length = 0;
        const QChar stop = nextStop(QStringLiteral("\r,:;{}"), length);
        QString start = old;
        // A ":" ahead means that the caret is in front of a name, not on a colour. Nothing is
        // replaced then, and the dialog starts empty.
        if (stop == u':') {
            FForm.ACWordLength = 0;
            start.clear();
        }
        value = start;
        const QString docColors = dialogs.LoadCssColors ? dialogs.LoadCssColors(1) : QString();
        const QString projectColors = dialogs.LoadCssColors ? dialogs.LoadCssColors(2) : QString();
        ok = dialogs.PickCssColor && dialogs.PickCssColor(value, docColors, projectColors);
        // Matches the length set above: with length 0 a cancel returns the empty text, so nothing
        // is inserted twice.
        cancel = start;
    } else {
        // Kind 0 is a plain number, 1 a number with units and 2 a percentage. "Time..." matches
        // entry 2 of UnitTypes, giving kind 1 and the units stored at index 2. The loop starts at
        // 1 because entry 0 is the plain number.
        int kind = -1;
        int unitIndex = -1;
        if (t == QLatin1String("Number..."))
            kind = 0;
        else if (t == QLatin1String("Percentage..."))
            kind = 2;
        else
            for (int i = 1; i < 9; ++i)
                if (PickText(QString::fromLatin1(UnitTypes[i])) == t) {
                    kind = 1;
                    unitIndex = i;
                }
        // No pick at all but an ordinary value: it is inserted as it is, without a dialog.
        if (kind < 0) {
            S = t;
            if (FForm.ACType == 7)
                S += u';';
            return true;
        }
        // The index is checked against the list, which is empty until FillCssPropertyValues has
        // run; the dialog then gets no units.
        const QString units = unitIndex >= 0 && unitIndex < FForm.CSSNumberUnits.size()
                                  ? FForm.CSSNumberUnits[unitIndex]
                                  : QString();
        value = old;
        ok = dialogs.EditNumValue && dialogs.EditNumValue(value, kind, units, true);
    }
    // A cancelled dialog leaves the text as it was: no value, no ";" after it.
    if (!ok) {
        S = cancel;
        return false;
    }
    S = value;
    if (FForm.ACType == 7)
        S += u';';
    return true;
}
