// The preview's files: which file or address it shows, the copies of the text and the pages
// it writes, the refresh, and the preview file box.
#include "preview/childformpreview.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easypopup.h"
#include "foundation/myunicode.h"
#include "foundation/procthreads.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "language/previewmarks.h"
#include "preview/previewpages.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QWebEngineView>

namespace {
// The fixed first entry of the file box. Index 0 therefore stands for the document's own preview,
// and its text names no file, so the style sheet writer falls through to its sample page.
const QString strGeneratePreview = QStringLiteral("Generate preview file");

// The types whose file box can be typed into and takes a page or web address as the preview
// itself. Type 3 also has an editable box but is handled apart, because a page chosen there is
// only a template.
bool IsHtmlLike(int DocType) {
    switch (DocType) {
    case 1:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
        return true;
    default:
        return false;
    }
}

// A colour of the editor (a value or a system colour) as 0x00BBGGRR.
int ResolvedColor(TEasyColor Color, const QColor& Fallback) {
    // EasyNoColor means the colour is not set, so the caller's palette colour is used. Red goes in
    // the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    const QColor c = Color == EasyNoColor ? Fallback : EasyToQColor(Color);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The style sheet text as it goes into a style element: a "</style" inside it (only a string or
// a comment can hold one) would end the element; "<\/" means the same to the style sheet.
QString StyleElementText(QString Css) {
    // The word is captured so that the replacement puts it back with the capitals it had in the
    // sheet.
    static const QRegularExpression end(QStringLiteral("</(style)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return Css.replace(end, QStringLiteral("<\\\\/\\1"));
}
} // namespace

QString TChildFormPreview::NewCopyName(const QString& Folder, const QString& Ext) {
    QString name;
    do {
        // With counter 7 and ".htm" the name is "prev7~.htm". The "~." in it is what
        // ActRefreshExecute looks for to recognise a copy in the engine's address.
        name = Folder + QStringLiteral("prev") + QString::number(PreviewCopyCounter) + u'~' + Ext;
        ++PreviewCopyCounter;
    } while (QFileInfo::exists(name));
    return name;
}

// Settles PName without writing anything. The outcome is the document itself, a kept address or
// copy, a mapped local file, or a fresh copy name; only the last is entered in FOwnCopies, which
// later permits writing and deleting it.
void TChildFormPreview::GetPreviewFileName(bool ReWriteOnSave) {
    QString& pname = FForm.PName;
    const QString& fname = FForm.FName;
    const int type = FForm.DocType;
    const QString suffix = QFileInfo(fname).suffix();
    // Types 3 and 23 are shown through a generated page, so their copy needs a page's extension.
    // Other copies keep the document's, and a name without a suffix gets no dot.
    const QString ext = type == 3 || type == 23 ? QStringLiteral(".htm")
                        : suffix.isEmpty()      ? QString()
                                                : u'.' + suffix;
    const bool remote = fname.startsWith(QLatin1String("FTP:"));
    const bool untitled = fname.startsWith(u'*');
    const bool url = pname.startsWith(QLatin1String("http"));
    bool isNew = pname.isEmpty() || ReWriteOnSave;
    // A local file without unsaved changes can be shown directly, with no copy. Types 3 and 23
    // need their page even then, and an address the user picked stays.
    if (!remote && !untitled && !FForm.Editor()->Modified() && type != 3 && type != 23 && !url) {
        pname = fname;
        return;
    }
    // PName stays empty here, and WriteStylesheetPreviewPage returns on an empty name, so saving a
    // style sheet that has had no preview creates no page.
    if (pname.isEmpty() && type == 3 && ReWriteOnSave)
        return;
    // The text has changed since the preview showed the document itself. Keeping that name would
    // leave the preview on the saved state, so a copy is needed.
    if (pname == fname)
        isNew = true;
    // A copy from an earlier refresh keeps its name, which lets ActRefreshExecute reload the page
    // instead of navigating.
    if (!isNew || url)
        return;
    if (remote) {
        // A mapping may lead from the remote name to a local file. That file is not entered in
        // FOwnCopies, so the writers and RemovePreviewFile leave it alone.
        const QString mapped = ApplyFolderMappings(fname, Environment().FolderMappings);
        if (mapped != fname) {
            pname = mapped;
            return;
        }
    }
    QString folder;
    if (untitled || remote) {
        const QString temp = AppSettings.TempDir;
        folder = !temp.isEmpty() && QFileInfo(temp).isDir()
                     ? (temp.endsWith(u'/') ? temp : temp + u'/')
                     : GetTempDir();
    } else {
        // The copy lies beside the document so that relative links to images, scripts and sheets
        // still resolve.
        folder = QFileInfo(fname).absolutePath() + u'/';
    }
    pname = NewCopyName(folder, ext);
    // The name was free: the copy is this window's to write and to delete.
    FOwnCopies.insert(pname);
}

void TChildFormPreview::SetNewPreviewFile(const QString& NewPName) {
    // The comparison and the removal both read the old PName, so they must come before the
    // assignment. An empty new name makes the next GetPreviewFileName choose afresh.
    if (NewPName != FForm.PName)
        FlagReloadWebBrowser = true;
    RemovePreviewFile(QString());
    FForm.PName = NewPName;
}

void TChildFormPreview::RemovePreviewFile(const QString& FNameToCheck) {
    const QString& pname = FForm.PName;
    const QString keep = FNameToCheck.isEmpty() ? FForm.FName : FNameToCheck;
    // Only what this window wrote: a page the user picked keeps its file, whatever its name.
    if (pname.isEmpty() || pname == keep || !FOwnCopies.contains(pname))
        return;
    // A copy in a slow (network) folder may take long to go: the window waits half a second and
    // goes on, the worker finishing the deletion.
    CallProcedureInThread(
        [pname] {
            if (QFileInfo(pname).isFile())
                QFile::remove(pname);
        },
        500);
}

void TChildFormPreview::UpdatePreviewFile(bool ReWriteOnSave, const QString& OldFName) {
    // The removal comes first because GetPreviewFileName may replace PName, after which the old
    // copy could no longer be found. When the name is kept, the writers below create the file
    // again.
    RemovePreviewFile(OldFName);
    GetPreviewFileName(ReWriteOnSave);
    if (ReWriteOnSave)
        FlagReloadWebBrowser = true;
    switch (FForm.DocType) {
    case 1:
    case 2:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
        WritePreviewCopy();
        break;
    case 3:
        // With a web address in PName the engine shows that address, so there is no page to
        // generate.
        if (!FForm.PName.startsWith(QLatin1String("http")))
            WriteStylesheetPreviewPage();
        break;
    case 23:
        if (!FForm.PName.startsWith(QLatin1String("http")))
            WriteMarkdownPreviewPage();
        break;
    default:
        break;
    }
}

void TChildFormPreview::WritePreviewCopy() {
    const QString& pname = FForm.PName;
    // Writes only to a name this window made. The document, a mapped file and a page the user
    // picked all end here, so unsaved text does not reach them.
    if (pname == FForm.FName || pname.startsWith(QLatin1String("http")) ||
        !FOwnCopies.contains(pname))
        return;
    QString text = FForm.Editor()->Lines().Text();
    // An address beginning with "//" takes the scheme of its page, which would be file: for a copy
    // opened from disk.
    if (FForm.DocType == 1 || FForm.DocType == 22)
        text = FixProtocolRelativeUrls(text);
    SaveTextToFile(text, pname, FForm.TextEncoding ? FForm.TextEncoding : NoBOMUtf8Encoding());
}

QString TChildFormPreview::SaveTempFile() {
    const QString suffix = QFileInfo(FForm.FName).suffix();
    const QString ext = suffix.isEmpty() ? QString() : u'.' + suffix;
    const QString folder = GetTempDir();
    QString name;
    // The lowest free number is taken: if tmp1~ and tmp2~ exist with this extension, the copy
    // becomes tmp3~. This numbering is separate from PreviewCopyCounter.
    for (int n = 1;; ++n) {
        name = folder + QStringLiteral("tmp%1~").arg(n) + ext;
        if (!QFileInfo::exists(name))
            break;
    }
    // The name is recorded before the write, so PName and both lists hold it even when saving
    // fails and the caller gets an empty string.
    FForm.PName = name;
    FOwnCopies.insert(name);
    FForm.TempFiles << name;
    const QString text = ConvertLineBreaks(FForm.Editor()->Lines().Text(), AppSettings.TextFormat);
    if (!SaveTextToFile(text, name, FForm.TextEncoding ? FForm.TextEncoding : NoBOMUtf8Encoding()))
        return QString();
    return name;
}

void TChildFormPreview::RefreshIfPreviewVisible(bool& Refreshed) {
    // Refreshed tells that the lower pane is visible. ActRefreshExecute may still return without
    // loading, for example when no window is active.
    Refreshed = FForm.LowerPane()->isVisible();
    if (Refreshed)
        ActRefreshExecute();
}

// Brings the preview up to date: the file is written first, then the page is either navigated to
// or reloaded, depending on whether its address may have changed.
void TChildFormPreview::ActRefreshExecute() {
    if (!ChildFormManager->ActiveChild() || FForm.TabSet()->currentIndex() == tabCodeEditor)
        return;
    // UpdatePreviewFile can change PName, and a changed name means that a reload would show the
    // wrong file.
    const QString old = FForm.PName;
    UpdatePreviewFile(false, QString());
    QString fn = FForm.PName;
    // The mapping affects only the address to load. PName keeps the real file name, which the
    // writing and removal go by.
    if (AppSettings.UseMappings)
        fn = ApplyFolderMappings(fn, Environment().FolderMappings);
    const QString location = GetPreviewLocation();
    // The engine still shows a copy such as "prev4~.html" while PName is already the document, as
    // after a save. Reloading would ask for the removed copy.
    const bool staleCopy =
        location.contains(QLatin1String("~.")) && !FForm.PName.contains(QLatin1String("~."));
    // The page saying a server page cannot be previewed is asked again whether it still
    // cannot (php-cgi installed since, the server turned on).
    const bool notice =
        QUrl(location) == QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("preview.htm"));
    if (FForm.PName != old || staleCopy || notice || FlagReloadWebBrowser) {
        fn = ServerAddress(fn);
        // Cleared before navigating, so the next refresh with an unchanged name is a plain reload.
        // The true below keeps the reader's scroll position.
        FlagReloadWebBrowser = false;
        WebBrowserNavigate(fn, true);
    } else {
        ReloadPreview();
    }
    FForm.NeedRefresh = false;
}

void TChildFormPreview::RefreshTimerTimer() {
    const int tab = FForm.TabSet()->currentIndex();
    const int type = FForm.DocType;
    // Server pages refresh on demand only, and nothing reloads while the completion list is
    // open.
    if (!IsActiveChild() || tab < tabPreview || tab > tabVSplitPreview || !FForm.NeedRefresh ||
        type == 9 || type == 10 || type == 13 || type == 14 || CurrentPopup())
        return;
    ActRefreshExecute();
    if (PreviewSyncActive())
        SyncPreviewToCursor();
}

void TChildFormPreview::RefreshPreviewBar() {
    QAction* open = Action("ActOpenPreviewFile");
    if (open)
        open->setVisible(false);
    const int scale = FForm.logicalDpiX();
    // The widths are given for 96 dpi and scaled in whole numbers: at 144 dpi, 160 becomes 240.
    FForm.FileBoxExtraWidth = FForm.LegacyFileBoxExtraWidth = 160 * scale / 96;
    QComboBox* box = FForm.cbxFileLocation();
    // Clearing and filling the box changes its current entry, which must not pass for a choice by
    // the user.
    const QSignalBlocker block(box);
    box->clear();
    const int type = FForm.DocType;
    if (type == 3) {
        box->setEditable(true);
        if (open)
            open->setVisible(true);
        box->addItems(Environment().CssPreviewPages);
    } else {
        box->setEditable(IsHtmlLike(type));
    }
    if (box->isEditable()) {
        box->setInsertPolicy(QComboBox::NoInsert);
        // This method runs again and again for the same window; the unique connection keeps one
        // press of Enter from being handled several times.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this,
                &TChildFormPreview::cbxFileLocationChange, Qt::UniqueConnection);
    }
    // Inserted after the style sheet pages were added, so it lands in front of them and index 0
    // keeps its meaning.
    box->insertItem(0, strGeneratePreview);
    box->setCurrentIndex(0);
    FShownAddress.clear();
    if (const QWebEngineView* view = FEngine->View())
        ShowPageAddress(view->url());
    if (type == 3) {
        // Room for the open button, which only type 3 shows. At 144 dpi this adds 37, the half
        // being dropped.
        FForm.FileBoxExtraWidth += 25 * scale / 96;
        FForm.LegacyFileBoxExtraWidth += 25 * scale / 96;
    }
    FForm.FormResize();
}

void TChildFormPreview::ShowPageAddress(const QUrl& Url) {
    QComboBox* box = FForm.cbxFileLocation();
    // A page or address of the user's stays as chosen, and text being typed is not replaced.
    if (!IsHtmlLike(FForm.DocType) || !box->isEditable() || box->currentIndex() != 0 ||
        box->lineEdit()->hasFocus())
        return;
    // setEditText leaves the current index alone, so index 0 does not prove the text is untouched.
    // Text that is neither the entry nor the address last put here was typed by the user and
    // stays.
    const QString shown = box->currentText();
    if (shown != box->itemText(0) && shown != FShownAddress)
        return;
    const QSignalBlocker block(box);
    if (Url.scheme() == QLatin1String("http") || Url.scheme() == QLatin1String("https")) {
        FShownAddress = Url.toString();
        box->setEditText(FShownAddress);
    } else if (!FShownAddress.isEmpty()) {
        FShownAddress.clear();
        box->setEditText(box->itemText(0));
    }
}

void TChildFormPreview::cbxFileLocationChange() {
    QComboBox* box = FForm.cbxFileLocation();
    const QString text = box->currentText();
    const int type = FForm.DocType;
    const bool previewShown = FForm.TabSet()->currentIndex() > tabCodeEditor;
    // Enter on the address the box shows for the preview chooses nothing: it refreshes.
    if (IsHtmlLike(type) && !FShownAddress.isEmpty() && text == FShownAddress) {
        if (previewShown)
            ActRefreshExecute();
        return;
    }
    FShownAddress.clear();
    // Looked up by text, since typing does not move the current index. Typed text found nowhere
    // gives -1, which counts as a page or address below.
    const int index = box->findText(text, Qt::MatchExactly);
    if (IsHtmlLike(type)) {
        if (index != 0) {
            const QString name = QFileInfo::exists(text) || text.startsWith(QLatin1String("http"))
                                     ? text
                                     : QStringLiteral("http://") + text;
            SetNewPreviewFile(name);
            // An address needs no file written, so it is loaded directly, without the scroll
            // position of the page before it. A local page goes on to the refresh at the end.
            if (FForm.PName.startsWith(QLatin1String("http"))) {
                if (previewShown)
                    WebBrowserNavigate(FForm.PName, false);
                return;
            }
        } else {
            // The empty name drops the user's page; the refresh then picks the document or a new
            // copy of its text.
            SetNewPreviewFile(QString());
        }
    } else if (type == 3) {
        static const QRegularExpression scheme(QStringLiteral("^[a-z]+\\:"),
                                               QRegularExpression::CaseInsensitiveOption);
        // The first entry's text is neither a file nor an address and must be left out here, or it
        // would be turned into one.
        if (!QFileInfo::exists(text) && text != box->itemText(0) && !scheme.match(text).hasMatch())
            box->setEditText(QStringLiteral("http://") + text);
        const QString chosen = box->currentText();
        if (chosen.startsWith(QLatin1String("http"))) {
            SetNewPreviewFile(chosen);
            if (previewShown)
                WebBrowserNavigate(FForm.PName, false);
            return;
        }
        // A page of the user's is the template the sheet goes into: the preview stays on this
        // window's own copy, which the page writer fills from it.
        if (!QFileInfo(chosen).isFile()) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(0);
        }
        // Leaving an address or a foreign file needs a new copy name. If PName is already this
        // window's copy it stays, and the refresh fills it from the newly chosen template.
        const QString& pname = FForm.PName;
        if (pname.startsWith(QLatin1String("http")) || !FOwnCopies.contains(pname))
            SetNewPreviewFile(QString());
    }
    if (previewShown)
        ActRefreshExecute();
}

void TChildFormPreview::ActOpenPreviewFileExecute() {
    const QString folder = TLarkwell::AssetsBrowseDir;
    QString file;
    if (OnChoosePreviewPage) {
        file = OnChoosePreviewPage(&FForm, folder);
    } else {
        QFileDialog dialog(&FForm, QString(), folder, QStringLiteral("HTML Files (*.htm *.html)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("htm"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    if (file.isEmpty())
        return;
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetAssetsBrowseDir(QFileInfo(file).absolutePath());
    else
        TLarkwell::AssetsBrowseDir = QFileInfo(file).absolutePath();
    // The list must have the file before RefreshPreviewBar, which fills the box from it; otherwise
    // the findText below would not find the page.
    AddToRecentList(Environment().CssPreviewPages, file, 0);
    RefreshPreviewBar();
    {
        QComboBox* box = FForm.cbxFileLocation();
        // The entry is selected silently, and the refresh below then does the work once.
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findText(file, Qt::MatchExactly));
    }
    ActRefreshExecute();
}

// ---- generated pages ----------------------------------------------------------------------------

void TChildFormPreview::WriteStylesheetPreviewPage() {
    const QString& pname = FForm.PName;
    if (pname.isEmpty())
        return;
    const QString css = StyleElementText(FForm.Editor()->Lines().Text());
    // The box's text doubles as the template's path. The first entry is no file, so it leads to
    // the built-in sample page.
    const QString page = FForm.cbxFileLocation()->currentText();
    QString text;
    // The generated page is UTF-8 with its mark: any character of the sheet can be written.
    TEncodingPtr encoding = MyUtf8Encoding();
    if (!page.isEmpty() && QFileInfo(page).isFile()) {
        try {
            bool recognised = false;
            text = LoadTextFileEncoded(page, encoding, recognised, true);
        } catch (const EProgramError&) {
            // An unreadable template is treated like an empty one: the text stays empty and the
            // sample page is built instead.
            text.clear();
        }
        if (!text.isEmpty())
            text = InjectStylesheetIntoPage(text, page, css, FForm.FName);
    }
    if (text.isEmpty()) {
        // Set again because loading the template may have changed the encoding, while the sample
        // page is written as UTF-8.
        encoding = MyUtf8Encoding();
        text = BuildStylesheetSamplePage(css, ProgramFolder());
    }
    // The first attempt keeps the template's encoding. If that save fails, the page is written as
    // UTF-8 rather than not at all.
    if (FOwnCopies.contains(pname) && !SaveTextToFile(text, pname, encoding))
        SaveTextToFile(text, pname, MyUtf8Encoding());
}

void TChildFormPreview::WriteMarkdownPreviewPage() {
    const QString& pname = FForm.PName;
    if (pname == FForm.FName || pname.startsWith(QLatin1String("http")) ||
        !FOwnCopies.contains(pname))
        return;
    int lines = 0;
    const QString text = StripYamlFrontMatter(FForm.Editor()->Lines().Text(), lines);
    // The processor numbers the lines of the stripped text, so the count taken off is kept to
    // relate those numbers to lines in the editor.
    MarkdownYAMLFrontMatterLines = lines;
    TCommonMarkProcessorLineNumbers processor;
    processor.AllowUnsafe = false;
    processor.IncludeLineNumbers = true;
    const QString html = processor.process(text);
    TMarkdownPageColors colors;
    const QPalette palette = FForm.palette();
    // The palette supplies the colours first, so the page is still readable when there is no data
    // module or no Markdown parser.
    colors.Background = ResolvedColor(EasyNoColor, palette.color(QPalette::Base));
    colors.Text = ResolvedColor(EasyNoColor, palette.color(QPalette::Text));
    if (TDataMain* data = DataMain()) {
        if (TEasyEditorParser* parser = data->ParserByName(QStringLiteral("MarkdownParser"))) {
            // The parser is initialised before its colours are read. They then replace the
            // palette's, so that the page looks like the editor.
            data->InitParserScript(parser);
            colors.Background =
                ResolvedColor(parser->GetDefaultColor(), palette.color(QPalette::Base));
            // The first style's font colour serves as the text colour. A parser without styles
            // keeps the palette's.
            if (parser->Styles().Count() > 0)
                colors.Text = ResolvedColor(parser->Styles().Items(0)->FontColor(),
                                            palette.color(QPalette::Text));
        }
    }
    colors.Dark = DarkInterfaceActive;
    colors.Highlight =
        ResolvedColor(TEasyColor(GeneralColors.FocusedColor), palette.color(QPalette::Highlight));
    SaveTextToFile(BuildMarkdownPreviewPage(html, colors), pname, NoBOMUtf8Encoding());
}
