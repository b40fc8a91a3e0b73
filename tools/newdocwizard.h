#pragma once
// The New HTML Page and New Style Sheet wizards: one dialog ("Create HTML Page") that builds an
// empty page skeleton (title, doctype, character set, description and keywords, a style block)
// or a basic style sheet (body colours, font and size, margin, link rules) from a few choices,
// and shows a sample page with them in a browser view as they change. The doctypes and
// encodings are those of "data/misc.ini" beside the program, the fonts the favourite lists of
// "cssfonts.ini" in the settings folder.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWebEngineView;

class TfmNewDocument : public QDialog {
    Q_OBJECT
public:
    // IsHTML: the page wizard, else the style-sheet wizard. The lists are filled and the texts
    // generated at once; WithPreview makes the browser view of the sample (the program always
    // has one; tests of the generated texts go without the engine).
    explicit TfmNewDocument(bool IsHTML, QWidget* Parent = nullptr, bool WithPreview = true);
    ~TfmNewDocument() override;

    // Fills FStyleSheet from the Style and Layout tabs.
    void GenerateCss();
    // Fills FBody from the General tab and FStyleSheet.
    void GenerateBody();
    // Shows the sample page (PreviewHtml) in the browser view.
    void DoPreview();
    // The three in that order: the answer to every change of a field.
    void Change();
    // FBody with the sample text after its first "<body>", as the preview shows it.
    QString PreviewHtml() const;

    // The result: the generated style sheet, the generated page, the mode, and the web-font
    // import rule chosen in the font dialog ("@import url(...);", empty when none).
    QString FStyleSheet;
    QString FBody;
    bool FIsHTML = true;
    QString FFontCode;

    QLabel* lbHeader;
    QTabWidget* PageControl;
    // General (page wizard only).
    QWidget* tsGeneral;
    QLineEdit* edTitle;
    QComboBox* cbxEncoding;
    QComboBox* cbxDoctype;
    QCheckBox* cbStyle;
    QCheckBox* cbMeta;
    // Style: the swatches (no colour: "Default"), each with its reset button.
    QLabel* pnlBgColor;
    QLabel* pnlTextColor;
    QLabel* pnlLinkColor;
    QLabel* pnlVlinkColor;
    QLabel* pnlAlinkColor;
    QComboBox* cbxFont;
    QPushButton* btnFont;
    QComboBox* cbxFontSize;
    QCheckBox* cbUnderlineLinks;
    QCheckBox* cbUnderlineHover;
    // Layout: the page margin in pixels, 0 to 100 or blank.
    QSpinBox* edMargin;
    QWebEngineView* Preview = nullptr;
    QPushButton* btnOK;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* CreateGeneralPage();
    QWidget* CreateStylePage();
    QWidget* CreateLayoutPage();
    QLabel* CreateSwatch(QWidget* Page, const QString& Name, class QGridLayout* Grid, int Row,
                         const QString& Caption);
    void LoadLists();
    void ChooseFont();
    void btnOKClick();

    QStringList FDoctypes;  // the declarations, by list index (0: none)
    QStringList FEncodings; // the charset names, by list index (0: none)
    bool FLoading = true;
};

// The wizards as the commands run them, modal over the main window: true with the generated page
// (or style sheet) on OK, false on Cancel.
bool ExecNewHTMLDocument(QString& Text);
bool ExecNewCSSDocument(QString& Text);
// Whether those wizards make their browser view (true; a test program without the browser
// engine sets false).
bool& NewDocumentPreviewEnabled();
