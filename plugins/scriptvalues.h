#pragma once
// What every script API object shares: an object handed to a script stays the program's
// (C++ ownership), a default indexed property ("Lines", "Tab") reaches scripts as a JS Proxy
// whose numeric keys call the object's getter and setter, and a procedure's or function's
// by-reference parameters come back as the members of one returned object.
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

// The trap object behind an indexed property's Proxy: "get" and "set" with numeric keys call
// Getter and Setter; any other key reads undefined and writes nothing. Without a Setter the
// property is read only (a write is ignored).
class TIndexedProperty : public QObject {
    Q_OBJECT
public:
    using TGetter = std::function<QJSValue(int Index)>;
    using TSetter = std::function<void(int Index, const QJSValue& Value)>;
    TIndexedProperty(QObject* AParent, TGetter Getter, TSetter Setter = nullptr);

    // The Proxy in Engine (a new one at each call: scripts read it through a property).
    QJSValue Proxy(QJSEngine& Engine);

    // The Proxy traps (named as the Proxy protocol names them).
    Q_INVOKABLE QJSValue get(const QJSValue& Target, const QJSValue& Key, const QJSValue& Receiver);
    Q_INVOKABLE bool set(const QJSValue& Target, const QJSValue& Key, const QJSValue& Value,
                         const QJSValue& Receiver);
    Q_INVOKABLE bool has(const QJSValue& Target, const QJSValue& Key);

private:
    TGetter FGetter;
    TSetter FSetter;
};

// Object as a value of Engine, the program keeping it (a script's garbage never deletes it);
// null for no object.
QJSValue WrapObject(QJSEngine& Engine, QObject* Object);
// The engine an API object was handed to; null before it was wrapped.
QJSEngine* EngineOf(const QObject* Object);
// { Name: Value, ... } for the by-reference parameters (and "Result") of a call.
QJSValue VarResult(QJSEngine& Engine,
                   std::initializer_list<std::pair<const char*, QJSValue>> Members);
// Runs Work for a script's call: an exception the program raises on the way becomes a
// JavaScript error of the calling script instead of passing through the engine.
void RunForScript(const QObject* Self, const std::function<void()>& Work);
// A key of a Proxy trap as an index: true for the decimal form of an integer ("0", "17", "-1").
bool IndexFromKey(const QJSValue& Key, int& Index);
