/*
 * Turns names from HTML, CSS, JavaScript, Sass and PHP code into the addresses of reference pages
 * and passes these to OpenDesktopUrl. Building an address is kept apart from opening it, so an
 * address can be had without starting a browser. JavaScript names are resolved against tables
 * compiled in here, PHP names against lists read from data files and kept in static variables
 * between calls. The PHP lookup follows AppSettings.PHPDoc, so the settings have to be loaded
 * before OpenPhpHelp can use the user's own manual. ReadPreviewIni is separate from the lookups
 * and sets ShowBrowserChoice.
 */
#include "shell/helplookups.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

// OpenPhpHelp puts the configured path in place of %1, so the placeholder has to stay in the text.
const QString strCompiledHelpUnavailable = QStringLiteral(
    "The PHP manual is set to the compiled help file\r\n%1\r\nwhich cannot be shown on this "
    "system.\r\n\r\nChoose the online PHP manual (https://www.php.net/manual/en/) or the folder "
    "of a PHP manual in HTML under PHP Documentation in the Preferences.");

// Starts as false; ReadPreviewIni replaces it only with a value the file holds.
bool ShowBrowserChoice = false;

namespace {

// The public web documentation the element and property pages are taken from, and the Sass
// language's site.
const QString WebDocsHost = QStringLiteral("https://developer.mozilla.org");
const QString SassHost = QStringLiteral("https://sass-lang.com");
// What marks the official PHP manual, whose pages end in ".php".
const QString PhpManualDomain = QStringLiteral("php.net");

// The global objects, functions and values of the language, each with a page of its own below
// the reference's "Global_Objects"; members are looked up only on the objects.
const QStringList& JsGlobalObjects() {
    // Built on the first call and shared from then on. The lookup is case-sensitive, as the
    // language is: "Math" is found, "math" is not.
    static const QStringList names = {
        QStringLiteral("AggregateError"),
        QStringLiteral("Array"),
        QStringLiteral("ArrayBuffer"),
        QStringLiteral("AsyncFunction"),
        QStringLiteral("AsyncGenerator"),
        QStringLiteral("Atomics"),
        QStringLiteral("BigInt"),
        QStringLiteral("BigInt64Array"),
        QStringLiteral("BigUint64Array"),
        QStringLiteral("Boolean"),
        QStringLiteral("DataView"),
        QStringLiteral("Date"),
        QStringLiteral("Error"),
        QStringLiteral("EvalError"),
        QStringLiteral("FinalizationRegistry"),
        QStringLiteral("Float32Array"),
        QStringLiteral("Float64Array"),
        QStringLiteral("Function"),
        QStringLiteral("Generator"),
        QStringLiteral("Int16Array"),
        QStringLiteral("Int32Array"),
        QStringLiteral("Int8Array"),
        QStringLiteral("Intl"),
        QStringLiteral("Iterator"),
        QStringLiteral("JSON"),
        QStringLiteral("Map"),
        QStringLiteral("Math"),
        QStringLiteral("Number"),
        QStringLiteral("Object"),
        QStringLiteral("Promise"),
        QStringLiteral("Proxy"),
        QStringLiteral("RangeError"),
        QStringLiteral("ReferenceError"),
        QStringLiteral("Reflect"),
        QStringLiteral("RegExp"),
        QStringLiteral("Set"),
        QStringLiteral("SharedArrayBuffer"),
        QStringLiteral("String"),
        QStringLiteral("Symbol"),
        QStringLiteral("SyntaxError"),
        QStringLiteral("TypeError"),
        QStringLiteral("URIError"),
        QStringLiteral("Uint16Array"),
        QStringLiteral("Uint32Array"),
        QStringLiteral("Uint8Array"),
        QStringLiteral("Uint8ClampedArray"),
        QStringLiteral("WeakMap"),
        QStringLiteral("WeakRef"),
        QStringLiteral("WeakSet"),
    };
    return names;
}
const QStringList& JsGlobalFunctions() {
    // Kept apart from the objects because JavaScriptReferenceUrl accepts these names only on their
    // own: "NaN" has a page, but "NaN.x" goes to the search for "x".
    static const QStringList names = {
        QStringLiteral("decodeURI"),  QStringLiteral("decodeURIComponent"),
        QStringLiteral("encodeURI"),  QStringLiteral("encodeURIComponent"),
        QStringLiteral("escape"),     QStringLiteral("eval"),
        QStringLiteral("globalThis"), QStringLiteral("Infinity"),
        QStringLiteral("isFinite"),   QStringLiteral("isNaN"),
        QStringLiteral("NaN"),        QStringLiteral("parseFloat"),
        QStringLiteral("parseInt"),   QStringLiteral("undefined"),
        QStringLiteral("unescape"),
    };
    return names;
}

// A keyword and the page of the reference that explains it.
struct TJsKeywordPage {
    const char* Keyword;
    // Path below JsReferencePath. It holds a "/" of its own and is therefore appended without
    // percent-encoding.
    const char* Page;
};
// Several keywords may share one page, as "case", "default" and "switch" do. The first match wins,
// so a keyword should be listed once.
constexpr TJsKeywordPage JsKeywordPages[] = {
    {"async", "Statements/async_function"},
    {"await", "Operators/await"},
    {"break", "Statements/break"},
    {"case", "Statements/switch"},
    {"catch", "Statements/try...catch"},
    {"class", "Statements/class"},
    {"const", "Statements/const"},
    {"continue", "Statements/continue"},
    {"debugger", "Statements/debugger"},
    {"default", "Statements/switch"},
    {"delete", "Operators/delete"},
    {"do", "Statements/do...while"},
    {"else", "Statements/if...else"},
    {"export", "Statements/export"},
    {"extends", "Classes/extends"},
    {"finally", "Statements/try...catch"},
    {"for", "Statements/for"},
    {"function", "Statements/function"},
    {"if", "Statements/if...else"},
    {"import", "Statements/import"},
    {"in", "Operators/in"},
    {"instanceof", "Operators/instanceof"},
    {"let", "Statements/let"},
    {"new", "Operators/new"},
    {"null", "Operators/null"},
    {"return", "Statements/return"},
    {"static", "Classes/static"},
    {"super", "Operators/super"},
    {"switch", "Statements/switch"},
    {"this", "Operators/this"},
    {"throw", "Statements/throw"},
    {"try", "Statements/try...catch"},
    {"typeof", "Operators/typeof"},
    {"var", "Statements/var"},
    {"void", "Operators/void"},
    {"while", "Statements/while"},
    {"with", "Statements/with"},
    {"yield", "Operators/yield"},
};

const QString JsReferencePath = QStringLiteral("/en-US/docs/Web/JavaScript/Reference");

// The "." is not a name character, which is what makes the scans in JavaScriptNameAt stop between
// an object and its member. Digits count at any position, also at the start.
bool IsJsNameChar(QChar C) {
    return C == u'_' || C == u'$' || C.isLetterOrNumber();
}

// Also encodes "/", "?" and "#", so a name such as "a/b" becomes "a%2Fb" and stays one path
// segment or one query value. The result is plain ASCII, so reading it as Latin-1 loses nothing.
QString Encoded(const QString& Name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Name));
}

// The lines of a data file beside the program (all of it, or one section's), read again while
// empty or when the program's folder moved.
const QStringList& DataFileLines(QStringList& List, QString& ReadFrom, const QString& Name,
                                 const QString& Section) {
    // The caller owns List and ReadFrom and must keep both between calls, one pair for each data
    // file; the returned reference is to the caller's List.
    const QString file = ProgramFolder() + QStringLiteral("data/") + Name;
    // An empty list does not count as read, so a file that was missing, unreadable or without
    // entries is tried again on the next call.
    if (!List.isEmpty() && ReadFrom == file)
        return List;
    List.clear();
    ReadFrom = file;
    if (!QFileInfo(file).isFile())
        return List;
    try {
        // Without a section the whole file is split at CR LF, LF or CR, and blank lines are
        // dropped.
        if (Section.isEmpty()) {
            List = ReadTextFile(file, MyUtf8Encoding())
                       .Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                   Qt::SkipEmptyParts);
        } else {
            TMemDataFile(file).ReadSectionValues(Section, List);
        }
    } catch (const std::exception&) {
        // A failed read may have filled part of the list; clearing it keeps a partial list from
        // being taken for the full one and makes the next call read again.
        List.clear();
    }
    return List;
}

} // namespace

QUrl HtmlReferenceUrl(const QString& Tag) {
    return QUrl(WebDocsHost + (Tag.isEmpty()
                                   ? QStringLiteral("/en-US/docs/Web/HTML/Reference")
                                   : QStringLiteral("/en-US/docs/Web/HTML/Element/") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(Tag))));
}

QUrl CssReferenceUrl(const QString& Property) {
    return QUrl(WebDocsHost + (Property.isEmpty()
                                   ? QStringLiteral("/en-US/docs/Web/CSS/Reference")
                                   : QStringLiteral("/en-US/docs/Web/CSS/") + Encoded(Property)));
}

QUrl JavaScriptReferenceUrl(const QString& Name) {
    if (Name.isEmpty())
        return QUrl(WebDocsHost + JsReferencePath);
    // The last dot splits the name: "Math.floor" gives the owner "Math" and the member "floor",
    // and "Array.prototype.map" the owner "Array.prototype". Without a dot the index is -1, so the
    // owner is empty and mid(0) gives the whole name.
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QString owner = dot < 0 ? QString() : Name.left(dot);
    const QString member = Name.mid(dot + 1);
    const QString globals = WebDocsHost + JsReferencePath + QStringLiteral("/Global_Objects/");
    // Only the owner is checked. An unknown member of a known object still gets an address below
    // that object's page.
    if (!owner.isEmpty() && !member.isEmpty() && JsGlobalObjects().contains(owner))
        return QUrl(globals + Encoded(owner) + u'/' + Encoded(member));
    // Keywords and globals count only without an owner: in "foo.delete" the word is a member name,
    // so it goes to the search instead of the operator's page.
    if (owner.isEmpty()) {
        if (JsGlobalObjects().contains(Name) || JsGlobalFunctions().contains(Name))
            return QUrl(globals + Encoded(Name));
        for (const TJsKeywordPage& k : JsKeywordPages)
            if (Name == QLatin1String(k.Keyword))
                return QUrl(WebDocsHost + JsReferencePath + u'/' + QLatin1String(k.Page));
    }
    // "Array.prototype.map" arrives here and searches for "map". A name ending in a dot, such as
    // "Math.", has no member and is searched for as a whole.
    return QUrl(WebDocsHost + QStringLiteral("/en-US/search?q=") +
                Encoded(member.isEmpty() ? Name : member));
}

QString JavaScriptNameAt(const QString& Line, int Index) {
    // Index is a position between characters, so Line.size(), the caret behind the last character,
    // is valid.
    if (Index < 0 || Index > Line.size())
        return QString();
    // The bounds are tested first in both conditions, since Line may not be read at -1 or at its
    // size.
    const bool before = Index > 0 && IsJsNameChar(Line[Index - 1]);
    const bool after = Index < Line.size() && IsJsNameChar(Line[Index]);
    if (!before && !after)
        return QString();
    // Both scans start at the caret and move outwards, so a caret at either edge of a name finds
    // the same name as one inside it.
    int b = Index;
    while (b > 0 && IsJsNameChar(Line[b - 1]))
        --b;
    int e = Index;
    while (e < Line.size() && IsJsNameChar(Line[e]))
        ++e;
    QString name = Line.mid(b, e - b);
    // The object a member is read from: the name just before the ".".
    if (b > 1 && Line[b - 1] == u'.' && IsJsNameChar(Line[b - 2])) {
        // With "x = Math.floor(1)" and the caret at 11, b is 9 and e is 14, giving "floor"; o
        // moves from 8, the dot, to 4, and the four letters and the dot are put in front. Only one
        // level is taken: in "a.b.c" the caret on "c" gives "b.c".
        int o = b - 1;
        while (o > 0 && IsJsNameChar(Line[o - 1]))
            --o;
        name = Line.mid(o, b - o) + name;
    }
    return name;
}

QUrl SassReferenceUrl(const QString& Function) {
    QUrl url(SassHost + QStringLiteral("/documentation/Sass/Script/Functions.html"));
    // Set as the fragment, the function's name selects an entry within the one page: "lighten"
    // gives "#lighten-instance_method".
    url.setFragment(Function + QStringLiteral("-instance_method"));
    return url;
}

bool OpenHtmlReference(const QString& Tag) {
    return OpenDesktopUrl(HtmlReferenceUrl(Tag));
}

bool OpenCssReference(const QString& Property) {
    return OpenDesktopUrl(CssReferenceUrl(Property));
}

bool OpenSassReference(const QString& Function) {
    return OpenDesktopUrl(SassReferenceUrl(Function));
}

bool OpenJavaScriptReference(const QString& Name) {
    return OpenDesktopUrl(JavaScriptReferenceUrl(Name));
}

// Looks at the text alone; the file need not exist.
bool IsCompiledHelpFile(const QString& PhpDoc) {
    return PhpDoc.toLower().endsWith(QLatin1String(".chm"));
}

QString PhpHelpAddress(const QString& PhpDoc, const QString& Name, const QStringList& Functions,
                       const QStringList& Classes) {
    if (PhpDoc.isEmpty() || Name.isEmpty())
        return QString();
    const QString lower = Name.toLower();
    // Compares the part of a line before its first "="; a line without one is compared whole.
    const auto holds = [&lower](const QStringList& List) {
        return std::any_of(List.begin(), List.end(), [&](const QString& Line) {
            return Line.section(u'=', 0, 0).toLower() == lower;
        });
    };
    QString kind;
    // Functions are asked first, so a name in both lists gets the function's page.
    if (holds(Functions))
        kind = QStringLiteral("function.");
    else if (holds(Classes))
        kind = QStringLiteral("class.");
    else
        return PhpDoc;
    // The setting's text decides the ending, so a local folder whose path contains "php.net" gets
    // ".php" as well.
    const QString ext = PhpDoc.contains(PhpManualDomain, Qt::CaseInsensitive)
                            ? QStringLiteral(".php")
                            : QStringLiteral(".html");
    return PhpDoc + kind + QString(lower).replace(u'_', u'-') + ext;
}

const QStringList& PhpFunctionList() {
    // The reference handed out stays valid for the whole run, but its contents change when
    // DataFileLines reads the file again.
    static QStringList list;
    static QString readFrom;
    return DataFileLines(list, readFrom, QStringLiteral("phpfunc.ini"), QString());
}

const QStringList& PhpClassList() {
    static QStringList list;
    static QString readFrom;
    return DataFileLines(list, readFrom, QStringLiteral("phpobj.ini"), QStringLiteral("%objects"));
}

bool OpenPhpHelp(const QString& Name) {
    const QString doc = AppSettings.PHPDoc;
    if (doc.isEmpty() || Name.isEmpty())
        return false;
    // Has to come before the address is built, because PhpHelpAddress would append a page name to
    // the help file's path.
    if (IsCompiledHelpFile(doc)) {
        ShowInformationMessage(AppTitle, strCompiledHelpUnavailable.arg(doc));
        return false;
    }
    // For a name in neither list this is the manual's own address, so the user still gets its
    // start page or folder.
    const QString address = PhpHelpAddress(doc, Name, PhpFunctionList(), PhpClassList());
    // A manual in a local folder is a path; the desktop gets it as a file address.
    const QUrl url =
        address.contains(QLatin1String("://")) ? QUrl(address) : QUrl::fromLocalFile(address);
    return OpenDesktopUrl(url);
}

void ReadPreviewIni() {
    const QString file = ProgramFolder() + QStringLiteral("data/preview.ini");
    if (!QFileInfo(file).isFile())
        return;
    const TMemDataFile ini(file);
    // The current value is also passed as ReadBool's default, so it is what remains if the default
    // is used.
    if (ini.ValueExists(QStringLiteral("Browsers"), QStringLiteral("IE")))
        ShowBrowserChoice =
            ini.ReadBool(QStringLiteral("Browsers"), QStringLiteral("IE"), ShowBrowserChoice);
}
