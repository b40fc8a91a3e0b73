/*
 * Loads the program's settings from the registry-like store into AppSettings and a few other
 * globals, corrects them, and writes them back. One table of descriptors drives both directions:
 * each row names a sub-key, a value and an accessor to the variable, and both loops open a sub-key
 * whenever the row's sub-key changes. Window positions, the font, file extensions and parser files
 * are handled around that table. Stored text that cannot be read as its type is remembered by
 * path, so that a later save leaves it alone until the setting really changes. The file-type
 * groups, dialog types and specification lists must be filled before the load, which checks and
 * extends them.
 */
#include "shell/globalsettings.h"

#include "editor/view/macrosutils.h"
#include "foundation/datafiles.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "foundation/stringsu.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings_p.h"
#include "shell/interfacehelpers.h"
#include "shell/parserstyles.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScreen>

TAppSettings AppSettings;
TFormPlacement MainWindowPlacement;
TFormPlacement AIAddFilePlacement;
TFormPlacement AIPreviewPlacement;
// Set by the load when no build number was stored for this major version.
bool FirstRunOfVersion = false;
// The build number stored by the last save under this major version, 0 when there is none. The
// migrations in LoadFileTypes compare against it.
int LastVersionRun = 0;
TGeneralColors GeneralColors;
bool DarkInterfaceActive = false;

// Each line is "caption=patterns", for example "Text (*.txt)=*.txt"; the filter strings below are
// built from these lists.
QStringList OpenDialogTypes;
QStringList SaveDialogTypes;
QString OpenDialogFilter;
QString SaveDialogFilter;
QStringList HTMLSpecList;
QStringList CSSSpecList;

namespace {
const QString BuiltInAIModelList = QStringLiteral(
    "Claude Fable\r\nClaude Opus thinking\r\nClaude Sonnet thinking\r\nClaude Haiku\r\n"
    "OpenAI GPT Astra\r\nOpenAI GPT Sol\r\nOpenAI GPT Terra\r\nOpenAI GPT Luna\r\n"
    "Google Gemini 3 Pro\r\nGoogle Gemini 3 Flash\r\n");
} // namespace

// One engine name per line, with any kind of line break. CheckAIEngine accepts a stored engine
// only if it is a whole line here, so a replaced list changes which engines survive the next load.
QString AIModelListText = BuiltInAIModelList;
// When set, it replaces the question to the screen entirely, including the fallback sizes.
std::function<TDesktopMetrics()> DesktopMetricsProvider;
// Ends in a backslash because SettingsKeyPath appends the sub-key directly.
const QString SettingsRootPath = QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\");

TGeneralColors DefaultDarkColors() {
    TGeneralColors c;
    c.FocusedColor = 0x002D2D2D;
    c.BookmarkedColor = 0x00B0B0B0;
    c.ErrorLineColor = 0x0047476B;
    c.BracketMatchColor = 0x00505050;
    c.BlockMatchColor = 0x00334C4C;
    c.BlockMatchErrorColor = 0x0047476B;
    c.SelectedMatchColor = 0x00383838;
    c.MarginColor = 0x00505050;
    c.GutterColor = 0x00202020;
    c.LineNumberColor = 0x00505050;
    c.FmtMarkColor = 0x00505050;
    c.IndentLineColor = 0x00404040;
    return c;
}

// Makes a copy, so it has to be called again after either colour set or DarkInterfaceActive
// changes; otherwise GeneralColors keeps the old colours.
void SetGeneralColorsDarkOrLight() {
    GeneralColors = DarkInterfaceActive ? AppSettings.ColorsDark : AppSettings.Colors;
}

void SetDefaultPlacement(TFormPlacement& P, const TDesktopMetrics& M) {
    P.Top = 20;
    P.Left = 20;
    // Five sixths of the primary screen, divided first in whole numbers: a height of 1080 gives
    // 900, and 800 gives 133 * 5 = 665. Maximized and Valid are left to the caller.
    P.Height = M.Screen.height() / 6 * 5;
    P.Width = M.Screen.width() / 6 * 5;
}

TDesktopMetrics CurrentDesktopMetrics() {
    if (DesktopMetricsProvider)
        return DesktopMetricsProvider();
    TDesktopMetrics m;
    // The primary screen is asked for only when the application object is a GUI one; a console or
    // missing application takes the fallback sizes.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen) {
        m.Screen = screen->geometry().size();
        // Desktop spans all monitors while Screen is the primary one. Default sizes come from
        // Screen, the reachability test from Desktop, so a window on a second monitor keeps its
        // place.
        m.Desktop = screen->virtualGeometry().size();
    }
    // Without a screen (a headless start) the window still gets a usable size.
    if (m.Screen.isEmpty())
        m.Screen = QSize(1280, 800);
    // Follows the Screen fallback because it copies its result.
    if (m.Desktop.isEmpty())
        m.Desktop = m.Screen;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Unreadable stored values.

namespace {
// The sub-key being read, without the root path. The typed readers get only a value name and build
// the path of an unreadable value from this.
QString gLoadingSubKey;
// Every unreadable value met, for reporting. A path stays here even after its value has been
// overwritten, unlike in gBadKept.
QStringList gBadValues;
// Path -> the text of the value the variable kept; only entries still protected.
QHash<QString, QString> gBadKept;
} // namespace

void SetLoadingSubKey(const QString& SubKey) {
    gLoadingSubKey = SubKey;
}

const QString& LoadingSubKey() {
    return gLoadingSubKey;
}

// The path is listed once however often it is read, while the kept text is renewed each time,
// since the variable may hold another value by then.
void NoteBadSettingValue(const QString& Path, const QString& KeptText) {
    qWarning("Setting %s does not hold a value of its type; its default is used and the stored "
             "text is kept",
             qPrintable(Path));
    if (!gBadValues.contains(Path))
        gBadValues.append(Path);
    gBadKept.insert(Path, KeptText);
}

// Decides whether a save may replace a stored value. Say "TabSize" holds "abc" and the variable
// kept 4: saving "4" returns false and "abc" stays. When the user sets 8, the entry is dropped and
// 8 is written, and from then on 4 is written as well.
bool ShouldWriteSetting(const QString& Path, const QString& Text) {
    const auto it = gBadKept.constFind(Path);
    if (it == gBadKept.constEnd())
        return true;
    if (*it == Text)
        return false;
    gBadKept.erase(it);
    return true;
}

QStringList BadSettingValues() {
    return gBadValues;
}

namespace {
// The highlighter styles are read by the highlighter set-up, on its own schedule: their entries
// stay when the settings are read again.
bool IsStylePath(const QString& Path) {
    return Path.startsWith(QLatin1String("Parsers\\")) ||
           Path.startsWith(QLatin1String("ParsersDark\\"));
}

void ForgetBadValuesOfLoad() {
    // A value repaired in the store since the last load must not stay listed or protected, so each
    // load starts without the entries it will find again itself.
    gBadValues.removeIf([](const QString& Path) { return !IsStylePath(Path); });
    gBadKept.removeIf([](const auto& It) { return !IsStylePath(It.key()); });
}
} // namespace

QString SettingsKeyPath(const QString& SubKey) {
    return SettingsRootPath + SubKey;
}

// ---------------------------------------------------------------------------------------------
// Typed reads.

bool ParseStoredInt(const QString& Text, int& Value) {
    return StoreTextToInt(Text, Value);
}

// Any number other than 0 counts as true. Value is assigned only after a successful parse, so the
// caller's default survives unreadable text.
bool ParseStoredBool(const QString& Text, bool& Value) {
    int N = 0;
    if (!ParseStoredInt(Text, N))
        return false;
    Value = N != 0;
    return true;
}

namespace {
QString BoolText(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Must give the same text as TSettingDescriptor::Path and the checked writers build, or
// ShouldWriteSetting would not find the entry and the unreadable text would be overwritten.
QString BadPath(const QString& Name) {
    return gLoadingSubKey + u'\\' + Name;
}

// The stored text of Name, or a null string when there is nothing to read: missing, or empty
// (what deleting a value leaves in the settings file).
QString StoredText(TRegistryAPI& Store, const QString& Name) {
    if (!Store.ValueExists(Name))
        return {};
    const QString Text = Store.ReadString(Name);
    // ReadString may return an empty string that is not null; turning it into a null one lets the
    // callers test isNull alone.
    return Text.isEmpty() ? QString() : Text;
}
} // namespace

// False means Value was not taken from the store, whether the value is missing, empty or
// unreadable; only the unreadable case is noted.
bool ReadBoolIfExists(TRegistryAPI& Store, bool& Value, const QString& Name) {
    const QString Text = StoredText(Store, Name);
    if (Text.isNull())
        return false;
    if (!ParseStoredBool(Text, Value)) {
        NoteBadSettingValue(BadPath(Name), BoolText(Value));
        return false;
    }
    return true;
}

bool ReadIntIfExists(TRegistryAPI& Store, int& Value, const QString& Name) {
    const QString Text = StoredText(Store, Name);
    if (Text.isNull())
        return false;
    if (!ParseStoredInt(Text, Value)) {
        // The text noted is Value after the failed parse, so the parse has to leave Value
        // untouched on failure. It is written the same way as in SettingStoredText, since the two
        // are compared as text.
        NoteBadSettingValue(BadPath(Name), QString::number(Value));
        return false;
    }
    return true;
}

// Unlike the number readers, an empty stored text is taken over: a string the user cleared stays
// cleared instead of going back to its default.
QString ReadStringIfExists(TRegistryAPI& Store, QString& Value, const QString& Name) {
    if (Store.ValueExists(Name))
        Value = Store.ReadString(Name);
    return Value;
}

// ---------------------------------------------------------------------------------------------
// The table.

QString TSettingDescriptor::Path() const {
    // For example "Settings\TabSize", relative to the settings root.
    return QString::fromLatin1(SubKey) + u'\\' + QString::fromLatin1(Name);
}

namespace {
// Ref returns a reference, so one accessor serves loading and saving. Only the accessor that fits
// the row's type is set, so code has to look at Type before calling one.
TSettingDescriptor BoolSetting(const char* Sub, const char* Name, bool& (*Ref)(TAppSettings&),
                               unsigned Flags = sfNone) {
    TSettingDescriptor d{Sub, Name, TSettingType::Bool};
    d.BoolRef = Ref;
    d.Flags = Flags;
    return d;
}
TSettingDescriptor IntSetting(const char* Sub, const char* Name, int& (*Ref)(TAppSettings&),
                              unsigned Flags = sfNone) {
    TSettingDescriptor d{Sub, Name, TSettingType::Int};
    d.IntRef = Ref;
    d.Flags = Flags;
    return d;
}
TSettingDescriptor StringSetting(const char* Sub, const char* Name, QString& (*Ref)(TAppSettings&),
                                 unsigned Flags = sfNone) {
    TSettingDescriptor d{Sub, Name, TSettingType::String};
    d.StringRef = Ref;
    d.Flags = Flags;
    return d;
}

// One row per value whose member is named after it.
#define CV_B(Sub, Member, ...)                                                                     \
    BoolSetting(Sub, #Member,                                                                      \
                [](TAppSettings& s) -> bool& { return s.Member; } __VA_OPT__(, ) __VA_ARGS__)
#define CV_I(Sub, Member, ...)                                                                     \
    IntSetting(Sub, #Member,                                                                       \
               [](TAppSettings& s) -> int& { return s.Member; } __VA_OPT__(, ) __VA_ARGS__)
#define CV_S(Sub, Member, ...)                                                                     \
    StringSetting(Sub, #Member,                                                                    \
                  [](TAppSettings& s) -> QString& { return s.Member; } __VA_OPT__(, ) __VA_ARGS__)
// The value is named after the colour alone. Both colour sets use the same names and are told
// apart by their sub-key.
#define CV_COLOR(Sub, Set, Member)                                                                 \
    IntSetting(Sub, #Member, [](TAppSettings& s) -> int& { return s.Set.Member; })
#define CV_COLORS(Sub, Set)                                                                        \
    CV_COLOR(Sub, Set, FocusedColor), CV_COLOR(Sub, Set, BookmarkedColor),                         \
        CV_COLOR(Sub, Set, ErrorLineColor), CV_COLOR(Sub, Set, BracketMatchColor),                 \
        CV_COLOR(Sub, Set, BlockMatchColor), CV_COLOR(Sub, Set, BlockMatchErrorColor),             \
        CV_COLOR(Sub, Set, SelectedMatchColor), CV_COLOR(Sub, Set, MarginColor),                   \
        CV_COLOR(Sub, Set, GutterColor), CV_COLOR(Sub, Set, LineNumberColor),                      \
        CV_COLOR(Sub, Set, FmtMarkColor), CV_COLOR(Sub, Set, IndentLineColor)

// Rows of one sub-key must stand together: the load finishes a sub-key as soon as the next row
// names another, and would run its corrections too early if more rows followed later. "General"
// has to come first, since the save starts with that key already open. A CV_ row takes the stored
// name from the member, so renaming the member would lose the stored value.
std::vector<TSettingDescriptor> BuildDescriptors() {
    return {
        // "General" (the window positions and "VersionRun" are read around the table).
        CV_B("General", ShowWelcome),
        CV_B("General", HideSplashScreen),
        CV_S("General", InterfaceLanguage),
        CV_S("General", OpenDlgDir, sfPortable | sfReadMissing),
        CV_I("General", FilexSplitter),
        CV_S("General", FilexDirectory, sfPortable),
        CV_I("General", FilexView),
        CV_I("General", FilexFileSort),
        CV_S("General", FilexTreeRoot),
        CV_S("General", FilexFilter),
        CV_B("General", FilexProject),
        CV_B("General", ShellMenu),
        CV_B("General", ViewDetails),
        CV_B("General", FTPViewDetails),
        CV_B("General", ShowHiddenFiles),
        CV_I("General", ftpMainPanelLeftRatioPercent),
        CV_I("General", ftpMainLocalView),
        CV_I("General", ftpMainRemoteView),
        CV_I("General", ftpMainLocalSort),
        CV_I("General", ftpMainRemoteSort),
        CV_I("General", ftpMainLocalFirstColWidth),

        CV_S("Settings", DefTemplate, sfReadMissing),
        CV_S("Settings", TempDir, sfPortable | sfReadMissing),
        CV_B("Settings", HighlightSyntax),
        CV_B("Settings", WordWrap),
        CV_B("Settings", ClickableURL),
        CV_B("Settings", HiddenCharacters),
        CV_B("Settings", HighlightBrackets),
        CV_B("Settings", HighlightTokens),
        CV_B("Settings", HighlightSelectedWord),
        CV_B("Settings", CodeCollapse),
        CV_B("Settings", MiniMap),
        CV_B("Settings", CodeCollapse2),
        CV_B("Settings", IndentLinesVisible),
        CV_B("Settings", ShowGutter),
        CV_B("Settings", LineNumbers),
        CV_B("Settings", ShowMargin),
        CV_I("Settings", Margin),
        CV_B("Settings", HighlightFocused),
        CV_B("Settings", HighlightBookmarked),
        CV_B("Settings", InlineColorPreview),
        CV_I("Settings", PreviewTimer),
        CV_B("Settings", AutoIndent),
        CV_B("Settings", SmartTabs),
        CV_B("Settings", TabIndent),
        CV_B("Settings", TabsToSpaces),
        CV_I("Settings", TabSize),
        CV_I("Settings", BlockIndent),
        CV_B("Settings", SmartHome),
        CV_B("Settings", CursorTraverse),
        CV_B("Settings", LeaveTrailSpaces),
        CV_B("Settings", AutoReplace),
        CV_B("Settings", SmartButton),
        CV_B("Settings", AutoComplete),
        CV_I("Settings", AutoCompleteDelay),
        CV_B("Settings", CurlyBracketAutoComplete),
        CV_B("Settings", CurlyBracketAutoIndent),
        CV_B("Settings", SquareBracketAutoComplete),
        CV_B("Settings", optRoundBracketAutoComplete),
        CV_B("Settings", SingleQuoteAutoComplete),
        CV_B("Settings", DoubleQuoteAutoComplete),
        CV_B("Settings", ReindentOnPaste),
        CV_B("Settings", SilentSyntaxChckPHP),
        CV_B("Settings", SilentSyntaxChckJavaScript),
        CV_S("Settings", DocType),
        CV_B("Settings", NoSavePrev),
        CV_I("Settings", StartOpen),
        CV_I("Settings", OpenDocIndex),
        CV_I("Settings", ExitSave),
        CV_B("Settings", RememberBookmarks),
        CV_B("Settings", RememberCursorPos),
        CV_B("Settings", RememberPreviewFile),
        CV_S("Settings", SelectedProject),
        CV_I("Settings", UIStyle2),
        CV_B("Settings", LockToolbars),
        CV_B("Settings", ShowTabClose),
        CV_B("Settings", InspectorSort),
        CV_B("Settings", ExplorerSwitch),
        CV_B("Settings", ExplorerSort),
        CV_B("Settings", TidyErrorsOnly),
        CV_S("Settings", TidyOptionHelp),
        CV_S("Settings", ActionStat),
        CV_B("Settings", FindDocked),
        CV_B("Settings", NotifyFind),
        CV_B("Settings", CloseFind),
        CV_B("Settings", FindEntireScope),
        CV_B("Settings", FindWrap),
        CV_B("Settings", CloseFindInFiles),
        CV_B("Settings", FindAdvanced),
        CV_B("Settings", FindCurrentProjectPreselected),
        CV_B("Settings", WrapLongLines),
        CV_B("Settings", PrintHighlighted),
        BoolSetting("Settings", "Black&White",
                    [](TAppSettings& s) -> bool& { return s.BlackAndWhite; }),
        CV_B("Settings", PrintLineNumbers),

        CV_COLORS("Colors", Colors),
        CV_COLORS("ColorsDark", ColorsDark),

        BoolSetting("HTML", "AutoComplete",
                    [](TAppSettings& s) -> bool& { return s.HtmlAutoComplete; }),
        BoolSetting("HTML", "AutoIndent",
                    [](TAppSettings& s) -> bool& { return s.HtmlAutoIndent; }),
        CV_B("HTML", UpperCaseTags),
        CV_B("HTML", UpperCaseTagNames),
        CV_B("HTML", UseStrong),
        CV_B("HTML", UseEm),
        CV_B("HTML", UseDoctype),
        CV_S("HTML", HTMLSpec),
        CV_B("HTML", JSExGetVars),
        CV_B("HTML", JSExCategorize),

        CV_S("CSS", CSSSpec),
        CV_I("CSS", RuleFormat),
        CV_B("CSS", CompleteBraces),
        CV_B("CSS", InsertEmptyLine),
        CV_B("CSS", CSSSelSeparate),
        CV_B("CSS", CSSSelCategorize),
        CV_B("CSS", CSSExGetVarReferences),
        CV_B("CSS", AutoToolbar),

        CV_S("PHP", PHPExe, sfPortable),
        CV_S("PHP", PHPDoc, sfPortable),
        CV_B("PHP", PHPAutoAC),
        CV_B("PHP", PHPExGetVars),
        CV_B("PHP", PHPExGroupVars),
        CV_B("PHP", PHPTag),
        CV_I("PHP", DbgPHPOutput),
        CV_S("PHP", DbgPHPParams),
        CV_S("PHP", DbgPHPSession),
        CV_I("PHP", DbgPHPPort),
        CV_B("PHP", DbgPHPListen),

        CV_S("Tools", IExplore, sfPortable),
        CV_S("Tools", FireFox, sfPortable),
        CV_S("Tools", Opera, sfPortable),
        CV_S("Tools", Chrome, sfPortable),
        CV_S("Tools", Edge, sfPortable),
        CV_S("Tools", DefPreview, sfPortable | sfReadMissing),
        CV_I("Tools", Default),
        CV_B("Tools", PreviewToolbar),
        CV_B("Tools", PreviewRulers),
        CV_B("Tools", PreviewSynch),
        CV_B("Tools", PreviewTabs),
        CV_B("Tools", PreviewWinRulers),
        CV_B("Tools", RefreshPreviewOnSave),
        CV_B("Tools", NoDebugger),
        CV_B("Tools", UseMappings),
        CV_B("Tools", UseWebServer),
        CV_B("Tools", HidePanels),
        CV_B("Tools", SpellAutoCheck),
        CV_S("Tools", SpellLanguage),
        CV_B("Tools", WatchClipboard),
        CV_I("Tools", PreviewBrowser),
        CV_I("Tools", PreviewWinSize),
        // The macro commands own the last used macro's name.
        StringSetting("Tools", "MacroLastUsed",
                      [](TAppSettings&) -> QString& { return MacroSettings().gsMacroLastUsed; }),
        CV_S("Tools", DiffPath, sfPortable),
        CV_S("Tools", AIEngine),
        CV_I("Tools", AICreditsLeft),
        CV_B("Tools", AIShowPreview),
        CV_B("Tools", AIPreviewPreferDiff),
        CV_S("Tools", AIUserContext, sfLineBreaks),
        CV_B("Tools", AIRememberAddFileSelection),
        CV_B("Tools", AIEnableTools),
        CV_I("Tools", AIToolsReadPermission),
        CV_I("Tools", AIToolsWritePermission),
        CV_I("Tools", AIToolsSearchPermission),
        CV_I("Tools", AIToolsBrowsePermission),
        CV_S("Tools", AICurrentConversationFile),
        CV_S("Tools", AccountUsername),
        CV_S("Tools", AccountPassword, sfScrambled),
        CV_S("Tools", AccountToken, sfScrambled),
        CV_B("Tools", AutoLoginIfLoggedOut),
        CV_S("Tools", AIServiceAddress),
        CV_S("Tools", AccountServiceAddress),

        CV_I("Files", OnChanged),
        CV_I("Files", TextFormat),
        CV_I("Files", DefaultEncoding),
        CV_B("Files", AnsiUtf8),
        CV_B("Files", Backups),
        CV_S("Files", BackupDir),
        CV_B("Files", CrashRecovery),

        CV_S("Files\\Types", Associations),
    };
}

#undef CV_B
#undef CV_I
#undef CV_S
#undef CV_COLOR
#undef CV_COLORS

// Every kind of line break is stored as "|||": a break inside a value would end its line in
// the store's file and lose the rest.
QString EncodeLineBreaks(QString Text) {
    // The pair is replaced before the single characters; otherwise one Windows line break would
    // turn into two marks.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("|||"));
    Text.replace(u'\n', QStringLiteral("|||"));
    Text.replace(u'\r', QStringLiteral("|||"));
    return Text;
}

QString DecodeLineBreaks(QString Text) {
    // Values come back with "\r\n" whichever kind of break they were saved with.
    return Text.replace(QStringLiteral("|||"), QStringLiteral("\r\n"));
}

// Undoes the steps of SettingStoredText in the opposite order: scrambling was applied last, so it
// is removed first. ScrambleText serves both directions.
QString DecodeStored(const TSettingDescriptor& D, QString Text) {
    if (D.Flags & sfScrambled)
        Text = ScrambleText(Text);
    if (D.Flags & sfLineBreaks)
        Text = DecodeLineBreaks(Text);
    if (D.Flags & sfPortable)
        Text = PathFromPortable(Text);
    return Text;
}

// Expects D's sub-key to be open in Store and set as the loading sub-key. A Boolean or number that
// is missing or unreadable leaves the member as it was.
void LoadValue(TRegistryAPI& Store, const TSettingDescriptor& D, TAppSettings& S) {
    const QString Name = QString::fromLatin1(D.Name);
    switch (D.Type) {
    case TSettingType::Bool:
        ReadBoolIfExists(Store, D.BoolRef(S), Name);
        break;
    case TSettingType::Int:
        ReadIntIfExists(Store, D.IntRef(S), Name);
        break;
    case TSettingType::String:
        if (D.Flags & sfScrambled) {
            // An account's password: in the keyring where one runs (the value then only marks
            // it), else scrambled in the file.
            if ((D.Flags & sfReadMissing) || Store.ValueExists(Name) ||
                Store.ValueExists(SecretMarkerName(Name)))
                D.StringRef(S) =
                    ReadSecret(Store, SettingsKeyPath(QString::fromLatin1(D.SubKey)), Name);
        } else if ((D.Flags & sfReadMissing) || Store.ValueExists(Name)) {
            // With sfReadMissing the member is assigned even when the value is absent, so its
            // earlier content is lost; without the flag an absent value keeps the default.
            D.StringRef(S) = DecodeStored(D, Store.ReadString(Name));
        }
        break;
    }
}

// Expects D's sub-key to be open in Store. The text is made first because the guard compares it
// with what the variable held when unreadable text was found.
void SaveValue(TRegistryAPI& Store, const TSettingDescriptor& D, TAppSettings& S) {
    const QString Text = SettingStoredText(D, S);
    if (!ShouldWriteSetting(D.Path(), Text))
        return;
    const QString Name = QString::fromLatin1(D.Name);
    switch (D.Type) {
    case TSettingType::Bool:
        Store.WriteBool(Name, D.BoolRef(S));
        break;
    case TSettingType::Int:
        Store.WriteInteger(Name, D.IntRef(S));
        break;
    case TSettingType::String:
        // WriteSecret receives the member itself, not the already scrambled Text, which in this
        // case only served the guard above.
        if (D.Flags & sfScrambled)
            WriteSecret(Store, SettingsKeyPath(QString::fromLatin1(D.SubKey)), Name, D.StringRef(S),
                        D.Path());
        else
            Store.WriteString(Name, Text);
        break;
    }
}

// The loading sub-key is set together with the opening, even when the key does not exist, so that
// later notes about bad values carry the right path.
bool OpenSubKey(TRegistryAPI& Store, const QString& SubKey, bool CanCreate) {
    SetLoadingSubKey(SubKey);
    return Store.OpenKey(SettingsKeyPath(SubKey), CanCreate);
}

// Integer and Boolean writes that leave an unreadable stored text alone.
void WriteIntChecked(TRegistryAPI& Store, const QString& SubKey, const QString& Name, int Value) {
    // The number is formatted as in ReadIntIfExists, which makes the comparison with the kept text
    // exact.
    if (ShouldWriteSetting(SubKey + u'\\' + Name, QString::number(Value)))
        Store.WriteInteger(Name, Value);
}

void WriteBoolChecked(TRegistryAPI& Store, const QString& SubKey, const QString& Name, bool Value) {
    if (ShouldWriteSetting(SubKey + u'\\' + Name, BoolText(Value)))
        Store.WriteBool(Name, Value);
}

// The major version is part of the name, for example "VersionRun7" for 7, so each major version
// keeps its own record.
QString VersionRunName() {
    return QStringLiteral("VersionRun") + QString::number(GetMajorVersion());
}

// A position at or beyond the desktop's far edge would put the window out of reach.
void KeepOnDesktop(TFormPlacement& P, const TDesktopMetrics& M) {
    // On a desktop 1080 high, a top of 1075 or more goes back to 20 and 1074 stays. Negative
    // positions are not changed.
    if (P.Top >= M.Desktop.height() - 5)
        P.Top = 20;
    if (P.Left >= M.Desktop.width() - 5)
        P.Left = 20;
}

void LoadMainWindowPlacement(TRegistryAPI& Store, const TDesktopMetrics& M) {
    TFormPlacement& P = MainWindowPlacement;
    // Defaults go in first, so that a record with some values missing is completed by them.
    SetDefaultPlacement(P, M);
    ReadIntIfExists(Store, P.Top, QStringLiteral("Top"));
    ReadIntIfExists(Store, P.Left, QStringLiteral("Left"));
    ReadIntIfExists(Store, P.Height, QStringLiteral("Height"));
    ReadIntIfExists(Store, P.Width, QStringLiteral("Width"));
    KeepOnDesktop(P, M);
    // Only a stored true changes the state the window starts in.
    bool Maximized = false;
    if (ReadBoolIfExists(Store, Maximized, QStringLiteral("Maximized")) && Maximized)
        P.Maximized = true;
    // Valid even when no value was stored: the defaults are usable, and the next save writes them.
    P.Valid = true;
}

void LoadPlacement(TRegistryAPI& Store, const QString& Prefix, TFormPlacement& P,
                   const TDesktopMetrics& M) {
    // Cleared first, so that a record from an earlier load does not survive when the store has
    // none; the caller then sees Valid false.
    P = TFormPlacement();
    // "Top" stands for the whole record: without it the other values are not read.
    if (!Store.ValueExists(Prefix + QStringLiteral("Top")))
        return;
    SetDefaultPlacement(P, M);
    ReadIntIfExists(Store, P.Top, Prefix + QStringLiteral("Top"));
    ReadIntIfExists(Store, P.Left, Prefix + QStringLiteral("Left"));
    ReadIntIfExists(Store, P.Height, Prefix + QStringLiteral("Height"));
    ReadIntIfExists(Store, P.Width, Prefix + QStringLiteral("Width"));
    KeepOnDesktop(P, M);
    ReadBoolIfExists(Store, P.Maximized, Prefix + QStringLiteral("Maximized"));
    P.Valid = true;
}

void SavePlacement(TRegistryAPI& Store, const QString& Prefix, const TFormPlacement& P,
                   int MinHeight, int MinWidth, bool WithMaximized) {
    const QString Sub = QStringLiteral("General");
    // Writes into the key that is open, so the caller must have opened "General"; Sub only builds
    // the path for the guard. An empty Prefix means the main window.
    WriteIntChecked(Store, Sub, Prefix + QStringLiteral("Top"), P.Top);
    WriteIntChecked(Store, Sub, Prefix + QStringLiteral("Left"), P.Left);
    // A collapsed size is not worth keeping: the stored one stays.
    if (P.Height > MinHeight && P.Width > MinWidth) {
        // Height and width are stored together or not at all. With the main window's limits of 400
        // and 500, a window 390 high and 900 wide leaves both stored values as they are.
        WriteIntChecked(Store, Sub, Prefix + QStringLiteral("Height"), P.Height);
        WriteIntChecked(Store, Sub, Prefix + QStringLiteral("Width"), P.Width);
    }
    if (WithMaximized)
        WriteBoolChecked(Store, Sub, Prefix + QStringLiteral("Maximized"), P.Maximized);
}

bool InSpecList(const QStringList& List, const QString& Name) {
    // An empty list accepts every name, so a stored choice is not thrown away when no
    // specifications have been listed.
    return List.isEmpty() || List.contains(Name, Qt::CaseInsensitive);
}

} // namespace

void CheckAIEngine(QString& Engine) {
    static const std::pair<const char*, const char*> Renames[] = {
        {"OpenAI GPT-6 Astra", "OpenAI GPT Astra"}, {"OpenAI GPT-5 Sol", "OpenAI GPT Sol"},
        {"OpenAI GPT-5 Terra", "OpenAI GPT Terra"}, {"OpenAI GPT-5 Luna", "OpenAI GPT Luna"},
        {"OpenAI GPT-5", "OpenAI GPT Terra"},       {"Claude Sonnet", "Claude Sonnet thinking"},
    };
    // Names are compared whole, so the short old name does not catch the longer ones that begin
    // with it. This has to come before the list check, which would send a renamed engine to the
    // fallback.
    for (const auto& [From, To] : Renames)
        if (Engine == QLatin1String(From))
            Engine = QString::fromLatin1(To);
    // These two are accepted without standing in the list.
    if (Engine == QLatin1String("Claude Code") || Engine == QLatin1String("OpenAI Codex"))
        return;
    // A whole line of the list, not a part of one: "GPT" names no engine.
    const QStringList listed =
        AIModelListText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // Emptiness is tested separately because a list that ends in a line break splits into a last
    // empty piece, which would make an empty engine count as listed.
    if (Engine.isEmpty() || !listed.contains(Engine))
        Engine = QStringLiteral("OpenAI GPT Luna");
}

namespace {

// What the load does after a sub-key's table rows; Opened tells whether the key was there.
void AfterSubKey(TRegistryAPI& Store, const QString& SubKey, bool Opened, bool& PhpExeStored) {
    // Runs for sub-keys that were not there too, so the corrections also apply to plain defaults.
    // The sub-key must still be the open one, since some branches ask Store about its values.
    TAppSettings& S = AppSettings;
    if (SubKey == QLatin1String("Settings")) {
        // The two modes exclude each other; when both are stored as on, CodeCollapse wins.
        S.CodeCollapse2 = S.CodeCollapse2 && !S.CodeCollapse;
    } else if (SubKey == QLatin1String("Colors") || SubKey == QLatin1String("ColorsDark")) {
        TGeneralColors& Set = SubKey == QLatin1String("Colors") ? S.Colors : S.ColorsDark;
        // Older settings had no colour of their own for the indent guides.
        if (Opened && !Store.ValueExists(QStringLiteral("IndentLineColor")))
            Set.IndentLineColor = Set.FmtMarkColor;
    } else if (SubKey == QLatin1String("HTML")) {
        if (!InSpecList(HTMLSpecList, S.HTMLSpec))
            S.HTMLSpec = QStringLiteral("HTML 5");
    } else if (SubKey == QLatin1String("CSS")) {
        if (!InSpecList(CSSSpecList, S.CSSSpec))
            S.CSSSpec = QStringLiteral("CSS Actual");
        if (S.RuleFormat > 2)
            S.RuleFormat = 2;
    } else if (SubKey == QLatin1String("PHP")) {
        // Asks for the value's presence, not its content: a path stored as empty counts as stored,
        // and the load then does not fill in the shared one.
        PhpExeStored = Opened && Store.ValueExists(QStringLiteral("PHPExe"));
    } else if (SubKey == QLatin1String("Tools")) {
        // Keeps the low byte only: a stored 258 becomes 2.
        S.PreviewBrowser &= 0xFF;
        // A new profile too: its engine is the one the program uses and the Preferences show,
        // where an empty one would show the list's first and leave the requests with none.
        CheckAIEngine(S.AIEngine);
    } else if (SubKey == QLatin1String("Files")) {
        // 3 is UTF-16, which the Preferences offer: it must survive a restart.
        if (S.DefaultEncoding < 0 || S.DefaultEncoding > 3)
            S.DefaultEncoding = 0;
    }
}

bool FontInstalled(const QString& Name) {
    // An empty name counts as not installed, so CheckFontName replaces it.
    if (Name.isEmpty())
        return false;
    // Without a GUI application there is no font database to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    return QFontDatabase::families().contains(Name, Qt::CaseInsensitive);
}

void CheckFontName(QString& Name) {
    if (FontInstalled(Name))
        return;
    // The last choice is not checked for itself; it is used whenever neither the wanted font nor
    // the first substitute is installed.
    Name = FontInstalled(QStringLiteral("Courier New")) ? QStringLiteral("Courier New")
                                                        : QStringLiteral("Liberation Mono");
}

void LoadFileTypes(TRegistryAPI& Store) {
    // Each group's list is stored under the group's name. Without the key, or for a group without
    // a value, the built-in list stays; a list stored as empty empties the group.
    if (OpenSubKey(Store, QStringLiteral("Files\\Types"), false))
        for (TSupportedFileType& Group : FileTypeGroups)
            ReadStringIfExists(Store, Group.Extensions, Group.Name);

    // A new profile has LastVersionRun 0 and passes here too; the steps add only what is absent.
    // Once a save has recorded a build of 228 or later, a user who removes these extensions is not
    // overruled.
    if (LastVersionRun < 228)
        AddVueAndJsxExtensions();
    if (LastVersionRun < 269) {
        AddMarkdownAssociation();
        bool OpenChanged = false;
        bool SaveChanged = false;
        AddMarkdownDialogTypes(OpenDialogTypes, SaveDialogTypes, OpenChanged, SaveChanged);
        // A filter string is rebuilt only when its list changed, and must be then, or the dialog
        // would go on offering the old types.
        if (OpenChanged)
            OpenDialogFilter = BuildDialogFilter(OpenDialogTypes);
        if (SaveChanged)
            SaveDialogFilter = BuildDialogFilter(SaveDialogTypes);
    }
}

void LoadParserFiles(TRegistryAPI& Store) {
    if (!OpenSubKey(Store, QStringLiteral("Parsers"), false))
        return;
    // The same sub-key also holds highlighter styles. Only values named after a parser entry are
    // taken, and entries without one keep their file.
    for (TParserData& Entry : ParserDataTable)
        if (Store.ValueExists(Entry.ParserName))
            Entry.CustomParser = PathFromPortable(Store.ReadString(Entry.ParserName));
}
} // namespace

const std::vector<TSettingDescriptor>& SettingDescriptors() {
    // Built on the first call and kept, so references to the table stay valid until the program
    // ends.
    static const std::vector<TSettingDescriptor> Table = BuildDescriptors();
    return Table;
}

// The text a setting has in the store. SaveValue writes it for plain strings and uses it for every
// type as the measure of whether a value changed.
QString SettingStoredText(const TSettingDescriptor& D, TAppSettings& Settings) {
    switch (D.Type) {
    case TSettingType::Bool:
        return BoolText(D.BoolRef(Settings));
    case TSettingType::Int:
        return QString::number(D.IntRef(Settings));
    case TSettingType::String:
        break;
    }
    QString Text = D.StringRef(Settings);
    // The order is fixed: path and line breaks are converted while the text is still readable, and
    // scrambling comes last. DecodeStored relies on it.
    if (D.Flags & sfPortable)
        Text = PathToPortable(Text);
    if (D.Flags & sfLineBreaks)
        Text = EncodeLineBreaks(Text);
    if (D.Flags & sfScrambled)
        Text = ScrambleText(Text);
    return Text;
}

// ---------------------------------------------------------------------------------------------
// Load and save.

void LoadGlobalSettings() {
    ForgetBadValuesOfLoad();
    TAppSettings& S = AppSettings;
    // Stays in force only when the "Settings" key is missing, because the row for TempDir is read
    // even without a stored value.
    S.TempDir = GetTempDir();
    // Declared outside the block because it is needed after the store has been closed.
    bool PhpExeStored = false;
    {
        TRegistryAPI Store(PortableMode);
        Store.SetRootKey(HKEY_CURRENT_USER);
        const TDesktopMetrics M = CurrentDesktopMetrics();

        if (OpenSubKey(Store, QStringLiteral("General"), false)) {
            LoadMainWindowPlacement(Store, M);
            LoadPlacement(Store, QStringLiteral("AIAddFile"), AIAddFilePlacement, M);
            LoadPlacement(Store, QStringLiteral("AIPreview"), AIPreviewPlacement, M);
            ReadIntIfExists(Store, LastVersionRun, VersionRunName());
        } else {
            // Without the key, earlier records of these two windows must not pass for stored ones.
            AIAddFilePlacement = TFormPlacement();
            AIPreviewPlacement = TFormPlacement();
        }
        FirstRunOfVersion = LastVersionRun == 0;

        QString SubKey;
        bool Opened = false;
        // Walks the rows in table order. At each change of sub-key the previous one is corrected
        // while it is still open, and only then is the next one opened; the other way round,
        // AfterSubKey would look for its values in the wrong key. SubKey is empty for the first
        // row, so nothing is corrected then.
        for (const TSettingDescriptor& D : SettingDescriptors()) {
            const QString Sub = QString::fromLatin1(D.SubKey);
            if (Sub != SubKey) {
                if (!SubKey.isEmpty())
                    AfterSubKey(Store, SubKey, Opened, PhpExeStored);
                // Happens once, when the rows leave "General", and before the next sub-key is
                // opened.
                if (SubKey == QLatin1String("General"))
                    MigrateJsParserStyles();
                SubKey = Sub;
                Opened = OpenSubKey(Store, SubKey, false);
                // An existing "Settings" key without "TempDir" means the system's folder.
            }
            // Rows of a missing key are skipped altogether, so even those marked sfReadMissing
            // keep their defaults.
            if (Opened)
                LoadValue(Store, D, S);
        }
        // The loop corrects a sub-key only when another follows, so the last one gets its turn
        // here.
        AfterSubKey(Store, SubKey, Opened, PhpExeStored);
        // Needs both colour sets loaded and the indent guide colour settled, as the active colours
        // are a copy.
        SetGeneralColorsDarkOrLight();

        if (OpenSubKey(Store, QStringLiteral("Font"), false)) {
            S.FontName = Store.ReadString(QStringLiteral("Name"));
            ReadIntIfExists(Store, S.FontSize, QStringLiteral("Size"));
            // Tells whether a name and a usable size were stored. It is decided before
            // CheckFontName, which may put another font in place of the stored one.
            S.FontStored = !S.FontName.isEmpty() && S.FontSize > 0;
        }
        // Stands outside the key's block, so the default font of a new profile is checked as well.
        CheckFontName(S.FontName);

        // Has to follow the table: the Markdown step extends Associations, and the table's row for
        // it would overwrite the addition.
        LoadFileTypes(Store);
        LoadParserFiles(Store);
        SetLoadingSubKey(QString());
    }

    // A path that was stored is never replaced. Otherwise the shared interpreter is used, and the
    // web server is switched on with it whatever was loaded for it.
    if (!PhpExeStored && HasPhpExecutables()) {
        S.PHPExe = SharedPhpFolder() + QStringLiteral("php");
        S.UseWebServer = true;
    }
    // The search is made only when a path is missing, and its results go only into the empty ones:
    // paths the user has stored stay.
    if (S.IExplore.isEmpty() || S.FireFox.isEmpty() || S.Opera.isEmpty() || S.Chrome.isEmpty() ||
        S.Edge.isEmpty()) {
        QString IE, FF, Op, Ed, Ch;
        FindBrowserPaths(IE, FF, Op, true, Ed, Ch);
        for (auto [Path, Found] : {std::pair<QString*, const QString*>{&S.IExplore, &IE},
                                   {&S.FireFox, &FF},
                                   {&S.Opera, &Op},
                                   {&S.Chrome, &Ch},
                                   {&S.Edge, &Ed}})
            if (Path->isEmpty())
                *Path = *Found;
    }
}

void SaveGlobalSettings() {
    TAppSettings& S = AppSettings;
    {
        TRegistryAPI Store(PortableMode);
        Store.SetRootKey(HKEY_CURRENT_USER);

        // Creates the key when needed. SavePlacement and the version number below write into
        // whichever key is open.
        OpenSubKey(Store, QStringLiteral("General"), true);
        // The record holds the normal rectangle also of a maximised window. A record the main
        // window never filled holds no position to keep.
        if (MainWindowPlacement.Valid)
            SavePlacement(Store, QString(), MainWindowPlacement, 400, 500, true);
        // Written at every save, even when no window record is; the next load then no longer
        // counts as the first run of this major version.
        Store.WriteInteger(VersionRunName(), GetBuildNumber());
        for (const TFormPlacement* P : {&AIAddFilePlacement, &AIPreviewPlacement})
            if (P->Valid)
                SavePlacement(Store,
                              P == &AIAddFilePlacement ? QStringLiteral("AIAddFile")
                                                       : QStringLiteral("AIPreview"),
                              *P, 40, 50, true);

        // Starts as "General" because that key is still open, so the first rows are written
        // without opening it again.
        QString SubKey = QStringLiteral("General");
        for (const TSettingDescriptor& D : SettingDescriptors()) {
            const QString Sub = QString::fromLatin1(D.SubKey);
            if (Sub != SubKey) {
                SubKey = Sub;
                OpenSubKey(Store, SubKey, true);
            }
            SaveValue(Store, D, S);
        }

        OpenSubKey(Store, QStringLiteral("Font"), true);
        // The size can be unreadable in the store and goes through the guard; the name is plain
        // text, which has no unreadable form, and is written directly.
        WriteIntChecked(Store, QStringLiteral("Font"), QStringLiteral("Size"), S.FontSize);
        Store.WriteString(QStringLiteral("Name"), S.FontName);

        // The table's last rows used this key too, but "Font" was opened in between, so it has to
        // be opened again.
        OpenSubKey(Store, QStringLiteral("Files\\Types"), true);
        for (const TSupportedFileType& Group : FileTypeGroups)
            Store.WriteString(Group.Name, Group.Extensions);
        SetLoadingSubKey(QString());
    }

    // Runs after the block has ended and its store object is gone; the parser files then get a
    // store of their own.
    SaveParserStyles();

    TRegistryAPI Store(PortableMode);
    Store.SetRootKey(HKEY_CURRENT_USER);
    Store.OpenKey(SettingsKeyPath(QStringLiteral("Parsers")), true);
    // Entries without a replacement file are written too, as empty text, so that a file the user
    // removed does not come back at the next load.
    for (const TParserData& Entry : ParserDataTable)
        Store.WriteString(Entry.ParserName, PathToPortable(Entry.CustomParser));
}

// Fetches just the two values needed before the full load, which reads them again. Without a
// "General" key both keep their defaults.
void ReadStartupSettings() {
    TRegistryAPI Store(PortableMode);
    Store.SetRootKey(HKEY_CURRENT_USER);
    if (OpenSubKey(Store, QStringLiteral("General"), false)) {
        ReadBoolIfExists(Store, AppSettings.HideSplashScreen, QStringLiteral("HideSplashScreen"));
        ReadStringIfExists(Store, AppSettings.InterfaceLanguage,
                           QStringLiteral("InterfaceLanguage"));
    }
    SetLoadingSubKey(QString());
}

// Writes this one value without a full save, so other unsaved changes stay in memory. The table's
// row for it has no flags, so the text is the same as SaveGlobalSettings would write.
void SaveCurrentConversationFile() {
    TRegistryAPI Store(PortableMode);
    Store.SetRootKey(HKEY_CURRENT_USER);
    if (Store.OpenKey(SettingsKeyPath(QStringLiteral("Tools")), true))
        Store.WriteString(QStringLiteral("AICurrentConversationFile"),
                          AppSettings.AICurrentConversationFile);
}

// Puts the settings back to their state before any load. FileTypeGroups, ParserDataTable and
// DesktopMetricsProvider are not touched, so the extension lists keep what the last load put
// there.
void ResetGlobalSettings() {
    AppSettings = TAppSettings();
    // This name is a setting of the table but lives outside AppSettings, so the assignment above
    // does not reach it.
    MacroSettings().gsMacroLastUsed.clear();
    MainWindowPlacement = TFormPlacement();
    AIAddFilePlacement = TFormPlacement();
    AIPreviewPlacement = TFormPlacement();
    FirstRunOfVersion = false;
    LastVersionRun = 0;
    DarkInterfaceActive = false;
    GeneralColors = TGeneralColors();
    OpenDialogTypes.clear();
    SaveDialogTypes.clear();
    OpenDialogFilter.clear();
    SaveDialogFilter.clear();
    HTMLSpecList.clear();
    CSSSpecList.clear();
    AIModelListText = BuiltInAIModelList;
    gBadValues.clear();
    gBadKept.clear();
    gLoadingSubKey.clear();
}

// ---------------------------------------------------------------------------------------------
// Migrations.

namespace {
// The result points into the list and is good only until groups are added or removed. The name
// must match exactly, including case.
TSupportedFileType* GroupNamed(const QString& Name) {
    for (TSupportedFileType& Group : FileTypeGroups)
        if (Group.Name == Name)
            return &Group;
    return nullptr;
}

QString EntryName(const QString& Line) {
    // Cut at the first "=", so a value may contain further ones. A line without any is all name
    // and has an empty value.
    const qsizetype Eq = Line.indexOf(u'=');
    return Eq < 0 ? Line : Line.left(Eq);
}

QString EntryValue(const QString& Line) {
    const qsizetype Eq = Line.indexOf(u'=');
    return Eq < 0 ? QString() : Line.mid(Eq + 1);
}

bool HasEntryNamed(const QStringList& List, const QString& Name) {
    return std::any_of(List.begin(), List.end(),
                       [&](const QString& Line) { return EntryName(Line) == Name; });
}

// Before the first entry whose value is exactly "*.txt", or at the end.
void InsertBeforeText(QStringList& List, const QString& Line) {
    for (qsizetype i = 0; i < List.size(); ++i)
        if (EntryValue(List[i]) == QLatin1String("*.txt")) {
            List.insert(i, Line);
            return;
        }
    List.append(Line);
}
} // namespace

// Each extension is looked for before it is added, so a second call changes nothing. For a list
// that was emptied this leaves a leading comma, which FileMatchesExtensions skips as an empty
// item.
void AddVueAndJsxExtensions() {
    if (TSupportedFileType* Html = GroupNamed(QStringLiteral("HTML")))
        if (!Html->Extensions.contains(QLatin1String("vue")))
            Html->Extensions += QStringLiteral(",vue");
    if (TSupportedFileType* Js = GroupNamed(QStringLiteral("JavaScript")))
        if (!Js->Extensions.contains(QLatin1String("jsx")))
            Js->Extensions += QStringLiteral(",jsx");
}

void AddMarkdownAssociation() {
    QString& A = AppSettings.Associations;
    if (A.contains(QLatin1String(",md")) || A.contains(QLatin1String("md,")) ||
        A == QLatin1String("md"))
        return;
    // An empty list becomes "md" without a leading comma; "htm,css" becomes "htm,css,md".
    A = A.isEmpty() ? QStringLiteral("md") : A + QStringLiteral(",md");
}

void AddMarkdownDialogTypes(QStringList& OpenTypes, QStringList& SaveTypes, bool& OpenChanged,
                            bool& SaveChanged) {
    OpenChanged = false;
    SaveChanged = false;
    const QString OpenName =
        QStringLiteral("Markdown documents (*.md;*.markdown;*.mdown;*.mkd;*.mkdn)");
    // The caption is compared whole, so running this on lists that already have the entry adds no
    // second one and leaves the flag false.
    if (!HasEntryNamed(OpenTypes, OpenName)) {
        InsertBeforeText(OpenTypes,
                         OpenName + QStringLiteral("=*.md;*.markdown;*.mdown;*.mkd;*.mkdn"));
        OpenChanged = true;
    }
    // Looks for the combined entry, known by holding web page, style sheet and script patterns
    // together. The Markdown entry just inserted lacks these and is passed over.
    for (QString& Line : OpenTypes) {
        const QString Value = EntryValue(Line);
        if (!(Value.contains(QLatin1String("*.htm")) && Value.contains(QLatin1String("*.css")) &&
              Value.contains(QLatin1String("*.js"))))
            continue;
        if (!Value.contains(QLatin1String("*.md"))) {
            QString NewValue = Value;
            const qsizetype Txt = NewValue.indexOf(QLatin1String("*.txt"));
            // The new patterns follow the text pattern, whose 5 characters are replaced:
            // "*.js;*.txt;*.xml" becomes "*.js;*.txt;*.md;*.markdown;*.mdown;*.mkd;*.mkdn;*.xml".
            // Without a text pattern they go to the end.
            if (Txt >= 0)
                NewValue.replace(Txt, 5,
                                 QStringLiteral("*.txt;*.md;*.markdown;*.mdown;*.mkd;*.mkdn"));
            else
                NewValue += QStringLiteral(";*.md;*.markdown;*.mdown;*.mkd;*.mkdn");
            // The caption is kept, so code that finds the entry by its name still does.
            Line = EntryName(Line) + u'=' + NewValue;
            OpenChanged = true;
        }
        // Only the first combined entry is considered, also when it already had the Markdown
        // pattern.
        break;
    }
    const QString SaveName = QStringLiteral("Markdown document (*.md)");
    // The save list gets its own entry only; its other lines are not extended, and its flag is
    // independent of the open list's.
    if (!HasEntryNamed(SaveTypes, SaveName)) {
        InsertBeforeText(SaveTypes, SaveName + QStringLiteral("=*.md"));
        SaveChanged = true;
    }
}
