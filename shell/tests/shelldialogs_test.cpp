// The small dialogs' rules: the frameworks' stored choice and the unloading while the dialog
// is active, the diff comparison's choice of the other file, the About box's title, version and
// links, and the address prompt's answer and suggestions.
#include "shell/shelldialogs.h"

#include "foundation/registryapi.h"
#include "platform/desktopprocs.h"
#include "platform/qmlinklabel.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

namespace {

QStringList Items(const QListWidget* List) {
    QStringList l;
    for (int i = 0; i < List->count(); ++i)
        l << List->item(i)->text();
    return l;
}

class ShellDialogs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Box.Valid()); }
    void TearDown() override {
        TfmFrameworks::ListExternalLibraries = {};
        TfmFrameworks::UnloadExternalLibrary = {};
        TfmFrameworks::RebuildCompletionItems = {};
    }
    // The stored frameworks' values, name=value.
    static QStringList StoredFrameworks() {
        TRegistryAPI store;
        QStringList names, values;
        if (store.OpenKey(TfmFrameworks::FrameworksKey, false))
            store.GetValueNames(names);
        for (const QString& n : names)
            values << n + u'=' + store.ReadString(n);
        return values;
    }

    TShellSandbox Box;
};

// The list shows the loaded libraries checked as stored; a change while the dialog is active
// drops that library's loaded items; OK stores every mark, forgets libraries no longer listed
// and has completion rebuilt; Cancel stores nothing.
TEST_F(ShellDialogs, FrameworksChoiceRoundTrip) {
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(TfmFrameworks::FrameworksKey, true));
        store.WriteBool(QStringLiteral("jQuery"), true);
        store.WriteBool(QStringLiteral("Laravel"), false);
        store.WriteBool(QStringLiteral("Gone"), true);
    }
    TfmFrameworks::ListExternalLibraries = [] {
        return QStringList{QStringLiteral("jQuery"), QStringLiteral("Laravel"),
                           QStringLiteral("WordPress")};
    };
    QStringList unloaded;
    TfmFrameworks::UnloadExternalLibrary = [&](const QString& Name) { unloaded << Name; };
    int rebuilds = 0;
    TfmFrameworks::RebuildCompletionItems = [&] { ++rebuilds; };

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        unloaded.clear();
        TfmFrameworks dialog;
        EXPECT_FALSE(dialog.FlagEnableWatch);
        dialog.FlagEnableWatch = true; // as activated: filling still unloads nothing
        dialog.FillList();
        QTreeWidget* list = dialog.lvOptions();
        ASSERT_EQ(list->topLevelItemCount(), 3);
        const Qt::CheckState expected[] = {Qt::Checked, Qt::Unchecked, Qt::Unchecked};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->topLevelItem(i)->checkState(0), expected[i]) << i;
        EXPECT_TRUE(unloaded.isEmpty());

        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(unloaded, (QStringList{QStringLiteral("jQuery"), QStringLiteral("WordPress")}));
        if (ok)
            dialog.btnOK()->click();
        else
            dialog.btnCancel()->click();
        EXPECT_FALSE(dialog.FlagEnableWatch);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        // No longer watched: a late change drops nothing.
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(unloaded.size(), 2);
        const QStringList before = {QStringLiteral("jQuery=1"), QStringLiteral("Laravel=0"),
                                    QStringLiteral("Gone=1")};
        const QStringList after = {QStringLiteral("jQuery=0"), QStringLiteral("Laravel=0"),
                                   QStringLiteral("WordPress=1")};
        EXPECT_EQ(StoredFrameworks(), ok ? after : before);
        EXPECT_EQ(rebuilds, ok ? 1 : 0);
    }
    EXPECT_FALSE(TfmFrameworks::FrameworkSelected(QStringLiteral("jQuery")));
    EXPECT_TRUE(TfmFrameworks::FrameworkSelected(QStringLiteral("WordPress")));
    EXPECT_FALSE(TfmFrameworks::FrameworkSelected(QStringLiteral("Never")));
}

// The other documents in order, without untitled ones and the current file; a file of the
// current one's name (letter case aside) chosen, else the first.
TEST_F(ShellDialogs, DiffCompareOffersTheOtherDocuments) {
    const struct {
        const char* What;
        QString Current;
        QStringList Open;
        QStringList Listed;
        QString Other;
    } cases[] = {
        {"same name elsewhere",
         "/a/index.php",
         {"/a/index.php", "/a/style.css", "/b/index.php"},
         {"/a/style.css", "/b/index.php"},
         "/b/index.php"},
        {"letter case aside",
         "/a/index.php",
         {"/a/style.css", "/c/INDEX.PHP", "/d/index.php", "/a/index.php"},
         {"/a/style.css", "/c/INDEX.PHP", "/d/index.php"},
         "/c/INDEX.PHP"},
        {"no namesake: the first",
         "/a/index.php",
         {"*Untitled1", "/a/a.php", "/a/index.php", "/a/b.php"},
         {"/a/a.php", "/a/b.php"},
         "/a/a.php"},
        {"a part of the name is not the name",
         "/a/index.php",
         {"/b/myindex.php"},
         {"/b/myindex.php"},
         "/b/myindex.php"},
        {"remote namesake",
         "/a/index.php",
         {"FTP::site\\www|index.php"},
         {"FTP::site\\www|index.php"},
         "FTP::site\\www|index.php"},
        {"only the current", "/a/index.php", {"/a/index.php"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TfmDiffCompare dialog(c.Current, c.Open);
        EXPECT_EQ(dialog.edCurrentFile()->text(), c.Current);
        EXPECT_TRUE(dialog.edCurrentFile()->isReadOnly());
        EXPECT_EQ(Items(dialog.lbFiles()), c.Listed);
        EXPECT_EQ(dialog.edOtherFile()->text(), c.Other);
        const QListWidgetItem* selected = dialog.lbFiles()->currentItem();
        EXPECT_EQ(selected ? selected->text() : QString(), c.Other);
    }
}

// OK refuses while no other file is named; a browsed file goes to the top and is taken; a click
// on an entry takes it.
TEST_F(ShellDialogs, DiffCompareNeedsAnOtherFile) {
    TfmDiffCompare dialog(QStringLiteral("/a/index.php"), {QStringLiteral("/a/index.php")});
    QString browsed;
    dialog.OnBrowse = [&browsed] { return browsed; };
    dialog.show();
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.Refusals(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.edOtherFile());
    dialog.btnBrowse()->click(); // the file dialog cancelled
    EXPECT_EQ(dialog.lbFiles()->count(), 0);
    browsed = QStringLiteral("/x/other.php");
    dialog.btnBrowse()->click();
    browsed = QStringLiteral("/y/newer.php");
    dialog.btnBrowse()->click();
    EXPECT_EQ(Items(dialog.lbFiles()), (QStringList{browsed, QStringLiteral("/x/other.php")}));
    EXPECT_EQ(dialog.edOtherFile()->text(), browsed);
    emit dialog.lbFiles()->itemClicked(dialog.lbFiles()->item(1));
    EXPECT_EQ(dialog.edOtherFile()->text(), QStringLiteral("/x/other.php"));
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.Refusals(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The title as it is ("&" included), the version in its two forms, and the links opening the
// product's addresses without a question: the guide's pages beside the program, a web address as
// it is; a link the product does not have is not shown.
TEST_F(ShellDialogs, AboutShowsTitleVersionAndLinks) {
    const QString title = AppTitle;
    const QString general = strURLGeneral, support = strURLSupport, forum = strURLForum;
    AppTitle = QStringLiteral("Corvel & Co PHP");
    strURLGeneral = QStringLiteral("guide/index.html");
    strURLSupport = QStringLiteral("https://support.example.org/");
    strURLForum.clear();
    const auto restore = qScopeGuard([&] {
        AppTitle = title;
        strURLGeneral = general;
        strURLSupport = support;
        strURLForum = forum;
        SetDesktopUrlOpener({});
    });
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& U) {
        opened << U;
        return true;
    });
    TfmAbout about;
    about.show();
    EXPECT_EQ(about.lbTitle()->text(), QStringLiteral("Corvel & Co PHP"));
    EXPECT_EQ(about.lbTitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(about.lbTitle()->buddy(), nullptr);
    int major = 0, minor = 0, release = 0, build = 0;
    GetExeVersionParts(major, minor, release, build);
    EXPECT_TRUE(about.lbVersion()->text().startsWith(
        QStringLiteral("Version %1.%2").arg(major).arg(minor)));
    EXPECT_TRUE(about.lbVersion()->text().endsWith(
        QStringLiteral(" (%1.%2.%3.%4)").arg(major).arg(minor).arg(release).arg(build)));
    EXPECT_TRUE(about.lbHomepage()->isVisible());
    EXPECT_TRUE(about.lbSupport()->isVisible());
    EXPECT_FALSE(about.lbForum()->isVisible());
    EXPECT_EQ(about.lbHomepage()->toolTip(), ProgramFolder() + QStringLiteral("guide/index.html"));
    for (TQmLinkLabel* link : {about.lbHomepage(), about.lbSupport(), about.lbForum()})
        link->Click();
    EXPECT_EQ(opened, (QList<QUrl>{
                          QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("guide/index.html")),
                          QUrl(QStringLiteral("https://support.example.org/"))}));
}

// The prompt answers the typed address (trimmed) after OK, nothing after Cancel or with a blank
// one; its suggestions are the history's entries beginning with what was typed.
TEST_F(ShellDialogs, UrlPromptAnswersAndSuggests) {
    const QStringList history = {QStringLiteral("http://localhost/shop/"),
                                 QStringLiteral("https://example.org/"),
                                 QStringLiteral("HTTP://LOCALHOST/admin/")};
    const struct {
        const char* What;
        const char* Typed;
        bool Ok;
        bool Answer;
        const char* Url;
    } cases[] = {
        {"typed", "  http://localhost/new/ ", true, true, "http://localhost/new/"},
        {"cancelled", "http://localhost/new/", false, false, "unchanged"},
        {"blank", "   ", true, false, "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QString url = QStringLiteral("unchanged");
        int listed = -1;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmURL*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            listed = dialog->cbxURL()->count();
            dialog->cbxURL()->setEditText(QString::fromLatin1(c.Typed));
            (c.Ok ? dialog->OKButt() : dialog->CancelButt())->click();
        });
        EXPECT_EQ(TfmURL::Execute(nullptr, history, url), c.Answer);
        EXPECT_EQ(url, QString::fromLatin1(c.Url));
        EXPECT_EQ(listed, 3);
    }

    TfmURL dialog;
    dialog.cbxURL()->addItems(history);
    const struct {
        const char* Prefix;
        int Suggested;
    } prefixes[] = {{"http://localhost", 2}, {"https", 1}, {"localhost", 0}, {"", 3}};
    for (const auto& p : prefixes) {
        SCOPED_TRACE(p.Prefix);
        dialog.Completer()->setCompletionPrefix(QString::fromLatin1(p.Prefix));
        EXPECT_EQ(dialog.Completer()->completionCount(), p.Suggested);
    }
    // Down opens the list.
    dialog.show();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(dialog.cbxURL()->lineEdit(), &down);
    EXPECT_TRUE(dialog.cbxURL()->view()->isVisible());
    dialog.cbxURL()->hidePopup();
}

} // namespace
