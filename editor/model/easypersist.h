#pragma once
// The persistence of an object's properties for the editor family: the component stream, the
// stream as hexadecimal text in a flat INI file (TEasyIniFile), and the registry seam through
// which the program lends the family its settings store.
#include <QByteArray>
#include <QIODevice>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// A component with one object property P, so that the published properties of any object can
// be streamed under a component of a known class.
class TEasyHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* P READ P WRITE SetP)
public:
    explicit TEasyHolder(QObject* Parent = nullptr) : QObject(Parent) {}
    QObject* P() const { return FP; }
    void SetP(QObject* Value) { FP = Value; }

private:
    QObject* FP = nullptr;
};

// ---- object properties ------------------------------------------------------------------------

// Kinds of properties ForEachStoredProperty visits.
enum TEasyPropKind {
    pkOrdinal = 1,     // integers, characters
    pkEnumeration = 2, // enumerations and Booleans
    pkSet = 4,         // flag sets
    pkFloat = 8,
    pkString = 16,
    pkClass = 32, // object properties
    pkOther = 64, // anything else a variant can carry (lists, bytes)
    pkAll = 127
};
TEasyPropKind EasyPropKind(const QMetaProperty& Prop);

// Calls Proc for every property the instance's class declares (QObject's own are not part of
// an object's settings) of the given kinds; with OnlyStored only those marked STORED.
void ForEachStoredProperty(QObject* Instance, int TypeKinds, bool OnlyStored,
                           const std::function<void(QObject*, const QMetaProperty&)>& Proc);
// Ordinal, enumeration and set properties take a text through a whole-number conversion and a
// true Boolean as 1; the others convert as the variant does. False when nothing was written.
bool SetPropFromVariant(QObject* Instance, const QMetaProperty& Prop, const QVariant& Value);
// The counterpart; 0 without a property.
QVariant GetPropAsVariant(QObject* Instance, const QMetaProperty* Prop);

// Writes the stored properties of Instance as a component stream: a holder (TEasyHolder)
// carrying the instance in its property P. Nested object properties are written with dotted
// names. False when the stream could not be written.
bool WriteObjectToStream(QIODevice& Stream, QObject* Instance);
// Reads such a stream into Instance. Unknown properties are skipped. False, with Instance
// untouched, for a stream that is not well-formed.
bool ReadObjectFromStream(QIODevice& Stream, QObject* Instance);

// The object's stream as hexadecimal text, stored as the value of Section in the flat INI file
// FileName (TEasyIniFile). False when the file could not be written.
bool SaveSettingsToIni(QObject* Settings, const QString& FileName, const QString& Section);
// Reads it back; false when there was nothing to read or it was not well-formed.
bool LoadSettingsFromIni(QObject* Settings, const QString& FileName, const QString& Section);

// ---- registry ---------------------------------------------------------------------------------

// The editor family does not know where the program keeps its settings: the program installs a
// store that maps (key path, value name) to values. Without a store reads give their defaults
// and writes report false.
class TEasyRegistryStore {
public:
    virtual ~TEasyRegistryStore() = default;
    virtual std::optional<QVariant> ReadValue(const QString& Key, const QString& Name) = 0;
    virtual bool WriteValue(const QString& Key, const QString& Name, const QVariant& Value) = 0;
};
// Not owned; pass nullptr to remove it.
void SetEasyRegistryStore(TEasyRegistryStore* Store);
TEasyRegistryStore* EasyRegistryStore();

// The binary value Name of Key; nothing when the name is empty or the value is absent.
std::optional<QByteArray> ReadRegistryStream(const QString& Key, const QString& Name);
bool WriteRegistryStream(const QString& Key, const QString& Name, const QByteArray& Data);
// The value read by the type of Default (integer, floating point, date, text, Boolean);
// Default when absent. Throws EEasyError "Unknown Registry Type" for another type of Default
// when the value exists.
QVariant ReadRegistryValue(const QString& Key, const QString& Name, const QVariant& Default);
// Throws "Unknown Registry Type" for a value of another type.
bool WriteRegistryValue(const QString& Key, const QString& Name, const QVariant& Value);
// Every stored property, as the value of its own name under Key.
void LoadPropertiesFromRegistry(QObject* Instance, const QString& Key);
bool SavePropertiesToRegistry(QObject* Instance, const QString& Key);
