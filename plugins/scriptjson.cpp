/*
 * Gives plug-in scripts a JSON object, the primary screen's size and string lists, and puts one
 * global object for each on the script engine. Text crosses between QString and the JSON library's
 * UTF-8 std::string on the way in and out. A held JSON object is filled by Parse or SetValue and
 * read back as script values, as whole text, or through Count and Keys, which share one lookup for
 * the object they look into. Registration needs an engine that is ready, since the globals are set
 * on it at once.
 */
#include "plugins/scriptjson.h"

#include "foundation/stringprocs.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"
#include "plugins/signalobjects.h"

#include <QGuiApplication>
#include <QScreen>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using TOrderedJson = nlohmann::ordered_json;

// Object is a JSON object at all times: it starts as one, Parse refuses any other root, and the
// other methods change only its members. The lookups and erasures by key rely on this, as erasing
// by key throws on another kind of value.
struct TScriptableJSON::TData {
    TOrderedJson Object = TOrderedJson::object();
};

namespace {

std::string JsonText(const QString& Text) {
    return Text.toStdString();
}

QString FromJsonText(const std::string& Text) {
    return QString::fromStdString(Text);
}

// JSON text of Value; text of a string that is no valid UTF-8 (none gets in through Parse or
// SetValue) is written with replacement characters rather than failing.
std::string DumpJson(const TOrderedJson& Value) {
    return Value.dump(-1, ' ', false, TOrderedJson::error_handler_t::replace);
}

// Raised by the parser's callback for nesting deeper than the limit.
struct TJsonTooDeep {};

// The object ParentKey names: the held object itself for "", else the member's value when it
// is an object; null otherwise.
const TOrderedJson* ParentObject(const TOrderedJson& Root, const QString& ParentKey) {
    // An empty key means the root, so a member whose own name is "" can't be reached here. The
    // lookup goes one level down only, and the pointer holds just until the object is next
    // changed.
    if (ParentKey.isEmpty())
        return &Root;
    const auto it = Root.find(JsonText(ParentKey));
    return it != Root.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

// ---- the JSON object ----------------------------------------------------------------------------

TScriptableJSON::TScriptableJSON(QObject* AParent)
    : QObject(AParent), FJsonObject(std::make_unique<TData>()) {}

// Defined here because the unique_ptr needs the complete TData to delete it, and the header only
// declares that type.
TScriptableJSON::~TScriptableJSON() = default;

bool TScriptableJSON::Parse(const QString& s) {
    const auto depthCheck = [](int Depth, TOrderedJson::parse_event_t Event, TOrderedJson&) {
        // The outermost object has Depth 0, so with a limit of 512 the depths 0 to 511 pass and
        // the 513th nested level throws.
        if ((Event == TOrderedJson::parse_event_t::object_start ||
             Event == TOrderedJson::parse_event_t::array_start) &&
            Depth >= JsonDepthLimit)
            throw TJsonTooDeep();
        return true;
    };
    try {
        // Parsing goes into a local value, so a failure at any point leaves the held object as it
        // was.
        TOrderedJson parsed = TOrderedJson::parse(JsonText(s), depthCheck);
        if (!parsed.is_object())
            return false;
        FJsonObject->Object = std::move(parsed);
        return true;
    } catch (const TJsonTooDeep&) {
        return false;
    } catch (const TOrderedJson::exception&) {
        return false;
    }
}

QString TScriptableJSON::Stringify() const {
    return FromJsonText(DumpJson(FJsonObject->Object));
}

void TScriptableJSON::SetValue(const QString& key, const QJSValue& Value) {
    TOrderedJson value;
    if (Value.isBool()) {
        value = Value.toBool();
    } else if (Value.isNumber()) {
        const double number = Value.toNumber();
        // Whole numbers within 64 bits are JSON numbers; any other number is stored as its
        // text, as the program writes numbers.
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The upper bound is exclusive because 2^63 itself doesn't fit an int64 and the cast would
        // be undefined; -2^63 does fit. NaN and the infinities fail isfinite and become text.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit &&
            number < limit)
            value = static_cast<std::int64_t>(number);
        else
            value = JsonText(VariantToText(QVariant(number)));
    } else if (Value.isNull() || Value.isUndefined()) {
        // Null and undefined are stored as "", so GetValue later gives an empty string, not null.
        value = std::string();
    } else {
        value = JsonText(Value.toString());
    }
    const std::string name = JsonText(key);
    TOrderedJson& object = FJsonObject->Object;
    // Assigning alone would keep an existing member's place. With {"a":1,"b":2}, setting a to 3
    // gives {"b":2,"a":3}.
    object.erase(name);
    object[name] = std::move(value);
}

QJSValue TScriptableJSON::GetValue(const QString& key) const {
    const TOrderedJson& object = FJsonObject->Object;
    const auto it = object.find(JsonText(key));
    if (it == object.end())
        return QJSValue(QJSValue::NullValue);
    const TOrderedJson& value = *it;
    switch (value.type()) {
    case TOrderedJson::value_t::number_integer: {
        const std::int64_t number = value.get<std::int64_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return QJSValue(int(number));
        return QJSValue(double(number));
    }
    // The parser stores whole numbers without a minus sign as unsigned, while SetValue stores
    // signed ones, so both cases occur for the same number.
    case TOrderedJson::value_t::number_unsigned: {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<int>::max()))
            return QJSValue(int(number));
        // A double is exact only up to 2^53: 9007199254740993 comes back as 9007199254740992.
        return QJSValue(double(number));
    }
    case TOrderedJson::value_t::number_float:
        return QJSValue(value.get<double>());
    case TOrderedJson::value_t::boolean:
        return QJSValue(value.get<bool>());
    case TOrderedJson::value_t::string:
        return QJSValue(FromJsonText(value.get<std::string>()));
    case TOrderedJson::value_t::object:
    case TOrderedJson::value_t::array:
        // The script gets a copy as text. Passing it back to SetValue stores a string, after which
        // Count and Keys find no object under that key.
        return QJSValue(FromJsonText(DumpJson(value)));
    default:
        return QJSValue(QJSValue::NullValue);
    }
}

void TScriptableJSON::DeleteKey(const QString& key) {
    FJsonObject->Object.erase(JsonText(key));
}

// True also for a member holding null, which GetValue can't tell from a missing one.
bool TScriptableJSON::HasKey(const QString& key) const {
    return FJsonObject->Object.contains(JsonText(key));
}

int TScriptableJSON::Count(const QString& ParentKey) const {
    const TOrderedJson* parent = ParentObject(FJsonObject->Object, ParentKey);
    return parent ? int(parent->size()) : 0;
}

QStringList TScriptableJSON::Keys(const QString& ParentKey) const {
    QStringList keys;
    if (const TOrderedJson* parent = ParentObject(FJsonObject->Object, ParentKey))
        for (const auto& member : parent->items())
            keys << FromJsonText(DumpJson(TOrderedJson(member.key())));
    return keys;
}

QJSValue TScriptableJSONClass::Create() {
    // An engine is found only once this object has been wrapped by one; otherwise the script value
    // is undefined.
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    return engine->newQObject(new TScriptableJSON); // the script's to free
}

// ---- Screen -------------------------------------------------------------------------------------

int TScriptScreen::Width() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int TScriptScreen::Height() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// ---- string lists -------------------------------------------------------------------------------

QJSValue TScriptStringListClass::Create() {
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    return engine->newQObject(TScriptStrings::CreateOwning()); // the script's to free
}

// ---- registration -------------------------------------------------------------------------------

void RegisterScriptJsonObjects(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    QJSValue global = engine.globalObject();
    // Each of these three objects is a child of PS, which deletes it when it goes.
    auto* json = new TScriptableJSONClass(&PS);
    json->setObjectName(QStringLiteral("TScriptableJSON"));
    global.setProperty(QStringLiteral("TScriptableJSON"), WrapObject(engine, json));
    auto* screen = new TScriptScreen(&PS);
    screen->setObjectName(QStringLiteral("Screen"));
    global.setProperty(QStringLiteral("Screen"), WrapObject(engine, screen));
    auto* lists = new TScriptStringListClass(&PS);
    lists->setObjectName(QStringLiteral("TStringList"));
    global.setProperty(QStringLiteral("TStringList"), WrapObject(engine, lists));
}
