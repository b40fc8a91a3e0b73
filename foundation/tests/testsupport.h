#pragma once
// Helpers shared by the foundation tests.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "foundation/tests/filesizelimit.h"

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
