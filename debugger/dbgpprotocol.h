#pragma once
// The DBGp protocol without sockets: reassembling the engine's packets from the bytes of the
// connection, reading a packet's XML into a small element tree, turning replies into the
// debugger records (stack frames, variable trees, errors), and writing the command lines the
// client sends. The client (xdebugclient) only moves bytes and raises events.
#include "shell/xdebugserver.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// The engine's packets arrive as "<length in decimal>\0<length bytes of XML>\0", cut into
// whatever chunks the network delivers. Feed the bytes as they come and take the packets out.
class TDbgpFramer {
public:
    // A packet longer than this is taken for a broken or hostile peer.
    static constexpr qint64 DefaultMaxPacketBytes = 256LL * 1024 * 1024;
    enum TResult { frNeedMore, frPacket, frBroken };

    explicit TDbgpFramer(qint64 MaxPacketBytes = DefaultMaxPacketBytes);
    void Feed(const QByteArray& Bytes);
    // The next whole packet (its XML, without the length and the NULs). frBroken when the
    // stream does not follow the framing; it stays broken until Reset, and the connection is
    // to be dropped.
    TResult Next(QByteArray& Packet);
    void Reset();
    QString ErrorText() const { return FError; }
    // Bytes held for packets not yet complete.
    qsizetype Pending() const { return FBuffer.size() - FPos; }

private:
    TResult Fail(const QString& Why);
    qint64 FMaxPacketBytes;
    QByteArray FBuffer;
    qsizetype FPos = 0;  // start of the unread bytes in FBuffer
    qint64 FLength = -1; // length of the packet whose body is awaited, -1 while reading digits
    QString FError;
};

// One element of a packet: its qualified name, its attributes in document order, its own text
// (character data and CDATA directly inside it) and its child elements.
struct TDbgpElement {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    QString Text;
    std::vector<TDbgpElement> Children;

    bool HasAttribute(const QString& AName) const;
    QString Attribute(const QString& AName, const QString& Default = QString()) const;
    // The first direct child named AName, or null.
    const TDbgpElement* Child(const QString& AName) const;
};

// Reads a packet as XML, always as UTF-8 whatever its declaration says (the engine declares
// iso-8859-1 and sends UTF-8). False, with Root left empty, when the text is not well-formed.
bool ParseDbgpPacket(const QByteArray& Packet, TDbgpElement& Root);

// The root's attributes as name=value lines, in document order.
QStringList DbgpResponseStrings(const TDbgpElement& Root);

// True when the reply holds an error element anywhere below the root; Error then carries its
// code, message and level (soft for code 5 to "stack_get": the engine has no stack yet).
bool DbgpFindError(const TDbgpElement& Root, TXDErrorData& Error);

// The frames of a "stack_get" reply, in the engine's order.
QList<TXDStackData> DbgpParseStack(const TDbgpElement& Root);

// The variables of a "context_get", "property_get" or "eval" reply as a tree, with each array's
// and object's member count and page. A top-level item with members gets as VarData the
// indented text of its whole subtree; deeper items with members leave VarData empty (their
// members hold it). String values the engine sends in Base64 go through DbgpBytesText.
QList<TXDContextItem> DbgpParseProperties(const TDbgpElement& Root);
// A PHP string's bytes as text: UTF-8 as it stands; anything else with its valid characters
// kept and every other byte, control character and backslash escaped ("\xFF", "\x00",
// "\\"), so that binary data shows what it holds.
QString DbgpBytesText(const QByteArray& Bytes);
// The first item whose full name is VarName, each item searched before its members; null when
// none is.
const TXDContextItem* FindXDContextItem(const QList<TXDContextItem>& Items, const QString& VarName);

// A local path as the engine's file URI ("file:///" and the percent-encoded path), and back. A
// URI of another scheme (code evaluated by the engine: "dbgp://...") comes back unchanged.
QString DbgpFileUri(const QString& LocalPath);
QString DbgpLocalPath(const QString& Uri);

// An argument as DBGp's command parser reads it back: quoted, with backslash before quotes and
// backslashes, when it holds blanks, quotes or backslashes (or is empty); else as it stands.
QString DbgpQuoteArgument(const QString& Argument);

// The command lines of the client. Empty means nothing is to be sent.
namespace DbgpCommand {
// "breakpoint_set"; with Temporary a breakpoint that fires once, sent only for an existing
// file. A plain breakpoint names the file only when it exists.
QString BreakpointSet(int TransactionId, int Line, const QString& FileName, bool Temporary);
// "property_get" of a trimmed expression; empty for a blank one. A Page above 0 asks for that
// page of an array's or object's members.
QString PropertyGet(const QString& Expression, int TransactionId, int Page = 0);
// "eval" with the trimmed expression's UTF-8 bytes in Base64.
QString Eval(const QString& Expression, int TransactionId);
} // namespace DbgpCommand

// The bytes written for a command: its UTF-8 and one NUL. Empty for a command that holds a
// NUL itself (the engine would take the rest for another command).
QByteArray DbgpCommandBytes(const QString& Command);
