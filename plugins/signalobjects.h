#pragma once
// The two objects signals lend their handlers for the length of one call: the completion list of
// "auto_complete" (the popup's display strings) and the gutter painter of "gutter_image". Each is
// bound to the program's own list or painter while the handlers run and unbound afterwards: a
// handler that kept one finds it empty, and what it does with it then changes nothing. The
// string-list class also serves the lists scripts make themselves ("TStringList.Create()").
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

class QPainter;
class TPluginScript;

class TIndexedProperty;

// A string list of scripts: the completion list of "auto_complete", and the lists scripts make
// with "TStringList.Create()". Scripts see it as an object with Count, Strings[i] (read and
// written by index), Add, Insert, Clear and the two file operations. The program's object holds
// the completion list; each plug-in's engine gets a face of its own onto it (an object is
// handed to one engine only). A script's own list holds its strings itself.
class TScriptStrings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QJSValue Strings READ StringsProxy)
public:
    explicit TScriptStrings(QObject* AParent = nullptr, TScriptStrings* ASource = nullptr);
    // A list holding its strings itself.
    static TScriptStrings* CreateOwning(QObject* AParent = nullptr);
    void Bind(QStringList* AList) { FList = AList; }
    // The list the object serves now; null outside the call that lent it.
    QStringList* List() const { return FSource ? FSource->FList : FList; }
    TScriptStrings* Source() const { return FSource; }

    int Count() const;
    QJSValue StringsProxy();
    Q_INVOKABLE int Add(const QString& S);
    // An index outside 0 to Count raises a range error of the calling script.
    Q_INVOKABLE void Insert(int Index, const QString& S);
    Q_INVOKABLE void Clear();
    // Replaces the strings with the lines of the file read in the encoding of the code
    // Encoding (1 UTF-8 with BOM, 2 UTF-8 without, 3 UTF-16 LE, any other the legacy code
    // page; bytes that encoding cannot hold are read in a page that keeps them). A file that
    // cannot be read raises a script error and leaves the strings as they were. False, and
    // nothing read, for a lent list outside its call.
    Q_INVOKABLE bool LoadFromFileWithEncoding(const QString& Filename, int Encoding);
    // Writes the strings, each ending with LF, in that encoding (with its byte-order mark for
    // 1 and 3). A failed write (a character the encoding has no form for, a folder that cannot
    // be written) raises a script error and leaves the old file as it was. False, and nothing
    // written, for a lent list outside its call.
    Q_INVOKABLE bool SaveToFileWithEncoding(const QString& Filename, int Encoding);

private:
    // Raises Message as an error of the calling script; false.
    bool ScriptError(const QString& Message);
    // Raises a range error of the calling script for an index past the Count strings.
    void RangeError(const QString& What, qsizetype Count);
    QStringList* FList = nullptr;
    QStringList FOwnList;
    TScriptStrings* FSource;
    TIndexedProperty* FStrings;
};

// The value PS's handlers get for List: PS's face of it.
QJSValue ScriptStringsValue(TPluginScript& PS, TScriptStrings* List);
// The list behind a value ScriptStringsValue made; null for any other value.
QStringList* ScriptStringsOf(const QJSValue& Value);

// The gutter painter: colours are numbers 0x00BBGGRR, the rectangles' right and bottom edges
// excluded.
class TScriptCanvas : public QObject {
    Q_OBJECT
    Q_PROPERTY(int PenColor READ PenColor WRITE SetPenColor)
    Q_PROPERTY(int BrushColor READ BrushColor WRITE SetBrushColor)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)
public:
    void Bind(QPainter* APainter);
    QPainter* Painter() const { return FPainter; }

    int PenColor() const { return FPenColor; }
    void SetPenColor(int Color) { FPenColor = Color; }
    int BrushColor() const { return FBrushColor; }
    void SetBrushColor(int Color) { FBrushColor = Color; }
    int FontColor() const { return FFontColor; }
    void SetFontColor(int Color) { FFontColor = Color; }

    // Fills with the brush colour.
    Q_INVOKABLE void FillRect(int Left, int Top, int Right, int Bottom);
    // Filled with the brush colour, outlined with the pen colour.
    Q_INVOKABLE void Rectangle(int Left, int Top, int Right, int Bottom);
    Q_INVOKABLE void MoveTo(int X, int Y);
    Q_INVOKABLE void LineTo(int X, int Y);
    // Text in the font colour, its top left corner at X, Y.
    Q_INVOKABLE void TextOut(int X, int Y, const QString& Text);

private:
    QPainter* FPainter = nullptr;
    int FPenColor = 0;
    int FBrushColor = 0xFFFFFF;
    int FFontColor = 0;
    int FX = 0;
    int FY = 0;
};
