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

const QString strCompiledHelpUnavailable = QStringLiteral(
    "The PHP manual is set to the compiled help file\r\n%1\r\nwhich cannot be shown on this "
    "system.\r\n\r\nChoose the online PHP manual (https://www.php.net/manual/en/) or the folder "
    "of a PHP manual in HTML under PHP Documentation in the Preferences.");

bool ShowBrowserChoice = false;

namespace {

// The public web documentation the element and property pages are taken from, and the Sass
// language's site.
const QString WebDocsHost = QStringLiteral("https://developer.mozilla.org");
const QString SassHost = QStringLiteral("https://sass-lang.com");
// What marks the official PHP manual, whose pages end in ".php".
const QString PhpManualDomain = QStringLiteral("php.net");

QStringList& FunctionList() {
    static QStringList list;
    return list;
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
                                   ? QStringLiteral("/en-US/docs/CSS/CSS_Reference")
                                   : QStringLiteral("/en-US/docs/CSS/") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(Property))));
}

QUrl SassReferenceUrl(const QString& Function) {
    QUrl url(SassHost + QStringLiteral("/documentation/Sass/Script/Functions.html"));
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

bool IsCompiledHelpFile(const QString& PhpDoc) {
    return PhpDoc.toLower().endsWith(QLatin1String(".chm"));
}

QString PhpHelpAddress(const QString& PhpDoc, const QString& Function,
                       const QStringList& Functions) {
    if (PhpDoc.isEmpty() || Function.isEmpty())
        return QString();
    const QString lower = Function.toLower();
    const bool known = std::any_of(Functions.begin(), Functions.end(), [&](const QString& Line) {
        return Line.section(u'=', 0, 0).toLower() == lower;
    });
    if (!known)
        return PhpDoc;
    const QString ext = PhpDoc.contains(PhpManualDomain, Qt::CaseInsensitive)
                            ? QStringLiteral(".php")
                            : QStringLiteral(".html");
    return PhpDoc + QStringLiteral("function.") + QString(lower).replace(u'_', u'-') + ext;
}

const QStringList& PhpFunctionList() {
    static QString readFrom;
    QStringList& list = FunctionList();
    const QString file = ProgramFolder() + QStringLiteral("data/phpfunc.ini");
    // Read again when empty (the file may have come since) or when the program folder moved.
    if (list.isEmpty() || readFrom != file) {
        list.clear();
        readFrom = file;
        if (QFileInfo(file).isFile()) {
            try {
                list = ReadTextFile(file, MyUtf8Encoding())
                           .Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                       Qt::SkipEmptyParts);
            } catch (const std::exception&) {
                list.clear();
            }
        }
    }
    return list;
}

bool OpenPhpHelp(const QString& Function) {
    const QString doc = AppSettings.PHPDoc;
    if (doc.isEmpty() || Function.isEmpty())
        return false;
    if (IsCompiledHelpFile(doc)) {
        ShowInformationMessage(AppTitle, strCompiledHelpUnavailable.arg(doc));
        return false;
    }
    const QString address = PhpHelpAddress(doc, Function, PhpFunctionList());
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
    if (ini.ValueExists(QStringLiteral("Browsers"), QStringLiteral("IE")))
        ShowBrowserChoice =
            ini.ReadBool(QStringLiteral("Browsers"), QStringLiteral("IE"), ShowBrowserChoice);
}
