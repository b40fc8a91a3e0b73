#include "app/mainhandlers.h"
#include "app/commandhandlers.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/mainwindowhandlers.h"
#include "commands/urldownload.h"
#include "preview/notificationbrowser.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/notificationcenter.h"
#include "shell/statustexts.h"
#include "shell/stylemanager.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>

namespace {

QToolBar* ToolBar(const TMainMenus& Menus, const QString& Name) {
    for (QToolBar* bar : Menus.ToolBars)
        if (bar->objectName() == Name)
            return bar;
    return nullptr;
}

// A mouse button released on a status pane runs its click.
class TPaneClick : public QObject {
public:
    TPaneClick(QWidget* Pane, std::function<void(const QPoint& GlobalPos)> Click)
        : QObject(Pane), FClick(std::move(Click)) {
        Pane->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease)
            FClick(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(const QPoint&)> FClick;
};

void StartNotificationCenter(TLarkwell& Window) {
    InstallNotificationBrowser();
    if (TLarkwell::ImportRun)
        return;
    QString extra;
    if (!AppSettings.ActionStat.isEmpty())
        extra = QStringLiteral("s=") + AppSettings.ActionStat + u'&';
    extra += QStringLiteral("dark=") +
             (TLarkwellStyleManager::DarkModeActive() ? QStringLiteral("1") : QStringLiteral("0"));
    auto* center = new TNotificationCenter(&Window, AppTitle, SettingsRootPath, strURLNotifications,
                                           AppSettings.InterfaceLanguage, extra);
    center->setParent(&Window);
    // Offered once the close was accepted and the window hidden; a session that is ending gets
    // none. Without a feed (not arrived, or no network) nothing is shown or waited for.
    const auto closing = Window.OnClosing;
    Window.OnClosing = [&Window, closing, center = QPointer<TNotificationCenter>(center)] {
        if (closing)
            closing();
        if (!center)
            return;
        center->SkipExitNotification = Window.FlagWindowsShuttingDown;
        center->OfferExitNotification();
        delete center.data();
    };
}

} // namespace

void InstallMainWindowHandlers(TLarkwell& Window, TDataActions& Actions, const TMainMenus& Menus,
                               TCommandHandlers& Commands) {
    // The Web toolbar's address box: Enter opens it through the Open URL command.
    if (QToolBar* web = ToolBar(Menus, QStringLiteral("barWeb")))
        CreateUrlBox(web, [&Actions](const QString&) {
            if (QAction* open = Actions.Action(QStringLiteral("ActOpenURL")))
                open->trigger();
        });
    if (QToolBar* css = ToolBar(Menus, QStringLiteral("barCSS")))
        CreateCssToolbarBoxes(css, Actions, UserSettingsFolder());

    // The status panes: the encoding popup at the mouse, Go to line on the position.
    if (TShellStatusBar* bar = Window.StatusBar()) {
        QMenu* encoding = CreateEncodingPopup(&Window);
        new TPaneClick(bar->StatusPanelEncoding(), [encoding](const QPoint& At) {
            if (ActiveDocumentEditor())
                encoding->popup(At);
        });
        new TPaneClick(bar->StatusPanelPosition(), [&Actions](const QPoint&) {
            QAction* go = Actions.Action(QStringLiteral("ActGoTo"));
            if (ActiveDocumentEditor() && go && go->isEnabled())
                go->trigger();
        });
    }
    // The project pane: the projects at the mouse.
    auto* projects = new QMenu(&Window);
    projects->setObjectName(QStringLiteral("ProjectPopup"));
    QObject::connect(projects, &QMenu::aboutToShow, projects,
                     [projects, &Window] { FillProjectsList(projects, Window); });
    new TPaneClick(Window.StatusPanelProject(),
                   [projects](const QPoint& At) { projects->popup(At); });
    // The related styles are offered while the caret is on an HTML tag.
    if (QMenu* related = Menus.Menu(QStringLiteral("LstRelatedStyles"))) {
        related->setEnabled(false);
        Actions.OnCssRelatedItem = [related = QPointer<QMenu>(related)](bool Enabled) {
            if (related)
                related->setEnabled(Enabled);
        };
    }

    // The spelling suggestions head the editor's context menu while a misspelt word is there.
    // The list is an item of the menu like any other, so a user may move or drop it; the
    // separator under it goes with it.
    QMenu* popup = Menus.Menu(QStringLiteral("PopupMenu"));
    QMenu* suggestions = Menus.Menu(QStringLiteral("SuggestionMenuList"));
    if (popup && suggestions) {
        suggestions->menuAction()->setVisible(false);
        QObject::connect(popup, &QMenu::aboutToShow, popup,
                         [popup, suggestions = QPointer<QMenu>(suggestions)] {
                             if (!suggestions)
                                 return;
                             TCustomEasyEdit* e = ActiveDocumentEditor();
                             const bool shown = e && FillSpellingSuggestions(*e, suggestions);
                             suggestions->setEnabled(shown);
                             suggestions->menuAction()->setVisible(shown);
                             const QList<QAction*> items = popup->actions();
                             const qsizetype at = items.indexOf(suggestions->menuAction());
                             if (at >= 0 && at + 1 < items.size() && items[at + 1]->isSeparator())
                                 items[at + 1]->setVisible(shown);
                         });
    }
    StartNotificationCenter(Window);
}

void JoinToolWindowToExit(TLarkwell& Window, std::function<bool()> MayClose,
                          std::function<void()> Close) {
    const auto mayClose = Window.OnToolWindowsMayClose;
    Window.OnToolWindowsMayClose = [mayClose, MayClose = std::move(MayClose)] {
        return (!mayClose || mayClose()) && MayClose();
    };
    const auto closing = Window.OnClosing;
    Window.OnClosing = [closing, Close = std::move(Close)] {
        Close();
        if (closing)
            closing();
    };
}
