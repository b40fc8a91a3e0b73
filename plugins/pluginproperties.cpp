#include "plugins/pluginproperties.h"

#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "platform/propertygrid.h"
#include "shell/stylemanager.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString PropertiesSection = QStringLiteral("Properties");
const QString HintsSection = QStringLiteral("Hints");

// The kind of an option by its [Properties] value: any word but the three known ones (letter
// case aside) is a text option.
QString OptionKind(const QString& Text) {
    const QString kind = Text.trimmed().toLower();
    if (kind == QLatin1String("check") || kind == QLatin1String("int") ||
        kind == QLatin1String("combo"))
        return kind;
    return QStringLiteral("string");
}

TGridEditor EditorOf(const QString& Kind) {
    if (Kind == QLatin1String("check"))
        return TGridEditor::CheckBox;
    if (Kind == QLatin1String("int"))
        return TGridEditor::Integer;
    if (Kind == QLatin1String("combo"))
        return TGridEditor::DropDown;
    return TGridEditor::Text;
}

// The grid's check rows hold their caption when ticked and nothing when not.
bool Ticked(const QString& Stored) {
    return Stored == QLatin1String("1");
}

} // namespace

TfmPluginProperties::TfmPluginProperties(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmPluginProperties"));
    setWindowTitle(QStringLiteral("Plugin Properties"));

    Inspector = new TPropertyGrid(this);
    Inspector->setObjectName(QStringLiteral("Inspector"));
    Inspector->SetCaptionWidth(164);
    // One flat list of options: no room kept for expanding rows.
    Inspector->View()->setRootIsDecorated(false);
    // A combo row offers its own choices, empty parts included.
    Inspector->DropDownItems = [this](TGridRowId Row) {
        for (const TOption& option : FOptions)
            if (option.Row == Row)
                return option.Choices;
        return QStringList();
    };

    lbTranslateProperties = new QLabel(QStringLiteral("Properties"), this);
    lbTranslateProperties->setObjectName(QStringLiteral("lbTranslateProperties"));
    lbTranslateProperties->hide();

    lbInspectorHint = new QLabel(this);
    lbInspectorHint->setObjectName(QStringLiteral("lbInspectorHint"));
    lbInspectorHint->setWordWrap(true);
    lbInspectorHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines of room, so that a hint does not move the buttons.
    lbInspectorHint->setMinimumHeight(2 * fontMetrics().lineSpacing() + 4);
    lbInspectorHint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    btnClose = new QPushButton(QStringLiteral("OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The grid takes Escape itself (it ends an edit first); it still means Cancel.
    connect(Inspector, &TPropertyGrid::EscapePressed, this, &QDialog::reject);
    connect(Inspector, &TPropertyGrid::FocusedRowChanged, this,
            [this](TGridRowId Row) { InspectorItemChanged(Row); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Inspector, 1);
    layout->addWidget(lbInspectorHint);
    layout->addLayout(buttons);

    resize(DesignedWidth, DesignedHeight);
}

TfmPluginProperties::~TfmPluginProperties() = default;

void TfmPluginProperties::showEvent(QShowEvent* Event) {
    // The value cells are painted in the active style's edit colour, the dark skin's in the dark
    // mode, whatever a parent's palette says.
    TLarkwellStyleManager::ApplyApplicationPalette(Inspector);
    QDialog::showEvent(Event);
}

void TfmPluginProperties::InspectorItemChanged(int Row) {
    for (const TOption& option : FOptions) {
        if (option.Row == Row) {
            lbInspectorHint->setText(option.Hint);
            return;
        }
    }
    lbInspectorHint->clear();
}

void TfmPluginProperties::BuildRows(const TMemDataFile& File) {
    QStringList lines;
    File.ReadSectionValues(PropertiesSection, lines);
    QSet<QString> seen;
    Inspector->BeginUpdate();
    for (const QString& line : lines) {
        // A line without "=" names an option whose kind is missing.
        const qsizetype eq = line.indexOf(u'=');
        TOption option;
        option.Name = eq < 0 ? line : line.left(eq);
        // Names compare as the file's lookups do; the first line of a name is the option.
        if (option.Name.isEmpty() || seen.contains(option.Name.toCaseFolded()))
            continue;
        seen.insert(option.Name.toCaseFolded());
        option.Kind = OptionKind(eq < 0 ? QString() : line.mid(eq + 1));
        option.HasValue = File.ValueExists(PluginValuesSection, option.Name);
        option.Stored = File.ReadString(PluginValuesSection, option.Name);
        option.Hint = File.ReadString(HintsSection, option.Name);
        if (option.Kind == QLatin1String("combo")) {
            const QString values = File.ReadString(option.Name, QStringLiteral("values"));
            if (!values.isEmpty())
                option.Choices = values.split(u'|');
        }
        // The grid's own hint of an integer row is its range: none here, any integer goes.
        option.Row = Inspector->AddValueRow(-1, option.Name, EditorOf(option.Kind), QString());
        if (option.Kind == QLatin1String("check"))
            Inspector->SetValue(option.Row, Ticked(option.Stored) ? option.Name : QString());
        else
            Inspector->SetValue(option.Row, option.Stored);
        FOptions.push_back(std::move(option));
    }
    Inspector->EndUpdate();
}

void TfmPluginProperties::ShrinkToRows() {
    if (FOptions.empty())
        return;
    // Fonts and styles reach the rows when the widgets are polished: measure what is shown.
    ensurePolished();
    layout()->activate();
    QTreeView* view = Inspector->View();
    const QRect last = view->visualRect(view->model()->index(int(FOptions.size()) - 1, 0));
    if (!last.isValid())
        return;
    // The last row's bottom edge in the grid's own coordinates (the view's viewport may not be
    // placed yet before the dialog was first shown).
    const int bottom = view->geometry().top() + view->frameWidth() + last.bottom() + 1;
    const int spare = Inspector->height() - (bottom + SpaceBelowRows);
    if (spare > 0)
        resize(width(), height() - spare);
}

QString TfmPluginProperties::RowText(const TOption& Option) const {
    const QString value = Inspector->Value(Option.Row);
    if (Option.Kind != QLatin1String("check"))
        return value;
    const bool ticked = !value.isEmpty();
    // A stored text the box cannot show ("yes", "true", nothing) stays unless the person
    // changed the tick.
    if (ticked == Ticked(Option.Stored))
        return Option.Stored;
    return ticked ? QStringLiteral("1") : QStringLiteral("0");
}

bool TfmPluginProperties::StoreValues(const QString& FileName) {
    try {
        TMemDataFile file(FileName);
        for (const TOption& option : FOptions) {
            const QString text = RowText(option);
            // The file is written back in its own form, without its comments and blank lines:
            // an unchanged value is left alone so that a file nobody changed stays as written.
            if (option.HasValue && text == option.Stored)
                continue;
            file.WriteString(PluginValuesSection, option.Name, text);
            file.UpdateFile();
        }
    } catch (const ETextFileError& Error) {
        AskUser(QStringLiteral("Corvel PHP"), Error.Message(), QMessageBox::Critical,
                QMessageBox::Ok);
        return false;
    }
    return true;
}

bool TfmPluginProperties::EditPluginProperties(const QString& PluginName,
                                               const QString& PropertiesIniFile) {
    Inspector->Clear();
    FOptions.clear();
    lbInspectorHint->clear();
    resize(DesignedWidth, DesignedHeight);
    // Only a regular file is read as the options.
    if (!QFileInfo(PropertiesIniFile).isFile())
        return false;
    try {
        const TMemDataFile file(PropertiesIniFile);
        BuildRows(file);
    } catch (const ETextFileError& Error) {
        AskUser(QStringLiteral("Corvel PHP"), Error.Message(), QMessageBox::Critical,
                QMessageBox::Ok);
        return false;
    }
    // The focused row's open editor counts in the rows' height: focus before measuring.
    if (!FOptions.empty())
        Inspector->SetFocusedRow(FOptions.front().Row);
    ShrinkToRows();
    setWindowTitle(PluginName + u' ' + lbTranslateProperties->text());
    if (const QScreen* screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Inspector->setFocus(Qt::OtherFocusReason);
    if (ExecModal(*this) != QDialog::Accepted)
        return false;
    // The in-place editor's text counts as posted.
    Inspector->EndEdit();
    return StoreValues(PropertiesIniFile);
}
