/*
 * Runs the modal wizard that writes the text of a new HTML page or style sheet from a form of
 * fields. A change to a field ends in Change, which rebuilds the style sheet, then the page that
 * embeds it, then the preview, so the order of these steps matters. While FLoading is set Change
 * does nothing; the constructor clears it once the tabs are built and their lists filled. Both
 * kinds of document use the same dialog and the same generators, and after OK the caller takes
 * either FBody or FStyleSheet.
 */
#include "tools/newdocwizard.h"

#include "commands/authoring.h"
#include "commands/cssfonts.h"
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The margin field: 0 to 100, or blank (no margin rule), which is its value -1.
class TMarginSpinEdit : public QSpinBox {
public:
    explicit TMarginSpinEdit(QWidget* Parent) : QSpinBox(Parent) {
        setRange(-1, 100);
        setValue(-1);
    }

protected:
    // QSpinBox regards an empty field as unfinished input and would put the old number back when
    // the field is left. Accepting blank text here lets it stay blank.
    QValidator::State validate(QString& Input, int& Pos) const override {
        if (Input.trimmed().isEmpty())
            return QValidator::Acceptable;
        return QSpinBox::validate(Input, Pos);
    }
    // This and textFromValue must mirror each other: blank becomes -1 and -1 is shown as blank,
    // while 0 stays "0" and means a real margin of zero.
    int valueFromText(const QString& Text) const override {
        return Text.trimmed().isEmpty() ? -1 : QSpinBox::valueFromText(Text);
    }
    QString textFromValue(int Value) const override {
        return Value < 0 ? QString() : QSpinBox::textFromValue(Value);
    }
};

// The colour of a swatch as CSS ("#RRGGBB"), empty for none.
QString SwatchCss(const QWidget* Panel) {
    // GenerateCss takes the empty string as "not chosen" and writes no declaration for it, so
    // ColorNone must not come out as a colour.
    const TEasyColor color = GetColorPanelColor(Panel);
    return color == TEasyColor(ColorNone) ? QString() : ColorToHexText(color);
}

// The names and values of a section of "data/misc.ini", in file order.
void ReadMiscSection(const QString& Section, QStringList& Names, QStringList& Values) {
    // Names and Values are appended to, not cleared: LoadLists relies on this to keep the empty
    // value it puts in front.
    QStringList lines;
    try {
        const TMemDataFile data(ProgramFolder() + QStringLiteral("data/misc.ini"));
        data.ReadSectionValues(Section, lines);
    } catch (const EProgramError&) {
        // An unreadable list offers "<none>" alone, as a missing one.
        return;
    }
    for (const QString& line : std::as_const(lines)) {
        // The first "=" splits the line, so a value may hold more of them: "a=b=c" gives the name
        // "a" and the value "b=c". A line without "=" or with nothing before it is skipped. Name
        // and value are added together, which keeps the two lists aligned.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        Names << line.left(eq);
        Values << line.mid(eq + 1);
    }
}

// The empty strings part the pixel, point and keyword sizes in the drop-down list. Picking one is
// harmless, as an empty size writes no declaration. The list is built once and returned by
// reference.
const QStringList& FontSizes() {
    static const QStringList sizes = {QStringLiteral("10px"),
                                      QStringLiteral("11px"),
                                      QStringLiteral("12px"),
                                      QStringLiteral("13px"),
                                      QStringLiteral("14px"),
                                      QStringLiteral("15px"),
                                      QStringLiteral("16px"),
                                      QStringLiteral("18px"),
                                      QString(),
                                      QStringLiteral("8pt"),
                                      QStringLiteral("9pt"),
                                      QStringLiteral("10pt"),
                                      QStringLiteral("11pt"),
                                      QStringLiteral("12pt"),
                                      QStringLiteral("14pt"),
                                      QStringLiteral("16pt"),
                                      QString(),
                                      QStringLiteral("xx-small"),
                                      QStringLiteral("x-small"),
                                      QStringLiteral("small"),
                                      QStringLiteral("medium"),
                                      QStringLiteral("large"),
                                      QStringLiteral("x-large"),
                                      QStringLiteral("xx-large"),
                                      QString(),
                                      QStringLiteral("larger"),
                                      QStringLiteral("smaller")};
    return sizes;
}

} // namespace

// All the tabs are built for a style sheet too, because GenerateBody reads the General fields in
// both modes; that tab is merely hidden later.
TfmNewDocument::TfmNewDocument(bool IsHTML, QWidget* Parent, bool WithPreview)
    : QDialog(Parent), FIsHTML(IsHTML) {
    setObjectName(QStringLiteral("fmNewDocument"));
    setWindowTitle(QStringLiteral("Create HTML Page"));
    auto* layout = new QVBoxLayout(this);

    lbHeader = new QLabel(this);
    lbHeader->setObjectName(QStringLiteral("lbHeader"));
    lbHeader->setTextFormat(Qt::RichText);
    lbHeader->setWordWrap(true);
    lbHeader->setText(
        IsHTML ? QStringLiteral("This wizard allows you to create <B>empty HTML page</B> "
                                "structure. <BR>This is a <B>good starting point</B> for creating "
                                "HTML page.")
               : QStringLiteral("This wizard allows you to create a <B>basic style sheet</B> in "
                                "a couple of clicks. <BR>This is a <B>good starting point</B> for "
                                "learning CSS or deriving a more complex style sheet."));
    layout->addWidget(lbHeader);

    auto* split = new QSplitter(Qt::Horizontal, this);
    PageControl = new QTabWidget(split);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsGeneral = CreateGeneralPage();
    PageControl->addTab(tsGeneral, QStringLiteral("General"));
    PageControl->addTab(CreateStylePage(), QStringLiteral("Style"));
    PageControl->addTab(CreateLayoutPage(), QStringLiteral("Layout"));
    split->addWidget(PageControl);
    // Without a preview the splitter holds the tabs alone and no web view is created.
    if (WithPreview) {
        Preview = new QWebEngineView(split);
        Preview->setObjectName(QStringLiteral("Preview"));
        // The sample is the person's own page: nothing in it needs to run.
        Preview->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        Preview->setMinimumSize(260, 200);
        split->addWidget(Preview);
        split->setStretchFactor(1, 1);
    }
    layout->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    // OK goes through btnOKClick instead of straight to accept, so that the texts are built from
    // the final state of the fields before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOKClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The General tab belongs to the page wizard only.
    PageControl->setTabVisible(0, IsHTML);
    // A style sheet starts on the Style tab, since index 0 is hidden for it.
    PageControl->setCurrentIndex(IsHTML ? 0 : 1);
    resize(820, 460);

    // Filling the lists sets off the fields' signals, which FLoading must still hold back. The
    // single Change after it is cleared builds both texts and the first preview, so they exist
    // even if the person touches nothing.
    LoadLists();
    FLoading = false;
    Change();
    if (IsHTML)
        edTitle->setFocus();
}

TfmNewDocument::~TfmNewDocument() = default;

QWidget* TfmNewDocument::CreateGeneralPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    edTitle = new QLineEdit(page);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    form->addRow(QStringLiteral("&Title:"), edTitle);
    // The encoding and doctype boxes stay empty here; LoadLists fills them after all the tabs
    // exist.
    cbxEncoding = new QComboBox(page);
    cbxEncoding->setObjectName(QStringLiteral("cbxEncoding"));
    form->addRow(QStringLiteral("&Encoding:"), cbxEncoding);
    cbxDoctype = new QComboBox(page);
    cbxDoctype->setObjectName(QStringLiteral("cbxDoctype"));
    form->addRow(QStringLiteral("&DOCTYPE:"), cbxDoctype);
    cbStyle = new QCheckBox(QStringLiteral("Insert &STYLE block"), page);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    form->addRow(cbStyle);
    cbMeta = new QCheckBox(QStringLiteral("Insert &META Description and Keywords tags"), page);
    cbMeta->setObjectName(QStringLiteral("cbMeta"));
    form->addRow(cbMeta);

    // Adding the first item to an empty combo box already signals an index change, so these
    // connections count on FLoading while the lists are filled.
    connect(edTitle, &QLineEdit::textChanged, this, [this] { Change(); });
    connect(cbxEncoding, &QComboBox::currentIndexChanged, this, [this] { Change(); });
    connect(cbxDoctype, &QComboBox::currentIndexChanged, this, [this] { Change(); });
    connect(cbStyle, &QCheckBox::toggled, this, [this] { Change(); });
    connect(cbMeta, &QCheckBox::toggled, this, [this] { Change(); });
    return page;
}

QLabel* TfmNewDocument::CreateSwatch(QWidget* Page, const QString& Name, QGridLayout* Grid, int Row,
                                     const QString& Caption) {
    // A plain swatch: the rules take six-digit colours, without transparency.
    auto* panel = new QLabel(Page);
    panel->setObjectName(Name);
    panel->setFrameShape(QFrame::Box);
    panel->setMinimumSize(80, 22);
    panel->setAlignment(Qt::AlignCenter);
    panel->setCursor(Qt::PointingHandCursor);
    // A label has no click signal. The filter sends its mouse events to eventFilter, which has its
    // own list of swatches: a new swatch must be added there as well to react to clicks.
    panel->installEventFilter(this);
    auto* reset = new QPushButton(QStringLiteral("Default"), Page);
    // The first three letters of the name are replaced: "pnlBgColor" gets the button
    // "btnDefBgColor".
    reset->setObjectName(QStringLiteral("btnDef") + Name.mid(3));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one instead of OK.
    reset->setAutoDefault(false);
    Grid->addWidget(new QLabel(Caption, Page), Row, 0);
    Grid->addWidget(panel, Row, 1);
    Grid->addWidget(reset, Row, 2);
    SetColorPanel(panel, TEasyColor(ColorNone));
    // A new swatch colour reaches the dialog through no connected signal, so Change is called by
    // hand here, as eventFilter does after a pick.
    connect(reset, &QPushButton::clicked, this, [this, panel] {
        SetColorPanel(panel, TEasyColor(ColorNone));
        Change();
    });
    return panel;
}

QWidget* TfmNewDocument::CreateStylePage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    pnlBgColor =
        CreateSwatch(page, QStringLiteral("pnlBgColor"), grid, 0, QStringLiteral("Background:"));
    pnlTextColor =
        CreateSwatch(page, QStringLiteral("pnlTextColor"), grid, 1, QStringLiteral("Text:"));
    pnlLinkColor =
        CreateSwatch(page, QStringLiteral("pnlLinkColor"), grid, 2, QStringLiteral("Links:"));
    pnlVlinkColor = CreateSwatch(page, QStringLiteral("pnlVlinkColor"), grid, 3,
                                 QStringLiteral("Visited links:"));
    pnlAlinkColor = CreateSwatch(page, QStringLiteral("pnlAlinkColor"), grid, 4,
                                 QStringLiteral("Mouse over links:"));

    cbxFont = new QComboBox(page);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    // The box is editable because the list holds only favourites: a font list typed by hand or set
    // by ChooseFont goes into the rule just the same.
    cbxFont->setEditable(true);
    cbxFont->setMinimumContentsLength(16);
    // The width follows the 16 characters set above, not the longest entry, so a long font list
    // does not widen the tab.
    cbxFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnFont = new QPushButton(QStringLiteral("..."), page);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    btnFont->setAutoDefault(false);
    btnFont->setFixedWidth(32);
    grid->addWidget(new QLabel(QStringLiteral("Font:"), page), 5, 0);
    grid->addWidget(cbxFont, 5, 1);
    grid->addWidget(btnFont, 5, 2);

    cbxFontSize = new QComboBox(page);
    cbxFontSize->setObjectName(QStringLiteral("cbxFontSize"));
    cbxFontSize->setEditable(true);
    cbxFontSize->addItems(FontSizes());
    // Filling an empty combo box selects its first entry, which would leave every new document
    // with "10px". Clearing index and text means that no size is chosen.
    cbxFontSize->setCurrentIndex(-1);
    cbxFontSize->setEditText(QString());
    grid->addWidget(new QLabel(QStringLiteral("Font size:"), page), 6, 0);
    grid->addWidget(cbxFontSize, 6, 1);

    cbUnderlineLinks = new QCheckBox(QStringLiteral("&Underline links"), page);
    cbUnderlineLinks->setObjectName(QStringLiteral("cbUnderlineLinks"));
    // Both boxes start checked, which matches how browsers show links, so the untouched form adds
    // no link rules.
    cbUnderlineLinks->setChecked(true);
    cbUnderlineHover = new QCheckBox(QStringLiteral("U&nderline links when mouse over"), page);
    cbUnderlineHover->setObjectName(QStringLiteral("cbUnderlineHover"));
    cbUnderlineHover->setChecked(true);
    grid->addWidget(cbUnderlineLinks, 7, 0, 1, 3);
    grid->addWidget(cbUnderlineHover, 8, 0, 1, 3);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 1);

    connect(btnFont, &QPushButton::clicked, this, [this] { ChooseFont(); });
    // The edit text changes both when the person types and when an entry is picked, so this one
    // signal covers both ways.
    connect(cbxFont, &QComboBox::editTextChanged, this, [this] { Change(); });
    connect(cbxFontSize, &QComboBox::editTextChanged, this, [this] { Change(); });
    connect(cbUnderlineLinks, &QCheckBox::toggled, this, [this] { Change(); });
    connect(cbUnderlineHover, &QCheckBox::toggled, this, [this] { Change(); });
    return page;
}

QWidget* TfmNewDocument::CreateLayoutPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    edMargin = new TMarginSpinEdit(page);
    edMargin->setObjectName(QStringLiteral("edMargin"));
    edMargin->setSuffix(QString());
    form->addRow(QStringLiteral("Page &margin (px):"), edMargin);
    // Emptying the field counts as a change as well: going from 10 to blank signals -1, and the
    // margin declaration disappears.
    connect(edMargin, &QSpinBox::valueChanged, this, [this] { Change(); });
    return page;
}

void TfmNewDocument::LoadLists() {
    QStringList names;
    FDoctypes = {QString()};
    ReadMiscSection(QStringLiteral("Doctype"), names, FDoctypes);
    cbxDoctype->addItem(QStringLiteral("<none>"));
    cbxDoctype->addItems(names);
    cbxDoctype->setCurrentIndex(cbxDoctype->count() > 1 ? 1 : 0);

    names.clear();
    FEncodings = {QString()};
    ReadMiscSection(QStringLiteral("Encoding"), names, FEncodings);
    cbxEncoding->addItem(QStringLiteral("<none>"));
    cbxEncoding->addItems(names);
    cbxEncoding->setCurrentIndex(0);

    cbxFont->addItems(CssFontFavourites(SettingsFolder()));
    // As with the font size, the entry selected by the filling is taken back, or the first
    // favourite would end up in the style sheet.
    cbxFont->setCurrentIndex(-1);
    cbxFont->setEditText(QString());
    edTitle->clear();
    edMargin->setValue(-1);
}

void TfmNewDocument::GenerateCss() {
    // The format decides the line breaks around the braces. With a two-space indent and a link
    // colour, format 1 gives "a {", "  color: #0000FF;" and "}" on three lines and then an empty
    // line; format 0 puts the whole rule on one line; format 2 gives the opening brace a line of
    // its own.
    const int format = AppSettings.RuleFormat;
    const QString open = format == 0   ? QStringLiteral(" {")
                         : format == 1 ? QStringLiteral(" {\r\n")
                         : format == 2 ? QStringLiteral("\r\n{\r\n")
                                       : QStringLiteral("{");
    const QString close = format == 0                  ? QStringLiteral("}\r\n")
                          : format == 1 || format == 2 ? QStringLiteral("}\r\n\r\n")
                                                       : QStringLiteral("}");
    const QString end = format <= 0 ? QStringLiteral("; ") : QStringLiteral(";\r\n");
    const QString indent = GetIndentString();
    // Property must bring its own colon and blank, as in "color: ", because the value follows it
    // directly.
    const auto declaration = [&](const char* Property, const QString& Value) {
        return indent + QLatin1String(Property) + Value + end;
    };

    const QString background = SwatchCss(pnlBgColor);
    const QString text = SwatchCss(pnlTextColor);
    const QString link = SwatchCss(pnlLinkColor);
    const QString visited = SwatchCss(pnlVlinkColor);
    const QString hover = SwatchCss(pnlAlinkColor);
    // Trimming makes a font or size of nothing but blanks count as not set.
    const QString font = cbxFont->currentText().trimmed();
    const QString size = cbxFontSize->currentText().trimmed();
    // Only a blank field leaves the margin out; 0 is kept and becomes "0px".
    const QString margin = edMargin->value() < 0 ? QString() : QString::number(edMargin->value());
    const bool underline = cbUnderlineLinks->isChecked();
    const bool underlineHover = cbUnderlineHover->isChecked();

    QString css;
    // CSS honours an import only ahead of the other rules, so the web font comes first. A page
    // gets it as a link from GenerateBody instead.
    if (!FIsHTML && !FFontCode.isEmpty())
        css += FFontCode + CrLf + CrLf;
    // The rule is opened only when at least one declaration will go into it. A new body property
    // needs its test here as well as below.
    if (!background.isEmpty() || !text.isEmpty() || !font.isEmpty() || !size.isEmpty() ||
        !margin.isEmpty()) {
        css += QStringLiteral("body") + open;
        if (!background.isEmpty())
            css += declaration("background-color: ", background);
        if (!text.isEmpty())
            css += declaration("color: ", text);
        if (!font.isEmpty())
            css += declaration("font-family: ", font);
        if (!size.isEmpty())
            css += declaration("font-size: ", size);
        if (!margin.isEmpty())
            css += declaration("margin: ", margin + QStringLiteral("px"));
        css += close;
    }
    // An underlined link is the browser's default, so only switching it off needs a declaration.
    if (!link.isEmpty() || !underline) {
        css += QStringLiteral("a") + open;
        if (!link.isEmpty())
            css += declaration("color: ", link);
        if (!underline)
            css += declaration("text-decoration: ", QStringLiteral("none"));
        css += close;
    }
    // "a:visited" and "a:hover" weigh the same in CSS, so the later one wins. Visited must stay
    // ahead of hover, or a visited link would ignore the hover colour.
    if (!visited.isEmpty())
        css += QStringLiteral("a:visited") + open + declaration("color: ", visited) + close;
    if (!hover.isEmpty() || !(underline && underlineHover)) {
        css += QStringLiteral("a:hover") + open;
        if (!hover.isEmpty())
            css += declaration("color: ", hover);
        // Hover needs a declaration only where it differs from the plain link: "underline" when
        // just the hover box is checked, "none" when just the link box is. With both unchecked,
        // the "a" rule has already removed the underline.
        if (!underline && underlineHover)
            css += declaration("text-decoration: ", QStringLiteral("underline"));
        else if (underline && !underlineHover)
            css += declaration("text-decoration: ", QStringLiteral("none"));
        css += close;
    }
    FStyleSheet = css;
}

// FStyleSheet must be current before this runs, as it is copied into the page's head.
void TfmNewDocument::GenerateBody() {
    const int doctypeIndex = cbxDoctype->currentIndex();
    const int encodingIndex = cbxEncoding->currentIndex();
    QString doctype =
        doctypeIndex > 0 && doctypeIndex < FDoctypes.size() ? FDoctypes[doctypeIndex] : QString();
    const QString charset = encodingIndex > 0 && encodingIndex < FEncodings.size()
                                ? FEncodings[encodingIndex]
                                : QString();
    // The doctype's text alone decides the syntax: one containing "DTD XHTML 1.0" matches and the
    // empty tags end in " />", while without a doctype they end in ">".
    const bool xhtml = doctype.contains(QLatin1String(" XHTML "));
    const QString tagEnd = xhtml ? QStringLiteral(" />") : QStringLiteral(">");

    // The title is plain text: "&" and "<" typed in it are shown as typed.
    QString head =
        QStringLiteral("<title>") + edTitle->text().toHtmlEscaped() + QStringLiteral("</title>");
    if (!charset.isEmpty())
        head += CrLf +
                QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=") +
                charset + u'"' + tagEnd;
    if (cbMeta->isChecked()) {
        head += CrLf + QStringLiteral("<meta name=\"description\" content=\"\"") + tagEnd;
        head += CrLf + QStringLiteral("<meta name=\"keywords\" content=\"\"") + tagEnd;
    }
    if (!FFontCode.isEmpty())
        head += CrLf + MarkupAuthoring().FontImportToLink(FFontCode, xhtml);
    // The check box asks for a style block even when there are no rules to fill it. Rules force
    // the block even when the box is unchecked, since they would be lost otherwise.
    if (cbStyle->isChecked() || !FStyleSheet.isEmpty()) {
        head += CrLf + QStringLiteral("<style type=\"text/css\">") + CrLf;
        // An XML parser would drop rules placed inside an HTML comment, so XHTML gets a CDATA
        // section whose marks are hidden from CSS by comments. In plain HTML the comment marks are
        // skipped by CSS and hide the rules from browsers that do not know the style element.
        if (xhtml)
            head += QStringLiteral("/*<![CDATA[*/") + CrLf + FStyleSheet + CrLf +
                    QStringLiteral("/*]]>*/");
        else
            head += QStringLiteral("<!--") + CrLf + FStyleSheet + CrLf + QStringLiteral("-->");
        head += CrLf + QStringLiteral("</style>");
    }
    QString body = QStringLiteral("<html>\r\n\r\n<head>\r\n") + head + CrLf +
                   QStringLiteral("</head>\r\n\r\n<body>\r\n\r\n"
                                  "<!-- page content goes here -->\r\n\r\n"
                                  "</body>\r\n\r\n</html>");
    // A value in the data file takes up one line, so a backslash followed by "n" stands for a line
    // break in it. The replacement works on a local copy and leaves FDoctypes as it was.
    if (!doctype.isEmpty())
        body = doctype.replace(QLatin1String("\\n"), CrLf) + CrLf + CrLf + body;
    FBody = body;
}

QString TfmNewDocument::PreviewHtml() const {
    const QString site = ProductAddress(strURLGeneral).toString().toHtmlEscaped();
    const QString sample = QStringLiteral("This is sample body text.<br><br>\r\n") +
                           QStringLiteral("Please, <a href=\"") + site +
                           QStringLiteral("\" target=\"_blank\">click this link</a>.") + CrLf;
    // The sample text goes into a copy, so it never reaches the new document. The style sheet
    // wizard uses this page too, as its rules are embedded there.
    QString html = FBody;
    // This must match the tag as GenerateBody writes it: with an attribute added there, the search
    // would fail and the preview would show no sample text. The same text typed as a title is
    // escaped and does not match.
    const QString bodyTag = QStringLiteral("<body>");
    const qsizetype at = html.indexOf(bodyTag);
    if (at >= 0)
        html.insert(at + bodyTag.size(), sample);
    return html;
}

void TfmNewDocument::DoPreview() {
    if (Preview)
        Preview->setHtml(PreviewHtml());
}

void TfmNewDocument::Change() {
    if (FLoading)
        return;
    GenerateCss();
    GenerateBody();
    DoPreview();
}

void TfmNewDocument::ChooseFont() {
    // The dialog starts empty; Cancel leaves the font and its web-font import as they were.
    QString fonts;
    QString import;
    if (!MarkupAuthoring().SelectCssFontWithImport(fonts, import))
        return;
    // The import is replaced even by an empty one, so a font that needs none also removes the
    // import of the font chosen before.
    FFontCode = import;
    {
        // Setting the text would run Change through its signal, and the call below would then
        // build everything twice. That call cannot be left to the signal, which would not come
        // when only the import differs.
        const QSignalBlocker block(cbxFont);
        cbxFont->setEditText(fonts);
    }
    Change();
}

void TfmNewDocument::btnOKClick() {
    GenerateCss();
    GenerateBody();
    accept();
}

bool TfmNewDocument::eventFilter(QObject* Watched, QEvent* Event) {
    // The type is tested first because the cast to a mouse event is valid only for such events.
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        for (QLabel* panel :
             {pnlBgColor, pnlTextColor, pnlLinkColor, pnlVlinkColor, pnlAlinkColor}) {
            if (Watched == panel) {
                // No result of the picker is tested: the texts are rebuilt whether or not the
                // colour changed. Returning true ends the handling of the click here.
                PickColorForPanel(panel);
                Change();
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

namespace {

bool ExecNewDocumentWizard(bool IsHTML, QString& Text) {
    QWidget* owner = TLarkwell::MainForm();
    // The main window is the parent when there is one, otherwise whichever window is active. The
    // preview setting is read at this moment, so changing it later does not affect an open wizard.
    TfmNewDocument dialog(IsHTML, owner ? owner : QApplication::activeWindow(),
                          NewDocumentPreviewEnabled());
    // Text is left untouched on Cancel, so the caller must look at the result before using it.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Text = IsHTML ? dialog.FBody : dialog.FStyleSheet;
    return true;
}

} // namespace

bool& NewDocumentPreviewEnabled() {
    // One value for the whole program, returned by reference so that it can be assigned: set to
    // false before a wizard opens, it keeps that wizard from creating a web view.
    static bool enabled = true;
    return enabled;
}

bool ExecNewHTMLDocument(QString& Text) {
    return ExecNewDocumentWizard(true, Text);
}

bool ExecNewCSSDocument(QString& Text) {
    return ExecNewDocumentWizard(false, Text);
}
