/*
 * Saves toolbars and popup menus as INI-like text and rebuilds the live Qt bars from it. Saving
 * walks a container's actions into a list of links, turns those into sections and writes the file;
 * loading parses the bytes into sections, then links, and only then replaces the container's
 * actions, so text that fails to parse leaves the bars as they were. A link with its own caption
 * or picture is a separate action which remembers its command in dynamic properties, and both
 * directions rely on those. Names tie it together: an item is stored under the name that the
 * resolver later turns back into an action. The last part derives the colours of menus and the
 * menu bar from the application palette and renews them when it changes.
 */
#include "commands/barstore.h"

#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "foundation/myunicode.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>

#include <cctype>

namespace {

Q_LOGGING_CATEGORY(lcBars, "corvel.bars")

// Nothing the program writes comes near this; anything larger is not read at all.
constexpr qint64 MaxBarFileSize = 4 * 1024 * 1024;
// More items than any bar could show: a count above it is a damaged file.
constexpr int MaxLinks = 1000;
// A button picture is a small image; a larger one is not decoded.
constexpr int MaxGlyphBytes = 256 * 1024;

// The properties a link's own action keeps beside the command it stands for.
const char* const SourceProperty = "corvelLinkSource";
// Holds the udCaption and udGlyph bits. SyncLinkAction reads them at every change of the command
// to know what it must leave alone.
const char* const UserDefineProperty = "corvelUserDefine";
const char* const UserCaptionProperty = "corvelUserCaption";
// The PNG bytes themselves, kept beside the icon made from them so that ReadBarLinks can hand them
// back without encoding the icon again.
const char* const UserGlyphProperty = "corvelUserGlyph";

// ---- INI text ----------------------------------------------------------------------------------
struct TIniSection {
    QString Name;
    // In file order, duplicates included; lookups stop at the first match, so the first of two
    // equal keys counts.
    QList<QPair<QString, QString>> Values;
    // Default stands in for a missing key only: a key written with nothing after the "=" gives an
    // empty string.
    QString Value(const QString& Key, const QString& Default = {}) const {
        for (const auto& v : Values)
            if (v.first == Key)
                return v.second;
        return Default;
    }
    bool Has(const QString& Key) const {
        for (const auto& v : Values)
            if (v.first == Key)
                return true;
        return false;
    }
};

// Collects the text of one file. Nothing is escaped here, so a value that may hold line breaks has
// to go through EscapeValue first, as WriteLink does with captions.
class TIniText {
public:
    void Section(const QString& Name) { FText += u'[' + Name + QStringLiteral("]\n"); }
    void Value(const QString& Key, const QString& Value) { FText += Key + u'=' + Value + u'\n'; }
    // The parameter hides the method of the same name, hence the call through this.
    void Value(const QString& Key, int Value) { this->Value(Key, QString::number(Value)); }
    QByteArray Bytes() const { return FText.toUtf8(); }

private:
    QString FText;
};

// Splits the text into sections in file order, appending to Sections. On failure Sections may
// already hold the part before the bad line, so callers use it only after true. Repeated section
// names are kept, and FindSection then finds the first.
bool ParseIni(const QByteArray& Bytes, QList<TIniSection>& Sections, QString& Error) {
    if (Bytes.size() > MaxBarFileSize) {
        Error = QStringLiteral("the file is too large");
        return false;
    }
    const QString text = QString::fromUtf8(Bytes);
    int lineNo = 0;
    for (QString line : text.split(u'\n')) {
        ++lineNo;
        // Also removes the carriage return of files with Windows line ends. It takes trailing
        // blanks of a value too, which is why EscapeValue writes those as an escape.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            Sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Catches both a line without "=" (-1) and one with an empty key (0), as well as a value
        // that comes before the first section.
        if (eq <= 0 || Sections.isEmpty()) {
            Error = QStringLiteral("line %1 is not a value of a section").arg(lineNo);
            return false;
        }
        // Only the first "=" separates, so a value may contain more of them. Blanks after it stay:
        // "a = b" gives the key "a" and the value " b", so readers trim where blanks do not
        // matter.
        Sections.last().Values.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return true;
}

// The result points into Sections and is valid only while that list is unchanged. The comparison
// is case-sensitive, and TextToToolbars depends on that to tell two formats apart.
const TIniSection* FindSection(const QList<TIniSection>& Sections, const QString& Name) {
    for (const TIniSection& s : Sections)
        if (s.Name == Name)
            return &s;
    return nullptr;
}

// A missing key reads as an empty string, which is no number, so it fails like a damaged one. 0
// and 1000 are accepted, -1 and 1001 are not.
bool ReadCount(const TIniSection& Section, const QString& Key, int& Count, QString& Error) {
    bool ok = false;
    Count = Section.Value(Key).toInt(&ok);
    if (!ok || Count < 0 || Count > MaxLinks) {
        Error = QStringLiteral("[%1] has no usable %2").arg(Section.Name, Key);
        return false;
    }
    return true;
}

// A value is one line: line breaks and the escape character itself are written escaped, so a
// caption cannot break the file or lose its ends.
QString EscapeValue(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    // Only a blank at either end is escaped: " Save as " becomes "\sSave as\s", with the inner
    // blank left as it is.
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && (i == 0 || i + 1 == Text.size()))
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Undoes EscapeValue. A backslash that ends the text has nothing to escape and is kept as it
// stands.
QString UnescapeValue(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != u'\\' || i + 1 == Text.size()) {
            out += Text[i];
            continue;
        }
        // Stepping over the second character here keeps an escaped backslash followed by "n" from
        // being read as a line break: the pair is consumed whole and the "n" is then copied as a
        // letter.
        const QChar next = Text[++i];
        // Any other character stands for itself, which also covers the escaped backslash.
        out += next == u'n'   ? QChar(u'\n')
               : next == u'r' ? QChar(u'\r')
               : next == u's' ? QChar(u' ')
                              : next;
    }
    return out;
}

// The padding to two digits matters: ReadUserDefine takes a single character as decimal, so 10 has
// to be written "0A" and 5 as "05".
QString HexByte(quint8 Byte) {
    return QStringLiteral("%1").arg(Byte, 2, 16, QLatin1Char('0')).toUpper();
}

// The caption and the picture are written only when their bit is set, matching ReadLinks, which
// looks for them only then.
void WriteLink(TIniText& Ini, const QString& Section, const TBarItemLink& Link, bool OnToolbar) {
    Ini.Section(Section);
    Ini.Value(QStringLiteral("ItemName"), Link.ItemName);
    Ini.Value(QStringLiteral("BeginGroup"), Link.BeginGroup ? 1 : 0);
    Ini.Value(QStringLiteral("UserDefine"), HexByte(Link.UserDefine));
    if (Link.UserDefine & TBarItemLink::udCaption)
        Ini.Value(QStringLiteral("UserCaption"), EscapeValue(Link.UserCaption));
    if (Link.UserDefine & TBarItemLink::udGlyph)
        Ini.Value(QStringLiteral("UserGlyph"), GlyphToHex(Link.UserGlyph));
    if (OnToolbar)
        Ini.Value(QStringLiteral("Visible"), Link.Visible ? 1 : 0);
}

// "UserDefine": one character is a decimal number (older files), two a hexadecimal byte.
quint8 ReadUserDefine(const QString& Text) {
    bool ok = false;
    // "8" is 8 by the decimal rule and "1F" is 31 by the hexadecimal one. A lone "A" fails as
    // decimal, and "100" is 256 and out of range; both end as 0, a link without customisation, as
    // does an empty text.
    const int value = Text.size() == 1 ? Text.toInt(&ok, 10) : Text.toInt(&ok, 16);
    return ok && value >= 0 && value <= 0xFF ? quint8(value) : 0;
}

bool ReadFlag(const TIniSection& Section, const QString& Key, bool Default) {
    // The default is for a missing key only. One that is present but holds anything other than "1"
    // or "true" in any case, even nothing, reads as false.
    if (!Section.Has(Key))
        return Default;
    const QString v = Section.Value(Key).trimmed();
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Appends the links of one bar, whose sections are named after it. A missing link section fails
// the whole read, while a link without a name is passed over, so fewer links than LinkCount may
// come back.
bool ReadLinks(const QList<TIniSection>& Sections, const TIniSection& Owner, const QString& Prefix,
               QList<TBarItemLink>& Links, QString& Error) {
    int count = 0;
    if (!ReadCount(Owner, QStringLiteral("LinkCount"), count, Error))
        return false;
    for (int i = 0; i < count; ++i) {
        // For the prefix "Toolbar0" and i = 2 this is "Toolbar0.Link2", the name the writers give
        // it.
        const QString name = Prefix + QStringLiteral(".Link%1").arg(i);
        const TIniSection* s = FindSection(Sections, name);
        if (!s) {
            Error = QStringLiteral("[%1] is missing").arg(name);
            return false;
        }
        TBarItemLink link;
        link.ItemName = s->Value(QStringLiteral("ItemName")).trimmed();
        // A link without a name is no link at all.
        if (link.ItemName.isEmpty())
            continue;
        link.BeginGroup = ReadFlag(*s, QStringLiteral("BeginGroup"), false);
        link.UserDefine = ReadUserDefine(s->Value(QStringLiteral("UserDefine")).trimmed());
        if (link.UserDefine & TBarItemLink::udCaption)
            link.UserCaption = UnescapeValue(s->Value(QStringLiteral("UserCaption")));
        // A picture that cannot be decoded leaves the button its command's own.
        if ((link.UserDefine & TBarItemLink::udGlyph) &&
            !HexToGlyph(s->Value(QStringLiteral("UserGlyph")).trimmed(), link.UserGlyph))
            link.UserDefine &= ~TBarItemLink::udGlyph;
        // Popup files are written without this key, so its absence has to mean shown.
        link.Visible = ReadFlag(*s, QStringLiteral("Visible"), true);
        Links.append(link);
    }
    return true;
}

bool ReadFileBytes(const QString& FileName, QByteArray& Bytes, QString& Error) {
    const QFileInfo info(FileName);
    // Returns false with Error untouched: callers that start with an empty Error can tell a file
    // that does not exist from one that could not be read.
    if (!info.exists())
        return false;
    if (!info.isFile()) {
        Error = QStringLiteral("%1 is not a file").arg(FileName);
        return false;
    }
    if (info.size() > MaxBarFileSize) {
        Error = QStringLiteral("%1 is too large (%2 bytes)").arg(FileName).arg(info.size());
        return false;
    }
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    // One byte more than allowed is asked for, so a file that grew after the size check arrives
    // over the limit and ParseIni refuses it instead of parsing a cut-off text.
    Bytes = f.read(MaxBarFileSize + 1);
    return true;
}

// ---- Links of live bars ------------------------------------------------------------------------
QAction* SourceOf(QAction* Action);

// Keeps a customised link's own action in step with its command: state and, unless the user
// changed them, caption and picture.
void SyncLinkAction(QAction* Link, QAction* Source) {
    // Read anew each time, because SetBarLinkGlyph changes the bits while the link is alive.
    const quint8 define = quint8(Link->property(UserDefineProperty).toUInt());
    if (!(define & TBarItemLink::udCaption))
        Link->setText(Source->text());
    if (!(define & TBarItemLink::udGlyph))
        Link->setIcon(Source->icon());
    Link->setToolTip(Source->toolTip());
    Link->setStatusTip(Source->statusTip());
    Link->setEnabled(Source->isEnabled());
    Link->setCheckable(Source->isCheckable());
    // This emits toggled but not triggered, so copying the state does not run the command a second
    // time.
    Link->setChecked(Source->isChecked());
    Link->setVisible(Source->isVisible());
    Link->setShortcut(Source->shortcut());
}

// Makes the action that stands on the bar in place of Source when the user gave the link its own
// caption or picture. Container owns it, and ApplyBarLinks deletes it when the bar is laid out
// again. Source should be the command itself, not another link.
QAction* MakeLinkAction(QWidget* Container, QAction* Source, const TBarItemLink& Link) {
    auto* a = new QAction(Container);
    a->setProperty(SourceProperty, QVariant::fromValue<QObject*>(Source));
    // Has to be set before SyncLinkAction runs below, or the command's caption and icon would
    // replace the user's.
    a->setProperty(UserDefineProperty, uint(Link.UserDefine));
    if (Link.UserDefine & TBarItemLink::udCaption) {
        a->setProperty(UserCaptionProperty, Link.UserCaption);
        a->setText(Link.UserCaption);
    }
    if (Link.UserDefine & TBarItemLink::udGlyph) {
        a->setProperty(UserGlyphProperty, Link.UserGlyph);
        QPixmap p;
        p.loadFromData(Link.UserGlyph, "PNG");
        a->setIcon(QIcon(p));
    }
    // The key stays the command's: the link only shows it.
    a->setShortcutContext(Qt::WidgetShortcut);
    SyncLinkAction(a, Source);
    // The link is the context object, so deleting it ends the connection and the command never
    // calls into a link that is gone.
    QObject::connect(Source, &QAction::changed, a, [a, Source] { SyncLinkAction(a, Source); });
    // A checkable link flips its own mark before this runs. The sync after the trigger corrects it
    // even when the command's state did not change and so sent no signal, as with the already
    // checked member of an exclusive group.
    QObject::connect(a, &QAction::triggered, Source, [a, Source] {
        Source->trigger();
        SyncLinkAction(a, Source);
    });
    return a;
}

// The command behind a customised link, or the action itself when it carries no source property,
// so callers need not tell the two apart.
QAction* SourceOf(QAction* Action) {
    if (auto* source = qobject_cast<QAction*>(Action->property(SourceProperty).value<QObject*>()))
        return source;
    return Action;
}

// Items the container made for itself: separators and customised links go with the layout.
bool OwnedItem(const QWidget* Container, const QAction* Action) {
    // The parent test alone would not do: a command or control that is neither separator nor link
    // may also belong to the container, and ApplyBarLinks must take it off without deleting it.
    return Action->parent() == Container &&
           (Action->isSeparator() || Action->property(SourceProperty).isValid());
}

} // namespace

// The name an item is stored under: that of the command, else of its sub-menu, else of the control
// a toolbar shows for it. Empty means that the item cannot be stored, which is also how separators
// are told from items. MainBarResolver looks names up as actions first and then as menus, so the
// first two kinds have to stay in step with it.
QString BarLinkName(const QWidget* Container, const QAction* Action) {
    if (!Action || Action->isSeparator())
        return {};
    const QAction* source = SourceOf(const_cast<QAction*>(Action));
    if (!source->objectName().isEmpty())
        return source->objectName();
    if (source->menu() && !source->menu()->objectName().isEmpty())
        return source->menu()->objectName();
    if (auto* bar = qobject_cast<const QToolBar*>(Container)) {
        // A toolbar has a widget for plain actions too, namely their button. Only a
        // QWidgetAction's widget is a control with a name worth storing.
        if (QWidget* w = bar->widgetForAction(const_cast<QAction*>(source)))
            if (qobject_cast<const QWidgetAction*>(source))
                return w->objectName();
    }
    return {};
}

// Separators are not stored as items but as BeginGroup on the item that follows. Separator, Cut,
// separator, separator, Copy gives Cut without a group and Copy with one: the leading separator is
// dropped and doubled ones become one.
QList<TBarItemLink> ReadBarLinks(const QWidget* Container) {
    QList<TBarItemLink> links;
    bool group = false;
    for (QAction* a : Container->actions()) {
        if (a->isSeparator()) {
            group = true;
            continue;
        }
        TBarItemLink link;
        link.ItemName = BarLinkName(Container, a);
        // The group mark is not cleared here, so a separator in front of an item that cannot be
        // stored passes to the next one that can.
        if (link.ItemName.isEmpty())
            continue;
        link.BeginGroup = group && !links.isEmpty();
        group = false;
        if (a->property(SourceProperty).isValid()) {
            link.UserDefine = quint8(a->property(UserDefineProperty).toUInt());
            link.UserCaption = a->property(UserCaptionProperty).toString();
            link.UserGlyph = a->property(UserGlyphProperty).toByteArray();
        }
        // A toolbar's hidden command hides its button; the link itself stays shown.
        link.Visible = true;
        links.append(link);
    }
    return links;
}

// Replaces everything on the container with Links and returns how many of them had no action. The
// steps must keep their order: the controls are collected, the bar is emptied, and then it is
// filled.
int ApplyBarLinks(QWidget* Container, const QList<TBarItemLink>& Links,
                  const TBarItemResolver& Resolve) {
    // The container's own controls, by the names they are stored under.
    QHash<QString, QAction*> own;
    // A copy of the list, so taking actions off in the loop below does not disturb the iteration.
    const QList<QAction*> old = Container->actions();
    for (QAction* a : old) {
        // Has to happen before the removal: a control's name may come from its widget on the
        // toolbar, which can no longer be looked up once the action is off the bar.
        const QString name = BarLinkName(Container, a);
        if (!name.isEmpty() && qobject_cast<QWidgetAction*>(a))
            own.insert(name, a);
    }
    for (QAction* a : old) {
        Container->removeAction(a);
        if (OwnedItem(Container, a))
            delete a;
    }
    int dropped = 0;
    auto* bar = qobject_cast<QToolBar*>(Container);
    auto* menu = qobject_cast<QMenu*>(Container);
    for (const TBarItemLink& link : Links) {
        // The container's own controls come before the resolver, so a control returns to its bar
        // as the same object.
        QAction* action = own.value(link.ItemName);
        if (!action && Resolve)
            action = Resolve(link.ItemName);
        if (!action) {
            qCInfo(lcBars) << "dropped" << link.ItemName << "from" << Container->objectName();
            ++dropped;
            continue;
        }
        // Asks what is on the bar now, not the position in Links: when the first link was dropped
        // and the second begins a group, no separator is put at the front.
        if (link.BeginGroup && !Container->actions().isEmpty()) {
            if (bar)
                bar->addSeparator();
            else if (menu)
                menu->addSeparator();
        }
        const quint8 custom = link.UserDefine & (TBarItemLink::udCaption | TBarItemLink::udGlyph);
        if (custom && !action->menu() && !qobject_cast<QWidgetAction*>(action))
            action = MakeLinkAction(Container, action, link);
        // The container does not take ownership of a shared command. One that is listed twice
        // without customisation appears once, at the later place, because QWidget moves an action
        // it already holds.
        Container->addAction(action);
    }
    return dropped;
}

// Gives one item a picture of its own. Index counts as ReadBarLinks does, without separators and
// nameless items: in Cut, separator, Copy the last one is 1. All refusals come before the first
// change, so false means that the bar is as it was.
bool SetBarLinkGlyph(QWidget* Container, int Index, const QImage& Glyph) {
    if (Glyph.isNull())
        return false;
    QList<QAction*> items;
    for (QAction* a : Container->actions())
        if (!BarLinkName(Container, a).isEmpty())
            items.append(a);
    if (Index < 0 || Index >= items.size())
        return false;
    QAction* a = items[Index];
    if (a->menu() || qobject_cast<QWidgetAction*>(a))
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The same limit that HexToGlyph applies when reading, so a picture accepted here is not
    // refused for its size at the next load.
    if (!Glyph.save(&buffer, "PNG") || png.size() > MaxGlyphBytes)
        return false;
    // The flag goes off while the picture changes hands and on again after, so a state change
    // of the command in between cannot put its own picture back.
    if (!a->property(SourceProperty).isValid()) {
        TBarItemLink link;
        link.ItemName = BarLinkName(Container, a);
        QAction* own = MakeLinkAction(Container, a, link);
        // Inserting in front of the command and then removing the command keeps the place on the
        // bar. The command is not deleted, as other bars may show it.
        Container->insertAction(a, own);
        Container->removeAction(a);
        a = own;
    }
    const quint8 define = quint8(a->property(UserDefineProperty).toUInt());
    a->setProperty(UserDefineProperty, uint(define & ~TBarItemLink::udGlyph));
    a->setProperty(UserGlyphProperty, png);
    a->setIcon(QIcon(QPixmap::fromImage(Glyph)));
    a->setProperty(UserDefineProperty, uint(define | TBarItemLink::udGlyph));
    return true;
}

QString GlyphToHex(const QByteArray& Bytes) {
    // Two upper-case digits for each byte: the bytes 10 and 255 become "0AFF".
    return QString::fromLatin1(Bytes.toHex()).toUpper();
}

// Reverses GlyphToHex. Texts of two characters or fewer, of odd length or over the size limit are
// refused, and Bytes is written only on success.
bool HexToGlyph(const QString& Text, QByteArray& Bytes) {
    if (Text.size() <= 2 || Text.size() % 2 != 0 || Text.size() / 2 > MaxGlyphBytes)
        return false;
    QByteArray out;
    out.reserve(Text.size() / 2);
    for (qsizetype i = 0; i < Text.size(); i += 2) {
        bool ok = false;
        const int byte = Text.mid(i, 2).toInt(&ok, 16);
        // toInt takes a sign or blanks too: only two digits make a byte here.
        if (!ok || !isxdigit(Text[i].toLatin1()) || !isxdigit(Text[i + 1].toLatin1()))
            return false;
        out.append(char(byte));
    }
    Bytes = out;
    return true;
}

// Writes a head section with the count, then each bar's section followed by those of its links.
// The numbers in the section names must run from 0 without gaps, because the reader builds the
// same names from the counts.
QByteArray ToolbarsToText(const QList<TBarLayout>& Bars) {
    TIniText ini;
    ini.Section(QStringLiteral("Toolbars"));
    ini.Value(QStringLiteral("Count"), int(Bars.size()));
    for (int b = 0; b < Bars.size(); ++b) {
        const TBarLayout& bar = Bars[b];
        const QString section = QStringLiteral("Toolbar%1").arg(b);
        ini.Section(section);
        ini.Value(QStringLiteral("Name"), bar.Name);
        ini.Value(QStringLiteral("Visible"), bar.Visible ? 1 : 0);
        // Stored as the number of the Qt::ToolBarArea value: 1 left, 2 right, 4 top, 8 bottom.
        ini.Value(QStringLiteral("Area"), bar.Area);
        ini.Value(QStringLiteral("LinkCount"), int(bar.Links.size()));
        for (int i = 0; i < bar.Links.size(); ++i)
            WriteLink(ini, section + QStringLiteral(".Link%1").arg(i), bar.Links[i], true);
    }
    return ini.Bytes();
}

namespace {
// Named layouts of earlier versions kept only where each toolbar stood: "<name>=<visible>,<area>"
// (in quotes as the settings class wrote it). An entry that says neither is passed over.
QList<TBarLayout> OlderNamedLayoutToolbars(const TIniSection& Section) {
    QList<TBarLayout> bars;
    for (const auto& [name, value] : Section.Values) {
        // An entry whose value is "1,4" in quotes gives a visible bar in area 4, the top one.
        QString text = value.trimmed();
        if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
            text = text.mid(1, text.size() - 2);
        const QStringList parts = text.split(u',');
        bool areaOk = false;
        // Asking with value() gives an empty string when there is no second part, so such an entry
        // fails the number test instead of reading past the list.
        const int area = parts.value(1).trimmed().toInt(&areaOk);
        if (name.isEmpty() || parts.size() != 2 || !areaOk)
            continue;
        // HasLinks is false so that ApplyToolbars moves and shows the bar but leaves its buttons
        // alone.
        bars.append({.Name = name,
                     .Visible = parts[0].trimmed() == QLatin1String("1"),
                     .Area = area,
                     .HasLinks = false});
    }
    return bars;
}
} // namespace

// Bars is assigned only when the text was read to its end; after false it still holds what the
// caller had.
bool TextToToolbars(const QByteArray& Text, QList<TBarLayout>& Bars, QString& Error) {
    QList<TIniSection> sections;
    if (!ParseIni(Text, sections, Error))
        return false;
    const TIniSection* head = FindSection(sections, QStringLiteral("Toolbars"));
    if (!head) {
        // Only the lower-case spelling of the section name marks the older format, and it is tried
        // just when the current one is absent.
        if (const TIniSection* older = FindSection(sections, QStringLiteral("toolbars"))) {
            Bars = OlderNamedLayoutToolbars(*older);
            return true;
        }
        Error = QStringLiteral("[Toolbars] is missing");
        return false;
    }
    int count = 0;
    if (!ReadCount(*head, QStringLiteral("Count"), count, Error))
        return false;
    QList<TBarLayout> bars;
    for (int b = 0; b < count; ++b) {
        const QString name = QStringLiteral("Toolbar%1").arg(b);
        const TIniSection* s = FindSection(sections, name);
        if (!s) {
            Error = QStringLiteral("[%1] is missing").arg(name);
            return false;
        }
        TBarLayout bar;
        bar.Name = s->Value(QStringLiteral("Name")).trimmed();
        bar.Visible = ReadFlag(*s, QStringLiteral("Visible"), true);
        // A missing key means the top area. A value that is no number becomes 0, which
        // ApplyToolbars does not accept as an area, so the bar stays where it is.
        bar.Area = s->Value(QStringLiteral("Area"), QStringLiteral("4")).toInt();
        if (!ReadLinks(sections, *s, name, bar.Links, Error))
            return false;
        bars.append(bar);
    }
    Bars = bars;
    return true;
}

QByteArray PopupToText(const QString& Section, const QList<TBarItemLink>& Links) {
    TIniText ini;
    ini.Section(Section);
    ini.Value(QStringLiteral("LinkCount"), int(Links.size()));
    for (int i = 0; i < Links.size(); ++i)
        WriteLink(ini, Section + QStringLiteral(".Link%1").arg(i), Links[i], false);
    return ini.Bytes();
}

// Section has to be the very name the text was written with. As with the toolbars, Links changes
// only on success.
bool TextToPopup(const QByteArray& Text, const QString& Section, QList<TBarItemLink>& Links,
                 QString& Error) {
    QList<TIniSection> sections;
    if (!ParseIni(Text, sections, Error))
        return false;
    const TIniSection* head = FindSection(sections, Section);
    if (!head) {
        Error = QStringLiteral("[%1] is missing").arg(Section);
        return false;
    }
    QList<TBarItemLink> links;
    if (!ReadLinks(sections, *head, Section, links, Error))
        return false;
    Links = links;
    return true;
}

QList<TBarLayout> ReadToolbars(const QMainWindow& Window, const QList<QToolBar*>& Bars) {
    QList<TBarLayout> result;
    for (QToolBar* bar : Bars) {
        // Without an object name ApplyToolbars could not find the bar again, so it is not stored.
        if (!bar || bar->objectName().isEmpty())
            continue;
        TBarLayout b;
        b.Name = bar->objectName();
        // isVisible would report false for every bar while the window itself is not shown;
        // isHidden tells whether the bar itself was switched off.
        b.Visible = !bar->isHidden();
        b.Area = int(Window.toolBarArea(bar));
        b.Links = ReadBarLinks(bar);
        result.append(b);
    }
    return result;
}

// Matches layouts to bars by object name. A layout without a bar is ignored, and a bar without a
// layout keeps its items, place and visibility.
void ApplyToolbars(QMainWindow& Window, const QList<QToolBar*>& Bars,
                   const QList<TBarLayout>& Layouts, const TBarItemResolver& Resolve) {
    for (const TBarLayout& layout : Layouts) {
        QToolBar* bar = nullptr;
        for (QToolBar* b : Bars)
            if (b && b->objectName() == layout.Name)
                bar = b;
        if (!bar)
            continue;
        if (layout.HasLinks)
            ApplyBarLinks(bar, layout.Links, Resolve);
        const int area = layout.Area;
        // Other numbers are ignored. A bar already in its area is not added again, since that
        // would move it behind the others there.
        if ((area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea ||
             area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea) &&
            Window.toolBarArea(bar) != area)
            Window.addToolBar(Qt::ToolBarArea(area), bar);
        bar->setVisible(layout.Visible);
    }
}

bool SaveToolbarsToFile(const QMainWindow& Window, const QList<QToolBar*>& Bars,
                        const QString& FileName, QString& Error) {
    return WriteFileAtomic(FileName, ToolbarsToText(ReadToolbars(Window, Bars)), false, Error);
}

// Nothing on the window changes unless the whole file was read. False with an empty Error means
// that there is no such file.
bool LoadToolbarsFromFile(QMainWindow& Window, const QList<QToolBar*>& Bars,
                          const TBarItemResolver& Resolve, const QString& FileName,
                          QString& Error) {
    QByteArray bytes;
    QList<TBarLayout> layouts;
    if (!ReadFileBytes(FileName, bytes, Error) || !TextToToolbars(bytes, layouts, Error))
        return false;
    ApplyToolbars(Window, Bars, layouts, Resolve);
    return true;
}

namespace {
// The popup's name is part of the section, so a file written for one popup is refused for another.
// Changing the prefix would make files already saved unreadable.
QString PopupSection(const QMenu* Popup) {
    return QStringLiteral("Larkwell.") + Popup->objectName();
}
} // namespace

bool SavePopupToFile(const QMenu* Popup, const QString& FileName, QString& Error) {
    return WriteFileAtomic(FileName, PopupToText(PopupSection(Popup), ReadBarLinks(Popup)), false,
                           Error);
}

// On failure the popup keeps its present items; a missing file leaves Error empty, as for
// toolbars.
bool LoadPopupFromFile(QMenu* Popup, const TBarItemResolver& Resolve, const QString& FileName,
                       QString& Error) {
    QByteArray bytes;
    QList<TBarItemLink> links;
    if (!ReadFileBytes(FileName, bytes, Error) ||
        !TextToPopup(bytes, PopupSection(Popup), links, Error))
        return false;
    ApplyBarLinks(Popup, links, Resolve);
    return true;
}

// Turns a stored name into an action. Menus is copied into the function, while the action table is
// asked for at each call. A command wins over a sub-menu of the same name, and a null answer makes
// ApplyBarLinks drop the link.
TBarItemResolver MainBarResolver(const TMainMenus& Menus) {
    return [Menus](const QString& Name) -> QAction* {
        if (TDataActions* table = DataActions())
            if (QAction* a = table->Action(Name))
                return a;
        // Sub-menus only: a menu of the menu bar or a context menu is no item.
        QMenu* m = Menus.Menu(Name);
        return m && qobject_cast<QMenu*>(m->parentWidget()) ? m->menuAction() : nullptr;
    };
}

namespace {
// The popup's name in the menus and its file in the folder. Loading and saving both go through
// this table, so a popup added here gets both.
const char* const PopupFiles[][2] = {{"PopupMenu", "Editor.pop"}, {"TaskbarPopup", "Tab.pop"}};
} // namespace

// File names are appended to Folder directly, so it must end with a separator. Each file stands
// alone: a damaged one is logged and the rest are still loaded, and one that does not exist is
// passed over in silence.
void LoadMainBars(QMainWindow& Window, const TMainMenus& Menus, const QString& Folder) {
    if (Folder.isEmpty())
        return;
    const TBarItemResolver resolve = MainBarResolver(Menus);
    QString error;
    if (!LoadToolbarsFromFile(Window, Menus.ToolBars, resolve,
                              Folder + QStringLiteral("Default.lay"), error) &&
        !error.isEmpty())
        qCWarning(lcBars) << "Default.lay:" << error;
    for (const auto& p : PopupFiles) {
        // Without this, a message left by the file before would turn a merely missing file into a
        // warning.
        error.clear();
        if (QMenu* popup = Menus.Menu(QString::fromLatin1(p[0])))
            if (!LoadPopupFromFile(popup, resolve, Folder + QString::fromLatin1(p[1]), error) &&
                !error.isEmpty())
                qCWarning(lcBars) << p[1] << error;
    }
}

// Takes the same Folder form as LoadMainBars, trailing separator included. A file that cannot be
// written is logged and does not keep the others from being saved.
void SaveMainBars(const QMainWindow& Window, const TMainMenus& Menus, const QString& Folder) {
    if (Folder.isEmpty())
        return;
    QString error;
    if (!SaveToolbarsToFile(Window, Menus.ToolBars, Folder + QStringLiteral("Default.lay"), error))
        qCWarning(lcBars) << "Default.lay:" << error;
    for (const auto& p : PopupFiles) {
        if (const QMenu* popup = Menus.Menu(QString::fromLatin1(p[0])))
            if (!SavePopupToFile(popup, Folder + QString::fromLatin1(p[1]), error))
                qCWarning(lcBars) << p[1] << error;
    }
}

// Lets named layouts save and restore the toolbars through the same functions as the default one.
// Menus is copied into both hooks, so the caller's object need not outlive this call.
void ConnectNamedLayoutToolbars(TToolPanels& Panels, QMainWindow& Window, const TMainMenus& Menus) {
    // The toolbars belong to the window the panels are made on: the hooks die with it.
    Panels.OnSaveToolbars = [&Window, Menus](const QString& FileName, QString& Error) {
        return SaveToolbarsToFile(Window, Menus.ToolBars, FileName, Error);
    };
    Panels.OnLoadToolbars = [&Window, Menus](const QString& FileName, QString& Error) {
        return LoadToolbarsFromFile(Window, Menus.ToolBars, MainBarResolver(Menus), FileName,
                                    Error);
    };
}

// A selected item in a drop-down gets the highlight pair even when it is disabled. A selected
// top-level item does not: it keeps the window background, and only Enabled decides its text
// colour.
TMenuItemColors MenuItemColors(const QPalette& Palette, bool Selected, bool TopLevel,
                               bool Enabled) {
    if (Selected && !TopLevel)
        return {Palette.color(QPalette::Active, QPalette::Highlight),
                Palette.color(QPalette::Active, QPalette::HighlightedText)};
    return {Palette.color(QPalette::Active, QPalette::Window),
            Enabled ? Palette.color(QPalette::Active, QPalette::WindowText)
                    : Palette.color(QPalette::Disabled, QPalette::WindowText)};
}

void ApplyMenuColors(const QPalette& Palette) {
    QPalette menu = Palette;
    // Both groups get the same colours, so a menu looks no different when its window is not the
    // active one.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const TMenuItemColors normal = MenuItemColors(Palette, false, false, true);
        const TMenuItemColors selected = MenuItemColors(Palette, true, false, true);
        menu.setColor(group, QPalette::Window, normal.Background);
        menu.setColor(group, QPalette::WindowText, normal.Text);
        menu.setColor(group, QPalette::Text, normal.Text);
        menu.setColor(group, QPalette::ButtonText, normal.Text);
        menu.setColor(group, QPalette::Highlight, selected.Background);
        menu.setColor(group, QPalette::HighlightedText, selected.Text);
    }
    // Items that are switched off are grey whether selected or not.
    const TMenuItemColors off = MenuItemColors(Palette, false, false, false);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        menu.setColor(QPalette::Disabled, role, off.Text);
    // Set for the class and not for single menus, so menus made later get the colours too.
    QApplication::setPalette(menu, "QMenu");
    // Starting from the menu palette carries over the grey text of disabled items; only the
    // colours that differ for top-level items are set below.
    QPalette bar = menu;
    const TMenuItemColors top = MenuItemColors(Palette, true, true, true);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        bar.setColor(group, QPalette::Window, top.Background);
        bar.setColor(group, QPalette::WindowText, top.Text);
        bar.setColor(group, QPalette::ButtonText, top.Text);
    }
    QApplication::setPalette(bar, "QMenuBar");
}

namespace {
// Interface styles replace the application's palette; the menus follow it.
class TMenuColorKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // A filter installed on the application object sees the events of all its objects, hence
        // the test of Watched. Setting the class palettes may raise the same event again, and
        // FApplying keeps that from starting another round.
        if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange && !FApplying) {
            FApplying = true;
            ApplyMenuColors(QApplication::palette());
            FApplying = false;
        }
        // The event is only observed; returning true would keep it from the application itself.
        return false;
    }

private:
    bool FApplying = false;
};
} // namespace

// Colours the menus now and sees that later palette changes are followed. It may be called
// repeatedly, as the filter is installed only once.
void ApplyMenuColors() {
    // The application owns the keeper. The guarded pointer becomes null when that application is
    // destroyed, so a later one in the same process gets a keeper of its own.
    static QPointer<TMenuColorKeeper> keeper;
    if (!keeper) {
        keeper = new TMenuColorKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
    ApplyMenuColors(QApplication::palette());
}
