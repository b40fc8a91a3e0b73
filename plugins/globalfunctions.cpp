#include "plugins/globalfunctions.h"

#include "commands/shellexecute.h"
#include "commands/userprompts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"
#include "shell/larkwell.h"
#include "tools/phptools.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

int CommandProgressDelayMs = 500;

namespace {

// ---- enumerations -------------------------------------------------------------------------------

struct TScriptEnumeration {
    const char* Name;
    const char* Values;
};

// The values count from 0 in the order given. The code types are numbered as the program
// numbers them (C# 10, Twig 11), and the document types include Markdown (23).
const TScriptEnumeration ScriptEnumerations[] = {
    {"TDocType", "dtDefault, dtHTML, dtXML, dtCSS, dtJScript, dtVBScript, dtPerl, dtText, dtWML, "
                 "dtPHP, dtASP, dtSQL, dtRuby, dtERuby, dtASPX, dtCS, dtSmarty, dtPython, "
                 "dtApache, dtSass, dtLess, dtTwig, dtSVG, dtMarkdown"},
    {"TCodeType", "ltDefault, ltHTML, ltXML, ltCSS, ltJScript, ltWML, ltPHP, ltASP, ltRuby, "
                  "ltSmarty, ltCS, ltTwig"},
    {"TPhpItemType", "pitInclude, pitRequire, pitClass, pitFunction, pitVariable, pitProperty, "
                     "pitConstant, pitSourceTextItem"},
    {"TPhpItemScope", "pscUnknown, pscPrivate, pscPublic, pscProtected, pscAbstract, pscFinal, "
                      "pscTrait"},
    {"TMyEncoding", "enAnsi, enUtf8, enUtf8NoBom, enUcs2"},
    // Sets: their element names numbered the same way.
    {"TStyleElements", "seFont, seClient, seBorder"},
    {"TLMDPanelBtnKinds", "pbMenu, pbPin, pbMaximize, pbClose"},
};

// ---- file names ---------------------------------------------------------------------------------

// Where the folder part of Path ends (the index of its last separator), -1 without one. A
// remote name also parts at "\" and "|".
qsizetype LastSeparator(const QString& Path) {
    qsizetype at = Path.lastIndexOf(u'/');
    if (IsFtpPath(Path))
        at = std::max({at, Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'|')});
    return at;
}

// ---- running commands ---------------------------------------------------------------------------

// Runs Work (a blocking capture given the cancel flag) on a thread of its own while the window
// goes on: it repaints, and a progress window with Cancel comes up once the command takes longer
// than a moment. The wait is the person's time, not the script's. The script's call returns
// when the command has ended, been cancelled or passed its time limit.
int RunCommandWaiting(const QString& Caption,
                      const std::function<int(const std::atomic<bool>&)>& Work) {
    std::atomic<bool> cancel{false};
    std::atomic<int> result{ccrStartFailed};
    const TScriptWait wait;
    QEventLoop loop;
    std::thread worker([&] {
        result = Work(cancel);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QProgressDialog progress(QStringLiteral("Waiting for the command to finish..."),
                             QStringLiteral("Cancel"), 0, 0, QApplication::activeWindow());
    progress.setWindowTitle(Caption);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(INT_MAX);
    progress.reset();
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
    QTimer::singleShot(CommandProgressDelayMs, &progress, [&progress] { progress.show(); });
    loop.exec();
    worker.join();
    return result;
}

// The separator a locale's format uses between its fields: the first character that is no
// field letter (a blank too: "d MMM yyyy"); Fallback when there is none.
QString FormatSeparator(const QString& Format, const QString& Fields, const QString& Fallback) {
    for (QChar c : Format)
        if (!Fields.contains(c) && c != u'\'')
            return QString(c);
    return Fallback;
}

// Whether a command ran: started and not cancelled by the person.
bool Ran(int Result) {
    return Result != ccrStartFailed && Result != ccrCancelled;
}

} // namespace

// ---- the functions ------------------------------------------------------------------------------

TScriptGlobalFunctions::TScriptGlobalFunctions(TPluginScript& PS) : QObject(&PS), FPS(PS) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

QStringList TScriptGlobalFunctions::Names() {
    return {QStringLiteral("RegexReplace"),
            QStringLiteral("RegexMatch"),
            QStringLiteral("RegexMatchAll"),
            QStringLiteral("Replace"),
            QStringLiteral("LoadFileToBitmap"),
            QStringLiteral("Alert"),
            QStringLiteral("Prompt"),
            QStringLiteral("Confirm"),
            QStringLiteral("ExecuteFile"),
            QStringLiteral("ExecuteCommand"),
            QStringLiteral("ExecuteCommandAnsi"),
            QStringLiteral("CheckIsPhpAvailable"),
            QStringLiteral("ExecutePhpScript"),
            QStringLiteral("BrowseForFolder"),
            QStringLiteral("ExtractFileName"),
            QStringLiteral("ExtractFileExt"),
            QStringLiteral("ExtractFilePath"),
            QStringLiteral("FileExists"),
            QStringLiteral("DirectoryExists"),
            QStringLiteral("_t"),
            QStringLiteral("_v"),
            QStringLiteral("IsNull"),
            QStringLiteral("DateSeparator"),
            QStringLiteral("TimeSeparator"),
            QStringLiteral("ShortDateFormat"),
            QStringLiteral("LongTimeFormat"),
            QStringLiteral("CustomSortStringList"),
            QStringLiteral("SaveStringToFile"),
            QStringLiteral("LoadStringFromFile"),
            QStringLiteral("LoadStringFromFileDetectEncoding")};
}

QJSEngine& TScriptGlobalFunctions::Engine() const {
    return FPS.Engine();
}

namespace {

// The most characters a text function hands back to a script, and the most matches RegexMatchAll
// lists: a short call on a long text must not ask for gigabytes (a replacement a thousand times
// longer than what it replaces, a pattern that matches at every character).
constexpr qsizetype ScriptTextLimit = qsizetype(1) << 27;
constexpr qsizetype ScriptMatchLimit = 1000000;

QString TooLong(const char* Function, qsizetype Length) {
    return QStringLiteral("%1: the result would be longer than %2 characters (%3 or more)")
        .arg(QLatin1String(Function))
        .arg(ScriptTextLimit)
        .arg(Length);
}

} // namespace

QString TScriptGlobalFunctions::RegexReplace(const QString& s, const QString& RegEx,
                                             const QString& Replacement, bool IgnoreCase) {
    try {
        if (s.isEmpty() || RegEx.isEmpty())
            return ::RegExReplace(s, RegEx, Replacement, IgnoreCase);
        // The result's length first, without building it.
        const TPcreRegEx pattern(RegEx, IgnoreCase);
        qsizetype length = s.size();
        pattern.ForEachMatch(s, 0, [&](const TRegExMatch& M) {
            length += pattern.Expand(Replacement, s, M).size() - (M.End() - M.Start());
            return length <= ScriptTextLimit;
        });
        if (length > ScriptTextLimit) {
            Engine().throwError(QJSValue::RangeError, TooLong("RegexReplace", length));
            return QString();
        }
        return pattern.Replace(s, Replacement);
    } catch (const ERegExError& e) {
        Engine().throwError(QJSValue::SyntaxError, e.Message());
        return QString();
    }
}

QString TScriptGlobalFunctions::RegexMatch(const QString& s, const QString& RegEx,
                                           bool IgnoreCase) {
    try {
        return RegExMatchText(s, RegEx, IgnoreCase);
    } catch (const ERegExError& e) {
        Engine().throwError(QJSValue::SyntaxError, e.Message());
        return QString();
    }
}

QJSValue TScriptGlobalFunctions::RegexMatchAll(const QString& s, const QString& RegEx,
                                               bool IgnoreCase, const QJSValue& Matches,
                                               const QJSValue& Positions) {
    QList<QStringList> groups;
    QList<QList<int>> offsets;
    try {
        // As RegExMatchAll, stopping once the matches or their texts pass the limits.
        const TPcreRegEx pattern(RegEx, IgnoreCase);
        qsizetype characters = 0;
        bool tooMany = false;
        pattern.ForEachMatch(s, 0, [&](const TRegExMatch& M) {
            QStringList texts;
            QList<int> places;
            for (int g = 0; g < M.GroupCount(); ++g) {
                characters += M.Matched(g) ? M.End(g) - M.Start(g) : 0;
                texts << M.Text(s, g);
                places << (M.Matched(g) ? int(M.Start(g)) + 1 : 0);
                if (characters > ScriptTextLimit)
                    break;
            }
            groups << texts;
            offsets << places;
            tooMany = groups.size() > ScriptMatchLimit || characters > ScriptTextLimit;
            return !tooMany;
        });
        if (tooMany) {
            Engine().throwError(
                QJSValue::RangeError,
                QStringLiteral("RegexMatchAll: more than %1 matches or %2 characters of matches")
                    .arg(ScriptMatchLimit)
                    .arg(ScriptTextLimit));
            return QJSValue();
        }
    } catch (const ERegExError& e) {
        Engine().throwError(QJSValue::SyntaxError, e.Message());
        return QJSValue();
    }
    QJSEngine& engine = Engine();
    if (groups.isEmpty())
        return VarResult(engine,
                         {{"Result", false}, {"Matches", Matches}, {"Positions", Positions}});
    // Every row as wide as the first match's.
    const int width = int(groups.constFirst().size());
    QJSValue matches = engine.newArray(uint(groups.size()));
    QJSValue positions = engine.newArray(uint(groups.size()));
    for (int i = 0; i < groups.size(); ++i) {
        QJSValue texts = engine.newArray(uint(width));
        QJSValue places = engine.newArray(uint(width));
        for (int j = 0; j < width; ++j) {
            texts.setProperty(quint32(j), groups[i].value(j));
            places.setProperty(quint32(j), offsets.value(i).value(j));
        }
        matches.setProperty(quint32(i), texts);
        positions.setProperty(quint32(i), places);
    }
    return VarResult(engine, {{"Result", true}, {"Matches", matches}, {"Positions", positions}});
}

QString TScriptGlobalFunctions::Replace(const QString& AText, const QString& AFromText,
                                        const QString& AToText) {
    // An empty text to look for occurs nowhere (QString would insert between every character).
    if (AFromText.isEmpty())
        return AText;
    if (AToText.size() > AFromText.size()) {
        const qsizetype length =
            AText.size() + AText.count(AFromText) * (AToText.size() - AFromText.size());
        if (length > ScriptTextLimit) {
            Engine().throwError(QJSValue::RangeError, TooLong("Replace", length));
            return QString();
        }
    }
    return QString(AText).replace(AFromText, AToText, Qt::CaseSensitive);
}

void TScriptGlobalFunctions::Alert(const QJSValue& s) {
    const TScriptWait wait;
    AskUser(FPS.PluginName, VariantToText(s.toVariant()), QMessageBox::Information,
            QMessageBox::Ok);
}

QString TScriptGlobalFunctions::Prompt(const QString& Question, const QJSValue& DefaultValue) {
    QString value = VariantToText(DefaultValue.toVariant());
    const TScriptWait wait;
    return InputValue(FPS.PluginName, Question, value) ? value : QString();
}

bool TScriptGlobalFunctions::Confirm(const QString& Message) {
    const TScriptWait wait;
    return AskUser(FPS.PluginName, Message, QMessageBox::Question,
                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TScriptGlobalFunctions::ExecuteFile(const QString& FileName, const QString& Parameters) {
    // The parameters are split as a shell splits them; no shell runs.
    ShellExecuteChecked(TLarkwell::MainForm(), FileName, QProcess::splitCommand(Parameters));
}

QJSValue TScriptGlobalFunctions::ExecuteCommand(const QString& Command) {
    QString output;
    // The plug-in's own command line, run by the shell as the plug-in wrote it.
    const int result = RunCommandWaiting(FPS.PluginName, [&](const std::atomic<bool>& Cancel) {
        return RunConsoleCapture(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Command}, output,
                                 false, true, ConsoleCaptureTimeoutMs, &Cancel);
    });
    return VarResult(Engine(), {{"Result", Ran(result)}, {"OutputText", output}});
}

QJSValue TScriptGlobalFunctions::ExecuteCommandAnsi(const QString& Command) {
    QByteArray bytes;
    const int result = RunCommandWaiting(FPS.PluginName, [&](const std::atomic<bool>& Cancel) {
        return RunConsoleCaptureBytes(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Command},
                                      bytes, ConsoleCaptureTimeoutMs, &Cancel);
    });
    return VarResult(Engine(),
                     {{"Result", Ran(result)}, {"OutputText", EncodingFromCode(0)->Decode(bytes)}});
}

bool TScriptGlobalFunctions::CheckIsPhpAvailable() {
    return !AskForPhpExe();
}

QJSValue TScriptGlobalFunctions::ExecutePhpScript(const QString& PhpParameters,
                                                  const QString& ScriptName,
                                                  const QString& ScriptParameters) {
    const QString php = FoundPhpExe();
    QString output;
    bool started = false;
    if (!php.isEmpty()) {
        // An argument list, never a command line: the parameters are split as a shell would
        // split them, the script name stays one argument whatever it holds.
        QStringList arguments = QProcess::splitCommand(PhpParameters);
        if (!ScriptName.isEmpty())
            arguments << QStringLiteral("-f") << ScriptName;
        arguments << QProcess::splitCommand(ScriptParameters);
        started = Ran(RunCommandWaiting(FPS.PluginName, [&](const std::atomic<bool>& Cancel) {
            return RunConsoleCapture(php, arguments, output, false, true, ConsoleCaptureTimeoutMs,
                                     &Cancel);
        }));
    }
    return VarResult(Engine(), {{"Result", started}, {"OutputText", output}});
}

QJSValue TScriptGlobalFunctions::BrowseForFolder(const QString& initialFolder,
                                                 const QString& browseTitle,
                                                 bool mayCreateNewFolder) {
    QString folder = initialFolder;
    const TScriptWait wait;
    const bool chosen = ::BrowseForFolder(folder, browseTitle, mayCreateNewFolder);
    return VarResult(Engine(),
                     {{"Result", chosen}, {"initialFolder", chosen ? folder : initialFolder}});
}

QString TScriptGlobalFunctions::ExtractFileName(const QString& Path) {
    return DisplayFileName(Path);
}

QString TScriptGlobalFunctions::ExtractFileExt(const QString& Path) {
    const qsizetype dot = Path.lastIndexOf(u'.');
    return dot > LastSeparator(Path) ? Path.mid(dot) : QString();
}

QString TScriptGlobalFunctions::ExtractFilePath(const QString& Path) {
    return Path.left(LastSeparator(Path) + 1);
}

bool TScriptGlobalFunctions::FileExists(const QString& Path) {
    const QFileInfo info(Path);
    return !Path.isEmpty() && info.exists() && !info.isDir();
}

bool TScriptGlobalFunctions::DirectoryExists(const QString& Path) {
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

QString TScriptGlobalFunctions::_t(const QJSValue& v) {
    return VariantToText(v.toVariant());
}

QJSValue TScriptGlobalFunctions::_v(const QJSValue& v, const QJSValue& ind) {
    QJSValue element = v;
    const int count = ind.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        const int index = ind.property(quint32(i)).toInt();
        if (!element.isArray() || index < 0 ||
            index >= element.property(QStringLiteral("length")).toInt())
            return QJSValue(QJSValue::UndefinedValue);
        element = element.property(quint32(index));
    }
    return element;
}

bool TScriptGlobalFunctions::IsNull(const QJSValue& v) {
    return v.isNull();
}

QString TScriptGlobalFunctions::DateSeparator() {
    return FormatSeparator(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("dMy"),
                           QStringLiteral("/"));
}

QString TScriptGlobalFunctions::TimeSeparator() {
    return FormatSeparator(QLocale().timeFormat(QLocale::ShortFormat), QStringLiteral("HhmsAaPpt"),
                           QStringLiteral(":"));
}

QString TScriptGlobalFunctions::ShortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString TScriptGlobalFunctions::LongTimeFormat() {
    return QLocale().timeFormat(QLocale::LongFormat);
}

QJSValue TScriptGlobalFunctions::CustomSortStringList(const QJSValue& SL,
                                                      const QString& SortFunction) {
    if (!SL.isArray()) {
        Engine().throwError(QJSValue::TypeError,
                            QStringLiteral("CustomSortStringList: the list is no array"));
        return QJSValue();
    }
    // A sparse array may claim four billion items: the list is read whole, so it has a limit.
    const double length = SL.property(QStringLiteral("length")).toNumber();
    if (!(length >= 0 && length <= double(ScriptMatchLimit))) {
        Engine().throwError(QJSValue::RangeError,
                            QStringLiteral("CustomSortStringList: %1 items are more than %2")
                                .arg(length, 0, 'f', 0)
                                .arg(ScriptMatchLimit));
        return QJSValue();
    }
    const int count = int(length);
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << SL.property(quint32(i)).toString();
    // The comparison sees the list as it was passed (the indexes name its items); the order
    // found is written back at the end. Everything lives in this call, so a comparison may
    // sort another list meanwhile. After an error (or an unknown function) the rest compares
    // equal, so a failing script is reported once and the list keeps its order.
    bool stopped = false;
    const auto less = [&](int A, int B) {
        if (stopped)
            return false;
        bool called = false;
        bool failed = false;
        const QJSValue r = FPS.CallFunction(SortFunction, {SL, A, B}, &called, &failed);
        if (!called || failed) {
            stopped = true;
            return false;
        }
        return r.toNumber() < 0;
    };
    // A merge sort of our own: a script comparison need not be consistent, and this one stays
    // within its bounds whatever the answers.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::vector<int> buffer(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, order.size());
            const size_t hi = std::min(lo + 2 * width, order.size());
            size_t a = lo;
            size_t b = mid;
            size_t out = lo;
            while (a < mid && b < hi)
                buffer[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                buffer[out++] = order[a++];
            while (b < hi)
                buffer[out++] = order[b++];
        }
        order.swap(buffer);
    }
    if (!stopped) {
        QJSValue list = SL;
        for (int i = 0; i < count; ++i)
            list.setProperty(quint32(i), items[order[size_t(i)]]);
    }
    return SL;
}

bool TScriptGlobalFunctions::SaveStringToFile(const QString& s, const QString& FName,
                                              int Encoding) {
    return SaveTextToFile(s, FName, EncodingFromCode(Encoding));
}

QString TScriptGlobalFunctions::LoadStringFromFile(const QString& FName, int Encoding) {
    return SafeLoadTextFile(FName, EncodingFromCode(Encoding));
}

QJSValue TScriptGlobalFunctions::LoadStringFromFileDetectEncoding(const QString& FName,
                                                                  const QJSValue& Encoding) {
    try {
        TEncodingPtr encoding;
        const QString text = LoadTextFile(FName, encoding, true);
        return VarResult(Engine(), {{"Result", text}, {"Encoding", EncodingToCode(encoding, 1)}});
    } catch (const std::exception&) {
        return VarResult(Engine(), {{"Result", QString()}, {"Encoding", Encoding}});
    }
}

QJSValue TScriptBitmapClass::Create() {
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    auto* bitmap = new TScriptBitmap;
    return engine->newQObject(bitmap); // the script's to free
}

bool TScriptGlobalFunctions::LoadFileToBitmap(const QString& InputFileName, const QJSValue& BM) {
    auto* bitmap = qobject_cast<TScriptBitmap*>(BM.toQObject());
    if (!bitmap)
        return false;
    QImage image;
    if (!LoadImageToBitmap(InputFileName, image))
        return false;
    bitmap->Image = std::move(image);
    return true;
}

// ---- registration -------------------------------------------------------------------------------

void RegisterScriptEnumerations(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    // Frozen objects, and each value name a global no script can overwrite.
    QString source;
    for (const TScriptEnumeration& e : ScriptEnumerations) {
        const QStringList names = QString::fromLatin1(e.Values).split(u',', Qt::SkipEmptyParts);
        QStringList members;
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names[i].trimmed();
            members << QStringLiteral("%1: %2").arg(name).arg(i);
            source += QStringLiteral("Object.defineProperty(this, '%1', {value: %2, "
                                     "enumerable: true});\n")
                          .arg(name)
                          .arg(i);
        }
        source += QStringLiteral("Object.defineProperty(this, '%1', {value: "
                                 "Object.freeze({%2}), enumerable: true});\n")
                      .arg(QString::fromLatin1(e.Name), members.join(QStringLiteral(", ")));
    }
    // Run at the top level, where "this" is the global object.
    const QJSValue result = engine.evaluate(source, QStringLiteral("enumerations"));
    if (result.isError())
        qWarning("enumerations: %s", qPrintable(result.toString()));
}

void RegisterGlobalFunctions(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    auto* functions = new TScriptGlobalFunctions(PS);
    functions->setObjectName(QStringLiteral("GlobalFunctions"));
    const QJSValue wrapper = WrapObject(engine, functions);
    QJSValue global = engine.globalObject();
    for (const QString& name : TScriptGlobalFunctions::Names())
        global.setProperty(name, wrapper.property(name));
    auto* bitmaps = new TScriptBitmapClass(functions);
    global.setProperty(QStringLiteral("TBitmap"), WrapObject(engine, bitmaps));
}
