#pragma once
// The Insert Hosted JavaScript Library dialog: the public page that lists the hosted libraries
// is read in a hidden page and its libraries are shown as a list of headings; a click on one
// closes the dialog with that library's snippet (a script tag, or a style sheet link and a
// script tag), which the command puts into the document's head.
//
// The library page is somebody else's markup, so it never meets the page bridge: it loads in a
// page of its own without the bridge and with its scripts off, and only the texts of its
// headings, labels and snippets leave it (read by a script of ours in a world of its own). The
// visible page is ours: it holds the bridge, receives those texts as data and builds its list
// from them as text. When the library page cannot be read, or lists nothing, the built-in list
// ("jslibraries.ini" beside the program) is shown instead.
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QFrame;
class QPushButton;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// One heading of the list and the snippet a click on it gives (its lines joined by LF).
struct TJsLibraryEntry {
    QString Heading;
    QString Snippet;
    bool operator==(const TJsLibraryEntry&) const = default;
};

// One node the library page yields, in document order: "h3" a library's name, "dt" the label
// of the snippet that follows, "code" a snippet (its text, a <br> as a line break).
struct TJsLibraryNode {
    QString Kind;
    QString Text;
};

// The list from the library page's nodes. A library of one snippet is one heading, its name; a
// library of several gives one heading per snippet, "name (label)", the label without its
// trailing colons and blanks. Names without a snippet and snippets before the first name are
// left out. Empty when the nodes hold no library.
QList<TJsLibraryEntry> JsLibrariesFromNodes(const QList<TJsLibraryNode>& Nodes);
// The nodes as the extraction script answers them (a list of [kind, text] pairs); anything
// else in the answer is skipped.
QList<TJsLibraryNode> JsLibraryNodesFromScript(const QVariant& Answer);
// A snippet's text tidied: runs of blanks and tabs become one blank, every line is trimmed,
// empty lines go, the lines are joined by LF.
QString TidyJsLibrarySnippet(const QString& Text);
// The snippet as it goes into the document: its lines joined by CR LF, none starting with a
// blank.
QString JsLibrarySnippetForDocument(const QString& Text);

// The built-in list from the data file FileName (one section per library, in the order shown;
// each line "label=files", the files separated by "|" and given as paths under the CDN's
// "/ajax/libs/": a ".css" file becomes a style sheet link, any other a script). CdnBase is the
// CDN's address. Empty when the file is missing.
QList<TJsLibraryEntry> BuiltInJsLibraries(const QString& FileName, const QString& CdnBase);
// The built-in list of the program's data file with the CDN of the settings.
QList<TJsLibraryEntry> ProgramJsLibraries();

// The settings ("Tools\JavaScript Libraries"): "LibraryPage", the address of the page that
// lists the hosted libraries, and "CdnAddress", the CDN the built-in snippets load from.
QString JsLibraryPageAddress();
QString JsLibraryCdnAddress();

// The console message of the visible page that reports a click on a heading.
inline constexpr char JsLibrarySelectPrefix[] = "JS_LIB_SELECT:";
// The channel the list reaches the visible page on.
inline constexpr char JsLibraryChannel[] = "INSERT_JS_LIB";

class TfmInsertJSLibrary : public QDialog {
    Q_OBJECT
public:
    explicit TfmInsertJSLibrary(QWidget* Parent = nullptr);
    ~TfmInsertJSLibrary() override;

    // The library page's address (the setting unless a caller set another before showing).
    QString LibraryPage;
    // The result: the chosen snippet with CR LF line breaks; empty when none was chosen.
    QString Snippet;
    // The list the visible page was last given, and whether it is the built-in one.
    QList<TJsLibraryEntry> Entries;
    bool ShowsBuiltInList = false;
    // How many lists the visible page has been given.
    int ListsShown = 0;

    QFrame* pnlBrowser = nullptr;
    // The hidden page that reads the library page (no bridge, no scripts of its own) and the
    // view of the list (our page, with the bridge).
    QWebEnginePage* SecretBrowser = nullptr;
    QWebEngineView* WebkitBrowser = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The loading page: the spinner with "Loading...", and the list's own scripts and styles.
    static QString LoaderPage();
    // The script run in the library page: its nodes as [kind, text] pairs.
    static QString ExtractionScript();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void StartLoading();
    void LibraryPageLoaded(bool Ok);
    void ShowList(const QList<TJsLibraryEntry>& List, bool BuiltIn);
    void SendListToPage();
    void ConsoleMessage(const QString& Message);

    // The library page's own profile, kept off the record; its page goes before it.
    std::unique_ptr<QWebEngineProfile> FLibraryProfile;
    std::unique_ptr<QWebEnginePage> FSecretPage;
    bool FStarted = false;
    bool FPageReady = false;
    bool FListPending = false;
};
