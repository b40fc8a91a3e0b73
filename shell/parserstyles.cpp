/*
 * Moves token styles between the highlighters and the settings store. Loading takes two passes:
 * stored values go into the styles first, then the inheritance lines still pending copy a source
 * style, which by then carries its stored values. Saving walks the table of keys, finds the parser
 * for each component and writes six values per token, each one only if ShouldWriteSetting agrees.
 * Both directions share the font-bit order and translate the "no colour" value on the way. The
 * migration works on stored values alone and touches no parser, so it has to run before the load
 * that should see its result.
 */
#include "shell/parserstyles.h"

#include "editor/model/easyparserstyles.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/globalsettings_p.h"

bool SettingsExportPending = false;
// May be empty, so SaveParserStyle tests it before the call; without it a highlighter whose rules
// are missing is skipped even during an export.
std::function<void(TEasyEditorParser&)> LoadHighlighterRules;

namespace {
// The settings' key of each highlighter and its component, in the order they are saved.
constexpr std::pair<const char*, const char*> StyleKeys[] = {
    {"HTML", "HTMLParser"},         {"CSS", "CSSParser"},       {"LESS", "LessParser"},
    {"SASS", "SassParser"},         {"JS", "JSParser"},         {"XML", "XMLParser"},
    {"PHP", "PHPParser"},           {"Smarty", "SmartyParser"}, {"Twig", "TwigParser"},
    {"SQL", "SqlParser"},           {"Apache", "ApacheParser"}, {"Text", "TxtParser"},
    {"Markdown", "MarkdownParser"}, {"SVG", "SVGParser"},
};

// The font-style values in bit order.
const char* const FontBitNames[] = {"_fsBold", "_fsItalic", "_fsUnderline", "_fsStrikeOut"};

// The stored value for "no colour" is not the editor's.
TEasyColor ColorFromStore(int Value) {
    return Value == ColorNone ? EasyNoColor : TEasyColor(Value);
}

// Mirrors ColorFromStore, so that a style without a colour is still one after a save and a load.
int ColorToStore(TEasyColor Value) {
    return Value == EasyNoColor ? ColorNone : int(Value);
}

// The sub-key a key path names below the program's settings key, for the bad-value list.
QString SubKeyOf(const QString& KeyPath) {
    // A path built as root + "Parsers\" + "CSS" leaves "Parsers\CSS"; a path outside the root
    // comes back whole.
    return KeyPath.startsWith(SettingsRootPath, Qt::CaseInsensitive)
               ? KeyPath.mid(SettingsRootPath.size())
               : KeyPath;
}

// Gives null for a component the table lacks; callers must test the result.
TEasyEditorParser* HighlighterNamed(const char* Component) {
    for (int i = 0; i < ParserDataTable.size(); ++i)
        if (ParserComponentName(i) == QLatin1String(Component))
            return ParserDataTable[i].Parser;
    return nullptr;
}

// Name is written to the key that is open in Store, while SubKey only serves the check, so both
// must mean the same key.
void WriteStyleInt(TRegistryAPI& Store, const QString& SubKey, const QString& Name, int Value) {
    if (ShouldWriteSetting(SubKey + u'\\' + Name, QString::number(Value)))
        Store.WriteInteger(Name, Value);
}

void WriteStyleBool(TRegistryAPI& Store, const QString& SubKey, const QString& Name, bool Value) {
    if (ShouldWriteSetting(SubKey + u'\\' + Name,
                           Value ? QStringLiteral("1") : QStringLiteral("0")))
        Store.WriteBool(Name, Value);
}

// Compares the text before the first "=", ignoring case: for "A" the line "a=b" matches. Gives the
// first match, or -1.
qsizetype IndexOfTarget(const QStringList& Lines, const QString& Name) {
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const qsizetype Eq = Lines[i].indexOf(u'=');
        if (Eq >= 0 && Lines[i].left(Eq).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TEasyParserStyle* StyleNamed(TEasyEditorParser& Parser, const QString& Name) {
    const int k = Parser.Styles().IndexOfName(Name);
    return k < 0 ? nullptr : Parser.Styles().Items(k);
}
} // namespace

void SetStyleFontBit(int Bit, bool On, TEasyParserStyle& Style) {
    if (Bit < 0 || Bit > 7)
        return;
    // Bit 2 gives mask 4: a style holding 1 (bold) becomes 5 when the bit is set and 1 again when
    // it is cleared.
    const auto Mask = TEasyFontStyles(1u << Bit);
    const TEasyFontStyles Old = Style.FontStyle();
    Style.SetFontStyle(On ? TEasyFontStyles(Old | Mask) : TEasyFontStyles(Old & ~Mask));
}

void LoadParserStyles(TEasyEditorParser& Parser, const QString& KeyPath,
                      const QStringList& Inheritance) {
    // Lines are struck off this copy as stored text colours turn up; what is left drives the
    // second pass.
    QStringList Pending = Inheritance;
    {
        TRegistryAPI Store(PortableMode);
        Store.SetRootKey(HKEY_CURRENT_USER);
        // The key is not created here. If it does not exist, nothing is struck off and all the
        // inheritance lines are tried.
        if (Store.OpenKey(KeyPath, false)) {
            SetLoadingSubKey(SubKeyOf(KeyPath));
            for (const QString& Token : Parser.Tokens()) {
                // A stored text colour beats inheritance.
                const qsizetype Line = IndexOfTarget(Pending, Token);
                // Only the text colour decides. A token with just a stored background or font bit
                // keeps its line, and the second pass overwrites those values too.
                if (Line >= 0 && Store.ValueExists(Token + QStringLiteral("_FontColor")))
                    Pending.removeAt(Line);
                TEasyParserStyle* Style = StyleNamed(Parser, Token);
                if (!Style)
                    continue;
                int Color = 0;
                // The setter runs only when a value was read, so a missing one leaves the style's
                // present colour.
                if (ReadIntIfExists(Store, Color, Token + QStringLiteral("_Color")))
                    Style->SetColor(ColorFromStore(Color));
                if (ReadIntIfExists(Store, Color, Token + QStringLiteral("_FontColor")))
                    Style->SetFontColor(ColorFromStore(Color));
                // Each bit is read by itself: a store with only "_fsBold" changes bold and leaves
                // the other three alone.
                for (int Bit = 0; Bit < 4; ++Bit) {
                    bool On = false;
                    if (ReadBoolIfExists(Store, On, Token + QLatin1String(FontBitNames[Bit])))
                        SetStyleFontBit(Bit, On, *Style);
                }
            }
            SetLoadingSubKey(QString());
        }
    }
    // Order counts: after "b=a", the line "c=b" gives c the style of a; the other way round c gets
    // what b had before.
    for (const QString& Line : Pending) {
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq < 0)
            continue;
        TEasyParserStyle* Target = StyleNamed(Parser, Line.left(Eq));
        const TEasyParserStyle* Source = StyleNamed(Parser, Line.mid(Eq + 1));
        // A line that names an unknown token on either side is skipped.
        if (!Target || !Source)
            continue;
        Target->SetColor(Source->Color());
        Target->SetFontColor(Source->FontColor());
        Target->SetFontStyle(Source->FontStyle());
    }
}

void SaveParserStyle(TEasyEditorParser& Parser, const QString& KeyPath, TRegistryAPI& Store) {
    // Fewer than two rules counts as not loaded. The size is tested again below, because the
    // loader may be absent or may add nothing.
    if (SettingsExportPending && Parser.Rules().size() < 2 && LoadHighlighterRules)
        LoadHighlighterRules(Parser);
    // Rules never loaded: the styles are the preset's, not the user's.
    if (Parser.Rules().size() <= 1)
        return;
    if (!Store.OpenKey(KeyPath, true))
        return;
    const QString SubKey = SubKeyOf(KeyPath);
    for (const QString& Token : Parser.Tokens()) {
        const TEasyParserStyle* Style = StyleNamed(Parser, Token);
        if (!Style)
            continue;
        WriteStyleInt(Store, SubKey, Token + QStringLiteral("_Color"),
                      ColorToStore(Style->Color()));
        WriteStyleInt(Store, SubKey, Token + QStringLiteral("_FontColor"),
                      ColorToStore(Style->FontColor()));
        // A font style of 5 is written as 1, 0, 1, 0 for bold, italic, underline and strike-out.
        for (int Bit = 0; Bit < 4; ++Bit)
            WriteStyleBool(Store, SubKey, Token + QLatin1String(FontBitNames[Bit]),
                           (Style->FontStyle() >> Bit) & 1);
    }
}

QString ParserStyleGroup(const QString& Component) {
    for (const auto& [Key, Name] : StyleKeys)
        if (Component == QLatin1String(Name))
            return QLatin1String(Key);
    return {};
}

void SaveParserStyles() {
    const QString Mode =
        DarkInterfaceActive ? QStringLiteral("ParsersDark\\") : QStringLiteral("Parsers\\");
    TRegistryAPI Store(PortableMode);
    Store.SetRootKey(HKEY_CURRENT_USER);
    // Each path is complete from the root, so one Store can serve the highlighters in turn. A
    // component without a parser is passed over.
    for (const auto& [Key, Component] : StyleKeys)
        if (TEasyEditorParser* Parser = HighlighterNamed(Component))
            SaveParserStyle(*Parser, SettingsRootPath + Mode + QLatin1String(Key), Store);
}

void MigrateJsParserStyles() {
    // Neither key is created: without both there is nothing to copy, and reading the settings
    // should not write them.
    TRegistryAPI Js(PortableMode);
    Js.SetRootKey(HKEY_CURRENT_USER);
    if (!Js.OpenKey(SettingsKeyPath(QStringLiteral("Parsers\\JS")), false))
        return;
    // The old name shows that there is something to migrate, the new one that the key already has
    // current values. Once tident_Color has been copied, a later call ends here.
    if (!Js.ValueExists(QStringLiteral("tjsident_Color")) ||
        Js.ValueExists(QStringLiteral("tident_Color")))
        return;
    TRegistryAPI Html(PortableMode);
    Html.SetRootKey(HKEY_CURRENT_USER);
    if (!Html.OpenKey(SettingsKeyPath(QStringLiteral("Parsers\\HTML")), false))
        return;
    for (const char* Style : {"tstring", "tident", "tsymbol", "tresword"})
        for (const char* Property :
             {"Color", "FontColor", "fsBold", "fsItalic", "fsStrikeOut", "fsUnderline"}) {
            const QString Name = QLatin1String(Style) + QLatin1Char('_') + QLatin1String(Property);
            int Value = 0;
            // A value already in the JavaScript key wins, and text that does not parse as a number
            // is not copied.
            if (Html.ValueExists(Name) && !Js.ValueExists(Name) &&
                ParseStoredInt(Html.ReadString(Name), Value))
                Js.WriteInteger(Name, Value);
        }
}
