#include "plugins/signalobjects.h"

#include "plugins/pluginscript.h"

#include <QColor>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

// ---- the completion list ------------------------------------------------------------------------

int TScriptStrings::Add(const QString& S) {
    if (!FList)
        return -1;
    FList->append(S);
    return int(FList->size()) - 1;
}

void TScriptStrings::Insert(int Index, const QString& S) {
    if (FList && Index >= 0 && Index <= FList->size())
        FList->insert(Index, S);
}

void TScriptStrings::Clear() {
    if (FList)
        FList->clear();
}

QString TScriptStrings::Get(int Index) const {
    return FList && Index >= 0 && Index < FList->size() ? FList->at(Index) : QString();
}

void TScriptStrings::Put(int Index, const QString& S) {
    if (FList && Index >= 0 && Index < FList->size())
        (*FList)[Index] = S;
}

namespace {

// Made once per engine: the function that dresses a list's QObject as the script object.
const char StringsFactory[] = R"JS((function (o) {
    var strings = new Proxy({}, {
        get: function (t, k) {
            if (k === "length")
                return o.Count;
            var i = typeof k === "string" ? Number(k) : NaN;
            return Number.isInteger(i) ? o.Get(i) : undefined;
        },
        set: function (t, k, v) {
            var i = typeof k === "string" ? Number(k) : NaN;
            if (Number.isInteger(i))
                o.Put(i, String(v));
            return true;
        }
    });
    var list = {
        get Count() { return o.Count; },
        Strings: strings,
        Add: function (s) { return o.Add(String(s)); },
        Insert: function (i, s) { o.Insert(i, String(s)); },
        Clear: function () { o.Clear(); }
    };
    Object.defineProperty(list, "__list", { value: o });
    return list;
}))JS";

QHash<QJSEngine*, QJSValue>& Factories() {
    static QHash<QJSEngine*, QJSValue> factories;
    return factories;
}

QColor FromColorNumber(int Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace

QJSValue ScriptStringsValue(TPluginScript& PS, TScriptStrings* List) {
    QJSEngine& engine = PS.Engine();
    QHash<QJSEngine*, QJSValue>& factories = Factories();
    auto it = factories.find(&engine);
    if (it == factories.end()) {
        it = factories.insert(&engine, engine.evaluate(QString::fromLatin1(StringsFactory)));
        QObject::connect(&engine, &QObject::destroyed,
                         [key = &engine] { Factories().remove(key); });
    }
    QJSEngine::setObjectOwnership(List, QJSEngine::CppOwnership);
    return PS.CallValue(it.value(), {engine.newQObject(List)});
}

TScriptStrings* ScriptStringsOf(const QJSValue& Value) {
    if (!Value.isObject())
        return nullptr;
    return qobject_cast<TScriptStrings*>(Value.property(QStringLiteral("__list")).toQObject());
}

// ---- the gutter painter -------------------------------------------------------------------------

void TScriptCanvas::Bind(QPainter* APainter) {
    FPainter = APainter;
    FX = FY = 0;
}

void TScriptCanvas::FillRect(int Left, int Top, int Right, int Bottom) {
    if (FPainter)
        FPainter->fillRect(QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)),
                           FromColorNumber(FBrushColor));
}

void TScriptCanvas::Rectangle(int Left, int Top, int Right, int Bottom) {
    if (!FPainter)
        return;
    FPainter->save();
    FPainter->setPen(FromColorNumber(FPenColor));
    FPainter->setBrush(FromColorNumber(FBrushColor));
    FPainter->drawRect(QRect(QPoint(Left, Top), QPoint(Right - 2, Bottom - 2)));
    FPainter->restore();
}

void TScriptCanvas::MoveTo(int X, int Y) {
    FX = X;
    FY = Y;
}

void TScriptCanvas::LineTo(int X, int Y) {
    if (FPainter) {
        FPainter->save();
        FPainter->setPen(FromColorNumber(FPenColor));
        FPainter->drawLine(FX, FY, X, Y);
        FPainter->restore();
    }
    FX = X;
    FY = Y;
}

void TScriptCanvas::TextOut(int X, int Y, const QString& Text) {
    if (!FPainter)
        return;
    FPainter->save();
    FPainter->setPen(FromColorNumber(FFontColor));
    FPainter->drawText(X, Y + FPainter->fontMetrics().ascent(), Text);
    FPainter->restore();
}
