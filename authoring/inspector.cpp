/*
 * Shows the attributes of the HTML tag, or the declarations of the CSS rule, around the caret as
 * rows of a property grid, and writes edited values back into the document. A load makes the rows,
 * fills their values and then notes document, start and text revision, which a write compares with
 * the caret's place before it changes anything. A shorthand such as "font" has part rows below it:
 * its value is split over them with the position of each word, so an edited part replaces just its
 * own words. A tag's style attribute can be opened as CSS rows too and is then written back as one
 * attribute. Two flags keep rows from changing at the wrong time: LockReload during drop-downs and
 * dialog posts, LockMain during the Inspector's own writes. The focused property also drives a
 * strip that shows its browser support.
 */
#include "authoring/inspector.h"

#include "authoring/cssvaluetext.h"
#include "authoring/inspectorcolours.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/completion.h"
#include "documents/documentservice.h"
#include "foundation/datafiles.h"
#include "language/cssdeclarations.h"
#include "language/cssgradients.h"
#include "language/docstylesheets.h"
#include "language/markupdefs.h"
#include "language/markuptags.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A guarded pointer, so Instance() gives null once the widget is gone.
QPointer<TpnInspector> GInspector;

// Put before a group's Id both when its row is added and when a property looks for its parent; the
// two uses must stay the same.
const QString GroupPrefix = QStringLiteral("InspectorGroup_");

// The picks a drop-down list shows for the type names that stand for a dialog.
struct TPick {
    // Compared with a whole item of the drop-down list, so "<color>" inside a longer word does not
    // match.
    const char* Type;
    // DropDownChosen compares the picked item with this same wording, written out there again.
    const char* Title;
};
// A title changed here must be changed in DropDownChosen as well, else the pick opens no dialog
// and its title is posted as the property's value.
const TPick Picks[] = {
    {"<color>", "Select Color..."},    {"<url>", "Select File..."},
    {"<imageurl>", "Select Image..."}, {"<text-shadow>", "Text Shadow..."},
    {"<box-shadow>", "Box Shadow..."}, {"<gradient>", "Gradient..."},
    {"<percentage>", "Percentage..."},
};
// Grammar markers: never a value of their own.
const char* const HiddenItems[] = {"<string>", "<ident>", "<bracketed-ident>", "<slash>",
                                   "<multiple-values>"};

// Splits at the first "=", so "href=a=b" gives the name "href" and the value "a=b"; a line without
// "=" is all name.
QString NameOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? Line : Line.left(eq);
}

// Empty both for "name=" and for a bare "name"; FillValues therefore tests a Boolean attribute by
// the presence of its name and not by this value.
QString ValueOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

// Where the tag (Kind 1) or the rule (3) around Form's caret starts, found as the authoring
// tools find the place they write to.
int StartAtCaret(const TChildForm& Form, int Kind) {
    // What this returns is compared with the start recorded at loading, so both have to be found
    // in the same text and count positions the same way.
    const QString& text = Form.CrLfText();
    const int at = Form.Editor()->SelStart();
    return Kind == 1 ? GetTagStartAt(text, at) : GetCssBlockStart(text, at);
}

// Nearest whole number, halves to the even one.
int RoundEven(double Value) {
    // Follows the current floating-point rounding mode, which by default takes halves to the even
    // number: 22.5 becomes 22 and 23.5 becomes 24.
    return int(std::nearbyint(Value));
}

} // namespace

// The Compatibility Watch's drawing surface.
class TCompatPaintBox : public QWidget {
public:
    explicit TCompatPaintBox(TpnInspector* Owner) : QWidget(Owner), FOwner(Owner) {
        setToolTip(QStringLiteral(
            "Compatibility Watch shows which Web browsers support the selected property"));
    }

protected:
    // The painter is opened on this widget, so PaintCompat draws in the paint box's coordinates,
    // not in the Inspector's.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FOwner->PaintCompat(p);
    }

private:
    // Kept apart from the widget's parent, because the Inspector's constructor moves the paint box
    // into PanelCSS.
    TpnInspector* FOwner;
};

// Null before an Inspector has been made and after the current one is destroyed; callers must test
// it.
TpnInspector* TpnInspector::Instance() {
    return GInspector.data();
}

TpnInspector::TpnInspector(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("pnInspector"));
    setWindowTitle(QStringLiteral("Inspector"));
    // The Inspector made last is the one Instance() returns.
    GInspector = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TitlePanel = new QLabel(this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    QFont bold = TitlePanel->font();
    bold.setBold(true);
    TitlePanel->setFont(bold);
    TitlePanel->setContentsMargins(2, 2, 2, 2);
    TitlePanel->hide();
    layout->addWidget(TitlePanel);

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSort = Toolbar->addAction(QStringLiteral("Sort"));
    btnSort->setObjectName(QStringLiteral("btnSort"));
    btnSort->setCheckable(true);
    btnSort->setChecked(AppSettings.InspectorSort);
    // Connected to triggered and not to toggled: btnSortClick calls setChecked itself, which emits
    // toggled but not triggered, so the handler does not call itself.
    connect(btnSort, &QAction::triggered, this, [this] { btnSortClick(); });
    Toolbar->hide();
    layout->addWidget(Toolbar);

    Inspector = new TPropertyGrid(this);
    Inspector->setObjectName(QStringLiteral("Inspector"));
    layout->addWidget(Inspector, 1);

    PanelCSS = new QWidget(this);
    PanelCSS->setObjectName(QStringLiteral("PanelCSS"));
    PanelCSS->setFixedHeight(35);
    auto* panelLayout = new QVBoxLayout(PanelCSS);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox = new TCompatPaintBox(this);
    PaintBox->setParent(PanelCSS);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    panelLayout->addWidget(PaintBox);
    PanelCSS->hide();
    layout->addWidget(PanelCSS);

    // Puts work off until the grid's signal handler has returned. StyleButtonClick starts it, and
    // TimerTick then replaces the very rows whose button was clicked.
    Timer = new QTimer(this);
    Timer->setInterval(50);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
    // Every resize starts this timer again, so a run of quick resizes ends in a single renewal of
    // the focused row.
    TimerResized = new QTimer(this);
    TimerResized->setInterval(1);
    TimerResized->setSingleShot(true);
    connect(TimerResized, &QTimer::timeout, this, [this] {
        TimerResized->stop();
        const TGridRowId row = Inspector->FocusedRow();
        if (row >= 0)
            Inspector->SetFocusedRow(row);
    });

    MakeImages();

    // The invalid colour stands for "no swatch". ColorRows is filled by AddRow and emptied
    // together with the rows.
    Inspector->SwatchColor = [this](TGridRowId Row) {
        if (!ColorRows.contains(Row))
            return QColor();
        return InspectorSwatchColor(Inspector->Value(Row));
    };
    // The lock is set before the list is made, so a refresh of the document cannot replace the
    // rows below an opening list. Closing the list, choosing an item or posting a value releases
    // it.
    Inspector->DropDownItems = [this](TGridRowId Row) {
        LockReload = true;
        return DropDownItemsOf(Row);
    };
    Inspector->DropDownChosen = [this](TGridRowId Row, const QString& Item) {
        DropDownChosen(Row, Item);
    };
    connect(Inspector, &TPropertyGrid::DropDownOpened, this, [this] { LockReload = true; });
    connect(Inspector, &TPropertyGrid::DropDownClosed, this, [this] { LockReload = false; });
    connect(Inspector, &TPropertyGrid::ValueEdited, this,
            [this](TGridRowId Row) { EditValueChanged(Row); });
    connect(Inspector, &TPropertyGrid::ButtonClicked, this,
            [this](TGridRowId Row) { ButtonClicked(Row); });
    connect(Inspector, &TPropertyGrid::RowDoubleClicked, this, [this](TGridRowId Row) {
        if (Inspector->Hint(Row) == QLatin1String("<style>"))
            StyleButtonClick();
    });
    connect(Inspector, &TPropertyGrid::FocusedRowChanged, this,
            [this](TGridRowId Row) { FocusedRowChanged(Row); });
    // Escape hands the keyboard back to the document's editor.
    connect(Inspector, &TPropertyGrid::EscapePressed, this, [] {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
    });
    // Which groups are open is remembered by caption, since row ids do not outlast a rebuild;
    // BuildCssRows opens the groups with these captions again. HTML rows have no groups and leave
    // the list alone.
    connect(Inspector, &TPropertyGrid::MouseReleased, this, [this] {
        if (FCurrentType != 3)
            return;
        FExpandedItems.clear();
        for (TGridRowId row : Inspector->Rows())
            if (Inspector->IsGroup(row) && Inspector->IsExpanded(row))
                FExpandedItems << Inspector->Caption(row);
    });
    connect(Inspector, &TPropertyGrid::Resized, this, [this] { TimerResized->start(); });
}

// The test keeps an older Inspector's end from clearing the pointer to a newer one.
TpnInspector::~TpnInspector() {
    if (GInspector == this)
        GInspector = nullptr;
}

void TpnInspector::MakeImages() {
    // Three 10 x 10 marks, drawn at the screen's density: a red cross, a half-filled amber
    // disc and a green tick.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The pixmap is sized in device pixels, 15 x 15 at a ratio of 1.5, while the ratio set on it
    // lets Draw go on using coordinates from 0 to 10. It is filled first because a new pixmap's
    // contents are undefined.
    const auto make = [ratio](const std::function<void(QPainter&)>& Draw) {
        QPixmap pix(QSize(10, 10) * ratio);
        pix.setDevicePixelRatio(ratio);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p);
        return pix;
    };
    iNo = make([](QPainter& P) {
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0xD9, 0x3B, 0x3B));
        P.drawEllipse(QRectF(0.5, 0.5, 9, 9));
        P.setPen(QPen(Qt::white, 1.4));
        P.drawLine(QPointF(3.2, 3.2), QPointF(6.8, 6.8));
        P.drawLine(QPointF(6.8, 3.2), QPointF(3.2, 6.8));
    });
    iPartial = make([](QPainter& P) {
        P.setPen(QPen(QColor(0xD9, 0x8C, 0x1A), 1));
        P.setBrush(Qt::white);
        P.drawEllipse(QRectF(0.5, 0.5, 9, 9));
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0xE8, 0x9F, 0x2A));
        // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: starting
        // at 90 degrees and spanning 180 fills the left half.
        P.drawPie(QRectF(0.5, 0.5, 9, 9), 90 * 16, 180 * 16);
    });
    iYes = make([](QPainter& P) {
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0x3A, 0xA0, 0x4A));
        P.drawEllipse(QRectF(0.5, 0.5, 9, 9));
        P.setPen(QPen(Qt::white, 1.4));
        P.drawPolyline(QPolygonF({QPointF(2.8, 5.2), QPointF(4.4, 6.8), QPointF(7.2, 3.4)}));
    });
}

// ---- loading ----------------------------------------------------------------------------------

void TpnInspector::TryLoadHTMLTag(const QString& Text) {
    // A load from the document ends style mode, so that a later write to CSS rows goes to a rule
    // and not to a tag's style attribute.
    FlagCSSValueMode = false;
    if (LockReload)
        return;
    TChildForm* form = ChildFormManager->ActiveChild();
    TCodeStatusData data;
    QStringList params;
    if (form) {
        // The feature refresh has read it already; otherwise it is read now.
        form->GetCodeData();
        data = form->CodeDataCache;
        params = form->CodeDataCacheStrings;
    }
    // Without a tag at the caret the grid is emptied, so no values of the tag shown before stay
    // open to editing.
    if (data.Valid && data.HtmlTagData.TagStart > 0 && !data.HtmlTagData.TagName.isEmpty()) {
        LoadInspector(data.HtmlTagData.TagName, 1, Text);
        FillValues(params, QString(), QString());
        Toolbar->hide();
        // Needed at every load, also when LoadInspector kept the rows: another tag of the same
        // name, or the same tag after an edit, has a new start or revision.
        ReadSource(1, data.HtmlTagData.TagStart);
    } else {
        ClearInspector();
    }
}

// Loads the rule whose block holds CaretPos. With InHtml, Text is not the document but a style
// attribute's value in braces; then style mode is left as it is, no declaration is searched for,
// and the recorded source stays that of the tag.
void TpnInspector::TryLoadCSS(const QString& Text, int CaretPos, bool InHtml) {
    if (LockReload)
        return;
    int search = -1;
    if (!InHtml) {
        FlagCSSValueMode = false;
        // Lets the parser report the declaration at the caret, whose row FillValues then focuses.
        search = CaretPos + 1;
    }
    const int start = GetCssBlockStart(Text, CaretPos);
    if (start <= 0) {
        // Hidden and not cleared: the rows stay, so when the caret comes back to a rule
        // LoadInspector can show them again without a rebuild.
        HideInspector();
        return;
    }
    TStyleData data;
    QStringList params;
    data.StyleStart = start;
    // The parser writes its "name=value" lines through this pointer into the local list, which
    // FillValues reads below.
    data.Params = &params;
    if (!ParseStyleData(Text, data, search)) {
        HideInspector();
        return;
    }
    // CSS rows carry no item name, so moving from rule to rule in one document keeps the rows and
    // changes just their values.
    LoadInspector(QString(), 3, Text);
    FillValues(params, data.SearchParam, data.SearchValue);
    Toolbar->show();
    PanelCSS->setVisible(DataFileExists(CompatFile()));
    // Style mode's rows are the tag's style attribute, written into the tag they came from.
    if (!InHtml)
        ReadSource(3, start);
}

// Notes where the shown values come from, for SourceAtCaret to test before a write. While the
// Inspector is writing, a refresh must not replace this note; WriteRow renews it itself once the
// lock is off.
void TpnInspector::ReadSource(int Kind, int Start) {
    if (LockMain)
        return;
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    FSource.Form = form;
    FSource.Kind = Kind;
    FSource.Start = Start;
    FSource.Revision = form ? form->Editor()->Lines().Revision() : 0;
}

// True when a write would still hit the tag or rule the rows were read from. The start alone is
// not enough: an edit after the tag leaves it unchanged, yet the values may be stale, so the
// text's revision must match too. Cleared rows (type 0) fail as well.
bool TpnInspector::SourceAtCaret() const {
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    if (!form || form != FSource.Form || FSource.Start <= 0 || FCurrentType == 0)
        return false;
    return form->Editor()->Lines().Revision() == FSource.Revision &&
           StartAtCaret(*form, FSource.Kind) == FSource.Start;
}

// Makes the rows for a tag (Type 1) or for CSS (Type 3) and leaves their values to FillValues.
// Text is the document, searched for the class and id names offered in drop-downs.
void TpnInspector::LoadInspector(const QString& Name, int Type, const QString& Text) {
    if (LockMain)
        return;
    Inspector->show();
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    // The rows depend on type, name and document. Going from one "p" to the next therefore keeps
    // them, along with the class and id lists read when they were made.
    if (Type == FCurrentType && Name == FCurrentItem && form == FRowsForm)
        return;
    ++FRebuildCount;
    // Not painted while its rows are made; hiding it instead would lay out the window around
    // it again and repaint the document beside it at every caret move into another tag.
    Inspector->setUpdatesEnabled(false);
    Inspector->BeginUpdate();
    // Has to come before the three assignments below, which it would otherwise reset. It does
    // nothing while LockReload is set, which both loaders rule out beforehand.
    ClearInspector();
    FCurrentItem = Name;
    FCurrentType = Type;
    FRowsForm = form;
    if (Type == 1)
        BuildHtmlRows(Text);
    else if (Type == 3)
        BuildCssRows();
    Inspector->EndUpdate();
    Inspector->show();
    Inspector->setUpdatesEnabled(true);
    // A starting point only: FillValues may move the focus on to the declaration at the caret.
    const QList<TGridRowId> rows = Inspector->Rows();
    if (!rows.isEmpty())
        Inspector->SetFocusedRow(rows.constFirst());
}

// One row for each "name=type" line the document type defines for the tag, all at the top level.
void TpnInspector::BuildHtmlRows(const QString& Text) {
    Inspector->SetShowImages(true);
    TitlePanel->setText(QStringLiteral(" HTML ") + FCurrentItem);
    TitlePanel->show();
    const std::shared_ptr<const TMemDataFile> markup =
        CachedDataFile(MarkupDefinitionsFile(GetDocumentDoctype()));
    // Attribute names are in upper case in one combination alone: UpperCaseTags on and
    // UpperCaseTagNames off. The other three give lower case.
    const bool lower = !(AppSettings.UpperCaseTags && !AppSettings.UpperCaseTagNames);
    const QStringList lines = TagAttributeLines(*markup, FCurrentItem.toUpper(), lower);
    for (const QString& line : lines) {
        const QString name = NameOf(line);
        if (name.contains(u'%'))
            continue;
        AddRow(name, ValueOf(line), -1, *markup, true, Text);
    }
}

// Lists every property of the chosen CSS specification, grouped, or flat when sorting is on. Rules
// differ in values and not in rows, so nothing of the rule itself is needed here.
void TpnInspector::BuildCssRows() {
    Inspector->SetShowImages(false);
    TitlePanel->hide();
    const std::shared_ptr<const TCssModel> model = CachedCssModel(AppSettings.CSSSpec);
    const std::shared_ptr<const TMemDataFile> css =
        CachedDataFile(CssDefinitionsFile(AppSettings.CSSSpec));
    // Set before the first AddRow, which looks here to decide whether a type gets a drop-down;
    // splitting shorthands and the number dialogs use the list later.
    NumberTypes = model->NumberTypes;
    const bool sorted = AppSettings.InspectorSort;
    if (!sorted)
        for (const TCssGroup& group : model->Groups)
            Inspector->AddGroupRow(GroupPrefix + group.Id, group.Caption);
    // The group rows already exist at this point, so each property can find its parent. A property
    // without a group, or any property in sorted mode, goes to the top level.
    for (const TCssProperty& property : model->Properties) {
        TGridRowId parent = -1;
        if (!sorted && !property.Group.isEmpty())
            parent = Inspector->FindGroup(GroupPrefix + property.Group);
        const TGridRowId row = AddRow(property.Name, property.Type, parent, *css, false, QString());
        if (!property.Shorthand)
            continue;
        // The order of the parts matters later: words of a shorthand are offered to them in this
        // order, and a newly added part is placed in the text by it.
        for (const TCssPart& part : property.Parts)
            AddRow(part.Name, part.Type, row, *css, false, QString());
        Inspector->SetExpanded(row, false);
    }
    // Groups start closed except those the user had open, known by their captions.
    for (TGridRowId row : Inspector->Rows())
        if (Inspector->IsGroup(row))
            Inspector->SetExpanded(row, FExpandedItems.contains(Inspector->Caption(row)));
}

// Chooses the editor from the type. The first test uses the expanded type: a list with "|", a
// plain word or a number type gets a drop-down. The later ones compare the type as written, so
// "<color>" alone gets a button while "<color>|inherit" is a list. The hint keeps the type or list
// for the handlers of buttons and drop-downs and for the matching of shorthand words.
TGridRowId TpnInspector::AddRow(const QString& Caption, const QString& Type, TGridRowId Parent,
                                const TMemDataFile& Definitions, bool Html, const QString& Text) {
    QString expanded;
    const int kind = GetAttrValueType(Definitions, Type, 0, expanded);
    bool isNumberType = false;
    // A lone number type gets a drop-down as well, so that its title can be picked there to open
    // the number dialog.
    for (const TNumberType& t : NumberTypes)
        if (!t.Name.isEmpty() && expanded == t.Name)
            isNumberType = true;
    TGridEditor editor = TGridEditor::Text;
    QString hint;
    if (expanded.contains(u'|') || !expanded.contains(u'<') || isNumberType) {
        editor = TGridEditor::DropDown;
        hint = expanded;
    } else if (Type == QLatin1String("<url>") || Type == QLatin1String("<imageurl>") ||
               Type == QLatin1String("<color>") || Type == QLatin1String("<text-shadow>") ||
               Type == QLatin1String("<box-shadow>") || Type == QLatin1String("<gradient>") ||
               Type == QLatin1String("<style>") || (Type == QLatin1String("<font>") && !Html)) {
        editor = TGridEditor::Button;
        hint = Type;
    } else if (Type == QLatin1String("<font>")) {
        // In HTML a font is picked from the installed families; in CSS the branch above gives it a
        // button for the font dialog.
        editor = TGridEditor::DropDown;
        hint = QFontDatabase::families().join(u'|');
    } else if (Type == QLatin1String("<boolean>")) {
        editor = TGridEditor::CheckBox;
    } else if (Type == QLatin1String("<class>") || Type == QLatin1String("<id>")) {
        editor = TGridEditor::DropDown;
        TStyleSelectors selectors;
        TCSSItems items;
        // Asks for classes (1) or ids (2) that suit the current tag, so FCurrentItem must be set
        // before the rows are built, as LoadInspector does.
        GetDocumentStyleSelectors(StyleSources(Text), FCurrentItem, selectors, TStyleSearch(),
                                  Type == QLatin1String("<class>") ? 1 : 2, items, true);
        QStringList names;
        for (const TCSSItem& item : items)
            names << item.Name;
        // A name used in several rules is offered once.
        names.removeDuplicates();
        hint = names.join(u'|');
    }
    QIcon image;
    // The kind is an index into the shared image list; a negative or too large one leaves the row
    // without an icon.
    if (Html && kind >= 0) {
        const QList<QPixmap>& images = AcAndInspectorImages();
        if (kind < images.size())
            image = QIcon(images[kind]);
    }
    const TGridRowId row = Inspector->AddValueRow(Parent, Caption, editor, hint, image);
    // Names with a leading hyphen are the vendor-prefixed properties.
    if (Caption.startsWith(u'-'))
        Inspector->SetCaptionGrey(row, true);
    // Tests for "<color>" anywhere in the type, so a list that allows a colour among keywords gets
    // a swatch too.
    if (Type.contains(QLatin1String("<color>")))
        ColorRows.insert(row);
    return row;
}

// Reads the style texts that the selector search needs, and keeps the result, so that a tag's
// class row and id row share one reading. The returned reference stays good until the next call
// that reads again.
const TDocumentStyleText& TpnInspector::StyleSources(const QString& Text) {
    TStyleSourcesKey key;
    if (const TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr) {
        key.Lines = &form->Editor()->Lines();
        key.Revision = form->Editor()->Lines().Revision();
    }
    key.Data = Text.constData();
    key.Size = Text.size();
    key.FileName = GetActiveFileName();
    // The text counts as the same by editor, revision, address, size and file name, without
    // comparing its characters. With no active document there is no revision to trust, so the
    // sources are read again.
    if (key.Lines && key == FStyleSourcesKey)
        return FStyleSources;
    ReadDocumentSelectorSources(Text, key.FileName, FStyleSources);
    FStyleSourcesKey = key;
    return FStyleSources;
}

// A part is a row whose parent is another property; a property directly below a group is none.
bool TpnInspector::IsPartRow(TGridRowId Row) const {
    const TGridRowId parent = Inspector->Parent(Row);
    return parent >= 0 && !Inspector->IsGroup(parent);
}

// One caption can stand twice, as a property of its own and as a part of a shorthand. An empty
// Parent finds the former, a shorthand's caption the latter; -1 means neither exists.
TGridRowId TpnInspector::FindRow(const QString& Caption, const QString& Parent) const {
    for (TGridRowId row : Inspector->Rows()) {
        if (Inspector->IsGroup(row) || Inspector->Caption(row) != Caption)
            continue;
        if (Parent.isEmpty()
                ? !IsPartRow(row)
                : IsPartRow(row) && Inspector->Caption(Inspector->Parent(row)) == Parent)
            return row;
    }
    return -1;
}

// Sets every row from "name=value" lines; a row without a line becomes empty. Part rows take
// nothing from the lines directly: they are gathered as they follow their shorthand, whose value
// is by then set, and filled from it together. SelectName and SelectValue name the declaration
// whose row gets the focus.
void TpnInspector::FillValues(const QStringList& Values, const QString& SelectName,
                              const QString& SelectValue) {
    // Names compare without regard to case; the first of a name counts.
    QHash<QString, QString> values;
    for (const QString& line : Values) {
        const QString name = NameOf(line).toLower();
        if (!values.contains(name))
            values.insert(name, ValueOf(line));
    }
    // An open editor still holds text of the values shown before; it is dropped so that it cannot
    // be posted over the new ones.
    Inspector->CancelEdit();
    Inspector->BeginUpdate();
    try {
        bool focused = false;
        QList<TGridRowId> run;
        TGridRowId owner = -1;
        // Finishes the parts gathered so far. It is called when a group, a property of its own or
        // another shorthand's part follows, and once after the loop for parts at the very end.
        const auto endRun = [&] {
            if (run.isEmpty())
                return;
            const QString value = Inspector->Value(owner);
            if (value.isEmpty()) {
                // A rule without the shorthand shows none of its parts: the values of the
                // rule shown before do not belong to this one.
                for (TGridRowId part : std::as_const(run)) {
                    Inspector->SetValue(part, QString());
                    FPartSpans.remove(part);
                }
                FShorthandText.remove(owner);
                FUnsplitShorthands.remove(owner);
            } else {
                DistributeShorthand(run, value, Inspector->Caption(owner));
            }
            run.clear();
        };
        for (TGridRowId row : Inspector->Rows()) {
            if (Inspector->IsGroup(row)) {
                endRun();
                continue;
            }
            if (IsPartRow(row)) {
                if (!run.isEmpty() && Inspector->Parent(row) != owner)
                    endRun();
                owner = Inspector->Parent(row);
                run << row;
                continue;
            }
            endRun();
            const QString caption = Inspector->Caption(row);
            QString value = values.value(caption.toLower());
            // A Boolean attribute is on when it is there, written alone or with any value.
            if (Inspector->Editor(row) == TGridEditor::CheckBox)
                value = values.contains(caption.toLower()) ? caption : QString();
            Inspector->SetValue(row, value);
            if (!focused && !SelectName.isEmpty() &&
                caption.compare(SelectName, Qt::CaseInsensitive) == 0) {
                // The grid shows the first declaration of a name. With "color: red; color: blue"
                // and the caret in the second, the value "blue" differs from the shown "red", and
                // the row is not focused.
                if (SelectValue.isEmpty() || SelectValue == value) {
                    Inspector->SetFocusedRow(row);
                    focused = true;
                }
            }
        }
        endRun();
    } catch (...) {
        // What was set before stays.
    }
    // Reached after an exception too, so that BeginUpdate is always matched.
    Inspector->EndUpdate();
}

// Empties the grid and forgets what it was made for, so the next load builds the rows anew. Under
// either lock nothing happens, because the rows are then in use.
void TpnInspector::ClearInspector() {
    if (LockMain || LockReload)
        return;
    // These tables are keyed by row ids and would point at rows that no longer exist after the
    // grid is cleared.
    ColorRows.clear();
    FShorthandText.clear();
    FPartSpans.clear();
    FUnsplitShorthands.clear();
    FCurrentItem.clear();
    // Type 0 also makes SourceAtCaret fail, so the old source may stay recorded without a write
    // going there.
    FCurrentType = 0;
    FRowsForm = nullptr;
    TitlePanel->hide();
    TitlePanel->clear();
    LockReload = false;
    Inspector->Clear();
    PanelCSS->hide();
    Toolbar->hide();
    FCompatLoaded = false;
}

// Takes the parts out of sight but keeps rows, type and document, unlike ClearInspector.
void TpnInspector::HideInspector() {
    if (LockMain || LockReload)
        return;
    TitlePanel->hide();
    Inspector->hide();
    PanelCSS->hide();
    Toolbar->hide();
}

void TpnInspector::ForcePostEditor(const QString& Text) {
    if (Inspector->HasInPlaceEditor())
        Inspector->PostEditor(Text);
}

// ---- shorthand values -------------------------------------------------------------------------

QString TpnInspector::DetectPartType(const QString& Part, const QString& Caption) const {
    // Names the type of one word, to be looked up in a row's hint. An unrecognised word stands for
    // itself, so "solid" matches a row whose list contains "solid".
    QString type = Part;
    bool decided = false;
    if (!Part.isEmpty() && Part[0].isDigit()) {
        // Splits the number from its unit: "12.5px" leaves "px", a bare "0" leaves nothing.
        qsizetype i = 1;
        while (i < Part.size() && (Part[i].isDigit() || Part[i] == u'.'))
            ++i;
        const QString rest = Part.mid(i);
        if (rest.isEmpty()) {
            type = QStringLiteral("<number>");
        } else if (rest == QLatin1String("%")) {
            type = QStringLiteral("<percentage>");
        } else {
            for (const TNumberType& t : NumberTypes) {
                // The first number type that knows the unit wins, and "decided" then skips the
                // tests for colours and functions.
                if (!t.Name.isEmpty() && t.Typestr.contains(rest)) {
                    type = t.Name;
                    decided = true;
                    break;
                }
            }
        }
    }
    if (!decided) {
        const QString lower = Part.toLower();
        // A "#" needs at least three characters after it, as in "#fff".
        if ((Part.startsWith(u'#') && Part.size() > 3) ||
            (!Part.isEmpty() && ChangesAsColourName(Part)))
            type = QStringLiteral("<color>");
        for (const char* f : {"rgb(", "hsl(", "rgba(", "hsla("})
            if (lower.startsWith(QLatin1String(f)))
                type = QStringLiteral("<color>");
        // The row's caption decides between the two: in a row named with "image" the address is a
        // picture, elsewhere any file.
        if (lower.startsWith(QLatin1String("url(")))
            type = Caption.contains(QLatin1String("image"), Qt::CaseInsensitive)
                       ? QStringLiteral("<imageurl>")
                       : QStringLiteral("<url>");
        for (const QString& f : GradientFunctionNames())
            if (lower.startsWith(QStringView(f).chopped(1)))
                type = QStringLiteral("<imageurl>");
    }
    // A bare number such as the "0" in "margin: 0 5px" has no unit to tell it is a length. In
    // margin, padding and border parts it is taken as one, so that it fits rows that accept
    // lengths.
    if (type == QLatin1String("<number>") &&
        (Caption.contains(QLatin1String("margin-")) ||
         Caption.contains(QLatin1String("padding-")) || Caption.contains(QLatin1String("border-"))))
        type = QStringLiteral("<length>");
    return type;
}

namespace {

// The blanks CSS itself counts as white space.
bool IsShorthandBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

// Text without the piece at Start..Start + Length and the blanks that separated it from its
// neighbour; with Slash, also a "/" before it (a font's line height).
void RemovePiece(QString& Text, int Start, int Length, bool Slash) {
    Text.remove(Start, Length);
    // Blanks before the piece go first, and those after it only when there were none before, so
    // one separator remains. Without "solid", "1px solid red" becomes "1px red"; without "1px" it
    // becomes "solid red". With Slash, taking "1.5" out of "12px/1.5 serif" leaves "12px serif".
    int from = Start;
    while (from > 0 && IsShorthandBlank(Text[from - 1]))
        --from;
    if (Slash && from > 0 && Text[from - 1] == u'/') {
        --from;
        while (from > 0 && IsShorthandBlank(Text[from - 1]))
            --from;
    }
    if (from < Start) {
        Text.remove(from, Start - from);
        return;
    }
    int to = Start;
    while (to < Text.size() && IsShorthandBlank(Text[to]))
        ++to;
    Text.remove(Start, to - Start);
}

} // namespace

// Splits Value over the parts in passes: a font's line height, then each word to an empty row that
// accepts its type, then to a filled one, then the leftovers. The position of each placed word is
// recorded for ShorthandWithPart. Run must hold the parts of a single shorthand.
void TpnInspector::DistributeShorthand(const QList<TGridRowId>& Run, const QString& Value,
                                       const QString& Property) {
    const bool font = Property.compare(QLatin1String("font"), Qt::CaseInsensitive) == 0;
    for (TGridRowId row : Run) {
        Inspector->SetValue(row, QString());
        FPartSpans.remove(row);
    }
    const TGridRowId owner = Run.isEmpty() ? -1 : Inspector->Parent(Run.constFirst());
    // The recorded positions count in exactly this text, so text and positions have to be renewed
    // together.
    FShorthandText.insert(owner, Value);
    FUnsplitShorthands.remove(owner);
    if (Property.compare(QLatin1String("border-radius"), Qt::CaseInsensitive) == 0 &&
        Value.contains(u'/')) {
        // Two radii per corner fit no row: the parts stay empty and the value as written; a
        // part typed in is written as its own declaration.
        FUnsplitShorthands.insert(owner);
        return;
    }

    // The words of the value: functions, quoted strings and url(...) groups are one word each,
    // comments, "!important" and a "/" none. A word after a "/" in a font is the line height.
    struct TWord {
        int Start = 0;
        int Length = 0;
        QString Text;
        bool AfterSlash = false;
    };
    // For "12px/1.5 serif" the words are "12px", "1.5" and "serif", with AfterSlash set on "1.5"
    // alone.
    QList<TWord> words;
    bool slash = false;
    for (const TCssValuePiece& piece : CssValuePieces(Value)) {
        if (piece.Kind == TCssValuePiece::Slash) {
            slash = true;
            continue;
        }
        if (piece.Kind != TCssValuePiece::Word)
            continue;
        words.append({piece.Start, piece.Length, piece.Text, slash});
        slash = false;
    }
    // A font's family list ends the value and may hold blanks and quotes: it is kept whole,
    // from the word of its first comma or quote on.
    TWord families;
    bool hasFamilies = false;
    if (font) {
        // The length is taken from the last word before the erase removes it. Words ahead of the
        // first comma or quote stay separate here, even if they belong to a family's name; the end
        // of this function joins them again.
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& w = words[i].Text;
            if (w.contains(u',') || w.startsWith(u'"') || w.startsWith(u'\'')) {
                families.Start = words[i].Start;
                families.Length =
                    words.constLast().Start + words.constLast().Length - families.Start;
                families.Text = Value.mid(families.Start, families.Length);
                hasFamilies = true;
                words.erase(words.begin() + i, words.end());
                break;
            }
        }
    }
    // url(...) groups come last.
    std::stable_partition(words.begin(), words.end(), [](const TWord& W) {
        return !W.Text.startsWith(QLatin1String("url("), Qt::CaseInsensitive);
    });

    // Tests whether the type name or the word itself occurs within the row's hint.
    const auto fits = [this](const QString& Part, TGridRowId Row) {
        return Inspector->Hint(Row).contains(DetectPartType(Part, Inspector->Caption(Row)));
    };
    // A row that already has a value gets the word appended after a blank, so it can own several
    // separate places in the text.
    const auto place = [this](TGridRowId Row, const TWord& Word) {
        const QString now = Inspector->Value(Row);
        Inspector->SetValue(Row, now.isEmpty() ? Word.Text : now + u' ' + Word.Text);
        FPartSpans[Row].append({Word.Start, Word.Length});
    };
    // Runs parallel to words by index, so words must not be cut or reordered from here on.
    QList<bool> placed(words.size(), false);
    // Done first, because a line height such as "14px" would fit the font size just as well and
    // could end up there.
    if (font)
        for (qsizetype i = 0; i < words.size(); ++i)
            if (words[i].AfterSlash)
                for (TGridRowId row : Run)
                    if (Inspector->Caption(row) == QLatin1String("line-height") &&
                        Inspector->Value(row).isEmpty()) {
                        place(row, words[i]);
                        placed[i] = true;
                        break;
                    }
    // Filled rows are passed over, so of two lengths the first goes to the first row that accepts
    // lengths and the second to the next such row.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (placed[i])
            continue;
        for (TGridRowId row : Run)
            if (Inspector->Value(row).isEmpty() && fits(words[i].Text, row)) {
                place(row, words[i]);
                placed[i] = true;
                break;
            }
    }
    // Words whose matching rows are all taken join the first row that accepts them.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (placed[i])
            continue;
        for (TGridRowId row : Run)
            if (fits(words[i].Text, row)) {
                place(row, words[i]);
                placed[i] = true;
                break;
            }
    }
    if (!font) {
        // What fits nowhere takes the first empty row; with none left it stays as written
        // in the value and in no row.
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (placed[i])
                continue;
            for (TGridRowId row : Run)
                if (Inspector->Value(row).isEmpty()) {
                    place(row, words[i]);
                    placed[i] = true;
                    break;
                }
        }
        return;
    }
    // An unquoted name with blanks is put together here: in "12px Times New Roman, serif" the kept
    // list starts at "Roman,", while "Times" and "New" fit no row. Sorted by position, the three
    // give "Times New Roman, serif".
    QList<TWord> rest;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (!placed[i])
            rest << words[i];
    if (hasFamilies)
        rest << families;
    if (rest.isEmpty())
        return;
    std::sort(rest.begin(), rest.end(),
              [](const TWord& A, const TWord& B) { return A.Start < B.Start; });
    QStringList texts;
    for (const TWord& w : std::as_const(rest))
        texts << w.Text;
    // Evens out the blanks around commas in the shown text alone; the shorthand's own text keeps
    // its spelling.
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    const QString family = texts.join(u' ').trimmed().replace(comma, QStringLiteral(", "));
    for (TGridRowId row : Run)
        if (Inspector->Value(row).isEmpty() &&
            Inspector->Hint(row).contains(QLatin1String("<font>"))) {
            Inspector->SetValue(row, family);
            // Every piece is recorded, so that a new family list replaces all of them and not just
            // the first.
            for (const TWord& w : std::as_const(rest))
                FPartSpans[row].append({w.Start, w.Length});
            return;
        }
}

// Joins the parts in row order, for a shorthand the rule does not have yet. With size "12px", line
// height "1.5" and family "serif" the result is "12px/1.5 serif".
QString TpnInspector::ComposeShorthand(TGridRowId Shorthand) const {
    const bool font =
        Inspector->Caption(Shorthand).compare(QLatin1String("font"), Qt::CaseInsensitive) == 0;
    const TGridRowId focused = Inspector->FocusedRow();
    QString result;
    bool first = true;
    for (TGridRowId part : Inspector->Children(Shorthand)) {
        // The part being edited counts with the text in its editor, which the row may not hold
        // yet.
        QString value = part == focused && Inspector->HasInPlaceEditor() ? Inspector->EditorValue()
                                                                         : Inspector->Value(part);
        value = value.trimmed();
        // A font's line height follows the size after a "/".
        if (font && !first && !value.isEmpty() &&
            Inspector->Caption(part) == QLatin1String("line-height"))
            value.prepend(u'/');
        first = false;
        if (!result.isEmpty() && !value.isEmpty() && !value.startsWith(u'/'))
            result += u' ';
        result += value;
    }
    return result;
}

// Gives the shorthand's text with one part changed and the rest as written. In "1px solid red" the
// colour's word starts at 10 and is 3 long, so "blue" gives "1px solid blue". The caller must
// split the result again, since the recorded positions no longer fit it.
QString TpnInspector::ShorthandWithPart(TGridRowId Part, const QString& PartValue) const {
    const TGridRowId shorthand = Inspector->Parent(Part);
    // A shorthand the rule does not have yet is made from its parts.
    if (!FShorthandText.contains(shorthand))
        return ComposeShorthand(shorthand);
    QString text = FShorthandText.value(shorthand);
    const QString value = PartValue.trimmed();
    const bool lineHeight =
        Inspector->Caption(shorthand).compare(QLatin1String("font"), Qt::CaseInsensitive) == 0 &&
        Inspector->Caption(Part) == QLatin1String("line-height");
    // In order of position, so that words can be removed from the last back to the second without
    // shifting those still to be handled.
    QList<TPartSpan> spans = FPartSpans.value(Part);
    std::sort(spans.begin(), spans.end(),
              [](const TPartSpan& A, const TPartSpan& B) { return A.Start < B.Start; });
    if (!spans.isEmpty()) {
        // The part's own words: the first takes the new value, the others go.
        for (qsizetype k = spans.size() - 1; k >= 1; --k)
            RemovePiece(text, spans[k].Start, spans[k].Length, false);
        if (value.isEmpty())
            RemovePiece(text, spans[0].Start, spans[0].Length, lineHeight);
        else
            text.replace(spans[0].Start, spans[0].Length, value);
        return text;
    }
    // Clearing a part that has no word in the value changes nothing.
    if (value.isEmpty())
        return text;
    // A part the value lacks goes after the words of the parts before it, else before those of
    // the parts after it, else after the last word.
    const QList<TGridRowId> siblings = Inspector->Children(shorthand);
    // Looks for the end of the last word owned by an earlier part and the start of the first one
    // owned by a later part. Adding "solid" to "1px red" finds the width ending at 3, and the
    // result is "1px solid red".
    const qsizetype index = siblings.indexOf(Part);
    int after = -1;
    int before = -1;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        for (const TPartSpan& span : FPartSpans.value(siblings[i])) {
            if (i < index)
                after = std::max(after, span.Start + span.Length);
            else if (i > index && (before < 0 || span.Start < before))
                before = span.Start;
        }
    // A line height joins the size before it: "12px serif" with "1.5" becomes "12px/1.5 serif".
    const QString glue = lineHeight ? QStringLiteral("/") : QStringLiteral(" ");
    if (after >= 0) {
        text.insert(after, glue + value);
    } else if (before >= 0) {
        text.insert(before, value + u' ');
    } else {
        const TCssValueFrame frame = FrameCssValue(text);
        text = frame.Lead + frame.Core + (frame.Core.isEmpty() ? QString() : QStringLiteral(" ")) +
               value + frame.Trail;
    }
    return text;
}

// ---- writing back -----------------------------------------------------------------------------

void TpnInspector::EditValueChanged(TGridRowId Row) {
    // A posted value ends the lock that PostDialogValue or an opened list has set; it is released
    // before any return, since a lock left on would stop further loads.
    LockReload = false;
    if (Row < 0)
        return;
    if (IsPartRow(Row)) {
        // Only the words of the edited part change; what no row shows stays as written.
        const TGridRowId shorthand = Inspector->Parent(Row);
        // The recorded text of such a value has no positions for its parts, so the part is written
        // under its own name and the shorthand stays untouched.
        if (FUnsplitShorthands.contains(shorthand)) {
            WriteRow(Row);
            return;
        }
        const QString part = Row == Inspector->FocusedRow() && Inspector->HasInPlaceEditor()
                                 ? Inspector->EditorValue()
                                 : Inspector->Value(Row);
        const QString value = ShorthandWithPart(Row, part);
        // Set before writing, because WriteRow takes the value of a row without an editor from the
        // grid.
        Inspector->SetValue(shorthand, value);
        if (!WriteRow(shorthand))
            return;
        // With no words left, the text is forgotten, and the next part typed in builds the
        // shorthand anew through ComposeShorthand.
        if (value.trimmed().isEmpty()) {
            FShorthandText.remove(shorthand);
            FPartSpans.remove(Row);
        } else {
            // The edit has moved the words behind it, so the positions are worked out again for
            // the next one.
            DistributeShorthand(Inspector->Children(shorthand), value,
                                Inspector->Caption(shorthand));
        }
        return;
    }
    QString written;
    if (!WriteRow(Row, &written))
        return;
    // The parts follow a shorthand written whole: an edit of one of them rebuilds the
    // shorthand from the parts, which must not bring its old value back.
    const QList<TGridRowId> parts = Inspector->Children(Row);
    if (FCurrentType == 3 && !parts.isEmpty()) {
        if (written.trimmed().isEmpty()) {
            for (TGridRowId part : parts) {
                Inspector->SetValue(part, QString());
                FPartSpans.remove(part);
            }
            FShorthandText.remove(Row);
        } else
            DistributeShorthand(parts, written, Inspector->Caption(Row));
    }
}

// Writes one row to the tag's attribute, the style attribute or the CSS rule, depending on type
// and style mode. On false the grid is about to be read again from the text, so callers should
// leave rows and tables as they are. Written receives the value even when the write fails.
bool TpnInspector::WriteRow(TGridRowId Row, QString* Written) {
    const QString name = Inspector->Caption(Row);
    const QString value = Row == Inspector->FocusedRow() && Inspector->HasInPlaceEditor()
                              ? Inspector->EditorValue()
                              : Inspector->Value(Row);
    if (Written)
        *Written = value;
    if (!SourceAtCaret()) {
        SetStatusText(QStringLiteral("The Inspector's value was not written: the caret has left "
                                     "the tag or rule it was read from, or the text changed "
                                     "since."),
                      true);
        ReadAgainLater();
        return false;
    }
    bool done = false;
    // The write changes the text and may set off a refresh. With this lock, loading, clearing and
    // hiding return at once, so the row being written stays in place.
    LockMain = true;
    if (FCurrentType == 1) {
        // A ticked box is written as a Boolean attribute; an unticked one has an empty value and
        // goes without the flag.
        const bool flag = Inspector->Editor(Row) == TGridEditor::CheckBox && !value.isEmpty();
        done = MarkupAuthoring().SetTagAttribute(name, value, flag ? tafBoolean : 0);
    } else if (FCurrentType == 3 && FlagCSSValueMode) {
        // Changed in a copy, so that a failed write leaves ValueString as it was read.
        QString style = ValueString;
        SetStyleProperty(style, name.toLower(), value);
        // The attribute's value stands in double quotes.
        style.replace(u'"', u'\'');
        done = MarkupAuthoring().SetTagAttribute(QStringLiteral("style"), style, 0);
        // The next edit and a change of sorting both start from this text.
        if (done)
            ValueString = style;
    } else if (FCurrentType == 3) {
        done = MarkupAuthoring().SetCssProperty(name.trimmed(), value, false);
        // Removing a property the rule does not have changes nothing, and is no failure.
        done = done || value.isEmpty();
    }
    // Must be released before ReadSource, which does nothing while it is set; the next edit would
    // then be refused because of the old revision.
    LockMain = false;
    // The rows stay those of the tag or rule just written, at the text's new revision.
    if (const TChildForm* form = FSource.Form.data())
        ReadSource(FSource.Kind, StartAtCaret(*form, FSource.Kind));
    if (!done) {
        // What the grid shows must be what the text says.
        ReadAgainLater();
        return false;
    }
    return true;
}

// Empties the grid and has the document's features read again, from the event loop. The call is
// dropped if the Inspector is destroyed first.
void TpnInspector::ReadAgainLater() {
    // Not from inside the grid's own signal, whose row is still being posted.
    QTimer::singleShot(0, this, [this] {
        ClearInspector();
        if (TDataActions* actions = DataActions())
            actions->InvokeCodeFeatures(cfInspector);
    });
}

// ---- drop-down lists and buttons --------------------------------------------------------------

QStringList TpnInspector::DropDownItemsOf(TGridRowId Row) const {
    // Turns the row's hint into what the user sees: "<color>|inherit|<string>" becomes "Select
    // Color..." and "inherit".
    QStringList items;
    const QString hint = Inspector->Hint(Row);
    if (hint.isEmpty())
        return items;
    for (QString item : hint.split(u'|')) {
        bool mapped = false;
        for (const TPick& pick : Picks)
            if (item == QLatin1String(pick.Type)) {
                item = QLatin1String(pick.Title);
                mapped = true;
                break;
            }
        // Number types show the title of the CSS model, by which DropDownChosen recognises them
        // again.
        if (!mapped)
            for (const TNumberType& t : NumberTypes)
                if (!t.Name.isEmpty() && item == t.Name) {
                    item = t.Title;
                    break;
                }
        bool hidden = false;
        for (const char* h : HiddenItems)
            if (item == QLatin1String(h))
                hidden = true;
        if (!hidden)
            items << item;
    }
    return items;
}

// An item that stands for a dialog opens it, any other is posted as the value. The lock is
// released first; a dialog's result sets it again when it is posted.
void TpnInspector::DropDownChosen(TGridRowId Row, const QString& Item) {
    LockReload = false;
    if (Item == QLatin1String("Select Color..."))
        return ColorButtonClick();
    if (Item == QLatin1String("Select File..."))
        return UrlButtonClick();
    if (Item == QLatin1String("Select Image..."))
        return ImageUrlButtonClick();
    if (Item == QLatin1String("Text Shadow..."))
        return TextShadowButtonClick();
    if (Item == QLatin1String("Box Shadow..."))
        return BoxShadowButtonClick();
    if (Item == QLatin1String("Gradient..."))
        return GradientButtonClick();
    if (Item == QLatin1String("Percentage..."))
        return SelectorPercent();
    for (int i = 0; i < int(NumberTypes.size()); ++i)
        if (!NumberTypes[i].Name.isEmpty() && Item == NumberTypes[i].Title)
            return SelectorNumber(i);
    // The value goes through the focused row's editor, so an item chosen for a row that has lost
    // the focus is dropped and not posted to another property.
    if (Row == Inspector->FocusedRow())
        Inspector->PostEditor(Item);
}

// For rows with a button AddRow stores the plain type as the hint, which selects the dialog here;
// other hints do nothing.
void TpnInspector::ButtonClicked(TGridRowId Row) {
    const QString type = Inspector->Hint(Row);
    if (type == QLatin1String("<url>"))
        UrlButtonClick();
    else if (type == QLatin1String("<imageurl>"))
        ImageUrlButtonClick();
    else if (type == QLatin1String("<color>"))
        ColorButtonClick();
    else if (type == QLatin1String("<font>"))
        FontButtonClick();
    else if (type == QLatin1String("<text-shadow>"))
        TextShadowButtonClick();
    else if (type == QLatin1String("<box-shadow>"))
        BoxShadowButtonClick();
    else if (type == QLatin1String("<gradient>"))
        GradientButtonClick();
    else if (type == QLatin1String("<style>"))
        StyleButtonClick();
}

// Hands a dialog's result to the open editor. The lock protects the row until EditValueChanged
// releases it.
void TpnInspector::PostDialogValue(const QString& Value) {
    // Without an editor the value is dropped, and no lock may stay behind that nothing clears.
    if (!Inspector->HasInPlaceEditor())
        return;
    LockReload = true;
    ForcePostEditor(Value);
}

namespace {

// The chosen file as a link from the active document: relative with "/" where it can be,
// else an address of the whole path.
QString LinkOfFile(const QString& File, bool AddressWhenAbsolute) {
    QString path = MakeRelativeToActiveDocument(File);
    // A path that changed in nothing but its slashes could not be made relative. One that begins
    // with a drive letter needs an additional slash after the scheme, one that begins with "/" has
    // it already, so both end up with three.
    if (AddressWhenAbsolute && path == QString(File).replace(u'\\', u'/'))
        path = QStringLiteral("file://") +
               (path.startsWith(u'/') ? QString() : QStringLiteral("/")) + path;
    return path;
}

} // namespace

void TpnInspector::UrlButtonClick() {
    const QString file = AskOpenFileName(QStringLiteral("Open"), QLatin1String(WebDocumentsFilter),
                                         TLarkwell::AssetsBrowseDir);
    if (file.isEmpty())
        return;
    RememberAssetsFolder(file);
    QString path = LinkOfFile(file, true);
    // CSS needs the address inside url(...), an HTML attribute takes it bare.
    if (FCurrentType == 3)
        path = QStringLiteral("url(") + path + u')';
    PostDialogValue(path);
}

// Works like UrlButtonClick with picture files, except that a path which cannot be made relative
// stays a plain path without a scheme.
void TpnInspector::ImageUrlButtonClick() {
    const QString file = AskOpenFileName(QStringLiteral("Open"), QLatin1String(PicturesFilter),
                                         TLarkwell::AssetsBrowseDir);
    if (file.isEmpty())
        return;
    RememberAssetsFolder(file);
    QString path = LinkOfFile(file, false);
    if (FCurrentType == 3)
        path = QStringLiteral("url(") + path + u')';
    PostDialogValue(path);
}

// Offers the colours of the document and of the project beside the current value. Without a main
// window both lists are empty and the dialog still opens.
void TpnInspector::ColorButtonClick() {
    QString value = Inspector->EditorValue();
    QString document;
    QString project;
    if (TLarkwell* main = TLarkwell::MainForm()) {
        main->LoadCSSColors(1, document);
        main->LoadCSSColors(2, project);
    }
    if (MarkupAuthoring().PickCssColor(value, document.split(u'\n', Qt::SkipEmptyParts),
                                       project.split(u'\n', Qt::SkipEmptyParts)))
        PostDialogValue(value);
}

// Starts from the text in the editor and posts only when the dialog is accepted; the shadow and
// gradient handlers below do the same.
void TpnInspector::FontButtonClick() {
    QString value = Inspector->EditorValue();
    if (MarkupAuthoring().SelectCssFont(value))
        PostDialogValue(value);
}

void TpnInspector::TextShadowButtonClick() {
    QString value = Inspector->EditorValue();
    if (MarkupAuthoring().EditTextShadow(value, QString()))
        PostDialogValue(value);
}

void TpnInspector::BoxShadowButtonClick() {
    QString value = Inspector->EditorValue();
    if (MarkupAuthoring().EditBoxShadow(value))
        PostDialogValue(value);
}

void TpnInspector::GradientButtonClick() {
    QString value = Inspector->EditorValue();
    if (MarkupAuthoring().EditGradient(value))
        PostDialogValue(value);
}

// The first number type is edited without units (mode 0), the others with the units of their
// Typestr (mode 1), so the order of the model's list matters.
void TpnInspector::SelectorNumber(int Index) {
    if (Index < 0 || Index >= int(NumberTypes.size()))
        return;
    QString value = Inspector->EditorValue();
    const bool ok = Index == 0
                        ? MarkupAuthoring().EditNumValueMode(value, 0, QString())
                        : MarkupAuthoring().EditNumValueMode(value, 1, NumberTypes[Index].Typestr);
    if (ok)
        PostDialogValue(value);
}

void TpnInspector::SelectorPercent() {
    QString value = Inspector->EditorValue();
    if (MarkupAuthoring().EditNumValueMode(value, 2, QString()))
        PostDialogValue(value);
}

// Just leaves a mark for TimerTick, which switches to style mode after the click has been dealt
// with.
void TpnInspector::StyleButtonClick() {
    FlagCSSButtonClick = true;
    Timer->start();
}

void TpnInspector::TimerTick() {
    Timer->stop();
    if (FlagCSSButtonClick) {
        FlagCSSButtonClick = false;
        const TGridRowId row = Inspector->FocusedRow();
        // Taken before TryLoadCSS, which replaces the rows and with them the focused one.
        ValueString = row >= 0 ? Inspector->Value(row) : QString();
        // The braces turn the declarations into a block: "color:red" becomes "{color:red}", and
        // position 1 lies just inside it. The recorded source stays the tag, so WriteRow can still
        // check the caret against it.
        TryLoadCSS(u'{' + ValueString + u'}', 1, true);
        FlagCSSValueMode = true;
        return;
    }
    Inspector->EndEdit();
}

// The rows must be cleared, since type, name and document are unchanged and LoadInspector would
// keep the old order. In style mode they are rebuilt from ValueString, because a refresh from the
// document would show the tag instead.
void TpnInspector::btnSortClick() {
    AppSettings.InspectorSort = !AppSettings.InspectorSort;
    btnSort->setChecked(AppSettings.InspectorSort);
    ClearInspector();
    if (FlagCSSValueMode)
        TryLoadCSS(u'{' + ValueString + u'}', 1, true);
    else if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(cfInspector);
}

// ---- the Compatibility Watch ------------------------------------------------------------------

void TpnInspector::FocusedRowChanged(TGridRowId Row) {
    // A part shows the support of its shorthand. A group or no row leaves the name empty, and the
    // strip is then painted blank.
    QString name;
    if (Row >= 0 && !Inspector->IsGroup(Row))
        name = Inspector->Caption(IsPartRow(Row) ? Inspector->Parent(Row) : Row);
    if (name.isEmpty()) {
        FCompatLoaded = false;
        PaintBox->update();
        return;
    }
    const QString file = CompatFile();
    // Without the data file there is nothing to show, so the whole strip goes.
    if (!DataFileExists(file)) {
        PanelCSS->hide();
        return;
    }
    csstatus = CompatSupport(*CachedDataFile(file), name);
    FCompatLoaded = true;
    PaintBox->update();
}

namespace {

// Where the Compatibility Watch puts each browser, and the height it needs.
struct TCompatItem {
    QString Label;
    // Left edge of the mark; the label starts 12 further right.
    int X = 0;
    int Y = 0;
    int Icon = 0; // 0 no, 1 partial, 2 yes
};

// Lays the browsers out in lines and returns the height needed. Painting passes Items, measuring
// passes null; sharing the arithmetic keeps the two in agreement.
int CompatPlace(const QStringList& Status, const QFontMetrics& Metrics, int Width, double Scale,
                QList<TCompatItem>* Items) {
    int x = 3;
    int y = 5;
    for (int i = 0; i < int(CompatBrowsers.size()); ++i) {
        // A browser the data has no entry for counts as unsupported.
        const QString value = Status.value(i, QStringLiteral("0"));
        QString label = QLatin1String(CompatBrowsers[i]);
        // Values other than these three marks are shown after the browser's name, and count as
        // supported below.
        if (value != QLatin1String("0") && value != QLatin1String("1") &&
            value != QLatin1String("@"))
            label += u' ' + value;
        const int w = Metrics.horizontalAdvance(label);
        // At width 100 a label of 40 fits at 3 (57 in all); the next would start at 65 and reach
        // 119, so it begins a new line. The test for x > 3 keeps a label wider than the strip from
        // leaving an empty line before it.
        if (x + w + 14 > Width && x > 3) {
            // A line is at least as high as the text.
            y += std::max(RoundEven(15 * Scale), Metrics.height());
            x = 3;
        }
        if (Items) {
            TCompatItem item;
            item.Label = label;
            item.X = x;
            item.Y = y;
            item.Icon = value == QLatin1String("0") ? 0 : value == QLatin1String("@") ? 1 : 2;
            Items->append(item);
        }
        x += w + 22;
    }
    // The larger of the scaled line and the bottom of the text, which starts 3 above y. For one
    // line (y 5), scale 1 and text 16 high that is the larger of 17 and 20.
    return std::max(y + RoundEven(12 * Scale), y - 3 + Metrics.height() + 2);
}

} // namespace

// The height for a given width without painting; 96 dots per inch count as scale 1.
int TpnInspector::CompatHeight(int Width) const {
    return CompatPlace(csstatus, PaintBox->fontMetrics(), Width, logicalDpiX() / 96.0, nullptr);
}

// Draws the support of the focused property and fits the strip's height to it. Nothing is drawn
// until FocusedRowChanged has loaded data.
void TpnInspector::PaintCompat(QPainter& P) {
    if (!FCompatLoaded)
        return;
    const double scale = logicalDpiX() / 96.0;
    QList<TCompatItem> items;
    const QFontMetrics metrics = PaintBox->fontMetrics();
    const int height = CompatPlace(csstatus, metrics, PaintBox->width(), scale, &items);
    P.setPen(palette().color(QPalette::WindowText));
    for (const TCompatItem& item : std::as_const(items)) {
        const QPixmap& icon = item.Icon == 0 ? iNo : item.Icon == 1 ? iPartial : iYes;
        P.drawPixmap(item.X, item.Y + (metrics.height() - 10) / 2 - 2, icon);
        // drawText takes the baseline, so the ascent is added to the text's top edge at Y - 3.
        P.drawText(QPoint(item.X + 12, item.Y - 3 + metrics.ascent()), item.Label);
    }
    const int wanted = height;
    // The height changes after painting is over, as it lays the window out again. Once it equals
    // the wanted one no further call is made, so painting and resizing do not chase each other.
    if (PanelCSS->height() != wanted)
        QTimer::singleShot(0, this, [this, wanted] { PanelCSS->setFixedHeight(wanted); });
}
