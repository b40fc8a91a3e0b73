// The PHP member list as a person meets it in the assembled window, on a small project of
// classes in files of their own: the list narrows (and ranks) by what was typed after "->" as
// it opens and on every key while it is open; it offers what the code at the caret may use
// (public members outside the class, all of its own inside it, public and protected ones in a
// subclass); the chosen item's whole first sentence of documentation stands beside the list,
// a parent's or an interface's when the member says "{@inheritdoc}". Escape and Enter do what
// they did.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

const QByteArray BasePhp = "<?php\n"
                           "class Base {\n"
                           "    /**\n"
                           "     * Gets the application version as written in the\n"
                           "     * release notes. Never empty.\n"
                           "     *\n"
                           "     * @return string\n"
                           "     */\n"
                           "    public function getVersion(): string {}\n"
                           "    /** Sets the version. */\n"
                           "    public function setVersion($v) {}\n"
                           "    protected function getVendor() {}\n"
                           "    private function getVault() {}\n"
                           "    public $visible;\n"
                           "    protected $helperSet;\n"
                           "    private $initialized;\n"
                           "    public function has($name) {}\n"
                           "    public function init() {}\n"
                           "    public function Start() {}\n"
                           "    public function stop() {}\n"
                           "}\n";

const QByteArray DescribablePhp = "<?php\n"
                                  "interface Describable {\n"
                                  "    /**\n"
                                  "     * Describes the object in one line for the console.\n"
                                  "     */\n"
                                  "    public function describe(): string;\n"
                                  "}\n";

// "|" marks where a row puts the caret.
const QByteArray ApplicationPhp = "<?php\n"
                                  "require 'Base.php';\n"
                                  "require 'Describable.php';\n"
                                  "class Application extends Base implements Describable {\n"
                                  "    /**\n"
                                  "     * {@inheritdoc}\n"
                                  "     */\n"
                                  "    public function getVersion(): string {}\n"
                                  "    /** @inheritDoc */\n"
                                  "    public function describe(): string {}\n"
                                  "    private function getViewCache() {}\n"
                                  "    protected function getValidator() {}\n"
                                  "    public function getVerbosity() {}\n"
                                  "    public function run() {\n"
                                  "        @OWN@\n"
                                  "    }\n"
                                  "}\n";

const QByteArray ConsolePhp = "<?php\n"
                              "require 'Application.php';\n"
                              "class Console extends Application {\n"
                              "    public function boot() {\n"
                              "        @SUB@\n"
                              "    }\n"
                              "}\n"
                              "$app = new Application();\n"
                              "@OUT@\n";

class MemberCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = AppSettings;
        AppSettings.AutoComplete = true;
        AppSettings.PHPAutoAC = true;
        Folder = TestHome() + QStringLiteral("/memberlist/");
        QDir().mkpath(Folder);
        WriteTestFile("memberlist/Base.php", BasePhp);
        WriteTestFile("memberlist/Describable.php", DescribablePhp);
    }
    void TearDown() override {
        CloseAllTestDocuments();
        AppSettings = Saved;
    }
    // Opens the project's file Name with Text, the caret where "|" stands.
    TCustomEasyEdit* Open(const char* Name, QByteArray Text) {
        const qsizetype mark = Text.indexOf('|');
        Text.remove(mark, 1);
        TChildForm* form =
            OpenTestFile(WriteTestFile((QByteArray("memberlist/") + Name).constData(), Text));
        if (!form)
            return nullptr;
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        const QByteArray head = Text.left(mark);
        editor->SetCurrentPosition(
            QPoint(int(head.size() - (head.lastIndexOf('\n') + 1)), int(head.count('\n'))));
        QCoreApplication::processEvents();
        return editor;
    }
    // The Application file with the caret inside its own method, or the Console file with it
    // in the subclass's method (Sub) or outside every class.
    TCustomEasyEdit* OpenAt(const char* Where) {
        QByteArray app = ApplicationPhp;
        QByteArray console = ConsolePhp;
        const QByteArray place = QByteArray("@") + Where + '@';
        const bool own = app.contains(place);
        (own ? app : console).replace(place, "|");
        app.replace("@OWN@", "");
        console.replace("@SUB@", "").replace("@OUT@", "");
        if (own)
            return Open("Application.php", app);
        WriteTestFile("memberlist/Application.php", app);
        return Open("Console.php", console);
    }

    TAppSettings Saved;
    QString Folder;
};

// The names the list shows, row by row, in the order shown ("getVersion()", "$visible").
QString ShownNames(TCustomEasyEdit* Editor) {
    if (!Editor->PopupListVisible())
        return QStringLiteral("(closed)");
    QStringList names;
    const QString bold = QStringLiteral("{\\rtf\\b ");
    for (const QString& row : Editor->PopupListBox()->Items()) {
        const qsizetype at = row.indexOf(bold);
        if (at < 0)
            continue;
        const qsizetype end = row.indexOf(u'}', at + bold.size());
        names << row.mid(at + bold.size(), end - at - bold.size()).trimmed();
    }
    return names.join(u' ');
}

// The text of the description beside the list, its lines joined; empty when none shows.
QString DocHint(TCustomEasyEdit* Editor) {
    const TEasyHintWindow* hint = Editor->PopupDocHint();
    if (!hint || !hint->isVisible())
        return QString();
    return hint->Strings().join(u' ');
}

} // namespace

// Outside the classes only public members are offered; the list narrows as "getV" and then
// "ersion" are typed into it, and the same prefix typed before the list opened gives the same
// list. Items that begin with what was typed as typed come before those in other letter case.
TEST_F(MemberCompletion, NarrowsByTheTypedPrefixAndOffersPublicMembersOutside) {
    TCustomEasyEdit* editor = OpenAt("OUT");
    ASSERT_NE(editor, nullptr);
    RunSteps(editor, QStringLiteral("'$app->' ~"));
    EXPECT_EQ(ShownNames(editor).toStdString(),
              "describe() getVerbosity() getVersion() has() init() run() setVersion() Start() "
              "stop() $visible");
    RunSteps(editor, QStringLiteral("'getV'"));
    EXPECT_EQ(ShownNames(editor).toStdString(), "getVerbosity() getVersion()");
    RunSteps(editor, QStringLiteral("'ersion'"));
    EXPECT_EQ(ShownNames(editor).toStdString(), "getVersion()");
    // Back to "getVe": the items come back.
    RunSteps(editor, QStringLiteral("Back Back Back Back Back"));
    EXPECT_EQ(ShownNames(editor).toStdString(), "getVerbosity() getVersion()");
    RunSteps(editor, QStringLiteral("Esc"));
    EXPECT_FALSE(editor->PopupListVisible());
    EXPECT_EQ(MarkedText(editor).section(u'\n', -1).toStdString(), "$app->getVe|");

    // Typed before the list opened: it opens narrowed.
    RunSteps(editor, QStringLiteral("Back Back Back Back Back '->getV' ~"));
    EXPECT_EQ(ShownNames(editor).toStdString(), "getVerbosity() getVersion()");
    RunSteps(editor, QStringLiteral("Esc Back Back Back Back 'st' ~"));
    EXPECT_EQ(ShownNames(editor).toStdString(), "stop() Start()");
    RunSteps(editor, QStringLiteral("Esc"));
}

// What the code at the caret may use: inside the class all of its own members with the public
// and protected ones of its parent; in a subclass public and protected ones; never a parent's
// private ones.
TEST_F(MemberCompletion, OffersWhatTheCodeAtTheCaretMayUse) {
    struct TRow {
        const char* Where;
        const char* Shown;
    };
    const TRow rows[] = {
        {"OWN", "describe() getValidator() getVendor() getVerbosity() getVersion() "
                "getViewCache() has() $helperSet init() run() setVersion() Start() stop() "
                "$visible"},
        {"SUB", "boot() describe() getValidator() getVendor() getVerbosity() getVersion() has() "
                "$helperSet init() run() setVersion() Start() stop() $visible"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Where);
        TCustomEasyEdit* editor = OpenAt(row.Where);
        ASSERT_NE(editor, nullptr);
        RunSteps(editor, QStringLiteral("'$this->' ~"));
        EXPECT_EQ(ShownNames(editor).toStdString(), row.Shown);
        RunSteps(editor, QStringLiteral("'getV'"));
        const std::string narrowed = ShownNames(editor).toStdString();
        EXPECT_EQ(narrowed.find("has()"), std::string::npos) << narrowed;
        EXPECT_EQ(narrowed.find("getVault"), std::string::npos) << narrowed;
        RunSteps(editor, QStringLiteral("Esc"));
        CloseAllTestDocuments();
    }
}

// The chosen item's whole first sentence stands beside the list and follows the choice; a
// member that defers to its parent shows the parent class's or the interface's sentence, never
// the tag. Enter puts the chosen item in as before.
TEST_F(MemberCompletion, DescriptionBesideTheListFollowsTheChoice) {
    TCustomEasyEdit* editor = OpenAt("OUT");
    ASSERT_NE(editor, nullptr);
    RunSteps(editor, QStringLiteral("'$app->' ~"));
    ASSERT_EQ(ShownNames(editor).section(u' ', 0, 0).toStdString(), "describe()");
    EXPECT_EQ(DocHint(editor).toStdString(), "Describes the object in one line for the console.");
    for (const QString& row : editor->PopupListBox()->Items())
        EXPECT_FALSE(row.contains(QStringLiteral("inheritdoc"), Qt::CaseInsensitive))
            << row.toStdString();
    RunSteps(editor, QStringLiteral("'getVe'"));
    ASSERT_EQ(ShownNames(editor).toStdString(), "getVerbosity() getVersion()");
    // getVerbosity() has no documentation: nothing beside the list.
    EXPECT_EQ(DocHint(editor).toStdString(), "");
    RunSteps(editor, QStringLiteral("Down"));
    EXPECT_EQ(DocHint(editor).toStdString(),
              "Gets the application version as written in the release notes.");
    const TEasyHintWindow* hint = editor->PopupDocHint();
    ASSERT_NE(hint, nullptr);
    // The scene can be kept as a picture to look at: the window with the list and the
    // description drawn where they stand.
    if (const QString shot = qEnvironmentVariable("CORVEL_COMPLETION_SHOT"); !shot.isEmpty()) {
        QWidget* main = editor->window();
        const QRect area = main->geometry().united(hint->geometry());
        QPixmap picture(area.size());
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        painter.drawPixmap(main->geometry().topLeft() - area.topLeft(), main->grab());
        for (QWidget* w : {editor->PopupListBox()->window(),
                           static_cast<QWidget*>(const_cast<TEasyHintWindow*>(hint))})
            painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        painter.end();
        picture.save(shot);
    }
    // Beside the list, not over it.
    const QRect list = editor->PopupListBox()->window()->geometry();
    EXPECT_FALSE(hint->geometry().intersects(list))
        << "hint " << hint->geometry().x() << "," << hint->geometry().y() << " "
        << hint->geometry().width() << "x" << hint->geometry().height() << " list " << list.x()
        << "," << list.y() << " " << list.width() << "x" << list.height();
    RunSteps(editor, QStringLiteral("Enter"));
    EXPECT_FALSE(editor->PopupListVisible());
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(MarkedText(editor).section(u'\n', -1).toStdString(), "$app->getVersion()|");
}
