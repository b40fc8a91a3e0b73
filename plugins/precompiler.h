#pragma once
// The plug-in source precompiler: "/*$IF build <op> <n>*/" ... "/*$IFEND*/" blocks kept or
// blanked by the program's build number, and "/*$INCLUDE name*/" inserting another file of the
// plug-in folder after the directive. Works on the UTF-8 bytes; errors are thrown as
// TPrecompileError with the message the loader reports after "Precompiler error: ".
#include <QString>

#include <stdexcept>

struct TPrecompileError : std::runtime_error {
    explicit TPrecompileError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// IncludeFolder ends with "/".
QString PrecompilePluginScript(const QString& Source, const QString& IncludeFolder,
                               int BuildNumber);
