/*
 * Runs a modal first-setup dialog whose pages sit in one stacked widget, and writes the choices to
 * the settings only at the end. The constructor builds the controls and the step list; the first
 * show fills in the stored values and may start a search for a local web server. The buttons and
 * text links move through the pages, passing over the layout page when there is just one layout.
 * Finish writes associations, settings and the default layout files, then accepts; Skip rejects
 * and leaves all of that untouched.
 */
#include "shell/welcomewizard.h"

#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/environment.h"
#include "shell/fileassociations.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/stylemanager.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

// The style number stored for each radio button, by button index: button 3, "Classic", stores 5.
// StyleCaptions, the object names in the constructor and StyleButtons run in the same order, so a
// style added or moved here must be changed in all of them, along with the loops that count to 6.
const int TfmWelcome::StyleCodes[6] = {0, 2, 4, 5, 6, 7};

namespace {

// Shown beside the radio buttons in the order of TfmWelcome::StyleCodes; "Classic Flat", the last,
// belongs to code 7.
const char* const StyleCaptions[6] = {"Flat Blue", "Flat Dark",        "Modern Blue",
                                      "Classic",   "Classic Colorful", "Classic Flat"};

// A page with a line of text at its top; the text may hold links.
QVBoxLayout* NewPage(QStackedWidget* Book, const QString& Text, QLabel** Label = nullptr) {
    // With an empty Text no label is made and *Label keeps the value it had, so a caller that
    // passes Label must also pass a text.
    auto* page = new QWidget(Book);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!Text.isEmpty()) {
        auto* text = new QLabel(Text, page);
        text->setWordWrap(true);
        text->setTextFormat(Qt::RichText);
        layout->addWidget(text);
        if (Label)
            *Label = text;
    }
    // The page's number is simply the order of the NewPage calls. The constructor fetches its
    // pages by fixed numbers, Notebook->widget(0) to widget(6), and FTitles and FStepLabels use
    // the same numbers, so a new page in the middle shifts them all.
    Book->addWidget(page);
    return layout;
}

// A second line of a page, in a quieter colour: what the choice means.
QLabel* NoteLabel(const QString& Text, QWidget* Parent) {
    auto* note = new QLabel(Text, Parent);
    note->setWordWrap(true);
    // The label's palette is a copy: it has to be changed and set again to have an effect.
    // Borrowing the placeholder colour keeps the note in tone with the current colours instead of
    // fixing a grey.
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    note->setPalette(pal);
    return note;
}

} // namespace

// The order matters here: the pages and buttons come first, then the list of layouts, then the
// titles and step captions, whose numbers depend on whether the layout page is shown. ShowPage(0)
// comes last because it touches the buttons, the titles and the step labels.
TfmWelcome::TfmWelcome(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmWelcome"));
    setWindowTitle(QStringLiteral("Configuration Wizard"));
    // Kept for Finish, which switches a chosen layout to small toolbar icons when this is above
    // 120.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        ScreenPixelsPerInch = qRound(screen->logicalDotsPerInch());

    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = lbTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    lbTitle->setFont(titleFont);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    // Labels with links are collected while the pages are made and connected to LinkActivated in
    // one loop after the last page. A page whose text gains a link must add its label here, or
    // clicking the link does nothing.
    QList<QLabel*> links;
    QLabel* text = nullptr;

    // 0: welcome.
    {
        // No text is passed, because NewPage would put it at the top and the logo has to stand
        // above it; the intro label is made by hand below the picture.
        QVBoxLayout* page = NewPage(Notebook, QString());
        imgLogo = new QLabel(Notebook->widget(0));
        imgLogo->setObjectName(QStringLiteral("imgLogo"));
        imgLogo->setAlignment(Qt::AlignCenter);
        // Without its picture the label would leave a blank band above the text.
        const QString logo = ProgramFolder() + QStringLiteral("data/resources/logo.png");
        if (QFileInfo(logo).isFile())
            imgLogo->setPixmap(QPixmap(logo));
        else
            imgLogo->hide();
        page->addWidget(imgLogo);
        auto* intro = new QLabel(
            QStringLiteral(
                "<p><b>Welcome to Corvel PHP!</b></p>"
                "<p>This wizard helps you set up the program in a few steps: the file type you "
                "work with most, the file associations, the workspace layout, the interface "
                "style, the PHP interpreter and your local web server.</p>"
                "<p>Click <a href=\"next\">Next</a> to continue, or <a href=\"cancel\">Skip</a> "
                "to keep the default settings. You can change every setting later in the "
                "Preferences.</p>"),
            Notebook->widget(0));
        intro->setWordWrap(true);
        page->addWidget(intro);
        page->addStretch();
        links << intro;
    }
    // 1: primary file type.
    {
        QVBoxLayout* page = NewPage(
            Notebook, QStringLiteral("Choose the type of file you create most often. New "
                                     "documents get this type unless you choose another one."));
        cbxDocType = new QComboBox(Notebook->widget(1));
        cbxDocType->setObjectName(QStringLiteral("cbxDocType"));
        // Editable, so a type that is not in the list can be typed, and FormShow can show a stored
        // type the list does not have.
        cbxDocType->setEditable(true);
        cbxDocType->addItems({QStringLiteral("HTM"), QStringLiteral("HTML"), QStringLiteral("CSS"),
                              QStringLiteral("ASP"), QStringLiteral("PHP"), QStringLiteral("PL"),
                              QStringLiteral("JS"), QStringLiteral("VBS"), QStringLiteral("XML"),
                              QStringLiteral("WML")});
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Primary file type:"), Notebook->widget(1)));
        row->addWidget(cbxDocType);
        row->addStretch();
        page->addLayout(row);
        page->addWidget(NoteLabel(QStringLiteral("Documents of every other type are created "
                                                 "from File > New Document."),
                                  Notebook->widget(1)));
        page->addStretch();
    }
    // 2: file associations.
    {
        QVBoxLayout* page = NewPage(
            Notebook,
            QStringLiteral("Check the file extensions %1 is to open when you open such a file "
                           "on the desktop. Type an extension below to <a href=\"add\">add</a> "
                           "it to the list.")
                .arg(QStringLiteral("Corvel PHP")),
            &text);
        links << text;
        QWidget* host = Notebook->widget(2);
        lvAssoc = new QListWidget(host);
        lvAssoc->setObjectName(QStringLiteral("lvAssoc"));
        edFileAssoc = new QLineEdit(host);
        edFileAssoc->setObjectName(QStringLiteral("edFileAssoc"));
        btnFileAssocAdd = new QPushButton(QStringLiteral("Add"), host);
        btnFileAssocAdd->setObjectName(QStringLiteral("btnFileAssocAdd"));
        btnAssocSelect = new QPushButton(QStringLiteral("Select All"), host);
        btnAssocSelect->setObjectName(QStringLiteral("btnAssocSelect"));
        btnAssocDeselect = new QPushButton(QStringLiteral("Deselect All"), host);
        btnAssocDeselect->setObjectName(QStringLiteral("btnAssocDeselect"));
        auto* grid = new QGridLayout;
        // The list spans rows 0 to 2 beside the two buttons in rows 0 and 1. The empty row 2 takes
        // the stretch, which keeps the buttons together at the top however tall the list grows.
        grid->addWidget(lvAssoc, 0, 0, 3, 1);
        grid->addWidget(btnAssocSelect, 0, 1);
        grid->addWidget(btnAssocDeselect, 1, 1);
        grid->addWidget(edFileAssoc, 3, 0);
        grid->addWidget(btnFileAssocAdd, 3, 1);
        grid->setRowStretch(2, 1);
        page->addLayout(grid, 1);
        // Catches a box ticked by hand as well as the changes SetAllAssociations makes. A row
        // being added does not raise this signal, so AddAssociation sets the flag itself.
        connect(lvAssoc, &QListWidget::itemChanged, this, [this] { FlagNeedAssoc = true; });
        connect(btnFileAssocAdd, &QPushButton::clicked, this, &TfmWelcome::AddAssociation);
        RunOnEnterKey(edFileAssoc, [this] { AddAssociation(); });
        connect(btnAssocSelect, &QPushButton::clicked, this, [this] { SetAllAssociations(true); });
        connect(btnAssocDeselect, &QPushButton::clicked, this,
                [this] { SetAllAssociations(false); });
    }
    // 3: workspace layout.
    {
        QVBoxLayout* page = NewPage(
            Notebook, QStringLiteral("Choose how the panels and toolbars are arranged at the "
                                     "start. The picture shows the layout."));
        QWidget* host = Notebook->widget(3);
        cbxLayouts = new QComboBox(host);
        cbxLayouts->setObjectName(QStringLiteral("cbxLayouts"));
        imgPreview = new QLabel(host);
        imgPreview->setObjectName(QStringLiteral("imgPreview"));
        imgPreview->setAlignment(Qt::AlignCenter);
        // This is also the size LayoutChanged scales the picture to, so changing it changes how
        // large the previews are drawn.
        imgPreview->setMinimumSize(320, 180);
        imgPreview->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Layout:"), host));
        row->addWidget(cbxLayouts, 1);
        page->addLayout(row);
        page->addWidget(imgPreview, 1);
        connect(cbxLayouts, &QComboBox::currentIndexChanged, this, &TfmWelcome::LayoutChanged);
    }
    // 4: interface style.
    {
        QVBoxLayout* page =
            NewPage(Notebook,
                    QStringLiteral("Choose the look of the program. The style can be changed later "
                                   "from the list on the toolbar."));
        static const char* const names[6] = {"rbIfFlatBlue",        "rbIfFlatDark",
                                             "rbIfModernBlue",      "rbIfClassic",
                                             "rbIfClassicColorful", "rbIfClassicFlat"};
        auto* buttons = new QVBoxLayout;
        for (int i = 0; i < 6; ++i) {
            StyleButtons[i] =
                new QRadioButton(QLatin1String(StyleCaptions[i]), Notebook->widget(4));
            StyleButtons[i]->setObjectName(QLatin1String(names[i]));
            buttons->addWidget(StyleButtons[i]);
            // A change of style raises toggled twice, once for the button that goes off and once
            // for the one that comes on; only the second redraws the preview.
            connect(StyleButtons[i], &QRadioButton::toggled, this, [this](bool On) {
                if (On)
                    StyleChanged();
            });
        }
        buttons->addStretch();
        // What the checked style looks like: the main window in its colours.
        imgStylePreview = new QLabel(Notebook->widget(4));
        imgStylePreview->setObjectName(QStringLiteral("imgStylePreview"));
        imgStylePreview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // The same size StyleChanged asks the preview picture for, so it is shown without scaling.
        imgStylePreview->setFixedSize(StylePreviewSize);
        auto* row = new QHBoxLayout;
        row->addLayout(buttons);
        row->addSpacing(12);
        row->addWidget(imgStylePreview);
        row->addStretch();
        page->addLayout(row);
        page->addStretch();
        // Must come after imgStylePreview is made: checking the button calls StyleChanged at once,
        // and that sets the label's picture. It is also the choice that stands when the stored
        // style matches none of the six.
        StyleButtons[0]->setChecked(true);
    }
    // 5: PHP.
    {
        QVBoxLayout* page = NewPage(
            Notebook,
            QStringLiteral("Locate the PHP interpreter (php). It checks the syntax of your "
                           "scripts and runs them for the preview. If PHP is not installed, "
                           "<a href=\"php\">download it</a> first."),
            &text);
        links << text;
        QWidget* host = Notebook->widget(5);
        edPhpExe = new QLineEdit(host);
        edPhpExe->setObjectName(QStringLiteral("edPhpExe"));
        btnBrowsePhp = new QPushButton(QStringLiteral("Browse..."), host);
        btnBrowsePhp->setObjectName(QStringLiteral("btnBrowsePhp"));
        auto* row = new QHBoxLayout;
        row->addWidget(edPhpExe, 1);
        row->addWidget(btnBrowsePhp);
        page->addLayout(row);
        page->addWidget(NoteLabel(QStringLiteral("The interpreter found on the search path is "
                                                 "offered. Leave the field empty if you do not "
                                                 "work with PHP."),
                                  host));
        page->addStretch();
        connect(btnBrowsePhp, &QPushButton::clicked, this, [this] {
            // An empty name means the choice was cancelled, and the path already in the field
            // stays. The callback is looked up at the click, so one assigned after construction is
            // the one used.
            const QString file = OnBrowseProgram ? OnBrowseProgram(edPhpExe->text()) : QString();
            if (!file.isEmpty())
                edPhpExe->setText(file);
        });
    }
    // 6: web server.
    {
        QVBoxLayout* page = NewPage(
            Notebook,
            QStringLiteral("If you run a local web server, give its document root and the "
                           "address it is served at: PHP pages are then previewed through it. "
                           "Leave the folder empty to skip this step and click "
                           "<a href=\"next\">next</a>."),
            &text);
        links << text;
        QWidget* host = Notebook->widget(6);
        edWebServerRoot = new QLineEdit(host);
        edWebServerRoot->setObjectName(QStringLiteral("edWebServerRoot"));
        edWebServerURL = new QLineEdit(host);
        edWebServerURL->setObjectName(QStringLiteral("edWebServerURL"));
        btnBrowseDIR = new QPushButton(QStringLiteral("Browse..."), host);
        btnBrowseDIR->setObjectName(QStringLiteral("btnBrowseDIR"));
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("Web server root folder:"), host), 0, 0);
        grid->addWidget(edWebServerRoot, 0, 1);
        grid->addWidget(btnBrowseDIR, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Web server address:"), host), 1, 0);
        grid->addWidget(edWebServerURL, 1, 1, 1, 2);
        page->addLayout(grid);
        lbServerFound = NoteLabel(QString(), host);
        lbServerFound->setObjectName(QStringLiteral("lbServerFound"));
        page->addWidget(lbServerFound);
        page->addStretch();
        connect(btnBrowseDIR, &QPushButton::clicked, this, [this] {
            // The callback gets the current folder as its starting point and writes the chosen one
            // back into the same variable; the field changes only when it returns true.
            QString folder = edWebServerRoot->text();
            if (OnBrowseFolder && OnBrowseFolder(folder))
                edWebServerRoot->setText(folder);
        });
    }
    // 7: finish.
    {
        QVBoxLayout* page = NewPage(
            Notebook, QStringLiteral("<p>The program is set up. Click Finish to start working.</p>"
                                     "<p>Thank you for choosing %1!</p>")
                          .arg(QStringLiteral("Corvel PHP")));
        page->addStretch();
    }
    for (QLabel* l : std::as_const(links))
        connect(l, &QLabel::linkActivated, this, &TfmWelcome::LinkActivated);

    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Enter presses this button where no control takes the key itself. ShowPage renames it to
    // Finish on the last page, and NextClick then ends the wizard.
    btnNext->setDefault(true);
    btnSkip = new QPushButton(QStringLiteral("Skip"), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    connect(btnBack, &QPushButton::clicked, this, &TfmWelcome::BackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfmWelcome::NextClick);
    // Rejecting closes the dialog without going through Finish, the one place that writes the
    // settings, so nothing the user entered is kept.
    connect(btnSkip, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnSkip);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The steps down the left side, the one shown marked: the user sees where the wizard
    // stands and how much is left.
    pnlSteps = new QFrame(this);
    pnlSteps->setObjectName(QStringLiteral("pnlSteps"));
    pnlSteps->setFixedWidth(170);
    // Without this the panel would not paint its own Window colour, and the white step texts would
    // stand on the dialog's background.
    pnlSteps->setAutoFillBackground(true);
    {
        QPalette pal = pnlSteps->palette();
        // A factor of 140 divides the colour's brightness by 1.4, for example 210 becomes 150,
        // which gives the white text more contrast on a light highlight colour.
        const QColor back = pal.color(QPalette::Highlight).darker(140);
        pal.setColor(QPalette::Window, back);
        pal.setColor(QPalette::WindowText, Qt::white);
        pnlSteps->setPalette(pal);
    }
    auto* stepList = new QVBoxLayout(pnlSteps);
    stepList->setContentsMargins(14, 18, 10, 14);
    stepList->setSpacing(10);
    auto* product = new QLabel(QStringLiteral("Corvel PHP"), pnlSteps);
    QFont productFont = product->font();
    productFont.setPointSizeF(productFont.pointSizeF() * 1.3);
    productFont.setBold(true);
    product->setFont(productFont);
    stepList->addWidget(product);
    stepList->addSpacing(8);
    // One label per page, at the page's index. They stay empty until the layouts are known, since
    // the numbers in the captions depend on PageShown.
    for (int i = 0; i < PageCount; ++i) {
        auto* step = new QLabel(pnlSteps);
        step->setObjectName(QStringLiteral("lbStep%1").arg(i));
        step->setWordWrap(true);
        FStepLabels << step;
        stepList->addWidget(step);
    }
    stepList->addStretch();
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 14, 16, 0);
    content->addWidget(lbTitle);
    content->addSpacing(6);
    content->addWidget(Notebook, 1);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(pnlSteps);
    body->addLayout(content, 1);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(12, 0, 12, 12);
    footer->addWidget(line);
    footer->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    layout->addLayout(footer);
    // The stacked widget's size hint covers its largest page, so one fixed size serves them all.
    // The larger value wins in each direction: a hint of 600 by 500 gives a window of 680 by 500.
    setFixedSize(sizeHint().expandedTo(QSize(680, 440)));

    // The layouts of the layouts folder. With no named layout there is nothing to choose: the
    // page is left out.
    cbxLayouts->addItems(LayoutNames(LayoutsFolder()));
    // A layout called exactly "Normal" is preselected when there is one; else the choice falls on
    // entry 0, which LayoutNames always fills with "Default". Finish copies files only for an
    // index above 0, so a preselected "Normal" is applied even if the user never opens the list.
    const int normal = cbxLayouts->findText(QStringLiteral("Normal"));
    cbxLayouts->setCurrentIndex(normal >= 0 ? normal : 0);
    cbxLayouts->setEnabled(cbxLayouts->count() > 1);
    LayoutChanged();

    // The page titles from the message catalogue, with the step numbers of the pages shown.
    FTitles << strPageWelcome;
    const QString* steps[] = {&strPageFileType, &strPageAssoc, &strPageLayout,
                              &strPageStyle,    &strPagePhp,   &strPageWebBrowser};
    for (int i = 0, step = 1; i < 6; ++i) {
        // The number goes into a copy, so the shared message text keeps its "%d". The step grows
        // only after a page that is shown: without the layout page, associations are step 2 and
        // the style page is step 3. The left-out page gets a 3 as well, but it is not reached.
        FTitles << QString(*steps[i]).replace(QStringLiteral("%d"), QString::number(step));
        if (PageShown(i + 1))
            ++step;
    }
    FTitles << strPageFinish;
    for (int i = 0, step = 1; i < PageCount; ++i) {
        QString caption = FTitles.value(i);
        // The welcome and finish pages carry no number. The counting must follow the same rule as
        // the loop above, or the list at the side and the page title would show different steps.
        if (i > 0 && i < PageCount - 1) {
            // "Step 2: Set file associations" reads "2. Set file associations" down the side.
            const qsizetype colon = caption.indexOf(QLatin1String(": "));
            caption = QStringLiteral("%1. %2").arg(step).arg(colon < 0 ? caption
                                                                       : caption.mid(colon + 2));
        }
        FStepLabels[i]->setText(caption);
        FStepLabels[i]->setVisible(PageShown(i));
        if (PageShown(i) && i > 0 && i < PageCount - 1)
            ++step;
    }
    StyleChanged();

    // Default behaviour of the four callbacks. Each is tested before it is called, so an empty one
    // just turns its action off.
    OnBeep = [] { QApplication::beep(); };
    OnBrowseProgram = [this](const QString& Current) {
        const QFileInfo current(Current);
        return QFileDialog::getOpenFileName(this, QStringLiteral("Browse"),
                                            current.isFile() ? current.absoluteFilePath()
                                                             : QString(),
                                            QStringLiteral("All Files (*)"));
    };
    OnBrowseFolder = [](QString& Folder) {
        return BrowseForFolder(Folder, strSelectWWWRoot, true);
    };
    OnOpenLink = [](const QUrl& Address) { OpenDesktopUrl(Address); };
    ShowPage(0);
}

// "Default" always comes first, even with no folder, and Finish relies on index 0 meaning "leave
// the layout as it is". Other names need both a picture and a toolbars file: with Default.png,
// Normal.png, Normal.lay and Wide.png the result is Default, Normal. Default.png is passed over in
// any letter case so that the entry does not appear twice.
QStringList TfmWelcome::LayoutNames(const QString& Folder) {
    QStringList names{QStringLiteral("Default")};
    if (Folder.isEmpty())
        return names;
    const QDir dir(Folder);
    for (const QFileInfo& picture :
         dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        // Only the last suffix is cut, so a layout name may hold dots: "My.Wide.png" gives
        // "My.Wide".
        const QString name = picture.completeBaseName();
        if (name.compare(QLatin1String("default"), Qt::CaseInsensitive) != 0 &&
            QFileInfo(dir.filePath(name + QStringLiteral(".lay"))).isFile())
            names << name;
    }
    return names;
}

QString TfmWelcome::SmallToolbarIcons(const QString& Layout) {
    // The whole line has to match, so "LargeIcons=10" is left alone. An optional carriage return
    // is captured and put back by \1, which keeps the line ends of a file written with CR LF.
    static const QRegularExpression largeIcons(QStringLiteral("^LargeIcons=1(\\r?)$"),
                                               QRegularExpression::MultilineOption);
    QString text = Layout;
    return text.replace(largeIcons, QStringLiteral("LargeIcons=0\\1"));
}

void TfmWelcome::showEvent(QShowEvent* Event) {
    // A dialog can be shown more than once. Loading the settings again would overwrite what the
    // user has entered, so it happens on the first show only.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(Event);
}

// Puts the stored settings into the controls, the reverse of Finish. The associations are loaded
// before FlagNeedAssoc is cleared, so that only changes made by the user count.
void TfmWelcome::FormShow() {
    lbTitle->clear();
    cbxDocType->setCurrentText(AppSettings.DocType);
    const QStringList& mappings = Environment().FolderMappings;
    // The list a first start has on its own is no choice of the user's.
    const bool ownMapping =
        !mappings.isEmpty() && !(mappings.size() == 1 && mappings.first() == gsFolderMappings);
    if (ownMapping) {
        // Only the first mapping is offered. It is split at its first equals sign: "/srv/www=X"
        // gives the folder "/srv/www" and the address "X"; without the sign the whole text is the
        // folder and the address stays empty. Finish joins the two fields in the same form.
        const QString first = mappings.first();
        const qsizetype eq = first.indexOf(u'=');
        edWebServerRoot->setText(eq < 0 ? first : first.left(eq));
        edWebServerURL->setText(eq < 0 ? QString() : first.mid(eq + 1));
    } else {
        // Without a mapping of the user's the fields stay empty, unless a web server answers
        // at the usual address: then it and its usual folder are offered.
        ProbeWebServer();
    }
    // Without a stored interpreter the one on the PATH is offered.
    edPhpExe->setText(AppSettings.PHPExe.isEmpty()
                          ? QStandardPaths::findExecutable(QStringLiteral("php"))
                          : AppSettings.PHPExe);
    {
        // Each row joins the list as it is constructed, so setting its check mark would raise
        // itemChanged and look like a change by the user.
        const QSignalBlocker block(lvAssoc);
        lvAssoc->clear();
        for (const TAssociationItem& item : AssociationItemsFromSettings()) {
            auto* row = new QListWidgetItem(item.Extension, lvAssoc);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // From here on Finish applies the associations only if a check mark changes or an extension is
    // added.
    FlagNeedAssoc = false;
    // A stored number that is not in StyleCodes checks nothing here, so the first style stays
    // chosen and Finish will store its code.
    for (int i = 0; i < 6; ++i)
        if (StyleCodes[i] == AppSettings.UIStyle2)
            StyleButtons[i]->setChecked(true);
}

int TfmWelcome::CurrentPage() const {
    return Notebook->currentIndex();
}

// Out-of-range numbers are brought to the first or last page. PageShown is not asked: passing over
// a left-out page is the job of NextClick and BackClick, and a direct call with its number would
// show it.
void TfmWelcome::ShowPage(int Page) {
    Page = std::clamp(Page, 0, PageCount - 1);
    Notebook->setCurrentIndex(Page);
    lbTitle->setText(Page == 0 ? QString() : FTitles.value(Page));
    btnBack->setEnabled(Page > 0);
    btnNext->setText(Page == PageCount - 1 ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    // On the last page there is nothing left to skip: Finish or Back.
    btnSkip->setVisible(Page != PageCount - 1);
    for (int i = 0; i < FStepLabels.size(); ++i) {
        QFont font = FStepLabels[i]->font();
        font.setBold(i == Page);
        FStepLabels[i]->setFont(font);
        QPalette pal = FStepLabels[i]->palette();
        QColor text = Qt::white;
        text.setAlphaF(i == Page ? 1.0 : 0.65);
        pal.setColor(QPalette::WindowText, text);
        FStepLabels[i]->setPalette(pal);
    }
}

// Depends on the list of layouts being filled already. The list does not change after the
// constructor, so the step numbers worked out there stay right.
bool TfmWelcome::PageShown(int Page) const {
    return Page != LayoutPage || cbxLayouts->count() > 1;
}

void TfmWelcome::NextClick() {
    if (CurrentPage() == PageCount - 1) {
        Finish();
        return;
    }
    // Goes on to the next page that is shown, and the last page ends the search in any case. With
    // a single layout, Next leads from the associations, page 2, straight to the style, page 4.
    int page = CurrentPage() + 1;
    while (page < PageCount - 1 && !PageShown(page))
        ++page;
    ShowPage(page);
}

void TfmWelcome::BackClick() {
    // On the welcome page this gives -1 and nothing happens; otherwise the search runs down past
    // left-out pages and ends at page 0 at the latest.
    int page = CurrentPage() - 1;
    while (page > 0 && !PageShown(page))
        --page;
    if (page >= 0)
        ShowPage(page);
}

// The words compared here are the href values in the page texts of the constructor, not real
// addresses; the two must be changed together. An unknown word is ignored.
void TfmWelcome::LinkActivated(const QString& Link) {
    if (Link == QLatin1String("next"))
        NextClick();
    else if (Link == QLatin1String("cancel"))
        reject();
    else if (Link == QLatin1String("add"))
        AddAssociation();
    else if (Link == QLatin1String("php") && OnOpenLink)
        OnOpenLink(ProductHelpPage(TGuidePage::WebServer)); // installing PHP is told there
}

void TfmWelcome::AddAssociation() {
    const QString ext = edFileAssoc->text();
    if (IsValidFileName(ext)) {
        // The row is made without a list and checked before it is added, so no itemChanged is
        // raised and the flag has to be set by hand. A text that is refused stays in the field,
        // where it can be corrected, and the focus returns there in both cases.
        auto* row = new QListWidgetItem(ext.toUpper());
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
        lvAssoc->addItem(row);
        FlagNeedAssoc = true;
        edFileAssoc->clear();
    } else if (OnBeep) {
        OnBeep();
    }
    edFileAssoc->setFocus();
}

void TfmWelcome::SetAllAssociations(bool Checked) {
    // Each row whose state really changes raises itemChanged, which sets FlagNeedAssoc; if every
    // row already has the wanted state, the flag stays as it is.
    for (int i = 0; i < lvAssoc->count(); ++i)
        lvAssoc->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TfmWelcome::LayoutChanged() {
    // The name is joined on directly, so LayoutsFolder() has to end with a separator. A layout
    // without a readable picture clears the preview, so the picture of the layout chosen before
    // does not stay. The proportions are kept: 1600 by 1200 is drawn as 240 by 180 in the 320 by
    // 180 frame.
    const QString picture = LayoutsFolder() + cbxLayouts->currentText() + QStringLiteral(".png");
    const QPixmap pixmap =
        !LayoutsFolder().isEmpty() && QFileInfo(picture).isFile() ? QPixmap(picture) : QPixmap();
    imgPreview->setPixmap(pixmap.isNull()
                              ? QPixmap()
                              : pixmap.scaled(imgPreview->minimumSize(), Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation));
}

// Returns at once; the result arrives later in the finished handler, and the user can go on
// through the pages meanwhile. The network manager is a child of the wizard and goes away with it.
void TfmWelcome::ProbeWebServer() {
    lbServerFound->setText(
        QStringLiteral("Looking for a web server at %1...").arg(DefaultServerURL.toHtmlEscaped()));
    auto* net = new QNetworkAccessManager(this);
    // Any HTTP status counts as a server below, so an error page sent by a proxy would pass for an
    // answer from the address itself.
    net->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(DefaultServerURL)};
    // With no answer the request is given up after three seconds, finished is raised without a
    // status code, and the note says that no server was found.
    request.setTransferTimeout(3000);
    // A redirect is already an answer; following it could lead to a different server and wait on
    // that one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = net->head(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still raising its signal here, so it is deleted later from the event loop
        // and not on the spot.
        reply->deleteLater();
        // Any answer in HTTP is a server, "404 Not Found" for the root included.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // The user may have typed into the fields while the request was running, so they are
        // filled only if both are still empty. The usual folder is offered only when it exists;
        // the address is offered without it.
        if (answered && edWebServerRoot->text().isEmpty() && edWebServerURL->text().isEmpty()) {
            edWebServerURL->setText(DefaultServerURL);
            if (QFileInfo(DefaultServerRoot).isDir())
                edWebServerRoot->setText(DefaultServerRoot);
        }
        lbServerFound->setText(
            answered ? QStringLiteral("A web server answers at %1.")
                           .arg(DefaultServerURL.toHtmlEscaped())
                     : QStringLiteral("No web server answers at %1. Without one, PHP pages are "
                                      "previewed through the built-in web server.")
                           .arg(DefaultServerURL.toHtmlEscaped()));
        // Set before the signal, so that whoever receives it already finds the flag true and the
        // fields filled.
        FServerProbed = true;
        emit ServerProbed(answered);
    });
}

void TfmWelcome::StyleChanged() {
    for (int i = 0; i < 6; ++i)
        if (StyleButtons[i]->isChecked())
            imgStylePreview->setPixmap(
                TLarkwellStyleManager::StylePreview(StyleCodes[i], StylePreviewSize));
}

// The single place where the choices take effect. A problem with the layout files does not stop
// it: the remaining settings are still stored and the dialog is accepted.
void TfmWelcome::Finish() {
    if (FlagNeedAssoc) {
        QList<TAssociationItem> items;
        for (int i = 0; i < lvAssoc->count(); ++i)
            items.append({lvAssoc->item(i)->text(), lvAssoc->item(i)->checkState() == Qt::Checked});
        ApplyFileAssociations(items);
    }
    AppSettings.DocType = cbxDocType->currentText();
    // An empty folder means the web server step was skipped, and an address entered without one is
    // dropped.
    const QString root = edWebServerRoot->text();
    if (!root.isEmpty()) {
        const QString mapping = root + u'=' + edWebServerURL->text();
        QStringList& mappings = Environment().FolderMappings;
        // The folder and address are compared as one text, so finishing again with the same pair
        // adds nothing. A pair that differs in either part is added after the existing ones, which
        // stay.
        if (!mappings.contains(mapping)) {
            mappings.append(mapping);
            Environment().SetListRead(TEnvironment::slFolderMappings);
        }
    }
    AppSettings.PHPExe = edPhpExe->text();
    // A preview folder chosen earlier is kept. Otherwise an existing root such as "/srv/www" gives
    // "/srv/www/TempForPreview"; only the path is stored here.
    if (AppSettings.TempDir.isEmpty() && !root.isEmpty() && QFileInfo(root).isDir())
        AppSettings.TempDir = IncludeTrailingSlash(root) + QStringLiteral("TempForPreview");

    // A layout other than the default becomes the default pair of the layouts folder.
    if (cbxLayouts->currentIndex() > 0 && !LayoutsFolder().isEmpty()) {
        const QString base = LayoutsFolder() + cbxLayouts->currentText();
        QByteArray lay, lmd;
        QString error;
        // Both files are read before anything is written. If either is missing or empty, the
        // default pair stays as it is.
        if (ReadRegularFile(base + QStringLiteral(".lay"), lay, error) == TFileStatus::Regular &&
            ReadRegularFile(base + QStringLiteral(".lmd"), lmd, error) == TFileStatus::Regular &&
            !lay.isEmpty() && !lmd.isEmpty()) {
            // At 144 dots per inch "LargeIcons=1" becomes "LargeIcons=0" in the copy written as
            // default; at 96 the text is copied unchanged. The chosen layout's own file is not
            // altered.
            if (ScreenPixelsPerInch > 120)
                lay = SmallToolbarIcons(QString::fromUtf8(lay)).toUtf8();
            const QString defaultLay = LayoutsFolder() + QStringLiteral("Default.lay");
            const QString defaultLmd = LayoutsFolder() + QStringLiteral("Default.lmd");
            // The two files are one layout: when the second cannot be written the first is
            // put back as it was.
            QByteArray oldLay;
            // Remembers whether there was a Default.lay at all: on a failure an old one is written
            // back, while one that did not exist before is removed again.
            const bool hadLay = ReadRegularFile(defaultLay, oldLay, error) == TFileStatus::Regular;
            // If the first write fails, the second is not tried, so a new panels file never ends
            // up beside old toolbars.
            if (WriteFileAtomic(defaultLay, lay, false, error) &&
                !WriteFileAtomic(defaultLmd, lmd, false, error)) {
                // Logged before the old file is put back, because that write uses the same error
                // variable and could replace the reason.
                qWarning("%s", qPrintable(error));
                if (hadLay)
                    WriteFileAtomic(defaultLay, oldLay, false, error);
                else
                    QFile::remove(defaultLay);
            }
        }
    }
    for (int i = 0; i < 6; ++i)
        if (StyleButtons[i]->isChecked())
            AppSettings.UIStyle2 = StyleCodes[i];
    accept();
}

bool ShowWelcomeWizard(QWidget* Parent) {
    // Blocks until the dialog closes. True means Finish has run; Skip, Escape and closing the
    // window give false, with the settings left as they were.
    TfmWelcome wizard(Parent);
    return wizard.exec() == QDialog::Accepted;
}
