#pragma once
// The enumerations ("TDocType", "TCodeType", ...) and the global functions (regular expressions,
// message boxes, running programs and PHP, file names and text files, locale formats, the
// custom sort) every plug-in's engine receives.
//
// An enumeration is a frozen object on the global object ("TDocType.dtPHP"), and each value name
// is a read-only global of its own ("dtPHP"), so scripts compare as `Document.DocType == dtPHP`.
// The global functions are one object's methods set on the global object by name; by-reference
// parameters come back as members of a returned object ({ Result, OutputText }).
#include <QImage>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

class TPluginScript;

// How long a command of ExecuteCommand, ExecuteCommandAnsi or ExecutePhpScript runs before its
// progress window (with Cancel) comes up, in milliseconds.
extern int CommandProgressDelayMs;

// A picture a script holds: made with "TBitmap.Create()", filled by LoadFileToBitmap.
class TScriptBitmap : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
public:
    using QObject::QObject;
    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
    QImage Image;
};

// The "TBitmap" class object of a script: Create() gives a new, empty picture that the
// script's garbage collection frees.
class TScriptBitmapClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QJSValue Create();
};

// The global functions of one plug-in (message boxes are captioned with its name, the custom
// sort calls its script).
class TScriptGlobalFunctions : public QObject {
    Q_OBJECT
public:
    explicit TScriptGlobalFunctions(TPluginScript& PS);

    // The names in registration order.
    static QStringList Names();

    Q_INVOKABLE QString RegexReplace(const QString& s, const QString& RegEx,
                                     const QString& Replacement, bool IgnoreCase);
    Q_INVOKABLE QString RegexMatch(const QString& s, const QString& RegEx, bool IgnoreCase);
    // { Result, Matches, Positions }; without a match the two come back as they were passed.
    Q_INVOKABLE QJSValue RegexMatchAll(const QString& s, const QString& RegEx, bool IgnoreCase,
                                       const QJSValue& Matches = QJSValue(),
                                       const QJSValue& Positions = QJSValue());
    Q_INVOKABLE QString Replace(const QString& AText, const QString& AFromText,
                                const QString& AToText);
    // Loads a BMP, PNG, GIF or JPEG file into BM (a TScriptBitmap); false when the file is no
    // such picture or BM is none.
    Q_INVOKABLE bool LoadFileToBitmap(const QString& InputFileName, const QJSValue& BM);
    Q_INVOKABLE void Alert(const QJSValue& s);
    Q_INVOKABLE QString Prompt(const QString& Question, const QJSValue& DefaultValue = QJSValue());
    Q_INVOKABLE bool Confirm(const QString& Message);
    Q_INVOKABLE void ExecuteFile(const QString& FileName, const QString& Parameters = QString());
    // { Result, OutputText }
    Q_INVOKABLE QJSValue ExecuteCommand(const QString& Command);
    Q_INVOKABLE QJSValue ExecuteCommandAnsi(const QString& Command);
    Q_INVOKABLE bool CheckIsPhpAvailable();
    // { Result, OutputText }
    Q_INVOKABLE QJSValue ExecutePhpScript(const QString& PhpParameters, const QString& ScriptName,
                                          const QString& ScriptParameters);
    // { Result, initialFolder }
    Q_INVOKABLE QJSValue BrowseForFolder(const QString& initialFolder,
                                         const QString& browseTitle = QString(),
                                         bool mayCreateNewFolder = false);
    Q_INVOKABLE QString ExtractFileName(const QString& Path);
    Q_INVOKABLE QString ExtractFileExt(const QString& Path);
    Q_INVOKABLE QString ExtractFilePath(const QString& Path);
    Q_INVOKABLE bool FileExists(const QString& Path);
    Q_INVOKABLE bool DirectoryExists(const QString& Path);
    Q_INVOKABLE QString _t(const QJSValue& v);
    Q_INVOKABLE QJSValue _v(const QJSValue& v, const QJSValue& ind);
    Q_INVOKABLE bool IsNull(const QJSValue& v);
    Q_INVOKABLE QString DateSeparator();
    Q_INVOKABLE QString TimeSeparator();
    Q_INVOKABLE QString ShortDateFormat();
    Q_INVOKABLE QString LongTimeFormat();
    // Sorts the array of strings SL in place (and returns it), SortFunction(List, Index1,
    // Index2) of the plug-in's script comparing: negative, zero or positive.
    Q_INVOKABLE QJSValue CustomSortStringList(const QJSValue& SL, const QString& SortFunction);
    Q_INVOKABLE bool SaveStringToFile(const QString& s, const QString& FName, int Encoding);
    Q_INVOKABLE QString LoadStringFromFile(const QString& FName, int Encoding);
    // { Result, Encoding }
    Q_INVOKABLE QJSValue LoadStringFromFileDetectEncoding(const QString& FName,
                                                          const QJSValue& Encoding = QJSValue());

private:
    QJSEngine& Engine() const;
    TPluginScript& FPS;
};

void RegisterScriptEnumerations(TPluginScript& PS);
void RegisterGlobalFunctions(TPluginScript& PS);
