// The main data module's shell services: the closed-documents list, "memory.ini" trimming, the
// screen-scale image lists, the new-file prompt, Ctrl+Tab between documents, the clipboard
// watch, indentation and the settings export and import around the live store.
#include "shell/datamain.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/easyundo.h"
#include "editor/view/easyprint.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/qmdpiimagelist.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

#include <zip.h>

namespace {

// The per-user folders and the stores in a temporary folder; messages for the user collected.
class DataMainTest : public ::testing::Test {
protected:
    // gtest runs this before each test body and skips the body when an ASSERT here fails.
    // PortableMode is set before InitAppFolders, and SettingsFileFolder is read from
    // UserSettingsFolder() only after that call, so the order has to stay.
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        PortableMode = false;
        ASSERT_TRUE(InitAppFolders());
        SettingsFileFolder = UserSettingsFolder();
        ResetGlobalSettings();
        // The handler captures this fixture by pointer, so TearDown has to take it away before the
        // fixture is destroyed.
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages.append(Text); });
    }
    void TearDown() override {
        SetErrorMessageHandler({});
        // The scale is set through a static call and outlives the fixture; a value such as 288
        // left by one test would otherwise carry over into the next.
        TQmDpiImageList::SetScreenPixelsPerInch(0);
    }
    TShellSandbox Box;
    // Root is only a reference into Box, which owns the folder, so Box is declared first and both
    // live as long as the fixture.
    const QTemporaryDir& Root = Box.Root;
    // Starts empty for each test, but cases looped within one test share it and must clear it
    // themselves when they compare the whole list.
    QStringList Messages;
};

TEST_F(DataMainTest, OneModuleReachedThroughTheGlobal) {
    EXPECT_EQ(DataMain(), nullptr);
    {
        // The inner block ends the module's life before the last check, which shows that the
        // destructor sets the global back to null.
        TDataMain dm;
        EXPECT_EQ(DataMain(), &dm);
        for (const char* name : TDataMain::HighlighterNames()) {
            TEasyEditorParser* p = dm.ParserByName(QString::fromLatin1(name));
            // A fatal check, because p is dereferenced on the next line. The name must come back
            // in the very spelling it was looked up by.
            ASSERT_NE(p, nullptr) << name;
            EXPECT_EQ(p->Name(), QString::fromLatin1(name));
        }
        EXPECT_EQ(dm.ParserByName(QStringLiteral("NoParser")), nullptr);
        EXPECT_TRUE(dm.RecordedMacro->UndoOnlyChanges());
    }
    EXPECT_EQ(DataMain(), nullptr);
}

// Each case: the actions in order ("+name" closes a document, "-name" reopens one), then the
// list, the last closed document and the command's state after the last action.
TEST_F(DataMainTest, ClosedDocumentsList) {
    // The list runs from oldest to newest. In the first case a.php and b.php are added, then A.PHP
    // matches a.php without regard to case and moves it to the end, giving b.php, a.php with a.php
    // as the last closed. An empty Last means there is nothing to reopen.
    const struct {
        const char* What;
        QStringList Actions;
        QStringList List;
        const char* Last;
        bool Enabled;
    } cases[] = {
        {"same name in other case moves, first spelling kept",
         {"+a.php", "+b.php", "+A.PHP"},
         {"b.php", "a.php"},
         "a.php",
         true},
        {"reopening removes it",
         {"+a.php", "+b.php", "+A.PHP", "-a.php"},
         {"b.php"},
         "b.php",
         true},
        {"untitled and empty names stay out", {"+*Untitled1", "+"}, {}, "", false},
        {"removing the last empties the list", {"+a.php", "-A.php"}, {}, "", false},
        {"removing an unknown name changes nothing",
         {"+a.php", "-c.php"},
         {"a.php"},
         "a.php",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDataMain dm;
        int notices = 0;
        // Starts as the opposite of the expected state, so the final check can pass only if a
        // notice really delivered the value.
        bool enabled = !c.Enabled;
        dm.OnReopenClosedEnabled = [&](bool On) {
            ++notices;
            enabled = On;
        };
        int changes = 0;
        for (const QString& a : c.Actions) {
            if (a.startsWith(u'+'))
                dm.AddToClosedTabsList(a.mid(1));
            else
                dm.RemoveFromClosedTabsList(a.mid(1));
            // Counts the actions that must send a notice: all but an empty name and a name
            // starting with "*". Removing an unknown name counts too, so "+a.php", "-c.php"
            // expects two notices although the list changed once.
            if (a != u"+" && !a.startsWith(QStringLiteral("+*")))
                ++changes;
        }
        EXPECT_EQ(dm.RecentlyClosedTabs, c.List);
        EXPECT_EQ(dm.GetLastClosedTab(), QString::fromLatin1(c.Last));
        EXPECT_EQ(notices, changes);
        // Without a notice, enabled still holds the inverted start value and would never match.
        if (changes) {
            EXPECT_EQ(enabled, c.Enabled);
        }
    }
}

TEST_F(DataMainTest, MemoryFileKeepsTheNewest99Sections) {
    const QString file = UserSettingsFolder() + QStringLiteral("memory.ini");
    // FirstKept is Sections minus 99: of 100 sections only number 0 goes, of 250 the numbers 0 to
    // 150 go and 151 is the first left. The -1 for no sections is never read.
    const struct {
        int Sections;
        int FirstKept;
    } cases[] = {{0, -1}, {99, 0}, {100, 1}, {250, 151}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sections);
        // The case of 0 sections needs the file to be absent, since it checks that trimming does
        // not create one.
        QFile::remove(file);
        if (c.Sections) {
            QByteArray text;
            for (int i = 0; i < c.Sections; ++i)
                text += "[/web/file" + QByteArray::number(i) + ".php]\r\nCaret=1,1\r\n";
            WriteFile(file, text);
        }
        TrimMemoryFile();
        if (!c.Sections) {
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        TMemDataFile data(file);
        QStringList sections;
        data.ReadSections(sections);
        ASSERT_EQ(sections.size(), std::min(c.Sections, 99));
        // Checking both ends shows that the cut is made at the start of the file and that the
        // order of the rest is kept.
        EXPECT_EQ(sections.first(), QStringLiteral("/web/file%1.php").arg(c.FirstKept));
        EXPECT_EQ(sections.last(), QStringLiteral("/web/file%1.php").arg(c.Sections - 1));
        EXPECT_EQ(data.ReadString(sections.last(), QStringLiteral("Caret")), u"1,1");
    }
}

// Names that repeat (in another letter case too) are still cut in file order.
TEST_F(DataMainTest, MemoryFileWithRepeatedSectionNames) {
    const QString file = UserSettingsFolder() + QStringLiteral("memory.ini");
    QByteArray text;
    // Even numbers get "a" and odd ones "A", so 101 sections share one name when case is ignored.
    // Two must go, which leaves number 2 as the first: "[a]" with N=2.
    for (int i = 0; i < 101; ++i)
        text += "[" + QByteArray(i % 2 ? "A" : "a") + "]\r\nN=" + QByteArray::number(i) + "\r\n";
    WriteFile(file, text);
    TrimMemoryFile();
    TMemDataFile data(file);
    // The raw lines are read here because a lookup by name could not tell the repeated sections
    // apart.
    QStringList lines;
    data.GetStrings(lines);
    EXPECT_EQ(lines.value(0), u"[a]");
    EXPECT_EQ(lines.value(1), u"N=2");
    // GetStrings gives one blank line per section, so this counts the sections left: 101 minus 2.
    EXPECT_EQ(lines.count(u""), 99);
}

TEST_F(DataMainTest, ImageListsFollowTheScreenScale) {
    TDataMain dm;
    // The wanted size is the list's size times Dpi / 96: 16 becomes 24 at 144 and 32 at 192. At
    // 120 it would be 20, and the 16 list stays. At 288 it would be 48, and the largest list, 32,
    // is taken. A list that is already 32 stays as it is, and so does SearchIcon, whose name ends
    // in no size.
    const struct {
        int Dpi;
        const char* From;
        const char* To;
    } cases[] = {
        {96, "FileImages16", "FileImages16"},      {120, "FileImages16", "FileImages16"},
        {144, "FileImages16", "FileImages24"},     {192, "FileImages16", "FileImages32"},
        {144, "FileImages32", "FileImages32"},     {192, "DialogImages16", "DialogImages32"},
        {144, "GutterImages16", "GutterImages24"}, {192, "GutterImages32", "GutterImages32"},
        {288, "ChildImages16", "ChildImages32"},   {192, "SearchIcon", "SearchIcon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dpi);
        SCOPED_TRACE(c.From);
        TQmDpiImageList::SetScreenPixelsPerInch(c.Dpi);
        TCustomImageList* from = dm.ImageList(QString::fromLatin1(c.From));
        ASSERT_NE(from, nullptr);
        TCustomImageList* to = GetDpiImageList(from);
        ASSERT_NE(to, nullptr);
        EXPECT_EQ(to->objectName(), QString::fromLatin1(c.To));
    }
    // A family of its own beside the list wins over the module's.
    QObject owner;
    // Both lists are children of owner, which deletes them. The module has a FileImages24 as well,
    // so the check below compares pointers; the object name alone could not tell the two apart.
    auto* mine16 = new TCustomImageList(&owner);
    mine16->setObjectName(QStringLiteral("FileImages16"));
    auto* mine24 = new TCustomImageList(&owner);
    mine24->setObjectName(QStringLiteral("FileImages24"));
    TQmDpiImageList::SetScreenPixelsPerInch(144);
    EXPECT_EQ(GetDpiImageList(mine16), mine24);
    // 144 / 96 is 1.5, and 16 * 1.5 is 24.
    EXPECT_EQ(ScaleToDpi(16), 24);
    EXPECT_TRUE(IsHighDpi());
    EXPECT_DOUBLE_EQ(GetDpiScale(), 1.5);
}

TEST_F(DataMainTest, NewFileNameIsAskedForUntilValid) {
    TDataMain dm;
    const QString folder = Root.path() + QStringLiteral("/web");
    WriteFile(folder + QStringLiteral("/taken.php"), "<?php");
    // Errors counts the refused answers. In "slash and dot dot" both "../x.php" and ".." are
    // refused and "x.php" is taken, which makes three prompts and two messages. Declining to
    // replace an existing file ends with an empty result and no message.
    const struct {
        const char* What;
        QStringList Answers; // "" cancels
        bool Replace;
        const char* Result;
        int Errors;
    } cases[] = {
        {"valid at once", {"new.php"}, false, "/web/new.php", 0},
        {"question mark, then valid", {"a?b.php", "ab.php"}, false, "/web/ab.php", 1},
        {"slash and dot dot", {"../x.php", "..", "x.php"}, false, "/web/x.php", 2},
        {"cancelled", {""}, false, "", 0},
        {"cancelled after an error", {"a*", ""}, false, "", 1},
        {"existing, not replaced", {"taken.php"}, false, "", 0},
        {"existing, replaced", {"taken.php"}, true, "/web/taken.php", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Messages.clear();
        QStringList shown;
        int asked = 0;
        // Value works both ways: it comes in as the text the prompt shows and goes out as the
        // answer. Returning false means the user cancelled.
        dm.InputQuery = [&](const QString& Caption, const QString& Prompt, QString& Value) {
            EXPECT_EQ(Caption, u"Create File");
            EXPECT_EQ(Prompt, u"Name:");
            shown.append(Value);
            // value() gives an empty string past the end of the list, so one prompt too many is
            // answered with a cancel instead of looping on; the size check below then reports it.
            const QString answer = c.Answers.value(asked++);
            if (answer.isEmpty())
                return false;
            Value = answer;
            return true;
        };
        int questions = 0;
        dm.AskYesNo = [&](const QString& Text) {
            ++questions;
            EXPECT_EQ(Text, ConfirmFileExists);
            return c.Replace;
        };
        const QString result =
            dm.SaveFileFromIQ(QStringLiteral("Create File"), QStringLiteral("Name:"), folder,
                              QStringLiteral("untitled.php"));
        // An empty Result stands for a cancelled prompt. QString compares null and empty as equal,
        // so either passes.
        EXPECT_EQ(result, *c.Result ? Root.path() + QString::fromLatin1(c.Result) : QString());
        // Builds a list of c.Errors copies of the text, so the number of messages is checked along
        // with their wording.
        EXPECT_EQ(Messages, QStringList(c.Errors, InvalidFileName));
        // Every prompt after the first shows the answer that was refused.
        ASSERT_EQ(shown.size(), c.Answers.size());
        // first() and the indexing below rely on the size check above being fatal.
        EXPECT_EQ(shown.first(), u"untitled.php");
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], c.Answers[i - 1]);
        // The expectation hangs on the case's title: only titles that start with "existing" expect
        // the question, so keep that prefix when renaming or adding cases.
        EXPECT_EQ(questions, QString::fromLatin1(c.What).startsWith(u"existing") ? 1 : 0);
    }
}

TEST(DataMainSaveDialog, TypeChangeSetsTheExtension) {
    // A mask for all files strips the extension, while a mask with a single type replaces it or
    // adds it. In "my.site/page" the dot belongs to the folder, so ".css" is appended and nothing
    // is cut. An empty name leaves both values untouched, which is why "htm" survives the "*.php"
    // mask.
    const struct {
        const char* Mask;
        const char* Name;
        const char* Ext;
        const char* NewName;
        const char* NewExt;
    } cases[] = {
        {"*.*", "page.htm", "htm", "page", ""},
        {"*", "page.htm", "htm", "page", ""},
        {"*.php", "page.htm", "htm", "page.php", "php"},
        {"*.php", "page", "", "page.php", "php"},
        {"*.css", "my.site/page", "htm", "my.site/page.css", "css"},
        {"*.php", "", "htm", "", "htm"},
    };
    for (const auto& c : cases) {
        // Both strings are changed in place by the call, so each case needs its own copies.
        QString name = QString::fromLatin1(c.Name);
        QString ext = QString::fromLatin1(c.Ext);
        SaveDialogTypeChange(QString::fromLatin1(c.Mask), name, ext);
        EXPECT_EQ(name, QString::fromLatin1(c.NewName)) << c.Mask << " " << c.Name;
        EXPECT_EQ(ext, QString::fromLatin1(c.NewExt)) << c.Mask << " " << c.Name;
    }
}

TEST_F(DataMainTest, FileDialogsTakeTheEnvironmentFilters) {
    // The filter is set before the module exists. It holds pairs of title and masks parted by "|",
    // with ";" between masks; the dialog must show them in Qt's form. "*.*" turns into "*", since
    // as a wildcard "*.*" would miss names without a dot.
    OpenDialogFilter = QStringLiteral("PHP files|*.php;*.inc|All files|*.*");
    TDataMain dm;
    QFileDialog* open = dm.OpenDialog();
    // A second call must return the same dialog, not build another.
    ASSERT_EQ(open, dm.OpenDialog());
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(open->nameFilters(), QStringList({"PHP files (*.php *.inc)", "All files (*)"}));
    EXPECT_EQ(dm.SaveDialog()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dm.SaveDialog()->defaultSuffix(), u"htm");
    EXPECT_TRUE(dm.FontDialog()->testOption(QFontDialog::MonospacedFonts));
}

// Choosing another type in the save dialog changes the typed name with it.
TEST_F(DataMainTest, SaveDialogTypeFollowsTheChosenFilter) {
    SaveDialogFilter = QStringLiteral("HTML files|*.htm;*.html|PHP files|*.php|All files|*.*");
    TDataMain dm;
    QFileDialog* save = dm.SaveDialog();
    // This is the name field inside Qt's own dialog, found by the object name Qt gives it. A
    // native dialog offers no such child, and the test would stop at the check below.
    auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("page.htm"));
    // The signal is emitted by hand because the dialog is never shown. The two steps build on each
    // other: page.htm becomes page.php, and the second choice then strips that to page and empties
    // the default suffix.
    emit save->filterSelected(QStringLiteral("PHP files (*.php)"));
    EXPECT_EQ(name->text(), u"page.php");
    EXPECT_EQ(save->defaultSuffix(), u"php");
    emit save->filterSelected(QStringLiteral("All files (*)"));
    EXPECT_EQ(name->text(), u"page");
    EXPECT_EQ(save->defaultSuffix(), u"");
}

// Ctrl+Tab inside the document switches documents and never reaches the editor; in a tool
// panel it is the panel's.
TEST_F(DataMainTest, CtrlTabInsideTheDocumentSwitchesDocuments) {
    TDataMain dm;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The editor lies inside document while the panel is its sibling, so the two differ only in
    // whether the active document contains them.
    auto* document = new QWidget(&window);
    auto* editor = new QLineEdit(document);
    auto* panel = new QLineEdit(&window);
    layout->addWidget(document);
    layout->addWidget(panel);
    window.show();
    window.activateWindow();
    // Lets the window be shown and activated first; focusWidget() reports a widget only in an
    // active window.
    QApplication::processEvents();
    dm.ActiveDocumentWindow = [&] { return document; };
    int next = 0, previous = 0;
    dm.OnTabNext = [&] { ++next; };
    dm.OnTabPrevious = [&] { ++previous; };

    // Ctrl+Shift+Tab can arrive as Backtab or as Tab with Shift held, and both must go back one
    // document. Plain Tab and Ctrl+Alt+Tab are left alone.
    const struct {
        QWidget* Focus;
        int Key;
        Qt::KeyboardModifiers Mods;
        int Next, Previous;
        bool Handled;
    } cases[] = {
        {editor, Qt::Key_Tab, Qt::ControlModifier, 1, 0, true},
        {editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, true},
        {editor, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, true},
        {editor, Qt::Key_Tab, Qt::NoModifier, 0, 0, false},
        {editor, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 0, 0, false},
        {panel, Qt::Key_Tab, Qt::ControlModifier, 0, 0, false},
    };
    for (const auto& c : cases) {
        next = previous = 0;
        c.Focus->setFocus();
        // If the focus did not move, the result below would say nothing about the case, so the
        // test stops here.
        ASSERT_EQ(QApplication::focusWidget(), c.Focus);
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Mods);
        EXPECT_EQ(dm.eventFilter(c.Focus, &press), c.Handled);
        EXPECT_EQ(next, c.Next);
        EXPECT_EQ(previous, c.Previous);
    }
    // The module watches the whole application: a key sent to the editor reaches it first.
    next = 0;
    editor->setFocus();
    editor->setText(QStringLiteral("text"));
    QKeyEvent sent(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // The loop called the filter directly; sendEvent goes through the filters installed on the
    // application, so next stays 0 if the module never installed itself.
    QApplication::sendEvent(editor, &sent);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(editor->text(), u"text");
    // Before the main window exists nothing is taken.
    dm.ActiveDocumentWindow = {};
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(dm.eventFilter(editor, &press));
}

TEST_F(DataMainTest, ClipboardTextsReachTheHistoryOnce) {
    TDataMain dm;
    QStringList history;
    dm.OnClipboardText = [&](const QString& Text) { history.append(Text); };
    dm.StartClipboardMonitoring();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The second "first" is dropped as a repeat, the image brings no text, "First" counts because
    // case matters, and the empty text is skipped. The last text comes after the watch has
    // stopped, so two entries remain and ClipboardBuff still holds "First".
    clipboard->setText(QStringLiteral("first"));
    clipboard->setText(QStringLiteral("first"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    clipboard->setText(QStringLiteral("First"));
    clipboard->setText(QString());
    dm.StopClipboardMonitoring();
    clipboard->setText(QStringLiteral("not watched"));
    EXPECT_EQ(history, QStringList({"first", "First"}));
    EXPECT_EQ(dm.ClipboardBuff, u"First");
}

TEST_F(DataMainTest, IndentationFollowsTheSettings) {
    // A tab always counts as the full TabSize and is not rounded to the next tab stop: "a\tb\t"
    // with size 8 is 1 + 8 + 1 + 8 = 18, where tab stops would give 16. The indent string is
    // BlockIndent spaces, or a single tab whatever BlockIndent says.
    const struct {
        bool Spaces;
        int Indent;
        int TabSize;
        const char* Indentation;
        const char* Text;
        int Length;
    } cases[] = {
        {true, 4, 4, "    ", "\tx", 5},
        {true, 2, 8, "  ", "a\tb\t", 18},
        {false, 4, 3, "\t", "  \t", 5},
        {false, 4, 4, "\t", "", 0},
    };
    for (const auto& c : cases) {
        AppSettings.TabsToSpaces = c.Spaces;
        AppSettings.BlockIndent = c.Indent;
        AppSettings.TabSize = c.TabSize;
        EXPECT_EQ(GetIndentString(), QString::fromLatin1(c.Indentation));
        EXPECT_EQ(GetTabExpandedLength(QString::fromLatin1(c.Text)), c.Length) << c.Text;
    }
}

TEST_F(DataMainTest, PrintSettingsFromTheProgramSettings) {
    // Sends the print settings to the temporary folder before anything in this test asks for them.
    SetEasySettingsFileName(Root.path() + QStringLiteral("/EasySettings.txt"));
    TDataMain dm;
    // Colour is expected only when neither BlackAndWhite nor ForceColorless is set; either one
    // alone turns it off.
    const struct {
        bool LineNumbers, Wrap, Highlighted, BlackAndWhite, ForceColorless;
        bool Color;
    } cases[] = {
        {true, false, true, false, false, true},
        {false, true, false, true, false, false},
        {true, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        AppSettings.PrintLineNumbers = c.LineNumbers;
        AppSettings.WrapLongLines = c.Wrap;
        AppSettings.PrintHighlighted = c.Highlighted;
        AppSettings.BlackAndWhite = c.BlackAndWhite;
        dm.SaveGeneralPrintSettings(c.ForceColorless);
        const TEasyPrintOptions o = EasyPrintSettings()->Options();
        EXPECT_EQ(o.testFlag(prLineNumbers), c.LineNumbers);
        EXPECT_EQ(o.testFlag(prWrapLines), c.Wrap);
        EXPECT_EQ(o.testFlag(prPrintSyntax), c.Highlighted);
        EXPECT_EQ(o.testFlag(prPrintColor), c.Color);
        EXPECT_TRUE(o.testFlag(prPageNumbers));
        EXPECT_FALSE(o.testFlag(prPrintHeader));
        EXPECT_EQ(EasyPrintSettings()->Indent(), 0);
    }
    // The print settings are reached through free functions and outlive the module, so they are
    // released here to keep these options out of later tests.
    FreeEasyPrintSettings();
    SetEasySettingsFileName(QString());
}

// After an export outside portable mode the exporting run's "settings.dat" goes; in portable
// mode it is the live store and keeps every setting, losing only the export mark.
TEST_F(DataMainTest, ExportNeverDeletesTheLiveStore) {
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        // The folders depend on this flag, so the portable round works them out again and points
        // SettingsFileFolder at the new place. SetUp puts the flag back for the next test.
        PortableMode = portable;
        if (portable) {
            WriteFile(ProgramFolder() + QStringLiteral("settings/settings.dat"), "");
            ASSERT_TRUE(InitAppFolders());
            SettingsFileFolder = UserSettingsFolder();
        }
        {
            // The inner block closes this store before the export reads the settings. "Kept" is
            // the probe looked for later, both in the live store and in the archive.
            TRegistryAPI store(true);
            ASSERT_TRUE(store.OpenKey(SettingsRootPath + QStringLiteral("Settings"), true));
            store.WriteString(QStringLiteral("Kept"), QStringLiteral("yes"));
        }
        SetEditorExportMode();
        ForceSettingsFile = false;
        WriteFile(UserSettingsFolder() + QStringLiteral("snippets/a.txt"), "snippet");
        TDataMain dm;
        dm.SettingsExportFile = Root.path() + QStringLiteral("/out.szip");
        dm.SettingsExport();
        EXPECT_TRUE(Messages.isEmpty());
        const QString store = UserSettingsFolder() + QStringLiteral("settings.dat");
        EXPECT_EQ(QFileInfo::exists(store), portable);
        if (portable) {
            // False means the mark is already gone from the live store; left there, it would make
            // the next start behave as an export run.
            EXPECT_FALSE(TakeEditorExportMode());
            TRegistryAPI live(true);
            ASSERT_TRUE(live.OpenKey(SettingsRootPath + QStringLiteral("Settings"), false));
            EXPECT_EQ(live.ReadString(QStringLiteral("Kept")), u"yes");
        }
        // The archive carries the mark that makes the next start the import run.
        int code = 0;
        zip_t* za =
            zip_open(QFile::encodeName(dm.SettingsExportFile).constData(), ZIP_RDONLY, &code);
        ASSERT_NE(za, nullptr);
        zip_stat_t st;
        ASSERT_EQ(zip_stat(za, "settings.dat", 0, &st), 0);
        // zip_stat reports the unpacked size, so the buffer fits the whole entry and a short read
        // shows up in the byte count below.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen(za, "settings.dat", 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(zip_fread(f, bytes.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        EXPECT_TRUE(zip_name_locate(za, "snippets/a.txt", 0) >= 0);
        // Closes the archive without writing to it, which suits one opened read-only.
        zip_discard(za);
        EXPECT_TRUE(bytes.contains("EditorExportMode=1"));
        EXPECT_TRUE(bytes.contains("Kept=yes"));
    }
}

// A failed export keeps the exporting run's settings (they are nowhere else) and says so.
TEST_F(DataMainTest, FailedExportKeepsTheSettingsFile) {
    SetEditorExportMode();
    ForceSettingsFile = false;
    const QString store = UserSettingsFolder() + QStringLiteral("settings.dat");
    // The file must exist before the export, or the last check could not show that it was kept.
    ASSERT_TRUE(QFileInfo::exists(store));
    TDataMain dm;
    // The parent folder does not exist, so the archive cannot be created there.
    dm.SettingsExportFile = Root.path() + QStringLiteral("/no/such/folder/out.szip");
    dm.SettingsExport();
    EXPECT_EQ(Messages, QStringList({strSettingsError}));
    EXPECT_TRUE(QFileInfo::exists(store));
}

TEST_F(DataMainTest, RefusedImportLeavesTheSettingsAndSaysSo) {
    const QString store = UserSettingsFolder() + QStringLiteral("settings.dat");
    WriteFile(store, "the old settings");
    const QString archive = Root.path() + QStringLiteral("/in.szip");
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    // The good entry comes before the one that climbs out of the folder. An import that unpacked
    // as it went would already have overwritten settings.dat with "new" when it met the second
    // name, so this order shows that one bad name refuses the whole archive.
    for (const char* name : {"settings.dat", "../escaped.txt"})
        ASSERT_GE(zip_file_add(za, name, zip_source_buffer(za, "new", 3, 0), 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    TDataMain dm;
    dm.SettingsExportFile = archive;
    dm.SettingsImport();
    EXPECT_EQ(Messages, QStringList({strSettingsError}));
    EXPECT_EQ(ReadFile(store), "the old settings");
    EXPECT_FALSE(QFileInfo::exists(UserDataFolder() + QStringLiteral("escaped.txt")));
    // No archive: nothing to do and nothing to say.
    Messages.clear();
    // A missing archive is no error, unlike one that is present but refused. The list was cleared
    // first because it still held the message from the refused import.
    dm.SettingsExportFile = Root.path() + QStringLiteral("/missing.szip");
    dm.SettingsImport();
    EXPECT_TRUE(Messages.isEmpty());
}

} // namespace
