// The guide's menu pages as the build writes them: one page per menu of the menu bar, each
// holding the menu's commands in the menu's order with their keys and what they do, the lists
// nested as the sub-menus are; the index linking every menu's page.
#include "commands/actiontable.h"
#include "commands/mainmenus.h"
#include "commands/menuguide.h"
#include "shell/appfolders.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString Shown(const char* Caption) {
    return QString::fromUtf8(Caption).remove(u'&').toHtmlEscaped();
}

} // namespace

TEST(MenuGuide, OnePagePerMenuWithItsCommandsInOrder) {
    const QList<TGuideFile> files = MenuGuidePages();
    QHash<QString, QString> pages;
    for (const TGuideFile& f : files)
        pages.insert(f.Name, f.Html);
    ASSERT_EQ(pages.size(), files.size()) << "a page name twice";
    ASSERT_TRUE(pages.contains(QStringLiteral("menus.html")));
    EXPECT_EQ(MenuGuideFileName(QStringLiteral("MenuSearch")), QStringLiteral("menu-search.html"));
    // The menu pages the program's dialogs open are among them.
    for (TGuidePage page :
         {TGuidePage::Menus, TGuidePage::MenuSearch, TGuidePage::MenuCss, TGuidePage::MenuTools})
        EXPECT_TRUE(pages.contains(GuidePageFile(page))) << GuidePageFile(page).toStdString();

    QHash<QString, const TActionRow*> rows;
    for (const TActionRow& row : ActionTable())
        rows.insert(QString::fromLatin1(row.Name), &row);

    // Walk the layout: each menu's commands appear on its page, one after the other.
    int menus = 0;
    QString page;
    qsizetype at = 0;
    for (const TMenuLayoutItem& item : MainMenuLayout()) {
        if (item.Depth == 0) {
            page.clear();
            if (item.Kind != TMenuLayoutItem::ikMenu)
                continue;
            ++menus;
            const QString file = MenuGuideFileName(item.Name);
            ASSERT_TRUE(pages.contains(file)) << file.toStdString();
            page = pages.value(file);
            at = 0;
            const QString caption = QString(item.Caption).remove(u'&').toHtmlEscaped();
            EXPECT_TRUE(pages.value(QStringLiteral("menus.html"))
                            .contains(QStringLiteral("<a href=\"%1\">").arg(file)))
                << file.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("<h1>%1 menu</h1>").arg(caption)))
                << file.toStdString();
            continue;
        }
        if (page.isEmpty())
            continue;
        QString expected;
        if (item.Kind == TMenuLayoutItem::ikAction) {
            const TActionRow* row = rows.value(item.Name);
            ASSERT_NE(row, nullptr) << item.Name.toStdString();
            if (row->Flags & afHidden)
                continue;
            expected = QStringLiteral("<span class=\"command\">%1</span>").arg(Shown(row->Caption));
            if (*row->ShortCut)
                expected += QStringLiteral(" <kbd>%1</kbd>").arg(QLatin1String(row->ShortCut));
        } else if (item.Kind == TMenuLayoutItem::ikSubMenu ||
                   item.Kind == TMenuLayoutItem::ikList) {
            expected = QStringLiteral("<span class=\"submenu\">%1</span>")
                           .arg(QString(item.Caption).remove(u'&').toHtmlEscaped());
        } else {
            continue;
        }
        const qsizetype found = page.indexOf(expected, at);
        EXPECT_GE(found, 0) << expected.toStdString() << " after " << at;
        if (found >= 0)
            at = found + expected.size();
    }
    EXPECT_EQ(files.size(), menus + 1);
}

TEST(MenuGuide, PagesAreWellFormedAndEscaped) {
    static const QRegularExpression bareAmpersand(QStringLiteral("&(?![a-z]+;|#[0-9]+;)"));
    static const QRegularExpression openList(QStringLiteral("<ul[ >]"));
    static const QRegularExpression openItem(QStringLiteral("<li[ >]"));
    for (const TGuideFile& f : MenuGuidePages()) {
        SCOPED_TRACE(f.Name.toStdString());
        EXPECT_TRUE(f.Html.startsWith(QLatin1String("<!DOCTYPE html>")));
        EXPECT_TRUE(f.Html.contains(QLatin1String("<link rel=\"stylesheet\" href=\"guide.css\">")));
        EXPECT_EQ(f.Html.count(openList), f.Html.count(QLatin1String("</ul>")));
        EXPECT_EQ(f.Html.count(openItem), f.Html.count(QLatin1String("</li>")));
        EXPECT_FALSE(bareAmpersand.match(f.Html).hasMatch());
    }
    // The Tools menu's sub-menu the program fills from the Preferences has no items here.
    const QList<TGuideFile> files = MenuGuidePages();
    for (const TGuideFile& f : files) {
        if (f.Name == QLatin1String("menu-tools.html")) {
            EXPECT_TRUE(f.Html.contains(QLatin1String(
                "<span class=\"submenu\">External Programs</span> &ndash; filled by the program")));
        }
    }
}
