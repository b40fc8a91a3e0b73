#include "tools/jslibrarydialog.h"

#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "webbridge/pagebridge.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace jslibrarydialog_cpp {

// A function: the root is a global of another file, not yet made while this file's are.
QString SettingsKey() {
    return SettingsRootPath + QStringLiteral("Tools\\JavaScript Libraries");
}

QString ReadSetting(const QString& Name, const QString& Default) {
    QString value;
    TRegistryAPI store(PortableMode);
    if (store.OpenKey(SettingsKey(), false) && store.ValueExists(Name))
        value = store.ReadString(Name).trimmed();
    return value.isEmpty() ? Default : value;
}

// Whitespace of one line: blanks and tabs (and the odd form feed or vertical tab).
const QRegularExpression& BlankRun() {
    static const QRegularExpression re(QStringLiteral("[ \\t\\f\\v\\x{00A0}]+"));
    return re;
}

// A heading's or a label's text on one line, its blanks collapsed.
QString OneLine(const QString& Text) {
    return Text.simplified();
}

// A label as it goes into a heading: no trailing blanks, line breaks or colons.
QString LabelText(const QString& Text) {
    QString label = OneLine(Text);
    while (!label.isEmpty() && (label.back() == u':' || label.back().isSpace()))
        label.chop(1);
    return label;
}

// The page's nodes are somebody else's data: a page of absurd size is cut, not carried whole.
constexpr int MaxNodes = 5000;
constexpr int MaxNodeText = 20000;

// The visible page: our markup only. The list arrives as JSON on the bridge and is built with
// text nodes, so nothing of the library page is ever parsed as markup here.
const char LoaderPageText[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Libraries</title>
<style>
body { padding: 0; margin: 0; font-family: "Lucida Sans Unicode", "Lucida Grande", sans-serif; }
code.snippet, dt { display: none; }
h3 { cursor: pointer; font-family: "Lucida Sans Unicode", "Lucida Grande", sans-serif;
     font-size: 15px; padding: 10px; margin: 0; font-weight: normal; overflow-wrap: anywhere; }
h3:hover { background: #DBEDFF; }
#loader { position: fixed; left: 50%; top: 50%; width: 100px; height: 100px;
          margin: -50px 0 0 -50px; text-align: center; font-size: 13px; color: #555; }
#loader .spin { width: 56px; height: 56px; margin: 6px auto 10px; border-radius: 50%;
                border: 6px solid #DBEDFF; border-top-color: #3B7DD8;
                animation: turn 0.9s linear infinite; }
@keyframes turn { to { transform: rotate(360deg); } }
</style>
<script>
function Larkwell_OnData(channel, data) {
    if (channel !== 'INSERT_JS_LIB')
        return;
    var list;
    try { list = JSON.parse(data); } catch (e) { return; }
    if (!Array.isArray(list))
        return;
    var body = document.body;
    while (body.firstChild)
        body.removeChild(body.firstChild);
    list.forEach(function (entry) {
        var heading = document.createElement('h3');
        heading.textContent = String(entry[0]);
        var snippets = document.createElement('div');
        snippets.className = 'snippets';
        var code = document.createElement('code');
        code.className = 'snippet';
        code.textContent = String(entry[1]);
        snippets.appendChild(code);
        heading.addEventListener('click', function () {
            console.log('JS_LIB_SELECT:' + code.textContent);
        });
        body.appendChild(heading);
        body.appendChild(snippets);
    });
}
</script></head>
<body><div id="loader"><div class="spin"></div>Loading...</div></body></html>
)HTML";

// Runs in a world of its own in the library page (whose scripts are off): the nodes of the
// libraries as [kind, text] pairs in document order. A snippet's text keeps its line breaks,
// a <br> giving one; what scripts and style elements hold is no text. The walk is a loop, so
// deep markup cannot exhaust the stack.
const char ExtractionScriptText[] = R"JS((function () {
    var xpath = "//article//h3 | //article//dd/code[@class='snippet'] | " +
        "//article//dd[code[@class='snippet']]/preceding-sibling::dt[1]";
    var found = document.evaluate(xpath, document, null,
                                  XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    function text(node) {
        var out = '';
        var walker = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT,
            function (n) {
                return n.localName === 'script' || n.localName === 'style'
                    ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
            });
        for (var n = walker.nextNode(); n && out.length < %2; n = walker.nextNode()) {
            if (n.nodeType === 3)
                out += n.data;
            else if (n.localName === 'br')
                out += '\n';
        }
        return out.slice(0, %2);
    }
    var nodes = [];
    for (var i = 0; i < found.snapshotLength && i < %1; i++) {
        var node = found.snapshotItem(i);
        var kind = node.localName === 'h3' ? 'h3' : node.localName === 'dt' ? 'dt' : 'code';
        nodes.push([kind, text(node)]);
    }
    return nodes;
})())JS";

// The entry's snippet from the data file's list of files.
QString BuiltInSnippet(const QString& Files, const QString& CdnBase) {
    QStringList lines;
    for (const QString& part : Files.split(u'|', Qt::SkipEmptyParts)) {
        const QString path = part.trimmed();
        if (path.isEmpty())
            continue;
        const QString address = (CdnBase + QStringLiteral("/ajax/libs/") + path).toHtmlEscaped();
        if (path.endsWith(QStringLiteral(".css"), Qt::CaseInsensitive))
            lines << QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">").arg(address);
        else
            lines << QStringLiteral("<script src=\"%1\"></script>").arg(address);
    }
    return lines.join(u'\n');
}

// The visible page's own page: its console reports a click on a heading.
class TJsLibraryListPage : public QWebEnginePage {
public:
    TJsLibraryListPage(QObject* Parent, std::function<void(const QString&)> OnConsole)
        : QWebEnginePage(Parent), FOnConsole(std::move(OnConsole)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int,
                                  const QString&) override {
        if (FOnConsole)
            FOnConsole(Message);
    }

private:
    std::function<void(const QString&)> FOnConsole;
};

} // namespace jslibrarydialog_cpp
using namespace jslibrarydialog_cpp;

QList<TJsLibraryEntry> JsLibrariesFromNodes(const QList<TJsLibraryNode>& Nodes) {
    struct TLibrary {
        QString Name;
        QList<QPair<QString, QString>> Snippets; // label, snippet
    };
    QList<TLibrary> libraries;
    QString label;
    for (const TJsLibraryNode& node : Nodes) {
        if (node.Kind == QLatin1String("h3")) {
            libraries.append({OneLine(node.Text), {}});
            label.clear();
        } else if (node.Kind == QLatin1String("dt")) {
            label = LabelText(node.Text);
        } else if (node.Kind == QLatin1String("code")) {
            const QString snippet = TidyJsLibrarySnippet(node.Text);
            if (!libraries.isEmpty() && !snippet.isEmpty())
                libraries.back().Snippets.append({label, snippet});
            label.clear();
        }
    }
    QList<TJsLibraryEntry> entries;
    for (const TLibrary& library : std::as_const(libraries)) {
        if (library.Snippets.size() == 1) {
            entries.append({library.Name, library.Snippets.first().second});
            continue;
        }
        for (const auto& [snippetLabel, snippet] : library.Snippets)
            entries.append({snippetLabel.isEmpty()
                                ? library.Name
                                : library.Name + QStringLiteral(" (") + snippetLabel + u')',
                            snippet});
    }
    return entries;
}

QList<TJsLibraryNode> JsLibraryNodesFromScript(const QVariant& Answer) {
    QList<TJsLibraryNode> nodes;
    for (const QVariant& item : Answer.toList()) {
        const QVariantList pair = item.toList();
        if (pair.size() != 2)
            continue;
        nodes.append({pair[0].toString(), pair[1].toString()});
    }
    return nodes;
}

QString TidyJsLibrarySnippet(const QString& Text) {
    QStringList lines;
    for (QString line : SplitTextLines(Text)) {
        line.replace(BlankRun(), QStringLiteral(" "));
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(u'\n');
}

QString JsLibrarySnippetForDocument(const QString& Text) {
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    for (int i = 1; i < lines.size(); ++i) {
        QString& line = lines[i];
        qsizetype blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        line.remove(0, blanks);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QList<TJsLibraryEntry> BuiltInJsLibraries(const QString& FileName, const QString& CdnBase) {
    QList<TJsLibraryEntry> entries;
    if (!QFileInfo(FileName).isFile())
        return entries;
    QString cdn = CdnBase.trimmed();
    while (cdn.endsWith(u'/'))
        cdn.chop(1);
    QList<TJsLibraryNode> nodes;
    try {
        TMemDataFile file(FileName);
        QStringList sections;
        file.ReadSections(sections);
        for (const QString& section : std::as_const(sections)) {
            nodes.append({QStringLiteral("h3"), section});
            QStringList values;
            file.ReadSectionValues(section, values);
            for (const QString& value : std::as_const(values)) {
                const qsizetype eq = value.indexOf(u'=');
                if (eq < 0)
                    continue;
                nodes.append({QStringLiteral("dt"), value.left(eq)});
                nodes.append({QStringLiteral("code"), BuiltInSnippet(value.mid(eq + 1), cdn)});
            }
        }
    } catch (const EProgramError&) {
        // An unreadable file lists nothing; the dialog is called from the engine's callbacks,
        // where nothing may be thrown.
        return entries;
    }
    return JsLibrariesFromNodes(nodes);
}

QList<TJsLibraryEntry> ProgramJsLibraries() {
    return BuiltInJsLibraries(ProgramFolder() + QStringLiteral("data/jslibraries.ini"),
                              JsLibraryCdnAddress());
}

QString JsLibraryPageAddress() {
    return ReadSetting(QStringLiteral("LibraryPage"),
                       QStringLiteral("https://developers.google.com/speed/libraries"));
}

QString JsLibraryCdnAddress() {
    return ReadSetting(QStringLiteral("CdnAddress"), QStringLiteral("https://ajax.googleapis.com"));
}

TfmInsertJSLibrary::TfmInsertJSLibrary(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmInsertJSLibrary"));
    setWindowTitle(QStringLiteral("Insert Google Hosted JavaScript Library"));
    resize(440, 520);
    LibraryPage = JsLibraryPageAddress();

    auto* layout = new QVBoxLayout(this);
    pnlBrowser = new QFrame(this);
    pnlBrowser->setObjectName(QStringLiteral("pnlBrowser"));
    pnlBrowser->setFrameShape(QFrame::StyledPanel);
    auto* browserLayout = new QVBoxLayout(pnlBrowser);
    browserLayout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(pnlBrowser, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // A click on a heading is the choice and closes the dialog; until then OK has nothing to
    // insert.
    btnOK->setEnabled(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The list's view: our page, with the bridge the list arrives on.
    WebkitBrowser = new QWebEngineView(pnlBrowser);
    auto* listPage =
        new TJsLibraryListPage(WebkitBrowser, [this](const QString& M) { ConsoleMessage(M); });
    WebkitBrowser->setPage(listPage);
    TPageBridge::Install(listPage);
    browserLayout->addWidget(WebkitBrowser);
    // The view shows the list and nothing else: no menu of its own, nothing dropped on it.
    WebkitBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    WebkitBrowser->setAcceptDrops(false);
    // A list that came first waits for the page; a page loaded again gets the list again.
    connect(listPage, &QWebEnginePage::loadFinished, this, [this](bool Ok) {
        if (!Ok)
            return;
        FPageReady = true;
        if (FListPending || ListsShown > 0)
            SendListToPage();
    });

    // The library page: a profile of its own that keeps nothing, no bridge, no scripts of the
    // page's, no pictures; only our extraction script (in its own world) runs there.
    FLibraryProfile = std::make_unique<QWebEngineProfile>();
    FSecretPage = std::make_unique<QWebEnginePage>(FLibraryProfile.get());
    SecretBrowser = FSecretPage.get();
    QWebEngineSettings* settings = SecretBrowser->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    connect(SecretBrowser, &QWebEnginePage::loadFinished, this,
            [this](bool Ok) { LibraryPageLoaded(Ok); });
}

TfmInsertJSLibrary::~TfmInsertJSLibrary() = default;

QString TfmInsertJSLibrary::LoaderPage() {
    return QString::fromUtf8(LoaderPageText);
}

QString TfmInsertJSLibrary::ExtractionScript() {
    return QString::fromUtf8(ExtractionScriptText).arg(MaxNodes).arg(MaxNodeText);
}

void TfmInsertJSLibrary::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!FStarted) {
        FStarted = true;
        StartLoading();
    }
}

void TfmInsertJSLibrary::StartLoading() {
    WebkitBrowser->setHtml(LoaderPage(), QUrl(QStringLiteral("about:blank")));
    const QUrl address = QUrl::fromUserInput(LibraryPage);
    if (LibraryPage.trimmed().isEmpty() || !address.isValid()) {
        ShowList(ProgramJsLibraries(), true);
        return;
    }
    SecretBrowser->load(address);
}

void TfmInsertJSLibrary::LibraryPageLoaded(bool Ok) {
    if (!Ok) {
        // Offline, refused, not found: the built-in list rather than an empty page.
        ShowList(ProgramJsLibraries(), true);
        return;
    }
    const QPointer<TfmInsertJSLibrary> self(this);
    SecretBrowser->runJavaScript(ExtractionScript(), QWebEngineScript::ApplicationWorld,
                                 [self](const QVariant& Answer) {
                                     if (!self)
                                         return;
                                     const QList<TJsLibraryEntry> found =
                                         JsLibrariesFromNodes(JsLibraryNodesFromScript(Answer));
                                     if (found.isEmpty())
                                         self->ShowList(ProgramJsLibraries(), true);
                                     else
                                         self->ShowList(found, false);
                                 });
}

void TfmInsertJSLibrary::ShowList(const QList<TJsLibraryEntry>& List, bool BuiltIn) {
    Entries = List;
    ShowsBuiltInList = BuiltIn;
    FListPending = true;
    if (FPageReady)
        SendListToPage();
}

void TfmInsertJSLibrary::SendListToPage() {
    FListPending = false;
    QJsonArray list;
    for (const TJsLibraryEntry& entry : std::as_const(Entries))
        list.append(QJsonArray{entry.Heading, entry.Snippet});
    const QString data = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    if (TPageBridge* bridge = TPageBridge::Of(WebkitBrowser->page()))
        bridge->SendNoWait(QString::fromLatin1(JsLibraryChannel), data);
    ++ListsShown;
}

void TfmInsertJSLibrary::ConsoleMessage(const QString& Message) {
    const QString prefix = QString::fromLatin1(JsLibrarySelectPrefix);
    if (!Message.startsWith(prefix))
        return;
    Snippet = JsLibrarySnippetForDocument(Message.mid(prefix.size()));
    accept();
}
