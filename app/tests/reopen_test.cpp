// What a person finds when a file comes back, and what the panels around the documents show:
// the caret, scroll, bookmarks and folds of a reopened file, the files Find in Files takes with
// the filter it offers, the Code Explorer's tree of a long file, and the preview's mark after a
// click in the page.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "navigation/codeexplorer.h"
#include "navigation/mirrortree.h"
#include "preview/childformpreview.h"
#include "preview/webpreview.h"
#include "search/findbars.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QWebEngineView>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(Name.left(Name.lastIndexOf(u'/')));
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

QString TestFile(const QString& Name) {
    return TestHome() + u'/' + Name;
}

QString StatusPosition() {
    return ShellStatusBar()->StatusPanelPosition()->text();
}

TChildForm* Active() {
    return ChildFormManager->ActiveChild();
}

// The pointer moved over Target to At, as on its way to a click.
void MovePointer(QWidget* Target, QPoint At) {
    QMouseEvent move(QEvent::MouseMove, QPointF(At), Target->mapToGlobal(QPointF(At)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &move);
    QCoreApplication::processEvents();
}

void Click(QWidget* Target, QPoint At) {
    QTest::mouseClick(Target, Qt::LeftButton, Qt::NoModifier, At);
    QCoreApplication::processEvents();
}

// The fold button of Line in the editor's gutter, as the pointer finds it.
QPoint FoldButtonOf(TCustomEasyEdit* Editor, int Line) {
    const int width = Editor->GetRulerLeft() + Editor->GutterWidth(true);
    for (int y = Editor->GetTextTop(); y < Editor->viewport()->height(); ++y)
        for (int x = Editor->GetRulerLeft(); x < width; ++x) {
            int line = -1;
            const int image = Editor->GutterImageAt(QPoint(x, y), line);
            if (line == Line && (image == 12 || image == 13))
                return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

QList<int> BookmarkLines(TChildForm* Form) {
    QList<int> lines;
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        if (Form->EditSource()->FindBookMark(n, p))
            lines << p.y();
    }
    return lines;
}

// A PHP file whose first function (lines 1 to 4) folds, long enough to scroll.
QByteArray FoldingPhp(int EchoLines) {
    QByteArray text = "<?php\nfunction a() {\n  echo 1;\n  echo 2;\n}\n";
    for (int i = 0; i < EchoLines; ++i)
        text += "echo " + QByteArray::number(i) + ";\n";
    return text;
}

} // namespace

// A file closed and opened again comes back where it was left: the caret, the scroll position,
// the bookmarks and the closed fold, whichever way it is opened. A file that became shorter
// outside since keeps only what still lies inside it.
TEST(Reopen, FileComesBackWhereItWasLeft) {
    enum TWay { wOpen, wRecentList, wReopenClosed };
    const struct {
        const char* Name;
        TWay Way;
        int ShrinkTo; // echo lines left on disk after the close; -1 the file stays
        const char* Position;
        bool TopAsLeft; // else the top line is 0
        QList<int> Bookmarks;
    } cases[] = {
        {"open.php", wOpen, -1, "114 : 10", true, {13, 113}},
        {"recent.php", wRecentList, -1, "114 : 10", true, {13, 113}},
        {"closed.php", wReopenClosed, -1, "114 : 10", true, {13, 113}},
        // The memory's caret and top line lie past the end now: the file opens at its start.
        {"shrunk.php", wRecentList, 20, "1 : 1", false, {13}},
    };
    // Folding for code is switched on with its menu item once a document is open; the
    // setting goes back to what it was at the end.
    const bool foldingWas = AppSettings.CodeCollapse2;
    const auto restore = qScopeGuard([foldingWas] {
        AppSettings.CodeCollapse2 = foldingWas;
        ProgramAction("ActCodeCollapse2")->setChecked(foldingWas);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = TestFile(QString::fromLatin1(c.Name));
        WriteBytes(name, FoldingPhp(200));
        TChildForm* form = OpenTestFile(name);
        ASSERT_NE(form, nullptr);
        if (!AppSettings.CodeCollapse2)
            TriggerCommand("ActCodeCollapse2");
        ASSERT_TRUE(AppSettings.CodeCollapse2);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        // The fold of the function closed with its button; a bookmark on the 11th line shown.
        MovePointer(editor->viewport(), QPoint(2, 2));
        ASSERT_TRUE(editor->Lines().GetExpanded(1));
        const QPoint button = FoldButtonOf(editor, 1);
        ASSERT_GE(button.y(), 0);
        Click(editor->viewport(), button);
        ASSERT_TRUE(editor->Lines().GetCollapsed(1));
        PressKey(editor, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 10; ++i)
            PressKey(editor, Qt::Key_Down);
        TriggerCommand("ActBookmark");
        for (int i = 0; i < 100; ++i)
            PressKey(editor, Qt::Key_Down);
        PressKey(editor, Qt::Key_End);
        TriggerCommand("ActBookmark");
        // The view scrolled on by the wheel, the caret still in it.
        QWheelEvent wheel(QPointF(50, 50), editor->viewport()->mapToGlobal(QPointF(50, 50)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->viewport(), &wheel);
        QCoreApplication::processEvents();
        ASSERT_EQ(StatusPosition(), QStringLiteral("114 : 10"));
        ASSERT_EQ(BookmarkLines(form), QList<int>({13, 113}));
        const int top = editor->WindowLine();
        ASSERT_GT(top, 0);
        CloseAllTestDocuments();

        if (c.ShrinkTo >= 0)
            WriteBytes(name, FoldingPhp(c.ShrinkTo));
        switch (c.Way) {
        case wOpen:
            form = OpenTestFile(name);
            break;
        case wRecentList:
            ASSERT_TRUE(ChooseFromMenuList("ReopenMenuList", name));
            form = Active();
            break;
        case wReopenClosed:
            TriggerCommand("ActTabReopenClosed");
            form = Active();
            break;
        }
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->FName, name);
        editor = form->Editor();
        EXPECT_EQ(StatusPosition(), QString::fromLatin1(c.Position));
        EXPECT_EQ(editor->WindowLine(), c.TopAsLeft ? top : 0);
        EXPECT_EQ(BookmarkLines(form), c.Bookmarks);
        EXPECT_TRUE(editor->Lines().GetCollapsed(1));
        for (int line = 2; line <= 4; ++line)
            EXPECT_FALSE(editor->Lines().GetLineVisible(line)) << line;
        EXPECT_TRUE(editor->Lines().GetLineVisible(5));
        // What the person sees of the text holds the caret line.
        const int caretRow = editor->Lines().LineToVisibleLine(editor->CurrentPosition().y());
        EXPECT_GE(caretRow, editor->WindowLine());
        CloseAllTestDocuments();
    }
}

// The page a style sheet was previewed in comes back with the sheet.
TEST(Reopen, TheChosenPreviewPageComesBack) {
    const QString sheet = TestFile(QStringLiteral("look/style.css"));
    const QString page = TestFile(QStringLiteral("look/page.html"));
    WriteBytes(sheet, "p { color: red }\n");
    WriteBytes(page, "<html><head></head><body><p>x</p></body></html>\n");
    // The file dialog of "Open Preview File..." answers with the page.
    TChildFormPreview::OnChoosePreviewPage = [page](QWidget*, const QString&) { return page; };
    const auto restore = qScopeGuard([] { TChildFormPreview::OnChoosePreviewPage = nullptr; });
    TChildForm* form = OpenTestFile(sheet);
    ASSERT_NE(form, nullptr);
    auto* open = form->findChild<QAction*>(QStringLiteral("ActOpenPreviewFile"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_EQ(form->cbxFileLocation()->currentText(), page);
    CloseAllTestDocuments();

    form = OpenTestFile(sheet);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cbxFileLocation()->currentText(), page);
    EXPECT_GT(form->cbxFileLocation()->currentIndex(), 0);
    CloseAllTestDocuments();
}

// Find in Files offers a filter that takes every file, those without an extension too
// (artisan, Makefile, Dockerfile); a filter kept from before as "*.*" means the same.
TEST(FindInFiles, TheOfferedFilterTakesFilesWithoutAnExtension) {
    const QString folder = TestFile(QStringLiteral("site"));
    for (const char* file : {"artisan", "Makefile", "docker/Dockerfile", "index.php", "notes.txt"})
        WriteBytes(folder + u'/' + QLatin1String(file), "needle\n");
    const struct {
        const char* Case;
        const char* Filter; // typed over the offered one; null: the offered one
        QStringList Found;
    } cases[] = {
        {"offered",
         nullptr,
         {"artisan", "docker/Dockerfile", "index.php", "Makefile", "notes.txt"}},
        {"kept from before",
         "*.*",
         {"artisan", "docker/Dockerfile", "index.php", "Makefile", "notes.txt"}},
        {"one type", "*.php", {"index.php"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TriggerCommand("ActFindInFiles");
        auto* bar = TestProgram().Window().findChild<TfmFindInFilesFlat*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        if (!c.Filter)
            EXPECT_EQ(bar->edFilter->currentText(), QStringLiteral("*"));
        else {
            bar->edFilter->lineEdit()->selectAll();
            TypeText(bar->edFilter->lineEdit(), QString::fromLatin1(c.Filter));
        }
        bar->edDirectory->lineEdit()->selectAll();
        TypeText(bar->edDirectory->lineEdit(), folder);
        bar->edFind->selectAll();
        TypeText(bar->edFind, QStringLiteral("needle"));
        // Text that begins an earlier search drops that history under the field. While it is
        // down the keyboard's keys go to the list, and a click elsewhere only closes it: the
        // person closes it with Escape before clicking Find. Left down, it would hold every
        // later command's keys away from the window.
        if (QWidget* list = QApplication::activePopupWidget())
            PressKey(list, Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        Click(bar->btnFind, bar->btnFind->rect().center());
        TfmFindInFiles* files = TfmFindInFiles::Instance();
        ASSERT_TRUE(WaitUntil([&] { return !files->Running(); }));
        QCoreApplication::processEvents();
        TpnOutput* output = TpnOutput::Instance();
        ASSERT_NE(output, nullptr);
        QStringList found;
        for (const auto& node : output->Model()->Root().Children)
            found << QDir(folder).relativeFilePath(node->Name);
        found.sort(Qt::CaseInsensitive);
        EXPECT_EQ(found, c.Found);
        // The next case types its filter over this one: the offered one comes from the history.
        bar->edFilter->lineEdit()->selectAll();
        TypeText(bar->edFilter->lineEdit(), QStringLiteral("*"));
    }
    // The bar closed as a person closes it: the keys of the next scenario go to the document.
    PressKey(TestProgram().Window().findChild<TfmFindInFilesFlat*>()->edFind, Qt::Key_Escape);
    EXPECT_FALSE(TestProgram().Window().findChild<TfmFindInFilesFlat*>()->isVisible());
}

// The Code Explorer never shows a long file's tree empty: past the size where typing leaves
// the tree as it was, the tree is filled when the file opens, when the panel is shown and when
// the file becomes the active document again. Typing then keeps the tree until the pointer
// passes over it.
TEST(CodeExplorer, ALongFileHasItsTreeWhenItIsShown) {
    QByteArray big = "<?php\nfunction early() {}\n";
    while (big.size() <= TpnExplorer::PhpSizeLimit)
        big += "// a long comment that makes the file longer than the explorer reads at once\n";
    big += "function late() {}\n";
    const QString bigName = TestFile(QStringLiteral("explorer/big.php"));
    const QString smallName = TestFile(QStringLiteral("explorer/small.php"));
    WriteBytes(bigName, big);
    WriteBytes(smallName, "<?php\nfunction little() {}\n");

    enum TStep { sShowPanel, sHidePanel, sOpenBig, sOpenSmall, sActivateBig };
    const struct {
        const char* Case;
        QList<TStep> Steps;
    } cases[] = {
        {"opened with the panel shown", {sShowPanel, sOpenBig}},
        {"panel shown after the open", {sOpenBig, sShowPanel}},
        {"the active document again", {sShowPanel, sOpenBig, sOpenSmall, sActivateBig}},
        {"shown again", {sShowPanel, sOpenBig, sHidePanel, sOpenSmall, sActivateBig, sShowPanel}},
    };
    const auto entries = [](const char* Text) {
        int n = 0;
        if (TpnExplorer* explorer = TpnExplorer::Instance())
            explorer->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
                n += N->Info.Text == QLatin1String(Text);
                return true;
            });
        return n;
    };
    const auto panelShown = [] {
        TpnExplorer* explorer = TpnExplorer::Instance();
        return explorer && explorer->isVisible();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TChildForm* bigForm = nullptr;
        for (TStep step : c.Steps) {
            switch (step) {
            case sShowPanel:
            case sHidePanel:
                if (panelShown() != (step == sShowPanel))
                    TriggerCommand("ActCodeExplorer");
                ASSERT_EQ(panelShown(), step == sShowPanel);
                break;
            case sOpenBig:
                bigForm = OpenTestFile(bigName);
                break;
            case sOpenSmall:
                OpenTestFile(smallName);
                if (panelShown()) {
                    ASSERT_TRUE(WaitUntil([&] { return entries("little") == 1; }));
                }
                break;
            case sActivateBig:
                ASSERT_TRUE(ChooseFromMenuList("WindowList", QStringLiteral("big.php")));
                ASSERT_EQ(Active(), bigForm);
                break;
            }
        }
        ASSERT_TRUE(panelShown());
        EXPECT_TRUE(WaitUntil([&] { return entries("late") == 1 && entries("early") == 1; }));
        EXPECT_EQ(entries("little"), 0);

        // Typing leaves the tree as it was; the pointer over it brings the new function.
        TCustomEasyEdit* editor = bigForm->Editor();
        editor->setFocus();
        PressKey(editor, Qt::Key_End, Qt::ControlModifier);
        TypeText(editor, QStringLiteral("\nfunction typed() {}\n"));
        // The rebuild the typing asked for has run once the tree knows it is behind the text.
        ASSERT_TRUE(WaitUntil([] { return TpnExplorer::Instance()->FlagMustReload; }));
        EXPECT_EQ(entries("late"), 1);
        EXPECT_EQ(entries("typed"), 0);
        QTreeView* tree = TpnExplorer::Instance()->Tree();
        MovePointer(tree->viewport(), QPoint(12, 12));
        EXPECT_TRUE(WaitUntil([&] { return entries("typed") == 1; }));
        CloseAllTestDocuments();
        if (panelShown())
            TriggerCommand("ActCodeExplorer");
    }
}

// A person typing into a long file with the Code Explorer shown, a key now and then: each key
// and the pause after it, where the panels, the syntax check and the completion catch up, copy
// the document's whole text not once. The tree that typing leaves behind is rebuilt from the
// whole text only when the pointer comes to it, as before.
TEST(CodeExplorer, TypingInALongFileCopiesNoWholeText) {
    QByteArray big = "<?php\nfunction early() {}\n";
    while (big.size() <= 3 * TpnExplorer::PhpSizeLimit)
        big += "$total = $total + $price * $count; // a statement among many\n";
    const QString name = TestFile(QStringLiteral("explorer/typed.php"));
    WriteBytes(name, big);
    if (!TpnExplorer::Instance() || !TpnExplorer::Instance()->isVisible())
        TriggerCommand("ActCodeExplorer");
    ASSERT_TRUE(TpnExplorer::Instance() && TpnExplorer::Instance()->isVisible());
    const auto hide = qScopeGuard([] {
        CloseAllTestDocuments();
        if (TpnExplorer::Instance() && TpnExplorer::Instance()->isVisible())
            TriggerCommand("ActCodeExplorer");
    });
    TChildForm* form = OpenTestFile(name);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    editor->SetCurrentPosition(QPoint(0, editor->LineCount() / 2));
    PressKey(editor, Qt::Key_End);
    // What the open started (the tree, the highlighting, the first checks) is done first.
    QTest::qWait(AppSettings.AutoCompleteDelay + 1500);

    const struct {
        const char* Case;
        int Key;
        const char* Text;
        int PauseMs;
    } keys[] = {
        {"a digit after a long pause", Qt::Key_7, "7", 1000},
        {"a letter after a long pause", Qt::Key_X, "x", 1000},
        {"a digit after a short pause", Qt::Key_8, "8", 150},
        {"Backspace", Qt::Key_Backspace, "\b", 1000},
        {"Enter", Qt::Key_Return, "\r", 1000},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Case);
        const qint64 before = editor->Lines().WholeTextCopies();
        PressKey(editor, k.Key, Qt::NoModifier, QString::fromLatin1(k.Text));
        QTest::qWait(k.PauseMs);
        EXPECT_EQ(editor->Lines().WholeTextCopies() - before, 0);
    }
    EXPECT_TRUE(editor->Lines().GetStr(editor->CurrentPosition().y() - 1).endsWith(u"7x"));
    // The tree knows it is behind the text, and catches up once the pointer is over it.
    ASSERT_TRUE(TpnExplorer::Instance()->FlagMustReload);
    PressKey(editor, Qt::Key_End, Qt::ControlModifier);
    TypeText(editor, QStringLiteral("\nfunction typed() {}\n"));
    const auto entries = [](const char* Text) {
        int n = 0;
        TpnExplorer::Instance()->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
            n += N->Info.Text == QLatin1String(Text);
            return true;
        });
        return n;
    };
    EXPECT_EQ(entries("typed"), 0);
    MovePointer(TpnExplorer::Instance()->Tree()->viewport(), QPoint(12, 12));
    EXPECT_TRUE(WaitUntil([&] { return entries("typed") == 1; }));
}

// The Code Explorer lists what a PHP 8 class declares: a property whose type holds a keyword's
// letters, promoted constructor parameters and each property of a statement that declares
// several under their class; the methods of an anonymous class under it, never among the
// file's functions.
TEST(CodeExplorer, APhp8ClassShowsItsMembers) {
    const QString name = TestFile(QStringLiteral("explorer/service.php"));
    WriteBytes(name, "<?php\nnamespace App;\n\n"
                     "final readonly class Service\n{\n"
                     "    private LoggerInterface $logger;\n"
                     "    public $a, $b;\n\n"
                     "    public function __construct(private Money $price, public int $n = 0)\n"
                     "    {\n    }\n}\n\n"
                     "return new class extends Migration {\n"
                     "    public function up(): void {}\n"
                     "    public function down(): void {}\n"
                     "};\n\n"
                     "function helper() {}\n");
    if (!TpnExplorer::Instance() || !TpnExplorer::Instance()->isVisible())
        TriggerCommand("ActCodeExplorer");
    ASSERT_TRUE(TpnExplorer::Instance() && TpnExplorer::Instance()->isVisible());
    OpenTestFile(name);
    // Each entry as "parent/entry", in the tree's order.
    const auto entries = [] {
        QStringList out;
        TpnExplorer::Instance()->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
            const TMirrorNode* parent = N->Parent();
            out << (parent && parent->Parent() ? parent->Info.Text + u'/' : QString()) +
                       N->Info.Text;
            return true;
        });
        return out;
    };
    ASSERT_TRUE(WaitUntil([&] {
        return entries().contains(QStringLiteral("Functions/App\\helper"));
    })) << entries().join(u' ').toStdString();
    const QStringList shown = entries();
    for (const char* expected :
         {"Classes/App\\Service", "App\\Service/$logger", "App\\Service/$a", "App\\Service/$b",
          "App\\Service/$price", "App\\Service/$n", "App\\Service/__construct",
          "Classes/class@anonymous", "class@anonymous/up", "class@anonymous/down"})
        EXPECT_TRUE(shown.contains(QLatin1String(expected)))
            << expected << " in " << shown.join(u' ').toStdString();
    // The file's functions and classes: the one function and the two classes, nothing more.
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^(Functions|Classes)/"))),
              (QStringList{QStringLiteral("Classes/App\\Service"),
                           QStringLiteral("Classes/class@anonymous"),
                           QStringLiteral("Functions/App\\helper")}));
    CloseAllTestDocuments();
    TriggerCommand("ActCodeExplorer");
}

// With the preview following the caret, a click in the page moves the caret to the clicked
// element's source and the page's mark to the clicked element.
TEST(Preview, ThePageMarkFollowsAClickInThePage) {
    const struct {
        const char* Name;
        const char* Text;
        const char* CaretIn;   // the editor is clicked just behind this text
        const char* MarkFirst; // the text of the element marked then
        const char* PageClick; // the element then clicked in the page (a selector)
        const char* Position;  // the caret after that click
        const char* MarkAfter;
    } cases[] = {
        {"sync.html",
         "<!DOCTYPE html>\n<html><head><title>T</title></head>\n<body>\n<h1>Hello</h1>\n"
         "<p>a</p>\n<p>b</p>\n<p>c</p>\n</body></html>\n",
         "<p>c", "c", "p:nth-of-type(2)", "6 : 4", "b"},
        {"sync.md", "---\ntitle: x\n---\n\n# Head\n\nFirst paragraph.\n\n- one\n- two\n", "- tw",
         "two", "h1", "5 : 1", "Head"},
    };
    // The text of the element the page marks: the x-ray frame's element for pages, the
    // highlighted block for Markdown.
    const QString markedScript = QStringLiteral(
        "(function(){var h=document.querySelector('.lw-markdown-highlight');"
        "if(h)return h.textContent.trim();var m=document.getElementById('lw-xray-mark');"
        "if(!m)return 'none';var t=m.getBoundingClientRect().top+2;"
        "var all=document.querySelectorAll('h1,p');for(var i=0;i<all.length;i++)"
        "if(Math.abs(all[i].getBoundingClientRect().top-t)<=1)return all[i].textContent;"
        "return 'elsewhere';})()");
    // A window of a usual size: the page and its elements fit beside the text.
    TestProgram().Window().resize(1400, 1000);
    QCoreApplication::processEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = TestFile(QString::fromLatin1(c.Name));
        WriteBytes(name, c.Text);
        TChildForm* form = OpenTestFile(name);
        ASSERT_NE(form, nullptr);
        auto* preview = dynamic_cast<TChildFormPreview*>(form->Preview());
        ASSERT_NE(preview, nullptr);
        const auto eval = [&](const QString& Script) {
            QWebEngineView* view = preview->Engine().View();
            QString result;
            bool done = false;
            if (!view)
                return result;
            view->page()->runJavaScript(Script, [&](const QVariant& V) {
                result = V.toString();
                done = true;
            });
            WaitUntil([&] { return done; }, 5000);
            return result;
        };
        form->ActSynchronize()->trigger();
        ASSERT_TRUE(form->ActSynchronize()->isChecked());
        bool loaded = false;
        QObject::connect(preview, &TChildFormPreview::PreviewLoaded, form,
                         [&loaded](bool) { loaded = true; });
        QTabBar* tabs = form->TabSet();
        Click(tabs, tabs->tabRect(tabHSplitPreview).center());
        ASSERT_EQ(tabs->currentIndex(), int(tabHSplitPreview));
        ASSERT_TRUE(WaitUntil([&] { return loaded; }, 20000));
        // The refresh the newly shown document asks for, done with the toolbar's Refresh: the
        // page stays as it is loaded from here on.
        loaded = false;
        auto* refresh = form->findChild<QAction*>(QStringLiteral("ActRefresh"));
        ASSERT_NE(refresh, nullptr);
        refresh->trigger();
        ASSERT_TRUE(WaitUntil([&] { return loaded; }, 20000));
        ASSERT_FALSE(form->NeedRefresh);

        // A click in the editor marks the element the caret is in.
        TCustomEasyEdit* editor = form->Editor();
        const QString text = editor->Lines().Text();
        const QString caretIn = QString::fromLatin1(c.CaretIn);
        const int at = int(text.indexOf(caretIn) + caretIn.size());
        const QPoint point = editor->PosToTextPoint(at);
        const QPoint pixel = editor->TextToPixelPoint(point);
        const int below = editor->TextToPixelPoint(QPoint(0, point.y() + 1)).y();
        Click(editor->viewport(), QPoint(pixel.x() + 1, (pixel.y() + below) / 2));
        ASSERT_EQ(editor->SelStart(), at);
        EXPECT_TRUE(WaitUntil([&] { return eval(markedScript) == QLatin1String(c.MarkFirst); }))
            << eval(markedScript).toStdString();

        // A click in the page, on the element scrolled into view: the caret goes to the
        // element's source, the mark to the element.
        const QString rect =
            eval(QStringLiteral("(function(){var e=document.querySelector('%1');"
                                "e.scrollIntoView({block:'center'});"
                                "var r=e.getBoundingClientRect();return Math.round("
                                "r.left+4)+','+Math.round(r.top+r.height/2);})()")
                     .arg(QLatin1String(c.PageClick)));
        const QStringList xy = rect.split(u',');
        ASSERT_EQ(xy.size(), 2) << rect.toStdString();
        QWebEngineView* view = preview->Engine().View();
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint inPage(xy[0].toInt(), xy[1].toInt());
        MovePointer(target, inPage);
        Click(target, inPage);
        EXPECT_TRUE(WaitUntil([&] { return StatusPosition() == QLatin1String(c.Position); }))
            << StatusPosition().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return eval(markedScript) == QLatin1String(c.MarkAfter); }))
            << eval(markedScript).toStdString();
        EXPECT_FALSE(form->NeedRefresh);
        form->ActSynchronize()->trigger();
        EXPECT_FALSE(AppSettings.PreviewSynch);
        CloseAllTestDocuments();
    }
}
