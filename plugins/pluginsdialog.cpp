/*
 * Builds and runs the plug-in manager window: one tab lists the installed plug-ins with buttons
 * that act on the selected row, the other shows the web gallery. Handlers find their plug-in by
 * the row's caption through SelectedInfo, act on it, and refill the list with FillList, which also
 * resets the buttons. Gallery downloads pass from BeforeDownload through FChromiumDownload to a
 * queued DownloadCompleted, which installs zip archives. ManagePlugins records the modal dialog in
 * one shared pointer, so that SetPluginEnabledByName can work on the open window or on a hidden
 * one. The free functions at the end choose the gallery's base address and append the installed
 * plug-ins to it.
 */
#include "plugins/pluginsdialog.h"

#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/sysprocs.h"
#include "platform/imagelist.h"
#include "platform/userinterface.h"
#include "plugins/plugininstall.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginproperties.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

// When not empty, this overrides every other source of the gallery address in PluginGalleryBase.
QString strURLPluginGallery;

namespace {

// A function-local static, made on first use. QPointer turns null by itself if the dialog is
// destroyed while still recorded here.
QPointer<TfmPlugins>& OpenDialogRef() {
    static QPointer<TfmPlugins> dialog;
    return dialog;
}

// The folder of a plug-in's manifest, with its trailing "/".
QString PluginFolderOf(const TPluginInfo& Info) {
    return QFileInfo(Info.Ini).absolutePath() + QLatin1Char('/');
}

// Enough of the query's own characters encoded that a name or version cannot end its part.
QString QueryPart(const QString& Text) {
    // The space is excluded from encoding and stays as it is, while a comma becomes "%2C" and "["
    // becomes "%5B". Letters outside ASCII are encoded as their UTF-8 bytes.
    return QString::fromLatin1(QUrl::toPercentEncoding(Text, " "));
}

} // namespace

TfmPlugins::TfmPlugins(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmPlugins"));
    setWindowTitle(QStringLiteral("Plugins"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setMinimumSize(ScaleToDpi(640), ScaleToDpi(440));
    resize(ScaleToDpi(672), ScaleToDpi(442));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setAutoRaise(true);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Both pages are made without a parent; addTab below hands them to the tab widget, which then
    // owns them.
    tsInstalled = new QWidget;
    tsInstalled->setObjectName(QStringLiteral("tsInstalled"));
    tsBrowser = new QWidget;
    tsBrowser->setObjectName(QStringLiteral("tsBrowser"));
    PageControl->addTab(tsInstalled, QStringLiteral("Installed Plugins"));
    PageControl->addTab(tsBrowser, QStringLiteral("Plugin Catalog"));
    PageControl->tabBar()->setMinimumHeight(ScaleToDpi(25));

    PluginList = new QTreeWidget(tsInstalled);
    PluginList->setObjectName(QStringLiteral("PluginList"));
    PluginList->setColumnCount(1);
    PluginList->setHeaderLabels({QStringLiteral("Name")});
    PluginList->setColumnWidth(0, ScaleToDpi(250));
    PluginList->setRootIsDecorated(false);
    PluginList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PluginList->setSelectionMode(QAbstractItemView::SingleSelection);

    auto makeButton = [this](const char* Name, const QString& Caption) {
        auto* b = new QPushButton(Caption, tsInstalled);
        b->setObjectName(QLatin1String(Name));
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press
        // one of these by accident.
        b->setAutoDefault(false);
        return b;
    };
    btnInstall = makeButton("btnInstall", QStringLiteral("Install..."));
    btnShortcut = makeButton("btnShortcut", QStringLiteral("Shortcuts..."));
    btnOptions = makeButton("btnOptions", QStringLiteral("Options"));
    btnEnable = makeButton("btnEnable", QStringLiteral("Enable"));
    btnRemove = makeButton("btnRemove", QStringLiteral("Remove"));
    btnDisable = makeButton("btnDisable", QStringLiteral("Disable"));
    btnAbout = makeButton("btnAbout", QStringLiteral("About"));
    btnOptions->setEnabled(false);
    btnEnable->setEnabled(false);
    // Enable and Disable take turns: PluginListSelectItem shows one and hides the other, and with
    // nothing selected a greyed Disable is the one seen.
    btnEnable->setVisible(false);
    btnRemove->setEnabled(false);
    btnDisable->setEnabled(false);
    btnAbout->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b :
         {btnInstall, btnShortcut, btnOptions, btnEnable, btnDisable, btnRemove, btnAbout}) {
        b->setFixedWidth(ScaleToDpi(96));
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* installed = new QHBoxLayout(tsInstalled);
    installed->addWidget(PluginList, 1);
    installed->addLayout(buttons);

    pnlPreview = new QWidget(tsBrowser);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    auto* browserPage = new QVBoxLayout(tsBrowser);
    browserPage->setContentsMargins(0, 0, 0, 0);
    browserPage->addWidget(pnlPreview);
    auto* preview = new QVBoxLayout(pnlPreview);
    preview->setContentsMargins(0, 0, 0, 0);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnHelp);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addLayout(bottom);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QToolButton::clicked, this, [this] { btnHelpClick(); });
    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged. The browser is thus not touched until the user changes tabs.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(PluginList, &QTreeWidget::itemSelectionChanged, this,
            [this] { PluginListSelectItem(); });
    connect(PluginList, &QTreeWidget::itemDoubleClicked, this, [this] { btnOptionsClick(); });
    connect(btnInstall, &QPushButton::clicked, this, [this] { btnInstallClick(); });
    connect(btnShortcut, &QPushButton::clicked, this, [this] { btnShortcutClick(); });
    connect(btnOptions, &QPushButton::clicked, this, [this] { btnOptionsClick(); });
    connect(btnEnable, &QPushButton::clicked, this, [this] { btnEnableClick(); });
    connect(btnDisable, &QPushButton::clicked, this, [this] { btnDisableClick(true); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnAbout, &QPushButton::clicked, this, [this] { btnAboutClick(); });

    // Must come after all the buttons exist, since FillList ends by setting their states.
    FillList();
    // Centres the dialog by subtracting its own middle from the screen's: on a free area of 1920 x
    // 1080 with a 672 x 442 dialog, (959, 539) - (335, 220) puts the corner at (624, 319).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The page is a child of the view and dies with it here. FProfile is a child of the dialog and is
// freed later by the base destructor, so without this explicit delete the order would depend on
// the child list. If the gallery was never visited the pointer is null and the delete does
// nothing.
TfmPlugins::~TfmPlugins() {
    // The view's page goes before the profile it was made on.
    delete WebkitBrowser;
}

void TfmPlugins::FillList() {
    PluginList->clear();
    // The icon is fetched once for all rows. Without the data module or its image list the rows
    // simply get an empty icon.
    const QIcon icon = [] {
        const TDataMain* data = DataMain();
        const TCustomImageList* images =
            data ? data->ImageList(QStringLiteral("DialogImages")) : nullptr;
        return images ? QIcon(images->Image(16)) : QIcon();
    }();
    for (const TPluginInfo& info : PluginInfos()) {
        auto* row = new QTreeWidgetItem(PluginList, {info.Name});
        row->setIcon(0, icon);
        if (!info.Enabled)
            row->setForeground(0, QColor(0xC0, 0xC0, 0xC0));
    }
    // The refilled list has no selection, so the buttons are set again here rather than left in
    // the state of a row that is gone.
    PluginListSelectItem();
}

// The row stores no pointer, only the name, which is looked up anew at each call. The result
// points into the PluginInfos() container, so it must not be used after something that may add or
// remove entries; callers that load a plug-in or open a dialog copy the name first and search
// again.
TPluginInfo* TfmPlugins::SelectedInfo() const {
    const QList<QTreeWidgetItem*> rows = PluginList->selectedItems();
    if (rows.isEmpty())
        return nullptr;
    const int i = FindPluginInfo(rows.first()->text(0));
    return i < 0 ? nullptr : &PluginInfos()[size_t(i)];
}

// An unknown name leaves nothing selected, and the command that SetPluginEnabledByName runs next
// then returns without doing anything.
void TfmPlugins::SelectByName(const QString& Name) {
    PluginList->clearSelection();
    for (int i = 0; i < PluginList->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = PluginList->topLevelItem(i); row->text(0) == Name) {
            row->setSelected(true);
            PluginList->setCurrentItem(row);
        }
}

// The one place where button states are derived from the selection; it tolerates having none. A
// disabled plug-in, for example, gets Enable shown and active, Disable hidden, and Remove and
// About active.
void TfmPlugins::PluginListSelectItem() {
    const TPluginInfo* info = SelectedInfo();
    btnOptions->setEnabled(info && info->HasOptions);
    btnDisable->setEnabled(info && info->Enabled);
    btnDisable->setVisible(!info || info->Enabled);
    btnEnable->setEnabled(info && !info->Enabled);
    btnEnable->setVisible(info && !info->Enabled);
    btnRemove->setEnabled(info);
    btnAbout->setEnabled(info);
}

void TfmPlugins::btnAboutClick() {
    const TPluginInfo* info = SelectedInfo();
    if (!info)
        return;
    AskUser(QStringLiteral("About ") + info->Name,
            info->Name + QLatin1Char(' ') + info->Version + QStringLiteral("\r\nAuthor: ") +
                info->Author + QStringLiteral("\r\n\r\n") + info->About,
            QMessageBox::Information, QMessageBox::Ok);
}

void TfmPlugins::btnDisableClick(bool FromButton) {
    TPluginInfo* info = SelectedInfo();
    if (!info)
        return;
    // The question is asked only for a click. Only an explicit Yes goes on: No, Cancel and closing
    // the box all leave the plug-in running.
    if (FromButton &&
        AskUser(AppTitle,
                QStringLiteral("Are you sure you want to disable plugin \"%1\"?").arg(info->Name),
                QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    if (info->Enabled && info->PS) {
        TPluginScript* ps = info->PS;
        UnloadPlugin(ps, true, false, false);
        // A plug-in disabling itself goes once its call has returned: the list then.
        if (ps->UnloadPending)
            QTimer::singleShot(0, this, [this] { FillList(); });
    }
    // Runs in every case, and for a pending unload the timer's refill follows once control is back
    // in the event loop. The timer has the dialog as its context, so it is dropped if the dialog
    // is destroyed first, as the hidden one of SetPluginEnabledByName can be.
    FillList();
}

void TfmPlugins::btnEnableClick() {
    TPluginInfo* info = SelectedInfo();
    if (!info)
        return;
    // A copy, because info may no longer be valid after LoadPlugin.
    const QString name = info->Name;
    if (!info->Enabled)
        LoadPlugin(PluginFolderOf(*info), true, true);
    // Loading may have grown the list: the entry is looked up again.
    if (const int i = FindPluginInfo(name); i >= 0)
        if (TPluginScript* ps = PluginInfos()[size_t(i)].PS) {
            // Both signals are filtered to this one script. The program-wide "ready" is raised
            // when the window is first shown, so a plug-in loaded now would otherwise not get it,
            // and the other plug-ins must not hear it twice.
            FireSimpleSignal(QStringLiteral("enabled"), ps);
            FireSimpleSignal(QStringLiteral("ready"), ps);
        }
    FillList();
}

void TfmPlugins::btnOptionsClick() {
    const TPluginInfo* info = SelectedInfo();
    if (!info)
        return;
    // Copied before the modal dialog runs, since the list of plug-ins may change while it is open.
    const QString name = info->Name;
    {
        // The inner block destroys the properties dialog before the settings cache is reset below.
        TfmPluginProperties properties(this);
        properties.EditPluginProperties(name,
                                        PluginFolderOf(*info) + QStringLiteral("properties.ini"));
    }
    // The entry is searched again instead of reusing info. A running script has its settings cache
    // reset so that it does not go on with values from before the edit; a plug-in without a script
    // has no cache to reset.
    if (const int i = FindPluginInfo(name); i >= 0) {
        const TPluginInfo& after = PluginInfos()[size_t(i)];
        if (after.Enabled && after.PS)
            after.PS->ResetSettingsCache();
    }
}

void TfmPlugins::btnRemoveClick() {
    const TPluginInfo* info = SelectedInfo();
    if (!info)
        return;
    if (AskUser(AppTitle,
                QStringLiteral("Are you sure you want to uninstall and remove plugin \"%1\"?\r\n"
                               "All plugin scripts and files will be deleted.")
                    .arg(info->Name),
                QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    // A running plug-in has to be unloaded through its script object, while one that is disabled
    // or has no script only has its entry to remove.
    if (info->Enabled && info->PS)
        UnloadPlugin(info->PS, false, true, true);
    else
        RemovePluginInfo(*info, true);
    FillList();
}

void TfmPlugins::btnShortcutClick() {
    // The shortcuts dialog opens at this action unless the selected plug-in is running and has
    // registered menu actions; then the first of those is chosen.
    QString select = QStringLiteral("ActManagePlugins");
    if (const TPluginInfo* info = SelectedInfo(); info && info->PS) {
        const QStringList actions = info->PS->RegisteredMenuActions();
        if (!actions.isEmpty())
            select = actions.first();
    }
    {
        TfmShortcuts shortcuts(this);
        shortcuts.ActionToSelect = select;
        ExecModal(shortcuts);
    }
    // Done whatever way the dialog was closed, as its result is not looked at.
    LoadKeyboardShortcuts();
}

void TfmPlugins::btnInstallClick() {
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Zip Archive (*.zip)"));
    dialog.setDefaultSuffix(QStringLiteral("ZIP"));
    // Cancelling returns before anything is installed or saved.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The list is refilled and the shortcuts saved after the attempt, without looking at whether
    // it succeeded. DownloadCompleted takes the same steps for gallery archives.
    InstallPluginFromZip(dialog.selectedFiles().first(), false);
    FillList();
    SaveKeyboardShortcuts();
}

void TfmPlugins::btnHelpClick() {
    const QUrl base = ProductAddress(strURLHelp);
    if (base.isEmpty())
        return;
    QUrl folder = base;
    // Resolving a relative address replaces whatever follows the last "/". From a path "/help" the
    // page would become "/plugins/index.htm"; with the slash added it is
    // "/help/plugins/index.htm".
    if (!folder.path().endsWith(QLatin1Char('/')))
        folder.setPath(folder.path() + QLatin1Char('/'));
    QUrl page = folder.resolved(QUrl(QStringLiteral("plugins/index.htm")));
    // The guide laid out beside the program has no plug-in pages: its index then.
    if (page.isLocalFile() && !QFileInfo::exists(page.toLocalFile()))
        page = ProductHelpPage(TGuidePage::Index);
    if (page.isValid())
        OpenDesktopUrl(page);
}

QString TfmPlugins::GalleryAddress() const {
    return PluginGalleryAddress(PluginGalleryBase());
}

// Every switch to the gallery tab loads the address again, so the page is told of the plug-ins
// installed at that moment. The profile, view and page are made only once.
void TfmPlugins::PageControlChange() {
    if (PageControl->currentWidget() != tsBrowser)
        return;
    const QString address = GalleryAddress();
    if (!WebkitBrowser) {
        // A profile of the dialog's own, kept in memory: the gallery leaves nothing on disk but
        // the archives it downloads, and those only in the private temporary folder.
        FProfile = new QWebEngineProfile(this);
        FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        connect(FProfile, &QWebEngineProfile::downloadRequested, this,
                [this](QWebEngineDownloadRequest* D) { BeforeDownload(D); });
        WebkitBrowser = new QWebEngineView(pnlPreview);
        WebkitBrowser->setObjectName(QStringLiteral("WebkitBrowser"));
        // The page is tied to FProfile explicitly, because a view's own page would use the default
        // profile and its downloads would not reach BeforeDownload.
        auto* page = new QWebEnginePage(FProfile, WebkitBrowser);
        connect(page, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& R) { BeforePopup(R); });
        WebkitBrowser->setPage(page);
        pnlPreview->layout()->addWidget(WebkitBrowser);
    }
    // The base is tested and not the address, which always holds at least "?installed=" and so is
    // never empty.
    if (PluginGalleryBase().isEmpty())
        WebkitBrowser->setHtml(QStringLiteral("<p>No plug-in gallery address is set.</p>"));
    else
        WebkitBrowser->load(QUrl(address));
}

void TfmPlugins::BeforeDownload(QWebEngineDownloadRequest* Download) {
    // Each download in a folder of its own, so that it keeps its suggested name (the plug-in's
    // folder is named after it) without meeting an earlier one.
    QTemporaryDir folder(GetTempDir() + QStringLiteral("plugin-XXXXXX"));
    // Only the last part of the suggested name is kept, so "a/b.zip" becomes "b.zip" and the file
    // cannot land outside its folder. A name that ends in "/" leaves nothing and is refused.
    const QString name = QFileInfo(Download->downloadFileName()).fileName();
    if (!folder.isValid() || name.isEmpty()) {
        Download->cancel();
        return;
    }
    // The folder has to outlive this function, since the download goes on after it returns. On the
    // refusal above auto-remove is still on and deletes the folder.
    folder.setAutoRemove(false);
    Download->setDownloadDirectory(folder.path());
    // Directory and name must both be set before accept(), after which the engine no longer takes
    // changes.
    Download->setDownloadFileName(name);
    connect(Download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, Download] {
        if (!Download->isFinished())
            return;
        const QString file =
            QDir(Download->downloadDirectory()).filePath(Download->downloadFileName());
        // A cancelled or interrupted download removes its partial file and then its folder;
        // nothing is handed on for installing.
        if (Download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
            QFile::remove(file);
            QDir().rmdir(Download->downloadDirectory());
            return;
        }
        FChromiumDownload = file;
        // Installing may show questions: not from inside the engine's notification.
        QMetaObject::invokeMethod(this, &TfmPlugins::DownloadCompleted, Qt::QueuedConnection);
    });
    Download->accept();
}

void TfmPlugins::BeforePopup(QWebEngineNewWindowRequest& Request) {
    // Not opening the request in a page of ours cancels the pop-up.
    OpenLinkAddress(Request.requestedUrl().toString(), this);
}

void TfmPlugins::DownloadCompleted() {
    const QString file = FChromiumDownload;
    if (file.isEmpty())
        return;
    // Cleared before installing, because questions shown there run an event loop in which another
    // download may finish and set the field again.
    FChromiumDownload.clear();
    if (QFileInfo(file).fileName().endsWith(QLatin1String(".zip"))) {
        InstallPluginFromZip(file, false);
        FillList();
        // The gallery is reloaded because its address carries the installed plug-ins, which may
        // have just changed.
        if (WebkitBrowser && !PluginGalleryBase().isEmpty())
            WebkitBrowser->load(QUrl(GalleryAddress()));
        SaveKeyboardShortcuts();
    }
    QFile::remove(file);
    // rmdir removes only an empty folder, so the file has to be deleted first.
    QDir().rmdir(QFileInfo(file).absolutePath());
}

TfmPlugins* OpenPluginsDialog() {
    return OpenDialogRef().data();
}

void ManagePlugins(QWidget* Parent) {
    TfmPlugins dialog(Parent);
    // The dialog lives on this function's stack, so the pointer is valid only while ExecModal runs
    // and is reset right after.
    OpenDialogRef() = &dialog;
    ExecModal(dialog);
    OpenDialogRef() = nullptr;
}

void SetPluginEnabledByName(const QString& Name, bool Enable) {
    std::unique_ptr<TfmPlugins> hidden;
    TfmPlugins* dialog = OpenPluginsDialog();
    if (!dialog) {
        hidden = std::make_unique<TfmPlugins>();
        dialog = hidden.get();
    }
    dialog->SelectByName(Name);
    if (Enable)
        dialog->btnEnableClick();
    else
        dialog->btnDisableClick(false);
}

// Plug-ins "A,B" of version "1.2" and "C" without one give "?installed=A%2CB[1.2],C": the brackets
// and commas left bare are the separators. With none installed the query ends at "=".
QString PluginGalleryAddress(const QString& Base) {
    QStringList installed;
    for (const TPluginInfo& info : PluginInfos()) {
        QString item = QueryPart(info.Name);
        if (!info.Version.isEmpty())
            item += QLatin1Char('[') + QueryPart(info.Version) + QLatin1Char(']');
        installed << item;
    }
    return Base + QStringLiteral("?installed=") + installed.join(QLatin1Char(','));
}

QString PluginGalleryBase() {
    if (!strURLPluginGallery.isEmpty())
        return strURLPluginGallery;
    const QString file = ProgramFolder() + QStringLiteral("data/product.dat");
    if (QFileInfo(file).isFile()) {
        // Opening or reading the data file may throw; the exception is swallowed so that a damaged
        // file only costs the override and not the gallery.
        try {
            const TMemDataFile data(file);
            const QString link =
                data.ReadString(QStringLiteral("URL"), QStringLiteral("strURLPluginGallery"));
            // A link of nothing but blanks counts as missing and falls through to the built-in
            // page.
            if (!link.trimmed().isEmpty())
                return ProductAddress(link).toString();
        } catch (const std::exception&) {
            // An unreadable file leaves the built-in address.
        }
    }
    return ProductSitePage(QStringLiteral("plugins/gallery")).toString();
}
