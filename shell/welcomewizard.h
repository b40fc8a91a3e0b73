#pragma once
// The configuration wizard of a first start: the primary file type, the file associations, the
// workspace layout, the interface style, the PHP interpreter and the local web server, one page
// each. Nothing is changed until the user finishes it; Skip and the close box leave everything
// as it was. The main window shows it while it is being made, before it applies the interface
// style and the layout files the wizard may have written.
#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TfmWelcome : public QDialog {
    Q_OBJECT
public:
    explicit TfmWelcome(QWidget* Parent = nullptr);

    // The page count: welcome, six steps, finish.
    static constexpr int PageCount = 8;
    // The workspace layout page, shown only when the layouts folder holds a layout to choose.
    static constexpr int LayoutPage = 3;

    // The layouts a user can choose: "Default" first, then every picture "<name>.png" of
    // Folder that has its "<name>.lay" beside it, "default" in any letter case left out.
    static QStringList LayoutNames(const QString& Folder);
    // Every line "LargeIcons=1" of a toolbar layout switched to 0 (large toolbar icons would be
    // scaled up a second time on a dense screen).
    static QString SmallToolbarIcons(const QString& Layout);
    // The "UIStyle2" code of each style button, in page order: Flat Blue 0, Flat Dark 2,
    // Modern Blue 4, Classic 5, Classic Colorful 6, Classic Flat 7.
    static const int StyleCodes[6];

    // Fills the pages from the settings (run by the first show).
    void FormShow();
    // The page shown, its title and the buttons.
    void ShowPage(int Page);
    int CurrentPage() const;
    // False for a page that has nothing to offer and is passed over.
    bool PageShown(int Page) const;
    void NextClick();
    void BackClick();
    // Adds the typed extension, upper-cased and checked; a beep for one that is no file name.
    void AddAssociation();
    void SetAllAssociations(bool Checked);
    void LayoutChanged();
    // Shows the picture of the checked interface style.
    void StyleChanged();
    // Writes the choices and closes the wizard with OK.
    void Finish();

    QStackedWidget* Notebook = nullptr;
    QLabel* lbTitle = nullptr;
    QLabel* imgLogo = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnSkip = nullptr;
    QComboBox* cbxDocType = nullptr;
    QListWidget* lvAssoc = nullptr;
    QLineEdit* edFileAssoc = nullptr;
    QPushButton* btnFileAssocAdd = nullptr;
    QPushButton* btnAssocSelect = nullptr;
    QPushButton* btnAssocDeselect = nullptr;
    QComboBox* cbxLayouts = nullptr;
    QLabel* imgPreview = nullptr;
    QRadioButton* StyleButtons[6] = {};
    QLineEdit* edPhpExe = nullptr;
    QPushButton* btnBrowsePhp = nullptr;
    QLabel* imgStylePreview = nullptr;
    QLineEdit* edWebServerRoot = nullptr;
    QLineEdit* edWebServerURL = nullptr;
    QPushButton* btnBrowseDIR = nullptr;
    // What the look for a web server found.
    QLabel* lbServerFound = nullptr;
    // The steps down the left side.
    QFrame* pnlSteps = nullptr;

    // The address a local web server usually answers at and the folder it usually serves:
    // offered on the web server page when a server answers there (tests set others).
    QString DefaultServerURL = QStringLiteral("http://localhost/");
    QString DefaultServerRoot = QStringLiteral("/var/www/html/");
    // The look for a web server has ended.
    bool IsServerProbed() const { return FServerProbed; }
    static constexpr QSize StylePreviewSize{280, 190};

    // A check mark of the association list changed: the list is applied at the end.
    bool FlagNeedAssoc = false;
    // The screen's dots per inch (tests set it).
    int ScreenPixelsPerInch = 96;

    // What reaches the user; tests answer in their place.
    std::function<void()> OnBeep;
    std::function<QString(const QString& Current)> OnBrowseProgram;
    std::function<bool(QString& Folder)> OnBrowseFolder;
    // The guide's page a link of the wizard names.
    std::function<void(const QUrl& Address)> OnOpenLink;

signals:
    // The look for a web server at DefaultServerURL ended; Answered: a server answered in HTTP.
    void ServerProbed(bool Answered);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void LinkActivated(const QString& Link);
    // Asks DefaultServerURL for an answer; the fields are filled when one comes and they are
    // still empty.
    void ProbeWebServer();
    bool FShown = false;
    bool FServerProbed = false;
    QStringList FTitles;
    QList<QLabel*> FStepLabels;
};

// Shows the wizard modally over Parent; true when the user finished it.
bool ShowWelcomeWizard(QWidget* Parent);
