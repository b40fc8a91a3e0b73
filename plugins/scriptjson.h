#pragma once
// Smaller script classes: the JSON object ("TScriptableJSON.Create"), the screen's size
// ("Screen") and string lists that load and save files in a given encoding ("TStringList").
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TPluginScript;

// A JSON object a script holds: its members keep their order (a member set again moves to the
// end). Values go in as JSON numbers (whole numbers), true/false or strings (anything else, as
// its text), and come back the same way. The script's garbage collection frees it.
class TScriptableJSON : public QObject {
    Q_OBJECT
public:
    explicit TScriptableJSON(QObject* AParent = nullptr);
    ~TScriptableJSON() override;

    // Replaces the held object with the one s holds; false (the held object kept) when s is
    // no JSON object, is malformed or is nested deeper than JsonDepthLimit.
    Q_INVOKABLE bool Parse(const QString& s);
    Q_INVOKABLE QString Stringify() const;
    // Removes the member key and adds it at the end: a whole number as a JSON number, a
    // Boolean as true or false, anything else as the JSON string of its text (1.5 as "1.5").
    Q_INVOKABLE void SetValue(const QString& key, const QJSValue& Value);
    // A whole number as a number, true/false as a Boolean, a string as a string, another number
    // as a number, an array or object as its JSON text; null when the member is missing or
    // holds null.
    Q_INVOKABLE QJSValue GetValue(const QString& key) const;
    Q_INVOKABLE void DeleteKey(const QString& key);
    Q_INVOKABLE bool HasKey(const QString& key) const;
    // The number of members of the held object (ParentKey empty) or of the object the member
    // ParentKey holds; 0 when it holds no object.
    Q_INVOKABLE int Count(const QString& ParentKey = QString()) const;
    // The member names of the same object in order, each as a JSON string ("a" in double
    // quotes, a quote inside as \"); empty when ParentKey holds no object.
    Q_INVOKABLE QStringList Keys(const QString& ParentKey = QString()) const;

    // Deeper nesting is refused by Parse: writing it out again would recurse that deep.
    static constexpr int JsonDepthLimit = 512;

private:
    struct TData;
    std::unique_ptr<TData> FJsonObject;
};

// The "TScriptableJSON" class object of a script: Create() gives a new, empty JSON object.
class TScriptableJSONClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QJSValue Create();
};

// The global object "Screen": the primary screen's size in pixels, read at each access.
class TScriptScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
public:
    using QObject::QObject;
    int Width() const;
    int Height() const;
};

// The "TStringList" class object of a script: Create() gives a new, empty string list of its
// own (a TScriptStrings) that the script's garbage collection frees.
class TScriptStringListClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QJSValue Create();
};

// Gives PS's engine "TScriptableJSON", "Screen" and "TStringList".
void RegisterScriptJsonObjects(TPluginScript& PS);
