// The preview on the real engine: view modes, the files it shows and writes, refused addresses,
// popups, zoom, the scroll position across a refresh, the caret and the page following each
// other, the navigation guard, the style sheet preview following the rule, and pictures of the
// generated pages compared with reviewed ones.
#include "preview/tests/previewtesting.h"

#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "preview/previewrules.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QSplitter>
#include <QTabBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

// The engine draws the pages with the fonts of fixtures/fonts.conf alone (set before the
// application object reads the font configuration): the pictures below are compared with reviewed
// ones, and another machine's fonts would draw other letters.
const bool OwnFonts = [] {
    // This runs during static initialisation, before main. The test data folder is found from the
    // running binary and not from the working directory; if CORVEL_TEST_DATA is an absolute path,
    // the / operator drops the binary's folder. When the link cannot be read, FONTCONFIG_FILE
    // stays as it was.
    std::error_code error;
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return false;
    const std::filesystem::path conf = bin.parent_path() / CORVEL_TEST_DATA / "fonts.conf";
    // The 1 makes setenv replace a value inherited from the caller's environment.
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}();

using PreviewEngine = PreviewTest;

// Tests depend on the details of this text: the title T tells the page from a blank one, and the
// three paragraphs a, b and c are addressed by their index.
const QString Page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>T</title></head>\n"
                                    "<body>\n<h1>Hello</h1>\n<p>a</p>\n<p>b</p>\n<p>c</p>\n"
                                    "</body></html>\n");

// A file that cannot be opened reads as an empty string, so a check for text in it fails just as
// it would for an empty file.
QString ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(PreviewEngine, ViewModes) {
    const QString file = File(QStringLiteral("page.html"), Page.toUtf8());
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    // Changing the tab is what switches the view mode; each switch below is followed by
    // WaitLoaded, because the page is loaded again or blanked.
    f->TabSet()->setCurrentIndex(tabVSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    QWebEngineView* view = p.Engine().View();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    // More than 100 pixels each way shows that the splitter gave the page real room, since a
    // visible view could still be squeezed to nothing.
    EXPECT_GT(view->width(), 100);
    EXPECT_GT(view->height(), 100);
    // Qt names a splitter by the direction in which its panes are lined up, so tabVSplitPreview
    // (side by side) goes with Qt::Horizontal and tabHSplitPreview (stacked) with Qt::Vertical.
    EXPECT_EQ(f->Splitter()->orientation(), Qt::Horizontal);
    // The page's script answers once the page's own document is in: a busy machine can answer
    // "loaded" for the blank page first.
    QString title;
    EXPECT_TRUE(WaitUntil([&] {
        title = Eval(p, QStringLiteral("document.title"));
        return title == QLatin1String("T");
    })) << title.toStdString();
    // A saved, unchanged document is shown from its own file. The address is turned back into a
    // path, so URL escaping plays no part in the comparison.
    EXPECT_EQ(QUrl(p.GetPreviewLocation()).toLocalFile(), file);

    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_EQ(f->Splitter()->orientation(), Qt::Vertical);
    EXPECT_TRUE(f->Editor()->isVisible());

    f->TabSet()->setCurrentIndex(tabPreview);
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_FALSE(f->Editor()->isVisible());
    EXPECT_FALSE(f->Editor()->isEnabled());
    EXPECT_TRUE(f->LowerPane()->isVisible());

    // The code view blanks the page, so that a hidden page stops running.
    f->TabSet()->setCurrentIndex(tabCodeEditor);
    // The blank page is a load of its own; the location is read only after it has ended.
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_EQ(p.GetPreviewLocation(), QStringLiteral("about:blank"));
    EXPECT_FALSE(f->LowerPane()->isVisible());
    EXPECT_TRUE(f->Editor()->isEnabled());
}

// Which file each kind of document previews, and what is written there.
TEST_F(PreviewEngine, PreviewFilesByDocument) {
    // The closing slash is needed: the expected patterns append the file name directly to this
    // path.
    const QString temp = Box.Path(QStringLiteral("tempdir/"));
    QDir().mkpath(temp);
    Environment().FolderMappings = {QStringLiteral("FTP::site\\www\\=http://site.example/")};
    const QString page = File(QStringLiteral("user/index.html"), "<html><head></head><body>"
                                                                 "<p>user</p></body></html>");
    // One row is one document: how it is opened, whether it counts as modified, the settings in
    // force, and what must come out. Name only labels a failure.
    struct Case {
        const char* Name;
        QString FName;
        QString Text;
        bool Modify;
        QString TempDir;
        QString PickedPage;
        QString Expect;   // a regular expression for PName
        QString Contains; // in the written file; empty: nothing written
    };
    // File() puts the documents here, and the copies of those that have a folder are expected
    // beside them. Only untitled documents go to a temporary folder.
    const QString docs = Box.Path(QStringLiteral("docs/"));
    const Case cases[] = {
        {"saved and unchanged",
         File(QStringLiteral("a.html"), Page.toUtf8()),
         Page,
         false,
         {},
         {},
         QRegularExpression::escape(docs + QStringLiteral("a.html")),
         {}},
        {"modified",
         File(QStringLiteral("b.html"), Page.toUtf8()),
         Page,
         true,
         {},
         {},
         QRegularExpression::escape(docs) + QStringLiteral("prev\\d+~\\.html"),
         QStringLiteral("<p>c</p>")},
        {"untitled, temporary folder set",
         QStringLiteral("*.html"),
         Page,
         true,
         temp,
         {},
         QRegularExpression::escape(temp) + QStringLiteral("prev\\d+~\\.html"),
         QStringLiteral("<h1>Hello</h1>")},
        {"untitled",
         QStringLiteral("*.html"),
         Page,
         true,
         {},
         {},
         QRegularExpression::escape(GetTempDir()) + QStringLiteral("prev\\d+~\\.html"),
         QStringLiteral("<h1>Hello</h1>")},
        {"remote with a mapping",
         QStringLiteral("FTP::site\\www\\|a.html"),
         Page,
         true,
         {},
         {},
         QRegularExpression::escape(QStringLiteral("http://site.example/a.html")),
         {}},
        {"style sheet sample",
         File(QStringLiteral("s.css"), "p { color: red }"),
         QStringLiteral("p { color: red }"),
         false,
         {},
         {},
         QRegularExpression::escape(docs) + QStringLiteral("prev\\d+~\\.htm"),
         QStringLiteral("<a name=\"0\"></a><p")},
        {"style sheet in a picked page",
         File(QStringLiteral("t.css"), "p { color: red }"),
         QStringLiteral("p { color: red }"),
         false,
         {},
         page,
         QRegularExpression::escape(docs) + QStringLiteral("prev\\d+~\\.htm"),
         QStringLiteral("--></style></head><body><p>user</p>")},
        {"markdown",
         File(QStringLiteral("m.md"), "# Head\n"),
         QStringLiteral("# Head\n"),
         false,
         {},
         {},
         QRegularExpression::escape(docs) + QStringLiteral("prev\\d+~\\.htm"),
         QStringLiteral("<h1 data-source-line=\"1\">Head</h1>")},
        {"script (no preview)",
         File(QStringLiteral("j.js"), "x = 1;\n"),
         QStringLiteral("x=1;\n"),
         true,
         {},
         {},
         QRegularExpression::escape(docs) + QStringLiteral("prev\\d+~\\.js"),
         {}},
    };
    // Each row opens its own form and closes it again, so that no row sees the copy or the picked
    // page of another.
    for (const Case& c : cases) {
        // Set in every round, so the folder given to one untitled row is empty again for the next,
        // which then falls back to GetTempDir().
        AppSettings.TempDir = c.TempDir;
        TChildForm* f = Open(c.FName, c.Text);
        f->FName = c.FName;
        f->InitDocType(false);
        TChildFormPreview& p = PreviewOf(f);
        // The flag decides between file and copy: a.html, left unmodified, previews itself, while
        // b.html with the same text but one line added gets a numbered copy. Style sheets and
        // Markdown get a generated page even when unmodified.
        if (c.Modify) {
            f->Editor()->Lines().Add(QStringLiteral("<!-- more -->"));
            f->Editor()->SetModified(true);
        } else {
            f->Editor()->SetModified(false);
        }
        // The address goes into the location box as typed text; the style sheet is then written
        // into a copy of that page instead of the built-in sample.
        if (!c.PickedPage.isEmpty())
            f->cbxFileLocation()->setEditText(c.PickedPage);
        // This call settles PName and writes the file if one is due, so everything below is read
        // from PName.
        p.UpdatePreviewFile(false, QString());
        // The number in a copy's name is not fixed, so \d+ stands for it: prev7~.html would match
        // for b.html. The anchors make the whole path count, so a copy in a wrong folder fails.
        EXPECT_TRUE(QRegularExpression(u'^' + c.Expect + u'$').match(f->PName).hasMatch())
            << c.Name << ": " << f->PName.toStdString();
        // With nothing to be written there are two good outcomes: the document is its own preview
        // (a.html), or PName names something that is no file on disk, as with the web address or
        // the script's unwritten copy.
        if (c.Contains.isEmpty())
            EXPECT_TRUE(f->PName == f->FName || !QFileInfo::exists(f->PName)) << c.Name;
        else
            EXPECT_TRUE(ReadAll(f->PName).contains(c.Contains)) << c.Name;
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
    }
    // Checked after all rows: the style sheet went into a copy of the picked page, and the page
    // itself must still hold its first text.
    EXPECT_EQ(ReadAll(page), QStringLiteral("<html><head></head><body><p>user</p></body></html>"));
}

TEST_F(PreviewEngine, CopiesGoAndAUsersPageStays) {
    const QString file = File(QStringLiteral("c.html"), Page.toUtf8());
    // The closing ~ makes the name resemble the program's own copies, which are deleted on saving
    // and closing.
    const QString users = File(QStringLiteral("index.html~"), "<p>the user's own</p>");
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->Editor()->Lines().Add(QStringLiteral("<p>d</p>"));
    f->Editor()->SetModified(true);
    p.UpdatePreviewFile(false, QString());
    // The name is kept now because saving changes PName back to the document.
    const QString copy = f->PName;
    ASSERT_TRUE(QFileInfo(copy).isFile());
    // The save deletes the copy; the document previews itself again.
    ASSERT_TRUE(f->SaveFile(file, false));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(f->PName, file);

    // A page the user picked, named like a copy, is neither written nor deleted.
    f->Editor()->Lines().Add(QStringLiteral("<p>e</p>"));
    f->Editor()->SetModified(true);
    f->cbxFileLocation()->setEditText(users);
    // setEditText alone only changes the box; the handler is called here to take the picked page
    // over as PName.
    p.cbxFileLocationChange();
    EXPECT_EQ(f->PName, users);
    // The document is modified, which would normally give it a copy of its own; PName must stay on
    // the picked page all the same.
    p.UpdatePreviewFile(false, QString());
    EXPECT_EQ(f->PName, users);
    f->Editor()->SetModified(false);
    f->CloseForm();
    Settle();
    // Read only after the form has closed and events have settled, so that a deletion at closing
    // would show as well as an overwriting.
    EXPECT_EQ(ReadAll(users), QStringLiteral("<p>the user's own</p>"));

    // Closing takes the window's copy with it.
    TChildForm* g = Open(file, Page);
    g->Editor()->Lines().Add(QStringLiteral("<p>f</p>"));
    g->Editor()->SetModified(true);
    PreviewOf(g).UpdatePreviewFile(false, QString());
    // The name is kept in a local because the form must not be asked once it has closed.
    const QString second = g->PName;
    ASSERT_TRUE(QFileInfo(second).isFile());
    g->Editor()->SetModified(false);
    g->CloseForm();
    Settle();
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(PreviewEngine, RefusedAndAllowedRequests) {
    const QString picture =
        QDir(QStringLiteral(CORVEL_SOURCE_DIR "/data/resources/preview.png")).absolutePath();
    // The two pictures differ in the host: far names another machine in its file address, near is
    // a file of this one. The first must be refused and the second shown.
    const QString html = QStringLiteral("<html><body><img id=far src=\"file://otherhost/x.png\">"
                                        "<img id=near src=\"%1\"></body></html>")
                             .arg(QUrl::fromLocalFile(picture).toString());
    const QString file = File(QStringLiteral("r.html"), html.toUtf8());
    TChildForm* f = Open(file, html);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    // The counter is static and so shared by all views, which is why only its growth counts. It
    // has to be read before the tab change, which starts the load.
    const int before = TWebPreview::RefusedRequests();
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_TRUE(WaitFor([&] { return TWebPreview::RefusedRequests() > before; }));
    // naturalWidth is 0 until a picture has been decoded, so it is polled; 160 is the real width
    // of preview.png. Eval hands back text, hence the comparison with a string.
    EXPECT_TRUE(WaitFor([&] {
        return Eval(p, QStringLiteral("document.getElementById('near').naturalWidth")) ==
               QLatin1String("160");
    }));
    // Looked at last on purpose: a refusal has been counted and the near picture is in, so 0 no
    // longer just means that loading has yet to finish.
    EXPECT_EQ(Eval(p, QStringLiteral("document.getElementById('far').naturalWidth")),
              QStringLiteral("0"));
}

TEST_F(PreviewEngine, ZoomSteps) {
    const QString file = File(QStringLiteral("z.html"), Page.toUtf8());
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    // The rows build on each other, each Step being the zoom after the row: 0 goes to 1, 2, back
    // to 1, stays there for the two keys not taken, and returns to 0. Key_Equal counts as plus,
    // and an added Shift makes the key not ours.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        bool Taken;
        int Step;
    } steps[] = {
        {Qt::Key_Plus, Qt::ControlModifier, true, 1},
        {Qt::Key_Equal, Qt::ControlModifier, true, 2},
        {Qt::Key_Minus, Qt::ControlModifier, true, 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, false, 1},
        {Qt::Key_Plus, Qt::NoModifier, false, 1},
        {Qt::Key_0, Qt::ControlModifier, true, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(p.HandleZoomKey(s.Key, s.Mods, false), s.Taken) << s.Key;
        EXPECT_EQ(p.WebkitBrowserCustomZoom, s.Step) << s.Key;
    }
    // From step 0, twenty presses go beyond the top step; the surplus ones must leave it at
    // MaxPreviewZoomStep, where the page is shown at five times its size.
    for (int i = 0; i < 20; ++i)
        p.HandleZoomKey(Qt::Key_Plus, Qt::ControlModifier, false);
    EXPECT_EQ(p.WebkitBrowserCustomZoom, MaxPreviewZoomStep);
    EXPECT_DOUBLE_EQ(p.Engine().View()->zoomFactor(), 5.0);
    // Thirty presses cover the whole way from the top step to the bottom one with some to spare,
    // so the lower limit of a quarter size is tested in the same way.
    for (int i = 0; i < 30; ++i)
        p.HandleZoomKey(Qt::Key_Minus, Qt::ControlModifier, false);
    EXPECT_EQ(p.WebkitBrowserCustomZoom, MinPreviewZoomStep);
    EXPECT_DOUBLE_EQ(p.Engine().View()->zoomFactor(), 0.25);
}

TEST_F(PreviewEngine, ScrollIsKeptAcrossARefresh) {
    QString html = QStringLiteral("<html><body>");
    // Two hundred paragraphs make the page far taller than its pane; on a short page the engine
    // would cut the scroll to 600 down to what fits.
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>line %1</p>\n").arg(i);
    html += QStringLiteral("</body></html>\n");
    const QString file = File(QStringLiteral("long.html"), html.toUtf8());
    TChildForm* f = Open(file, html);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    // scrollTo gives back nothing, so the closing 1 supplies a value for Eval to return. The same
    // ending is used wherever a script is run for its effect.
    Eval(p, QStringLiteral("window.scrollTo(0, 600); 1"));
    // The page reports its position by message. A refresh before the report has arrived would have
    // an older position to put back.
    ASSERT_TRUE(WaitFor([&] { return p.EdgeStoredScrollY == 600; }));
    // The first change previews a copy: a new address, loaded with the scroll position kept.
    f->Editor()->Lines().Insert(0, QStringLiteral("<!-- changed -->"));
    f->Editor()->SetModified(true);
    p.ActRefreshExecute();
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_NE(QUrl(p.GetPreviewLocation()).toLocalFile(), file);
    // Polled, because the position may be put back only after the load has been reported as ended.
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(p, QStringLiteral("window.pageYOffset")) == QLatin1String("600"); }));
    // A refresh of the same copy reloads it, again where it was.
    f->Editor()->Lines().Insert(0, QStringLiteral("<!-- again -->"));
    p.ActRefreshExecute();
    ASSERT_TRUE(WaitLoaded(p));
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(p, QStringLiteral("window.pageYOffset")) == QLatin1String("600"); }));
}

TEST_F(PreviewEngine, PopupsOfTheUserReachTheDesktop) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    // The page asks for two windows: one through the link and one from a script that runs while
    // loading. Without a margin, the link's 300 by 100 block starts at the corner, so a click at
    // (50, 50) lands on it.
    const QString html = QStringLiteral(
        "<html><body style='margin:0'><a id=l target=_blank href='https://example.com/x' "
        "style='display:block;width:300px;height:100px;background:#ccc'>x</a>"
        "<script>window.open('https://example.com/script');</script></body></html>");
    const QString file = File(QStringLiteral("pop.html"), html.toUtf8());
    TChildForm* f = Open(file, html);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    QWebEngineView* view = p.Engine().View();
    // The engine takes mouse input in a child widget, which it names as focus proxy; a click sent
    // to the outer view would not reach the page.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    // A condition that is never true turns WaitFor into a plain pause that keeps events running.
    // Here it lets the page settle before a position on it is clicked.
    WaitFor([] { return false; }, 300);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
    // Taken back before the next check, which may leave the test, because the opener refers to the
    // local list.
    SetDesktopUrlOpener(nullptr);
    // The script's own popup was not a click of the user's: nothing opened for it.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.com/x")));
    // The popup went to the desktop and did not replace the page in the preview.
    EXPECT_EQ(QUrl(p.GetPreviewLocation()).toLocalFile(), file);
}

// The page following the caret and the caret following clicks in the page.
TEST_F(PreviewEngine, CaretAndPageFollowEachOther) {
    const QString file = File(QStringLiteral("sync.html"), Page.toUtf8());
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    f->ActSynchronize()->setChecked(true);
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    ASSERT_TRUE(p.PreviewSyncActive());
    // The caret in the text of the third paragraph: the page marks the third p.
    const QString text = f->Editor()->Lines().Text();
    // The 3 is the length of "<p>", so the caret stands right before the c. The offset is looked
    // up in the editor's own text, as that is what SelStart counts in.
    f->Editor()->SetSelStart(int(text.indexOf(QLatin1String("<p>c"))) + 3);
    p.SyncPreviewToCursor();
    // The script answers "none" without a mark, otherwise whether the mark's top is within 3
    // pixels of the third paragraph's, followed by the mark's label. "truep" therefore checks
    // place and label at once.
    EXPECT_TRUE(WaitFor([&] {
        return Eval(p, QStringLiteral(
                           "(function(){var m=document.getElementById('lw-xray-mark');"
                           "var e=document.getElementsByTagName('p')[2].getBoundingClientRect();"
                           "return m ? String(Math.abs(m.getBoundingClientRect().top - e.top) "
                           "<= 3) + m.textContent : 'none';})()")) == QLatin1String("truep");
    }));
    // A click on the second paragraph puts the caret behind its start tag.
    f->Editor()->SetSelStart(0);
    // Index 1 is the second paragraph. The caret was put at 0 first, so reaching the place behind
    // its start tag can only come from this click.
    Eval(p, QStringLiteral("document.getElementsByTagName('p')[1].click(); 1"));
    const int behindSecond = int(text.indexOf(QLatin1String("<p>b"))) + 3;
    EXPECT_TRUE(WaitFor([&] { return f->Editor()->SelStart() == behindSecond; }));
    // Messages that do not read move nothing; a scroll report after them shows they were seen.
    f->Editor()->SetSelStart(0);
    // Each of the first five is off in one way: no number, number 0, 9 where the page has three
    // paragraphs, no tag name, or a lower-case prefix. Messages arrive in order, so once 77 is
    // stored the others have been dealt with.
    Eval(p, QStringLiteral("['LW Sync:x:p','LW Sync:0:p','LW Sync:9:p','LW Sync:2',"
                           "'lw sync:1:p','store_scroll:0:77'].forEach(function(m){"
                           "window.chrome.webview.postMessage(m);}); 1"));
    ASSERT_TRUE(WaitFor([&] { return p.EdgeStoredScrollY == 77; }));
    EXPECT_EQ(f->Editor()->SelStart(), 0);

    // A link followed in the synchronised preview leaves the page where it is.
    const QString other = File(QStringLiteral("other.html"), "<p>other</p>");
    // The link is relative and still finds other.html, because the modified document's copy is
    // written into the document's own folder.
    const QString linked = QStringLiteral("<html><body><a id=l href='other.html'>go</a>"
                                          "</body></html>\n");
    f->Editor()->Lines().SetText(linked);
    f->Editor()->SetModified(true);
    p.ActRefreshExecute();
    ASSERT_TRUE(WaitLoaded(p));
    // Compared with the address now shown and not with file, since the modified document is
    // previewed from a copy.
    const QString shown = p.GetPreviewLocation();
    Eval(p, QStringLiteral("document.getElementById('l').click(); 1"));
    // There is no event to wait for when nothing should happen, so a navigation gets half a second
    // in which it would show.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(p.GetPreviewLocation(), shown);
    // Without synchronisation the link is followed.
    f->ActSynchronize()->setChecked(false);
    Eval(p, QStringLiteral("document.getElementById('l').click(); 1"));
    EXPECT_TRUE(WaitFor([&] { return QUrl(p.GetPreviewLocation()).toLocalFile() == other; }));
}

TEST_F(PreviewEngine, MarkdownLinesWithFrontMatter) {
    const QString md = QStringLiteral("---\ntitle: x\n---\n\n# Head\n\nFirst paragraph.\n\n"
                                      "- one\n- two\n");
    const QString file = File(QStringLiteral("front.md"), md.toUtf8());
    TChildForm* f = Open(file, md);
    f->FormActivate();
    f->ActSynchronize()->setChecked(true);
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    // The block from --- to --- and the empty line after it make four lines that the page does not
    // count.
    EXPECT_EQ(p.MarkdownYAMLFrontMatterLines, 4);
    // The caret on "- two" (editor line 9) marks the item of page line 6.
    f->Editor()->SetCurrentPosition(QPoint(0, 9));
    p.SyncPreviewToCursor();
    // The empty object stands in while nothing is highlighted, so the script gives no text instead
    // of failing and the polling can go on.
    EXPECT_TRUE(WaitFor([&] {
        return Eval(p, QStringLiteral("(document.querySelector('.lw-markdown-highlight')||{})"
                                      ".textContent")) == QLatin1String("two");
    }));
    // A click on the heading puts the caret on its editor line.
    Eval(p, QStringLiteral("document.querySelector('h1').click(); 1"));
    EXPECT_TRUE(WaitFor([&] { return f->Editor()->CurrentPosition() == QPoint(0, 4); }));
    // The page's own scroll reports of the moves above (sent 50 ms after a scroll) come first,
    // so that the stored position below is the last one the page sends.
    WaitFor([] { return false; }, 500);
    // "MD Sync:3" without its second colon moves nothing.
    Eval(p, QStringLiteral("window.chrome.webview.postMessage('MD Sync:3');"
                           "window.chrome.webview.postMessage('store_scroll:0:55'); 1"));
    ASSERT_TRUE(WaitFor([&] { return p.EdgeStoredScrollY == 55; }));
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 4));
}

TEST_F(PreviewEngine, StyleSheetPreviewFollowsTheRule) {
    const QString css = QStringLiteral("h1 { color: red }\np, li { color: blue }\n");
    const QString file = File(QStringLiteral("follow.css"), css.toUtf8());
    TChildForm* f = Open(file, css);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabHSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    const QString shown = p.GetPreviewLocation();
    // Between the rules nothing moves.
    f->Editor()->SetSelStart(int(f->Editor()->Lines().Text().indexOf(u'p')));
    p.SyncCssPreviewToSelector();
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(p.GetPreviewLocation(), shown);
    // Inside the second rule (a list): the anchor of its first selector.
    f->Editor()->SetSelStart(int(f->Editor()->Lines().Text().indexOf(QLatin1String("blue"))));
    p.SyncCssPreviewToSelector();
    // The sample's anchors count selectors from 0: h1 has 0 and p, the first of the list, has 1.
    // The jump shows as the fragment of the page's address.
    EXPECT_TRUE(WaitFor([&] { return QUrl(p.GetPreviewLocation()).fragment() == "1"; }));
    // In the code-only view nothing happens.
    f->TabSet()->setCurrentIndex(tabCodeEditor);
    ASSERT_TRUE(WaitLoaded(p));
    // The page was blanked by the tab change, and following the rule must not load anything into
    // the hidden pane.
    p.SyncCssPreviewToSelector();
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(p.GetPreviewLocation(), QStringLiteral("about:blank"));
}

TEST_F(PreviewEngine, PreviewSizeCentresThePage) {
    const QString file = File(QStringLiteral("size.html"), Page.toUtf8());
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabPreview);
    ASSERT_TRUE(WaitLoaded(p));
    // The size is read from the front of the text, and the words behind it are only a label.
    p.SetPreviewSize(QStringLiteral("300 x 200 - Small"));
    auto* box = qobject_cast<QScrollArea*>(p.ScrollBox());
    const QSize client = box->viewport()->size();
    // The rulers take 20 pixels at the top and left when shown and none when hidden; all positions
    // below allow for either.
    const int r = p.PaintBoxX()->isHidden() ? 0 : 20;
    const QRect g = p.Engine().View()->geometry();
    EXPECT_EQ(g.size(), QSize(300, 200));
    // The page is centred in what the rulers leave free, and never moves under them. In an 800 by
    // 600 area with rulers, left is (800 + 20 - 300) / 2 = 260 and top is (600 + 20 - 200) / 2 =
    // 210.
    EXPECT_EQ(g.topLeft(), QPoint(std::max(r, (client.width() + r - 300) / 2),
                                  std::max(r, (client.height() + r - 200) / 2)));
    // The upper ruler travels with the page: it begins one ruler width to the left, to cover the
    // corner, and sits directly above. In the same example that is (240, 190) with a size of 320
    // by 20.
    EXPECT_EQ(p.PaintBoxX()->geometry(), QRect(g.left() - r, g.top() - r, r + 300, r));
    // A text that does not read fits the page to the window again.
    p.SetPreviewSize(QStringLiteral("300x200"));
    EXPECT_EQ(p.Engine().View()->geometry(), QRect(r, r, client.width() - r, client.height() - r));
}

// ---- pictures -----------------------------------------------------------------------------------

// The view's picture against the reviewed one of Name (CORVEL_REGENERATE=1 writes it anew): of
// equal size, with at most 1 % of the pixels off by more than a little (fonts may differ).
void ExpectLooksLike(QWebEngineView* View, const QString& Name) {
    // Both pictures are brought to the same format without transparency, so that their pixels can
    // be compared value by value.
    const QImage actual = View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString reference =
        QDir(QStringLiteral(CORVEL_TEST_DATA "/reference")).absoluteFilePath(Name + ".png");
    // In this mode the picture is written and nothing is compared, so the test says nothing about
    // how the page looks.
    if (qEnvironmentVariableIsSet("CORVEL_REGENERATE")) {
        QDir().mkpath(QFileInfo(reference).absolutePath());
        actual.save(reference);
        return;
    }
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    // A missing or unreadable reference loads as a null picture and is reported by its path. The
    // size check after it keeps the loop from reading outside the smaller picture. Both leave this
    // function only, and the caller goes on with its next page.
    ASSERT_FALSE(expected.isNull()) << reference.toStdString();
    ASSERT_EQ(actual.size(), expected.size()) << Name.toStdString();
    qint64 off = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), b = expected.pixel(x, y);
            // One channel more than 48 off is enough for a pixel to count: a red of 30 against 78
            // still passes, against 79 it does not.
            if (std::abs(qRed(a) - qRed(b)) > 48 || std::abs(qGreen(a) - qGreen(b)) > 48 ||
                std::abs(qBlue(a) - qBlue(b)) > 48)
                ++off;
        }
    // Multiplying by 100 avoids fractions. At 500 by 360 there are 180000 pixels, so 1800
    // differing ones pass and 1801 fail; the picture is then kept in the temporary folder for a
    // look.
    if (off * 100 > qint64(actual.width()) * actual.height()) {
        actual.save(QDir::temp().absoluteFilePath(Name + "-actual.png"));
        ADD_FAILURE() << Name.toStdString() << ": " << off << " pixels differ";
    }
}

TEST_F(PreviewEngine, PicturesOfTheGeneratedPages) {
    const QString md = QStringLiteral("# Markdown preview\n\nA paragraph with *emphasis*, "
                                      "`code` and a [link](https://example.com/).\n\n"
                                      "> A quotation.\n\n- one\n- two\n\n```\nblock\n```\n");
    const QString css = QStringLiteral("h1 { color: #b03060; font-family: sans-serif }\n"
                                       "ul.menu > li a { color: green }\n"
                                       "p.note { border: 2px solid #3070b0; padding: 4px }\n");
    // The light Markdown page has to come before the dark one, whose colours are set on the parser
    // and stay set for the rest of the loop.
    const struct {
        const char* Name;
        const char* File;
        QString Text;
        bool Dark;
    } pages[] = {{"markdown-light", "pic.md", md, false},
                 {"markdown-dark", "pic.md", md, true},
                 {"css-sample", "pic.css", css, false}};
    for (const auto& pg : pages) {
        // Set before the document is opened, so that its page is generated for the right style
        // from the start.
        DarkInterfaceActive = pg.Dark;
        if (pg.Dark) {
            // The dark style's Markdown colours: a dark page, light text.
            TEasyEditorParser* parser = Data->ParserByName(QStringLiteral("MarkdownParser"));
            Data->InitParserScript(parser);
            parser->Styles().Items(0)->SetColor(EasyRgb(0x1E, 0x1E, 0x1E));
            parser->Styles().Items(0)->SetFontColor(EasyRgb(0xD4, 0xD4, 0xD4));
        }
        const QString file = File(QString::fromLatin1(pg.File), pg.Text.toUtf8());
        TChildForm* f = Open(file, pg.Text);
        f->FormActivate();
        TChildFormPreview& p = PreviewOf(f);
        f->TabSet()->setCurrentIndex(tabPreview);
        ASSERT_TRUE(WaitLoaded(p));
        // A fixed size makes the picture independent of the window's size, which the equal-size
        // check needs. The pause after it gives the engine time to draw the page at that size.
        p.SetPreviewSize(QStringLiteral("500 x 360"));
        WaitFor([] { return false; }, 400);
        ExpectLooksLike(p.Engine().View(), QString::fromLatin1(pg.Name));
        f->CloseForm();
        Settle();
    }
    // The flag is global, so the tests that follow would otherwise depend on the last row of the
    // table.
    DarkInterfaceActive = false;
}

} // namespace
