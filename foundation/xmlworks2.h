#pragma once
// XML persistence of collections. A collection and its items write themselves as XML text and
// read themselves back, driven by the property descriptors each class declares: every property
// becomes one element named after it, in a fixed order, with its value as escaped text. The
// macro store, the snippet library and the code collections keep their files this way, and since
// every file they keep is read back by this reader, the text written here is exact to the byte.
#include "foundation/programerror.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

class QIODevice;
class TXMLCollection;
struct TXMLFragment;
struct TXMLNode;

// Every format error of the collection files.
class EXMLException : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// Errors of the files and streams behind a collection.
class EXMLIOException : public EXMLException {
public:
    using EXMLException::EXMLException;
};

// Any other object a property may hold can take part by giving its own element text.
class IXMLObject {
public:
    virtual ~IXMLObject() = default;
    virtual QString getDTDElements() const = 0;
    virtual QString getDTDSequence() const = 0;
    virtual QString GetElementText() const = 0;
    virtual void SetElementText(const QString& text) = 0;
};

// How a property's value is written and read, and what its QVariant carries.
enum class TXMLPropertyKind {
    Integer,     // int, decimal ("$" hexadecimal accepted on reading); sets as their bit mask
    Color,       // int 0x00BBGGRR, written "$RRGGBB"
    Int64,       // qint64, decimal
    Enumeration, // int ordinal, written by name (Boolean: "False", "True")
    Char,        // QChar
    Float,       // double, one locale-independent form
    DateTime,    // QDateTime, "yyyy-MM-ddTHH:mm:ss.zzz"
    Date,        // QDate, "yyyy-MM-dd"
    Time,        // QTime, "HH:mm:ss.zzz"
    String,      // QString through the text escaper
    XMLString,   // QString that already is XML text, written and read as it stands
    Variant,     // QVariant in the variant form of xmlvariants.h
    Object,      // a held collection or item (or an IXMLObject), filled in place on reading
    StringList,  // a held QStringList as comma text
    Interface,   // a held IXMLObject
};

class TXMLPersistent;

// One property: its element name, kind and accessors. A property without Set is read-only and
// left alone on reading, unless it holds an object, which is filled in place.
struct TXMLProperty {
    QString Name;
    TXMLPropertyKind Kind = TXMLPropertyKind::Integer;
    QStringList EnumNames; // Enumeration: the names by ordinal
    std::function<QVariant(const TXMLPersistent&)> Get;
    std::function<void(TXMLPersistent&, const QVariant&)> Set;
    std::function<TXMLPersistent*(const TXMLPersistent&)> Object;
    std::function<QStringList*(const TXMLPersistent&)> List;
    std::function<IXMLObject*(const TXMLPersistent&)> Interface;
};
using TXMLPropertyList = std::vector<TXMLProperty>;

// The order of the elements: names compared with ASCII letters folded to upper case, a name
// before the longer names it begins.
int CompareXMLPropertyNames(const QString& a, const QString& b);
TXMLPropertyList SortXMLProperties(TXMLPropertyList properties);

// Something with properties: the base of collections and items.
class TXMLPersistent {
public:
    virtual ~TXMLPersistent() = default;
    // The properties of the class and its ancestors, sorted (SortXMLProperties); none here.
    virtual const TXMLPropertyList& XMLProperties() const;
};

// Property declarations over fields and accessors of a class C derived from TXMLPersistent.

template <class C, class T>
TXMLProperty XMLFieldProperty(const QString& name, TXMLPropertyKind kind, T C::*field) {
    TXMLProperty p;
    p.Name = name;
    p.Kind = kind;
    p.Get = [field](const TXMLPersistent& o) {
        return QVariant::fromValue(static_cast<const C&>(o).*field);
    };
    p.Set = [field](TXMLPersistent& o, const QVariant& v) {
        static_cast<C&>(o).*field = v.value<T>();
    };
    return p;
}

template <class C> TXMLProperty XMLBooleanProperty(const QString& name, bool C::*field) {
    TXMLProperty p;
    p.Name = name;
    p.Kind = TXMLPropertyKind::Enumeration;
    p.EnumNames = {QStringLiteral("False"), QStringLiteral("True")};
    p.Get = [field](const TXMLPersistent& o) {
        return QVariant((static_cast<const C&>(o).*field) ? 1 : 0);
    };
    p.Set = [field](TXMLPersistent& o, const QVariant& v) {
        static_cast<C&>(o).*field = v.toInt() != 0;
    };
    return p;
}

template <class C, class E>
TXMLProperty XMLEnumProperty(const QString& name, E C::*field, const QStringList& names) {
    static_assert(std::is_enum_v<E>);
    TXMLProperty p;
    p.Name = name;
    p.Kind = TXMLPropertyKind::Enumeration;
    p.EnumNames = names;
    p.Get = [field](const TXMLPersistent& o) {
        return QVariant(static_cast<int>(static_cast<const C&>(o).*field));
    };
    p.Set = [field](TXMLPersistent& o, const QVariant& v) {
        static_cast<C&>(o).*field = static_cast<E>(v.toInt());
    };
    return p;
}

// A computed property read through a member function only.
template <class C, class T>
TXMLProperty XMLReadOnlyProperty(const QString& name, TXMLPropertyKind kind, T (C::*get)() const) {
    TXMLProperty p;
    p.Name = name;
    p.Kind = kind;
    p.Get = [get](const TXMLPersistent& o) {
        return QVariant::fromValue((static_cast<const C&>(o).*get)());
    };
    return p;
}

// A computed property read and written through member functions.
template <class C, class T, class S>
TXMLProperty XMLAccessorProperty(const QString& name, TXMLPropertyKind kind, T (C::*get)() const,
                                 void (C::*set)(S)) {
    TXMLProperty p = XMLReadOnlyProperty(name, kind, get);
    p.Set = [set](TXMLPersistent& o, const QVariant& v) {
        (static_cast<C&>(o).*set)(v.value<std::decay_t<S>>());
    };
    return p;
}

// A collection or item that the object owns and that is written as its content.
template <class C, class T>
TXMLProperty XMLObjectProperty(const QString& name, std::unique_ptr<T> C::*field) {
    static_assert(std::is_base_of_v<TXMLPersistent, T>);
    TXMLProperty p;
    p.Name = name;
    p.Kind = TXMLPropertyKind::Object;
    p.Object = [field](const TXMLPersistent& o) -> TXMLPersistent* {
        return (static_cast<const C&>(o).*field).get();
    };
    return p;
}

template <class C> TXMLProperty XMLStringListProperty(const QString& name, QStringList C::*field) {
    TXMLProperty p;
    p.Name = name;
    p.Kind = TXMLPropertyKind::StringList;
    p.List = [field](const TXMLPersistent& o) {
        return &(const_cast<C&>(static_cast<const C&>(o)).*field);
    };
    return p;
}

// The element name of a class: its name without the first character, cut before the first
// "Collection" ("TMacrosCollectionItem" gives "Macros"); empty when there is no "Collection".
QString XMLElementNameOfClass(const QString& className);

// One item of a collection.
class TXMLCollectionItem : public TXMLPersistent {
public:
    TXMLCollectionItem() = default;
    TXMLCollectionItem(const TXMLCollectionItem&) = delete;
    TXMLCollectionItem& operator=(const TXMLCollectionItem&) = delete;

    // The class name the element name comes from ("TMacrosCollectionItem").
    virtual QString ClassName() const = 0;
    virtual QString getTagName() const;

    // "<tag>" + GetElementText() + "</tag>"; setting finds the item's element in the text.
    QString XML() const;
    void SetXML(const QString& text);
    // One line "<Name>value</Name>" CR LF per property.
    QString GetElementText() const;
    // Applies the property elements of Text; an error in one value leaves that property as it
    // was, the rest is applied, and an EXMLException then names every error.
    void SetElementText(const QString& text);
    QString ElementText() const { return GetElementText(); }

    QString getDTDElements() const;
    QString getDTDSequence() const;

    TXMLCollection* Collection() const { return FCollection; }
    int Index() const;
    void SetIndex(int index);
    // Moves the item to the end of Collection, which then owns it; none (or an item outside any
    // collection) leaves it where it is.
    void SetCollection(TXMLCollection* collection);

private:
    friend class TXMLCollection;
    TXMLCollection* FCollection = nullptr;
};

// The class of the items a collection makes.
struct TXMLItemClass {
    std::function<std::unique_ptr<TXMLCollectionItem>()> Create;
};

template <class T> TXMLItemClass XMLItemClass() {
    static_assert(std::is_base_of_v<TXMLCollectionItem, T>);
    return {[] { return std::make_unique<T>(); }};
}

// A collection of items of one class that owns them.
class TXMLCollection : public TXMLPersistent {
public:
    explicit TXMLCollection(TXMLItemClass itemClass);
    ~TXMLCollection() override;
    TXMLCollection(const TXMLCollection&) = delete;
    TXMLCollection& operator=(const TXMLCollection&) = delete;

    // The class name the element name comes from ("TMacrosCollection").
    virtual QString ClassName() const = 0;
    const TXMLItemClass& ItemClass() const { return FItemClass; }
    // The class name of the items ("TMacrosCollectionItem").
    QString ItemClassName() const;
    virtual QString getTagName() const;     // "Macros-list"
    virtual QString getItemTagName() const; // "Macros"

    // "<tag>" + GetElementText() + "</tag>"; setting finds the collection's element in the text
    // (letter case ignored) and rebuilds the collection from it; without one it is emptied.
    QString XML() const;
    void SetXML(const QString& text);
    // The collection's own property lines, then one line per item.
    QString GetElementText() const;
    // Clears the collection and rebuilds it. Items whose values hold errors are kept with the
    // rest of their values and every later item is read; an EXMLException then names the errors.
    void SetElementText(const QString& text);
    QString ElementText() const { return GetElementText(); }

    QString getPropertiesXML() const;
    QString getSubsetElementText(int start, int count) const;
    QString getDTDElements() const;
    QString getDTDSequence() const;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Throws std::out_of_range for an index outside the collection.
    TXMLCollectionItem* GetXMLCollectionItem(int index) const;
    // Gives the item at Index the property values of Item.
    void SetXMLCollectionItem(int index, const TXMLCollectionItem& item);
    template <class T> T* ItemAs(int index) const {
        return dynamic_cast<T*>(GetXMLCollectionItem(index));
    }
    TXMLCollectionItem* Add();
    void Delete(int index);
    void Clear();

    // Binary search over items sorted by Compare(key, item); none when no item compares 0.
    TXMLCollectionItem*
    FindInt(int key, const std::function<int(int, const TXMLCollectionItem&)>& compare) const;
    TXMLCollectionItem*
    FindStr(const QString& key,
            const std::function<int(const QString&, const TXMLCollectionItem&)>& compare) const;
    // Orders the items by Compare; items that compare equal keep their order.
    void
    Sort(const std::function<int(const TXMLCollectionItem&, const TXMLCollectionItem&)>& compare);

    // The declaration "<?xml version = "1.0"?>" followed by XML(), as UTF-8 without byte-order
    // mark; the file is replaced atomically. Throws EXMLIOException when it cannot be written.
    void SaveToFile(const QString& fileName) const;
    void SaveToStream(QIODevice* stream) const;
    // Reads the file as UTF-8 and applies it as XML(); a missing file empties the collection.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice* stream);

private:
    friend class TXMLCollectionItem;
    friend struct TXMLReader;
    TXMLItemClass FItemClass;
    mutable QString FItemClassName; // asked of a sample item once: items may hold collections
    std::vector<std::unique_ptr<TXMLCollectionItem>> FItems;
};

// The text escaper: "&" and every character that is not a letter, decimal digit, punctuation or
// white space becomes "&#x" + its UTF-16 code unit in upper-case hex (two digits up to FF, else
// four) + ";"; a character beyond the basic plane becomes one reference of its code point (five
// or six digits), which XML readers take, where its two surrogate halves would not be. White
// space at either end is written the same way, since reading trims the layout around a value.
QString XMLEscapeText(const QString& text);
// The narrow escaper, for names and characters: only blank, "!", "," to ";", "=", "A" to "]",
// "_" and "a" to "z" stay; blanks at either end are escaped as well.
QString XMLEscapeAnsi(const QString& text);
// Trims characters up to U+0020 at both ends; a CDATA section then gives its content as it
// stands; otherwise "&#x" references (two to six hex digits and ";", or the older two digits
// and any one character) become the characters they stand for.
QString XMLUnescapeText(const QString& text);
QString XMLUnescapeAnsi(const QString& text);

// The whole file decoded as UTF-8 (a byte-order mark stays as a leading U+FEFF); empty when the
// file does not exist. Throws EXMLIOException when it exists but cannot be read.
QString LoadUtf8File(const QString& fileName);
