/*
 * Turns size texts, zoom keys, addresses and editor positions into plain values or script text and
 * keeps no state between calls. The caret functions work both ways: an editor position becomes a
 * page script, and a message from the page becomes an editor position again.
 * PreviewSyncMessageKind sorts a message by its prefix before one of the two message readers takes
 * it. Elements are matched by counting start tags of one name, Markdown lines by shifting past the
 * front matter.
 */
#include "preview/previewrules.h"

#include "language/htmlitems.h"
#include "language/markuptags.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A whole decimal number, sign allowed, nothing else; as StrToInt reads it.
bool ReadWholeNumber(const QString& Text, int& Value) {
    // QString::toInt skips blanks around a number, so they are refused here first. Value stays
    // untouched on failure, and callers rely on that for their defaults.
    if (Text.isEmpty() || Text.trimmed() != Text)
        return false;
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    if (ok)
        Value = v;
    return ok;
}
} // namespace

void ParsePreviewSize(const QString& Text, int& Width, int& Height) {
    Width = 0;
    Height = 0;
    QString s = Text;
    // The label goes with the blank in front of its "-".
    if (const qsizetype dash = s.indexOf(u'-'); dash >= 0)
        s.truncate(std::max<qsizetype>(0, dash - 1));
    // In "1280 x 800" the match is at 4, so the height is read from 7 on. Without a match the
    // empty first part fails and both sizes stay 0.
    const qsizetype x = s.indexOf(QLatin1String(" x "));
    const QString first = x < 0 ? QString() : s.left(x);
    if (!ReadWholeNumber(first, Width))
        return;
    ReadWholeNumber(s.mid(x + 3), Height);
}

int PreviewZoomStepAfterKey(int Step, int Key) {
    switch (Key) {
    case Qt::Key_0:
        return 0;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return std::min(Step + 1, MaxPreviewZoomStep);
    case Qt::Key_Minus:
        return std::max(Step - 1, MinPreviewZoomStep);
    default:
        return Step;
    }
}

bool IsRefusedPreviewUrl(const QUrl& Url) {
    if (Url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = Url.host();
    return !host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}

double PreviewZoomFactor(int Step) {
    // Index 0 is step -7, index 7 is step 0 and index 12 is step 5.
    static constexpr std::array<double, 13> factors = {
        0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
    Step = std::clamp(Step, MinPreviewZoomStep, MaxPreviewZoomStep);
    if (Step <= 5)
        return factors[std::size_t(Step - MinPreviewZoomStep)];
    // Past the table each step adds 0.5: step 6 gives 2.5 and step 11 gives 5.0.
    return 2.0 + 0.5 * (Step - 5);
}

QString PreviewZoomStatus(int Step) {
    return QStringLiteral("Zoom %1%").arg(qRound(PreviewZoomFactor(Step) * 100));
}

// ---- following the caret ------------------------------------------------------------------------

int MarkdownSyncLine(int CaretLine, int FrontMatterLines) {
    return std::max(1, CaretLine - FrontMatterLines + 1);
}

QString BuildMarkdownSyncCall(int Line, bool Explicit) {
    return QStringLiteral("syncMarkdownToElement(%1, %2);")
        .arg(Line)
        .arg(Explicit ? QLatin1String("true") : QLatin1String("false"));
}

// Without an exact match the script takes the largest marked line not above Line, the first
// element among equals; if there is none, the page does not move.
QString MarkdownScrollScript(int Line) {
    return QStringLiteral(
               "try{(function(n){var e=document.querySelector(\"[data-source-line='\"+n+\"']\");"
               "if(!e){var a=document.querySelectorAll(\"[data-source-line]\"),b=0;"
               "for(var i=0;i<a.length;i++){var k=parseInt(a[i].getAttribute("
               "\"data-source-line\"));if(k<=n&&k>b){b=k;e=a[i];}}}"
               "if(e)e.scrollIntoView({block:\"start\"});})(%1);}catch(x){}")
        .arg(Line);
}

bool PreviewElementAtCaret(const QString& Text, int SelStart, QString& Tag, int& Ordinal) {
    Tag.clear();
    Ordinal = 0;
    THtmlItems items;
    ParseHtmlItems(Text, true, items);
    int last = -1;
    // Start counts from 1 and SelStart from 0, so a tag is taken only once the caret is behind its
    // "<".
    for (int i = 0; i < int(items.size()) && items[std::size_t(i)].Start <= SelStart; ++i) {
        if (items[std::size_t(i)].ItemType == htTag) {
            Tag = items[std::size_t(i)].Text;
            last = i;
        }
    }
    if (Tag.isEmpty())
        return false;
    for (int i = 0; i <= last; ++i)
        if (items[std::size_t(i)].ItemType == htTag && items[std::size_t(i)].Text == Tag)
            ++Ordinal;
    return true;
}

QString BuildElementSyncScript(const QString& XRay, const QString& Tag, int Ordinal) {
    // The arg calls act on the last literal only, so percent signs in XRay stay as they are. The
    // parentheses make the XPath count over the whole page instead of within each parent.
    return QStringLiteral("if (hideAll2) {hideAll2();}\r\n") + XRay +
           QStringLiteral("\r\nxRayElementByXPath(\"(//%1)[%2]\", 2);").arg(Tag).arg(Ordinal);
}

QString BuildXRayInitScript(const QString& XRay) {
    return XRay + QStringLiteral("\r\nxRayInit(2);");
}

TPreviewSyncMessage PreviewSyncMessageKind(const QString& Message) {
    if (Message.startsWith(QLatin1String("MD Sync:")))
        return psmMarkdown;
    if (Message.startsWith(QLatin1String("LW Sync:")))
        return psmElement;
    return psmNone;
}

int MarkdownMessageLine(const QString& Message, int FrontMatterLines, int LineCount) {
    const QString rest = Message.mid(8);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return -1;
    int n = 1;
    if (!ReadWholeNumber(rest.left(colon), n))
        n = 1;
    if (n <= 0)
        return -1;
    const int line = n - 1 + FrontMatterLines;
    return line >= 0 && line < LineCount ? line : -1;
}

int ElementMessagePosition(const QString& Message, const QString& Text) {
    const QString rest = Message.mid(8);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return -1;
    int k = 0;
    if (!ReadWholeNumber(rest.left(colon), k) || k <= 0)
        return -1;
    const QString tag = rest.mid(colon + 1).toLower();
    THtmlItems items;
    ParseHtmlItems(Text, true, items);
    int p = 0;
    for (const THtmlItem& item : items) {
        if (item.ItemType == htTag && item.Text.toLower() == tag && --k == 0) {
            p = item.Start;
            break;
        }
    }
    if (p == 0)
        return -1;
    TMarkupTag found;
    // Adding Length - 1 to a start counted from 1 gives the offset from 0 behind the tag: "<p>" at
    // the very start gives 1 + 2 = 3.
    if (FindNextTag(Text, std::max(1, p - 1), QString(), found, true))
        p += found.Length - 1;
    return p;
}
