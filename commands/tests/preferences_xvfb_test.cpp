// The Preferences as a real X server shows them: the colour page and the associations page
// drawn on Xvfb and compared with their reference pictures (CORVEL_REGENERATE=1 writes them
// anew, to be looked at before they are committed).
#include "commands/preferencesdialog.h"
#include "editor/view/tests/xvfbtesting.h"
#include "shell/datamain.h"
#include "shell/fileassociations.h"
#include "shell/filetypes.h"
#include "shell/tests/shelltesting.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The share of pixels that differ clearly (by more than 48 in a channel); 1 when the sizes
// differ.
double DifferentPixels(const QImage& A, const QImage& B) {
    // The sizes are compared first because pixel() is only valid inside an image. A share of 1 is
    // far above the 0.01 that Compare allows, so a picture of the wrong size fails there like any
    // other difference.
    if (A.size() != B.size())
        return 1;
    qint64 different = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 48 || std::abs(qGreen(a) - qGreen(b)) > 48 ||
                std::abs(qBlue(a) - qBlue(b)) > 48)
                ++different;
        }
    // For a picture of 900 by 620, that is 558000 pixels, 5580 differing ones give exactly 0.01,
    // which Compare still accepts.
    return double(different) / (double(A.width()) * A.height());
}

class PreferencesPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        FHome = qgetenv("HOME");
        // HOME is moved into the sandbox before TDataMain and the dialog are built, so that what
        // they look up through it is found there. TearDown puts back the value kept in FHome.
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
        Data = std::make_unique<TDataMain>();
        // The groups take their highlighters from Data, so Data has to exist first. TearDown goes
        // the other way: the dialog, then the groups without a lookup, then Data.
        InitFileTypeGroups(Data->HighlighterLookup());
    }
    void TearDown() override {
        Dialog.reset();
        InitFileTypeGroups();
        Data.reset();
        qputenv("HOME", FHome);
    }
    // The dialog on Page, drawn, compared with the reference picture Name.
    void Compare(const QString& Page, const QString& Name) {
        Dialog = std::make_unique<TfmPreferences>();
        Dialog->resize(900, 620);
        Dialog->show();
        Dialog->SelectPage(Page);
        // Handling one batch of events can queue further layout and paint events, hence several
        // rounds before the grab.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage shot = Dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString reference = QDir(QStringLiteral(CORVEL_TEST_DATA))
                                      .absoluteFilePath(QStringLiteral("reference/") + Name);
        if (qEnvironmentVariableIsSet("CORVEL_REGENERATE") || !QFileInfo::exists(reference)) {
            QDir().mkpath(QFileInfo(reference).path());
            // Both macros return from Compare alone, so the checks after the call in the test
            // still run.
            ASSERT_TRUE(shot.save(reference));
            GTEST_SKIP() << "reference written: " << reference.toStdString();
        }
        const QImage expected(reference);
        const double share = DifferentPixels(shot, expected.convertToFormat(QImage::Format_RGB32));
        // The picture is kept under the reference's file name in the temporary folder, for a
        // comparison by eye.
        if (share > 0.01)
            shot.save(QDir::temp().filePath(Name));
        EXPECT_LE(share, 0.01) << "differs from " << reference.toStdString() << "; see "
                               << QDir::temp().filePath(Name).toStdString();
    }

    TShellSandbox Box;
    QByteArray FHome;
    std::unique_ptr<TDataMain> Data;
    std::unique_ptr<TfmPreferences> Dialog;
};

TEST_F(PreferencesPictures, ColorPage) {
    Compare(QStringLiteral("Text Editor - Colors"), QStringLiteral("preferences-colors.png"));
    ASSERT_TRUE(Dialog->ColorPageLoaded());
    EXPECT_GT(Dialog->lbElements->count(), 20);
}

TEST_F(PreferencesPictures, AssociationsPage) {
    // Set before Compare builds the dialog, which reads it; nine extensions give nine rows.
    AppSettings.Associations = QStringLiteral("css,scss,less,js,php,twig,tpl,xml,md");
    Compare(QStringLiteral("Files - Associations"), QStringLiteral("preferences-associations.png"));
    EXPECT_EQ(Dialog->lvAssoc->topLevelItemCount(), 9);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TXServer server;
    QString error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QProcessEnvironment env = server.Environment();
    // Qt picks its platform and display while QApplication is constructed, so both variables must
    // be set before that. The server is declared earlier than app and is therefore destroyed after
    // it.
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
