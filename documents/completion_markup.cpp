// The markup lists that do not depend on the caret's context: a tag's attributes, an
// attribute's values and the values of a value type, from the markup definitions.
#include "documents/childform.h"
#include "documents/completion.h"
#include "foundation/datafiles.h"
#include "language/codeindexqueries.h"
#include "language/docstylesheets.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/htmlitems.h"
#include "language/markupdefs.h"
#include "shell/globalsettings.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace {

// The attribute definitions of a tag, includes expanded.
QStringList TagAttributeLines(const TMemDataFile& Defs, const QString& TagName) {
    // The section is looked up under the upper-cased tag name, so "img" and "IMG" give the same
    // lines.
    QStringList lines;
    Defs.ReadSectionValues(TagName.toUpper(), lines);
    ExpandTagDefIncludes(Defs, lines);
    return lines;
}

// The part before the first "=", with its definition flags taken off; a line without "=" is all
// name.
QString AttrName(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return StripAttrDefFlags(eq < 0 ? Line : Line.left(eq));
}

// All text after the first "=", so a later "=" stays part of the type. A line without "=" has no
// type, which callers see as an empty string.
QString AttrType(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

// Display texts lower-cased unless the settings keep tag names in upper case.
bool LowerCaseDisplay() {
    // False only with UpperCaseTags on and UpperCaseTagNames off; the other three combinations
    // give true.
    return !(AppSettings.UpperCaseTags && !AppSettings.UpperCaseTagNames);
}

} // namespace

// Adds to Items without clearing it first, unlike the value lists below.
void TDocumentCompletion::FillAttributeList(const QString& TagName, bool Quoted,
                                            const TMemDataFile& Defs) {
    QStringList lines = TagAttributeLines(Defs, TagName);
    // This order holds only while the library gives no attributes: when it does, the sort below
    // puts all lines in name order, event attributes among them.
    SortEventAttributesLast(lines);
    THtmlItems lib;
    if (GetLibItemsHTML(hlkAttributes, lib)) {
        for (const THtmlItem& item : lib)
            lines.append(item.Text);
        lines.sort(Qt::CaseInsensitive);
    }
    const bool lower = LowerCaseDisplay();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString raw = eq < 0 ? line : line.left(eq);
        // Tested before the flags are stripped: an empty name, one that holds "%" or a line that
        // starts with "#" is not offered.
        if (raw.isEmpty() || raw.contains(u'%') || raw.startsWith(u'#'))
            continue;
        const QString name = StripAttrDefFlags(raw);
        const QString type = AttrType(line);
        QString show = lower ? name.toLower() : name;
        show = ListField(show);
        // The test needs raw, since the flags are already gone from name. The bold markup goes on
        // after ListField, so that ListField handles only the attribute's own text.
        if (raw.contains(QStringLiteral(",r")))
            show = QStringLiteral("{\\rtf\\b ") + show + QStringLiteral(" }");
        // The code keeps the name's case as defined; only the display text is lower-cased. A
        // quoted boolean "checked" ends up as "#bool#'checked'".
        QString code = Quoted ? u'\'' + name + u'\'' : name;
        if (type.compare(QStringLiteral("<boolean>"), Qt::CaseInsensitive) == 0)
            code.prepend(QStringLiteral("#bool#"));
        else if (type.compare(QStringLiteral("<noex>"), Qt::CaseInsensitive) == 0)
            code.prepend(QStringLiteral("#noex#"));
        QString expanded;
        Items.Add(show, code, GetAttrValueType(Defs, type, 0, expanded));
    }
}

// Replaces what Items held. Quote goes on both sides of each inserted value, but not round fonts
// or the "Choose" entries.
void TDocumentCompletion::FillAttrValueTypeList(const TMemDataFile& Defs, const QString& Quote,
                                                const QString& ValueType) {
    Items.Clear();
    const QString type = ValueType.toLower();
    if (type == QLatin1String("<font>")) {
        // The generic CSS families are no installed fonts, so they are added by hand, each only if
        // the system did not already report it.
        QStringList fonts = QFontDatabase::families();
        for (const QString& g :
             {QStringLiteral("serif"), QStringLiteral("sans-serif"), QStringLiteral("cursive"),
              QStringLiteral("fantasy"), QStringLiteral("monospace"), QStringLiteral("system-ui")})
            if (!fonts.contains(g))
                fonts.append(g);
        for (const QString& f : fonts)
            Items.Add(ListField(f), f, -1);
        return;
    }
    QString pick;
    if (type == QLatin1String("<imageurl>"))
        pick = QStringLiteral("Choose Image...");
    else if (type == QLatin1String("<url>"))
        pick = QStringLiteral("Choose URL...");
    else if (type == QLatin1String("<color>"))
        pick = QStringLiteral("Choose Color...");
    // These types end here even when the entry is not offered; Items then stays empty.
    if (!pick.isEmpty()) {
        if (ValuePickOffered(pick))
            Items.Add(QStringLiteral("{\\rtf\\b ") + pick + QStringLiteral(" }"), pick, -1);
        return;
    }
    // A type without a definition and without "<" is its own list: "left|right" gives left and
    // right. An undefined type that holds "<" gives nothing.
    QString list = Defs.ReadString(QStringLiteral("%types"), ValueType);
    if (list.isEmpty() && !ValueType.contains(u'<'))
        list = ValueType;
    const bool lower = LowerCaseDisplay();
    for (const QString& part : list.split(u'|', Qt::SkipEmptyParts)) {
        // A part can itself name a defined type and is replaced by that type's values. This goes
        // one level deep: a value that still starts with "<" is skipped below.
        const QString defined = Defs.ReadString(QStringLiteral("%types"), part);
        const QStringList values =
            defined.isEmpty() ? QStringList{part} : defined.split(u'|', Qt::SkipEmptyParts);
        for (const QString& v : values) {
            if (v.startsWith(u'<'))
                continue;
            Items.Add(ListField(lower ? v.toLower() : v), Quote + v + Quote, -1);
        }
    }
}

// FilterStrings and AllowPopup are changed in place, and both keep the caller's values when the
// tag has no such attribute.
void TDocumentCompletion::FillAttributeValueList(bool DocumentStyle, const QString& TagName,
                                                 bool& FilterStrings, bool Quoted,
                                                 const TMemDataFile& Defs, bool& AllowPopup,
                                                 const QString& AttrName) {
    const QStringList lines = TagAttributeLines(Defs, TagName);
    const QString wanted = AttrName.toLower();
    QString type;
    bool found = false;
    for (const QString& line : lines) {
        // The "::" is needed because the parameter AttrName hides the function of that name.
        if (::AttrName(line).toLower() == wanted) {
            type = AttrType(line);
            found = true;
            break;
        }
    }
    if (!found)
        return;
    if (wanted != QLatin1String("class") && wanted != QLatin1String("id")) {
        if (type.compare(QStringLiteral("<boolean>"), Qt::CaseInsensitive) == 0) {
            // The one value of a boolean attribute is its own name.
            Items.Clear();
            Items.Add(ListField(Quoted ? u'\'' + AttrName + u'\'' : AttrName), AttrName, -1);
        } else {
            FillAttrValueTypeList(Defs, Quoted ? QStringLiteral("'") : QString(), type);
        }
    } else {
        TStyleSelectors selectors;
        TCSSItems found;
        const int kind = wanted == QLatin1String("class") ? 1 : 2;
        // A small document's own style is read from its text; a long one's from what its
        // insight read (the lines around the caret until it has).
        const TEditorText text(*FForm.Editor(), TEditorText::AroundCaret);
        std::shared_ptr<const TCssInsight> kept;
        if (DocumentStyle && !text.IsWhole())
            kept = Insight().Css(FForm.FName);
        if (kept)
            GetDocumentStyleSelectors(kept->Style, TagName, selectors, TStyleSearch(), kind, found,
                                      true);
        else
            GetDocumentStyleSelectors(DocumentStyle ? text.Text() : QString(), TagName, FForm.FName,
                                      selectors, TStyleSearch(), kind, found, true);
        FilterStrings = false;
        Items.Clear();
        for (const TCSSItem& item : found)
            Items.Add(CssItemCaption(item.Name, item.FilePath), item.Name, -1);
    }
    // Set for a known attribute even if its list came out empty.
    AllowPopup = true;
}
