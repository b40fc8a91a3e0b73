// The toolbar and context-menu store over the real command table and menus: what the user made
// of them survives a save and a load in a new window, lost commands drop out, damaged files
// change nothing.
#include "commands/barstore.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One main window with the command table's menus and toolbars, as the program builds it.
struct TWindow {
    TDataActions Actions;
    QMainWindow Window;
    TMainMenus Menus = BuildMainMenus(Window, Actions, {});
    QToolBar* Bar(const char* Name) const {
        for (QToolBar* b : Menus.ToolBars)
            if (b->objectName() == QLatin1String(Name))
                return b;
        return nullptr;
    }
    QMenu* Popup(const char* Name) const { return Menus.Menu(QString::fromLatin1(Name)); }
    QAction* Act(const char* Name) const { return Actions.Action(QString::fromLatin1(Name)); }
};

QStringList Names(const QList<TBarItemLink>& Links) {
    QStringList names;
    for (const TBarItemLink& l : Links)
        names << (l.BeginGroup ? QStringLiteral("|") : QString()) + l.ItemName;
    return names;
}

QImage Glyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i)
        image.setPixel(i, i, qRgba(200, 30, 30, 255));
    return image;
}

void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

} // namespace

// Failures show the bars as text.
void PrintTo(const TBarItemLink& L, std::ostream* Os) {
    *Os << L.ItemName.toStdString() << (L.BeginGroup ? " group" : "") << " define "
        << int(L.UserDefine) << " '" << L.UserCaption.toStdString() << "' glyph "
        << L.UserGlyph.size() << (L.Visible ? "" : " hidden");
}
void PrintTo(const TBarLayout& B, std::ostream* Os) {
    *Os << B.Name.toStdString() << (B.Visible ? " shown" : " hidden") << " area " << B.Area << " [";
    for (const TBarItemLink& l : B.Links) {
        PrintTo(l, Os);
        *Os << "; ";
    }
    *Os << "]";
}

// Buttons removed, moved and grouped, a toolbar hidden, a button with the user's caption and
// picture, both context menus changed (a sub-menu list included): a new window reads back the
// same bars, compared as data.
TEST(BarStoreTest, ToolbarsAndPopupsRoundTripIntoANewWindow) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QList<TBarLayout> saved;
    QList<TBarItemLink> editorPopup, tabPopup;
    QByteArray glyphPng;
    {
        TWindow w;
        QToolBar* standard = w.Bar("barStandard");
        ASSERT_TRUE(standard);
        ApplyBarLinks(standard,
                      {{.ItemName = QStringLiteral("ActFileSave")},
                       {.ItemName = QStringLiteral("ActFileNew")},
                       {.ItemName = QStringLiteral("ActCut"), .BeginGroup = true},
                       {.ItemName = QStringLiteral("ActFind"),
                        .UserDefine = TBarItemLink::udCaption,
                        .UserCaption = QStringLiteral(" Look\nfor \\n it ")}},
                      MainBarResolver(w.Menus));
        ASSERT_TRUE(SetBarLinkGlyph(standard, 1, Glyph()));
        w.Bar("barSearch")->hide();
        w.Bar("barPHP")->show();
        ApplyBarLinks(w.Popup("PopupMenu"),
                      {{.ItemName = QStringLiteral("ActPaste")},
                       {.ItemName = QStringLiteral("LstRelatedStyles"), .BeginGroup = true},
                       {.ItemName = QStringLiteral("ActUndo")}},
                      MainBarResolver(w.Menus));
        ApplyBarLinks(w.Popup("TaskbarPopup"), {{.ItemName = QStringLiteral("ActClose")}},
                      MainBarResolver(w.Menus));
        saved = ReadToolbars(w.Window, w.Menus.ToolBars);
        editorPopup = ReadBarLinks(w.Popup("PopupMenu"));
        tabPopup = ReadBarLinks(w.Popup("TaskbarPopup"));
        SaveMainBars(w.Window, w.Menus, folder);
        glyphPng = saved.first().Links[1].UserGlyph;
    }
    ASSERT_EQ(saved.first().Name, QStringLiteral("barStandard"));
    EXPECT_EQ(Names(saved.first().Links),
              (QStringList{"ActFileSave", "ActFileNew", "|ActCut", "ActFind"}));
    EXPECT_EQ(Names(editorPopup), (QStringList{"ActPaste", "|LstRelatedStyles", "ActUndo"}));
    ASSERT_FALSE(glyphPng.isEmpty());
    // The picture is in the file as two hexadecimal digits per byte of its PNG stream.
    QFile lay(folder + QStringLiteral("Default.lay"));
    ASSERT_TRUE(lay.open(QIODevice::ReadOnly));
    const QByteArray text = lay.readAll();
    EXPECT_TRUE(text.contains("UserGlyph=" + glyphPng.toHex().toUpper() + "\n"));

    TWindow fresh;
    LoadMainBars(fresh.Window, fresh.Menus, folder);
    EXPECT_EQ(ReadToolbars(fresh.Window, fresh.Menus.ToolBars), saved);
    EXPECT_EQ(ReadBarLinks(fresh.Popup("PopupMenu")), editorPopup);
    EXPECT_EQ(ReadBarLinks(fresh.Popup("TaskbarPopup")), tabPopup);
    EXPECT_TRUE(fresh.Bar("barSearch")->isHidden());
    EXPECT_FALSE(fresh.Bar("barPHP")->isHidden());
    // The customised buttons show the user's caption and picture; the command keeps its own.
    QAction* find = fresh.Bar("barStandard")->actions().last();
    // A caption with line breaks, blanks at its ends and the escape character keeps them all.
    EXPECT_EQ(find->text(), QStringLiteral(" Look\nfor \\n it "));
    EXPECT_NE(fresh.Act("ActFind")->text(), find->text());
    QAction* newButton = fresh.Bar("barStandard")->actions().at(1);
    EXPECT_EQ(newButton->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              Glyph());
    // The sub-menu item is the real list again.
    EXPECT_EQ(fresh.Popup("PopupMenu")->actions().at(2),
              fresh.Popup("LstRelatedStyles")->menuAction());
}

// The editor's context menu as built, written at exit and read at the next start: the spelling
// suggestions list stays its first item, the real list, with the separator under it.
TEST(BarStoreTest, EditorMenuKeepsItsSuggestionsListAcrossARestart) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QList<TBarItemLink> built;
    {
        TWindow w;
        built = ReadBarLinks(w.Popup("PopupMenu"));
        SaveMainBars(w.Window, w.Menus, folder);
    }
    ASSERT_GE(built.size(), 2);
    EXPECT_EQ(built[0].ItemName, QStringLiteral("SuggestionMenuList"));
    EXPECT_TRUE(built[1].BeginGroup);
    TWindow fresh;
    LoadMainBars(fresh.Window, fresh.Menus, folder);
    EXPECT_EQ(ReadBarLinks(fresh.Popup("PopupMenu")), built);
    const QList<QAction*> items = fresh.Popup("PopupMenu")->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], fresh.Popup("SuggestionMenuList")->menuAction());
    EXPECT_TRUE(items[1]->isSeparator());
}

// A customised button is still its command: it runs it and follows its enabled state.
TEST(BarStoreTest, CustomisedButtonRunsAndFollowsItsCommand) {
    TWindow w;
    QToolBar* bar = w.Bar("barStandard");
    ApplyBarLinks(bar,
                  {{.ItemName = QStringLiteral("ActFileOpen"),
                    .UserDefine = TBarItemLink::udCaption,
                    .UserCaption = QStringLiteral("Mine")}},
                  MainBarResolver(w.Menus));
    QAction* button = bar->actions().value(0);
    ASSERT_TRUE(button);
    ASSERT_NE(button, w.Act("ActFileOpen"));
    int ran = 0;
    QObject::connect(w.Act("ActFileOpen"), &QAction::triggered, [&ran] { ++ran; });
    button->trigger();
    EXPECT_EQ(ran, 1);
    w.Act("ActFileOpen")->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    w.Act("ActFileOpen")->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Mine"));
    // Applying another layout frees the button it made.
    QPointer<QAction> gone = button;
    ApplyBarLinks(bar, {{.ItemName = QStringLiteral("ActFileNew")}}, MainBarResolver(w.Menus));
    EXPECT_TRUE(gone.isNull());
}

// A file written by a version that had a command this one lacks: that item drops out, the rest
// of the bar and the popup load.
TEST(BarStoreTest, ItemsNamingMissingCommandsDropOut) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QList<TBarLayout> bars = {{.Name = QStringLiteral("barStandard"),
                               .Links = {{.ItemName = QStringLiteral("ActFileSave")},
                                         {.ItemName = QStringLiteral("ActNoLongerThere")},
                                         {.ItemName = QStringLiteral("ActCopy")}}}};
    WriteFile(folder + QStringLiteral("Default.lay"), ToolbarsToText(bars));
    WriteFile(folder + QStringLiteral("Tab.pop"),
              PopupToText(QStringLiteral("Larkwell.TaskbarPopup"),
                          {{.ItemName = QStringLiteral("MenuGone")},
                           {.ItemName = QStringLiteral("ActClose"), .BeginGroup = true}}));
    TWindow w;
    LoadMainBars(w.Window, w.Menus, folder);
    EXPECT_EQ(Names(ReadBarLinks(w.Bar("barStandard"))), (QStringList{"ActFileSave", "ActCopy"}));
    EXPECT_EQ(Names(ReadBarLinks(w.Popup("TaskbarPopup"))), QStringList{"ActClose"});
    // A menu of the menu bar is no item of a bar.
    EXPECT_EQ(MainBarResolver(w.Menus)(QStringLiteral("MenuFile")), nullptr);
}

// Files that cannot be read whole leave the built-in bars as they are.
TEST(BarStoreTest, BrokenFilesLeaveTheBuiltInBars) {
    QTemporaryDir dir;
    const QString lay = dir.path() + QStringLiteral("/Default.lay");
    const QString pop = dir.path() + QStringLiteral("/Editor.pop");
    const QByteArray good = ToolbarsToText(
        {{.Name = QStringLiteral("barStandard"), .Links = {{.ItemName = "ActFileSave"}}}});
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"no head", "[Toolbar0]\nName=barStandard\nLinkCount=0\n"},
        {"count not a number", "[Toolbars]\nCount=x\n"},
        {"count beyond reason", "[Toolbars]\nCount=99999999\n"},
        {"bar missing", "[Toolbars]\nCount=2\n[Toolbar0]\nName=barStandard\nLinkCount=0\n"},
        {"link missing", "[Toolbars]\nCount=1\n[Toolbar0]\nName=barStandard\nLinkCount=3\n"},
        {"value before a section", "Name=barStandard\n" + good},
        {"cut short", good.left(good.indexOf("[Toolbar0.Link0]"))},
        {"too large", good + QByteArray(5 * 1024 * 1024, ';')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWindow w;
        const QList<TBarLayout> before = ReadToolbars(w.Window, w.Menus.ToolBars);
        const QList<TBarItemLink> popupBefore = ReadBarLinks(w.Popup("PopupMenu"));
        WriteFile(lay, c.Text);
        WriteFile(pop, c.Text);
        QString error;
        EXPECT_FALSE(
            LoadToolbarsFromFile(w.Window, w.Menus.ToolBars, MainBarResolver(w.Menus), lay, error));
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(LoadPopupFromFile(w.Popup("PopupMenu"), MainBarResolver(w.Menus), pop, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadToolbars(w.Window, w.Menus.ToolBars), before);
        EXPECT_EQ(ReadBarLinks(w.Popup("PopupMenu")), popupBefore);
    }
    // A missing file is no error.
    TWindow w;
    QString error;
    EXPECT_FALSE(LoadToolbarsFromFile(w.Window, w.Menus.ToolBars, {},
                                      dir.path() + QStringLiteral("/none.lay"), error));
    EXPECT_TRUE(error.isEmpty());
}

// A picture text that cannot be decoded leaves the button its command's picture; the rest of
// the link loads. One-character "UserDefine" values are decimal.
TEST(BarStoreTest, PictureTextsThatCannotBeDecodedAreIgnored) {
    const struct {
        const char* Text;
        bool Decodes;
    } cases[] = {
        {"89504E47", true}, {"89504e47", true}, {"8950", true},  {"89", false},   {"", false},
        {"89504", false},   {"89ZZ4E", false},  {"+1+1", false}, {" 1 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QByteArray bytes = "kept";
        EXPECT_EQ(HexToGlyph(QString::fromLatin1(c.Text), bytes), c.Decodes);
        if (c.Decodes)
            EXPECT_EQ(GlyphToHex(bytes), QString::fromLatin1(c.Text).toUpper());
        else
            EXPECT_EQ(bytes, "kept");
    }
    QList<TBarItemLink> links;
    QString error;
    ASSERT_TRUE(TextToPopup("[P]\nLinkCount=1\n[P.Link0]\nItemName=ActCut\nUserDefine=3\n"
                            "UserCaption=Snip\nUserGlyph=ABC\n",
                            QStringLiteral("P"), links, error));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].UserDefine, TBarItemLink::udCaption);
    EXPECT_EQ(links[0].UserCaption, QStringLiteral("Snip"));
    EXPECT_TRUE(links[0].UserGlyph.isEmpty());
}

// Popup items: highlight colours when selected, grey when switched off; the menu bar's items
// keep the menu's colours. Menus made later get them too, and a new application palette (an
// interface style) is followed.
TEST(MenuColorsTest, SelectedPopupItemsHighlightMenuBarItemsKeepTheMenuColours) {
    QPalette p;
    p.setColor(QPalette::Active, QPalette::Window, Qt::white);
    p.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    p.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
    p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::yellow);
    const struct {
        bool Selected, TopLevel, Enabled;
        Qt::GlobalColor Background, Text;
    } cases[] = {
        {true, false, true, Qt::blue, Qt::yellow},  {false, false, true, Qt::white, Qt::black},
        {false, false, false, Qt::white, Qt::gray}, {true, true, true, Qt::white, Qt::black},
        {true, true, false, Qt::white, Qt::gray},   {false, true, true, Qt::white, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Selected << c.TopLevel << c.Enabled);
        const TMenuItemColors colors = MenuItemColors(p, c.Selected, c.TopLevel, c.Enabled);
        EXPECT_EQ(colors.Background, QColor(c.Background));
        EXPECT_EQ(colors.Text, QColor(c.Text));
    }

    const QPalette saved = QApplication::palette();
    QApplication::setPalette(p);
    ApplyMenuColors();
    QMenu menu;
    EXPECT_EQ(menu.palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::blue));
    EXPECT_EQ(QApplication::palette("QMenu").color(QPalette::Disabled, QPalette::Text),
              QColor(Qt::gray));
    QPalette dark = p;
    dark.setColor(QPalette::Active, QPalette::Highlight, Qt::darkRed);
    QApplication::setPalette(dark);
    QMenu later;
    EXPECT_EQ(later.palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::darkRed));
    QApplication::setPalette(saved);
}
