// The New HTML Page and New Style Sheet wizards without the browser engine: the style sheets and
// pages they generate as tables of choices and exact texts, the lists of data/misc.ini, the
// colour swatches and the web-font dialog, and OK and Cancel as the commands run them.
#include "tools/tests/spytoolpage.h"

#include "commands/authoring.h"
#include "commands/userprompts.h"
#include "shell/colorswatch.h"
#include "shell/globalsettings.h"
#include "tools/documenttools.h"
#include "tools/newdocwizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The web-font dialog answered as a person would: the fonts and the import rule given, or Cancel.
class TWizardFontAuthoring : public TMarkupAuthoring {
public:
    // Asked goes up before Answer is looked at, so a cancelled run counts too. Fonts is both input
    // and output: what the wizard passes in is kept in StartedWith before it is overwritten. On
    // Cancel both arguments stay untouched, which is what lets WebFontImport check that nothing
    // changes.
    bool SelectCssFontWithImport(QString& Fonts, QString& ImportCode) override {
        ++Asked;
        StartedWith = Fonts;
        if (!Answer)
            return false;
        Fonts = QStringLiteral("'Open Sans', sans-serif");
        ImportCode = QStringLiteral("@import url(https://fonts.example/css?family=Open+Sans);");
        return true;
    }
    // The import is wrapped unchanged in a marker, not turned into a real link, so a test can see
    // which text and which Xhtml flag arrived: with the flag set the result ends in "] />",
    // otherwise in "]>".
    QString FontImportToLink(const QString& Import, bool Xhtml) override {
        return QStringLiteral("<link [") + Import + QStringLiteral("]") +
               (Xhtml ? QStringLiteral(" />") : QStringLiteral(">"));
    }
    // Switched by the test between two clicks: true plays OK, false plays Cancel.
    bool Answer = true;
    int Asked = 0;
    QString StartedWith;
};

// The settings, the preview switch, the authoring object and the picker hook are global, so the
// fixture sets what the expected texts depend on before each test and puts back the shared hooks
// after it.
class NewDocWizard : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        // The expected texts are written for tabs and for rule format 1, the "a {" line with each
        // declaration on its own line; a test that wants another layout sets it itself.
        AppSettings.TabsToSpaces = false;
        AppSettings.RuleFormat = 1;
        NewDocumentPreviewEnabled() = false;
    }
    // The picker hook can hold a reference to a local of the test body, which is gone by now, so
    // it must be emptied here and not left for a later test to call.
    void TearDown() override {
        NewDocumentPreviewEnabled() = true;
        SetMarkupAuthoring(nullptr);
        ColorPickerHooks() = {};
        ToolCommandTest::TearDown();
    }
    // Without a parent the returned pointer is the sole owner, so each wizard ends with the scope
    // that asked for it.
    static std::unique_ptr<TfmNewDocument> Wizard(bool IsHTML) {
        auto w = std::make_unique<TfmNewDocument>(IsHTML, nullptr, false);
        w->show();
        return w;
    }
};

// 0x00BBGGRR, as the swatches store colours.
constexpr TEasyColor Red = 0x000000FF;
// Blue is the highest of the three bytes, so 0x80 there comes out as #000080 in the style sheet.
constexpr TEasyColor Navy = 0x00800000;
constexpr TEasyColor Grey = 0x00332211; // #112233

// The defaults describe an untouched wizard: no colours, blank font and size, no margin, both
// underline boxes ticked. They must generate nothing, as the "all defaults" case expects, so each
// case states only what it changes.
struct TStyleChoice {
    int RuleFormat = 1;
    TEasyColor Background = TEasyColor(ColorNone);
    TEasyColor Text = TEasyColor(ColorNone);
    TEasyColor Link = TEasyColor(ColorNone);
    TEasyColor Visited = TEasyColor(ColorNone);
    TEasyColor Hover = TEasyColor(ColorNone);
    QString Font;
    QString Size;
    // -1 stands for no margin and writes no line, while 0 is a real choice and writes "margin:
    // 0px;".
    int Margin = -1;
    bool Underline = true;
    bool UnderlineHover = true;
    bool Spaces = false;
};

// The closing Change() generates the texts from the complete set of choices, so the result does
// not depend on which setters regenerate by themselves or on the order they are called in.
void ApplyStyleChoice(TfmNewDocument& W, const TStyleChoice& C) {
    // These settings outlive the wizard, so they are written for each case; otherwise format 2 of
    // one case would still be in force for the next.
    AppSettings.RuleFormat = C.RuleFormat;
    AppSettings.TabsToSpaces = C.Spaces;
    // Matters only when Spaces is set: the "neither" case then expects two blanks where the others
    // have a tab.
    AppSettings.BlockIndent = 2;
    SetColorPanel(W.pnlBgColor, C.Background);
    SetColorPanel(W.pnlTextColor, C.Text);
    SetColorPanel(W.pnlLinkColor, C.Link);
    SetColorPanel(W.pnlVlinkColor, C.Visited);
    SetColorPanel(W.pnlAlinkColor, C.Hover);
    W.cbxFont->setEditText(C.Font);
    W.cbxFontSize->setEditText(C.Size);
    W.edMargin->setValue(C.Margin);
    W.cbUnderlineLinks->setChecked(C.Underline);
    W.cbUnderlineHover->setChecked(C.UnderlineHover);
    W.Change();
}

} // namespace

// The style sheet by "RuleFormat" and the Style and Layout choices, exactly.
TEST_F(NewDocWizard, StyleSheets) {
    struct Case {
        const char* Name;
        TStyleChoice Choice;
        const char* Expected;
    };
    TStyleChoice oneLine;
    oneLine.RuleFormat = 0;
    oneLine.Text = Grey;
    // The hover box stays ticked, so switching off the plain underline needs two rules: "none" for
    // a, and "underline" to bring it back for a:hover.
    TStyleChoice noUnderline;
    noUnderline.Underline = false;
    // Here the underline box stays ticked, so a gets its colour but no text-decoration; only
    // a:hover gets "none". The margin of 0 checks that zero is not taken for unset.
    TStyleChoice everything;
    everything.RuleFormat = 2;
    everything.Background = Grey;
    everything.Text = Red;
    everything.Link = Navy;
    everything.Visited = Grey;
    everything.Hover = Red;
    everything.Font = QStringLiteral("Arial, sans-serif");
    everything.Size = QStringLiteral("12px");
    everything.Margin = 0;
    everything.UnderlineHover = false;
    // The base rule already removes the underline, so the a:hover rule is expected with nothing
    // between its braces.
    TStyleChoice neither;
    neither.Underline = false;
    neither.UnderlineHover = false;
    neither.Spaces = true;
    // 7 is none of the formats 0, 1 and 2 used by the other cases. It pins the fallback layout: no
    // blank before the brace, a tab right after it, and nothing between one rule and the next.
    TStyleChoice otherFormat;
    otherFormat.RuleFormat = 7;
    otherFormat.Margin = 100;
    otherFormat.Visited = Navy;
    TStyleChoice sizeAlone;
    sizeAlone.RuleFormat = 0;
    sizeAlone.Size = QStringLiteral("x-large");
    sizeAlone.Hover = Navy;
    const Case cases[] = {
        {"all defaults", TStyleChoice(), ""},
        {"format 0: one line, the indent kept", oneLine, "body {\tcolor: #112233; }\r\n"},
        {"format 1: links not underlined", noUnderline,
         "a {\r\n\ttext-decoration: none;\r\n}\r\n\r\n"
         "a:hover {\r\n\ttext-decoration: underline;\r\n}\r\n\r\n"},
        {"format 2: every field", everything,
         "body\r\n{\r\n\tbackground-color: #112233;\r\n\tcolor: #FF0000;\r\n"
         "\tfont-family: Arial, sans-serif;\r\n\tfont-size: 12px;\r\n\tmargin: 0px;\r\n}\r\n\r\n"
         "a\r\n{\r\n\tcolor: #000080;\r\n}\r\n\r\n"
         "a:visited\r\n{\r\n\tcolor: #112233;\r\n}\r\n\r\n"
         "a:hover\r\n{\r\n\tcolor: #FF0000;\r\n\ttext-decoration: none;\r\n}\r\n\r\n"},
        {"no underline at all, blanks for the indent", neither,
         "a {\r\n  text-decoration: none;\r\n}\r\n\r\na:hover {\r\n}\r\n\r\n"},
        {"another format", otherFormat,
         "body{\tmargin: 100px;\r\n}a:visited{\tcolor: #000080;\r\n}"},
        {"format 0: size and hover", sizeAlone,
         "body {\tfont-size: x-large; }\r\na:hover {\tcolor: #000080; }\r\n"},
    };
    // The style sheet must not depend on the kind of wizard, so every case runs in both, each time
    // in a new wizard that carries nothing over.
    for (bool html : {false, true}) {
        for (const Case& c : cases) {
            auto w = Wizard(html);
            ApplyStyleChoice(*w, c.Choice);
            EXPECT_EQ(w->FStyleSheet.toStdString(), c.Expected) << c.Name;
        }
    }
}

// The page by the General tab and the style sheet, exactly: the doctypes and encodings of
// data/misc.ini, " />" and the CDATA comments in XHTML, the charset only when one is chosen, the
// style block whenever there is a style, the title as plain text.
TEST_F(NewDocWizard, Pages) {
    struct Case {
        const char* Name;
        int Doctype;
        int Encoding;
        const char* Title;
        bool Meta;
        bool Style;
        bool TextColor;
        const char* Expected;
    };
    // The end of the page is the same in all cases, so Expected stops just before "</head>".
    const char* const tail = "</head>\r\n\r\n<body>\r\n\r\n<!-- page content goes here -->\r\n\r\n"
                             "</body>\r\n\r\n</html>";
    // The XHTML case ticks the style box with an empty style sheet and still gets the block; the
    // HTML 4.01 case leaves it unticked and gets the block because of its text colour.
    const Case cases[] = {
        {"the defaults: HTML 5, no charset", 1, 0, "", false, false, false,
         "<!DOCTYPE html>\r\n\r\n<html>\r\n\r\n<head>\r\n<title></title>\r\n"},
        {"no doctype, UTF-8, description and keywords", 0, 1, "Home", true, false, false,
         "<html>\r\n\r\n<head>\r\n<title>Home</title>\r\n"
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\r\n"
         "<meta name=\"description\" content=\"\">\r\n"
         "<meta name=\"keywords\" content=\"\">\r\n"},
        {"XHTML 1.0 Strict: empty-element ends and CDATA comments", 5, 2, "A & <B>", true, true,
         false,
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\r\n"
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n\r\n"
         "<html>\r\n\r\n<head>\r\n<title>A &amp; &lt;B&gt;</title>\r\n"
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\" />\r\n"
         "<meta name=\"description\" content=\"\" />\r\n"
         "<meta name=\"keywords\" content=\"\" />\r\n"
         "<style type=\"text/css\">\r\n/*<![CDATA[*/\r\n\r\n/*]]>*/\r\n</style>\r\n"},
        {"HTML 4.01: the style block for a style without the box", 2, 0, "", false, false, true,
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\r\n"
         "\"http://www.w3.org/TR/html4/strict.dtd\">\r\n\r\n"
         "<html>\r\n\r\n<head>\r\n<title></title>\r\n"
         "<style type=\"text/css\">\r\n<!--\r\nbody {\r\n\tcolor: #FF0000;\r\n}\r\n\r\n\r\n-->"
         "\r\n</style>\r\n"},
    };
    for (const Case& c : cases) {
        auto w = Wizard(true);
        // The cases select doctypes up to index 5. With a shorter list the combo box would end up
        // with no selection, so the test stops here instead of comparing a page for the wrong
        // doctype.
        ASSERT_GT(w->cbxDoctype->count(), 5);
        w->cbxDoctype->setCurrentIndex(c.Doctype);
        w->cbxEncoding->setCurrentIndex(c.Encoding);
        w->edTitle->setText(QString::fromUtf8(c.Title));
        w->cbMeta->setChecked(c.Meta);
        w->cbStyle->setChecked(c.Style);
        if (c.TextColor)
            SetColorPanel(w->pnlTextColor, Red);
        w->Change();
        // FBody holds the whole page from the doctype on, not just what stands between the body
        // tags.
        EXPECT_EQ(w->FBody.toStdString(), std::string(c.Expected) + tail) << c.Name;
    }
}

// The lists as the data file gives them, the General tab only in the page wizard, and the
// fields a new wizard starts with.
TEST_F(NewDocWizard, ListsAndStart) {
    auto page = Wizard(true);
    EXPECT_EQ(page->cbxDoctype->itemText(0), QStringLiteral("<none>"));
    EXPECT_EQ(page->cbxDoctype->itemText(1), QStringLiteral("HTML 5"));
    EXPECT_EQ(page->cbxDoctype->currentIndex(), 1);
    EXPECT_EQ(page->cbxEncoding->itemText(0), QStringLiteral("<none>"));
    EXPECT_EQ(page->cbxEncoding->itemText(1), QStringLiteral("Unicode (UTF-8)"));
    EXPECT_EQ(page->cbxEncoding->currentIndex(), 0);
    EXPECT_TRUE(page->PageControl->isTabVisible(0));
    EXPECT_TRUE(page->cbUnderlineLinks->isChecked());
    EXPECT_TRUE(page->cbUnderlineHover->isChecked());
    // The margin is a spin box, yet it starts without any text, which keeps "not set" apart from
    // 0.
    EXPECT_TRUE(page->edMargin->text().isEmpty());
    // The list has an empty entry in the middle, at index 8, and ends at index 26; the count and
    // both positions together catch an entry lost or added when the data file is read.
    EXPECT_EQ(page->cbxFontSize->count(), 27);
    EXPECT_EQ(page->cbxFontSize->itemText(8), QString());
    EXPECT_EQ(page->cbxFontSize->itemText(26), QStringLiteral("smaller"));
    EXPECT_TRUE(page->lbHeader->text().contains(QLatin1String("<B>empty HTML page</B>")));

    auto sheet = Wizard(false);
    // Tab 0 is hidden rather than removed, so the next tab keeps index 1 and has to be the current
    // one from the start.
    EXPECT_FALSE(sheet->PageControl->isTabVisible(0));
    EXPECT_EQ(sheet->PageControl->currentIndex(), 1);
    EXPECT_TRUE(sheet->lbHeader->text().contains(QLatin1String("<B>basic style sheet</B>")));
    EXPECT_TRUE(sheet->FStyleSheet.isEmpty());
}

// A swatch clicked opens the picker and shows its colour, its Default button takes it away; each
// changes the texts at once.
TEST_F(NewDocWizard, SwatchesAndTheirDefaultButtons) {
    TEasyColor offered = Navy;
    // Stands in for the colour dialog: it writes the offered colour and returns true, as OK would.
    // The reference to offered is good only during this test; TearDown empties the hook.
    ColorPickerHooks().PickColor = [&offered](QWidget*, TEasyColor& Color) {
        Color = offered;
        return true;
    };
    auto w = Wizard(false);
    // Change() is not called here on purpose: the click alone has to bring the new colour into
    // FStyleSheet.
    QTest::mouseClick(w->pnlLinkColor, Qt::LeftButton);
    EXPECT_EQ(w->FStyleSheet.toStdString(), "a {\r\n\tcolor: #000080;\r\n}\r\n\r\n");
    auto* reset = w->findChild<QPushButton*>(QStringLiteral("btnDefLinkColor"));
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(w->FStyleSheet, QString());
    EXPECT_EQ(GetColorPanelColor(w->pnlLinkColor), TEasyColor(ColorNone));
}

// The "..." button: the font dialog opens empty; on OK the font field takes its list and the
// web-font import becomes a link in the page's head (an @import at the top of a style sheet);
// Cancel leaves both as they were.
TEST_F(NewDocWizard, WebFontImport) {
    auto authoring = std::make_unique<TWizardFontAuthoring>();
    // The object is handed over in the next line, so this plain pointer is how the test goes on
    // switching Answer and reading the counts.
    TWizardFontAuthoring* fonts = authoring.get();
    SetMarkupAuthoring(std::move(authoring));
    for (bool html : {true, false}) {
        // The previous pass ended with Cancel, so OK has to be set again.
        fonts->Answer = true;
        auto w = Wizard(html);
        // A font already in the field shows two things: the dialog is not started with it, since
        // StartedWith must be empty, and the chosen list replaces it.
        w->cbxFont->setEditText(QStringLiteral("Georgia"));
        // Index 5 is the XHTML 1.0 Strict doctype, so FontImportToLink must be told Xhtml and the
        // link must end in " />".
        w->cbxDoctype->setCurrentIndex(5);
        QTest::mouseClick(w->btnFont, Qt::LeftButton);
        EXPECT_EQ(fonts->StartedWith, QString());
        EXPECT_EQ(w->cbxFont->currentText(), QStringLiteral("'Open Sans', sans-serif"));
        const QString import =
            QStringLiteral("@import url(https://fonts.example/css?family=Open+Sans);");
        EXPECT_EQ(w->FFontCode, import);
        const QString body = QStringLiteral("body {\r\n\tfont-family: 'Open Sans', sans-serif;"
                                            "\r\n}\r\n\r\n");
        if (html) {
            // In a page the import stays out of the style sheet and appears only as the link,
            // directly between the title and the style block.
            EXPECT_EQ(w->FStyleSheet, body);
            EXPECT_TRUE(w->FBody.contains(QStringLiteral("<title></title>\r\n<link [") + import +
                                          QStringLiteral("] />\r\n<style")))
                << w->FBody.toStdString();
        } else {
            // CSS accepts @import only ahead of the other rules, so the import comes first,
            // followed by a blank line.
            EXPECT_EQ(w->FStyleSheet, import + QStringLiteral("\r\n\r\n") + body);
        }
        const QString sheet = w->FStyleSheet;
        // The second click is cancelled; the import and the generated text must be the same as
        // after the first.
        fonts->Answer = false;
        QTest::mouseClick(w->btnFont, Qt::LeftButton);
        EXPECT_EQ(w->FFontCode, import);
        EXPECT_EQ(w->FStyleSheet, sheet);
    }
    // Two wizards with two clicks each, the cancelled ones included.
    EXPECT_EQ(fonts->Asked, 4);
}

// The commands' entry: OK gives the page (or the style sheet) as it stands, generated once more;
// Cancel gives nothing. The document tools serve both wizards and the character window.
TEST_F(NewDocWizard, OkAndCancel) {
    TCodeDocumentTools tools;
    EXPECT_TRUE(tools.Provides(TServiceFeature::PageWizards));
    EXPECT_TRUE(tools.Provides(TServiceFeature::CharacterMap));

    // Runs in place of the modal loop: it fills in one field, clicks the real OK button and
    // returns the dialog's own result, so the wizard's own OK handling is exercised.
    UserPrompts().Exec = [](QDialog& Dialog) {
        auto* w = qobject_cast<TfmNewDocument*>(&Dialog);
        // The cast gives both return statements the type int, which the lambda's deduced return
        // type needs. Any other dialog is rejected, so the command fails its assertion.
        if (!w)
            return int(QDialog::Rejected);
        if (w->FIsHTML)
            w->edTitle->setText(QStringLiteral("Welcome"));
        else
            w->edMargin->setValue(8);
        QTest::mouseClick(w->btnOK, Qt::LeftButton);
        return Dialog.result();
    };
    QString page;
    ASSERT_TRUE(tools.ExecNewHTMLDocument(page));
    // The title is followed at once by "</head>", which also shows that a page with untouched
    // fields has no charset, no description or keywords and no style block.
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\r\n\r\n<html>\r\n\r\n<head>\r\n"
                                               "<title>Welcome</title>\r\n</head>")))
        << page.toStdString();
    QString sheet;
    ASSERT_TRUE(tools.ExecNewCSSDocument(sheet));
    EXPECT_EQ(sheet.toStdString(), "body {\r\n\tmargin: 8px;\r\n}\r\n\r\n");

    UserPrompts().Exec = [](QDialog& Dialog) {
        Dialog.reject();
        return Dialog.result();
    };
    // A marker value: a cancelled command must leave the caller's string alone, not clear it.
    QString none = QStringLiteral("unchanged");
    EXPECT_FALSE(tools.ExecNewHTMLDocument(none));
    EXPECT_FALSE(tools.ExecNewCSSDocument(none));
    EXPECT_EQ(none, QStringLiteral("unchanged"));
}

// The preview's page: the sample after the first "<body>", the rest as generated.
TEST_F(NewDocWizard, PreviewText) {
    auto w = Wizard(true);
    const QString html = w->PreviewHtml();
    const qsizetype body = html.indexOf(QStringLiteral("<body>"));
    ASSERT_GE(body, 0);
    // The check stops at the opening quote of href, so the link's address is left open.
    EXPECT_TRUE(html.mid(body).startsWith(
        QStringLiteral("<body>This is sample body text.<br><br>\r\nPlease, <a href=\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("\" target=\"_blank\">click this link</a>.\r\n"
                                             "\r\n\r\n<!-- page content goes here -->")));
    // 6 is the length of "<body>". Cutting from just after the tag up to the two line breaks
    // before the comment removes the sample with its own final line break, and what is left must
    // equal the generated page.
    EXPECT_EQ(
        QString(html).remove(body + 6, html.indexOf(QStringLiteral("\r\n\r\n<!--")) - body - 6),
        w->FBody);
}
