// The font dialog's list rules and web-font messages, the text-shadow and gradient readers and
// writers and the values the dialogs write, checked against css-tree's grammar.
#include "authoring/authoringtools.h"
#include "authoring/fontdialog.h"
#include "authoring/shadowdialogs.h"
#include "commands/cssfonts.h"
#include "language/tests/nodeoracle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The dialogs make their preview views as they are built: the engine behind them must start
// when the tests run as root, as the program lets it (app/previewhooks).
const bool EngineSandboxOff = [] {
    // Runs while the program's static objects are set up, before main and so before a test can
    // build a view. A value already in the environment is left as it is, and a user other than
    // root gets no change.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Turns Qt text into std::string so that a comparison with a literal goes by content and a failed
// check prints readable text.
std::string S(const QString& Text) {
    return Text.toStdString();
}

// ---- text-shadow -------------------------------------------------------------------------------

struct TShadowCase {
    // Goes through ReadTextShadow and, unchanged, into the dialog's Code, so both ways of reading
    // get the same input.
    const char* Value;
    const char* X;
    const char* Y;
    const char* Blur;
    // The colour as text, in lower case after reading. It is empty when the value names no colour,
    // and the written shadow then takes its colour from Color as six hex digits.
    const char* ColorText;
    // The red part is the lowest byte: #ABC is expected as 0xCCBBAA and navy, #000080, as
    // 0x800000. The alpha of an rgba() colour has no place here, so rgba(0,0,0,.5) gives 0.
    TColorValue Color;
    // True when another shadow follows a comma. The dialog edits the first one alone, so this also
    // says whether its warning must show.
    bool More;
    const char* Written; // what OK writes unchanged
};

// Checks each row twice, first the plain reader and then a dialog opened on the same text, so the
// rules and the form cannot drift apart unnoticed.
TEST(TextShadowTest, ReadsAndWritesTheFirstShadow) {
    // The rows also settle what is lost or filled in: a missing blur is written as 0px, a fourth
    // length such as 9px is dropped, a colour written first moves to the end, and an empty value
    // starts from 1, 1, 3 and grey.
    const TShadowCase cases[] = {
        {"", "1", "1", "3", "", 0x808080, false, "1px 1px 3px #808080"},
        {"2px 3px 4px rgba(0,0,0,.5)", "2", "3", "4", "rgba(0,0,0,.5)", 0, false,
         "2px 3px 4px rgba(0,0,0,.5)"},
        // A colour name is a colour: the numbers still fill X, Y and blur.
        {"1px 1px 2px red", "1", "1", "2", "red", 0x0000FF, false, "1px 1px 2px red"},
        {"Navy 2px 2px", "2", "2", "0", "navy", 0x800000, false, "2px 2px 0px navy"},
        // The decimal point stays.
        {"0.5px -1.5px 2.25px #ABC", "0.5", "-1.5", "2.25", "#abc", 0xCCBBAA, false,
         "0.5px -1.5px 2.25px #abc"},
        {"1px 1px 2px 9px #000", "1", "1", "2", "#000", 0, false, "1px 1px 2px #000"},
        {"1px 2px #fff, 3px 4px 5px black", "1", "2", "0", "#fff", 0xFFFFFF, true,
         "1px 2px 0px #fff"},
        {"0 0 4px", "0", "0", "4", "", 0, false, "0px 0px 4px #000000"},
    };
    for (const TShadowCase& c : cases) {
        SCOPED_TRACE(c.Value);
        const TTextShadowFields f = ReadTextShadow(QString::fromUtf8(c.Value));
        EXPECT_EQ(S(f.X), c.X);
        EXPECT_EQ(S(f.Y), c.Y);
        EXPECT_EQ(S(f.Blur), c.Blur);
        EXPECT_EQ(S(f.ColorText), c.ColorText);
        EXPECT_EQ(f.Color, c.Color);
        EXPECT_EQ(f.MoreShadows, c.More);

        // A new dialog for each row keeps one row's boxes from reaching the next. Code must be set
        // before FormShow, which reads it to fill the fields.
        TfmCssTextShadow dialog;
        dialog.Code = QString::fromUtf8(c.Value);
        dialog.FormShow();
        // The value is already rewritten once the form has been set up, with no button pressed:
        // "Navy 2px 2px" has become "2px 2px 0px navy".
        EXPECT_EQ(S(dialog.Code), c.Written);
        // The dialog itself is never shown, so isVisible would be false for each row. isVisibleTo
        // asks whether the label would appear along with its dialog.
        EXPECT_EQ(dialog.lbWarning->isVisibleTo(&dialog), c.More);
    }
}

TEST(TextShadowTest, PresetsBoxesAndTrackBarsDriveTheValue) {
    TfmCssTextShadow dialog;
    dialog.FormShow();
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand on the next line.
    dialog.cbxPresets->setCurrentIndex(dialog.cbxPresets->findText(QStringLiteral("Pressed")));
    emit dialog.cbxPresets->activated(dialog.cbxPresets->currentIndex());
    EXPECT_EQ(S(dialog.Code), "0px 1px 0px #FFFFFF");
    EXPECT_TRUE(dialog.btnGrey->isChecked());
    EXPECT_EQ(S(dialog.cbxPresets->currentText()), "Pressed");

    // Typing a fraction keeps it and moves the bar to the nearest whole number.
    dialog.edBlur->selectAll();
    // With the old text selected the first key replaces it. Without that the digits would be added
    // to the blur already there.
    QTest::keyClicks(dialog.edBlur, QStringLiteral("2.5"));
    EXPECT_EQ(S(dialog.Code), "0px 1px 2.5px #FFFFFF");
    // The bar holds whole numbers, so 2.5 shows as 3 while the written value keeps the fraction.
    EXPECT_EQ(dialog.tbBlur->value(), 3);
    // A typed value no longer matches the chosen preset, so the list stops naming one.
    EXPECT_EQ(S(dialog.cbxPresets->currentText()), "<none>");

    // Moving one bar also takes the blur from its bar: the typed 2.5px is written as 3px from here
    // on, although only X was moved.
    dialog.tbX->setValue(-7);
    EXPECT_EQ(S(dialog.Code), "-7px 1px 3px #FFFFFF");

    dialog.btnDefColor->click();
    // Without a colour the browser uses the text's own. The space that stands before the colour
    // stays at the end of the value.
    EXPECT_EQ(S(dialog.Code), "-7px 1px 3px ");
}

TEST(TextShadowTest, PreviewPageHoldsTheShadowAndTheOptions) {
    // The element's declarations are placed after the page's own colours in the same rule, so
    // their color: red wins over #EEEEEE. The "<" of the end tag becomes the CSS escape \3C, whose
    // closing space belongs to the escape.
    const QString page = TextShadowPreviewPage(
        QStringLiteral("1px 1px 3px \"x\""), QStringLiteral("color: red;</style>"), true, sbBlack);
    EXPECT_TRUE(page.contains(QLatin1String(
        "font-family: sans-serif;font-weight: bold;background-color: #111111; color: #EEEEEE;"
        "color: red;\\3C /style>} p {margin: 7px 0px !important}")))
        << S(page);
    // The value is escaped in the attribute and the element's declarations cannot end the style.
    EXPECT_TRUE(page.contains(
        QLatin1String("style=\"text-align: center; text-shadow: 1px 1px 3px &quot;x&quot;\"")));
    // The one end tag left is the page's own. A second would mean that the declarations had closed
    // the style element early and spilled into the page.
    EXPECT_EQ(page.count(QLatin1String("</style>")), 1);
    for (const char* text :
         {"Brown fox jumps over a lazy dog", "Grey cat wears a hat", "Sky is blue"})
        EXPECT_TRUE(page.contains(QLatin1String(text)));
}

// ---- linear-gradient ---------------------------------------------------------------------------

struct TGradientCase {
    const char* Value;
    TGradientType Type;
    // The colours in the order of the written direction, which is not always the order in Value.
    // Position marks such as 10% are left out.
    const char* Text1;
    const char* Text2;
    // True when the dialog would overwrite an existing value. In these rows that is so for each
    // value but the empty one, even where nothing could be read from it.
    bool Replaces;
    const char* Written;
};

// Four directions are written: to bottom, to right, to bottom right and to bottom left. An
// opposite direction is read as its partner with the colours exchanged, so "to top, #fff, #000"
// becomes "to bottom, #000, #fff" and looks the same.
TEST(GradientTest, ReadsDirectionsAndColours) {
    // A side without "to" names where the gradient starts, as in the older syntax: "left" means to
    // right with the order kept, while "bottom" means to top and so exchanges the colours. An
    // angle is read as vertical with its colours in order, and a value with no direction gives the
    // default colours.
    const TGradientCase cases[] = {
        {"", gtVertical, "#5CC3FF", "#0060BF", false,
         "linear-gradient(to bottom, #5CC3FF, #0060BF)"},
        {"linear-gradient(to top, #fff, #000)", gtVertical, "#000", "#fff", true,
         "linear-gradient(to bottom, #000, #fff)"},
        {"linear-gradient(left, red 10%, blue 90%)", gtHorizontal, "red", "blue", true,
         "linear-gradient(to right, red, blue)"},
        {"linear-gradient(to top left, rgba(0,0,0,.5), #123456)", gtDiagonal1, "#123456",
         "rgba(0,0,0,.5)", true, "linear-gradient(to bottom right, #123456, rgba(0,0,0,.5))"},
        {"LINEAR-GRADIENT(TOP RIGHT, #aaa, #bbb)", gtDiagonal2, "#aaa", "#bbb", true,
         "linear-gradient(to bottom left, #aaa, #bbb)"},
        {"-webkit-linear-gradient(bottom, #111, #222)", gtVertical, "#222", "#111", true,
         "linear-gradient(to bottom, #222, #111)"},
        {"linear-gradient(45deg, #111, #222)", gtVertical, "#111", "#222", true,
         "linear-gradient(to bottom, #111, #222)"},
        // Nothing to read, but the warning still shows.
        {"linear-gradient(#fff, #000)", gtVertical, "#5CC3FF", "#0060BF", true,
         "linear-gradient(to bottom, #5CC3FF, #0060BF)"},
        {"url(a.png)", gtVertical, "#5CC3FF", "#0060BF", true,
         "linear-gradient(to bottom, #5CC3FF, #0060BF)"},
    };
    for (const TGradientCase& c : cases) {
        SCOPED_TRACE(c.Value);
        const TGradientFields f = ReadGradient(QString::fromUtf8(c.Value));
        EXPECT_EQ(f.Type, c.Type);
        EXPECT_EQ(S(f.Text1), c.Text1);
        EXPECT_EQ(S(f.Text2), c.Text2);
        EXPECT_EQ(f.Replaces, c.Replaces);

        TfmCssGradient dialog;
        dialog.Code = QString::fromUtf8(c.Value);
        dialog.FormShow();
        EXPECT_EQ(S(dialog.Code), c.Written);
        // The type's number is used as the list index, so the entries of the box must stay in the
        // order of TGradientType.
        EXPECT_EQ(dialog.cbxType->currentIndex(), int(c.Type));
        EXPECT_EQ(dialog.lbWarning->isVisibleTo(&dialog), c.Replaces);
    }
}

TEST(GradientTest, SwapAndTypeRewriteTheValue) {
    TfmCssGradient dialog;
    dialog.FormShow();
    dialog.btnSwap->click();
    EXPECT_EQ(S(dialog.Code), "linear-gradient(to bottom, #0060BF, #5CC3FF)");
    // Here setting the index from code is enough to rewrite the value, unlike the presets of the
    // shadow dialog. The colours stay swapped from the step before.
    dialog.cbxType->setCurrentIndex(gtDiagonal2);
    EXPECT_EQ(S(dialog.Code), "linear-gradient(to bottom left, #0060BF, #5CC3FF)");
    EXPECT_EQ(S(dialog.cbxType->Version()), "TQmImageCombo v1.0");
    // The preview is made from the value just written, so this also shows that the gradient goes
    // into the page's style attribute unchanged.
    const QString page = GradientPreviewPage(dialog.Code);
    EXPECT_TRUE(page.contains(QLatin1String(
        "<body style=\"background-image: linear-gradient(to bottom left, #0060BF, #5CC3FF);")));
    EXPECT_TRUE(page.contains(QLatin1String("-webkit-background-size:20px 21px;")));
}

// Every value the two dialogs write is a value of its property in css-tree's grammar.
TEST(ShadowOracleTest, WrittenValuesParse) {
    SKIP_WITHOUT_NODE_PACKAGE("css-tree");
    // One line for each value, made of the property name, a tab and the value. The values must
    // hold no line breaks, since the answers are matched by their number.
    QStringList lines;
    // The last value has commas inside hsl(), which do not separate shadows, and its colour stands
    // before the lengths.
    const char* shadows[] = {"",
                             "2px 3px 4px rgba(0,0,0,.5)",
                             "1px 1px 2px red",
                             "0.5px -1.5px 2.25px #ABC",
                             "1px 2px #fff, 3px 4px 5px black",
                             "hsl(120, 50%, 50%) 1px 1px"};
    for (const char* value : shadows) {
        TfmCssTextShadow dialog;
        dialog.Code = QString::fromUtf8(value);
        dialog.FormShow();
        lines << QStringLiteral("text-shadow\t") + dialog.Code;
    }
    // The presets take the same path as typed numbers, so a preset with a bad colour text would
    // fail here too.
    for (const TTextShadowPreset& preset : TextShadowPresets())
        lines << QStringLiteral("text-shadow\t") +
                     TextShadowCode(QString::number(preset.X), QString::number(preset.Y),
                                    QString::number(preset.Blur), QLatin1String(preset.ColorText));
    const char* gradients[] = {"", "linear-gradient(to top, #fff, #000)",
                               "linear-gradient(left, red 10%, blue 90%)",
                               "linear-gradient(to top left, rgba(0,0,0,.5), #123456)"};
    for (int type = 0; type < 4; ++type)
        for (const char* value : gradients) {
            // Only the two colours are taken from the reading. The type comes from the outer loop,
            // so each colour pair is tried in all four directions, sixteen lines in all.
            TGradientFields f = ReadGradient(QString::fromUtf8(value));
            lines << QStringLiteral("background-image\t") +
                         GradientCode(TGradientType(type), f.Text1, f.Text2);
        }
    QString error;
    const QString out = QString::fromUtf8(RunNodeOracle("cssvalues.mjs", "css-tree", {}, error,
                                                        (lines.join(u'\n') + u'\n').toUtf8()));
    ASSERT_TRUE(error.isEmpty()) << S(error);
    const QStringList results = out.split(u'\n', Qt::SkipEmptyParts);
    // Without this a script that stopped early would pass, since the loop below checks just the
    // answers that arrived. Empty answers are skipped by the split and so also show up here.
    ASSERT_EQ(results.size(), lines.size()) << S(out);
    for (const QString& r : results)
        EXPECT_EQ(S(r), "ok");
}

// ---- font lists --------------------------------------------------------------------------------

TEST(FontListTest, AddRemoveAndGenericRules) {
    struct TCase {
        const char* List;
        char Op; // + add, - remove, g generic
        const char* Name;
        const char* Result;
    };
    // Names are compared without quotes or case, so adding "arial" to a list with Arial changes
    // nothing and keeps the first spelling. Removing a name also tidies the separators. Setting a
    // generic family takes out those present, wherever they stand, and puts the new one last.
    const TCase cases[] = {
        {"", '+', "Times New Roman", "\"Times New Roman\""},
        {"\"Times New Roman\"", '+', "Arial", "\"Times New Roman\", Arial"},
        {"\"Times New Roman\", Arial", '+', "arial", "\"Times New Roman\", Arial"},
        {"'Times New Roman', Arial", '+', "times new roman", "'Times New Roman', Arial"},
        {"Arial, Verdana", '-', "Arial", "Verdana"},
        {"Arial,  \"Open Sans\" ,Verdana", '-', "open sans", "Arial, Verdana"},
        {"Arial, serif", 'g', "monospace", "Arial, monospace"},
        {"serif, Arial, sans-serif", 'g', "cursive", "Arial, cursive"},
        {"", 'g', "system-ui", "system-ui"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.List) + " " + c.Op + " " + c.Name);
        const QString list = QString::fromUtf8(c.List);
        const QString name = QString::fromUtf8(c.Name);
        const QString result = c.Op == '+'   ? AddFontToList(list, name)
                               : c.Op == '-' ? RemoveFontFromList(list, name)
                                             : SetGenericFont(list, name);
        EXPECT_EQ(S(result), c.Result);
    }
    EXPECT_EQ(S(UnquoteFontName(QStringLiteral("'Open Sans'"))), "Open Sans");
    // Takes the first family of the list that is installed and answers the installed spelling: "No
    // Such" is passed over, then 'dejavu sans' matches DejaVu Sans.
    EXPECT_EQ(S(CssToSysFont(QStringLiteral("\"No Such\", 'dejavu sans', serif"),
                             {QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")})),
              "DejaVu Sans");
}

TEST(FontListTest, WebFontAddressesAndImports) {
    // With no favourites and no filter text the address carries just the size and the subset,
    // without empty parameters.
    const QUrl plain = WebFontPageUrl(QStringLiteral("/p/index.htm"), QStringLiteral("16px"),
                                      QStringLiteral("latin"), {}, false, QString());
    EXPECT_EQ(S(plain.toString(QUrl::FullyEncoded)), "file:///p/index.htm?size=16px&subset=latin");
    // The favourites are whole font lists, which are split into single names without quotes. The
    // filter text is put in lower case, and its "&" and "#" must be encoded, or they would start a
    // new parameter or a fragment.
    const QUrl full = WebFontPageUrl(
        QStringLiteral("/p/index.htm"), QStringLiteral("12px"), QStringLiteral("cyrillic"),
        {QStringLiteral("A, \"B C\""), QStringLiteral("D")}, true, QStringLiteral("Sans & #1+"));
    const QUrlQuery query(full);
    EXPECT_EQ(S(query.queryItemValue(QStringLiteral("favorites"), QUrl::FullyDecoded)), "A,B C,D");
    EXPECT_EQ(S(query.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded)), "sans & #1+");
    EXPECT_EQ(S(query.queryItemValue(QStringLiteral("subset"), QUrl::FullyDecoded)), "cyrillic");
    EXPECT_FALSE(full.hasFragment());

    EXPECT_EQ(S(WebFontFamilyImport(QStringLiteral("Open Sans"))),
              "@import url(https://fonts.googleapis.com/css?family=Open+Sans);");
    struct TCode {
        const char* Address;
        const char* Subset;
        const char* Import;
    };
    // A lone ":regular" is dropped, but it stays when other styles follow it. The latin subset
    // needs no parameter, and another subset is asked for together with latin.
    const TCode codes[] = {
        {"https://fonts.googleapis.com/css?family=Open Sans:regular", "latin",
         "@import url(https://fonts.googleapis.com/css?family=Open+Sans);"},
        {"https://fonts.googleapis.com/css?family=Open Sans:regular", "cyrillic",
         "@import url(https://fonts.googleapis.com/css?family=Open+Sans&subset=latin,cyrillic);"},
        {"https://fonts.googleapis.com/css?family=Roboto:regular,700italic", "greek",
         "@import url(https://fonts.googleapis.com/"
         "css?family=Roboto:regular,700italic&subset=latin,greek);"},
    };
    for (const TCode& c : codes)
        EXPECT_EQ(S(WebFontCodeImport(QString::fromUtf8(c.Address), QString::fromUtf8(c.Subset))),
                  c.Import);

    struct TInsert {
        const char* Text;
        int Start, Length;
        const char* Result;
        int ResultStart, ResultLength;
    };
    // The new name replaces the selected text, or goes in at the caret with a comma before what
    // follows. The selection then covers the name with its quotes: 9 letters and spaces plus 2
    // makes 11.
    const TInsert inserts[] = {
        {"", 0, 0, "\"Open Sans\"", 0, 11},
        {"Arial, serif", 0, 0, "\"Open Sans\", Arial, serif", 0, 11},
        {"Arial, serif", 0, 5, "\"Open Sans\", serif", 0, 11},
        {"Arial, Lato", 7, 4, "Arial, \"Open Sans\"", 7, 11},
    };
    for (const TInsert& c : inserts) {
        QString text = QString::fromUtf8(c.Text);
        // The call changes these in place, from the old selection to the new one, so it needs
        // copies of the constant row.
        int start = c.Start, length = c.Length;
        InsertWebFontFamily(text, start, length, QStringLiteral("Open Sans"));
        EXPECT_EQ(S(text), c.Result);
        EXPECT_EQ(start, c.ResultStart);
        EXPECT_EQ(length, c.ResultLength);
    }
}

TEST(FontListTest, ImportAsLink) {
    // The address inside url() becomes the href, with "&" written as "&amp;" for the attribute.
    // The second argument picks the ending, " />" when it is true.
    TAuthoringTools tools;
    const QString import = QStringLiteral(
        "@import url(https://fonts.googleapis.com/css?family=Open+Sans&subset=latin,greek);");
    EXPECT_EQ(S(tools.FontImportToLink(import, false)),
              "<link href=\"https://fonts.googleapis.com/css?family=Open+Sans&amp;subset=latin,"
              "greek\" rel=\"stylesheet\" type=\"text/css\">");
    EXPECT_EQ(
        S(tools.FontImportToLink(
            QStringLiteral("@import url(https://fonts.googleapis.com/css?family=Lato);"), true)),
        "<link href=\"https://fonts.googleapis.com/css?family=Lato\" rel=\"stylesheet\" "
        "type=\"text/css\" />");
}

// The dialog's favourites come from and go back to cssfonts.ini, other sections kept.
TEST(FontDialogTest, FavouritesRoundTripAndTicks) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        // The inner block closes the file, so its text is on disk before the dialog reads it.
        QFile file(folder + QStringLiteral("cssfonts.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The lines under [Fonts] are bare font lists, not key=value pairs. The repeated line is
        // there to show that duplicates are kept.
        file.write("[Other]\nx=1\n[Fonts]\nArial, Verdana\nArial, Verdana\n\"B C\", serif\n");
    }
    TfmCssSelectFont dialog(false);
    dialog.FFavoritesFolder = folder;
    dialog.FCode = QStringLiteral("Georgia");
    dialog.FormShow();
    ASSERT_EQ(dialog.lbFavorites->count(), 3);
    EXPECT_FALSE(dialog.btnDeleteFavorite->isEnabled());

    // The entry is made both current and selected, since the buttons and the Delete key are to act
    // on it. Moving it up takes it from row 2 to row 1, between the two equal entries, and the key
    // then removes it.
    dialog.lbFavorites->setCurrentRow(2);
    dialog.lbFavorites->item(2)->setSelected(true);
    EXPECT_TRUE(dialog.btnUp->isEnabled());
    dialog.btnUp->click();
    EXPECT_EQ(dialog.lbFavorites->currentRow(), 1);
    QTest::keyClick(dialog.lbFavorites, Qt::Key_Delete);
    ASSERT_EQ(dialog.lbFavorites->count(), 2);

    // Adds the list being edited, here Georgia from FCode. Cancel follows on purpose: the
    // favourites are stored even when the font choice itself is given up.
    dialog.btnAddFavorite->click();
    dialog.btnCancel->click();
    EXPECT_EQ(CssFontFavourites(folder),
              (QStringList{"Arial, Verdana", "Arial, Verdana", "Georgia"}));
    QFile file(folder + QStringLiteral("cssfonts.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("x=1"));

    // Ticking an installed font adds it; a generic family goes to the end, only one.
    if (dialog.lbInstalled->count() == 0)
        GTEST_SKIP() << "no scalable fonts installed";
    // A fresh dialog with no FCode, so the font list starts empty and the ticks alone fill it.
    TfmCssSelectFont second(false);
    second.FFavoritesFolder = folder;
    second.FormShow();
    QListWidgetItem* item = second.lbInstalled->item(0);
    item->setCheckState(Qt::Checked);
    const QString name = item->text();
    // The expected text comes from AddFontToList, as the first installed font differs between
    // machines and may need quotes.
    EXPECT_EQ(S(second.edFonts->text()), S(AddFontToList(QString(), name)));
    second.edFonts->setText(second.edFonts->text() + QStringLiteral(", serif"));
    // No mouse is used, so the click signal is sent by hand. Row 4 of the generic families is
    // monospace.
    emit second.lbGeneric->itemClicked(second.lbGeneric->item(4));
    EXPECT_TRUE(second.edFonts->text().endsWith(QLatin1String(", monospace")));
    // The search is case sensitive, so an installed font with "Serif" in its name does not upset
    // it.
    EXPECT_FALSE(second.edFonts->text().contains(QLatin1String("serif")));
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(S(second.edFonts->text()), "monospace");
}

// The page's messages as the dialog acts on them.
TEST(FontDialogTest, WebFontMessagesFillTheListAndTheImport) {
    QTemporaryDir dir;
    TfmCssSelectFont dialog(false);
    dialog.FFavoritesFolder = dir.path() + u'/';
    dialog.FCode = QStringLiteral("Arial");
    dialog.FormShow();
    // Chosen before the page's messages arrive, because the import code made from the "code:"
    // message takes its subset from this box.
    dialog.cbxSubset->setCurrentText(QStringLiteral("cyrillic"));
    dialog.ConsoleMessage(QStringLiteral("  font:Open Sans "));
    EXPECT_EQ(S(dialog.edFonts->text()), "\"Open Sans\", Arial");
    // The inserted name stays selected, so another font picked on the page replaces it rather than
    // adding to the list.
    EXPECT_EQ(S(dialog.edFonts->selectedText()), "\"Open Sans\"");
    // isHidden is used because the dialog is never shown. It tells whether the panel itself was
    // hidden, whatever the state of its window.
    EXPECT_FALSE(dialog.pnlCode->isHidden());
    EXPECT_TRUE(dialog.pnlFilter->isHidden());
    dialog.ConsoleMessage(
        QStringLiteral("code:https://fonts.googleapis.com/css?family=Open Sans:regular"));
    EXPECT_EQ(S(dialog.edCode->text()), "@import url(https://fonts.googleapis.com/"
                                        "css?family=Open+Sans&subset=latin,cyrillic);");
    // A message with neither prefix changes no field and is just kept.
    dialog.ConsoleMessage(QStringLiteral("hello"));
    EXPECT_EQ(S(dialog.FChromiumConsoleMessage), "hello");

    // Removing the family from the list hides the code bar; unticking "Add automatically"
    // leaves no import code.
    dialog.edFonts->setText(QStringLiteral("Arial"));
    // setText does not emit textEdited, which Qt sends for typing alone, so the dialog would not
    // notice the change without this.
    emit dialog.edFonts->textEdited(dialog.edFonts->text());
    EXPECT_TRUE(dialog.pnlCode->isHidden());
    dialog.cbAddAutomatically->setChecked(false);
    dialog.btnOK->click();
    EXPECT_EQ(S(dialog.FCode), "Arial");
    EXPECT_TRUE(dialog.ImportCode().isEmpty());
}

} // namespace
