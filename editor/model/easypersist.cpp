/*
 * Saves and restores a QObject's properties through Qt's meta-object system, either as one binary
 * stream or as separate values in an installed settings store. ForEachStoredProperty picks the
 * properties and EasyPropKind sorts them into kinds, on which both routes rely. For streams,
 * TStreamWriter collects bytes in memory before anything reaches the device, while TStreamReader
 * decodes the whole input before ApplyValue sets the first property. The INI functions wrap that
 * stream in hexadecimal text. The registry functions share one store pointer, which has to be
 * installed before they can read or write anything.
 */
#include "editor/model/easypersist.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easyinifile.h"
#include "editor/model/easyutils.h"

#include <QBuffer>
#include <QDateTime>
#include <QMetaEnum>

// ---- object properties ------------------------------------------------------------------------

TEasyPropKind EasyPropKind(const QMetaProperty& Prop) {
    // Qt reports isEnumType as true for flag types too, so flags have to be tested first or no
    // property would ever be classed as pkSet.
    if (Prop.isFlagType())
        return pkSet;
    if (Prop.isEnumType())
        return pkEnumeration;
    const QMetaType type = Prop.metaType();
    switch (type.id()) {
    case QMetaType::Bool:
        return pkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
        return pkOrdinal;
    case QMetaType::Double:
    case QMetaType::Float:
        return pkFloat;
    case QMetaType::QString:
        return pkString;
    default:
        break;
    }
    // Pointers to QObject subclasses have type ids assigned at run time, so they are recognised by
    // this flag and not by a case above.
    if (type.flags() & QMetaType::PointerToQObject)
        return pkClass;
    return pkOther;
}

void ForEachStoredProperty(QObject* Instance, int TypeKinds, bool OnlyStored,
                           const std::function<void(QObject*, const QMetaProperty&)>& Proc) {
    if (!Instance)
        return;
    const QMetaObject* mo = Instance->metaObject();
    // Property indexes run from the base class down, so starting at QObject's own count skips
    // objectName yet still visits properties inherited from classes in between.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty prop = mo->property(i);
        // Kinds are single bits, so one mask can select several: pkAll & ~pkClass is 127 - 32 = 95
        // and passes everything except object properties.
        if (!(EasyPropKind(prop) & TypeKinds))
            continue;
        if (OnlyStored && !prop.isStored())
            continue;
        Proc(Instance, prop);
    }
}

bool SetPropFromVariant(QObject* Instance, const QMetaProperty& Prop, const QVariant& Value) {
    if (!Instance || !Prop.isWritable())
        return false;
    const TEasyPropKind kind = EasyPropKind(Prop);
    // These kinds all pass through one 64-bit number before being narrowed to the property's type.
    // The text " 12 " gives 12 for an int property, while "abc" fails the conversion and leaves
    // the property unchanged.
    if (kind == pkOrdinal || kind == pkEnumeration || kind == pkSet) {
        qlonglong number = 0;
        if (Value.typeId() == QMetaType::QString) {
            bool ok = false;
            number = Value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                return false;
        } else if (Value.typeId() == QMetaType::Bool) {
            number = Value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            number = Value.toLongLong(&ok);
            if (!ok)
                return false;
        }
        // Any nonzero number counts as true, so 5 stored for a Boolean property sets it to true.
        if (Prop.metaType().id() == QMetaType::Bool)
            return Prop.write(Instance, QVariant(number != 0));
        QVariant v(number);
        // Enumerations and flags skip the variant conversion and are written as a plain int, which
        // QMetaProperty::write accepts for them.
        if (!Prop.isEnumType() && !v.convert(Prop.metaType()))
            return false;
        if (Prop.isEnumType())
            v = QVariant(int(number));
        return Prop.write(Instance, v);
    }
    QVariant v = Value;
    // An object pointer goes to write as it is; other kinds are converted first when the types
    // differ, and a failed conversion means nothing is written.
    if (kind != pkClass && v.metaType() != Prop.metaType() && !v.convert(Prop.metaType()))
        return false;
    return Prop.write(Instance, v);
}

QVariant GetPropAsVariant(QObject* Instance, const QMetaProperty* Prop) {
    if (!Instance || !Prop)
        return QVariant(0);
    return Prop->read(Instance);
}

// The component stream: the signature "TPF0", then for the root object its class name and
// object name as short strings (a length byte and the bytes), its properties (a short-string
// name and a typed value each) closed by a zero byte, and its child list closed by a zero byte.
// A nested object property is written as the properties of that object with the property's
// name and a dot in front. Multi-byte numbers are little-endian.
namespace {

// These tags are part of the stored format, so changing a number makes existing streams
// unreadable. The reader accepts more than the writer produces: vaLString, vaUTF8String and
// vaSingle are only read. vaNull doubles as the end mark of a list.
enum TValueType : uchar {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaSingle = 15,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// Builds the stream in Data. After a false result Data may end in the middle of a property, so the
// caller must discard it.
class TStreamWriter {
public:
    QByteArray Data;

    void Byte(uchar B) { Data.append(char(B)); }
    template <class T> void Raw(T Value) {
        // Going through quint64 sign-extends negative values, so their low bytes are the two's
        // complement form: qint16 -2 becomes FE FF, whatever the byte order of the machine.
        for (size_t i = 0; i < sizeof(T); ++i)
            Data.append(char((quint64(Value) >> (8 * i)) & 0xFF));
    }
    bool Short(const QByteArray& S) {
        // The length has to fit in one byte. Nothing is appended when it does not, so the stream
        // stays aligned.
        if (S.size() > 255)
            return false;
        Byte(uchar(S.size()));
        Data.append(S);
        return true;
    }
    void Integer(qlonglong V) {
        // Picks the smallest signed size that holds the value. 200 is above 127, so it is written
        // as tag 3 followed by C8 00.
        if (V >= -128 && V <= 127) {
            Byte(vaInt8);
            Raw(qint8(V));
        } else if (V >= -32768 && V <= 32767) {
            Byte(vaInt16);
            Raw(qint16(V));
        } else if (V >= INT32_MIN && V <= INT32_MAX) {
            Byte(vaInt32);
            Raw(qint32(V));
        } else {
            Byte(vaInt64);
            Raw(qint64(V));
        }
    }
    void String(const QString& S) {
        // The short form needs both ASCII text and at most 255 characters, which is why the result
        // of Short can be ignored below. Other text is stored as a count of UTF-16 units and the
        // units: "é" becomes tag 18, count 1, then E9 00.
        bool ascii = S.size() <= 255;
        for (QChar c : S)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            Byte(vaString);
            Short(S.toLatin1());
            return;
        }
        Byte(vaWString);
        Raw(qint32(S.size()));
        for (QChar c : S)
            Raw(quint16(c.unicode()));
    }

    bool Properties(QObject* Object, const QByteArray& Prefix, int Depth) {
        // Bounds the recursion when objects refer to each other in a cycle. Going past the limit
        // fails the whole write and does not just cut off the branch.
        if (Depth > 16)
            return false;
        bool ok = true;
        ForEachStoredProperty(Object, pkAll, true, [&](QObject* obj, const QMetaProperty& p) {
            // The visitor cannot end the loop early, so after the first failure the remaining
            // calls do nothing.
            if (ok && p.isReadable())
                ok = Property(obj, p, Prefix, Depth);
        });
        return ok;
    }

    bool Property(QObject* Object, const QMetaProperty& P, const QByteArray& Prefix, int Depth) {
        const QByteArray name = Prefix + P.name();
        const QVariant value = P.read(Object);
        const TEasyPropKind kind = EasyPropKind(P);
        if (kind == pkClass) {
            QObject* sub = value.value<QObject*>();
            // The object itself gets no entry, only its properties under the longer prefix. A null
            // pointer writes nothing and is no error, so reading back leaves that property alone.
            return !sub || Properties(sub, name + '.', Depth + 1);
        }
        const int type = P.metaType().id();
        const bool known =
            kind != pkOther || type == QMetaType::QStringList || type == QMetaType::QByteArray;
        // Types without an encoding are left out. This has to happen before the name is written,
        // since a name with no value after it would shift everything the reader sees next.
        if (!known)
            return true;
        if (!Short(name))
            return false;
        if (kind == pkSet) {
            Byte(vaSet);
            const QMetaEnum e = P.enumerator();
            const int bits = value.toInt();
            for (int i = 0; i < e.keyCount(); ++i) {
                const int v = e.value(i);
                // A key is written when all its bits are set. With A=1, B=2 and AB=3, the value 3
                // writes all three names, and combining them on reading gives 3 again. Zero keys
                // are skipped because they would match every value.
                if (v != 0 && (bits & v) == v && !Short(e.key(i)))
                    return false;
            }
            Byte(0);
        } else if (P.isEnumType()) {
            const char* key = P.enumerator().valueToKey(value.toInt());
            // A value that matches no key is stored as a number, which ApplyValue can still assign
            // to an enumeration property.
            if (key) {
                Byte(vaIdent);
                Short(key);
            } else {
                Integer(value.toInt());
            }
        } else if (type == QMetaType::Bool) {
            Byte(value.toBool() ? vaTrue : vaFalse);
        } else if (kind == pkOrdinal) {
            if (type == QMetaType::QChar)
                Integer(value.value<QChar>().unicode());
            else
                Integer(value.toLongLong());
        } else if (kind == pkFloat) {
            Byte(vaDouble);
            // Floats are widened to double, so there is one floating-point form. The bit pattern
            // is copied into an integer because Raw shifts its argument, and converting the number
            // itself would drop the fraction.
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            Raw(bits);
        } else if (kind == pkString) {
            String(value.toString());
        } else if (type == QMetaType::QStringList) {
            Byte(vaList);
            // Each item starts with its own string tag, 6 or 18, so the zero byte after the loop
            // cannot be mistaken for another item.
            for (const QString& s : value.toStringList())
                String(s);
            Byte(vaNull);
        } else {
            const QByteArray bytes = value.toByteArray();
            Byte(vaBinary);
            Raw(qint32(bytes.size()));
            Data.append(bytes);
        }
        return true;
    }
};

// Type is kept beside Value because the variant alone is ambiguous: an identifier and a text are
// both a QString, and a set and a list are both a QStringList.
struct TReadValue {
    uchar Type = vaNull;
    QVariant Value; // numbers, text, Boolean, bytes, list of texts, or identifiers
};

// Reads forward through Data from Pos and checks the remaining size before touching any bytes. A
// false result means the input is malformed; Pos may then be partway through a value, so reading
// cannot be resumed.
class TStreamReader {
public:
    explicit TStreamReader(const QByteArray& D) : Data(D) {}

    bool Byte(uchar& B) {
        if (Pos >= Data.size())
            return false;
        B = uchar(Data[Pos++]);
        return true;
    }
    template <class T> bool Raw(T& Value) {
        if (Pos + qsizetype(sizeof(T)) > Data.size())
            return false;
        quint64 v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= quint64(uchar(Data[Pos + qsizetype(i)])) << (8 * i);
        Pos += qsizetype(sizeof(T));
        // Narrowing to T restores the sign: FE FF is collected as 0xFFFE and becomes -2 for
        // qint16.
        Value = T(v);
        return true;
    }
    bool Short(QByteArray& S) {
        uchar len;
        if (!Byte(len) || Pos + len > Data.size())
            return false;
        S = Data.mid(Pos, len);
        Pos += len;
        return true;
    }
    bool Counted(qint32& Len, int Unit) {
        // Checks the length without consuming the payload, so the caller must advance Pos by Len *
        // Unit. The product is computed in qsizetype and not in the 32-bit type of Len; three
        // UTF-16 units need 6 remaining bytes.
        return Raw(Len) && Len >= 0 && Pos + qsizetype(Len) * Unit <= Data.size();
    }
    // Expects the type byte to have been consumed already, so it serves both single values and
    // list items. Any tag that is not a string fails.
    bool StringOf(uchar Type, QString& S) {
        qint32 len = 0;
        switch (Type) {
        case vaString: {
            QByteArray b;
            if (!Short(b))
                return false;
            S = QString::fromLatin1(b);
            return true;
        }
        case vaLString:
        case vaUTF8String:
            if (!Counted(len, 1))
                return false;
            S = Type == vaUTF8String ? QString::fromUtf8(Data.mid(Pos, len))
                                     : QString::fromLatin1(Data.mid(Pos, len));
            Pos += len;
            return true;
        case vaWString:
            if (!Counted(len, 2))
                return false;
            S.resize(len);
            for (qint32 i = 0; i < len; ++i)
                S[i] = QChar(quint16(uchar(Data[Pos + 2 * i]) | uchar(Data[Pos + 2 * i + 1]) << 8));
            Pos += qsizetype(len) * 2;
            return true;
        default:
            return false;
        }
    }
    // A signed integer stored in sizeof(T) bytes, widened.
    template <class T> bool IntegerOf(QVariant& Out) {
        T x;
        if (!Raw(x))
            return false;
        Out = qlonglong(x);
        return true;
    }
    bool Value(TReadValue& V) {
        if (!Byte(V.Type))
            return false;
        switch (V.Type) {
        case vaInt8:
            return IntegerOf<qint8>(V.Value);
        case vaInt16:
            return IntegerOf<qint16>(V.Value);
        case vaInt32:
            return IntegerOf<qint32>(V.Value);
        case vaInt64:
            return IntegerOf<qint64>(V.Value);
        case vaFalse:
        case vaTrue:
            V.Value = V.Type == vaTrue;
            return true;
        case vaDouble: {
            quint64 bits;
            if (!Raw(bits))
                return false;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            V.Value = d;
            return true;
        }
        case vaSingle: {
            quint32 bits;
            if (!Raw(bits))
                return false;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            V.Value = double(f);
            return true;
        }
        case vaIdent: {
            QByteArray ident;
            if (!Short(ident))
                return false;
            V.Value = QString::fromLatin1(ident);
            return true;
        }
        case vaSet: {
            QStringList idents;
            for (;;) {
                QByteArray ident;
                if (!Short(ident))
                    return false;
                // An empty name is the zero byte that closes the set.
                if (ident.isEmpty())
                    break;
                idents.append(QString::fromLatin1(ident));
            }
            V.Value = idents;
            return true;
        }
        case vaList: {
            QStringList items;
            for (;;) {
                uchar t;
                if (!Byte(t))
                    return false;
                if (t == vaNull)
                    break;
                QString s;
                if (!StringOf(t, s))
                    return false;
                items.append(s);
            }
            V.Value = items;
            return true;
        }
        case vaBinary: {
            qint32 len;
            if (!Counted(len, 1))
                return false;
            V.Value = Data.mid(Pos, len);
            Pos += len;
            return true;
        }
        default: {
            // The remaining tags are either strings or unknown. An unknown one ends the read with
            // failure, because without its size the next property cannot be found.
            QString s;
            if (!StringOf(V.Type, s))
                return false;
            V.Value = s;
            return true;
        }
        }
    }

    // Only a reference is held, so the byte array has to outlive the reader; a temporary passed to
    // the constructor would leave it dangling.
    const QByteArray& Data;
    qsizetype Pos = 0;
};

// Assigns one decoded value by its dotted path. For "Font.Size" it reads the object in Font and
// calls itself with "Size". A null object on the way, an unknown name or an unsuitable value gives
// false without a write.
bool ApplyValue(QObject* Object, const QByteArray& Path, const TReadValue& V, int Depth) {
    if (!Object || Depth > 16)
        return false;
    const qsizetype dot = Path.indexOf('.');
    const QByteArray head = dot < 0 ? Path : Path.left(dot);
    const QMetaObject* mo = Object->metaObject();
    const int index = mo->indexOfProperty(head.constData());
    // An unknown name has index -1, so this one test rejects both missing properties and those of
    // QObject itself, matching what the writer leaves out.
    if (index < QObject::staticMetaObject.propertyCount())
        return false;
    const QMetaProperty prop = mo->property(index);
    if (dot >= 0) {
        if (EasyPropKind(prop) != pkClass)
            return false;
        return ApplyValue(prop.read(Object).value<QObject*>(), Path.mid(dot + 1), V, Depth + 1);
    }
    if (V.Type == vaIdent && prop.isEnumType()) {
        bool ok = false;
        const int value = prop.enumerator().keyToValue(V.Value.toString().toLatin1(), &ok);
        return ok && prop.write(Object, value);
    }
    if (V.Type == vaSet && prop.isFlagType()) {
        bool ok = false;
        const QByteArray keys = V.Value.toStringList().join(QLatin1Char('|')).toLatin1();
        // The names are joined as "A|B", the form keysToValue parses. An empty set skips the
        // lookup and is written as 0, so ok stays false and has to be ignored in that case.
        const int value = keys.isEmpty() ? 0 : prop.enumerator().keysToValue(keys, &ok);
        return (keys.isEmpty() || ok) && prop.write(Object, value);
    }
    // The writer stores a character as its UTF-16 code number, 'A' as 65, so it is rebuilt from
    // that number here.
    if (prop.metaType().id() == QMetaType::QChar)
        return prop.write(Object, QVariant::fromValue(QChar(char16_t(V.Value.toInt()))));
    return SetPropFromVariant(Object, prop, V.Value);
}

} // namespace

// No TEasyHolder is created: its class name and the "P." prefix are written directly, giving
// "TPF0", 0B, "TEasyHolder", 00 and then names such as "P.Size". A null Instance produces a stream
// without properties.
bool WriteObjectToStream(QIODevice& Stream, QObject* Instance) {
    TStreamWriter w;
    w.Data.append("TPF0");
    w.Short("TEasyHolder");
    w.Short(QByteArray());
    if (!w.Properties(Instance, "P.", 0))
        return false;
    // The first zero closes the property list, the second the empty child list.
    w.Byte(0);
    w.Byte(0);
    return Stream.write(w.Data) == w.Data.size();
}

bool ReadObjectFromStream(QIODevice& Stream, QObject* Instance) {
    const QByteArray data = Stream.readAll();
    if (!data.startsWith("TPF0"))
        return false;
    TStreamReader r(data);
    r.Pos = 4;
    QByteArray className, objectName;
    if (!r.Short(className) || !r.Short(objectName))
        return false;
    // Values are gathered first and applied only once the whole structure has been accepted, so an
    // error near the end cannot leave Instance half changed.
    std::vector<std::pair<QByteArray, TReadValue>> values;
    for (;;) {
        QByteArray name;
        if (!r.Short(name))
            return false;
        if (name.isEmpty())
            break;
        TReadValue v;
        if (!r.Value(v))
            return false;
        values.emplace_back(name, v);
    }
    uchar children = 0;
    // Child components are not supported; a stream that contains one is rejected.
    if (!r.Byte(children) || children != 0)
        return false;
    const bool holder = className == "TEasyHolder";
    for (const auto& [name, v] : values) {
        // In a holder stream only names under P belong to the instance, and the two-character
        // prefix is removed. With any other root class the names are taken as the instance's own.
        if (holder && !name.startsWith("P."))
            continue;
        // The result is ignored on purpose of tolerance: a property that no longer exists or does
        // not accept the value is passed over and the rest still load.
        ApplyValue(Instance, holder ? name.mid(2) : name, v, 0);
    }
    return true;
}

bool SaveSettingsToIni(QObject* Settings, const QString& FileName, const QString& Section) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!WriteObjectToStream(buffer, Settings))
        return false;
    TEasyIniFile ini(FileName);
    ini.WriteString(Section, BytesToHex(buffer.data()));
    return ini.UpdateFile();
}

bool LoadSettingsFromIni(QObject* Settings, const QString& FileName, const QString& Section) {
    QByteArray bytes;
    {
        const TEasyIniFile ini(FileName);
        bytes = HexToBytes(ini.ReadString(Section, QString()));
    }
    // Without bytes there is no stream to parse, and the object keeps its current values.
    if (bytes.isEmpty())
        return false;
    // The buffer works directly on bytes, which therefore has to stay alive until reading is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadObjectFromStream(buffer, Settings);
}

// ---- registry ---------------------------------------------------------------------------------

namespace {

// Returns a reference to the pointer so that SetEasyRegistryStore can assign through it. It is
// null until a store is installed, and every function below tests for that.
TEasyRegistryStore*& RegistryStoreSlot() {
    static TEasyRegistryStore* store = nullptr;
    return store;
}

enum class TRegType { Integer, Float, Date, Text, Boolean, Unknown };

TRegType RegistryType(const QVariant& V) {
    switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TRegType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return TRegType::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TRegType::Date;
    case QMetaType::QString:
        return TRegType::Text;
    case QMetaType::Bool:
        return TRegType::Boolean;
    default:
        return TRegType::Unknown;
    }
}

// Marked as not returning, which lets ReadRegistryValue end with this call and no return
// statement.
[[noreturn]] void UnknownRegistryType() {
    throw EEasyError(QStringLiteral("Unknown Registry Type"));
}

} // namespace

void SetEasyRegistryStore(TEasyRegistryStore* Store) {
    RegistryStoreSlot() = Store;
}
TEasyRegistryStore* EasyRegistryStore() {
    return RegistryStoreSlot();
}

std::optional<QByteArray> ReadRegistryStream(const QString& Key, const QString& Name) {
    TEasyRegistryStore* store = EasyRegistryStore();
    if (Name.isEmpty() || !store)
        return std::nullopt;
    const std::optional<QVariant> v = store->ReadValue(Key, Name);
    if (!v)
        return std::nullopt;
    return v->toByteArray();
}

bool WriteRegistryStream(const QString& Key, const QString& Name, const QByteArray& Data) {
    TEasyRegistryStore* store = EasyRegistryStore();
    if (Name.isEmpty() || !store)
        return false;
    // Goes straight to the store, because WriteRegistryValue would throw for a byte array, which
    // RegistryType classes as Unknown.
    return store->WriteValue(Key, Name, Data);
}

QVariant ReadRegistryValue(const QString& Key, const QString& Name, const QVariant& Default) {
    TEasyRegistryStore* store = EasyRegistryStore();
    if (Name.isEmpty() || !store)
        return Default;
    const std::optional<QVariant> v = store->ReadValue(Key, Name);
    if (!v)
        return Default;
    // The type of Default decides the conversion, not the type stored: with Default 5, a stored
    // text "12" comes back as the integer 12. A stored text that is no number gives 0 and not
    // Default, which is used only when the value is absent.
    switch (RegistryType(Default)) {
    case TRegType::Integer:
        return v->toInt();
    case TRegType::Float:
        return v->toDouble();
    case TRegType::Date:
        return v->toDateTime();
    case TRegType::Text:
        return v->toString();
    case TRegType::Boolean:
        return v->toBool();
    case TRegType::Unknown:
        break;
    }
    UnknownRegistryType();
}

bool WriteRegistryValue(const QString& Key, const QString& Name, const QVariant& Value) {
    // Checked before the store, so an unsupported type throws even when no store is installed.
    if (RegistryType(Value) == TRegType::Unknown)
        UnknownRegistryType();
    TEasyRegistryStore* store = EasyRegistryStore();
    if (!store)
        return false;
    return store->WriteValue(Key, Name, Value);
}

void LoadPropertiesFromRegistry(QObject* Instance, const QString& Key) {
    TEasyRegistryStore* store = EasyRegistryStore();
    if (!store)
        return;
    ForEachStoredProperty(Instance, pkAll & ~pkClass, true,
                          [&](QObject* obj, const QMetaProperty& p) {
                              const auto v = store->ReadValue(Key, QString::fromLatin1(p.name()));
                              // A property without a stored value keeps the one it has, so
                              // defaults set beforehand survive.
                              if (v)
                                  SetPropFromVariant(obj, p, *v);
                          });
}

bool SavePropertiesToRegistry(QObject* Instance, const QString& Key) {
    TEasyRegistryStore* store = EasyRegistryStore();
    if (!store)
        return false;
    bool ok = true;
    ForEachStoredProperty(Instance, pkAll & ~pkClass, true,
                          [&](QObject* obj, const QMetaProperty& p) {
                              QVariant v = p.read(obj);
                              // Enumerations and flags are handed over as plain integers, so the
                              // store need not handle their own types; SetPropFromVariant accepts
                              // the number on loading.
                              if (p.isEnumType())
                                  v = v.toInt();
                              // The write comes before "&& ok" so that one failure does not stop
                              // the remaining properties from being saved; the result still
                              // reports it.
                              ok = store->WriteValue(Key, QString::fromLatin1(p.name()), v) && ok;
                          });
    return ok;
}
