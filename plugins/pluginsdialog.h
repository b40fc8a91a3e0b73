#pragma once
// The Plugins dialog: the installed plug-ins with Enable, Disable, Remove, Options, About and
// Shortcuts, Install... from a zip archive, and the plug-in gallery page.
#include <QDialog>
#include <QString>

class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
struct TPluginInfo;

class TfmPlugins : public QDialog {
    Q_OBJECT
public:
    explicit TfmPlugins(QWidget* AParent = nullptr);
    ~TfmPlugins() override;

    QPushButton* btnClose;
    QToolButton* btnHelp;
    QTabWidget* PageControl;
    QWidget* tsInstalled;
    QWidget* tsBrowser;
    QTreeWidget* PluginList;
    QPushButton* btnInstall;
    QPushButton* btnShortcut;
    QPushButton* btnOptions;
    QPushButton* btnEnable;
    QPushButton* btnRemove;
    QPushButton* btnDisable;
    QWidget* pnlPreview;
    QPushButton* btnAbout;
    // The gallery's browser, made on the first visit of its page.
    QWebEngineView* WebkitBrowser = nullptr;
    // The full path of the last completed gallery download.
    QString FChromiumDownload;

    // Clears the list and fills it from the installed plug-ins, disabled ones in silver.
    void FillList();
    // The installed plug-in of the selected row; none without a selection.
    TPluginInfo* SelectedInfo() const;
    // Selects the rows whose caption is Name (and only those).
    void SelectByName(const QString& Name);

    void PluginListSelectItem();
    void btnAboutClick();
    // Asks first when FromButton; PluginManager's calls do not ask.
    void btnDisableClick(bool FromButton);
    void btnEnableClick();
    void btnOptionsClick();
    void btnRemoveClick();
    void btnShortcutClick();
    void btnInstallClick();
    void btnHelpClick();
    void PageControlChange();
    // The gallery address with the plug-ins installed now.
    QString GalleryAddress() const;
    // A completed gallery download (FChromiumDownload): a ".zip" is installed, and the file is
    // deleted whatever it was.
    void DownloadCompleted();

private:
    void BeforeDownload(QWebEngineDownloadRequest* Download);
    void BeforePopup(QWebEngineNewWindowRequest& Request);
    QWebEngineProfile* FProfile = nullptr;
};

// The Plugins dialog while Manage Plugins... shows it, else none.
TfmPlugins* OpenPluginsDialog();

// Manage Plugins...: makes the dialog, shows it modally and frees it.
void ManagePlugins(QWidget* Parent);

// The "PluginManager" object's work: selects the plug-in Name in the open Plugins dialog (a
// hidden one when none is open) and runs its Enable or Disable command without asking.
void SetPluginEnabledByName(const QString& Name, bool Enable);

// The gallery address with the installed plug-ins: Base + "?installed=" + Name[Version],...
// Names and versions are percent-encoded, so that a name holding "&", "#", "," or "[" cannot
// change the query's structure.
QString PluginGalleryAddress(const QString& Base);

// The gallery's base address: the product link "strURLPluginGallery" of the section "URL" of
// "data/product.dat" when that names one, else the product web site's "plugins/gallery" page,
// else none. Tests set strURLPluginGallery to a page of their own.
extern QString strURLPluginGallery;
QString PluginGalleryBase();
