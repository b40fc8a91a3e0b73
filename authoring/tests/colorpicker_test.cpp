// The colour picker driven as a person drives it, offscreen: the notation that comes in chooses
// the one that goes out, the wheel and the lightness strip under the mouse, typed values and the
// arrow keys, the palettes and the extra colour grids, the two remembered choices in the
// per-user store, and the project colours' Refresh and Stop over a real scan of a project.
#include "authoring/colorpicker.h"

#include "foundation/datafiles.h"
#include "foundation/registryapi.h"
#include "language/codeindexproject.h"
#include "language/cssreaders.h"
#include "remote/projectcolors.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/projectcolorscan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

bool WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// What a person does in the open dialog before the closing click (may be empty).
using TAction = std::function<void(TfmColorPickerEx&)>;

// Runs the dialog: Act once it shows, then a click on OK (or Cancel).
void Drive(TAction Act, bool Ok = true) {
    OnColorPickerShowing = [Act, Ok](TfmColorPickerEx& Dialog) {
        QTimer::singleShot(0, &Dialog, [&Dialog, Act, Ok] {
            if (Act)
                Act(Dialog);
            QTest::mouseClick(Ok ? Dialog.btnOK : Dialog.btnCancel, Qt::LeftButton);
        });
    };
}

// A drag with the left button held, from one point of Widget to another.
void Drag(QWidget* Widget, QPoint From, QPoint To) {
    QTest::mousePress(Widget, Qt::LeftButton, {}, From);
    QMouseEvent move(QEvent::MouseMove, QPointF(To), Widget->mapToGlobal(QPointF(To)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &move);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, To);
}

// An item picked from the box's list.
void ChooseInCombo(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

void TypeInto(QLineEdit* Box, const QString& Text) {
    Box->setFocus();
    Box->selectAll();
    QTest::keyClicks(Box, Text);
}

int StoredValue(const char* Name, bool* Exists = nullptr) {
    TRegistryAPI store(false);
    const bool open = store.OpenKey(S("\\Software\\Quillmere Works\\Common\\ColorPicker\\"), false);
    if (Exists)
        *Exists = open && store.ValueExists(S(Name));
    return open ? store.ReadInteger(S(Name)) : -1;
}

void Store(const char* Name, int Value) {
    TRegistryAPI store(false);
    ASSERT_TRUE(store.OpenKey(S("\\Software\\Quillmere Works\\Common\\ColorPicker\\"), true));
    store.WriteInteger(S(Name), Value);
}

// A per-user store of the test's own, and no hook left behind.
class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOldRegistry = RegistryFileName;
        RegistryFileName = FDir.path() + S("/registry.dat");
    }
    void TearDown() override {
        RegistryFileName = FOldRegistry;
        OnColorPickerShowing = nullptr;
    }
    QTemporaryDir FDir;
    QString FOldRegistry;
};

// The notation of the text that comes in is the one that goes out; what the user does in
// between as rows.
TEST_F(ColorPickerTest, AnswersInTheNotationChosen) {
    const struct {
        const char* Why;
        const char* In;
        int StoredType; // -1: none stored
        TAction Act;
        const char* Out;
    } rows[] = {
        // OK on what the picker came up with changes nothing; it shows the value normalised.
        {"rgba in, unchanged: kept", "RGBA(10,20,30,0.5)", -1,
         [](TfmColorPickerEx& d) { EXPECT_EQ(d.edColor->text(), S("rgba(10, 20, 30, 0.5)")); },
         nullptr},
        {"a name in, unchanged: kept", "red", -1,
         [](TfmColorPickerEx& d) { EXPECT_EQ(d.edColor->text(), S("#FF0000")); }, nullptr},
        {"a name in, HEX + names chosen: the name out", "red", -1,
         [](TfmColorPickerEx& d) { ChooseInCombo(d.cbxResultType, crtHexNames); }, "red"},
        {"short hex in: six digits shown", "#abc", 5,
         [](TfmColorPickerEx& d) { EXPECT_EQ(d.edColor->text(), S("#AABBCC")); }, nullptr},
        // Without a value the colour shown is the one chosen.
        {"empty: #CC0000 in the stored notation", "", crtHsl, {}, "hsl(0, 100%, 40%)"},
        // A value the picker cannot read stays unless a colour is chosen; then only the colour
        // is replaced, comments and "!important" after it stay.
        {"var() unchanged: kept", "var(--global--color-primary)", crtRgb, {}, nullptr},
        {"no colour, one picked", "nonsense", crtRgb,
         [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("#00FF00")); }, "#00FF00"},
        {"comment and !important kept", "red /* brand */ !important", -1,
         [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("#0000FF")); },
         "#0000FF /* brand */ !important"},
        {"var() with !important, one picked", "var(--c)!important", -1,
         [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("blue")); }, "blue!important"},
        {"hex to rgba: alpha 1.0", "#FF0000", -1,
         [](TfmColorPickerEx& d) { ChooseInCombo(d.cbxResultType, crtRgba); },
         "rgba(255, 0, 0, 1.0)"},
        {"rgba to hsla keeps the alpha", "rgba(255, 0, 0, 0.25)", -1,
         [](TfmColorPickerEx& d) { ChooseInCombo(d.cbxResultType, crtHsla); },
         "hsla(0, 100%, 50%, 0.25)"},
        {"a keyword typed comes back as typed", "#123456", -1,
         [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("inherit")); }, "inherit"},
        {"alpha typed rewrites the value", "rgba(1, 2, 3, 0.5)", -1,
         [](TfmColorPickerEx& d) { TypeInto(d.edA, S("0.75")); }, "rgba(1, 2, 3, 0.75)"},
        {"hex typed shows in the boxes and comes back", "#000000", -1,
         [](TfmColorPickerEx& d) {
             TypeInto(d.edColor, S("#336699"));
             EXPECT_EQ(d.edR->text(), S("51"));
             EXPECT_EQ(d.edB->text(), S("153"));
             EXPECT_EQ(d.edH->text(), S("210"));
             EXPECT_EQ(d.NewColor(), HtmlToColor(S("#336699")));
         },
         "#336699"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        QFile::remove(RegistryFileName);
        if (r.StoredType >= 0)
            Store("ResultType", r.StoredType);
        Drive(r.Act);
        QString text = S(r.In);
        EXPECT_EQ(PickCssColor(nullptr, text, QString(), QString()), r.Out != nullptr);
        EXPECT_EQ(text, S(r.Out ? r.Out : r.In));
    }
    // Insert Color asks for the colour in the picker's notation also when unchanged.
    Drive({});
    QString named = S("red");
    EXPECT_TRUE(PickCssColor(nullptr, named, QString(), QString(), true));
    EXPECT_EQ(named, S("#FF0000"));
    // Cancelled: the text stays as it was.
    Drive([](TfmColorPickerEx& d) { TypeInto(d.edColor, S("#FFFFFF")); }, false);
    QString text = S("#010203");
    EXPECT_FALSE(PickCssColor(nullptr, text, QString(), QString()));
    EXPECT_EQ(text, S("#010203"));
}

// The plain picker: no notations, no alpha, no extra colours, and the stored notation neither
// read nor written. A colour typed by name counts as that colour.
TEST_F(ColorPickerTest, PlainModeWorksOnColourValues) {
    Store("ResultType", crtRgba);
    const struct {
        const char* Why;
        TColorValue In;
        TAction Act;
        TColorValue Out;
    } rows[] = {
        {"none starts at #CC0000", TColorValue(ColorNone),
         [](TfmColorPickerEx& d) {
             EXPECT_TRUE(d.cbxResultType->isHidden());
             EXPECT_TRUE(d.edA->isHidden());
             EXPECT_EQ(d.cbxResultType->currentIndex(), crtHex);
             EXPECT_EQ(d.edColor->text(), S("#CC0000"));
             // The extra colours lie below the dialog's bottom.
             EXPECT_LE(d.height(), d.ColorGrid->geometry().bottom() + 40);
         },
         0x0000CC},
        {"a colour comes back as it went in", 0x563412, {}, 0x563412},
        {"a name typed", 0x563412, [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("navy")); },
         0x800000},
        {"a CSS text typed", 0, [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("rgb(1,2,3)")); },
         0x030201},
        {"no colour typed: the colour shown", 0x00FF00,
         [](TfmColorPickerEx& d) { TypeInto(d.edColor, S("oops")); }, 0x00FF00},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        Drive(r.Act);
        TColorValue color = r.In;
        ASSERT_TRUE(PickColor(nullptr, color));
        EXPECT_EQ(color, r.Out);
    }
    EXPECT_EQ(StoredValue("ResultType"), crtRgba);
}

// The notation and the palette chosen are there again next time; a stored palette beyond the
// list is ignored.
TEST_F(ColorPickerTest, RemembersNotationAndPalette) {
    Drive(
        [](TfmColorPickerEx& d) {
            ChooseInCombo(d.cbxResultType, crtHsl);
            ChooseInCombo(d.cbxPalette, d.cbxPalette->findText(S("Basic Colors")));
            EXPECT_TRUE(d.pnlCircle->isHidden());
            EXPECT_TRUE(d.ColorGrid->isVisible());
        },
        false);
    QString text;
    PickCssColor(nullptr, text, QString(), QString());
    EXPECT_EQ(StoredValue("ResultType"), crtHsl);
    const int basic = StoredValue("Palette");
    EXPECT_GT(basic, 0);

    Drive([](TfmColorPickerEx& d) {
        EXPECT_EQ(d.cbxPalette->currentText(), S("Basic Colors"));
        // 4 x 4 cells: the sixth (second row, second column) is #FF0000.
        ASSERT_EQ(d.ColorGrid->ColorCount, 16);
        ASSERT_EQ(d.ColorGrid->ColCount, 4);
        QTest::mouseClick(d.ColorGrid, Qt::LeftButton, {}, d.ColorGrid->CellRect(5).center());
        EXPECT_EQ(d.ColorGrid->Selected, 5);
    });
    text.clear();
    ASSERT_TRUE(PickCssColor(nullptr, text, QString(), QString()));
    EXPECT_EQ(text, S("hsl(0, 100%, 50%)"));

    Store("Palette", 99);
    Drive([](TfmColorPickerEx& d) {
        EXPECT_EQ(d.cbxPalette->currentIndex(), 0);
        EXPECT_FALSE(d.pnlCircle->isHidden());
    });
    PickCssColor(nullptr, text, QString(), QString());
}

// The document's colours: 16 cells of 17 pixels a row, 24 smaller ones above 80 colours, and
// never more than 151 of them. A click on one takes its colour.
TEST_F(ColorPickerTest, DocumentColourGrid) {
    const struct {
        int Count;
        int Columns, Cell, Shown, Rows;
    } rows[] = {
        {5, 16, 17, 5, 1},
        {80, 16, 17, 80, 5},
        {81, 24, 11, 81, 4},
        {200, 24, 11, 151, 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Count);
        QStringList colours;
        for (int i = 0; i < r.Count; ++i)
            colours << ColorToHtml(RgbToColor(i, 0, 0));
        Drive([&r](TfmColorPickerEx& d) {
            EXPECT_TRUE(d.ColorGrid1->isVisible());
            EXPECT_EQ(d.ColorGrid1->ColCount, r.Columns);
            EXPECT_EQ(d.ColorGrid1->CellWidth, r.Cell);
            EXPECT_EQ(d.ColorGrid1->ColorCount, r.Shown);
            EXPECT_EQ(d.ColorGrid1->RowCount, r.Rows);
            EXPECT_EQ(d.ColorGrid1->height(), r.Rows * r.Cell + 4);
            EXPECT_GE(d.height(), d.ColorGrid1->geometry().bottom());
            // The last cell shown.
            QTest::mouseClick(d.ColorGrid1, Qt::LeftButton, {},
                              d.ColorGrid1->CellRect(r.Shown - 1).center());
        });
        QString text = S("#FFFFFF");
        ASSERT_TRUE(PickCssColor(nullptr, text, colours.join(u'\n'), QString()));
        EXPECT_EQ(text, ColorToHtml(RgbToColor(r.Shown - 1, 0, 0)));
    }
}

// The wheel and the strip under the mouse. The start colour #CC0000 has the value 80%.
TEST_F(ColorPickerTest, WheelAndStripUnderTheMouse) {
    const struct {
        const char* Why;
        const char* In;
        TAction Act;
        const char* Out;
        const char* Lightness;
    } rows[] = {
        // Hue 360 is red: 60 pixels right of the centre is saturation round(60 * 255 / 137).
        {"right of the centre", "#CC0000",
         [](TfmColorPickerEx& d) {
             const int c = d.ImageHS->height() / 2;
             QTest::mouseClick(d.ImageHS, Qt::LeftButton, {}, QPoint(c + 60, c));
             EXPECT_EQ(d.edH->text(), S("0"));
         },
         "#CC7373", nullptr},
        {"outside the disc on the left: full saturation, hue 180", "#CC0000",
         [](TfmColorPickerEx& d) {
             const int c = d.ImageHS->height() / 2;
             QTest::mouseClick(d.ImageHS, Qt::LeftButton, {}, QPoint(0, c));
         },
         "#00CCCC", nullptr},
        {"a drag ends where it is let go", "#CC0000",
         [](TfmColorPickerEx& d) {
             const int c = d.ImageHS->height() / 2;
             Drag(d.ImageHS, QPoint(c + 60, c), QPoint(c, 0));
             EXPECT_EQ(d.edH->text(), S("90"));
         },
         "#66CC00", nullptr},
        {"strip top with a saturated colour: 98", "#CC0000",
         [](TfmColorPickerEx& d) { Drag(d.ImageL, QPoint(10, 100), QPoint(10, 0)); }, "#FFF5F5",
         "98"},
        {"strip top with a grey: 100", "#808080",
         [](TfmColorPickerEx& d) { Drag(d.ImageL, QPoint(10, 100), QPoint(10, 0)); }, "#FFFFFF",
         "100"},
        {"strip bottom with a saturated colour: 2", "#CC0000",
         [](TfmColorPickerEx& d) {
             QTest::mouseClick(d.ImageL, Qt::LeftButton, {}, QPoint(10, d.ImageL->height()));
         },
         "#0A0000", "2"},
        {"the white swatch", "#CC0000",
         [](TfmColorPickerEx& d) { QTest::mouseClick(d.pnlWhite, Qt::LeftButton); }, "#FFFFFF",
         "100"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        const char* lightness = r.Lightness;
        Drive([&r, lightness](TfmColorPickerEx& d) {
            r.Act(d);
            if (lightness) {
                EXPECT_EQ(d.edL->text(), S(lightness));
            }
        });
        QString text = S(r.In);
        // A colour that came back the same is no change: the answer says so.
        EXPECT_EQ(PickCssColor(nullptr, text, QString(), QString()), S(r.Out) != S(r.In));
        EXPECT_EQ(text, S(r.Out));
    }
}

// The arrow keys and typed numbers in the H, S, L and R, G, B boxes, and their limits.
TEST_F(ColorPickerTest, NumberBoxesStepAndStayInRange) {
    const struct {
        const char* Why;
        const char* In;
        TAction Act;
        const char* Out;
        const char* Hue;
    } rows[] = {
        {"lightness up", "#CC0000", [](TfmColorPickerEx& d) { QTest::keyClick(d.edL, Qt::Key_Up); },
         "#D10000", "0"},
        {"hue down from 0 wraps to 359, the box shows 360", "#FF0000",
         [](TfmColorPickerEx& d) { QTest::keyClick(d.edH, Qt::Key_Down); }, "#FF0004", "360"},
        {"hue up from 360 shows 0, colour kept", "#FF0000",
         [](TfmColorPickerEx& d) {
             TypeInto(d.edH, S("360"));
             QTest::keyClick(d.edH, Qt::Key_Up);
         },
         "#FF0000", "0"},
        {"saturation above 100 keeps the colour", "#CC3333",
         [](TfmColorPickerEx& d) {
             TypeInto(d.edS, S("100"));
             QTest::keyClick(d.edS, Qt::Key_Up);
             EXPECT_EQ(d.edS->text(), S("100"));
         },
         "#FF0000", "0"},
        {"red typed", "#000000", [](TfmColorPickerEx& d) { TypeInto(d.edR, S("200")); }, "#C80000",
         "0"},
        {"red above 255 restores the boxes", "#FF2030",
         [](TfmColorPickerEx& d) {
             QTest::keyClick(d.edR, Qt::Key_Up);
             EXPECT_EQ(d.edR->text(), S("255"));
         },
         "#FF2030", nullptr},
        {"blue below 0 counts as 0", "#102030",
         [](TfmColorPickerEx& d) {
             for (int i = 0; i < 49; ++i)
                 QTest::keyClick(d.edB, Qt::Key_Down);
             EXPECT_EQ(d.edB->text(), S("0"));
         },
         "#102000", "90"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        const char* hue = r.Hue;
        Drive([&r, hue](TfmColorPickerEx& d) {
            r.Act(d);
            if (hue) {
                EXPECT_EQ(d.edH->text(), S(hue));
            }
        });
        QString text = S(r.In);
        // A colour that came back the same is no change: the answer says so.
        EXPECT_EQ(PickCssColor(nullptr, text, QString(), QString()), S(r.Out) != S(r.In));
        EXPECT_EQ(text, S(r.Out));
    }
}

// The Refresh and Stop of the project colours over a real scan of a project on disk.
class ProjectColorPickerTest : public ColorPickerTest {
protected:
    void SetUp() override {
        ColorPickerTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            FEnv.append(qgetenv(name));
            qputenv(name, (FDir.path() + u'/' + S(name)).toUtf8());
        }
        FOldSelected = AppSettings.SelectedProject;
        FOldIndex = CodeIndexSettings();
        SetProgramFolder(FDir.path() + S("/opt/corvel/"));
        QDir().mkpath(ProgramFolder());
        ASSERT_TRUE(InitAppFolders());
        TCodeIndexSettings index = FOldIndex;
        index.UserDataFolder = UserDataFolder();
        SetCodeIndexSettings(index);
        if (FileTypeGroups.isEmpty())
            InitFileTypeGroups();
        const QString site = FDir.path() + S("/site");
        ASSERT_TRUE(
            WriteBytes(site + S("/a.css"), "a { color: #ff0000; }\nb { color: #0000ff; }\n"));
        ASSERT_TRUE(WriteBytes(site + S("/b.html"), "<p style=\"color: #008000\">x</p>"));
        TProjectFolder p;
        p.RootFolder = site;
        p.FileTypes = S("*.*");
        SaveProject(S("Shop"), p);
        AppSettings.SelectedProject = S("Shop");
        ColorPickerHooks().CreateProjectColorScan = [this]() {
            auto scanner = std::make_unique<TScanner>();
            FLastScanner = scanner.get();
            return std::unique_ptr<TProjectColorScanner>(std::move(scanner));
        };
    }
    void TearDown() override {
        ColorPickerHooks().CreateProjectColorScan = nullptr;
        int i = 0;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(name, FEnv[i++]);
        SetProgramFolder(QString());
        AppSettings.SelectedProject = FOldSelected;
        SetCodeIndexSettings(FOldIndex);
        ColorPickerTest::TearDown();
    }
    // The program's scanner: the projects code's thread scan.
    struct TScanner : TProjectColorScanner {
        bool Start(const QString& Project, std::function<void(const QString&)> Done) override {
            return Scan.Start(Project, std::move(Done));
        }
        void Stop() override { Scan.Stop(); }
        TProjectColorScan Scan;
    };
    QList<QByteArray> FEnv;
    QString FOldSelected;
    TCodeIndexSettings FOldIndex;
    TScanner* FLastScanner = nullptr;
};

TEST_F(ProjectColorPickerTest, RefreshScansTheProjectAndStopKeepsTheList) {
    // Refresh: the button reads "Stop" while the scan runs; the colours found fill the grid.
    Drive([this](TfmColorPickerEx& d) {
        EXPECT_TRUE(d.btnRefresh->isVisible());
        EXPECT_FALSE(d.ColorGrid2->isVisible());
        QTest::mouseClick(d.btnRefresh, Qt::LeftButton);
        ASSERT_NE(FLastScanner, nullptr);
        EXPECT_EQ(d.btnRefresh->text(), S("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(d.btnRefresh->text(), S("Refresh"), 30000);
        ASSERT_EQ(d.ExtraColors2.size(), 3);
        EXPECT_TRUE(d.ColorGrid2->isVisible());
        EXPECT_GT(d.btnRefresh->y(), d.ColorGrid2->geometry().bottom());
        QTest::mouseClick(d.ColorGrid2, Qt::LeftButton, {}, d.ColorGrid2->CellRect(0).center());
    });
    QString text = S("#FFFFFF");
    ASSERT_TRUE(PickCssColor(nullptr, text, QString(), QString()));
    EXPECT_EQ(text, S("#0000FF"));
    EXPECT_EQ(GetProjectColors(S("Shop")), S("#0000FF\n#008000\n#FF0000\n"));

    // Stop at once: the button reads "Refresh" again, the list on disk and in the grid stays.
    QDir(FDir.path() + S("/site")).removeRecursively();
    WriteBytes(FDir.path() + S("/site/c.css"), "c { color: #123456; }");
    Drive(
        [](TfmColorPickerEx& d) {
            EXPECT_EQ(d.ExtraColors2.size(), 3);
            QTest::mouseClick(d.btnRefresh, Qt::LeftButton);
            QTest::mouseClick(d.btnRefresh, Qt::LeftButton);
            EXPECT_EQ(d.btnRefresh->text(), S("Refresh"));
            QTest::qWait(200);
            EXPECT_EQ(d.ExtraColors2.size(), 3);
        },
        false);
    text = S("#FFFFFF");
    PickCssColor(nullptr, text, QString(), GetProjectColors(S("Shop")));
    EXPECT_EQ(GetProjectColors(S("Shop")), S("#0000FF\n#008000\n#FF0000\n"));

    // Closed while a scan runs: the scan ends with the dialog, nothing arrives later.
    Drive([](TfmColorPickerEx& d) { QTest::mouseClick(d.btnRefresh, Qt::LeftButton); }, false);
    PickCssColor(nullptr, text, QString(), QString());
    QTest::qWait(100);
}

// The swatches of the CSS dialogs open the picker on their CSS text and keep what it answers.
TEST_F(ColorPickerTest, SwatchesOpenThePicker) {
    ColorPickerHooks().PickCssColor = [](QWidget* Owner, QString& Color,
                                         const QStringList& Document, const QStringList& Project) {
        return PickCssColor(Owner, Color, Document.join(u'\n'), Project.join(u'\n'));
    };
    QWidget panel;
    AttachAlphaColorImage(&panel);
    SetColorPanel(&panel, 0x0000FF, S("rgba(255, 0, 0, 0.5)"));
    Drive([](TfmColorPickerEx& d) {
        EXPECT_EQ(d.cbxResultType->currentIndex(), crtRgba);
        EXPECT_EQ(d.edA->text(), S("0.5"));
        TypeInto(d.edG, S("255"));
    });
    PickColorForPanel(&panel);
    EXPECT_EQ(GetColorPanelText(&panel), S("rgba(255, 255, 0, 0.5)"));
    EXPECT_EQ(GetColorPanelColor(&panel), TEasyColor(0x00FFFF));
    ColorPickerHooks().PickCssColor = nullptr;
}

} // namespace
