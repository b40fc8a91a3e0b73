#include "language/previewmarks.h"

#include "language/markuptags.h"

#include <QStringView>

#include <array>

namespace {

// Tags that get no position marker: the page's frame, and br, which a click cannot aim at.
bool IsUnmarkedName(const QString& LowerName) {
    static const QString names = QStringLiteral("#html#title#head#noframes#br#");
    return names.contains(u'#' + LowerName + u'#');
}

QString PositionMarker(int Position, bool SelfClosing) {
    return QStringLiteral(" %1=\"%2\" %3")
        .arg(QLatin1String(EditPosMarkerAttr))
        .arg(Position)
        .arg(SelfClosing ? QLatin1String("/>") : QLatin1String(">"));
}

} // namespace

QString InsertEditPosMarker(const QString& Text) {
    QString result;
    result.reserve(Text.size() + Text.size() / 8);
    int from = 1; // the first character not yet copied
    int at = 1;   // where the search for the next tag starts
    TMarkupTag tag;
    while (FindNextTag(Text, at, QString(), tag, true)) {
        // A tag without its ">" runs to the end of the text: nothing after it is a tag, and
        // searching on would find it again.
        if (tag.Length == 0)
            break;
        const int end = tag.Position + tag.Length; // just after the ">"
        at = end;
        const QString name = tag.Name.toLower();
        // Declarations keep their text: an attribute in "<!DOCTYPE html>" would turn the
        // page to quirks mode, and one in a comment or CDATA section would be content.
        if (name.startsWith(u'/') || name.startsWith(u'!') || IsUnmarkedName(name))
            continue;
        const QChar beforeGt = Text[end - 3];
        if (beforeGt == u'-')
            continue;
        const bool selfClosing = beforeGt == u'/';
        const int copyTo = selfClosing ? end - 3 : end - 2; // the last character kept
        result += QStringView(Text).mid(from - 1, copyTo - from + 1);
        result += PositionMarker(tag.Position, selfClosing);
        from = end;
    }
    result += QStringView(Text).mid(from - 1);
    return result;
}

bool InsertEditPosAnchor(QString& Text, int Pos, QString& Id, bool& Inserted) {
    Inserted = true;
    Id.clear();
    TTagData data;
    data.SearchParam = QStringLiteral("id");
    // Open start tags minus closing tags met walking back; 0 when the element is found.
    int depth = -1;
    int gt = 0; // the ">" of the element's start tag
    bool walk = true;
    int p = Pos;
    const int t = GetTagStartAt(Text, Pos);
    if (t != 0) {
        // In a tag: a start tag is the element itself.
        p = t - 1;
        data.TagStart = t;
        TMarkupTag tag;
        if (ParseTagData(Text, data) && !data.TagName.isEmpty() &&
            FindNextTag(Text, t - 1, QString(), tag, false) && tag.Length > 0) {
            walk = false;
            if (!data.SearchValue.isEmpty()) {
                Id = data.SearchValue;
                Inserted = false;
            } else {
                depth = 0;
                gt = tag.Position + tag.Length - 1;
            }
        }
    }
    while (walk && depth != 0) {
        TMarkupTag tag;
        if (!FindPrevTag(Text, p, QString(), tag))
            break;
        p = tag.Position;
        // Self-closing tags and br hold nothing.
        if (tag.Contents.endsWith(u'/') || tag.Name.toLower() == u"br")
            continue;
        depth += tag.Name.startsWith(u'/') ? -1 : 1;
        if (depth == 0) {
            gt = tag.Position + tag.Length - 1;
            data.TagStart = tag.Position;
            if (ParseTagData(Text, data) && !data.SearchValue.isEmpty()) {
                Id = data.SearchValue;
                Inserted = false;
            }
        }
    }
    if (depth != 0 && Id.isEmpty())
        return false;
    if (Inserted) {
        const QString anchor = QStringLiteral(" id=\"%1\" >").arg(QLatin1String(EditPosAnchorId));
        Text.replace(gt - 1, 1, anchor);
        Id = QLatin1String(EditPosAnchorId);
    }
    return true;
}

QString FixProtocolRelativeUrls(const QString& Text) {
    static const std::array<QString, 4> Openings = {
        QStringLiteral("href=\"//"), QStringLiteral("src=\"//"), QStringLiteral("href='//"),
        QStringLiteral("src='//")};
    QString result = Text;
    qsizetype from = 0;
    while (from < result.size()) {
        qsizetype found = -1;
        qsizetype length = 0;
        for (const QString& opening : Openings) {
            const qsizetype at = result.indexOf(opening, from);
            if (at >= 0 && (found < 0 || at < found)) {
                found = at;
                length = opening.size();
            }
        }
        if (found < 0)
            break;
        // Inside a tag only when the nearest "<" or ">" before the opening is a "<".
        qsizetype back = found - 1;
        while (back >= 0 && result[back] != u'<' && result[back] != u'>')
            --back;
        const qsizetype slashes = found + length - 2;
        if (back >= 0 && result[back] == u'<') {
            result.insert(slashes, QLatin1String("https:"));
            // The next search starts at the inserted scheme, which no opening matches.
            from = slashes;
        } else {
            from = found + length;
        }
    }
    return result;
}
