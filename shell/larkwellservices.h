#pragma once
// What the main window's services share with their callers besides TLarkwell itself: the
// debugger listener they start, and the rules with no window in them, kept as plain functions.
#include <QString>
#include <QStringList>

// The debugger's listener as the main window sees it; the debugger brings it
// (TLarkwell::OnCreateDbgListener), its handlers connected, and the window owns it.
class TDbgListener {
public:
    enum TListenResult { lrListening, lrPortInUse };
    virtual ~TDbgListener() = default;
    // A debugging session is running.
    virtual bool SessionActive() const = 0;
    // Listens on Port (again, when it listened on another) for sessions named Session;
    // lrPortInUse when the port cannot be bound. Other failures are thrown.
    virtual TListenResult Listen(int Port, const QString& Session) = 0;
    // New engines are taken now.
    virtual bool IsListening() const = 0;
};

// The preview address of a local or remote path through the folder mappings ("local
// folder=address" lines): the last line whose folder begins the path replaces that beginning by
// its address, and the result's "\" become "/"; a path no line maps comes back unchanged. A
// remote name ("ftp...") has its "|" read as a folder step and compares without regard to
// letter case; local paths compare exactly.
QString ApplyFolderMappings(const QString& Path, const QStringList& Mappings);

// The name of the next copy for the hidden preview parser in Folder (ending with "/"):
// "prevVeskParserOfIE-" + the lowest number from 0 to PreviewParserNameLimit whose name is not
// in Taken + "~.htm"; empty when every one is.
inline constexpr int PreviewParserNameLimit = 10000;
QString PreviewParserFileName(const QString& Folder, const QStringList& Taken);

// The document types whose text can hold style blocks or attributes: HTML, CSS, PHP, ASP,
// eRuby, ASP.NET and SVG.
bool DocTypeHoldsCssColors(int DocType);
