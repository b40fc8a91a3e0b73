#include "authoring/inspector.h"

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
#include "language/docstylesheets.h"
#include "language/markupdefs.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <QHash>

#include <cmath>
#include <functional>

namespace {

QPointer<TpnInspector> GInspector;

const QString GroupPrefix = QStringLiteral("InspectorGroup_");

// The picks a drop-down list shows for the type names that stand for a dialog.
struct TPick {
    const char* Type;
    const char* Title;
};
const TPick Picks[] = {
    {"<color>", "Select Color..."},    {"<url>", "Select File..."},
    {"<imageurl>", "Select Image..."}, {"<text-shadow>", "Text Shadow..."},
    {"<box-shadow>", "Box Shadow..."}, {"<gradient>", "Gradient..."},
    {"<percentage>", "Percentage..."},
};
// Grammar markers: never a value of their own.
const char* const HiddenItems[] = {"<string>", "<ident>", "<bracketed-ident>", "<slash>",
                                   "<multiple-values>"};

const char* const GradientFunctions[] = {
    "linear-gradient(",      "-moz-linear-gradient(", "-webkit-linear-gradient(",
    "-o-linear-gradient(",   "-ms-linear-gradient(",  "-webkit-gradient(",
    "-moz-gradient(",        "radial-gradient(",      "-webkit-radial-gradient(",
    "-moz-radial-gradient(", "-o-radial-gradient(",   "-ms-radial-gradient(",
};

QString NameOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? Line : Line.left(eq);
}

QString ValueOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

// Nearest whole number, halves to the even one.
int RoundEven(double Value) {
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
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FOwner->PaintCompat(p);
    }

private:
    TpnInspector* FOwner;
};

TpnInspector* TpnInspector::Instance() {
    return GInspector.data();
}

TpnInspector::TpnInspector(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("pnInspector"));
    setWindowTitle(QStringLiteral("Inspector"));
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

    Timer = new QTimer(this);
    Timer->setInterval(50);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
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

    Inspector->SwatchColor = [this](TGridRowId Row) {
        if (!ColorRows.contains(Row))
            return QColor();
        return InspectorSwatchColor(Inspector->Value(Row));
    };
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
    connect(Inspector, &TPropertyGrid::EscapePressed, this, [] {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
    });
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

TpnInspector::~TpnInspector() {
    if (GInspector == this)
        GInspector = nullptr;
}

void TpnInspector::MakeImages() {
    // Three 10 x 10 marks, drawn at the screen's density: a red cross, a half-filled amber
    // disc and a green tick.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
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
    if (data.Valid && data.HtmlTagData.TagStart > 0 && !data.HtmlTagData.TagName.isEmpty()) {
        LoadInspector(data.HtmlTagData.TagName, 1, Text);
        FillValues(params, QString(), QString());
        Toolbar->hide();
    } else {
        ClearInspector();
    }
}

void TpnInspector::TryLoadCSS(const QString& Text, int CaretPos, bool InHtml) {
    if (LockReload)
        return;
    int search = -1;
    if (!InHtml) {
        FlagCSSValueMode = false;
        search = CaretPos + 1;
    }
    const int start = GetCssBlockStart(Text, CaretPos);
    if (start <= 0) {
        HideInspector();
        return;
    }
    TStyleData data;
    QStringList params;
    data.StyleStart = start;
    data.Params = &params;
    if (!ParseStyleData(Text, data, search)) {
        HideInspector();
        return;
    }
    LoadInspector(QString(), 3, Text);
    FillValues(params, data.SearchParam, data.SearchValue);
    Toolbar->show();
    PanelCSS->setVisible(DataFileExists(CompatFile()));
}

void TpnInspector::LoadInspector(const QString& Name, int Type, const QString& Text) {
    if (LockMain)
        return;
    Inspector->show();
    if (Type == FCurrentType && Name == FCurrentItem)
        return;
    ++FRebuildCount;
    Inspector->hide();
    Inspector->BeginUpdate();
    ClearInspector();
    FCurrentItem = Name;
    FCurrentType = Type;
    if (Type == 1)
        BuildHtmlRows(Text);
    else if (Type == 3)
        BuildCssRows();
    Inspector->EndUpdate();
    Inspector->show();
    const QList<TGridRowId> rows = Inspector->Rows();
    if (!rows.isEmpty())
        Inspector->SetFocusedRow(rows.constFirst());
}

void TpnInspector::BuildHtmlRows(const QString& Text) {
    Inspector->SetShowImages(true);
    TitlePanel->setText(QStringLiteral(" HTML ") + FCurrentItem);
    TitlePanel->show();
    const std::shared_ptr<const TMemDataFile> markup =
        CachedDataFile(MarkupDefinitionsFile(GetDocumentDoctype()));
    const bool lower = !(AppSettings.UpperCaseTags && !AppSettings.UpperCaseTagNames);
    const QStringList lines = TagAttributeLines(*markup, FCurrentItem.toUpper(), lower);
    for (const QString& line : lines) {
        const QString name = NameOf(line);
        if (name.contains(u'%'))
            continue;
        AddRow(name, ValueOf(line), -1, *markup, true, Text);
    }
}

void TpnInspector::BuildCssRows() {
    Inspector->SetShowImages(false);
    TitlePanel->hide();
    const std::shared_ptr<const TCssModel> model = CachedCssModel(AppSettings.CSSSpec);
    const std::shared_ptr<const TMemDataFile> css =
        CachedDataFile(CssDefinitionsFile(AppSettings.CSSSpec));
    NumberTypes = model->NumberTypes;
    const bool sorted = AppSettings.InspectorSort;
    if (!sorted)
        for (const TCssGroup& group : model->Groups)
            Inspector->AddGroupRow(GroupPrefix + group.Id, group.Caption);
    for (const TCssProperty& property : model->Properties) {
        TGridRowId parent = -1;
        if (!sorted && !property.Group.isEmpty())
            parent = Inspector->FindGroup(GroupPrefix + property.Group);
        const TGridRowId row = AddRow(property.Name, property.Type, parent, *css, false, QString());
        if (!property.Shorthand)
            continue;
        for (const TCssPart& part : property.Parts)
            AddRow(part.Name, part.Type, row, *css, false, QString());
        Inspector->SetExpanded(row, false);
    }
    for (TGridRowId row : Inspector->Rows())
        if (Inspector->IsGroup(row))
            Inspector->SetExpanded(row, FExpandedItems.contains(Inspector->Caption(row)));
}

TGridRowId TpnInspector::AddRow(const QString& Caption, const QString& Type, TGridRowId Parent,
                                const TMemDataFile& Definitions, bool Html, const QString& Text) {
    QString expanded;
    const int kind = GetAttrValueType(Definitions, Type, 0, expanded);
    bool isNumberType = false;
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
        editor = TGridEditor::DropDown;
        hint = QFontDatabase::families().join(u'|');
    } else if (Type == QLatin1String("<boolean>")) {
        editor = TGridEditor::CheckBox;
    } else if (Type == QLatin1String("<class>") || Type == QLatin1String("<id>")) {
        editor = TGridEditor::DropDown;
        TStyleSelectors selectors;
        TCSSItems items;
        GetDocumentStyleSelectors(Text, FCurrentItem, GetActiveFileName(), selectors,
                                  TStyleSearch(), Type == QLatin1String("<class>") ? 1 : 2, items,
                                  true);
        QStringList names;
        for (const TCSSItem& item : items)
            names << item.Name;
        names.removeDuplicates();
        hint = names.join(u'|');
    }
    QIcon image;
    if (Html && kind >= 0) {
        const QList<QPixmap>& images = AcAndInspectorImages();
        if (kind < images.size())
            image = QIcon(images[kind]);
    }
    const TGridRowId row = Inspector->AddValueRow(Parent, Caption, editor, hint, image);
    if (Caption.startsWith(u'-'))
        Inspector->SetCaptionGrey(row, true);
    if (Type.contains(QLatin1String("<color>")))
        ColorRows.insert(row);
    return row;
}

bool TpnInspector::IsPartRow(TGridRowId Row) const {
    const TGridRowId parent = Inspector->Parent(Row);
    return parent >= 0 && !Inspector->IsGroup(parent);
}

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

void TpnInspector::FillValues(const QStringList& Values, const QString& SelectName,
                              const QString& SelectValue) {
    // Names compare without regard to case; the first of a name counts.
    QHash<QString, QString> values;
    for (const QString& line : Values) {
        const QString name = NameOf(line).toLower();
        if (!values.contains(name))
            values.insert(name, ValueOf(line));
    }
    Inspector->CancelEdit();
    Inspector->BeginUpdate();
    try {
        bool focused = false;
        QList<TGridRowId> run;
        TGridRowId owner = -1;
        const auto endRun = [&] {
            if (run.isEmpty())
                return;
            const QString value = Inspector->Value(owner);
            if (value.isEmpty()) {
                // A rule without the shorthand shows none of its parts: the values of the
                // rule shown before do not belong to this one.
                for (TGridRowId part : std::as_const(run))
                    Inspector->SetValue(part, QString());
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
    Inspector->EndUpdate();
}

void TpnInspector::ClearInspector() {
    if (LockMain || LockReload)
        return;
    ColorRows.clear();
    FCurrentItem.clear();
    FCurrentType = 0;
    TitlePanel->hide();
    TitlePanel->clear();
    LockReload = false;
    Inspector->Clear();
    PanelCSS->hide();
    Toolbar->hide();
    FCompatLoaded = false;
}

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
    QString type = Part;
    bool decided = false;
    if (!Part.isEmpty() && Part[0].isDigit()) {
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
        if ((Part.startsWith(u'#') && Part.size() > 3) ||
            (!Part.isEmpty() && ChangesAsColourName(Part)))
            type = QStringLiteral("<color>");
        for (const char* f : {"rgb(", "hsl(", "rgba(", "hsla("})
            if (lower.startsWith(QLatin1String(f)))
                type = QStringLiteral("<color>");
        if (lower.startsWith(QLatin1String("url(")))
            type = Caption.contains(QLatin1String("image"), Qt::CaseInsensitive)
                       ? QStringLiteral("<imageurl>")
                       : QStringLiteral("<url>");
        for (const char* f : GradientFunctions)
            if (lower.startsWith(QLatin1String(f)))
                type = QStringLiteral("<imageurl>");
    }
    if (type == QLatin1String("<number>") &&
        (Caption.contains(QLatin1String("margin-")) ||
         Caption.contains(QLatin1String("padding-")) || Caption.contains(QLatin1String("border-"))))
        type = QStringLiteral("<length>");
    return type;
}

void TpnInspector::DistributeShorthand(const QList<TGridRowId>& Run, const QString& Value,
                                       const QString& Property) {
    const bool font = Property.compare(QLatin1String("font"), Qt::CaseInsensitive) == 0;
    QString value = Value;
    if (font) {
        const qsizetype slash = value.indexOf(u'/');
        if (slash >= 0)
            value[slash] = u' ';
    }
    for (TGridRowId row : Run)
        Inspector->SetValue(row, QString());
    if (Property.compare(QLatin1String("border-radius"), Qt::CaseInsensitive) == 0 &&
        value.contains(u'/'))
        return;

    // url(...) groups may hold blanks: they are cut out first and come last.
    QStringList urls;
    for (qsizetype at = value.lastIndexOf(QLatin1String("url("), -1, Qt::CaseInsensitive); at >= 0;
         at = value.lastIndexOf(QLatin1String("url("), at - 1, Qt::CaseInsensitive)) {
        qsizetype end = value.indexOf(u')', at);
        if (end < 0)
            end = value.size() - 1;
        urls.prepend(value.mid(at, end - at + 1));
        value.remove(at, end - at + 1);
        if (at == 0)
            break;
    }
    // A font's family list ends the value and may hold blanks and quotes: it is kept whole,
    // from the word of its first comma or quote on.
    QString families;
    if (font) {
        qsizetype mark = -1;
        for (qsizetype i = 0; i < value.size(); ++i)
            if (value[i] == u',' || value[i] == u'"' || value[i] == u'\'') {
                mark = i;
                break;
            }
        if (mark >= 0) {
            const qsizetype wordStart = value.lastIndexOf(u' ', mark) + 1;
            families = value.mid(wordStart);
            value.truncate(wordStart);
        }
    }
    QStringList parts = value.trimmed().split(u' ');
    if (value.trimmed().isEmpty())
        parts.clear();
    parts << urls;

    const auto fits = [this](const QString& Part, TGridRowId Row) {
        return Inspector->Hint(Row).contains(DetectPartType(Part, Inspector->Caption(Row)));
    };
    const auto set = [this](TGridRowId Row, const QString& Text) {
        Inspector->SetValue(Row, Text.trimmed());
    };
    QList<bool> placed(parts.size(), false);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty()) {
            placed[i] = true;
            continue;
        }
        for (TGridRowId row : Run)
            if (Inspector->Value(row).isEmpty() && fits(parts[i], row)) {
                set(row, parts[i]);
                placed[i] = true;
                break;
            }
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (placed[i])
            continue;
        for (TGridRowId row : Run)
            if (fits(parts[i], row)) {
                set(row, Inspector->Value(row) + u' ' + parts[i]);
                placed[i] = true;
                break;
            }
    }
    if (!font) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (placed[i])
                continue;
            for (TGridRowId row : Run)
                if (Inspector->Value(row).isEmpty()) {
                    set(row, parts[i]);
                    placed[i] = true;
                    break;
                }
        }
        return;
    }
    QStringList rest;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!placed[i])
            rest << parts[i];
    if (!families.isEmpty())
        rest << families;
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    const QString family = rest.join(u' ').trimmed().replace(comma, QStringLiteral(", "));
    if (family.isEmpty())
        return;
    for (TGridRowId row : Run)
        if (Inspector->Value(row).isEmpty() &&
            Inspector->Hint(row).contains(QLatin1String("<font>")))
            set(row, family);
}

QString TpnInspector::ComposeShorthand(TGridRowId Shorthand) const {
    const bool font =
        Inspector->Caption(Shorthand).compare(QLatin1String("font"), Qt::CaseInsensitive) == 0;
    const TGridRowId focused = Inspector->FocusedRow();
    QString result;
    bool first = true;
    for (TGridRowId part : Inspector->Children(Shorthand)) {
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

// ---- writing back -----------------------------------------------------------------------------

void TpnInspector::EditValueChanged(TGridRowId Row) {
    LockReload = false;
    if (Row < 0)
        return;
    if (IsPartRow(Row)) {
        const TGridRowId shorthand = Inspector->Parent(Row);
        Inspector->SetValue(shorthand, ComposeShorthand(shorthand));
        WriteRow(shorthand);
        return;
    }
    const QString written = WriteRow(Row);
    // The parts follow a shorthand written whole: an edit of one of them rebuilds the
    // shorthand from the parts, which must not bring its old value back.
    const QList<TGridRowId> parts = Inspector->Children(Row);
    if (FCurrentType == 3 && !parts.isEmpty()) {
        if (written.trimmed().isEmpty())
            for (TGridRowId part : parts)
                Inspector->SetValue(part, QString());
        else
            DistributeShorthand(parts, written, Inspector->Caption(Row));
    }
}

QString TpnInspector::WriteRow(TGridRowId Row) {
    const QString name = Inspector->Caption(Row);
    const QString value = Row == Inspector->FocusedRow() && Inspector->HasInPlaceEditor()
                              ? Inspector->EditorValue()
                              : Inspector->Value(Row);
    LockMain = true;
    if (FCurrentType == 1) {
        const bool flag = Inspector->Editor(Row) == TGridEditor::CheckBox && !value.isEmpty();
        MarkupAuthoring().SetTagAttribute(name, value, flag ? tafBoolean : 0);
    } else if (FCurrentType == 3 && FlagCSSValueMode) {
        SetStyleProperty(ValueString, name.toLower(), value);
        // The attribute's value stands in double quotes.
        ValueString.replace(u'"', u'\'');
        MarkupAuthoring().SetTagAttribute(QStringLiteral("style"), ValueString, 0);
    } else if (FCurrentType == 3) {
        MarkupAuthoring().SetCssProperty(name.trimmed(), value, false);
    }
    LockMain = false;
    return value;
}

// ---- drop-down lists and buttons --------------------------------------------------------------

QStringList TpnInspector::DropDownItemsOf(TGridRowId Row) const {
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
    if (Row == Inspector->FocusedRow())
        Inspector->PostEditor(Item);
}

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
    if (FCurrentType == 3)
        path = QStringLiteral("url(") + path + u')';
    PostDialogValue(path);
}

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

void TpnInspector::StyleButtonClick() {
    FlagCSSButtonClick = true;
    Timer->start();
}

void TpnInspector::TimerTick() {
    Timer->stop();
    if (FlagCSSButtonClick) {
        FlagCSSButtonClick = false;
        const TGridRowId row = Inspector->FocusedRow();
        ValueString = row >= 0 ? Inspector->Value(row) : QString();
        TryLoadCSS(u'{' + ValueString + u'}', 1, true);
        FlagCSSValueMode = true;
        return;
    }
    Inspector->EndEdit();
}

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
    QString name;
    if (Row >= 0 && !Inspector->IsGroup(Row))
        name = Inspector->Caption(IsPartRow(Row) ? Inspector->Parent(Row) : Row);
    if (name.isEmpty()) {
        FCompatLoaded = false;
        PaintBox->update();
        return;
    }
    const QString file = CompatFile();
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
    int X = 0;
    int Y = 0;
    int Icon = 0; // 0 no, 1 partial, 2 yes
};

int CompatPlace(const QStringList& Status, const QFontMetrics& Metrics, int Width, double Scale,
                QList<TCompatItem>* Items) {
    int x = 3;
    int y = 5;
    for (int i = 0; i < int(CompatBrowsers.size()); ++i) {
        const QString value = Status.value(i, QStringLiteral("0"));
        QString label = QLatin1String(CompatBrowsers[i]);
        if (value != QLatin1String("0") && value != QLatin1String("1") &&
            value != QLatin1String("@"))
            label += u' ' + value;
        const int w = Metrics.horizontalAdvance(label);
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
    return std::max(y + RoundEven(12 * Scale), y - 3 + Metrics.height() + 2);
}

} // namespace

int TpnInspector::CompatHeight(int Width) const {
    return CompatPlace(csstatus, PaintBox->fontMetrics(), Width, logicalDpiX() / 96.0, nullptr);
}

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
        P.drawText(QPoint(item.X + 12, item.Y - 3 + metrics.ascent()), item.Label);
    }
    const int wanted = height;
    if (PanelCSS->height() != wanted)
        QTimer::singleShot(0, this, [this, wanted] { PanelCSS->setFixedHeight(wanted); });
}
