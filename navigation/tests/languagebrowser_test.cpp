// The Language Browser: its data sets and trees read from small definition files (markup, the
// script object model, PHP classes, a library file and a library of the code index), switching
// the markup set with the document, following the caret's tag, the filter, and what a double
// click inserts (markup through a recording authoring object that then does what the
// program's does, text straight into the document).
#include "navigation/languagebrowser.h"
#include "navigation/tests/navigationtesting.h"

#include "commands/authoring.h"

#include "documents/tests/documenttesting.h"
#include "foundation/datafiles.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/extlibraries.h"
#include "shell/globalsettings.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the markup calls ("markup <b>", "surround markup <b>|</b>", "attribute name=value"),
// then lets the program's own authoring object carry them out.
class TRecordingAuthoring : public TMarkupAuthoring {
public:
    // Keeps a reference to the fixture's list, so the list has to outlive this object. TearDown
    // ensures that by passing null to SetMarkupAuthoring while the fixture and its list still
    // exist.
    explicit TRecordingAuthoring(QStringList& Done) : FDone(Done) {}
    void InsertMarkup(const QString& Text) override {
        // The entry is written before the base class acts, so whatever the real insertion records
        // in the same list comes after it. The tables of expected calls rely on this order, as in
        // "markup <img>|focus".
        FDone << QStringLiteral("markup ") + Text;
        TMarkupAuthoring::InsertMarkup(Text);
    }
    void SurroundWithMarkup(const QString& Open, const QString& Close) override {
        FDone << QStringLiteral("surround markup ") + Open + u'|' + Close;
        TMarkupAuthoring::SurroundWithMarkup(Open, Close);
    }
    bool SetTagAttribute(const QString& Name, const QString& Value, int Flags) override {
        FDone << QStringLiteral("attribute ") + Name + u'=' + Value;
        // The base's answer is handed back as it is, so the browser takes the same path with the
        // recorder as with the program's own object. An attribute added without a value is
        // recorded with nothing after the sign, as "attribute href=".
        return TMarkupAuthoring::SetTagAttribute(Name, Value, Flags);
    }

private:
    QStringList& FDone;
};

// Gives each test its own program folder, settings, libraries and recorder, all set up before a
// browser exists. Tests call MakeBrowser themselves, so they can first change files, settings or
// the open document. The helpers then drive the browser through its selection and double click
// methods and compare trees and text in written form, with "|" for the caret.
class BrowserTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // A program folder of its own: the source tree's data with the browser's definition
        // files replaced by the small ones of the fixtures.
        const QString source = ProgramFolder();
        // The old program folder is read above, before SetProgramFolder replaces it further down.
        // The closing slash matters, since paths in this fixture are made by plain concatenation
        // such as Program + "data/".
        Program = Box.Path(QStringLiteral("program/"));
        QDir().mkpath(Program + QStringLiteral("data"));
        const QString fixtures =
            QDir(QStringLiteral(CORVEL_TEST_DATA "/browser/data")).absolutePath();
        // Top-level names the fixtures provide. A name found here is not linked at all, even when
        // it is a whole folder: the copy loop below then creates a real folder for it, where a
        // linked one would send the copies into the source tree.
        const QStringList own = QDir(fixtures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& entry : QDir(source + QStringLiteral("data"))
                                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (!own.contains(entry))
                QFile::link(source + QStringLiteral("data/") + entry,
                            Program + QStringLiteral("data/") + entry);
        }
        // Walks the fixtures with their subfolders and keeps each file's relative path. With
        // fixtures "/t/data" and a file "/t/data/sub/x.ini", mid(size + 1) drops the folder and
        // its slash and leaves "sub/x.ini".
        QDirIterator files(fixtures, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target =
                Program + QStringLiteral("data/") + file.mid(fixtures.size() + 1);
            // QFile::copy creates no folders and refuses a target that exists. The parent is
            // therefore made first, and the names in "own" had to stay unlinked above, or the copy
            // would fail here.
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
        }
        SetProgramFolder(Program);
        // The specifications the box offers, in this order, ahead of the script sets.
        // SetFollowsTheDocument also depends on "HTML 4.01" being absent from the list.
        HTMLSpecList = {QStringLiteral("HTML 5"), QStringLiteral("XHTML 1.0")};
        AppSettings.HTMLSpec = QStringLiteral("HTML 5");
        WriteLibraries();

        SetMarkupAuthoring(std::make_unique<TRecordingAuthoring>(Done));
    }
    void TearDown() override {
        // The browser goes first, while the authoring object, libraries and hooks it may use are
        // still in place. The base fixture is taken down last, the reverse of SetUp.
        Browser.reset();
        SetMarkupAuthoring(nullptr);
        FreeLibraryItems();
        ExternalLibraries().clear();
        SetExtLibraryHooks({});
        SetCodeIndexSettings(Saved);
        HTMLSpecList.clear();
        DocumentTest::TearDown();
    }

    // "Widgets" from a browser file, "Kit" from the library database.
    void WriteLibraries() {
        // Kept before the settings are replaced, because TearDown hands them back to the code
        // index.
        Saved = CodeIndexSettings();
        TCodeIndexSettings settings;
        settings.ProgramFolder = Program;
        settings.UserDataFolder = Box.Path(QStringLiteral("user/"));
        SetCodeIndexSettings(settings);
        const QString data = Program + QStringLiteral("data/libraries/");
        // The names in "1=" are separated by "#" and give the order in which the sets are offered.
        // Widgets takes its objects from an ini file and Kit from the database, which makes Kit an
        // index library. Plain names no objects, and DataSets expects it to be missing from the
        // box.
        WriteFile(data + QStringLiteral("libraries.ini"),
                  "[%ext_libraries]\n1=Widgets#Kit#Plain\n"
                  "[%Widgets]\nobjects=widgets.ini\nfiletype=HTML\n"
                  "[%Kit]\nobjects=libraries.sqlite\nfiletype=PHP\n"
                  "[%Plain]\nfiletype=HTML\n");
        // An empty Class makes a class or function of the library itself, and a given one makes a
        // member of that class. LibName has to match the "Kit" of libraries.ini, since it ties the
        // stored rows to that library.
        const auto item = [](TPhpItemType Type, const char* Name, const char* Class = "") {
            TPhpItem i;
            i.ItemType = Type;
            i.Name = QString::fromUtf8(Name);
            i.ClassName = QString::fromUtf8(Class);
            i.LibName = QStringLiteral("Kit");
            return i;
        };
        // Box is stored before Bag and open before close, while Trees expects Bag before Box and
        // close before open, so the expected order cannot come from the order of storing. The
        // assignments below go by position: an item put in front of "open" shifts items[3] to
        // items[5].
        TPhpItems items = {item(pitClass, "Kit\\Box"),
                           item(pitClass, "Kit\\Bag"),
                           item(pitFunction, "kit_helper"),
                           item(pitFunction, "open", "Kit\\Box"),
                           item(pitProperty, "$size", "Kit\\Box"),
                           item(pitFunction, "close", "Kit\\Box")};
        items[3].Contents = QStringLiteral("open ($how)");
        // The blanks around the text are there for the hint test in Trees, which expects "Opens
        // the box." without them. The "void" of items[5] serves the same test: it must give no
        // "Returns" line.
        items[3].Description = QStringLiteral("  Opens the box. ");
        items[3].Returns = QStringLiteral("bool");
        items[4].Description = QStringLiteral("The size.");
        items[5].Returns = QStringLiteral("void");
        const QString db = data + QStringLiteral("libraries.sqlite");
        // A failed ASSERT leaves this helper only, and SetUp carries on after it. The test body is
        // still skipped, because googletest does not run it after a fatal failure in SetUp.
        ASSERT_NE(CreateLibraryTablesAt(db), ciFailed);
        auto connection = OpenLibraryDatabase(db);
        connection->Connect();
        StorePhpItemsOn(*connection, items);
        // Committed before LoadExternalLibraries below, as rows of an open transaction are not
        // visible to other connections.
        connection->Commit();
        TExtLibraryHooks hooks;
        hooks.IsFrameworkEnabled = [](const QString&) { return false; };
        // Codes 1 and 9 give the two file types used in libraries.ini above, HTML and PHP; any
        // other code gives "default". The hooks are set before the libraries load, so a call made
        // during loading already gets these answers.
        hooks.DocTypeName = [](int Code) {
            return Code == 1   ? QStringLiteral("HTML")
                   : Code == 9 ? QStringLiteral("PHP")
                               : QStringLiteral("default");
        };
        SetExtLibraryHooks(hooks);
        LoadExternalLibraries();
    }

    TpnObjects& MakeBrowser() {
        // Reads whatever settings, libraries and active document exist at this moment, so a test
        // prepares those first. A second call replaces the browser, and references or nodes taken
        // from the old one are then dead. Focus requests go into the same list as the markup
        // calls, which lets a test check their order.
        Browser = std::make_unique<TpnObjects>();
        Browser->OnFocusEditor = [this] { Done << QStringLiteral("focus"); };
        Browser->resize(300, 600);
        Browser->show();
        return *Browser;
    }
    // Chooses a set in the box (as the user does).
    void Choose(const QString& Set) {
        // findText matches the whole name with its letter case. Setting the index a combo box
        // already has emits no change signal, so choosing the current set again reloads nothing. A
        // missing set fails the test but ends only this helper.
        QComboBox* box = Browser->cbxSelect();
        ASSERT_GE(box->findText(Set), 0) << Set.toStdString();
        box->setCurrentIndex(box->findText(Set));
    }
    TMirrorNode* Find(TMirrorTreeModel* Model, const QString& Text) {
        TMirrorNode* found = nullptr;
        // The callback returns false once a node is found, which ends the walk with the first
        // match in tree order; a walk that went on would end with the last namesake instead. The
        // whole text is compared with its letter case, and null comes back when nothing matches.
        Model->Root()->ForEachDescendant([&](TMirrorNode* N) {
            if (N->Info.Text == Text)
                found = N;
            return !found;
        });
        return found;
    }
    // Selects an object as a click does.
    void ClickObject(const QString& Text) {
        // Two steps, because selecting sets the object a double click acts on, while
        // ShowNodeMembers fills the lower tree. SelectMember looks in that lower tree, so it needs
        // a ClickObject before it.
        TMirrorNode* node = Find(Browser->MainModel(), Text);
        ASSERT_TRUE(node) << Text.toStdString();
        Browser->SelectNode(Browser->TreeMain(), node);
        Browser->ShowNodeMembers(node);
    }
    void SelectMember(const QString& Text) {
        TMirrorNode* node = Find(Browser->MemberModel(), Text);
        ASSERT_TRUE(node) << Text.toStdString();
        Browser->SelectNode(Browser->Tree(), node);
    }
    // The shipped data file in place of the test's own (or of the link to it).
    void InstallShipped(const QString& Relative) {
        const QString shipped = QStringLiteral(CORVEL_SOURCE_DIR "/data/") + Relative;
        // Checked before anything is removed, so a wrong name leaves the test's own file in place.
        ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
        const QString target = Program + QStringLiteral("data/") + Relative;
        // The target has to go first, since QFile::copy does not overwrite. Where it is a link,
        // removing it deletes the link and leaves the file it points to.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(shipped, target));
    }
    // Each object directly under "Objects" with its image ("%type" + 1: used by name 1, types 2).
    void ExpectObjectImages(std::initializer_list<std::pair<const char*, int>> Objects) {
        // Takes the first top-level node as the "Objects" group, so callers assert its text
        // beforehand. Comparing the parent as well catches a node of the same name that sits in
        // another section.
        const TMirrorNode* objects = Browser->MainModel()->Root()->Child(0);
        for (const auto& [name, image] : Objects) {
            const TMirrorNode* node = Find(Browser->MainModel(), QString::fromLatin1(name));
            ASSERT_TRUE(node) << name;
            EXPECT_EQ(node->Parent(), objects) << name;
            EXPECT_EQ(node->Info.ImageIndex, image) << name;
        }
    }
    struct TMemberCase {
        const char* Object;
        const char* Group; // the member's group, empty in a flat section
        const char* Member;
        const char* Inserted;
    };
    // Each member found in its group and inserted by a double click at the "|" of Text.
    void ExpectMemberInsertions(TChildForm* F, const QString& Text,
                                std::initializer_list<TMemberCase> Cases) {
        // The editor gets the text without the bar, and the bar's place in Text becomes the caret.
        // With "<% | %>" the caret is 3, and inserting "Response.Write" must give "<%
        // Response.Write| %>".
        QString plain = Text;
        plain.remove(u'|');
        for (const TMemberCase& c : Cases) {
            SCOPED_TRACE(::testing::Message() << c.Object << " " << c.Member);
            ClickObject(QString::fromLatin1(c.Object));
            const TMirrorNode* member = Find(Browser->MemberModel(), QString::fromLatin1(c.Member));
            ASSERT_TRUE(member);
            // A member of a flat section hangs directly from the root, which counts here as the
            // empty group name.
            EXPECT_EQ(member->Parent() == Browser->MemberModel()->Root()
                          ? QString()
                          : member->Parent()->Info.Text,
                      QString::fromLatin1(c.Group));
            SelectMember(QString::fromLatin1(c.Member));
            // The whole text is replaced for each case, so one insertion does not show up in the
            // next.
            F->Editor()->SelectAll();
            F->Editor()->SetSelText(plain);
            // The index is used as the editor position without counting line ends, so Text has to
            // be a single line. OpenAt does the conversion for longer texts.
            F->Editor()->SetSelStart(int(Text.indexOf(u'|')));
            Browser->TreeDblClick();
            QString expected = Text;
            expected.replace(u'|', QString::fromLatin1(c.Inserted) + u'|');
            EXPECT_EQ(Marked(F), expected);
        }
    }
    QString Objects() const { return DescribeMirror(Browser->MainModel()->Root()); }
    QString Members() const { return DescribeMirror(Browser->MemberModel()->Root()); }
    // A document with the caret where "|" stands.
    TChildForm* OpenAt(const QString& Name, QString Text) {
        // A text without a bar gives -1, which is raised to 0, so the caret starts at the
        // beginning.
        const qsizetype caret = std::max<qsizetype>(0, Text.indexOf(u'|'));
        Text.remove(u'|');
        TChildForm* f = Open(Name, Text);
        // Made the active document because the browser inserts into the active one and takes the
        // specification from it.
        ChildFormManager->SetActiveChild(f);
        // Editor positions count a line end as two characters, so the part before the caret is
        // converted before it is measured. For "a\n|b" the bar is at index 2, but the converted
        // "a\r\n" has 3 characters, and 3 is the caret.
        f->Editor()->SetSelStart(
            int(Text.left(caret).replace(QLatin1String("\n"), QLatin1String("\r\n")).size()));
        return f;
    }
    // The editor's text with "|" at its caret.
    static QString Marked(TChildForm* F) {
        QString text = F->Editor()->Lines().Text();
        // The bar goes in while the line ends are still two characters long, as SelStart counts
        // them; converting first would put it too far right on later lines. The result is trimmed,
        // so expected texts cannot start or end with blanks.
        text.insert(F->Editor()->SelStart(), u'|');
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return text.trimmed();
    }

    QString Program;
    TCodeIndexSettings Saved;
    // Markup calls and focus requests in the order they happened. Tests that check a double click
    // clear it after selecting the object, so that the selection leaves no trace in the result.
    QStringList Done;
    std::unique_ptr<TpnObjects> Browser;
};

} // namespace

// The kind of a set goes by its name, whatever the letter case, and does not depend on the set
// being offered: "asp" is a script set and "WML 1.1" a markup set, though neither is in the list
// expected below. An unknown or empty name has no kind.
TEST_F(BrowserTest, DataSets) {
    const struct {
        const char* Name;
        TDataKind Kind;
    } kinds[] = {{"HTML 5", dkMarkup},   {"xhtml 1.0", dkMarkup},
                 {"WML 1.1", dkMarkup},  {"JavaScript Common", dkScript},
                 {"asp", dkScript},      {"PHP", dkPhp},
                 {"Widgets", dkLibrary}, {"Kit", dkLibrary},
                 {"Bogus", dkNone},      {"", dkNone}};
    for (const auto& k : kinds)
        EXPECT_EQ(GetDataKind(QString::fromLatin1(k.Name)), k.Kind) << k.Name;
    // The order in the box: specifications as in HTMLSpecList, script sets, PHP, then libraries in
    // the order of libraries.ini.
    EXPECT_EQ(
        LanguageBrowserSets(),
        QStringList({QStringLiteral("HTML 5"), QStringLiteral("XHTML 1.0"),
                     QStringLiteral("JavaScript Common"), QStringLiteral("JavaScript Complete"),
                     QStringLiteral("PHP"), QStringLiteral("Widgets"), QStringLiteral("Kit")}));
    EXPECT_TRUE(IsIndexLibrary(QStringLiteral("Kit")));
    EXPECT_FALSE(IsIndexLibrary(QStringLiteral("Widgets")));
    // A missing definition file gives empty trees, no error.
    EXPECT_EQ(DefinitionFileOf(QStringLiteral("ASP")), Program + QStringLiteral("data/asp.ini"));
    // Removed only from the test's own program folder. The "Objects" group is still expected
    // afterwards, so it cannot depend on the file being there.
    QFile::remove(Program + QStringLiteral("data/asp.ini"));
    TMemDataFile missing(DefinitionFileOf(QStringLiteral("ASP")));
    TMirrorNode root;
    LoadScriptObjects(missing, false, &root);
    EXPECT_EQ(DescribeMirror(&root), QStringLiteral("Objects [0]\n"));
}

// The object trees of each kind of set, and the members of their objects.
TEST_F(BrowserTest, Trees) {
    MakeBrowser();
    // Null for Objects means the tree of that set was compared in an earlier row; null for Object
    // means the row has no members to check. An empty Members is different: it demands an empty
    // lower tree, as for "br", which has no attributes in the small XHTML file.
    const struct {
        const char* Set;
        const char* Objects;
        const char* Object;
        const char* Members;
    } cases[] = {
        {"HTML 5", "a [4]\ndiv [4]\nimg [5]\ninput [5]\n", "img",
         "alt [3]\nclass [3]\nhidden [4]\nid [3]\nsrc [3]\nonclick [1]\n"},
        {"HTML 5", nullptr, "a",
         "class [3]\ndownload [3]\nhidden [4]\nhref [3]\nid [3]\ntarget [3]\nonclick [1]\n"},
        {"XHTML 1.0", "a [4]\nbr [5]\nimg [5]\np [4]\n", "br", ""},
        {"JavaScript Complete",
         "Objects [0]\n    window [1]\n    document [1]\n    HTMLAnchorElement [2]\n"
         "Keywords [0]\n",
         "window",
         "Properties [0]\n    closed [1]\nMethods [0]\n    alert [2]\nEvents [0]\n"
         "    onload [3]\n"},
        // Hidden members are left out, and the walk stops before HTMLElement. Kind "0" is a
        // property, as completion reads the file.
        {"JavaScript Complete", nullptr, "HTMLAnchorElement",
         "Properties [0]\n    href [1]\n    MAX_LENGTH [1]\nMethods [0]\n    click [2]\n"},
        // The walk stops before Node; empty groups go.
        {"JavaScript Complete", nullptr, "document",
         "Properties [0]\n    URL [1]\n    ELEMENT_NODE [1]\nMethods [0]\n"
         "    getElementById [2]\n"},
        {"JavaScript Complete", nullptr, "Keywords", "break [1]\nfor [1]\n"},
        {"JavaScript Common", "Objects [0]\n    window [1]\nKeywords [0]\n", nullptr, nullptr},
        {"PHP", "Objects [0]\n    DateTime.. [1]\n    Countable [1]\n", "DateTime..",
         "format [2]\nmodify [2]\n"},
        {"Widgets",
         "Forms [0]\n    Button [1]\n    Inputs [0]\n        TextBox [1]\nLoose [1]\nOrphans [0]\n"
         "Widgets functions [0]\n",
         "Button", "Properties [0]\n    caption [1]\n    other [1]\nMethods [0]\n    click [1]\n"},
        {"Widgets", nullptr, "Widgets functions", "Properties [0]\nMethods [0]\n    make [1]\n"},
        {"Kit", "Kit classes [0]\n    Kit\\Bag [1]\n    Kit\\Box [1]\nKit functions [0]\n",
         "Kit\\Box",
         "Variables [0]\n    $size [1]\nFunctions [0]\n    close [2]\n    open [2]\nConstants "
         "[0]\n"},
        {"Kit", nullptr, "Kit functions",
         "Variables [0]\nFunctions [0]\n    kit_helper [2]\nConstants [0]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Set << " " << (c.Object ? c.Object : ""));
        // Rows of one set follow each other, so the set is loaded once and its later rows work on
        // the same tree. The first row finds HTML 5 already chosen, from the setting made in
        // SetUp.
        if (Browser->cbxSelect()->currentText() != QLatin1String(c.Set))
            Choose(QString::fromLatin1(c.Set));
        if (c.Objects) {
            EXPECT_EQ(Objects(), QString::fromUtf8(c.Objects));
        }
        if (!c.Object)
            continue;
        ClickObject(QString::fromUtf8(c.Object));
        EXPECT_EQ(Members(), QString::fromUtf8(c.Members));
    }
    // The index library's hints: signature, description, return type (none for void).
    Choose(QStringLiteral("Kit"));
    // The last row of the table left the members of "Kit functions" showing, so the class has to
    // be selected again before its members can be found.
    ClickObject(QStringLiteral("Kit\\Box"));
    const TMirrorNode* open = Find(Browser->MemberModel(), QStringLiteral("open"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Info.Hint, QStringLiteral("open ($how)\nOpens the box.\nReturns: bool"));
    // An item without Contents uses its name as the signature. The line break after it stays even
    // when no description or return type follows.
    EXPECT_EQ(Find(Browser->MemberModel(), QStringLiteral("close"))->Info.Hint,
              QStringLiteral("close\n"));
    EXPECT_EQ(Find(Browser->MemberModel(), QStringLiteral("$size"))->Info.Hint,
              QStringLiteral("$size\nThe size."));
    // The tooltip is the hint as rich text: each line break becomes "<br>" and the whole is
    // wrapped in "<qt>", without which the breaks would not show in rich text.
    EXPECT_EQ(Browser->MemberModel()
                  ->data(Browser->MemberModel()->IndexOf(open), Qt::ToolTipRole)
                  .toString(),
              QStringLiteral("<qt>open ($how)<br>Opens the box.<br>Returns: bool</qt>"));
}

// The browser lists the libraries read once at the program's start: making it reads no
// definitions again, not even when none were found then.
TEST_F(BrowserTest, LibrariesAreReadOnceAtStart) {
    // SetUp has loaded the libraries by now, so this new list on disk must have no effect on the
    // sets.
    WriteFile(Program + QStringLiteral("data/libraries/libraries.ini"),
              "[%ext_libraries]\n1=Later\n[%Later]\nobjects=widgets.ini\nfiletype=HTML\n");
    MakeBrowser();
    QStringList sets;
    for (int i = 0; i < Browser->cbxSelect()->count(); ++i)
        sets << Browser->cbxSelect()->itemText(i);
    EXPECT_TRUE(sets.contains(QStringLiteral("Widgets")));
    EXPECT_FALSE(sets.contains(QStringLiteral("Later")));
    Browser.reset();
    // Emptied to stand for a start that found no libraries. The file still names "Later", so a
    // browser that read it again would fill the list and fail the two checks below.
    ExternalLibraries().clear();
    MakeBrowser();
    EXPECT_TRUE(ExternalLibraries().empty());
    EXPECT_EQ(Browser->cbxSelect()->findText(QStringLiteral("Later")), -1);
}

// The markup set follows the document's specification, but never replaces a script, PHP or
// library set; a specification the box does not offer leaves the set alone.
TEST_F(BrowserTest, SetFollowsTheDocument) {
    MakeBrowser();
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("HTML 5"));
    // The written tree has one line per entry, so this counts the four tags of the small HTML 5
    // file.
    EXPECT_EQ(Objects().count(u'\n'), 4);
    OpenAt(QStringLiteral("/w/old.html"),
           QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                          "\"x.dtd\">\n<p>|x</p>\n"));
    // The argument -1 lets the active document decide, or the setting when UseDoctype is off. A
    // number from 0 up picks a set by its place in the list, as at the end of this test.
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("XHTML 1.0"));
    EXPECT_EQ(Objects(), QStringLiteral("a [4]\nbr [5]\nimg [5]\np [4]\n"));
    EXPECT_TRUE(Browser->FMarkupJustLoaded);

    OpenAt(QStringLiteral("/w/new.html"), QStringLiteral("<!DOCTYPE html>\n<p>x</p>\n"));
    Choose(QStringLiteral("JavaScript Complete"));
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("JavaScript Complete"));
    // A markup set chosen by hand does not last: the next reload goes back to what the active
    // document declares, here HTML 5.
    Choose(QStringLiteral("XHTML 1.0"));
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("HTML 5"));

    // "UseDoctype" off: the setting decides.
    AppSettings.UseDoctype = false;
    // The active document still declares HTML 5, so the change to XHTML can come only from this
    // setting.
    AppSettings.HTMLSpec = QStringLiteral("XHTML 1.0");
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("XHTML 1.0"));
    AppSettings.HTMLSpec = QStringLiteral("HTML 4.01");
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("XHTML 1.0"));
    // By index; beyond the list nothing happens.
    Browser->ReloadMarkupData(0);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("HTML 5"));
    Browser->ReloadMarkupData(99);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("HTML 5"));
}

// The caret's tag is selected with its attributes; a tag the set lacks leaves the selection.
// Two objects of one text: the second does not load the members again.
TEST_F(BrowserTest, FollowsTheTagAndCachesMembers) {
    MakeBrowser();
    // The tag is passed by name, so no document is needed. CashedItem then holds the text of the
    // object whose members are showing, and ShowNodeMembers compares against it.
    Browser->LoadMarkupTag(QStringLiteral("img"));
    EXPECT_EQ(Browser->SelectedNode(Browser->TreeMain())->Info.Text, QStringLiteral("img"));
    EXPECT_EQ(Browser->TitlePanel()->text(), QStringLiteral(" img"));
    EXPECT_EQ(Browser->CashedItem, QStringLiteral("img"));
    Browser->LoadMarkupTag(QStringLiteral("blink"));
    EXPECT_EQ(Browser->SelectedNode(Browser->TreeMain())->Info.Text, QStringLiteral("img"));

    // Created after the first load, so it counts only what the calls below cause. Showing the same
    // node again must not touch the model.
    SignalCounter notices(*Browser->MemberModel());
    Browser->ShowNodeMembers(Browser->SelectedNode(Browser->TreeMain()));
    EXPECT_EQ(notices.Count(), 0);
    // A node outside every tree that shares nothing with the real one but its text. The silence
    // below shows that the members are kept by text, not by node.
    TMirrorNode twin;
    twin.Info.Text = QStringLiteral("img");
    Browser->ShowNodeMembers(&twin);
    EXPECT_EQ(notices.Count(), 0);
    // A set change shows the new set's first tag with its attributes: the lower tree never
    // stands empty under a selected tag.
    Choose(QStringLiteral("XHTML 1.0"));
    const TMirrorNode* first = Browser->SelectedNode(Browser->TreeMain());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, Browser->MainModel()->Root()->Child(0));
    // The text kept from before was "img" and has to move on to the new set's first tag, "a". A
    // stale value would let a later request for "img" be taken as already loaded.
    EXPECT_EQ(Browser->CashedItem, first->Info.Text);
    EXPECT_GT(Browser->MemberModel()->Root()->ChildCount(), 0);
}

// The filter lists the object tree's leaves holding the text, in tree order; a filtered entry
// selects and inserts its object; clearing the filter shows the tree again.
TEST_F(BrowserTest, FilterListsLeaves) {
    MakeBrowser();
    Choose(QStringLiteral("Widgets"));
    // The match ignores letter case, so a capital "O" finds "Button". "Forms" holds an "o" too but
    // has children and is left out, while the empty group "Orphans" counts as a leaf.
    Browser->edFilter()->setText(QStringLiteral("O"));
    EXPECT_TRUE(Browser->FilteredTreeMain()->isVisibleTo(Browser.get()));
    EXPECT_FALSE(Browser->TreeMain()->isVisibleTo(Browser.get()));
    EXPECT_EQ(DescribeMirror(Browser->FilteredModel()->Root()),
              QStringLiteral("Button [1]\nTextBox [1]\nLoose [1]\nOrphans [0]\n"
                             "Widgets functions [0]\n"));
    OpenAt(QStringLiteral("/w/a.html"), QStringLiteral("<p>|</p>"));
    Browser->SelectNode(Browser->FilteredTreeMain(), Browser->FilteredModel()->Root()->Child(1));
    // The double click first selects the object of the same name in the hidden main tree, then
    // inserts from there. A library object is plain text, so only the focus request is recorded
    // and no markup call.
    Browser->FilteredTreeMainDblClick();
    EXPECT_EQ(Browser->SelectedNode(Browser->TreeMain())->Info.Text, QStringLiteral("TextBox"));
    EXPECT_EQ(Done, QStringList({QStringLiteral("focus")}));
    EXPECT_EQ(Marked(ChildFormManager->ActiveChild()), QStringLiteral("<p>TextBox|</p>"));
    Browser->edFilter()->clear();
    EXPECT_FALSE(Browser->FilteredTreeMain()->isVisibleTo(Browser.get()));
    EXPECT_TRUE(Browser->TreeMain()->isVisibleTo(Browser.get()));
}

// What a double click inserts, per kind of set.
TEST_F(BrowserTest, Insertions) {
    // Done is the recorded list joined with "|", so an empty one means that nothing was inserted
    // and the editor was not focused, as for groups. An attribute goes through the authoring
    // object only when the tag at the caret is the chosen one: for "href" of "a" inside
    // "<p>te|xt</p>" it is typed as text instead, with the caret left between its quotes.
    const struct {
        const char* Name;
        const char* Doc;
        const char* Text; // "|" the caret
        const char* Set;
        const char* Object;
        const char* Member; // empty: the object itself
        const char* Done;
        const char* After; // the text with the caret afterwards, when it matters
    } cases[] = {
        {"void tag in XHTML", "/w/x.html",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x\">\n|", "XHTML 1.0", "img",
         "", "markup <img />|focus", nullptr},
        {"paired tag in XHTML", "/w/x.html",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x\">\n|", "XHTML 1.0", "p",
         "", "surround markup <p>|</p>|focus", nullptr},
        {"paired tag", "/w/a.html", "<p>|</p>", "HTML 5", "div", "",
         "surround markup <div>|</div>|focus", "<p><div>|</div></p>"},
        {"void tag in HTML", "/w/a.html", "|", "HTML 5", "img", "", "markup <img>|focus", nullptr},
        {"attribute added to the tag before the caret", "/w/a.html", "<a>|text</a>", "HTML 5", "a",
         "href", "attribute href=|focus", "<a href=\"|\">text</a>"},
        {"attribute added to the tag around the caret", "/w/a.html", "<a cl|ass=\"x\">t</a>",
         "HTML 5", "a", "href", "attribute href=|focus", "<a class=\"x\" href=\"|\">t</a>"},
        {"attribute present: the caret goes to its value", "/w/a.html", "<a href=\"x.html\">|t</a>",
         "HTML 5", "a", "href", "focus", "<a href=\"|x.html\">t</a>"},
        {"a present bare attribute", "/w/a.html", "<input hidden>|", "HTML 5", "input", "hidden",
         "focus", "<input hidden|>"},
        {"attribute as text", "/w/a.html", "<p>te|xt</p>", "HTML 5", "a", "href", "focus",
         "<p>tehref=\"|\"xt</p>"},
        {"boolean attribute as text", "/w/a.html", "<p>|</p>", "HTML 5", "input", "disabled",
         "focus", "<p>disabled|</p>"},
        {"tag of another name before the caret", "/w/a.html", "<div>|", "HTML 5", "a", "href",
         "focus", "<div>href=\"|\""},
        {"script member of an object used by name", "/w/a.js", "|", "JavaScript Complete",
         "document", "getElementById", "focus", "document.getElementById|"},
        {"script member of a type", "/w/a.js", "|", "JavaScript Complete", "HTMLAnchorElement",
         "href", "focus", "href|"},
        {"script property of kind 0 of a type", "/w/a.js", "|", "JavaScript Complete",
         "HTMLAnchorElement", "MAX_LENGTH", "focus", "MAX_LENGTH|"},
        {"script group", "/w/a.js", "|", "JavaScript Complete", "window", "Methods", "", "|"},
        {"script object", "/w/a.js", "|", "JavaScript Complete", "window", "", "", "|"},
        {"simple section", "/w/a.js", "|", "JavaScript Complete", "Keywords", "break", "focus",
         "Keywords.break|"},
        {"PHP class", "/w/a.php", "<?php |", "PHP", "DateTime..", "", "focus", "<?php DateTime|"},
        {"PHP member", "/w/a.php", "<?php |", "PHP", "DateTime..", "format", "focus",
         "<?php format|"},
        {"library class", "/w/a.php", "<?php |", "Kit", "Kit\\Box", "", "focus", "<?php Kit\\Box|"},
        {"library group", "/w/a.php", "<?php |", "Kit", "Kit classes", "", "", "<?php |"},
        {"library member", "/w/a.php", "<?php |", "Kit", "Kit\\Box", "open", "focus",
         "<?php open|"},
        {"library member group", "/w/a.php", "<?php |", "Kit", "Kit\\Box", "Functions", "",
         "<?php |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Opened before the browser is made, so the new browser starts with this document active.
        // The box may or may not show the wanted set then, which is why Choose depends on its
        // current text.
        TChildForm* f = OpenAt(QString::fromLatin1(c.Doc), QString::fromUtf8(c.Text));
        MakeBrowser();
        if (Browser->cbxSelect()->currentText() != QLatin1String(c.Set))
            Choose(QString::fromLatin1(c.Set));
        ClickObject(QString::fromUtf8(c.Object));
        Done.clear();
        // Member is never null in the table. An empty one means a double click in the upper tree,
        // which inserts the object itself.
        if (*c.Member) {
            SelectMember(QString::fromUtf8(c.Member));
            Browser->TreeDblClick();
        } else {
            Browser->TreeMainDblClick();
        }
        EXPECT_EQ(Done.join(u'|'), QString::fromUtf8(c.Done));
        if (c.After) {
            EXPECT_EQ(Marked(f), QString::fromUtf8(c.After));
        }
        // Each row starts with a new browser and no open documents, so selections and kept members
        // do not carry over. The pointer f is not used after CloseAll.
        Browser.reset();
        CloseAll();
    }
    // Upper-case tag names.
    AppSettings.UpperCaseTagNames = true;
    OpenAt(QStringLiteral("/w/a.html"), QStringLiteral("|"));
    MakeBrowser();
    ClickObject(QStringLiteral("div"));
    Done.clear();
    Browser->TreeMainDblClick();
    // Only the first entry is compared, as the focus request follows it.
    EXPECT_EQ(Done.first(), QStringLiteral("surround markup <DIV>|</DIV>"));
}

// The shipped JavaScript set: objects and the flat global section, the object's name inserted for
// objects used by name (document), the member alone for types reached through instances and
// for the flat section of global functions.
TEST_F(BrowserTest, ShippedScriptDefinitions) {
    InstallShipped(QStringLiteral("javascr.ini"));
    TChildForm* f = OpenAt(QStringLiteral("/w/a.js"), QStringLiteral("|"));
    MakeBrowser();
    Choose(QStringLiteral("JavaScript Common"));
    const TMirrorNode* objects = Browser->MainModel()->Root()->Child(0);
    ASSERT_EQ(objects->Info.Text, QStringLiteral("Objects"));
    // A range instead of an exact number lets the shipped file gain or lose a few objects without
    // a change here.
    EXPECT_GE(objects->ChildCount(), 20);
    EXPECT_LT(objects->ChildCount(), 100);
    const TMirrorNode* global = Find(Browser->MainModel(), QStringLiteral("Global Functions"));
    ASSERT_TRUE(global);
    // Being next to "Objects" and not inside it is what makes this a flat section. Its members
    // have no group, which the empty group name in the "parseInt" case below checks.
    EXPECT_EQ(global->Parent(), Browser->MainModel()->Root());
    ExpectObjectImages({{"document", 1},
                        {"Math", 1},
                        {"window", 1},
                        {"localStorage", 1},
                        {"HTMLInputElement", 2},
                        {"Array", 2},
                        {"Event", 2},
                        {"Image", 2}});
    ExpectMemberInsertions(f, QStringLiteral("|"),
                           {
                               {"document", "Methods", "getElementById", "document.getElementById"},
                               {"document", "Methods", "querySelector", "document.querySelector"},
                               {"document", "Properties", "title", "document.title"},
                               {"window", "Methods", "setTimeout", "window.setTimeout"},
                               {"Math", "Properties", "PI", "Math.PI"},
                               {"HTMLInputElement", "Properties", "value", "value"},
                               {"HTMLInputElement", "Methods", "select", "select"},
                               {"Array", "Methods", "push", "push"},
                               {"Global Functions", "", "parseInt", "parseInt"},
                           });
    // Deprecated members are left out.
    ClickObject(QStringLiteral("document"));
    // Find gives null for a missing text, so this passes only because the members of "document"
    // were just loaded and "bgColor" is not among them.
    EXPECT_FALSE(Find(Browser->MemberModel(), QStringLiteral("bgColor")));
}

// The shipped "ASP" set: offered by the shipped list of sets, its server objects used by name
// and ASPError reached through an instance, the events of global.asa as a flat section.
TEST_F(BrowserTest, ShippedAspDefinitions) {
    // Both files are needed: the list of sets in the fixtures does not offer ASP, so Choose would
    // fail without the shipped one, and asp.ini holds the objects. They are in place before the
    // browser is made.
    InstallShipped(QStringLiteral("mldefs/markup.dat"));
    InstallShipped(QStringLiteral("asp.ini"));
    TChildForm* f = OpenAt(QStringLiteral("/w/page.asp"), QStringLiteral("<% | %>"));
    MakeBrowser();
    Choose(QStringLiteral("ASP"));
    const TMirrorNode* objects = Browser->MainModel()->Root()->Child(0);
    ASSERT_EQ(objects->Info.Text, QStringLiteral("Objects"));
    // An exact number, matching the seven objects listed below, so an object added to the shipped
    // file needs a change in both places.
    EXPECT_EQ(objects->ChildCount(), 7);
    ExpectObjectImages({{"Request", 1},
                        {"Response", 1},
                        {"Server", 1},
                        {"Session", 1},
                        {"Application", 1},
                        {"ObjectContext", 1},
                        {"ASPError", 2}});
    // Only ASPError has image 2 above, and its "Description" is the one member of an object here
    // that is inserted without the object's name.
    ExpectMemberInsertions(
        f, QStringLiteral("<% | %>"),
        {
            {"Response", "Methods", "Write", "Response.Write"},
            {"Request", "Properties", "QueryString", "Request.QueryString"},
            {"Server", "Methods", "MapPath", "Server.MapPath"},
            {"Session", "Methods", "Abandon", "Session.Abandon"},
            {"ObjectContext", "Events", "OnTransactionAbort", "ObjectContext.OnTransactionAbort"},
            {"ASPError", "Properties", "Description", "Description"},
            {"Global Events", "", "Session_OnStart", "Session_OnStart"},
        });
    // Switching documents keeps a script set.
    Browser->ReloadMarkupData(-1);
    EXPECT_EQ(Browser->cbxSelect()->currentText(), QStringLiteral("ASP"));
}
