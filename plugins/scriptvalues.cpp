/*
 * Bridges C++ objects and a script engine: reading an indexed property hands out a Proxy whose
 * traps turn the key into an integer and pass it to a stored getter or setter. IndexFromKey
 * decides for the three traps what counts as an index. WrapObject settles ownership before an
 * object enters an engine, and EngineOf finds that engine again, so that an exception caught in
 * RunForScript can be raised there.
 */
#include "plugins/scriptvalues.h"

TIndexedProperty::TIndexedProperty(QObject* AParent, TGetter Getter, TSetter Setter)
    : QObject(AParent), FGetter(std::move(Getter)), FSetter(std::move(Setter)) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

QJSValue TIndexedProperty::Proxy(QJSEngine& Engine) {
    const QJSValue proxyClass = Engine.globalObject().property(QStringLiteral("Proxy"));
    // The traps are this object's invokable methods; the target is an empty object, so that
    // nothing but the traps answers.
    return proxyClass.callAsConstructor({Engine.newObject(), WrapObject(Engine, this)});
}

QJSValue TIndexedProperty::get(const QJSValue&, const QJSValue& Key, const QJSValue&) {
    int index = 0;
    if (!IndexFromKey(Key, index))
        return QJSValue(QJSValue::UndefinedValue);
    return FGetter(index);
}

bool TIndexedProperty::set(const QJSValue&, const QJSValue& Key, const QJSValue& Value,
                           const QJSValue&) {
    int index = 0;
    if (FSetter && IndexFromKey(Key, index))
        FSetter(index, Value);
    // True even for an ignored write: a script in strict mode would otherwise raise.
    return true;
}

bool TIndexedProperty::has(const QJSValue&, const QJSValue& Key) {
    int index = 0;
    // Judges the form of the key alone: 99 counts as present even where the getter holds two
    // items.
    return IndexFromKey(Key, index);
}

QJSValue WrapObject(QJSEngine& Engine, QObject* Object) {
    if (!Object)
        return QJSValue(QJSValue::NullValue);
    QJSEngine::setObjectOwnership(Object, QJSEngine::CppOwnership);
    return Engine.newQObject(Object);
}

QJSEngine* EngineOf(const QObject* Object) {
    return qjsEngine(Object);
}

QJSValue VarResult(QJSEngine& Engine,
                   std::initializer_list<std::pair<const char*, QJSValue>> Members) {
    QJSValue result = Engine.newObject();
    for (const auto& [name, value] : Members)
        result.setProperty(QString::fromLatin1(name), value);
    return result;
}

void RunForScript(const QObject* Self, const std::function<void()>& Work) {
    try {
        Work();
    } catch (const std::exception& e) {
        // Without an engine the object was never handed to a script, and the exception ends here
        // unreported.
        if (QJSEngine* engine = EngineOf(Self))
            engine->throwError(QString::fromUtf8(e.what()));
    }
}

bool IndexFromKey(const QJSValue& Key, int& Index) {
    if (Key.isNumber()) {
        const double d = Key.toNumber();
        Index = int(d);
        return double(Index) == d;
    }
    if (!Key.isString())
        return false;
    bool ok = false;
    Index = Key.toString().toInt(&ok, 10);
    // Converting back refuses other spellings of a number: "007" parses as 7, whose text is "7",
    // so it is no index.
    return ok && QString::number(Index) == Key.toString();
}
