/*
 * Shows the option dialogs of the CSS, JavaScript and HTML formatters and turns their controls
 * into the JSON options the tools take. Each dialog builds its pages, loads the stored options,
 * clears FlagLoadingSettings and only then starts watching the controls. LoadOptions and
 * OptionsFromControls are the two directions of one mapping between JSON keys and controls, so a
 * renamed key has to be changed in both. StartPreview runs a formatter over a built-in sample. The
 * two Prettier dialogs share a base class whose FCombos list ties each JSON key to its combo box.
 * InstallFormatterDialogs makes the dialogs reachable through hooks.
 */
#include "tools/formatterdialogs.h"

#include "commands/userprompts.h"
#include "shell/globalsettings.h"
#include "tools/codeformatters.h"
#include "tools/jshintdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace formatterdialogs_cpp {

// The preview samples: short, but with something for every option to change.
const QString ExampleCSS = QStringLiteral(
    "/* Navigation */\n"
    "NAV UL,nav ol>li{margin:0px;padding:.5em 0 0;COLOR:#FFFFFF;list-style:none}\n"
    "nav a:hover , nav a:focus{color:#AaBbCc;background:url('img/bg.png') no-repeat}\n"
    "\n"
    "\n"
    ".empty{}\n"
    ".button{-webkit-border-radius:4px;border-radius:4px;font-family:\"Open Sans\",sans-serif;"
    "display:inline-block;opacity:0.75}\n"
    "@media (max-width:600px){.button{width:100%;line-height:1.5}}\n");

// Holds double and single quotes, missing semicolons, arrow functions with and without
// parentheses, and a quoted property name. The cart line is about 130 characters long, so it has
// to be wrapped at a width of 90.
const QString ExampleJS = QStringLiteral(
    "// Totals of a shopping cart\n"
    "const items=[{name:'Apples',price:1.5,count:4},{name:\"Pears\",price:2.25,count:2}];\n"
    "function total(list,tax){let sum=0;for(const item of list){sum+=item.price*item.count}\n"
    "return sum*(1+tax)}\n"
    "const names=items.map(item=>item.name.toUpperCase())\n"
    "const cart={'items':items,total:total(items,0.2),currency:'EUR',note:\"A long note that "
    "makes the line wider than the usual limits\"}\n"
    "document.querySelectorAll('.price').forEach((el,i)=>{el.textContent=items[i].price})\n");

// Three empty lines in a row give the limit on preserved lines something to cut, for example to
// one. The style, script and pre elements show how embedded code is indented and that preformatted
// text keeps its spaces.
const QString ExampleHTML = QStringLiteral(
    "<!DOCTYPE html>\n"
    "<html><head><title>Sample page</title>\n"
    "<style>body{margin:0}</style></head>\n"
    "<body><div class=\"main\"><h1>Welcome</h1>\n"
    "\n"
    "\n"
    "\n"
    "<p>Some <b>bold</b> and <i>italic</i> text.</p><ul><li>One</li><li>Two</li></ul>\n"
    "<pre>  keep   this\n"
    "    as it is</pre>\n"
    "<script>\n"
    "var greeting='Hello';\n"
    "console.log(greeting);\n"
    "</script></div></body></html>\n");

// The items of the brace, delimiter and declaration spacing combos.
std::vector<TOptionCombo::TItem> SpaceItems() {
    // An item pairs its caption with the JSON value it stands for. nullopt marks the choice that
    // has no value at all, which is different from an item whose value is an empty string.
    return {{QStringLiteral("Don't change"), std::nullopt},
            {QStringLiteral("Add line break"), TJsonOptions("\n")},
            {QStringLiteral("Add space"), TJsonOptions(" ")},
            {QStringLiteral("Remove spaces"), TJsonOptions("")}};
}

// The items of the combinator and colon combos.
std::vector<TOptionCombo::TItem> SpaceItems3() {
    // A line break is not offered around combinators and colons. The order differs from SpaceItems
    // too: index 1 removes the space here and adds a line break there, so an index means nothing
    // without its list.
    return {{QStringLiteral("Don't change"), std::nullopt},
            {QStringLiteral("Remove space"), TJsonOptions("")},
            {QStringLiteral("Add space"), TJsonOptions(" ")}};
}

std::vector<TOptionCombo::TItem> CaseItems() {
    return {{QStringLiteral("Don't change"), std::nullopt},
            {QStringLiteral("Set to lowercase"), TJsonOptions("lower")},
            {QStringLiteral("Set to uppercase"), TJsonOptions("upper")}};
}

QStringList Captions(const std::vector<TOptionCombo::TItem>& Items) {
    QStringList captions;
    for (const auto& item : Items)
        captions << item.first;
    return captions;
}

// The indentation radios with their number field on one row of Page.
void AddIndentRow(QFormLayout* Page, QWidget* Label, QRadioButton*& Tab, QRadioButton*& Spaces,
                  QSpinBox* Number, const QString& TabCaption, const QString& SpacesCaption) {
    // Tab and Spaces are references to the dialog's own fields and are filled here, so those
    // fields are valid only after this call. Number has to exist already.
    QWidget* parent = Page->parentWidget();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Tab = new QRadioButton(TabCaption, row);
    Tab->setObjectName(QStringLiteral("rbIndentTab"));
    Spaces = new QRadioButton(SpacesCaption, row);
    Spaces->setObjectName(QStringLiteral("rbIndentSpaces"));
    Number->setParent(row);
    layout->addWidget(Tab);
    layout->addWidget(Spaces);
    layout->addWidget(Number);
    layout->addStretch();
    // The group makes the two radios exclude each other, so checking one is enough to clear the
    // other; the loading code relies on that.
    auto* group = new QButtonGroup(row);
    group->addButton(Tab);
    group->addButton(Spaces);
    if (Label) {
        Page->addRow(Label, row);
    } else {
        // Under the check box that turns them on.
        layout->setContentsMargins(20, 0, 0, 0);
        Page->addRow(row);
    }
}

// The indentation from the editor preferences: spaces when tabs are converted to spaces.
void IndentFromPreferences(QRadioButton* Tab, QRadioButton* Spaces, QSpinBox* Number, int Size) {
    (AppSettings.TabsToSpaces ? Spaces : Tab)->setChecked(true);
    Number->setValue(Size);
}

// The key is looked up with contains first because reading a missing key of a constant JSON object
// is not allowed.
bool IsBool(const TJsonOptions& Json, const char* Key) {
    return Json.contains(Key) && Json[Key].is_boolean();
}

// A missing key or a value of another type leaves the box as it is, so what was set before loading
// acts as the default. LoadNumber follows the same rule.
void LoadCheck(QCheckBox* Check, const TJsonOptions& Json, const char* Key) {
    if (IsBool(Json, Key))
        Check->setChecked(Json[Key].get<bool>());
}

// A fraction is cut to an int, 2.7 to 2, and the spin box forces the result into its own range.
void LoadNumber(QSpinBox* Spin, const TJsonOptions& Json, const char* Key) {
    if (Json.contains(Key) && Json[Key].is_number())
        Spin->setValue(Json[Key].get<int>());
}

// Asked at the moment a dialog opens; null when no window of the program is active, and the dialog
// then has no parent.
QWidget* ActiveParent() {
    return QApplication::activeWindow();
}

} // namespace formatterdialogs_cpp
using namespace formatterdialogs_cpp;

// ---- CSScomb ---------------------------------------------------------------------------------

TfmCSSBeautyCssComb::TfmCSSBeautyCssComb(QWidget* Parent)
    : TFormatterOptionsDialog(
          Parent, QStringLiteral("CSS Formatter Settings"),
          {"CSS Formatter", "cssAutomaticRefresh", &FormatterPreviewStates().CssComb},
          QStringLiteral("CSSParser"), ExampleCSS) {
    setObjectName(QStringLiteral("fmCSSBeautyCssComb"));
    // Captions are taken from Items before Items is moved into the TOptionCombo, so box and values
    // come from one list and stay in step.
    const auto combo = [this](QFormLayout* Page, const QString& Caption, const char* Key,
                              std::vector<TOptionCombo::TItem> Items) {
        QComboBox* box = AddCombo(Page, Caption, QLatin1String(Key), Captions(Items));
        return TOptionCombo(box, std::move(Items));
    };
    // Rules
    QFormLayout* rules = AddPage(QStringLiteral("Rules"));
    cbRemoveEmptyRulesets = AddCheck(rules, QStringLiteral("Remove empty rulesets"),
                                     QStringLiteral("remove-empty-rulesets"));
    cmbSpaceBeforeOpeningBrace = combo(rules, QStringLiteral("Space before opening brace:"),
                                       "space-before-opening-brace", SpaceItems());
    cmbSpaceAfterOpeningBrace = combo(rules, QStringLiteral("Space after opening brace:"),
                                      "space-after-opening-brace", SpaceItems());
    cmbSpaceBeforeClosingBrace = combo(rules, QStringLiteral("Space before closing brace:"),
                                       "space-before-closing-brace", SpaceItems());
    // Built by hand because the box itself takes the label's place in the row, with the number
    // field beside it.
    cbLinesBetweenRulesets =
        new QCheckBox(QStringLiteral("Lines between rulesets:"), rules->parentWidget());
    cbLinesBetweenRulesets->setObjectName(QStringLiteral("lines-between-rulesets"));
    seLinesBetweenRulesets =
        NewSpin(rules->parentWidget(), QStringLiteral("seLinesBetweenRulesets"), 0, 300, 1);
    rules->addRow(cbLinesBetweenRulesets, seLinesBetweenRulesets);
    // Selectors
    QFormLayout* selectors = AddPage(QStringLiteral("Selectors"));
    cmbElementCase =
        combo(selectors, QStringLiteral("Selector case:"), "element-case", CaseItems());
    cmbSpaceBeforeSelectorDelimiter = combo(selectors, QStringLiteral("Space before delimiter:"),
                                            "space-before-selector-delimiter", SpaceItems());
    cmbSpaceAfterSelectorDelimiter = combo(selectors, QStringLiteral("Space after delimiter:"),
                                           "space-after-selector-delimiter", SpaceItems());
    cmbSpaceBeforeCombinator = combo(selectors, QStringLiteral("Space before combinator:"),
                                     "space-before-combinator", SpaceItems3());
    cmbSpaceAfterCombinator = combo(selectors, QStringLiteral("Space after combinator:"),
                                    "space-after-combinator", SpaceItems3());
    // Declarations
    QFormLayout* declarations = AddPage(QStringLiteral("Declarations"));
    cbAlwaysSemicolon = AddCheck(declarations, QStringLiteral("Add missing semicolons"),
                                 QStringLiteral("always-semicolon"));
    // A plain combo without JSON values: OptionsFromControls works from the index, 0 to 3 in this
    // order, and the index itself is stored. Reordering the items would change the meaning of
    // stored files.
    cmbSortOrder =
        AddCombo(declarations, QStringLiteral("Sort properties:"), QStringLiteral("sort-order"),
                 {QStringLiteral("Don't sort"), QStringLiteral("Sort alphabetically"),
                  QStringLiteral("Default sorting"), QStringLiteral("Zen sorting")});
    cbSortOrderFallback =
        AddCheck(declarations, QStringLiteral("Sort unknown properties alphabetically"),
                 QStringLiteral("sort-order-fallback"));
    cmbSpaceBeforeColon = combo(declarations, QStringLiteral("Space before colon:"),
                                "space-before-colon", SpaceItems3());
    cmbSpaceAfterColon = combo(declarations, QStringLiteral("Space after colon:"),
                               "space-after-colon", SpaceItems3());
    cmbSpaceBetweenDeclarations = combo(declarations, QStringLiteral("Space between declarations:"),
                                        "space-between-declarations", SpaceItems());
    // Values
    QFormLayout* values = AddPage(QStringLiteral("Values"));
    cmbColorCase = combo(values, QStringLiteral("Color value case:"), "color-case", CaseItems());
    // Three states on a JSON boolean: false and true are both instructions to the tool, and
    // leaving colors alone is the item without a value. The leading zero combo works the same way.
    cmbColorShorthand = combo(values, QStringLiteral("Hexadecimal colors:"), "color-shorthand",
                              {{QStringLiteral("Don't change"), std::nullopt},
                               {QStringLiteral("Expand colors"), TJsonOptions(false)},
                               {QStringLiteral("Use shorthand colors"), TJsonOptions(true)}});
    cmbLeadingZero = combo(values, QStringLiteral("Leading zero for decimals:"), "leading-zero",
                           {{QStringLiteral("Don't change"), std::nullopt},
                            {QStringLiteral("Remove leading zero"), TJsonOptions(false)},
                            {QStringLiteral("Add leading zero"), TJsonOptions(true)}});
    cbUnitlessZero = AddCheck(values, QStringLiteral("Remove units in zero-valued dimensions"),
                              QStringLiteral("unitless-zero"));
    cmbQuotes = combo(values, QStringLiteral("Quotes for strings:"), "quotes",
                      {{QStringLiteral("Don't change"), std::nullopt},
                       {QStringLiteral("Use double quotes"), TJsonOptions("double")},
                       {QStringLiteral("Use single quotes"), TJsonOptions("single")}});
    // Misc
    QFormLayout* misc = AddPage(QStringLiteral("Misc"));
    cbBlockIndent =
        AddCheck(misc, QStringLiteral("Set block indent"), QStringLiteral("block-indent"));
    seIndent = NewSpin(misc->parentWidget(), QStringLiteral("seIndent"), 0, 300, 2);
    AddIndentRow(misc, nullptr, rbIndentTab, rbIndentSpaces, seIndent,
                 QStringLiteral("Set to a tab"), QStringLiteral("Set to spaces:"));
    cbStripSpaces =
        AddCheck(misc, QStringLiteral("Trim trailing spaces"), QStringLiteral("strip-spaces"));
    cbVendorPrefixAlign = AddCheck(misc, QStringLiteral("Align vendor prefixes"),
                                   QStringLiteral("vendor-prefix-align"));
    cbRemoveComments =
        AddCheck(misc, QStringLiteral("Remove comments"), QStringLiteral("remove-comments"));

    // Set before LoadSettings so that a file without a usable block indent keeps the indentation
    // of the editor preferences.
    IndentFromPreferences(rbIndentTab, rbIndentSpaces, seIndent, AppSettings.BlockIndent);
    // Index 0 is the choice that changes nothing in each of these combos, so an option the file
    // does not name starts from there.
    for (QComboBox* c : Pages->findChildren<QComboBox*>())
        c->setCurrentIndex(0);
    // The order counts: the controls get their stored values, then their enabled state follows
    // from those values, and only then are they watched, so filling the dialog is not taken for
    // input by the user.
    LoadSettings();
    UpdateEnabled();
    FlagLoadingSettings = false;
    WatchControls();
}

QString TfmCSSBeautyCssComb::DefaultFile() const {
    return JsToolScript(QStringLiteral("csscomb"), UserFileName());
}

// Fetches the property order from one of the preset files beside the CSScomb script. A file that
// cannot be opened, is not valid JSON or has no such list gives nullopt; parsing runs with
// exceptions off, so bad text ends in the object test below and does not throw.
std::optional<TJsonOptions> TfmCSSBeautyCssComb::PresetSortOrder(const QString& Preset) const {
    QFile file(JsToolScript(QStringLiteral("csscomb"), QStringLiteral("presets/") + Preset));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const TJsonOptions preset = TJsonOptions::parse(file.readAll().toStdString(), nullptr, false);
    if (!preset.is_object() || !preset.contains("sort-order"))
        return std::nullopt;
    return preset["sort-order"];
}

// Keys that begin with a hyphen are the program's own: they keep dialog state that the real
// options cannot express.
TJsonOptions TfmCSSBeautyCssComb::OptionsFromControls() const {
    TJsonOptions json = TJsonOptions::object();
    json["remove-empty-rulesets"] = cbRemoveEmptyRulesets->isChecked();
    cmbSpaceBeforeOpeningBrace.Write(json, "space-before-opening-brace");
    cmbSpaceAfterOpeningBrace.Write(json, "space-after-opening-brace");
    cmbSpaceBeforeClosingBrace.Write(json, "space-before-closing-brace");
    if (cbLinesBetweenRulesets->isChecked())
        json["lines-between-rulesets"] = seLinesBetweenRulesets->value();
    // The number is kept under its own key even while the box is off. With the box off and 3 in
    // the field, the option itself is absent and this key holds 3, so LoadOptions can show the 3
    // again.
    json["-larkwell-lines-between-rulesets-index"] = seLinesBetweenRulesets->value();
    cmbElementCase.Write(json, "element-case");
    cmbSpaceBeforeSelectorDelimiter.Write(json, "space-before-selector-delimiter");
    cmbSpaceAfterSelectorDelimiter.Write(json, "space-after-selector-delimiter");
    cmbSpaceBeforeCombinator.Write(json, "space-before-combinator");
    cmbSpaceAfterCombinator.Write(json, "space-after-combinator");
    json["always-semicolon"] = cbAlwaysSemicolon->isChecked();
    const int sort = std::max(0, cmbSortOrder->currentIndex());
    if (sort == 1) {
        json["sort-order"] = TJsonOptions::array();
    } else if (sort >= 2) {
        // Index 2 takes the order of csscomb.json and 3 that of zen.json. If the preset cannot be
        // read, the option is left out, yet the chosen index is still stored below and comes back
        // on the next load.
        const auto order = PresetSortOrder(sort == 2 ? QStringLiteral("csscomb.json")
                                                     : QStringLiteral("zen.json"));
        if (order)
            json["sort-order"] = *order;
    }
    json["-larkwell-sort-order-index"] = sort;
    if (cbSortOrderFallback->isChecked() || sort == 0)
        json["sort-order-fallback"] = "abc";
    cmbSpaceBeforeColon.Write(json, "space-before-colon");
    cmbSpaceAfterColon.Write(json, "space-after-colon");
    cmbSpaceBetweenDeclarations.Write(json, "space-between-declarations");
    cmbColorCase.Write(json, "color-case");
    cmbColorShorthand.Write(json, "color-shorthand");
    cmbLeadingZero.Write(json, "leading-zero");
    json["unitless-zero"] = cbUnitlessZero->isChecked();
    // Without the box no indent option is written at all. A tab is stored as one tab character,
    // spaces as a string of that length: 4 in the field gives four spaces and a tab-size of 4.
    if (cbBlockIndent->isChecked()) {
        if (rbIndentTab->isChecked()) {
            json["block-indent"] = "\t";
        } else {
            json["block-indent"] = std::string(size_t(seIndent->value()), ' ');
            json["tab-size"] = seIndent->value();
        }
    }
    cmbQuotes.Write(json, "quotes");
    json["strip-spaces"] = cbStripSpaces->isChecked();
    json["vendor-prefix-align"] = cbVendorPrefixAlign->isChecked();
    json["remove-comments"] = cbRemoveComments->isChecked();
    return json;
}

void TfmCSSBeautyCssComb::LoadOptions() {
    const TJsonOptions& json = FJson;
    LoadCheck(cbRemoveEmptyRulesets, json, "remove-empty-rulesets");
    cmbSpaceBeforeOpeningBrace.Load(json, "space-before-opening-brace");
    cmbSpaceAfterOpeningBrace.Load(json, "space-after-opening-brace");
    cmbSpaceBeforeClosingBrace.Load(json, "space-before-closing-brace");
    // The presence of the option is what checks the box; its value only fills the number field. A
    // value that is not a number leaves the field as it was, with the box still checked.
    if (json.contains("lines-between-rulesets")) {
        cbLinesBetweenRulesets->setChecked(true);
        LoadNumber(seLinesBetweenRulesets, json, "lines-between-rulesets");
    } else {
        cbLinesBetweenRulesets->setChecked(false);
        LoadNumber(seLinesBetweenRulesets, json, "-larkwell-lines-between-rulesets-index");
    }
    cmbElementCase.Load(json, "element-case");
    cmbSpaceBeforeSelectorDelimiter.Load(json, "space-before-selector-delimiter");
    cmbSpaceAfterSelectorDelimiter.Load(json, "space-after-selector-delimiter");
    cmbSpaceBeforeCombinator.Load(json, "space-before-combinator");
    cmbSpaceAfterCombinator.Load(json, "space-after-combinator");
    LoadCheck(cbAlwaysSemicolon, json, "always-semicolon");
    // The index is restored from the program's own key and not worked out from the list in
    // sort-order. A missing, non-numeric or out-of-range index, such as 7 for four items, selects
    // 0.
    int sort = 0;
    if (json.contains("-larkwell-sort-order-index") &&
        json["-larkwell-sort-order-index"].is_number())
        sort = json["-larkwell-sort-order-index"].get<int>();
    cmbSortOrder->setCurrentIndex(sort >= 0 && sort < cmbSortOrder->count() ? sort : 0);
    // Set in every case, so a missing key clears the box. Only the string abc counts; the type
    // test keeps out values that are not strings.
    cbSortOrderFallback->setChecked(json.contains("sort-order-fallback") &&
                                    JsonValueText(json["sort-order-fallback"]) == u"abc" &&
                                    json["sort-order-fallback"].is_string());
    cmbSpaceBeforeColon.Load(json, "space-before-colon");
    cmbSpaceAfterColon.Load(json, "space-after-colon");
    cmbSpaceBetweenDeclarations.Load(json, "space-between-declarations");
    cmbColorCase.Load(json, "color-case");
    cmbColorShorthand.Load(json, "color-shorthand");
    cmbLeadingZero.Load(json, "leading-zero");
    LoadCheck(cbUnitlessZero, json, "unitless-zero");
    // A missing or non-string value gets the text x, which is neither a tab nor all spaces and so
    // fails both tests below.
    const auto indent = json.find("block-indent");
    const QString text = indent != json.end() && indent->is_string()
                             ? QString::fromStdString(indent->get<std::string>())
                             : QStringLiteral("x");
    if (indent != json.end() && text == u"\t") {
        cbBlockIndent->setChecked(true);
        rbIndentTab->setChecked(true);
    } else if (indent != json.end() && text.count(u' ') == text.size()) {
        cbBlockIndent->setChecked(true);
        rbIndentSpaces->setChecked(true);
        seIndent->setValue(int(text.size()));
    } else if (IsBool(json, "-larkwell-default-block-indent") &&
               json["-larkwell-default-block-indent"].get<bool>()) {
        // Only the box is checked here; radios and number keep what they show, at first the editor
        // preferences. OptionsFromControls does not write this key.
        cbBlockIndent->setChecked(true);
    }
    cmbQuotes.Load(json, "quotes");
    LoadCheck(cbStripSpaces, json, "strip-spaces");
    LoadCheck(cbVendorPrefixAlign, json, "vendor-prefix-align");
    LoadCheck(cbRemoveComments, json, "remove-comments");
}

// Disabling changes no values: a greyed lines number stays in its field, and OptionsFromControls
// still reads it for the program's own key.
void TfmCSSBeautyCssComb::UpdateEnabled() {
    rbIndentTab->setEnabled(cbBlockIndent->isChecked());
    rbIndentSpaces->setEnabled(cbBlockIndent->isChecked());
    seLinesBetweenRulesets->setEnabled(cbLinesBetweenRulesets->isChecked());
    seIndent->setEnabled(rbIndentSpaces->isChecked());
}

void TfmCSSBeautyCssComb::StartPreview(TJSExecuterResponseEvent Handler) {
    FormatCSSWithCSScomb(1, std::move(Handler), Example, false);
}

// ---- Prettier --------------------------------------------------------------------------------

TfmPrettierOptions::TfmPrettierOptions(QWidget* Parent, const QString& Caption,
                                       TPreviewStateSlot Slot, const QString& Parser,
                                       const QString& Sample, const QString& FirstPage,
                                       int LineWidth)
    : TFormatterOptionsDialog(Parent, Caption, Slot, Parser, Sample) {
    // FFirstPage has to be set before a derived constructor calls AddOption, which adds its rows
    // there. The derived class also does the loading, once its options exist; loading here would
    // find FCombos empty.
    FFirstPage = AddPage(FirstPage);
    QFormLayout* misc = AddPage(QStringLiteral("Misc"));
    seIndent = NewSpin(misc->parentWidget(), QStringLiteral("seIndent"), 0, 300, 2);
    AddIndentRow(misc, new QLabel(QStringLiteral("Block indent:"), misc->parentWidget()),
                 rbIndentTab, rbIndentSpaces, seIndent, QStringLiteral("Set to a &tab"),
                 QStringLiteral("Set to &spaces:"));
    seLineWidth = NewSpin(misc->parentWidget(), QStringLiteral("seLineWidth"), 0, 300, LineWidth);
    auto* widthLabel =
        new QLabel(QStringLiteral("&Line width for wrapping:"), misc->parentWidget());
    widthLabel->setBuddy(seLineWidth);
    misc->addRow(widthLabel, seLineWidth);
    rbIndentSpaces->setChecked(true);
}

QString TfmPrettierOptions::DefaultFile() const {
    return JsToolScript(QStringLiteral("prettier"), UserFileName());
}

// Adds one option to the first page and records it in FCombos, which the loading and writing loops
// run through. The captions are taken before Items is moved away. The order of the calls is the
// order of FCombos, and the CSS dialog depends on it.
void TfmPrettierOptions::AddOption(const char* Key, const QString& Caption,
                                   std::vector<TOptionCombo::TItem> Items) {
    QComboBox* box = AddCombo(FFirstPage, Caption, QLatin1String(Key), Captions(Items));
    box->setCurrentIndex(0);
    qobject_cast<QLabel*>(FFirstPage->labelForField(box))->setBuddy(box);
    FCombos.emplace_back(Key, TOptionCombo(box, std::move(Items)));
}

// Both keys are written for either choice; with tabs on, tabWidth still tells Prettier how wide a
// tab counts when it measures lines.
void TfmPrettierOptions::WriteIndent(TJsonOptions& Json) const {
    Json["tabWidth"] = seIndent->value();
    Json["useTabs"] = rbIndentTab->isChecked();
}

// Indentation and line width are set on every load: a missing or non-numeric tabWidth takes the
// editor's tab size, useTabs has to be the boolean true to select tabs, and a missing printWidth
// gives 90. This replaces the widths set by the constructor.
void TfmPrettierOptions::LoadOptions() {
    for (const auto& [key, combo] : FCombos)
        combo.Load(FJson, key);
    if (FJson.contains("tabWidth") && FJson["tabWidth"].is_number())
        seIndent->setValue(FJson["tabWidth"].get<int>());
    else
        seIndent->setValue(AppSettings.TabSize);
    (IsBool(FJson, "useTabs") && FJson["useTabs"].get<bool>() ? rbIndentTab : rbIndentSpaces)
        ->setChecked(true);
    if (FJson.contains("printWidth") && FJson["printWidth"].is_number())
        seLineWidth->setValue(FJson["printWidth"].get<int>());
    else
        seLineWidth->setValue(90);
}

TfmCSSBeautyPrettier::TfmCSSBeautyPrettier(QWidget* Parent, const QString& Language)
    : TfmPrettierOptions(
          Parent, QStringLiteral("CSS Formatter Settings"),
          {"CSS Formatter", "cssAutomaticRefresh", &FormatterPreviewStates().CssPrettier},
          QStringLiteral("CSSParser"), ExampleCSS, QStringLiteral("CSS"), 80) {
    setObjectName(QStringLiteral("fmCSSBeautyPrettier"));
    // An empty Language keeps the name that is already set; the name ends up as Prettier's parser
    // option.
    if (!Language.isEmpty())
        CssLanguageName = Language;
    AddOption("openingBraceNewLine", QStringLiteral("&Space before opening brace:"),
              {{QStringLiteral("Add space"), TJsonOptions(false)},
               {QStringLiteral("Add line break"), TJsonOptions(true)}});
    AddOption("selectorGroupSpacing", QStringLiteral("Sp&lit selector groups:"),
              {{QStringLiteral("Add line break"), TJsonOptions("newline")},
               {QStringLiteral("Wrap long lines"), TJsonOptions("space")},
               {QStringLiteral("Don't change"), TJsonOptions("keep")}});
    AddOption("preventSplittingSelector", QStringLiteral("Split &complex selectors:"),
              {{QStringLiteral("Wrap long lines"), TJsonOptions(false)},
               {QStringLiteral("Don't wrap"), TJsonOptions(true)}});
    AddOption("colorsUpperCase", QStringLiteral("&Hexadecimal color case:"),
              {{QStringLiteral("Set to lowercase"), TJsonOptions(false)},
               {QStringLiteral("Set to uppercase"), TJsonOptions(true)}});
    AddOption("singleQuote", QStringLiteral("&Enforce quote style:"),
              {{QStringLiteral("Single quotes"), TJsonOptions(true)},
               {QStringLiteral("Double quotes"), TJsonOptions(false)}});
    LoadSettings();
    FlagLoadingSettings = false;
    WatchControls();
}

TJsonOptions TfmCSSBeautyPrettier::OptionsFromControls() const {
    TJsonOptions json = TJsonOptions::object();
    json["parser"] = CssLanguageName.toStdString();
    for (const auto& [key, combo] : FCombos)
        if (std::string_view(key) != "singleQuote")
            combo.Write(json, key);
    WriteIndent(json);
    // singleQuote is left out of the loop and written after the indentation. FCombos.back() finds
    // it only because the constructor adds it last, so a new option has to be added before it.
    FCombos.back().second.Write(json, "singleQuote");
    json["printWidth"] = seLineWidth->value();
    return json;
}

// The sample is plain CSS, so the preview passes css whatever language the dialog was opened for.
void TfmCSSBeautyPrettier::StartPreview(TJSExecuterResponseEvent Handler) {
    FormatCSSWithPrettier(1, std::move(Handler), Example, QStringLiteral("css"), false);
}

TfmJSBeautyPrettier::TfmJSBeautyPrettier(QWidget* Parent)
    : TfmPrettierOptions(
          Parent, QStringLiteral("JS Formatter Settings"),
          {"JS Formatter", "jsAutomaticRefresh", &FormatterPreviewStates().JsPrettier},
          QStringLiteral("JSParser"), ExampleJS, QStringLiteral("JavaScript"), 90) {
    setObjectName(QStringLiteral("fmJSBeautyPrettier"));
    AddOption("bracketSpacing", QStringLiteral("&Spaces between object brackets:"),
              {{QStringLiteral("Add space"), TJsonOptions(true)},
               {QStringLiteral("Remove space"), TJsonOptions(false)}});
    AddOption("trailingComma", QStringLiteral("&Trailing comma:"),
              {{QStringLiteral("Where valid in ES5"), TJsonOptions("es5")},
               {QStringLiteral("Where possible"), TJsonOptions("all")},
               {QStringLiteral("Nowhere"), TJsonOptions("none")}});
    AddOption("semi", QStringLiteral("Se&micolons at the ends of statements:"),
              {{QStringLiteral("Add semicolons"), TJsonOptions(true)},
               {QStringLiteral("Remove semicolons"), TJsonOptions(false)}});
    AddOption("arrowParens", QStringLiteral("&Arrow function parentheses:"),
              {{QStringLiteral("Add parentheses"), TJsonOptions("always")},
               {QStringLiteral("Avoid parentheses"), TJsonOptions("avoid")}});
    AddOption("singleQuote", QStringLiteral("&Enforce quote style:"),
              {{QStringLiteral("Single quotes"), TJsonOptions(true)},
               {QStringLiteral("Double quotes"), TJsonOptions(false)}});
    LoadSettings();
    FlagLoadingSettings = false;
    WatchControls();
}

TJsonOptions TfmJSBeautyPrettier::OptionsFromControls() const {
    TJsonOptions json = TJsonOptions::object();
    // Fixed values with no control: babel is Prettier's JavaScript parser, and preserve leaves the
    // quotes of property names as they are, such as 'items' in the sample.
    json["parser"] = "babel";
    json["quoteProps"] = "preserve";
    for (const auto& [key, combo] : FCombos)
        combo.Write(json, key);
    WriteIndent(json);
    json["printWidth"] = seLineWidth->value();
    return json;
}

void TfmJSBeautyPrettier::StartPreview(TJSExecuterResponseEvent Handler) {
    FormatJSWithPrettier(0, std::move(Handler), Example, false);
}

// ---- HTML ------------------------------------------------------------------------------------

TfmHTMLBeauty::TfmHTMLBeauty(QWidget* Parent)
    : TFormatterOptionsDialog(
          Parent, QStringLiteral("HTML Formatter Settings"),
          {"HTML Formatter", "htmlAutomaticRefresh", &FormatterPreviewStates().Html},
          QStringLiteral("HTMLParser"), ExampleHTML) {
    setObjectName(QStringLiteral("fmHTMLBeauty"));
    // The first preview runs at the end of the form's creation, not when it is shown.
    FPreviewOnShow = false;
    QFormLayout* general = AddPage(QStringLiteral("General"));
    seIndent = NewSpin(general->parentWidget(), QStringLiteral("seIndent"), 0, 300, 2);
    AddIndentRow(general, new QLabel(QStringLiteral("Set block indent"), general->parentWidget()),
                 rbIndentTab, rbIndentSpaces, seIndent, QStringLiteral("Set to a tab"),
                 QStringLiteral("Set to spaces:"));
    cbPreserveNewlines =
        new QCheckBox(QStringLiteral("Preserve empty lines"), general->parentWidget());
    cbPreserveNewlines->setObjectName(QStringLiteral("cbPreserveNewlines"));
    auto* limit = new QWidget(general->parentWidget());
    auto* limitRow = new QHBoxLayout(limit);
    limitRow->setContentsMargins(0, 0, 0, 0);
    // The range starts at 1 because 0 is what OptionsFromControls writes when the box is off.
    seMaxPreserveNewlines = NewSpin(limit, QStringLiteral("seMaxPreserveNewlines"), 1, 300, 1);
    limitRow->addWidget(new QLabel(QStringLiteral("Limit to"), limit));
    limitRow->addWidget(seMaxPreserveNewlines);
    limitRow->addWidget(new QLabel(QStringLiteral("lines"), limit));
    limitRow->addStretch();
    general->addRow(cbPreserveNewlines, limit);
    cbIndentInnerHtml = AddCheck(general, QStringLiteral("Indent <head> and <body> sections"),
                                 QStringLiteral("cbIndentInnerHtml"));
    cbIndentScripts = AddCheck(general, QStringLiteral("Indent scripts to the level of the tag"),
                               QStringLiteral("cbIndentScripts"));
    QFormLayout* advanced = AddPage(QStringLiteral("Advanced"));
    cbUnformatted = AddCheck(advanced, QStringLiteral("Custom unformatted tags (comma separated)"),
                             QStringLiteral("cbUnformatted"));
    edUnformatted = new QLineEdit(advanced->parentWidget());
    edUnformatted->setObjectName(QStringLiteral("edUnformatted"));
    edUnformatted->setMinimumWidth(260);
    advanced->addRow(edUnformatted);
    cbExtraLiners =
        AddCheck(advanced, QStringLiteral("Extra newline before these tags (comma separated)"),
                 QStringLiteral("cbExtraLiners"));
    // This list stays in the field until a file brings one that is not empty.
    edExtraLiners = new QLineEdit(QStringLiteral("head,body,/html"), advanced->parentWidget());
    edExtraLiners->setObjectName(QStringLiteral("edExtraLiners"));
    advanced->addRow(edExtraLiners);

    // LoadOptions reads no indent key, so the indentation shown at the start is that of the editor
    // preferences.
    IndentFromPreferences(rbIndentTab, rbIndentSpaces, seIndent, AppSettings.BlockIndent);
    LoadSettings();
    FlagLoadingSettings = false;
    WatchControls();
    callRefresh();
}

QString TfmHTMLBeauty::DefaultFile() const {
    return JsToolScript(QStringLiteral("beautifyhtml"), UserFileName());
}

TJsonOptions TfmHTMLBeauty::OptionsFromControls() const {
    TJsonOptions json = TJsonOptions::object();
    if (rbIndentTab->isChecked()) {
        // With tabs the size is a count of tabs, one for each level; the number field is used only
        // for spaces.
        json["indent_size"] = 1;
        json["indent_with_tabs"] = true;
    } else {
        json["indent_size"] = seIndent->value();
        json["indent_with_tabs"] = false;
        json["indent_char"] = " ";
    }
    // Empty lines are governed by the maximum alone: the box off writes 0, the box on the number
    // in the field, while preserve_newlines stays true.
    json["preserve_newlines"] = true;
    json["max_preserve_newlines"] =
        cbPreserveNewlines->isChecked() ? seMaxPreserveNewlines->value() : 0;
    json["indent_inner_html"] = cbIndentInnerHtml->isChecked();
    json["indent_scripts"] = cbIndentScripts->isChecked() ? "keep" : "normal";
    // An unchecked list is left out, so the tool's own default applies; what was typed is then not
    // part of the options.
    if (cbUnformatted->isChecked())
        json["unformatted"] = edUnformatted->text().toStdString();
    if (cbExtraLiners->isChecked())
        json["extra_liners"] = edExtraLiners->text().toStdString();
    return json;
}

void TfmHTMLBeauty::LoadOptions() {
    const TJsonOptions& json = FJson;
    // A maximum above 0 both fills the field and checks the box. With 0, as written for an
    // unchecked box, the number keeps its former value.
    if (json.contains("max_preserve_newlines") && json["max_preserve_newlines"].is_number() &&
        json["max_preserve_newlines"].get<double>() > 0) {
        seMaxPreserveNewlines->setValue(json["max_preserve_newlines"].get<int>());
        cbPreserveNewlines->setChecked(true);
    }
    // Has the last word: without preserve_newlines true the box is cleared even if the maximum was
    // 5, though the field then shows 5.
    if (!IsBool(json, "preserve_newlines") || !json["preserve_newlines"].get<bool>())
        cbPreserveNewlines->setChecked(false);
    cbIndentInnerHtml->setChecked(IsBool(json, "indent_inner_html") &&
                                  json["indent_inner_html"].get<bool>());
    if (json.contains("indent_scripts") && JsonValueText(json["indent_scripts"]) == u"keep")
        cbIndentScripts->setChecked(true);
    // Both lists follow one rule: a string that is not empty checks the box and replaces the text;
    // anything else leaves both alone.
    for (const auto& [key, check, edit] :
         {std::tuple("unformatted", cbUnformatted, edUnformatted),
          std::tuple("extra_liners", cbExtraLiners, edExtraLiners)})
        if (json.contains(key) && json[key].is_string() && !json[key].get<std::string>().empty()) {
            check->setChecked(true);
            edit->setText(QString::fromStdString(json[key].get<std::string>()));
        }
}

void TfmHTMLBeauty::UpdateEnabled() {
    edUnformatted->setEnabled(cbUnformatted->isChecked());
    edExtraLiners->setEnabled(cbExtraLiners->isChecked());
    seMaxPreserveNewlines->setEnabled(cbPreserveNewlines->isChecked());
    seIndent->setEnabled(rbIndentSpaces->isChecked());
}

void TfmHTMLBeauty::StartPreview(TJSExecuterResponseEvent Handler) {
    FormatHTMLWithJsBeautify(0, std::move(Handler), Example);
}

// ---- the hooks -------------------------------------------------------------------------------

void InstallFormatterDialogs() {
    // Each hook builds its dialog anew, and the parent is the window active at that moment, not
    // the one active while the hooks are installed. The result is true only when the user
    // accepted, and the dialog is gone by the time the hook returns.
    TJsToolDialogs& hooks = JsToolDialogs();
    hooks.OnCssCombOptions = [] {
        TfmCSSBeautyCssComb dialog(ActiveParent());
        return ExecModal(dialog) == QDialog::Accepted;
    };
    hooks.OnCssPrettierOptions = [](const QString& Language) {
        TfmCSSBeautyPrettier dialog(ActiveParent(), Language);
        return ExecModal(dialog) == QDialog::Accepted;
    };
    hooks.OnJsPrettierOptions = [] {
        TfmJSBeautyPrettier dialog(ActiveParent());
        return ExecModal(dialog) == QDialog::Accepted;
    };
    hooks.OnHtmlBeautifyOptions = [] {
        TfmHTMLBeauty dialog(ActiveParent());
        return ExecModal(dialog) == QDialog::Accepted;
    };
    hooks.OnJsHintOptions = [](const QString& OptionFile) {
        TfmJSHint dialog(ActiveParent());
        // The file is loaded before the dialog is shown, so it opens with the contents of
        // OptionFile.
        dialog.LoadFromFile(OptionFile);
        return ExecModal(dialog) == QDialog::Accepted;
    };
}
