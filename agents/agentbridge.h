#pragma once
// The tools of one Codex session bound to its working folder: an unstarted editor server
// (agents/claudecodemcp.h) as the implementation, with the session's rules on top (paths in the
// session's folder or open in the program, the review that saves what the user accepts) and two
// tools of its own, "getLaunchContext" and "readDocument". Runs on the main thread.
#include "terminal/mcpmessages.h"

#include <QString>

#include <memory>
#include <stdexcept>

class TClaudeCodeMcpServer;

// A broken session rule: its message is the tool's error text.
class TAgentToolError : public std::runtime_error {
public:
    explicit TAgentToolError(const QString& Message)
        : std::runtime_error(Message.toStdString()), Text(Message) {}
    QString Text;
};

class TIDEAgentBridge {
public:
    explicit TIDEAgentBridge(const QString& WorkDir);
    ~TIDEAgentBridge();
    // The 13 editor tools (openDiff described for this session) and the bridge's two.
    TMcpJson Tools() const;
    // A tool result; false when the call was cancelled (nothing to answer). Session rules
    // broken throw TAgentToolError.
    bool Call(const QString& RequestId, const QString& ToolName, const QString& LaunchContext,
              const TMcpJson* Args, TMcpJson& Result);
    void CancelRequest(const QString& RequestId);
    void SetReloadEnabled(bool Enabled);
    const QString& WorkDir() const { return FWorkDir; }
    TClaudeCodeMcpServer& Impl() { return *FImpl; }

    // "readDocument": the live text of the document window holding the file, else the file's.
    TMcpJson ReadDocument(const QString& FilePath) const;
    // "openDiff": the review, then the accepted text saved through the document window.
    TMcpJson ReviewAndSave(const QString& RequestId, const TMcpJson& Args);

private:
    std::unique_ptr<TClaudeCodeMcpServer> FImpl;
    QString FWorkDir;
};

// A session's path: relative ones under WorkDir; a path outside it only while open in the
// program; remote and unsaved documents refused (TAgentToolError).
QString ResolveSessionPath(const QString& WorkDir, const QString& Text);
