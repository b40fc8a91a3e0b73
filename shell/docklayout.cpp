// The dock layout files. "Default.lmd" and the named ".lmd" layouts are JSON objects of our own:
//   "format"  "Corvel PHP dock layout", "version" 1,
//   "state"   the main window's dock and toolbar state (QMainWindow::saveState), base64,
//   "panels"  one object per tool panel: "name", "open", "floating", "pinned", "side" (the side
//             strip of a pinned panel: "left", "right", "top", "bottom").
// A named layout's ".lay" holds its toolbars in the toolbar store's own form (the form of
// "Default.lay"), written and read through OnSaveToolbars / OnLoadToolbars; its ".png" is a
// picture of the window.
#include "shell/toolpanels.h"
#include "shell/toolpanels_p.h"

#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPixmap>
#include <QSaveFile>
#include <QToolBar>

namespace {

const QString FormatName = QStringLiteral("Corvel PHP dock layout");
constexpr int FormatVersion = 1;
constexpr int StateVersion = 1;
// A layout is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 MaxLayoutFileSize = 4 * 1024 * 1024;

const struct {
    Qt::DockWidgetArea Area;
    const char* Name;
} Sides[] = {{Qt::LeftDockWidgetArea, "left"},
             {Qt::RightDockWidgetArea, "right"},
             {Qt::TopDockWidgetArea, "top"},
             {Qt::BottomDockWidgetArea, "bottom"}};

QString SideName(Qt::DockWidgetArea Area) {
    for (const auto& s : Sides) {
        if (s.Area == Area)
            return QString::fromLatin1(s.Name);
    }
    return QString();
}

Qt::DockWidgetArea SideArea(const QString& Name) {
    for (const auto& s : Sides) {
        if (Name == QLatin1String(s.Name))
            return s.Area;
    }
    return Qt::NoDockWidgetArea;
}

bool WriteWhole(const QString& FileName, const QByteArray& Bytes) {
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Bytes);
    return f.commit();
}

} // namespace

QByteArray TToolPanels::SaveLayout() const {
    // A panel shown over the document area goes back first: the state holds it as pinned.
    const_cast<TToolPanels*>(this)->HideSlideOut();
    QJsonArray panels;
    for (TPanel* p : FPanels) {
        QJsonObject o;
        o[QStringLiteral("name")] = p->Info.Name;
        o[QStringLiteral("open")] = IsPanelOpen(p->Info.Name);
        o[QStringLiteral("floating")] = p->Dock->isFloating();
        o[QStringLiteral("pinned")] = p->Pinned;
        if (p->Pinned)
            o[QStringLiteral("side")] = SideName(p->PinArea);
        panels.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("format")] = FormatName;
    root[QStringLiteral("version")] = FormatVersion;
    // Run-time panels have no entry of their own: the loader never brings one back (the
    // window's state may still name it, which the engine keeps only as a placeholder).
    root[QStringLiteral("state")] =
        QString::fromLatin1(FWindow->saveState(StateVersion).toBase64());
    root[QStringLiteral("panels")] = panels;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TToolPanels::LoadLayout(const QByteArray& Data, QString& Error) {
    // Everything is checked before the window is touched: a bad layout leaves it as it was.
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(Data, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Error = QStringLiteral("The layout is not readable: %1.").arg(parse.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName ||
        root.value(QStringLiteral("version")).toInt() != FormatVersion) {
        Error = QStringLiteral("The file is not a dock layout of this version.");
        return false;
    }
    const QByteArray::FromBase64Result state =
        QByteArray::fromBase64Encoding(root.value(QStringLiteral("state")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!state || state.decoded.isEmpty()) {
        Error = QStringLiteral("The layout's window state is damaged.");
        return false;
    }
    struct TEntry {
        TPanel* Panel;
        bool Open, Floating, Pinned;
        Qt::DockWidgetArea Side;
    };
    QList<TEntry> entries;
    for (const QJsonValue& v : root.value(QStringLiteral("panels")).toArray()) {
        const QJsonObject o = v.toObject();
        TPanel* p = Find(o.value(QStringLiteral("name")).toString());
        // A panel this version no longer has is dropped; the rest of the layout stands.
        if (!p || std::any_of(entries.cbegin(), entries.cend(),
                              [p](const TEntry& e) { return e.Panel == p; }))
            continue;
        TEntry e{p, o.value(QStringLiteral("open")).toBool(),
                 o.value(QStringLiteral("floating")).toBool(),
                 o.value(QStringLiteral("pinned")).toBool(),
                 SideArea(o.value(QStringLiteral("side")).toString())};
        if (e.Pinned && e.Side == Qt::NoDockWidgetArea)
            e.Side = Qt::DockWidgetArea(p->Info.Area);
        entries.append(e);
    }

    const bool wasLoading = FlagDocksLoading;
    FlagDocksLoading = true;
    HideSlideOut();
    for (TPanel* p : FPanels) {
        if (p->Pinned)
            SetPanelPinned(p->Info.Name, false);
    }
    // The strips the pinned panels go to exist before the state is applied, which puts them
    // among the toolbars of their side where they stood.
    for (const TEntry& e : entries) {
        if (e.Pinned)
            SideBar(e.Side);
    }
    // The run-time panels stay where they are, whatever the layout does to the others.
    struct TKept {
        QDockWidget* Dock;
        Qt::DockWidgetArea Area;
        bool Open, Floating;
    };
    QList<TKept> kept;
    for (QDockWidget* d : RunTimePanels())
        kept.append({d, FWindow->dockWidgetArea(d), d->isVisibleTo(FWindow), d->isFloating()});
    if (!FWindow->restoreState(state.decoded, StateVersion)) {
        FlagDocksLoading = wasLoading;
        Error = QStringLiteral("The layout's window state is damaged.");
        return false;
    }
    for (const TKept& k : kept) {
        if (!k.Floating && FWindow->dockWidgetArea(k.Dock) != k.Area &&
            k.Area != Qt::NoDockWidgetArea)
            FWindow->addDockWidget(k.Area, k.Dock);
        k.Dock->setVisible(k.Open);
    }
    for (const TEntry& e : entries) {
        if (e.Pinned) {
            // The strip is on the side the layout names; unpinned, the panel docks there.
            e.Panel->Dock->setFloating(false);
            FWindow->addDockWidget(e.Side, e.Panel->Dock);
            SetPanelPinned(e.Panel->Info.Name, true);
            if (!e.Open)
                ClosePanel(e.Panel->Info.Name);
        }
    }
    for (TPanel* p : FPanels) {
        if (IsPanelOpen(p->Info.Name))
            MakeForm(*p);
        PanelOpened(*p, IsPanelOpen(p->Info.Name));
    }
    FlagDocksLoading = wasLoading;
    // A loaded layout shows what it holds: Hide Panels ends.
    FHiddenPanels.clear();
    FHiddenActivePanels.clear();
    if (AppSettings.HidePanels) {
        AppSettings.HidePanels = false;
        if (OnPanelVisibilityChanged)
            OnPanelVisibilityChanged(QStringLiteral("ActHidePanels"), false);
    }
    return true;
}

bool TToolPanels::SaveLayoutToFile(const QString& FileName) const {
    return WriteWhole(FileName, SaveLayout());
}

bool TToolPanels::LoadLayoutFromFile(const QString& FileName) {
    QFile f(FileName);
    if (!QFileInfo(FileName).isFile())
        return false;
    QString error;
    if (f.size() > MaxLayoutFileSize)
        error = QStringLiteral("The layout file is too large (%1 bytes).").arg(f.size());
    else if (!f.open(QIODevice::ReadOnly))
        error = f.errorString();
    if (error.isEmpty() && LoadLayout(f.readAll(), error))
        return true;
    // Never a broken window: the panels go to their default places.
    ApplyDefaultLayout();
    const QString message =
        QStringLiteral("The layout \"%1\" could not be loaded, the default layout is used "
                       "instead.\n%2")
            .arg(QDir::toNativeSeparators(FileName), error);
    if (OnLayoutError)
        OnLayoutError(message);
    else
        ShowErrorMessage(message);
    return false;
}

void TToolPanels::ApplyDefaultLayout() {
    const bool wasLoading = FlagDocksLoading;
    FlagDocksLoading = true;
    HideSlideOut();
    for (TPanel* p : FPanels) {
        if (p->Pinned)
            SetPanelPinned(p->Info.Name, false);
        FWindow->removeDockWidget(p->Dock);
    }
    DockAllAtDefault();
    for (TPanel* p : FPanels) {
        p->Dock->hide();
        PanelOpened(*p, false);
    }
    FlagDocksLoading = wasLoading;
}

bool TToolPanels::IsValidLayoutName(const QString& Name) {
    // A layout's name becomes a file name in the layouts folder and nowhere else.
    return !Name.trimmed().isEmpty() && !Name.contains(QLatin1Char('/')) &&
           !Name.contains(QLatin1Char('\\')) && Name != QLatin1String(".") &&
           Name != QLatin1String("..") && !Name.contains(QChar(0));
}

QStringList TToolPanels::NamedLayouts() {
    QStringList names;
    const QFileInfoList files =
        QDir(LayoutsFolder()).entryInfoList({QStringLiteral("*.lmd")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        if (f.completeBaseName() != QLatin1String("Default"))
            names << f.completeBaseName();
    }
    return names;
}

bool TToolPanels::SaveNamedLayout(const QString& Name) {
    if (!IsValidLayoutName(Name) || LayoutsFolder().isEmpty())
        return false;
    const QString base = LayoutsFolder() + Name;
    bool ok = SaveLayoutToFile(base + QStringLiteral(".lmd"));
    if (OnSaveToolbars) {
        QString error;
        if (!OnSaveToolbars(base + QStringLiteral(".lay"), error)) {
            qWarning("%s.lay: %s", qPrintable(Name), qPrintable(error));
            ok = false;
        }
    }
    const QPixmap picture = FWindow->grab();
    if (!picture.isNull())
        ok = picture.scaledToWidth(320, Qt::SmoothTransformation)
                 .save(base + QStringLiteral(".png"), "PNG") &&
             ok;
    return ok;
}

bool TToolPanels::LoadNamedLayout(const QString& Name) {
    if (!IsValidLayoutName(Name) || LayoutsFolder().isEmpty())
        return false;
    const QString base = LayoutsFolder() + Name;
    // One message at most: the first problem, or that there was nothing to load.
    bool reported = false;
    const auto report = [this, &reported](const QString& Message) {
        reported = true;
        if (OnLayoutError)
            OnLayoutError(Message);
        else
            ShowErrorMessage(Message);
    };
    bool loaded = false;
    const QString toolbars = base + QStringLiteral(".lay");
    if (OnLoadToolbars && QFileInfo(toolbars).isFile()) {
        QString error;
        loaded = OnLoadToolbars(toolbars, error);
        // The panels still load; the user hears why the toolbars did not change.
        if (!loaded)
            report(QStringLiteral("The toolbars of the layout \"%1\" could not be loaded; they "
                                  "are left as they were.\n%2")
                       .arg(QDir::toNativeSeparators(toolbars), error));
    }
    const QString panels = base + QStringLiteral(".lmd");
    if (QFileInfo(panels).isFile()) {
        // A panel layout that cannot be used says so itself.
        if (LoadLayoutFromFile(panels))
            loaded = true;
        else
            reported = true;
    }
    if (!loaded && !reported)
        report(QStringLiteral("The layout \"%1\" could not be loaded.").arg(Name));
    return loaded;
}

void ApplyToolbarLock(QMainWindow* Window) {
    if (!Window)
        return;
    for (QToolBar* bar : Window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        // The strips of pinned panels never move.
        if (!bar->objectName().startsWith(u"sideBar"))
            bar->setMovable(!AppSettings.LockToolbars);
    }
}
