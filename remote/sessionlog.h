#pragma once
// The session log a person asks for with "-ftplog": one file per server in the logs folder,
// "ftp.<host>.log", appended to at each connect, private to the user (0600). What the session
// sends and receives goes there line by line, with a time stamp; a password or passphrase never
// does. The log keeps quiet about its own failures: a log that cannot be written is no log.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TFtpConnectionData;

class TFtpSessionLog {
public:
    TFtpSessionLog();
    ~TFtpSessionLog();
    TFtpSessionLog(const TFtpSessionLog&) = delete;
    TFtpSessionLog& operator=(const TFtpSessionLog&) = delete;

    // Folder + "ftp." + the server with every character but A-Z, a-z, 0-9, "-", "." and "_"
    // turned into "_" + ".log".
    static QString FileNameFor(const QString& Folder, const QString& Server);

    // Opens (appending) and writes the header: a rule of 40 "=", the start time, the server with
    // its port and the user name. The connection's password and passphrase are remembered only
    // to be kept out of every later line. False, and closed, when the file cannot be opened.
    bool Open(const QString& Folder, const TFtpConnectionData& Connection);
    bool IsOpen() const { return FFile != nullptr; }
    QString FileName() const { return FFileName; }
    // "[time] text", flushed at once. "PASS ..." is written as "PASS ***", and the secrets of the
    // connection are masked wherever they appear.
    void Line(const QString& Text);
    // The footer (end time, the rule, a time stamp alone) and the file closed; nothing when
    // closed already.
    void Close();

    // The clock of the time stamps (tests).
    void SetClock(std::function<QDateTime()> Clock) { FClock = std::move(Clock); }

private:
    void WriteRaw(const QString& Text);
    QString Stamp() const;
    QString Masked(const QString& Text) const;

    std::unique_ptr<QFile> FFile;
    QString FFileName;
    QStringList FSecrets;
    std::function<QDateTime()> FClock;
};
