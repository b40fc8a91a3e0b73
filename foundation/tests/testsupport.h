#pragma once
// Helpers shared by the foundation tests.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

// The whole file; "<missing>" when it cannot be opened, so that a missing file never equals
// expected contents.
inline QByteArray ReadBytes(const QString& FileName) {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return File.readAll();
}

inline void WriteBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

// Sets an environment variable (unsets it for a null value) for the life of the object.
class TEnvOverride {
public:
    TEnvOverride(const char* Name, const QByteArray& Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnvOverride() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TEnvOverride(const TEnvOverride&) = delete;
    TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Lowers the file size limit of the process until Release or the end of the object, so that a
// write fails half-way as on a full disk; even root cannot write past it. SIGXFSZ is ignored
// meanwhile, so the write reports an error instead of ending the process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &FSaved) != 0)
            return;
        struct rlimit Small = FSaved;
        Small.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &Small) == 0;
    }
    ~TFileSizeLimit() { Release(); }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Active() const { return FActive; }

    void Release() {
        if (FReleased)
            return;
        FReleased = true;
        if (FActive)
            setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    struct rlimit FSaved {};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
    bool FReleased = false;
};
