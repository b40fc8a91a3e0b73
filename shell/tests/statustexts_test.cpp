// The status bar's panes as the document windows, commands and macro recording set them.
#include "shell/statustexts.h"

#include "foundation/messagetexts.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class StatusTexts : public ::testing::Test {
protected:
    void SetUp() override { SetShellStatusBar(&Bar); }
    void TearDown() override {
        SetShellStatusBar(nullptr);
        SetMacroRecordAction(nullptr);
    }
    TShellStatusBar Bar;
};

TEST_F(StatusTexts, DocumentPanes) {
    SetStatusPosition(5, 12);
    EXPECT_EQ(Bar.StatusPanelPosition()->text(), QStringLiteral("12 : 5"));

    const struct {
        qint64 Size;
        const char* Text;
    } sizes[] = {{0, "0 bytes"},          {1023, "1023 bytes"}, {1024, "1.00 kb"},
                 {1048575, "1024.00 kb"}, {1048576, "1.00 mb"}, {5 * 1048576 + 524288, "5.50 mb"}};
    for (const auto& s : sizes) {
        SetStatusSize(s.Size);
        EXPECT_EQ(Bar.StatusPanelSize()->text(), QLatin1String(s.Text)) << s.Size;
    }

    SetStatusModified(true);
    EXPECT_EQ(Bar.StatusPanelModified()->text(), Modif);
    SetStatusModified(false);
    EXPECT_TRUE(Bar.StatusPanelModified()->text().isEmpty());

    // Each encoding by the name the person knows it by; the legacy page by its own name.
    const struct {
        TEncodingPtr Encoding;
        const char* Text;
    } encodings[] = {
        {EncodingFromCode(0), "windows-1252"},
        {EncodingFromCode(1), "UTF-8"},
        {EncodingFromCode(2), "UTF-8 without BOM"},
        {EncodingFromCode(3), "UTF-16"},
        {TEncoding::BigEndianUnicode(), "UTF-16BE"},
        {std::make_shared<TNoBOMUnicode>(), "UTF-16 without BOM"},
        {TEncoding::GetEncoding(1251), "windows-1251"},
    };
    for (const auto& e : encodings) {
        ASSERT_TRUE(e.Encoding) << e.Text;
        SetStatusEncoding(e.Encoding);
        EXPECT_EQ(Bar.StatusPanelEncoding()->text(), QLatin1String(e.Text));
    }
    // No encoding: the default of new documents.
    SetStatusEncoding(nullptr);
    EXPECT_EQ(Bar.StatusPanelEncoding()->text(), QStringLiteral("UTF-8 without BOM"));
}

TEST_F(StatusTexts, ImportantMessagesAndMacroRecording) {
    SetStatusText(QStringLiteral("Search failed"), true);
    EXPECT_EQ(GetStatusText(), QStringLiteral("Search failed"));
    QLabel* pane = Bar.StatusPanelMain();
    EXPECT_TRUE(pane->font().bold());
    EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(Qt::red));
    // An ordinary message returns the pane to its normal look.
    SetStatusText(QStringLiteral("Ready"));
    EXPECT_FALSE(pane->font().bold());
    EXPECT_EQ(pane->palette().color(QPalette::WindowText),
              Bar.palette().color(QPalette::WindowText));

    // While a macro is recorded the recording message stays, important or not.
    QAction record;
    record.setCheckable(true);
    SetMacroRecordAction(&record);
    SetStatusText(QStringLiteral("Recording"));
    record.setChecked(true);
    SetStatusText(QStringLiteral("Other"), true);
    SetStatusText(QStringLiteral("Other"));
    EXPECT_EQ(GetStatusText(), QStringLiteral("Recording"));
    record.setChecked(false);
    SetStatusText(QStringLiteral("Done"));
    EXPECT_EQ(GetStatusText(), QStringLiteral("Done"));

    // A dark bar: light text, and a light highlight for important messages.
    QPalette dark = Bar.palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    Bar.setPalette(dark);
    SetStatusText(QStringLiteral("Careful"), true);
    EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(0xFF, 0xF0, 0xD0));
}

TEST(StatusTextsWithoutBar, NothingHappens) {
    SetShellStatusBar(nullptr);
    SetStatusText(QStringLiteral("x"), true);
    SetStatusPosition(1, 1);
    EXPECT_TRUE(GetStatusText().isEmpty());
}

} // namespace
