/*
 * Lets the user judge code proposed by the AI, either as a replacement for the editor's selection
 * or as new contents of a file. The proposal sits in a read-only editor on one tab, while a web
 * page on the other shows an editable diff. Messages to that page wait in a queue until it has
 * loaded, and accepting from the diff tab is a round trip: the page is asked for its text, and its
 * answer closes the dialog. PreviewFileChange runs the whole exchange for a file and turns the
 * dialog's result code into an outcome with the final text.
 */
#include "assistant/aicodepreview.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/reindent.h"
#include "editor/model/easyeditsource.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyedittypes.h"
#include "language/colorvalue.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "webbridge/pagebridge.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// First argument of each page message that PageMessage acts on; a message with another channel
// name is dropped there.
const QString DiffChannel = QStringLiteral("Webkit Diff Channel");

// The lines of Text, each followed by CR LF (how the editor's lines are handed out).
QString JoinLinesCrLf(const QStringList& Lines) {
    // The last line gets a break too, so {"a", "b"} becomes "a\r\nb\r\n", while an empty list
    // gives an empty string. GetPreview relies on this when it decides whether to cut the final
    // break.
    QString result;
    for (const QString& line : Lines) {
        result += line;
        result += QLatin1String("\r\n");
    }
    return result;
}

// Text through an editor's line buffer: its lines, each followed by CR LF.
QString ThroughLineBuffer(const QString& Text) {
    // The new side of a file diff is built from editor lines joined with CR LF. Sending the old
    // text down the same route keeps a mere difference in line breaks from showing up as changed
    // lines.
    TEasyStrings lines;
    lines.SetText(Text);
    return JoinLinesCrLf(lines.ToStringList());
}

TChildForm* ActiveDocument() {
    return ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
}

} // namespace

// When set, this replaces the input dialog of btnDenyWithMessageClick. It receives the preview and
// a callback that must be given the reason; an empty reason means the user backed out.
std::function<void(QWidget*, std::function<void(const QString&)>)> TfmAICodePreview::OnDenyPrompt;

// Builds the widgets for both uses of the dialog and starts in the state for replacing a
// selection. SetPreview or SetPreviewForFile then picks the labels and buttons that fit, so a new
// button or label has to be handled in both.
TfmAICodePreview::TfmAICodePreview(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmAICodePreview"));
    setWindowTitle(QStringLiteral("AI Code Preview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(721, 512);

    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    tsNormal = new QWidget;
    tsNormal->setObjectName(QStringLiteral("tsNormal"));
    auto* normal = new QVBoxLayout(tsNormal);
    lbReplaceSelected = new QLabel(QStringLiteral("Replace selected with this?"), tsNormal);
    lbReplaceSelected->setObjectName(QStringLiteral("lbReplaceSelected"));
    lbReplaceFile = new QLabel(QStringLiteral("Replace file contents with this?"), tsNormal);
    lbReplaceFile->setObjectName(QStringLiteral("lbReplaceFile"));
    lbCreateFile = new QLabel(QStringLiteral("Create this file?"), tsNormal);
    lbCreateFile->setObjectName(QStringLiteral("lbCreateFile"));
    for (QLabel* label : {lbReplaceSelected, lbReplaceFile, lbCreateFile})
        normal->addWidget(label);
    lbReplaceFile->hide();
    lbCreateFile->hide();

    EditorExample = new TEasyEdit(tsNormal);
    EditorExample->setObjectName(QStringLiteral("EditorExample"));
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(10);
    if (TEasyEdit* active = GetActiveEditor())
        font = active->font();
    EditorExample->setFont(font);
    EditorExample->InitFont();
    TEasyEditorOptions2 options = EditorExample->Options2();
    options.Exclude(eoMinimap);
    EditorExample->SetOptions2(options);
    TEasySourceOptions source = EditorExample->EditSource()->Options();
    source.Include(srLeaveTabs);
    EditorExample->EditSource()->SetOptions(source);
    EditorExample->SetReadOnly(true);
    normal->addWidget(EditorExample, 1);

    // Copy takes everything when nothing is selected: the usual wish in a preview.
    EditorExample->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy"), EditorExample);
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    // The shortcut works just while the editor itself has the focus, so Ctrl+C in the diff page or
    // elsewhere in the dialog is not taken over.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        if (!EditorExample->SelAvail())
            EditorExample->SelectAll();
        EditorExample->CopyToClipboard();
    });
    auto* selectAll = new QAction(QStringLiteral("Select All"), EditorExample);
    selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { EditorExample->SelectAll(); });
    EditorExample->addAction(copy);
    EditorExample->addAction(selectAll);

    tsDiff = new QWidget;
    tsDiff->setObjectName(QStringLiteral("tsDiff"));
    auto* diff = new QVBoxLayout(tsDiff);
    diff->setContentsMargins(0, 0, 0, 0);
    pnlDiffContainer = new QWidget(tsDiff);
    pnlDiffContainer->setObjectName(QStringLiteral("pnlDiffContainer"));
    auto* container = new QVBoxLayout(pnlDiffContainer);
    container->setContentsMargins(0, 0, 0, 0);
    diff->addWidget(pnlDiffContainer);

    // The order of the tabs matters: the rest of the class addresses them by number, 0 for
    // "Complete" and 1 for "Diff".
    PageControl->addTab(tsNormal, QStringLiteral("Complete"));
    PageControl->addTab(tsDiff, QStringLiteral("Diff"));
    connect(PageControl, &QTabWidget::currentChanged, this, &TfmAICodePreview::PageControlChange);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Field is a reference to the member pointer, so the call both creates the button and stores
    // it. The order of the calls is the order on screen.
    auto button = [&](QPushButton*& Field, const char* Name, const char* Text) {
        Field = new QPushButton(QString::fromLatin1(Text), this);
        Field->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(Field);
    };
    button(btnAcceptFile, "btnAcceptFile", "Accept and Save");
    button(btnDenyFile, "btnDenyFile", "Deny");
    button(btnDenyWithMessage, "btnDenyWithMessage", "Deny with message...");
    button(btnOK, "btnOK", "OK");
    button(btnCancel, "btnCancel", "Cancel");
    layout->addLayout(buttons);
    btnAcceptFile->hide();
    btnDenyFile->hide();
    btnDenyWithMessage->hide();
    btnOK->setDefault(true);

    connect(btnOK, &QPushButton::clicked, this, &TfmAICodePreview::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnAcceptFile, &QPushButton::clicked, this, &TfmAICodePreview::btnAcceptFileClick);
    connect(btnDenyFile, &QPushButton::clicked, this, [this] { done(mrDeny); });
    connect(btnDenyWithMessage, &QPushButton::clicked, this,
            &TfmAICodePreview::btnDenyWithMessageClick);
}

TfmAICodePreview::~TfmAICodePreview() {
    // The editor goes with the widgets, after the highlighter copy it may still point to.
    EditorExample->SetParser(nullptr);
}

// Picks the highlighter for the preview. An empty name is first replaced by the kind of code
// GetActiveCodeData reports for the active document; with no document, or an unlisted kind, it
// stays empty. The name is then mapped to one of five highlighter components.
void TfmAICodePreview::ApplyLanguage(const QString& LangName) {
    QString name = LangName;
    if (name.isEmpty()) {
        QString data;
        if (TChildForm* doc = ActiveDocument()) {
            switch (GetActiveCodeData(data)) {
            case 4:
                name = QStringLiteral("javascript");
                break;
            case 3:
                name = QStringLiteral("css");
                break;
            case 6:
                name = QStringLiteral("php");
                break;
            case 1:
                name = doc->DocType == 9 ? QStringLiteral("php-template") : QStringLiteral("html");
                break;
            default:
                break;
            }
        }
    }
    // Kept as given, before lowercasing, because FileExtension later derives the file names for
    // the diff page from it.
    FPreviewCodeLangName = name;
    const QString lower = name.toLower();
    QString component;
    if (lower == QLatin1String("javascript") || lower == QLatin1String("js"))
        component = QStringLiteral("JSParser");
    else if (lower == QLatin1String("php") || lower == QLatin1String("php-template"))
        component = QStringLiteral("PHPParser");
    else if (lower == QLatin1String("css"))
        component = QStringLiteral("CSSParser");
    else if (lower == QLatin1String("markdown") || lower == QLatin1String("md"))
        component = QStringLiteral("MarkdownParser");
    else if (lower == QLatin1String("html"))
        component = QStringLiteral("HTMLParser");
    TEasyEditorParser* source = nullptr;
    if (TDataMain* data = DataMain(); data && !component.isEmpty()) {
        source = data->ParserByName(component);
        if (source)
            data->InitParserScript(source);
    }
    // Names without a component, such as "xml" or "python", end here, as does a component that
    // cannot be found. The preview then shares the active editor's highlighter; with no active
    // editor it keeps the one it has.
    if (!source) {
        if (TEasyEdit* active = GetActiveEditor())
            EditorExample->SetParser(active->Parser());
        return;
    }
    // A copy of our own: plain PHP code (no opening tag) starts the PHP rules in their PHP state
    // ("sphp"), which the program's highlighter must not be changed for.
    EditorExample->SetParser(nullptr);
    // The assignment destroys the copy left by an earlier call, which is why the editor is
    // detached from it first. The editor gets just a raw pointer to the new copy; FParser keeps
    // the ownership.
    FParser = std::make_unique<TEasyEditorParser>();
    FParser->SetStyles(source->Styles());
    FParser->SetRules(source->Rules());
    FParser->SetInitialState(0);
    if (lower == QLatin1String("php")) {
        // indexOf gives -1 when the rules have no such state, and the copy then stays in state 0.
        // "php-template" uses the same component but is not meant here, as its text begins outside
        // PHP code.
        const int state = FParser->States().indexOf(QStringLiteral("sphp"));
        if (state >= 0)
            FParser->SetInitialState(state);
    }
    EditorExample->SetParser(FParser.get());
}

// Gives the extension, with its dot, for the made-up file names sent to the diff page. "js" and
// "javascript" both give ".js". For a language not listed, a selection preview takes the suffix of
// the active document, while a file preview uses the name itself, so "python" becomes ".python"
// there.
QString TfmAICodePreview::FileExtension() const {
    const QString lower = FPreviewCodeLangName.toLower();
    if (lower == QLatin1String("javascript") || lower == QLatin1String("js"))
        return QStringLiteral(".js");
    if (lower == QLatin1String("markdown") || lower == QLatin1String("md"))
        return QStringLiteral(".md");
    for (const char* known : {"php", "php-template", "css", "html"})
        if (lower == QLatin1String(known))
            return QLatin1Char('.') + lower;
    if (!FFileMode)
        if (TChildForm* doc = ActiveDocument()) {
            const QString suffix = QFileInfo(doc->FName).suffix().trimmed().toLower();
            return QLatin1Char('.') + suffix;
        }
    return QLatin1Char('.') + lower;
}

// Prepares the dialog for replacing the selection. No diff is sent from here: the page asks for it
// with AskDiffContents, and PageMessage answers with the selection and the adapted proposal.
void TfmAICodePreview::SetPreview(const QString& Code, const QString& LangName, bool DiffOnly) {
    FDiffOnlyMode = DiffOnly;
    FFileMode = false;
    btnAcceptFile->hide();
    btnDenyFile->hide();
    btnDenyWithMessage->hide();
    btnOK->show();
    btnCancel->show();
    lbReplaceSelected->show();
    lbReplaceFile->hide();
    lbCreateFile->hide();
    ApplyLanguage(LangName);
    EditorExample->Lines().SetText(Code);
    PageControl->setTabVisible(0, !DiffOnly);
    if (DiffOnly || AppSettings.AIPreviewPreferDiff) {
        PageControl->setCurrentIndex(1);
        // Called directly as well, because setCurrentIndex emits no change signal when the diff
        // tab is already current. A second call does no harm, since LoadDiffPage returns once the
        // view exists.
        LoadDiffPage();
    }
}

// Prepares the dialog for a whole file, where both texts are known at once and the diff is sent
// without waiting for the page to ask. The preview text must be in EditorExample before that, as
// the right side of the diff is read back from it.
void TfmAICodePreview::SetPreviewForFile(const QString& OldContent, const QString& NewContent,
                                         bool IsNewFile, const QString& LangName) {
    FDiffOnlyMode = !IsNewFile;
    FFileMode = true;
    btnAcceptFile->show();
    btnDenyFile->show();
    btnDenyWithMessage->show();
    btnOK->hide();
    btnCancel->hide();
    btnAcceptFile->setDefault(true);
    lbReplaceSelected->hide();
    lbReplaceFile->setVisible(!IsNewFile);
    lbCreateFile->setVisible(IsNewFile);
    ApplyLanguage(LangName);
    EditorExample->Lines().SetText(NewContent);
    // A new file has nothing to be compared with, so the diff tab is hidden and no page is loaded.
    // btnAcceptFileClick then closes the dialog directly.
    if (IsNewFile) {
        PageControl->setCurrentIndex(0);
        PageControl->setTabVisible(1, false);
        return;
    }
    PageControl->setTabVisible(1, true);
    PageControl->setCurrentIndex(1);
    LoadDiffPage();
    // On a first call the page has just begun to load, so this message lands in FMsgQueue and goes
    // out from DiffPageLoaded.
    SendDoDiff(ThroughLineBuffer(OldContent), JoinLinesCrLf(EditorExample->Lines().ToStringList()),
               QStringLiteral("Current file content"), QStringLiteral("New file content"));
}

// Writes the JSON by hand because QJsonObject would sort the keys. JsString supplies the quotes
// and escapes around each text. The left side is read-only and the right side can be edited, which
// is why the text accepted later is read from the page's filetext2. For JavaScript the two names
// become "filename1.js" and "filename2.js".
void TfmAICodePreview::SendDoDiff(const QString& Text1, const QString& Text2, const QString& Title1,
                                  const QString& Title2) {
    const QString ext = FileExtension();
    // The page reads the keys in this order.
    const QString json =
        QLatin1Char('{') + QStringLiteral("\"filetext1\":") + TPageBridge::JsString(Text1) +
        QStringLiteral(",\"filetext2\":") + TPageBridge::JsString(Text2) +
        QStringLiteral(",\"filename1\":") +
        TPageBridge::JsString(QStringLiteral("filename1") + ext) +
        QStringLiteral(",\"filename2\":") +
        TPageBridge::JsString(QStringLiteral("filename2") + ext) +
        QStringLiteral(",\"leftReadOnly\":true,\"rightReadOnly\":false,\"filetitle1\":") +
        TPageBridge::JsString(Title1) + QStringLiteral(",\"filetitle2\":") +
        TPageBridge::JsString(Title2) + QLatin1Char('}');
    PostToDiffPage(QStringLiteral("do_diff"), json);
}

// Creates the web view the first time the diff is wanted, so a preview judged on the "Complete"
// tab alone never starts one. The bridge is installed and both signals are connected before
// load(), so neither the page's first message nor the end of loading can be missed.
void TfmAICodePreview::LoadDiffPage() {
    if (WebkitBrowser)
        return;
    FCanPreview = false;
    WebkitBrowser = new QWebEngineView(pnlDiffContainer);
    WebkitBrowser->setObjectName(QStringLiteral("WebkitBrowser"));
    pnlDiffContainer->layout()->addWidget(WebkitBrowser);
    TPageBridge* bridge = TPageBridge::Install(WebkitBrowser->page());
    // Both connections die with this dialog, so a page that reports after the dialog is gone
    // reaches nobody.
    connect(bridge, &TPageBridge::PageMessage, this, &TfmAICodePreview::PageMessage);
    connect(WebkitBrowser, &QWebEngineView::loadFinished, this, &TfmAICodePreview::DiffPageLoaded);
    const QString page = QDir(ProgramFolder()).filePath(QStringLiteral("scripts/diff/diff.htm"));
    WebkitBrowser->load(QUrl::fromLocalFile(page));
}

void TfmAICodePreview::PageControlChange(int Index) {
    if (Index == 1)
        LoadDiffPage();
}

// Sends a message to the diff page, or keeps it while the page is not ready. Callers therefore
// need not know whether loading has finished, and messages keep their order.
void TfmAICodePreview::PostToDiffPage(const QString& Channel, const QString& Data) {
    if (FCanPreview && WebkitBrowser) {
        FSentToPage.emplace_back(Channel, Data);
        if (TPageBridge* bridge = TPageBridge::Of(WebkitBrowser->page()))
            bridge->SendNoWait(Channel, Data);
        return;
    }
    // Each message takes two neighbouring entries, channel then data. DiffPageLoaded reads them
    // back in pairs, so nothing may be added singly.
    FMsgQueue << Channel << Data;
}

void TfmAICodePreview::DiffPageLoaded(bool Ok) {
    // Ignores a load that ends after the dialog has its result, and a repeated loadFinished once
    // the page is in use.
    if (FDone || FCanPreview || !WebkitBrowser)
        return;
    if (!Ok) {
        // A page that could not load (a broken installation) leaves "Complete" to judge by, and
        // OK takes the proposal from there instead of waiting for a page that never answers.
        FPageFailed = true;
        // A request_contents waiting here goes too, so an earlier OK click does not close the
        // dialog. The next click finds FPageFailed set and takes the text from EditorExample.
        FMsgQueue.clear();
        if (PageControl->isTabVisible(0))
            PageControl->setCurrentIndex(0);
        return;
    }
    // Must be set before the queue is sent below, or PostToDiffPage would put each message
    // straight back into it.
    FCanPreview = true;
    if (DarkInterfaceActive)
        WebkitBrowser->page()->runJavaScript(QStringLiteral(
            "try { document.body.classList.add(\"dark-mode\"); "
            "document.documentElement.setAttribute(\"data-color-scheme\", \"dark\"); } "
            "catch(e) {};"));
    // Goes out ahead of the queued messages, so the colours are requested before the first diff.
    ApplyEditorThemeToDiffPage();
    // Takes the queue and leaves it empty in one step. Four entries are two messages, sent at i =
    // 0 and i = 2.
    const QStringList queued = std::exchange(FMsgQueue, {});
    for (int i = 0; i + 1 < queued.size(); i += 2)
        PostToDiffPage(queued[i], queued[i + 1]);
}

// Hands the highlighters' styles to the page as CSS custom properties named
// --language-style-property, for example "--php-", the style's name and "-bold". All assignments
// are collected into one script. Without DataMain just the editor font is set.
void TfmAICodePreview::ApplyEditorThemeToDiffPage() {
    if (!WebkitBrowser)
        return;
    // Both strings go into a single arg() call, so a "%2" inside a name is not mistaken for the
    // second placeholder.
    auto set = [](const QString& Name, const QString& Value) {
        return QStringLiteral("document.documentElement.style.setProperty(%1, %2);")
            .arg(TPageBridge::JsString(Name), TPageBridge::JsString(Value));
    };
    QString statements;
    TEasyEdit* active = GetActiveEditor();
    const TEasyColor editorBackground = active ? active->Color() : TEasyColor(0x00FFFFFF);
    const QColor background = EasyToQColor(editorBackground);
    static const std::pair<const char*, const char*> languages[] = {{"html", "HTMLParser"},
                                                                    {"php", "PHPParser"},
                                                                    {"css", "CSSParser"},
                                                                    {"javascript", "JSParser"}};
    if (TDataMain* data = DataMain())
        for (const auto& [language, component] : languages) {
            TEasyEditorParser* parser = data->ParserByName(QString::fromLatin1(component));
            if (!parser)
                continue;
            data->InitParserScript(parser);
            const TEasyParserStyles& styles = parser->Styles();
            for (int i = 0; i < styles.Count(); ++i) {
                const TEasyParserStyle* style = styles.GetItem(i);
                const QString prefix =
                    QStringLiteral("--%1-%2-").arg(QString::fromLatin1(language), style->Name());
                const TEasyFontStyles font = style->FontStyle();
                statements += set(prefix + QStringLiteral("text"),
                                  EasyToQColor(style->FontColor()).name(QColor::HexRgb));
                // A style with no background, or with the same one as the editor, is sent as
                // transparent. A solid colour would cover whatever background the page draws
                // behind the text.
                const bool transparent =
                    style->Color() == ColorNone || EasyToQColor(style->Color()) == background;
                statements += set(prefix + QStringLiteral("background"),
                                  transparent ? QStringLiteral("transparent")
                                              : EasyToQColor(style->Color()).name(QColor::HexRgb));
                statements +=
                    set(prefix + QStringLiteral("bold"),
                        font & fsBold ? QStringLiteral("bold") : QStringLiteral("normal"));
                statements +=
                    set(prefix + QStringLiteral("italic"),
                        font & fsItalic ? QStringLiteral("italic") : QStringLiteral("normal"));
                statements +=
                    set(prefix + QStringLiteral("underline"),
                        font & fsUnderline ? QStringLiteral("underline") : QStringLiteral("none"));
                statements += set(prefix + QStringLiteral("strike"),
                                  font & fsStrikeOut ? QStringLiteral("line-through")
                                                     : QStringLiteral("none"));
            }
        }
    // The font name goes in quoted, so any name stays one value.
    statements +=
        set(QStringLiteral("--editor-font"),
            QLatin1Char('\'') + EditorExample->font().family() + QStringLiteral("',monospace"));
    // The try block keeps an exception from leaving the script, but the assignments after the
    // failing one are then skipped.
    WebkitBrowser->page()->runJavaScript(QStringLiteral("try { ") + statements +
                                         QStringLiteral("} catch(e) {}"));
}

// Receives what the page reports. A message counts if it comes before the result is fixed, on the
// diff channel, with a JSON object as its second argument; anything else is ignored. DiffContents
// delivers the text to accept, AskDiffContents asks for the two sides of a selection diff.
void TfmAICodePreview::PageMessage(const QString& Name, const QVariantList& Args) {
    if (FDone || Name != QLatin1String("sendtobrowser") || Args.size() < 2 ||
        Args[0].toString() != DiffChannel)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(Args[1].toString().toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject message = doc.object();
    const QString command = message.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("DiffContents")) {
        // The accepted text arrives as an array of lines and replaces the proposal in
        // EditorExample, including edits made in the diff. Callers can thus read the result from
        // the editor whichever tab was used. Without an array the editor keeps its text.
        const QJsonValue lines = message.value(QStringLiteral("filetext2"));
        if (lines.isArray()) {
            QStringList text;
            for (const QJsonValue& line : lines.toArray())
                text << line.toString();
            EditorExample->SetReadOnly(false);
            EditorExample->Lines().SetText(text.join(QLatin1Char('\n')));
            EditorExample->SetReadOnly(true);
        }
        // This completes the click on OK or "Accept and Save" that sent request_contents.
        done(mrOK);
    } else if (command == QLatin1String("AskDiffContents")) {
        // In file mode SetPreviewForFile has already sent both texts, and an answer from here
        // would replace them with the editor's selection.
        if (FFileMode)
            return;
        TEasyEdit* active = GetActiveEditor();
        if (!active || active->SelText().isEmpty())
            return;
        ApplyEditorThemeToDiffPage();
        // The right side is GetPreview's text, not the raw proposal, so the diff shows the
        // indentation adapted to the active editor.
        SendDoDiff(active->SelText(), GetPreview(), QStringLiteral("Current selection"),
                   QStringLiteral("Replace with this"));
    }
}

// On the diff tab the text may have been edited in the page, so OK only asks for it and returns;
// the dialog closes when DiffContents arrives. If the page is still loading, the request waits in
// the queue behind earlier messages.
void TfmAICodePreview::btnOKClick() {
    if (PageControl->currentIndex() == 1 && !FPageFailed) {
        // The tab used for accepting becomes the preferred one for the next preview. In diff-only
        // mode the user had no choice of tab, so nothing is remembered.
        if (!FDiffOnlyMode)
            AppSettings.AIPreviewPreferDiff = true;
        PostToDiffPage(QStringLiteral("request_contents"), QString());
        return;
    }
    if (!FDiffOnlyMode)
        AppSettings.AIPreviewPreferDiff = false;
    done(mrOK);
}

// Follows the same path as btnOKClick but leaves the preferred tab alone, since a file preview
// chooses its tab by whether the file is new.
void TfmAICodePreview::btnAcceptFileClick() {
    if (PageControl->currentIndex() == 1 && PageControl->isTabVisible(1) && !FPageFailed) {
        PostToDiffPage(QStringLiteral("request_contents"), QString());
        return;
    }
    done(mrOK);
}

void TfmAICodePreview::SetFileButtonsEnabled(bool Enabled) {
    btnAcceptFile->setEnabled(Enabled);
    btnDenyFile->setEnabled(Enabled);
    btnDenyWithMessage->setEnabled(Enabled);
}

void TfmAICodePreview::btnDenyWithMessageClick() {
    // The buttons stay off while the reason is being asked for, so the file can't be accepted or a
    // second prompt opened with them. An empty answer turns them on again.
    SetFileButtonsEnabled(false);
    // The answer may come after the dialog has been deleted, so the callback holds a QPointer,
    // which turns null then, instead of a plain this. FDone covers a dialog that still exists but
    // already has its result.
    QPointer<TfmAICodePreview> self(this);
    auto answer = [self](const QString& Text) {
        if (!self || self->FDone)
            return;
        if (Text.isEmpty()) {
            self->SetFileButtonsEnabled(true);
            return;
        }
        self->DenialMessage = Text;
        self->done(mrDeniedWithMessage);
    };
    if (OnDenyPrompt) {
        OnDenyPrompt(this, answer);
        return;
    }
    auto* prompt = new QInputDialog(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("Deny Request"));
    prompt->setOption(QInputDialog::UsePlainTextEditForTextInput);
    prompt->setLabelText(QStringLiteral(
        "Enter reason for denying this request or tell AI what to do differently..."));
    // Cancelling and a reason of nothing but spaces both reach the callback as an empty string.
    // They return the user to the preview; neither counts as a denial.
    connect(prompt, &QInputDialog::finished, this, [prompt, answer](int Result) {
        answer(Result == QDialog::Accepted ? prompt->textValue().trimmed() : QString());
    });
    // open() returns at once, so the result is delivered through the finished signal and not by
    // this method.
    prompt->open();
}

// Escape and the window's close button arrive here through QDialog. Routing them to done() with
// mrCancel saves the placement as for the other ways out, and PreviewFileChange treats the result
// as a plain denial.
void TfmAICodePreview::reject() {
    done(mrCancel);
}

// Each way of closing the dialog passes through here. The placement is read before QDialog::done
// hides the window, and just on the first call.
void TfmAICodePreview::done(int Result) {
    if (!FDone) {
        GetFormPlacement(this, AIPreviewPlacement);
        // Nothing the page says from now on changes the result.
        FDone = true;
        FMsgQueue.clear();
    }
    QDialog::done(Result);
}

// Returns the proposal ready to replace the selection: indented to suit the active editor and,
// where needed, without its final line break. EditorExample itself is not changed. With no active
// editor the lines come back as they are, each with CR LF.
QString TfmAICodePreview::GetPreview() {
    QStringList lines = EditorExample->Lines().ToStringList();
    TEasyEdit* active = GetActiveEditor();
    if (active) {
        TEasyStrings strings;
        strings.SetText(JoinLinesCrLf(lines));
        const bool tabs = !AppSettings.TabsToSpaces;
        ReindentPastedText(*active, strings, AppSettings.BlockIndent, tabs);
        AlignIndentToCaret(*active, strings, tabs);
        lines = strings.ToStringList();
    }
    QString text = JoinLinesCrLf(lines);
    // JoinLinesCrLf ends every line with a break, which would add a line if the selection stops in
    // mid-line. With "foo" selected, "bar\r\n" loses first "\n", then "\r", and "bar" is inserted.
    if (active && EndsWithLineBreak(text) && !EndsWithLineBreak(active->SelText())) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
    }
    return text;
}

// Turns a file's document type into a language name for ApplyLanguage. Some names, such as "sql"
// or "ruby", have no highlighter there but still serve FileExtension. An unlisted type gives an
// empty string, which makes ApplyLanguage go by the active document.
QString PreviewLanguageForFile(const QString& FileName) {
    switch (GetDocTypeForFile(FileName)) {
    case 1:
    case 8:
        return QStringLiteral("html");
    case 2:
    case 22:
        return QStringLiteral("xml");
    case 3:
    case 19:
    case 20:
        return QStringLiteral("css");
    case 4:
        return QStringLiteral("javascript");
    case 6:
        return QStringLiteral("perl");
    case 9:
    case 16:
    case 21:
        return QStringLiteral("php");
    case 10:
    case 14:
        return QStringLiteral("asp");
    case 11:
        return QStringLiteral("sql");
    case 12:
    case 13:
        return QStringLiteral("ruby");
    case 17:
        return QStringLiteral("python");
    case 23:
        return QStringLiteral("markdown");
    default:
        return QString();
    }
}

// Runs the preview for one file and blocks until the user decides. Outcome is 0 for accepted, 1
// for denied and 2 for denied with a message. It starts as 1 with the unchanged proposal, so
// closing the window counts as a denial.
TPreviewFileResult PreviewFileChange(const QString& DisplayName, const QString& CurrentText,
                                     const QString& ProposedText, bool IsNewFile,
                                     bool HideDenyWithMessage,
                                     const std::function<void(TfmAICodePreview*)>& OnShown) {
    const bool proposedEndsWithBreak = EndsWithLineBreak(ProposedText);
    TPreviewFileResult result;
    result.Outcome = 1;
    result.FinalText = ProposedText;
    auto dialog = std::make_unique<TfmAICodePreview>(TLarkwell::MainForm());
    dialog->setWindowTitle(
        (IsNewFile ? QStringLiteral("Create New File:") : QStringLiteral("Update File:")) +
        QLatin1Char(' ') + DisplayName);
    dialog->SetPreviewForFile(CurrentText, ProposedText, IsNewFile,
                              PreviewLanguageForFile(DisplayName));
    SetFormPlacement(AIPreviewPlacement, dialog.get());
    if (HideDenyWithMessage)
        dialog->btnDenyWithMessage->hide();
    // Passes the dialog out before exec() blocks, and null once it has returned. The null comes
    // while the dialog still exists, so a holder can drop the pointer before it is destroyed at
    // the end of this function.
    if (OnShown)
        OnShown(dialog.get());
    const int modal = dialog->exec();
    if (OnShown)
        OnShown(nullptr);
    if (modal == TfmAICodePreview::mrOK) {
        result.Outcome = 0;
        // The file keeps the proposal's line breaks (an LF file must not come back as CR LF),
        // and a proposal without a final break keeps none.
        const QString lineBreak = ProposedText.contains(QLatin1String("\r\n"))
                                      ? QStringLiteral("\r\n")
                                      : QStringLiteral("\n");
        // join() puts breaks just between lines, so the final one is added separately. A single CR
        // LF anywhere in the proposal selects CR LF for the whole file. For the lines "a" and "b"
        // of an LF proposal ending in a break, the result is "a\nb\n".
        QString text = dialog->EditorExample->Lines().ToStringList().join(lineBreak);
        if (proposedEndsWithBreak)
            text += lineBreak;
        result.FinalText = text;
    } else if (modal == TfmAICodePreview::mrDeniedWithMessage) {
        result.Outcome = 2;
        result.Message = dialog->DenialMessage;
    }
    return result;
}
