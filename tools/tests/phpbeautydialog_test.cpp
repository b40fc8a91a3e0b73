// The PHP formatter's options dialog offscreen: what it shows for an options file, the file it
// writes for its controls, OK and Cancel, a failed save, the remembered "Activate Preview" and
// the preview formatted in the background by the real fixer.
#include "tools/tests/spytoolpage.h"

#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"
#include "tools/phpbeautydialog.h"
#include "tools/phpformatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

QByteArray DialogFileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PhpBeautyDialog : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        AppSettings.PHPExe = QStandardPaths::findExecutable(QStringLiteral("php"));
        TfmPHPBeauty::AutomaticRefresh() = false;
    }
    QString UserFile() const { return SettingsFolder() + QStringLiteral(".phpfmt.ini"); }
    void WriteUser(const QByteArray& Text) { WriteFile(UserFile(), Text); }
    static void ClickOK(TfmPHPBeauty& D) {
        D.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    }
};

// What the controls show for an options file in the settings folder (and the preferences).
TEST_F(PhpBeautyDialog, ControlsShowTheOptionsFile) {
    struct TRow {
        const char* Ini;
        bool PrefSpaces;
        // "K", "1" or "2"; "T" tab or "S<n>" spaces; brace "-" off or K, P, A; the checks wrap,
        // empty lines, short tags as 0/1; arrays "-", "S", "L".
        const char* Standard;
        const char* Indent;
        const char* Braces;
        const char* Checks;
        const char* Arrays;
    } rows[] = {
        // Four spaces whatever the preferences say.
        {"indent_with_space=4\n", false, "K", "S4", "-", "000", "-"},
        // Only LeftWordWrap included: the two default-checked passes off.
        {"passes=LeftWordWrap\n", false, "K", "T", "-", "100", "-"},
        // Names without regard to case; the lines after a section header ignored.
        {"PSR1=1\nPsr2=1\n[more]\nindent_with_space=8\npasses=LeftWordWrap\n", true, "2", "S2", "-",
         "000", "-"},
        {"psr1=1\n", false, "1", "T", "-", "000", "-"},
        // A brace style the standard already has is no choice of its own.
        {"exclude=PSR2CurlyOpenNextLine,AllmanStyleBraces\n", false, "K", "T", "-", "000", "-"},
        {"psr1=1\nexclude=PSR2CurlyOpenNextLine,AllmanStyleBraces\n", false, "1", "T", "K", "000",
         "-"},
        {"psr1=1\npsr2=1\npasses=PSR2CurlyOpenNextLine\nexclude=AllmanStyleBraces\n", false, "2",
         "T", "-", "000", "-"},
        {"psr1=1\npasses=PSR2CurlyOpenNextLine\nexclude=AllmanStyleBraces\n", false, "1", "T", "P",
         "000", "-"},
        {"psr1=1\npsr2=1\npasses=AllmanStyleBraces\nexclude=PSR2CurlyOpenNextLine\n", false, "2",
         "T", "A", "000", "-"},
        {"passes=ShortArray,EliminateDuplicatedEmptyLines,PSR1OpenTags\nexclude=LongArray\n", false,
         "K", "T", "-", "011", "S"},
        {"passes=LongArray\nexclude=ShortArray\n", false, "K", "T", "-", "000", "L"},
        {"indent_with_space=x\n", false, "K", "T", "-", "000", "-"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Ini);
        AppSettings.TabsToSpaces = row.PrefSpaces;
        AppSettings.BlockIndent = 2;
        WriteUser(row.Ini);
        TfmPHPBeauty d;
        const QString standard = d.rbKR->isChecked() ? "K" : d.rbPSR1->isChecked() ? "1" : "2";
        EXPECT_EQ(standard, QLatin1String(row.Standard));
        const QString indent = d.rbTab->isChecked()
                                   ? QStringLiteral("T")
                                   : QStringLiteral("S") + QString::number(d.edIndent->value());
        EXPECT_EQ(indent, QLatin1String(row.Indent));
        const QString braces = !d.chBraceStyle->isChecked()
                                   ? QStringLiteral("-")
                                   : QString("KPA"[d.cbBraceStyle->currentIndex()]);
        EXPECT_EQ(braces, QLatin1String(row.Braces));
        QString checks;
        for (QCheckBox* c : {d.chWrap, d.chEmptyLines, d.chShortTags})
            checks += c->isChecked() ? u'1' : u'0';
        EXPECT_EQ(checks, QLatin1String(row.Checks));
        const QString arrays = !d.chArrays->isChecked() ? QStringLiteral("-")
                                                        : QString("SL"[d.cbArrays->currentIndex()]);
        EXPECT_EQ(arrays, QLatin1String(row.Arrays));
        // The enabling follows the checks and radios.
        EXPECT_EQ(d.cbBraceStyle->isEnabled(), d.chBraceStyle->isChecked());
        EXPECT_EQ(d.edIndent->isEnabled(), d.rbSpaces->isChecked());
        EXPECT_EQ(d.cbArrays->isEnabled(), d.chArrays->isChecked());
    }
}

// The file OK writes for the controls: its lines in their order, the pass lists started from
// the loaded file's (or the defaults), passes no control covers kept.
TEST_F(PhpBeautyDialog, OkWritesTheOptionsOfTheControls) {
    const QString allOff = QStringLiteral(
        "LeftWordWrap,EliminateDuplicatedEmptyLines,AlignEquals,AlignPHPCode,"
        "SpaceAroundControlStructures,SpaceAroundParentheses,SpaceBetweenMethods,"
        "StripSpaceWithinControlStructures,PSR2SingleEmptyLineAndStripClosingTag,ShortArray,"
        "LongArray,PSR1OpenTags");
    // The indent radios are not read back from a file without a number: the preferences say tab.
    AppSettings.TabsToSpaces = false;
    struct TRow {
        QByteArray Ini; // the file before, none when empty
        std::function<void(TfmPHPBeauty&)> Set;
        QString Written;
    } rows[] = {
        // K&R, a tab, no brace style: no standard or indent line, the tab pass excluded.
        {"",
         [](TfmPHPBeauty& d) {
             d.rbKR->setChecked(true);
             d.rbTab->setChecked(true);
             d.chBraceStyle->setChecked(false);
         },
         "exclude=ExtraCommaInArray,OrderAndRemoveUseClauses,PSR2IndentWithSpace,LeftWordWrap,"
         "AlignEquals,AlignPHPCode,SpaceAroundControlStructures,SpaceAroundParentheses,"
         "SpaceBetweenMethods,StripSpaceWithinControlStructures,"
         "PSR2SingleEmptyLineAndStripClosingTag,ShortArray,LongArray\n"
         "passes=ReindentSwitchBlocks,EliminateDuplicatedEmptyLines,PSR1OpenTags\n"},
        // PSR-2, three spaces, Allman, long arrays, wrapping; the tab pass no longer excluded.
        {"exclude=PSR2IndentWithSpace\npasses=CustomPass\n",
         [&allOff](TfmPHPBeauty& d) {
             d.rbPSR2->setChecked(true);
             d.rbSpaces->setChecked(true);
             d.edIndent->setValue(3);
             d.chBraceStyle->setChecked(true);
             d.cbBraceStyle->setCurrentIndex(2);
             d.chArrays->setChecked(true);
             d.cbArrays->setCurrentIndex(1);
             for (QCheckBox* c : d.findChildren<QCheckBox*>())
                 if (c != d.chBraceStyle && c != d.chArrays && c != d.chAutomaticRefresh)
                     c->setChecked(false);
             d.chWrap->setChecked(true);
             (void)allOff;
         },
         "psr1=1\npsr2=1\nindent_with_space=3\n"
         "exclude=PSR2CurlyOpenNextLine,EliminateDuplicatedEmptyLines,AlignEquals,AlignPHPCode,"
         "SpaceAroundControlStructures,SpaceAroundParentheses,SpaceBetweenMethods,"
         "StripSpaceWithinControlStructures,PSR2SingleEmptyLineAndStripClosingTag,ShortArray,"
         "PSR1OpenTags\n"
         "passes=CustomPass,AllmanStyleBraces,LeftWordWrap,LongArray\n"},
        // PSR-1 and the K&R brace style: both brace passes excluded; brace style off forgets
        // both.
        {"psr1=1\npasses=PSR2CurlyOpenNextLine,AllmanStyleBraces\n",
         [](TfmPHPBeauty& d) {
             d.rbPSR1->setChecked(true);
             d.rbTab->setChecked(true);
             d.chBraceStyle->setChecked(true);
             d.cbBraceStyle->setCurrentIndex(0);
             for (QCheckBox* c : d.findChildren<QCheckBox*>())
                 if (c != d.chBraceStyle && c != d.chAutomaticRefresh)
                     c->setChecked(false);
         },
         "psr1=1\nexclude=PSR2IndentWithSpace,PSR2CurlyOpenNextLine,AllmanStyleBraces," + allOff +
             "\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Written.toStdString());
        QFile::remove(UserFile());
        if (!row.Ini.isEmpty())
            WriteUser(row.Ini);
        {
            TfmPHPBeauty d;
            d.show();
            row.Set(d);
            ClickOK(d);
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
        EXPECT_EQ(QString::fromUtf8(DialogFileBytes(UserFile())), row.Written);
        // Reopened, the dialog writes the same again.
        TfmPHPBeauty again;
        EXPECT_EQ(again.OptionLines().join(u'\n') + u'\n', row.Written);
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// Cancel after previews leaves the user's file as it was (the preview has its own file); OK
// stores "Activate Preview", which the next dialog shows and previews with at once.
TEST_F(PhpBeautyDialog, CancelWritesNothingAndOkRemembersThePreview) {
    if (PhpCodeSnifferFixer().isEmpty())
        GTEST_SKIP() << "phpcbf is not installed";
    WriteUser("psr1=1\npsr2=1\n");
    {
        TfmPHPBeauty d;
        d.show();
        EXPECT_FALSE(d.chAutomaticRefresh->isChecked());
        EXPECT_FALSE(d.PreviewRunning());
        d.chAutomaticRefresh->setChecked(true);
        d.rbSpaces->setChecked(true);
        d.edIndent->setValue(2);
        ASSERT_TRUE(WaitUntil([&] { return !d.PreviewRunning(); }, 30000));
        d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(DialogFileBytes(UserFile()), QByteArray("psr1=1\npsr2=1\n"));
    EXPECT_TRUE(DialogFileBytes(SettingsFolder() + QStringLiteral(".preview.phpfmt.ini"))
                    .contains("indent_with_space=2\n"));
    {
        TRegistryAPI store;
        EXPECT_FALSE(
            store.OpenKey(SettingsRootPath + QStringLiteral("Tools\\PHP Formatter"), false) &&
            store.ValueExists(QStringLiteral("phpAutomaticRefresh")));
    }

    // OK with the preview on: stored, and the next dialog previews as it shows.
    {
        TfmPHPBeauty d;
        d.show();
        d.chAutomaticRefresh->setChecked(true);
        ClickOK(d);
    }
    TfmPHPBeauty::AutomaticRefresh() = false;
    {
        TRegistryAPI store;
        ASSERT_TRUE(
            store.OpenKey(SettingsRootPath + QStringLiteral("Tools\\PHP Formatter"), false));
        EXPECT_TRUE(store.ReadBool(QStringLiteral("phpAutomaticRefresh")));
    }
    TfmPHPBeauty d;
    const QString sample = d.EditorExample->Lines().Text();
    d.show();
    EXPECT_TRUE(d.chAutomaticRefresh->isChecked());
    EXPECT_TRUE(d.PreviewRunning());
    ASSERT_TRUE(WaitUntil([&] { return !d.PreviewRunning(); }, 30000));
    const QString formatted = d.EditorExample->Lines().ToStringList().join(u'\n');
    EXPECT_NE(formatted, sample);
    EXPECT_TRUE(formatted.contains(QStringLiteral("class Greeter\n{\n    public function")))
        << formatted.toStdString();
    EXPECT_TRUE(d.EditorExample->ReadOnly());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// Changes made while a preview runs: each starts a new run that replaces the one going, and the
// preview ends with the last options.
TEST_F(PhpBeautyDialog, ANewerPreviewReplacesTheOneRunning) {
    if (PhpCodeSnifferFixer().isEmpty())
        GTEST_SKIP() << "phpcbf is not installed";
    WriteUser("psr1=1\npsr2=1\n");
    TfmPHPBeauty d;
    d.show();
    d.rbSpaces->setChecked(true);
    d.chAutomaticRefresh->setChecked(true);
    for (int indent : {2, 3, 5}) {
        d.edIndent->setValue(indent);
        EXPECT_TRUE(d.PreviewRunning());
    }
    ASSERT_TRUE(WaitUntil([&] { return !d.PreviewRunning(); }, 30000));
    const QString shown = d.EditorExample->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("\n     public function __construct")))
        << shown.toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(DialogFileBytes(SettingsFolder() + QStringLiteral(".preview.phpfmt.ini"))
                    .contains("indent_with_space=5\n"));
}

// A preview that fails shows the trimmed error and leaves the sample; a save that fails shows
// its warning and the dialog still ends with OK.
TEST_F(PhpBeautyDialog, FailuresShowTheirWarnings) {
    const QString php = Box.Path(QStringLiteral("bin/php"));
    WriteFile(php, "#!/bin/sh\necho 'PHP 5.4.0 (cli)'\n");
    QFile::setPermissions(php, QFile::permissions(php) | QFileDevice::ExeOwner);
    AppSettings.PHPExe = php;
    {
        TfmPHPBeauty d;
        d.show();
        const QString sample = d.EditorExample->Lines().Text();
        d.chAutomaticRefresh->setChecked(true);
        ASSERT_TRUE(WaitUntil([&] { return !Boxes.isEmpty(); }));
        EXPECT_EQ(Boxes.takeFirst(),
                  AppTitle + QStringLiteral(" | The operation could not be performed due to "
                                            "following error:\r\n\r\nPHP version 5.6 or newer is "
                                            "required for formatter to run."));
        EXPECT_EQ(d.EditorExample->Lines().Text(), sample);
    }
    // The user's file cannot be written: a folder stands in its place.
    QFile::remove(UserFile());
    ASSERT_TRUE(QDir().mkpath(UserFile()));
    TfmPHPBeauty d;
    d.show();
    ClickOK(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(
        AppTitle + QStringLiteral(" | Could not save settings file. Please check if the folder "
                                  "is writable.\r\nError: ")))
        << Boxes[0].toStdString();
}

} // namespace
