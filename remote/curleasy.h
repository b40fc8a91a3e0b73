#pragma once
// One libcurl easy handle as a session keeps it: created once, reused for every command so the
// connection stays open between them, and destroyed (which says goodbye to the server) when the
// session closes. It collects the server's reply lines, counts the commands that went out,
// feeds the session log without passwords, and answers the owner's Abort from the transfer
// callback - the only place the handle may be told to stop, on the thread that drives it.
// Also the small pure helpers the sessions build requests with: URLs and line-end conversion.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "remote/remotesession.h"

#include <curl/curl.h>

#include <atomic>
#include <functional>

// The host as it goes into a URL: an IPv6 literal in brackets ("[::1]"), anything else as is.
QString UrlHost(const QString& Host);
// One path segment percent-encoded as UTF-8: everything but letters, digits and "-_~" is
// escaped, dots too when the segment is "." or "..", so that no name is taken for a URL
// delimiter or a dot segment the library would fold away.
QByteArray EscapeUrlSegment(const QString& Segment);
// "scheme://host:port" followed by the absolute Path, its segments escaped. FTP paths start with
// "/%2F" so that they count from the server's root, not from the login folder. Folder adds the
// closing "/" a folder request needs.
QByteArray RemoteUrl(const QByteArray& Scheme, const QString& Host, int Port, const QString& Path,
                     bool Folder);

// Turns the CR LF pairs of a text transfer into LF as the bytes arrive, also when a pair is split
// between two chunks; a CR alone stays a CR.
class TCrLfToLf {
public:
    void Convert(const char* Data, size_t Size, QByteArray& Out);
    // The CR held back at the end of the last chunk, if any.
    void Finish(QByteArray& Out);

private:
    bool FPendingCr = false;
};

// Seconds without an answer (connect, reply, or a byte of data) before a request fails.
inline constexpr long RemoteTimeoutSeconds = 12;

// A curl string list that frees itself. With MayFail each item starts with "*": curl lets such a
// quote command fail without ending the request or the connection, and the session judges the
// reply itself.
class TCurlStringList {
public:
    explicit TCurlStringList(const QStringList& Items, bool MayFail = false);
    ~TCurlStringList();
    TCurlStringList(const TCurlStringList&) = delete;
    TCurlStringList& operator=(const TCurlStringList&) = delete;
    curl_slist* Get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

// One server reply to one command (the greeting has no command).
struct TFtpExchange {
    QByteArray Command; // as sent, without CR LF
    int Code = 0;       // of the last line of the reply
    QStringList Lines;
};

class TCurlEasy {
public:
    TCurlEasy();
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy&) = delete;
    TCurlEasy& operator=(const TCurlEasy&) = delete;

    CURL* Handle() const { return FHandle; }
    // Closes every connection of the handle and starts a new one with no options set.
    void Reset();
    // What every session sets before it connects: the hooks, the login, the timeouts and
    // keep-alive of the connection, and the SOCKS proxy (an empty one also keeps curl from
    // taking one from the environment), with its login when Settings asks for one.
    void ApplySessionOptions(const TRemoteSessionHooks& Hooks, const QString& User,
                             const QString& Password, const QByteArray& Proxy,
                             const TFtpConnectionSettings& Settings);

    // Where a body goes and where an upload comes from, for the next Perform only. The sink
    // returns false to stop the transfer (a local write failed); the source returns the bytes
    // read, 0 at the end, -1 on a failure.
    void SetSink(std::function<bool(const char* Data, size_t Size)> Sink);
    void SetSource(std::function<qint64(char* Buffer, size_t Size)> Source);
    // Whether the transfer callback reports bytes through OnTransfer for the next Perform.
    void SetReportProgress(bool Value) { FReportProgress = Value; }

    // Runs the request set on the handle; the reply lines of this request are in Exchanges().
    int Perform();
    QString ErrorBuffer() const;
    const QList<TFtpExchange>& Exchanges() const { return FExchanges; }
    // The last reply that came in, 0 and empty when none.
    int LastReplyCode() const;
    QString LastReplyText() const;
    // The local write that failed during the last Perform, if one did.
    bool SinkFailed() const { return FSinkFailed; }
    // The local read of an upload that failed during the last Perform, if one did.
    bool SourceFailed() const { return FSourceFailed; }
    // New connections the handle opened, over its life (the control connection for FTP).
    int ConnectCount() const { return FConnectCount; }
    // Connections the last Perform opened. With CountGreetings (FTP) only control connections
    // count, known by the server's greeting: curl's own figure counts data connections as well.
    int LastConnects() const { return FLastConnects; }
    bool CountGreetings = false;

    // Whether the last Perform ended with the library closing the connection the session's
    // commands go over (FTP's control connection, the SSH connection): the next request would
    // make a new one.
    bool ConnectionDropped() const {
        return FConnectionDropped && FConnectionSocket == CURL_SOCKET_BAD;
    }
    // Whether the connection the library dropped during the last Perform was still sound when
    // it closed it: not reset, no error on it, and the library's goodbye to the server went
    // through. A failure the library met on such a connection was the server's answer.
    bool DroppedInOrder() const { return FConnectionDropped && FDroppedInOrder; }
    // Whether the last Perform read any bytes of its upload source: the transfer had begun.
    bool SourceRead() const { return FSourceRead; }
    // Plain FTP: how long the library's closing of the control connection, while an upload
    // command still awaits its final reply, may wait for that reply to come in. A server that
    // cannot store an upload closes the data connection and then gives its reason; the library
    // meets the closed data connection first, drops the control connection unread, and the
    // reason would be lost. 0 (TLS, SSH) reads nothing.
    int LateReplyMs = 0;

    // Commands sent, by upper-case verb; SFTP sessions count their own requests.
    void CountCommand(const QString& Verb);
    int CommandCount(const QString& Verb) const;

    const std::atomic<bool>* Abort = nullptr;
    std::function<void(qint64 Total, qint64 Done)> OnTransfer;
    std::function<void(const QString&)> Log;
    // Informational lines of the library (connects, authentication) go to the log as well.
    bool LogLibraryText = false;

    // Masks the password of a command line for the log ("PASS ***").
    static QString LoggedCommand(const QByteArray& Line);

private:
    static size_t WriteCallback(char* Data, size_t Size, size_t Count, void* User);
    static size_t ReadCallback(char* Buffer, size_t Size, size_t Count, void* User);
    static size_t HeaderCallback(char* Data, size_t Size, size_t Count, void* User);
    static int DebugCallback(CURL*, curl_infotype Type, char* Data, size_t Size, void* User);
    static int ProgressCallback(void* User, curl_off_t DlTotal, curl_off_t DlNow,
                                curl_off_t UlTotal, curl_off_t UlNow);
    static int CloseSocketCallback(void* User, curl_socket_t Socket);
    void AddReplyBytes(const char* Data, size_t Size, bool LogLines);
    void ReadLateReply(curl_socket_t Socket);
    bool InOrder(curl_socket_t Socket) const;
    void InstallCallbacks();
    void AddReplyLine(const QByteArray& Line);
    void Cleanup() noexcept;
    // Runs the request on the handle through FMulti, its waits bounded by MaxWaitMs.
    CURLcode Drive();

    static constexpr long MaxWaitMs = 2;
    CURL* FHandle = nullptr;
    // Keeps the connection between requests (a handle added to it leaves its connection there).
    CURLM* FMulti = nullptr;
    char FErrorBuffer[256] = {};
    std::function<bool(const char*, size_t)> FSink;
    std::function<qint64(char*, size_t)> FSource;
    bool FReportProgress = false;
    bool FSinkFailed = false;
    bool FSourceFailed = false;
    QList<TFtpExchange> FExchanges;
    QByteArray FPartialReply;
    QHash<QString, int> FCommands;
    int FConnectCount = 0;
    int FLastConnects = 0;
    int FGreetings = 0;
    // The socket of the connection the last request left in the cache, and whether the library
    // closed it during the running request.
    curl_socket_t FConnectionSocket = CURL_SOCKET_BAD;
    bool FConnectionDropped = false;
    bool FDroppedInOrder = false;
    bool FLibraryFailed = false;
    bool FSourceRead = false;
    bool FPerforming = false;
};
