#include "documents/activeeditor.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "search/gotoanything.h"
#include "shell/globalsettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

const QString Fixture = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();

class GotoAnythingTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        TfmGotoAnything::Hooks() = {};
        TfmGotoAnything::Hooks().OnBeep = [this] { ++Beeps; };
        TfmGotoAnything::Hooks().OnOpenFile = [this](const QString& File, int Line) {
            Opened << QStringLiteral("%1:%2").arg(File).arg(Line);
            return true;
        };
    }
    void TearDown() override {
        delete Dialog.data();
        ProjectHooks() = {};
        TfmGotoAnything::Hooks() = {};
        DocumentTest::TearDown();
    }
    void FakeProject() {
        ProjectHooks().OnLoadProject = [](const QString& Name, TProjectFolder& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = Fixture;
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        ProjectHooks().OnListProjects = [] {
            return QStringList{QStringLiteral("blog"), QStringLiteral("shop"),
                               QStringLiteral("<tag>")};
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
    }
    void Make() {
        Dialog = new TfmGotoAnything(Window.get());
        Dialog->show();
    }
    void Type(const QString& Query) {
        Dialog->edSearch->setText(Query);
        Dialog->ChangesEnded();
    }

    QPointer<TfmGotoAnything> Dialog;
    int Beeps = 0;
    QStringList Opened;
};

// A name typed while the list loads shows the loading row and is ranked when it arrives; the
// project's filter keeps its folder out; Enter opens the first file.
TEST_F(GotoAnythingTest, FilesOfTheProject) {
    FakeProject();
    Make();
    Type(QStringLiteral("lf"));
    EXPECT_EQ(Dialog->Rows(),
              QStringList{QStringLiteral("<font color=\"#999999\">Loading...</font>")});
    Dialog->WaitForFileList();
    EXPECT_FALSE(Dialog->LoadingFlag);
    Dialog->ChangesEnded();
    ASSERT_FALSE(Dialog->Rows().isEmpty());
    EXPECT_EQ(Dialog->Rows().front(), QStringLiteral("<font size=11><b>lf</b>.php</font><br><font "
                                                     "color=\"#999999\"><b>lf</b>.php</font>"));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Goto - lf.php"));
    Type(QStringLiteral("lib"));
    for (const QString& row : Dialog->Rows())
        EXPECT_FALSE(row.contains(QStringLiteral("vendor"))) << row.toStdString();
    Type(QStringLiteral("blanks"));
    ASSERT_FALSE(Dialog->Rows().isEmpty());
    Dialog->ExecuteGoto();
    EXPECT_EQ(Opened, QStringList{Fixture + QStringLiteral("/sub dir/name with blanks.php:0")});
}

TEST_F(GotoAnythingTest, WithoutAProjectAndTheProjectList) {
    Make();
    Type(QStringLiteral("index"));
    EXPECT_TRUE(Dialog->NoticeShown());
    EXPECT_TRUE(Dialog->Rows().isEmpty());
    Type(QStringLiteral(":3"));
    EXPECT_FALSE(Dialog->NoticeShown());
    delete Dialog.data();
    FakeProject();
    QString switched;
    ProjectHooks().OnSwitchProject = [&switched](const QString& Name) { switched = Name; };
    Make();
    Type(QStringLiteral("\\"));
    EXPECT_EQ(Dialog->Rows(), (QStringList{"blog", "shop", "&lt;tag&gt;"}));
    Type(QStringLiteral("\\SH"));
    EXPECT_EQ(Dialog->Rows(), QStringList{"shop"});
    Dialog->ExecuteGoto();
    EXPECT_EQ(switched, QStringLiteral("shop"));
}

// ":" and a number in the active document: beyond the last line it beeps and goes to the last
// line; something else than a number only beeps.
TEST_F(GotoAnythingTest, LineNumbers) {
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/a.php")),
                         QStringLiteral("<?php\necho 1;\necho 2;\necho 3;"));
    ChildFormManager->SetActiveChild(f);
    Make();
    Type(QStringLiteral(":x"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(Beeps, 1);
    Type(QStringLiteral(":3"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 2));
    EXPECT_EQ(Beeps, 1);
    Make();
    Type(QStringLiteral(":99"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 3));
}

// "@" ranks the active document's symbols, "#" its words; going there puts the caret on them.
TEST_F(GotoAnythingTest, SymbolsAndWordsOfTheActiveDocument) {
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/b.php")),
                         QStringLiteral("<?php\nclass Shop {\n  public function render() {}\n"
                                        "  public $needle;\n}\nfunction render_all() {}\n"));
    ChildFormManager->SetActiveChild(f);
    TfmGotoAnything::Hooks().OnOpenFile = nullptr;
    Make();
    Type(QStringLiteral("@rend"));
    EXPECT_EQ(Dialog->cbxType->currentIndex(), 1);
    ASSERT_EQ(Dialog->Rows().size(), 2);
    EXPECT_TRUE(Dialog->Rows()[0].contains(QStringLiteral("<b>rend</b>er_all")))
        << Dialog->Rows()[0].toStdString();
    EXPECT_TRUE(Dialog->Rows()[1].contains(QStringLiteral("Shop-&gt;<b>rend</b>er")));
    Dialog->SetCurrentRow(1);
    Dialog->ExecuteGoto();
    const QString text = f->Editor()->Lines().Text();
    EXPECT_EQ(f->Editor()->SelStart(), text.indexOf(QStringLiteral("function render(")));
    // A page's script functions are symbols too.
    TChildForm* page = Open(Box.Path(QStringLiteral("docs/c.php")),
                            QStringLiteral("<?php function phpSide() {} ?>\n<script>\nfunction "
                                           "renderChart() {}\n</script>\n"));
    ChildFormManager->SetActiveChild(page);
    Make();
    Type(QStringLiteral("@render"));
    ASSERT_EQ(Dialog->Rows().size(), 1);
    EXPECT_TRUE(Dialog->Rows()[0].contains(QStringLiteral("<b>render</b>Chart")));
    // And the classes and ids of its style elements, at their rules' places.
    delete Dialog.data();
    TChildForm* styled = Open(Box.Path(QStringLiteral("docs/d.html")),
                              QStringLiteral("<html><head><style>\nbody { margin: 0 }\n"
                                             "div.basket, #basket-total { color: red }\n</style>"
                                             "</head><body><style>.basket-row { }</style></body>"));
    ChildFormManager->SetActiveChild(styled);
    Make();
    Type(QStringLiteral("@basket"));
    QStringList rows = Dialog->Rows();
    ASSERT_EQ(rows.size(), 3);
    rows.sort();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("#<b>basket</b>-total"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral(".<b>basket</b>-row"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral(".<b>basket</b><"))) << rows[2].toStdString();
    const int second = int(Dialog->Rows().indexOf(rows[1]));
    Dialog->SetCurrentRow(second);
    Dialog->ExecuteGoto();
    const QString sheet = styled->Editor()->Lines().Text();
    EXPECT_EQ(styled->Editor()->SelStart(), sheet.indexOf(QStringLiteral(".basket-row")));
    delete Dialog.data();
    ChildFormManager->SetActiveChild(f);
    Make();
    Type(QStringLiteral("#needle"));
    EXPECT_EQ(Dialog->cbxType->currentIndex(), 2);
    ASSERT_EQ(Dialog->Rows().size(), 1);
    Dialog->ExecuteGoto();
    EXPECT_EQ(f->Editor()->SelStart(), text.indexOf(QStringLiteral("needle")));
}

} // namespace
