/*
 * Turns the debugging engine's byte stream into records and builds the commands that go back.
 * Received bytes pass through TDbgpFramer, which cuts out one packet at a time; ParseDbgpPacket
 * makes an element tree of it, and the Dbgp functions read errors, stack frames or variables from
 * that tree. The framer is the one part that keeps state between calls, and a framing error stays
 * with it until Reset(). In the other direction, the DbgpCommand functions compose a command as
 * text, where an empty result means there is nothing to send, and DbgpCommandBytes adds the
 * closing NUL.
 */
#include "debugger/dbgpprotocol.h"

#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <utility>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Deeper documents than this are refused: the walks below recurse once per level, and no
// reply of the engine comes near it (its own depth limit is a handful of levels).
constexpr int MaxElementDepth = 512;

// Digits of a length prefix beyond any length we take.
constexpr int MaxLengthDigits = 12;

} // namespace

// ---- Framing ----------------------------------------------------------------------------------

TDbgpFramer::TDbgpFramer(qint64 MaxPacketBytes) : FMaxPacketBytes(MaxPacketBytes) {}

// Bytes that arrive after a framing error are dropped: with the packet borders lost, nothing after
// them could be cut correctly.
void TDbgpFramer::Feed(const QByteArray& Bytes) {
    if (FError.isEmpty())
        FBuffer.append(Bytes);
}

// Makes the framer ready for a new stream. The size limit stays, and an unfinished packet is
// forgotten.
void TDbgpFramer::Reset() {
    FBuffer.clear();
    FPos = 0;
    FLength = -1;
    FError.clear();
}

// Why must not be empty, because a non-empty FError is what marks the framer as broken for Feed()
// and Next().
TDbgpFramer::TResult TDbgpFramer::Fail(const QString& Why) {
    FError = Why;
    FBuffer.clear();
    FPos = 0;
    return frBroken;
}

// Works in two steps that survive between calls: FLength is -1 while the length is being read,
// then holds it while the body is awaited. For "3\0abc\0" the first step sets FLength to 3 and
// FPos to 2; the second needs 4 more bytes, gives "abc" and moves FPos to 6. One call gives at
// most one packet, so call it until it returns frNeedMore. Packet is written on frPacket alone.
TDbgpFramer::TResult TDbgpFramer::Next(QByteArray& Packet) {
    if (!FError.isEmpty())
        return frBroken;
    const qsizetype size = FBuffer.size();
    if (FLength < 0) {
        qsizetype i = FPos;
        while (i < size && FBuffer.at(i) != '\0') {
            const char c = FBuffer.at(i);
            if (c < '0' || c > '9')
                return Fail(QStringLiteral("The engine sent a packet without a length."));
            // The 13th digit fails here. Twelve digits fit a qint64 easily, so the conversion
            // below cannot overflow.
            if (i - FPos >= MaxLengthDigits)
                return Fail(QStringLiteral("The engine announced an impossible packet length."));
            ++i;
        }
        // The NUL has not come yet. FPos stays at the first digit, so the next call reads the
        // length again from its start. This test must precede the one for zero digits, or an empty
        // buffer would count as an error.
        if (i == size)
            return frNeedMore;
        if (i == FPos)
            return Fail(QStringLiteral("The engine sent a packet without a length."));
        const qint64 length = FBuffer.mid(FPos, i - FPos).toLongLong();
        // Refused as soon as the length is known, before the body is collected in memory.
        if (length > FMaxPacketBytes)
            return Fail(QStringLiteral("The engine announced a packet of %1 bytes.").arg(length));
        FLength = length;
        FPos = i + 1;
    }
    // The extra byte is the NUL after the body; without waiting for it the check below would read
    // past the buffer.
    if (size - FPos < FLength + 1)
        return frNeedMore;
    if (FBuffer.at(FPos + FLength) != '\0')
        return Fail(QStringLiteral("A packet of the engine is longer than its length says."));
    // The packet is a copy, so it outlives the changes to the buffer below.
    Packet = FBuffer.mid(FPos, FLength);
    FPos += FLength + 1;
    // Back to reading a length. Forgetting this would take the next packet's digits for a body.
    FLength = -1;
    if (FPos == FBuffer.size()) {
        FBuffer.clear();
        FPos = 0;
    } else if (FPos > 65536 && FPos > FBuffer.size() / 2) {
        // Several packets came in one chunk: the consumed front goes once it outweighs the rest.
        FBuffer.remove(0, FPos);
        FPos = 0;
    }
    return frPacket;
}

// ---- The element tree -------------------------------------------------------------------------

bool TDbgpElement::HasAttribute(const QString& AName) const {
    for (const auto& attribute : Attributes)
        if (attribute.first == AName)
            return true;
    return false;
}

// Default stands in for a missing attribute only; one that is present but empty gives an empty
// string. With a repeated name the first one counts.
QString TDbgpElement::Attribute(const QString& AName, const QString& Default) const {
    for (const auto& attribute : Attributes)
        if (attribute.first == AName)
            return attribute.second;
    return Default;
}

// Looks at direct children and returns the first match. The pointer leads into Children and is
// good as long as that list is not changed.
const TDbgpElement* TDbgpElement::Child(const QString& AName) const {
    for (const TDbgpElement& child : Children)
        if (child.Name == AName)
            return &child;
    return nullptr;
}

namespace {

// Builds the tree without recursion: open holds the path from the root to the innermost open
// element, and each event applies to its last entry. On failure Root is left empty, not half
// filled.
bool ParseXml(const QByteArray& Packet, TDbgpElement& Root) {
    Root = TDbgpElement();
    // Handing the reader text that is already decoded makes it ignore the declared encoding.
    QXmlStreamReader xml(QString::fromUtf8(Packet));
    // Names keep their prefix as written, and a prefix nobody declared is no error.
    xml.setNamespaceProcessing(false);
    std::vector<TDbgpElement*> open;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            TDbgpElement* element = nullptr;
            if (open.empty()) {
                if (haveRoot)
                    return false;
                haveRoot = true;
                element = &Root;
            } else {
                // The root is level 1, so an element on level 513 is the first to be refused.
                if (open.size() >= MaxElementDepth) {
                    Root = TDbgpElement();
                    return false;
                }
                // Safe to keep pointers to the open elements: a parent's child list only grows
                // after its previous child has been closed.
                element = &open.back()->Children.emplace_back();
            }
            element->Name = xml.qualifiedName().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            element->Attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute& attribute : attributes)
                element->Attributes.append(
                    {attribute.qualifiedName().toString(), attribute.value().toString()});
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Appended, not assigned, since the reader may deliver one element's text in several
            // pieces, for example around a CDATA section or a child.
            if (!open.empty())
                open.back()->Text += xml.text();
            break;
        default:
            break;
        }
    }
    // A document cut off in the middle shows up here, after much of the tree has been built, hence
    // the clearing.
    if (xml.hasError() || !haveRoot) {
        Root = TDbgpElement();
        return false;
    }
    return true;
}

// The character range of XML 1.0: it leaves out the surrogates, U+FFFE, U+FFFF and the control
// characters below 0x20 other than tab, line feed and carriage return.
bool AllowedInXml(uint CodePoint) {
    return CodePoint == 0x9 || CodePoint == 0xA || CodePoint == 0xD ||
           (CodePoint >= 0x20 && CodePoint <= 0xD7FF) ||
           (CodePoint >= 0xE000 && CodePoint <= 0xFFFD) ||
           (CodePoint >= 0x10000 && CodePoint <= 0x10FFFF);
}

// PHP strings are bytes, and the engine writes array keys and property names as they are:
// control characters raw, a NUL as "&#0;" (an array made from an object has NULs in its keys).
// Neither is allowed in XML, and one such key would cost the whole reply. Each becomes U+FFFD.
QByteArray ReplaceCharactersXmlForbids(const QByteArray& Packet) {
    static const QByteArray replacement = QByteArrayLiteral("\xEF\xBF\xBD");
    QByteArray out;
    out.reserve(Packet.size() + 64);
    const qsizetype size = Packet.size();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(Packet.at(i));
        // Bytes from 0x80 up pass this test, so UTF-8 sequences are copied unchanged.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += replacement;
            continue;
        }
        if (c == '&' && i + 2 < size && Packet.at(i + 1) == '#') {
            const qsizetype semicolon = Packet.indexOf(';', i + 2);
            // A missing semicolon gives -1 and fails the first test; the distance limit keeps a
            // distant semicolon from being taken as the end of this reference.
            if (semicolon > 0 && semicolon - i <= 12) {
                const bool hex = Packet.at(i + 2) == 'x';
                bool ok = false;
                // For "&#0;" the digits are "0" and for "&#x1F;" they are "1F", giving 0 and 31,
                // both forbidden. "&#65;" is allowed and copied as it stands, and so is anything
                // that does not convert to a number.
                const uint code = Packet.mid(i + (hex ? 3 : 2), semicolon - i - (hex ? 3 : 2))
                                      .toUInt(&ok, hex ? 16 : 10);
                if (ok && !AllowedInXml(code)) {
                    out += replacement;
                    // The loop's own step then moves past the semicolon, so the whole reference
                    // becomes one replacement character.
                    i = semicolon;
                    continue;
                }
            }
        }
        out += char(c);
    }
    return out;
}

} // namespace

// The packet is first read as it came, so a well-formed one costs no extra copy. The second
// attempt is made only when the repair changed something, as the same bytes would fail again.
bool ParseDbgpPacket(const QByteArray& Packet, TDbgpElement& Root) {
    if (ParseXml(Packet, Root))
        return true;
    const QByteArray repaired = ReplaceCharactersXmlForbids(Packet);
    return repaired != Packet && ParseXml(repaired, Root);
}

// ---- Replies ----------------------------------------------------------------------------------

QStringList DbgpResponseStrings(const TDbgpElement& Root) {
    QStringList lines;
    lines.reserve(Root.Attributes.size());
    for (const auto& attribute : Root.Attributes)
        lines << attribute.first + u'=' + attribute.second;
    return lines;
}

namespace {

// Searches depth first and in document order, testing a child before what is below it. Element
// itself is not tested.
const TDbgpElement* FindErrorBelow(const TDbgpElement& Element) {
    for (const TDbgpElement& child : Element.Children) {
        if (child.Name == QLatin1String("error"))
            return &child;
        if (const TDbgpElement* found = FindErrorBelow(child))
            return found;
    }
    return nullptr;
}

} // namespace

// Error is left untouched when the reply has none, so the caller must look at the result first.
bool DbgpFindError(const TDbgpElement& Root, TXDErrorData& Error) {
    const TDbgpElement* error = FindErrorBelow(Root);
    if (!error)
        return false;
    QString command;
    // For a root of another name the command stays empty, which rules out the soft level below.
    if (Root.Name.toLower() == QLatin1String("response"))
        command = Root.Attribute(QStringLiteral("command")).toLower();
    Error = TXDErrorData();
    Error.ErrorCode = error->Attribute(QStringLiteral("code")).toInt();
    // The same code 5 is soft in the answer to stack_get and normal in the answer to any other
    // command.
    Error.ErrorLevel =
        Error.ErrorCode == 5 && command == QLatin1String("stack_get") ? xdeSoft : xdeNormal;
    if (const TDbgpElement* message = error->Child(QStringLiteral("message")))
        Error.ErrorMessage = message->Text;
    return true;
}

// Frames keep the order of the reply. A missing or unreadable number becomes 0, and a file name
// that is not a file URI stays as sent.
QList<TXDStackData> DbgpParseStack(const TDbgpElement& Root) {
    QList<TXDStackData> frames;
    for (const TDbgpElement& child : Root.Children) {
        if (child.Name != QLatin1String("stack"))
            continue;
        TXDStackData frame;
        frame.FileName = DbgpLocalPath(child.Attribute(QStringLiteral("filename")));
        frame.Where = child.Attribute(QStringLiteral("where"));
        frame.LineNo = child.Attribute(QStringLiteral("lineno")).toInt();
        frame.Level = child.Attribute(QStringLiteral("level")).toInt();
        frames.append(frame);
    }
    return frames;
}

namespace {

// Default covers both a missing attribute and one that is not a number, since an empty string does
// not convert either.
int IntAttribute(const TDbgpElement& Element, const char* Name, int Default) {
    bool ok = false;
    const int value = Element.Attribute(QLatin1String(Name)).toInt(&ok);
    return ok ? value : Default;
}

// The length of the UTF-8 sequence that starts at Bytes[At] when it is a valid one (no overlong
// form, no surrogate, nothing past U+10FFFF), else 0.
int Utf8SequenceLength(const QByteArray& Bytes, qsizetype At) {
    // Past the end this gives 0, which is not a continuation byte, so a sequence cut off by the
    // end of the data counts as invalid without bounds checks of its own.
    const auto byte = [&](qsizetype I) { return I < Bytes.size() ? uchar(Bytes.at(I)) : 0; };
    const uchar c = byte(At);
    const auto continuation = [&](qsizetype I) { return (byte(I) & 0xC0) == 0x80; };
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could start nothing but overlong forms.
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(At + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const uchar c1 = byte(At + 1);
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // be a surrogate.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0;
        return continuation(At + 1) && continuation(At + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const uchar c1 = byte(At + 1);
        // The same idea for four bytes: below 0x90 after 0xF0 is overlong, above 0x8F after 0xF4
        // lies past U+10FFFF.
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0;
        return continuation(At + 1) && continuation(At + 2) && continuation(At + 3) ? 4 : 0;
    }
    return 0;
}

// Walks one element at Depth (the reply's root at 0): its item goes to Into (at depth 0 the
// members themselves are the result). The text of a subtree is written once, into Text, as
// the walk goes: a top-level item takes its part of it as its VarData, deeper items leave
// theirs to the members, so a deep reply costs its size and not its size once per level.
void WalkProperty(const TDbgpElement& Element, int Depth, QList<TXDContextItem>& Into,
                  QString& Text) {
    const QString fullName = Element.Attribute(QStringLiteral("fullname"));
    const QString name = Element.Attribute(QStringLiteral("name"));
    const QString type = Element.Attribute(QStringLiteral("type"));
    // Depths 1, 2 and 3 are indented by 0, 2 and 4 blanks, so a top-level item starts at the
    // margin.
    const int indent = Depth > 1 ? 2 * (Depth - 1) : 0;
    TXDContextItem item;
    item.VarName = fullName;
    item.VarSName = name;
    item.VarType = type;
    // -1 tells an unstated count from a stated 0.
    item.NumChildren = IntAttribute(Element, "numchildren", -1);
    item.Page = IntAttribute(Element, "page", 0);
    item.PageSize = IntAttribute(Element, "pagesize", 0);
    // Taken when members came with the reply. For an array $a with one int member $a[0] of value
    // 1, Text grows to "array $a = (", "  int $a[0] = 1" and ")", each ended by CRLF.
    if (Element.Child(QStringLiteral("property"))) {
        const qsizetype start = Text.size();
        if (Depth > 0) {
            Text.append(QString(indent, u' '));
            Text += type + u' ' + fullName + QStringLiteral(" = (") + CRLF;
        }
        // At depth 0 the members go straight to the caller's list, and the item made from the root
        // itself is dropped.
        QList<TXDContextItem>& members = Depth == 0 ? Into : item.Children;
        for (const TDbgpElement& child : Element.Children)
            if (child.Name == QLatin1String("property"))
                WalkProperty(child, Depth + 1, members, Text);
        if (Depth == 0)
            return;
        Text.append(QString(indent, u' '));
        Text += u')' + CRLF;
        if (Depth == 1) {
            // The next top-level item starts a text of its own.
            item.VarData = start == 0 ? std::exchange(Text, QString()) : Text.mid(start);
            Text.truncate(start);
        }
        Into.append(std::move(item));
        return;
    }
    QString value;
    // An array or object that arrives without its members gets a placeholder, such as "<array of 3
    // elements>", or "x" for the number when the reply gives none.
    if (type == QLatin1String("array")) {
        value = QStringLiteral("<array of ") +
                Element.Attribute(QStringLiteral("numchildren"), QStringLiteral("x")) +
                QStringLiteral(" elements>");
    } else if (type == QLatin1String("object")) {
        value = QStringLiteral("<object of class ") +
                Element.Attribute(QStringLiteral("classname"), QStringLiteral("unknown")) + u'>';
    } else if (Element.Attribute(QStringLiteral("encoding")) == QLatin1String("base64")) {
        value = DbgpBytesText(QByteArray::fromBase64(Element.Text.toLatin1()));
    } else {
        value = Element.Text;
    }
    // A simple top-level value needs no line in Text, as its VarData is the bare value. Deeper
    // ones have both: the line for the top-level text and their own VarData.
    if (Depth > 1) {
        Text.append(QString(indent, u' '));
        Text += type + u' ' + fullName + QStringLiteral(" = ") + value + CRLF;
    }
    // The move must come after value has been used for the line above.
    item.VarData = std::move(value);
    Into.append(std::move(item));
}

} // namespace

// The first pass decides for the whole string: if all of it is valid UTF-8 it is decoded as it is,
// with backslashes and control characters unescaped. One invalid byte switches the entire string
// to the escaped form.
QString DbgpBytesText(const QByteArray& Bytes) {
    qsizetype at = 0;
    while (at < Bytes.size()) {
        const int length = Utf8SequenceLength(Bytes, at);
        if (length == 0)
            break;
        at += length;
    }
    if (at == Bytes.size())
        return QString::fromUtf8(Bytes);
    // Not UTF-8: what is valid stays readable, every other byte, a control character and the
    // backslash itself are written as escapes, so that no two strings look alike.
    QString text;
    text.reserve(Bytes.size() + 16);
    at = 0;
    while (at < Bytes.size()) {
        const uchar c = uchar(Bytes.at(at));
        const int length = Utf8SequenceLength(Bytes, at);
        // The bytes 'a', '\', 0xE9 come out as a, two backslashes and \xE9; the doubling keeps a
        // real backslash apart from an escape.
        if (c == '\\') {
            text += QStringLiteral("\\\\");
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            text +=
                QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
            // An invalid byte is passed over alone, so a valid sequence right after it is still
            // recognised.
            at += length == 0 ? 1 : length;
            continue;
        } else {
            text += QString::fromUtf8(Bytes.constData() + at, length);
        }
        at += length;
    }
    return text;
}

// The text buffer is shared by the whole walk; each top-level item with members takes its part out
// before the next begins.
QList<TXDContextItem> DbgpParseProperties(const TDbgpElement& Root) {
    QList<TXDContextItem> items;
    QString text;
    WalkProperty(Root, 0, items, text);
    return items;
}

// ---- Paths and commands -----------------------------------------------------------------------

QString DbgpFileUri(const QString& LocalPath) {
    return QString::fromLatin1(QUrl::fromLocalFile(LocalPath).toEncoded());
}

// The way back from DbgpFileUri; whatever is not a valid file URI is returned unchanged.
QString DbgpLocalPath(const QString& Uri) {
    const QUrl url(Uri);
    if (!url.isValid() || !url.isLocalFile())
        return Uri;
    return url.toLocalFile();
}

QString DbgpQuoteArgument(const QString& Argument) {
    // An empty argument must be quoted, or it would vanish from the command.
    bool plain = !Argument.isEmpty();
    for (const QChar c : Argument) {
        if (c.isSpace() || c == u'"' || c == u'\\') {
            plain = false;
            break;
        }
    }
    if (plain)
        return Argument;
    QString quoted;
    quoted.reserve(Argument.size() + 8);
    quoted += u'"';
    // $a["k"] becomes "$a[\"k\"]", with the outer quotes part of the result.
    for (const QChar c : Argument) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

namespace DbgpCommand {

QString BreakpointSet(int TransactionId, int Line, const QString& FileName, bool Temporary) {
    const bool fileExists = !FileName.isEmpty() && QFileInfo(FileName).isFile();
    if (Temporary && !fileExists)
        return QString();
    QString command = QStringLiteral("breakpoint_set -i %1 -t line ").arg(TransactionId);
    if (Temporary)
        command += QStringLiteral("-r 1 ");
    command += QStringLiteral("-n ") + QString::number(Line);
    // Joined on rather than passed through arg(), which could take a percent sequence of the URI
    // for a place marker.
    if (fileExists)
        command += QStringLiteral(" -f ") + DbgpFileUri(QFileInfo(FileName).absoluteFilePath());
    return command;
}

// A blank expression gives an empty string. Page 0 is left unsaid, so page 2 of $a in transaction
// 9 is "property_get -n $a -d 0 -p 2 -i 9".
QString PropertyGet(const QString& Expression, int TransactionId, int Page) {
    const QString name = Expression.trimmed();
    if (name.isEmpty())
        return QString();
    QString command =
        QStringLiteral("property_get -n ") + DbgpQuoteArgument(name) + QStringLiteral(" -d 0");
    if (Page > 0)
        command += QStringLiteral(" -p ") + QString::number(Page);
    return command + QStringLiteral(" -i ") + QString::number(TransactionId);
}

// Base64 spares the expression any quoting: "$a" travels as "JGE=". Unlike PropertyGet, a blank
// expression still gives a command, with nothing after the dashes.
QString Eval(const QString& Expression, int TransactionId) {
    return QStringLiteral("eval -i %1 -- ").arg(TransactionId) +
           QString::fromLatin1(Expression.trimmed().toUtf8().toBase64());
}

} // namespace DbgpCommand

// NUL ends a command on the wire, so one inside the text would split it in two; such a command
// gives no bytes at all.
QByteArray DbgpCommandBytes(const QString& Command) {
    if (Command.contains(QChar(0)))
        return QByteArray();
    QByteArray bytes = Command.toUtf8();
    bytes.append('\0');
    return bytes;
}

// Tests an item before its members, depth first, for an exact match of the full name. The result
// points into Items, so it must not be kept beyond a change of that list.
const TXDContextItem* FindXDContextItem(const QList<TXDContextItem>& Items,
                                        const QString& VarName) {
    for (const TXDContextItem& item : Items) {
        if (item.VarName == VarName)
            return &item;
        if (const TXDContextItem* found = FindXDContextItem(item.Children, VarName))
            return found;
    }
    return nullptr;
}
