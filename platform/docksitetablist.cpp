// The tab-list menu of a tab group: every tab by name, the documents' names made distinct by
// their folders, so that two "index.php" can be told apart. And where a dragged tab lands when
// it leaves its site.
#include "platform/docksite.h"
#include "platform/docksite_p.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// The last Count + 1 parts of a file name ("a/b/index.php", 1 -> "b/index.php").
QString FileNameTail(const QString& FileName, int Count) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = FileName.split(separators, Qt::SkipEmptyParts);
    return parts.mid(std::max<qsizetype>(0, parts.size() - Count - 1)).join(QLatin1Char('/'));
}

// One item of the menu: the tab it stands for is found again by its panel, since the group
// may change while the menu is open.
class TTabMenuItem : public QAction {
public:
    TTabMenuItem(QObject* Owner, int TabIndex, TDockPanel* Panel)
        : QAction(Owner), FTabIndex(TabIndex), FPanel(Panel) {
        connect(this, &QAction::triggered, this, [this] { Click(); });
    }
    void Click() {
        // Selecting the tab scrolls the bar to it, also when it lay out of view.
        if (FPanel && FPanel->Zone())
            FPanel->ShowPanel();
    }
    int FTabIndex;
    QPointer<TDockPanel> FPanel;
};

} // namespace

QStringList TDockSite::DistinctTabCaptions(const QStringList& Captions,
                                           const QStringList& FileNames) {
    QStringList result = Captions;
    if (FileNames.size() != Captions.size())
        return result;
    const qsizetype n = Captions.size();
    std::vector<int> counts(size_t(n), 0);
    for (qsizetype j = 0; j < n; ++j) {
        const QString start = result[j];
        for (qsizetype k = j + 1; k < n; ++k) {
            if (result[k] != start)
                continue;
            // Both grow by one folder at a time until they differ; ten folders at most.
            QString own;
            do {
                ++counts[size_t(k)];
                result[k] = FileNameTail(FileNames[k], counts[size_t(k)]);
                own = FileNameTail(FileNames[j], counts[size_t(k)]);
            } while (own == result[k] && counts[size_t(k)] <= 9);
            counts[size_t(j)] = std::max(counts[size_t(j)], counts[size_t(k)]);
            result[j] = FileNameTail(FileNames[j], counts[size_t(j)]);
        }
    }
    return result;
}

QMenu* TDockSite::TabListMenu() const {
    return FTabListMenu.get();
}

void TDockSite::ShowTabListMenu(TDockZone* Group) {
    if (!Group || Group->Kind() != zkTabs || Group->Site() != this)
        return;
    FTabListMenu = std::make_unique<QMenu>(this);
    FTabListMenu->setObjectName(QStringLiteral("TabListMenu"));
    QPoint where = mapToGlobal(QPoint(0, 0));
    if (auto* group = dynamic_cast<TDockTabGroup*>(ZoneWidget(Group)); group && group->FTabList)
        where = group->FTabList->mapToGlobal(QPoint(0, group->FTabList->height()));
    QStringList captions;
    QStringList files;
    QList<QAction*> items;
    for (int i = 0; i < Group->ChildCount(); ++i) {
        TDockPanel* panel = Group->Child(i)->Panel();
        auto* item = new TTabMenuItem(FTabListMenu.get(), i, panel);
        item->setText(panel->Caption());
        item->setCheckable(true);
        item->setChecked(i == Group->ActiveTab());
        FTabListMenu->addAction(item);
        items.append(item);
        captions << panel->Caption();
        // A document's tab names its file in its hint.
        if (panel->ClientKind() == dkDocument && !panel->Hint().isEmpty())
            files << panel->Hint();
    }
    const QStringList distinct = DistinctTabCaptions(captions, files);
    for (int i = 0; i < items.size(); ++i) {
        // An "&" in a file name is a character, not a mnemonic.
        QString text = distinct[i];
        items[i]->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    FTabListMenu->popup(where);
}

bool TDockSite::DropPanelAt(TDockPanel* Panel, QPoint GlobalPos) {
    if (!Panel)
        return false;
    TDropTarget target = DropTargetAt(GlobalPos, Panel);
    TDockSite* site = this;
    if (!target.Zone) {
        // Another site under the point (a floating window's, or the main window's from one).
        TDockSite* other = nullptr;
        for (QWidget* w = QApplication::widgetAt(GlobalPos); w && !other; w = w->parentWidget())
            other = qobject_cast<TDockSite*>(w);
        if (other && other != this) {
            site = other;
            target = other->DropTargetAt(GlobalPos, Panel);
        } else if (!other && !rect().contains(mapFromGlobal(GlobalPos))) {
            if (OnDragOutside)
                OnDragOutside(Panel, GlobalPos);
            return false;
        }
    }
    QPointer<TDockPanel> panel = Panel;
    if (!target.Zone || !site->DropPanel(Panel, target))
        return false;
    if (panel)
        panel->setFocus(Qt::MouseFocusReason);
    return true;
}
