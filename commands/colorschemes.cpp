/*
 * Moves colours between an INI scheme file, a TGeneralColors structure and the style lists of
 * several highlighters, and spreads style values from one highlighter to others. Loading and
 * saving walk the same colour table and build section names with the same helper, so what one
 * writes the other finds. Loading searches further sections when a style's own is absent, while
 * saving puts each style under its own language. The spreading and copying functions work on
 * highlighters alone and touch no file.
 */
#include "commands/colorschemes.h"

#include "editor/model/easyparserstyles.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "shell/constants.h"

#include <exception>

// LoadColorScheme and SaveColorScheme both loop over this table, so an entry here is what gets a
// colour read and written. The strings are keys in the file: after a rename, the value stored in
// existing schemes is no longer found.
const TSchemeColor SchemeColors[12] = {
    {"FocusedColor", &TGeneralColors::FocusedColor},
    {"BookmarkedColor", &TGeneralColors::BookmarkedColor},
    {"ErrorLineColor", &TGeneralColors::ErrorLineColor},
    {"BracketMatchColor", &TGeneralColors::BracketMatchColor},
    {"BlockMatchColor", &TGeneralColors::BlockMatchColor},
    {"BlockMatchErrorColor", &TGeneralColors::BlockMatchErrorColor},
    {"SelectedMatchColor", &TGeneralColors::SelectedMatchColor},
    {"MarginColor", &TGeneralColors::MarginColor},
    {"GutterColor", &TGeneralColors::GutterColor},
    {"LineNumberColor", &TGeneralColors::LineNumberColor},
    {"FmtMarkColor", &TGeneralColors::FmtMarkColor},
    {"IndentLineColor", &TGeneralColors::IndentLineColor},
};

namespace {

const QString General = QStringLiteral("General");

// A scheme without a section for the first style takes the second's.
const struct {
    const char* Style;
    const char* Alias;
} Aliases[] = {{"tcsscolor", "tcssinteger"}};

// The file's "no colour" is not the editor's.
TEasyColor FromScheme(int Value) {
    // Only this one value is translated; other numbers pass through unchanged. ToScheme is the
    // inverse, so a style without a colour keeps that state through saving and loading.
    return Value == ColorNone ? EasyNoColor : TEasyColor(Value);
}

int ToScheme(TEasyColor Value) {
    return Value == EasyNoColor ? ColorNone : int(Value);
}

// Language "CSS" and style "tcsscolor" give "CSS.tcsscolor".
QString SectionName(const QString& Language, const QString& Style) {
    return Language + u'.' + Style;
}

// The section a style reads: its own language's first, then the other languages' in order.
QString FindSection(const TMemDataFile& Data, const QList<TSchemeLanguage>& Languages, int Own,
                    const QString& Style) {
    if (Data.SectionExists(SectionName(Languages[Own].Name, Style)))
        return SectionName(Languages[Own].Name, Style);
    // Own was tried above and is skipped. The first hit wins, so the order of Languages decides
    // which one lends its colours.
    for (int i = 0; i < Languages.size(); ++i)
        if (i != Own && Data.SectionExists(SectionName(Languages[i].Name, Style)))
            return SectionName(Languages[i].Name, Style);
    // The empty name tells LoadColorScheme that no language has this style.
    return {};
}

// The comparison is case-sensitive: "Html tag" does not count.
bool BeginsWithHtml(const QString& Text) {
    return Text.startsWith(QLatin1String("HTML"));
}

bool HasToken(const TEasyEditorParser& Parser, const QString& Token) {
    return Parser.Tokens().contains(Token);
}

} // namespace

bool LoadColorScheme(const QString& FileName, TGeneralColors& Colors,
                     const QList<TSchemeLanguage>& Languages, QString& Error) {
    try {
        const TMemDataFile data(FileName);
        for (const TSchemeColor& c : SchemeColors) {
            const QString name = QLatin1String(c.Name);
            // The default handed to ReadInteger is this member's own present value, so a file with
            // neither key leaves IndentLineColor as it was.
            if (name == QLatin1String("IndentLineColor") && !data.ValueExists(General, name))
                Colors.*c.Member =
                    data.ReadInteger(General, QStringLiteral("FmtMarkColor"), Colors.*c.Member);
            else
                Colors.*c.Member = data.ReadInteger(General, name, Colors.*c.Member);
        }
        for (int l = 0; l < Languages.size(); ++l) {
            // A language without a highlighter gets no styles, but its sections still serve the
            // others, since FindSection looks at names alone.
            TEasyEditorParser* parser = Languages[l].Parser;
            if (!parser)
                continue;
            TEasyParserStyles& styles = parser->Styles();
            styles.BeginUpdate();
            for (int s = 0; s < styles.Count(); ++s) {
                TEasyParserStyle* style = styles.Items(s);
                QString section = FindSection(data, Languages, l, style->Name());
                // The alias is tried only after the style's own name has failed in every language.
                // With languages CSS and HTML, loading CSS looks for CSS.tcsscolor,
                // HTML.tcsscolor, CSS.tcssinteger and HTML.tcssinteger, in that order.
                for (const auto& a : Aliases)
                    if (section.isEmpty() && style->Name() == QLatin1String(a.Style))
                        section = FindSection(data, Languages, l, QLatin1String(a.Alias));
                const auto flag = [&](const char* Name) {
                    return !section.isEmpty() &&
                           data.ReadInteger(section, QLatin1String(Name)) != 0;
                };
                // Black (0) applies both without a section and when the section has no "Text"; the
                // background below falls back to white (0xFFFFFF) in the same two cases.
                style->SetFontColor(FromScheme(
                    section.isEmpty() ? 0 : data.ReadInteger(section, QStringLiteral("Text"), 0)));
                style->SetColor(FromScheme(
                    section.isEmpty()
                        ? 0xFFFFFF
                        : data.ReadInteger(section, QStringLiteral("Background"), 0xFFFFFF)));
                // The bit values must match the order of the names in SaveColorScheme: bold with
                // underline gives 1 | 4 = 5, which saving splits back into the same two flags.
                style->SetFontStyle(
                    TEasyFontStyles((flag("Bold") ? 1 : 0) | (flag("Italic") ? 2 : 0) |
                                    (flag("Underline") ? 4 : 0) | (flag("Strike") ? 8 : 0)));
            }
            styles.EndUpdate();
        }
    } catch (const EProgramError& e) {
        Error = e.Message();
        return false;
    } catch (const std::exception& e) {
        Error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool SaveColorScheme(const QString& FileName, const TGeneralColors& Colors,
                     const QList<TSchemeLanguage>& Languages, QString& Error) {
    try {
        TMemDataFile data(FileName);
        for (const TSchemeColor& c : SchemeColors)
            data.WriteInteger(General, QLatin1String(c.Name), Colors.*c.Member);
        // A style is written under its own language even if loading took it from another language
        // or the alias. From then on it has its own section and no longer follows the one it
        // borrowed from.
        for (const TSchemeLanguage& language : Languages) {
            if (!language.Parser)
                continue;
            const TEasyParserStyles& styles = language.Parser->Styles();
            for (int s = 0; s < styles.Count(); ++s) {
                const TEasyParserStyle* style = styles.Items(s);
                const QString section = SectionName(language.Name, style->Name());
                data.WriteInteger(section, QStringLiteral("Text"), ToScheme(style->FontColor()));
                data.WriteInteger(section, QStringLiteral("Background"), ToScheme(style->Color()));
                const char* bits[] = {"Bold", "Italic", "Underline", "Strike"};
                for (int b = 0; b < 4; ++b)
                    data.WriteString(section, QLatin1String(bits[b]),
                                     (style->FontStyle() & (1 << b)) ? QStringLiteral("1")
                                                                     : QStringLiteral("0"));
            }
        }
        // Reached only when every value has been set; an exception before this point skips it.
        data.UpdateFile();
    } catch (const EProgramError& e) {
        Error = e.Message();
        return false;
    } catch (const std::exception& e) {
        Error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

void ApplyStyleToAllLanguages(const QList<TEasyEditorParser*>& All, TEasyEditorParser& Current,
                              const QString& Token) {
    // A token that names no style of Current changes nothing.
    const int index = Current.Styles().IndexOfName(Token);
    if (index < 0)
        return;
    // A copy: the source itself is one of the styles written.
    const TEasyParserStyle& source = *Current.Styles().Items(index);
    const QString description = source.Description();
    const TEasyColor color = source.Color();
    const TEasyColor fontColor = source.FontColor();
    const TEasyFontStyles fontStyle = source.FontStyle();
    // Asked once of Current, not of each target: without this token, no style described as
    // "HTML..." is overwritten.
    const bool embedsHtml = HasToken(Current, QStringLiteral("thtmlstyle"));
    for (TEasyEditorParser* parser : All) {
        if (!parser)
            continue;
        TEasyParserStyles& styles = parser->Styles();
        styles.BeginUpdate();
        for (int s = 0; s < styles.Count(); ++s) {
            TEasyParserStyle* x = styles.Items(s);
            const bool sameName = x->Name() == Token;
            const bool sameDescription = x->Description() == description;
            // Say the source is described as "String". A style of the same name described as "HTML
            // String" is written only through the first line, so only when Current has
            // "thtmlstyle". If the source itself is "HTML String", a style described the same
            // passes through the second line, and one of the same name described as "String"
            // through the third.
            if ((embedsHtml && sameName && !BeginsWithHtml(description)) ||
                (embedsHtml && sameDescription) ||
                ((sameName || sameDescription) && !BeginsWithHtml(x->Description()))) {
                x->SetColor(color);
                x->SetFontColor(fontColor);
                x->SetFontStyle(fontStyle);
            }
        }
        styles.EndUpdate();
    }
}

void ApplyAllStylesToAllLanguages(const QList<TEasyEditorParser*>& All,
                                  TEasyEditorParser& Current) {
    // The order matters when All includes Current: an early style may overwrite a later one of the
    // same description, and the later one then spreads the values it has just received.
    for (int s = 0; s < Current.Styles().Count(); ++s) {
        const QString token = Current.Tokens().value(s);
        if (!token.isEmpty())
            ApplyStyleToAllLanguages(All, Current, token);
    }
}

void ApplyBackgroundToAllElements(TEasyEditorParser& Parser, int Color) {
    TEasyParserStyles& styles = Parser.Styles();
    styles.BeginUpdate();
    // Color is in the scheme's form, so ColorNone arrives as EasyNoColor in each style.
    for (int s = 0; s < styles.Count(); ++s)
        styles.Items(s)->SetColor(FromScheme(Color));
    styles.EndUpdate();
}

void CopyHighlighterStyles(const TEasyEditorParser& Source, TEasyEditorParser& Target) {
    // Rules come first, because the style list is fetched and counted only after they are in
    // place.
    if (Target.Rules() != Source.Rules())
        Target.SetRules(Source.Rules());
    Target.SetTag(Source.Tag());
    TEasyParserStyles& styles = Target.Styles();
    styles.BeginUpdate();
    // Styles are paired by index and their names are not compared. The smaller count bounds the
    // loop; further styles in Target keep their values.
    for (int s = 0; s < std::min(styles.Count(), Source.Styles().Count()); ++s) {
        const TEasyParserStyle* from = Source.Styles().Items(s);
        TEasyParserStyle* to = styles.Items(s);
        to->SetColor(from->Color());
        to->SetFontColor(from->FontColor());
        to->SetFontStyle(from->FontStyle());
        to->SetDescription(from->Description());
    }
    styles.EndUpdate();
}
