/*
 * Turns an options file into control states and back, and runs the formatter on a built-in sample
 * to show their effect. LoadSettings sets the controls and keeps the file's pass lists;
 * OptionLines starts from those lists and overlays the controls, so passes without a control
 * survive a save. A change of a control goes through CallRefresh, which updates the enabling and,
 * with the preview active, has RefreshExample write a separate options file and start a background
 * run that ends in PreviewDone. FlagLoadingSettings holds off such runs during construction. The
 * remembered preview state is applied only at the first show.
 */
#include "tools/phpbeautydialog.h"

#include "commands/userprompts.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "tools/codeformatters.h"
#include "tools/formatteroptions.h"
#include "tools/phpformatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Deliberately untidy input: no indentation, no spaces around operators, a run of blank lines and
// a long-style array, so that many of the options have something to change. The HTML around the
// PHP block gives the HTML alignment option its case.
const char* const SampleCode = R"PHP(<html>
<body>
<?php
class Greeter{
public function __construct($names=array('world','moon')){
$this->names=$names;
$this->count=0;



}
public function greet(){
foreach($this->names as $name){
if($name!=''){
echo "<p>Hello, $name!</p>";
}
}
}
}
$greeter=new Greeter();
$greeter->greet();
?>
</body>
</html>
)PHP";

// The pointer aims at the same bool that AutomaticRefresh returns, so reading or storing through
// this slot and using that accessor work on one value.
const TPreviewStateSlot PreviewSlot{"PHP Formatter", "phpAutomaticRefresh",
                                    &FormatterPreviewStates().Php};

// The pass list arithmetic: a pass switched on is included (once) and no longer excluded, one
// switched off the reverse; names compare without regard to case.
void RemoveName(QStringList& List, const QString& Name) {
    // Removes every match, not just the first, so a name listed twice or in different case is gone
    // afterwards.
    List.removeIf([&Name](const QString& S) { return S.compare(Name, Qt::CaseInsensitive) == 0; });
}
// Appends only when absent; a name already listed keeps its place and its spelling.
void AddName(QStringList& List, const QString& Name) {
    if (!List.contains(Name, Qt::CaseInsensitive))
        List << Name;
}

// The two lists of an options file while they are edited. After Set a name stands in one list
// only; after Forget it stands in neither, which leaves the choice to the formatter's base
// standard.
struct TPassLists {
    QStringList Includes;
    QStringList Excludes;
    void Set(const QString& Name, bool On) {
        AddName(On ? Includes : Excludes, Name);
        RemoveName(On ? Excludes : Includes, Name);
    }
    void Forget(const QString& Name) {
        RemoveName(Includes, Name);
        RemoveName(Excludes, Name);
    }
};

// Splits a comma list, trimming the names and dropping blank pieces: "A, ,B" gives A and B, and an
// empty value gives an empty list rather than one empty name.
QStringList SplitList(const QString& Value) {
    QStringList items;
    for (const QString& item : Value.split(u','))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

} // namespace

bool& TfmPHPBeauty::AutomaticRefresh() {
    return FormatterPreviewStates().Php;
}

// The order matters: the controls get their built-in defaults, then the editor's indent settings,
// then the options file, and only then are the change signals connected, so that loading does not
// start preview runs.
TfmPHPBeauty::TfmPHPBeauty(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmPHPBeauty"));
    setWindowTitle(QStringLiteral("PHP Formatter Settings"));
    auto* main = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);

    PageControl = new QTabWidget(this);
    body->addWidget(PageControl);

    // ---- Standard
    auto* standard = new QWidget(PageControl);
    auto* sl = new QVBoxLayout(standard);
    sl->addWidget(
        new QLabel(QStringLiteral("Select base standard for code formatting:"), standard));
    // The doubled ampersand shows as one in a button caption, where a single one would mark a
    // shortcut key. The combo box entry below needs no doubling.
    rbKR = new QRadioButton(QStringLiteral("K&&R indent style"), standard);
    rbPSR1 = new QRadioButton(QStringLiteral("PSR-1"), standard);
    rbPSR2 = new QRadioButton(QStringLiteral("PSR-2"), standard);
    rbPSR2->setChecked(true);
    for (QRadioButton* r : {rbKR, rbPSR1, rbPSR2})
        sl->addWidget(r);
    for (const auto& [text, url] :
         {std::pair{"PSR-1: Basic Coding Standard", "https://www.php-fig.org/psr/psr-1/"},
          std::pair{"PSR-2: Coding Style Guide", "https://www.php-fig.org/psr/psr-2/"}}) {
        auto* link = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(url), QLatin1String(text)),
            standard);
        link->setOpenExternalLinks(true);
        sl->addWidget(link);
    }
    sl->addStretch();
    PageControl->addTab(standard, QStringLiteral("Standard"));

    // ---- Spacing
    auto* spacing = new QWidget(PageControl);
    auto* pl = new QVBoxLayout(spacing);
    auto* indent = new QGroupBox(QStringLiteral("Set block indent"), spacing);
    auto* il = new QGridLayout(indent);
    // Radio buttons exclude each other among siblings of one parent. The group box as parent keeps
    // this pair independent of the three standards.
    rbTab = new QRadioButton(QStringLiteral("Set to a tab"), indent);
    rbSpaces = new QRadioButton(QStringLiteral("Set to spaces:"), indent);
    edIndent = new QSpinBox(indent);
    edIndent->setRange(0, 300);
    edIndent->setValue(2);
    rbTab->setChecked(true);
    il->addWidget(rbTab, 0, 0);
    il->addWidget(rbSpaces, 1, 0);
    il->addWidget(edIndent, 1, 1);
    pl->addWidget(indent);
    auto* braces = new QHBoxLayout;
    chBraceStyle = new QCheckBox(QStringLiteral("Set brace style:"), spacing);
    cbBraceStyle = new QComboBox(spacing);
    // OptionLines and LoadSettings use these positions as numbers: 0 K&R, 1 PSR-2, 2 Allman.
    // Reordering the entries means changing both.
    cbBraceStyle->addItems(
        {QStringLiteral("K&R"), QStringLiteral("PSR-2"), QStringLiteral("Allman")});
    braces->addWidget(chBraceStyle);
    braces->addWidget(cbBraceStyle, 1);
    pl->addLayout(braces);
    const auto check = [](QWidget* Page, QLayout* Layout, const char* Caption) {
        auto* c = new QCheckBox(QLatin1String(Caption), Page);
        Layout->addWidget(c);
        return c;
    };
    chWrap = check(spacing, pl, "Wrap lines at 80 columns");
    chEmptyLines = check(spacing, pl, "Strip duplicated empty lines");
    chEmptyLines->setChecked(true);
    chAlignEquals = check(spacing, pl, "Vertically align assignments");
    chAlignPHPCode = check(spacing, pl, "Align PHP code within HTML block");
    chSpaceControl = check(spacing, pl, "Add space around control structures");
    chSpaceParentheses = check(spacing, pl, "Add space inside parentheses");
    chSpaceMethods = check(spacing, pl, "Add space between methods");
    chStripControl = check(spacing, pl, "Strip empty lines within control structures");
    pl->addStretch();
    PageControl->addTab(spacing, QStringLiteral("Spacing"));

    // ---- Misc
    auto* misc = new QWidget(PageControl);
    auto* ml = new QVBoxLayout(misc);
    chStripClosingTag = check(misc, ml, "Strip closing ?> tag if file contains only PHP");
    auto* arrays = new QHBoxLayout;
    chArrays = new QCheckBox(QStringLiteral("Change arrays:"), misc);
    cbArrays = new QComboBox(misc);
    // The position counts here too: 0 stands for the ShortArray pass, 1 for LongArray.
    cbArrays->addItems({QStringLiteral("Short array style"), QStringLiteral("Long array style")});
    arrays->addWidget(chArrays);
    arrays->addWidget(cbArrays, 1);
    ml->addLayout(arrays);
    chShortTags = check(misc, ml, "Convert short PHP tags <? to <?php");
    chShortTags->setChecked(true);
    ml->addStretch();
    PageControl->addTab(misc, QStringLiteral("Misc"));

    // ---- the preview
    EditorExample = new TEasyEdit(this);
    EditorExample->setObjectName(QStringLiteral("EditorExample"));
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(9);
    EditorExample->setFont(font);
    EditorExample->InitFont();
    TEasyEditorOptions2 options = EditorExample->Options2();
    options.Exclude(eoMinimap);
    EditorExample->SetOptions2(options);
    EditorExample->setMinimumSize(520, 360);
    // Without the data module or a parser of that name the sample is still shown, just with no
    // parser set here.
    if (TDataMain* data = DataMain()) {
        if (TEasyEditorParser* parser = data->ParserByName(QStringLiteral("PHPParser"))) {
            data->InitParserScript(parser);
            EditorExample->SetParser(parser);
        }
    }
    EditorExample->Lines().SetText(QString::fromUtf8(SampleCode));
    EditorExample->SetReadOnly(true);
    // Comments and plain text are what a person reads in the sample: spell them.
    QStringList tokens = EditorExample->EditSource()->SpellTokens();
    for (const char* token : {"tcomment", "tnone"})
        if (!tokens.contains(QLatin1String(token)))
            tokens << QLatin1String(token);
    EditorExample->EditSource()->SetSpellTokens(tokens);
    body->addWidget(EditorExample, 1);

    auto* bottom = new QHBoxLayout;
    chAutomaticRefresh = new QCheckBox(QStringLiteral("Activate Preview"), this);
    // Ticked only until the first show, which replaces it with the remembered state. Until the end
    // of the constructor the loading flag keeps this tick from starting a run.
    chAutomaticRefresh->setChecked(true);
    bottom->addWidget(chAutomaticRefresh);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(buttons);
    main->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate.
    examplePHPCode = EditorExample->Lines().Text();
    FlagLoadingSettings = true;
    (AppSettings.TabsToSpaces ? rbSpaces : rbTab)->setChecked(true);
    edIndent->setValue(AppSettings.BlockIndent);
    // The user's saved file wins over the one that comes with the formatter. If neither exists,
    // LoadSettings returns at once and the defaults set above stand.
    const QString user = SettingsFolder() + QStringLiteral(".phpfmt.ini");
    LoadSettings(QFileInfo::exists(user)
                     ? user
                     : JsToolScript(QStringLiteral("phpfmt"), QStringLiteral(".phpfmt.ini")));
    FlagLoadingSettings = false;
    PreviewVisible = true;

    // One choice toggles two buttons, the old one off and the new one on. Reacting only to the one
    // switched on gives one refresh instead of two.
    for (QRadioButton* r : {rbKR, rbPSR1, rbPSR2, rbTab, rbSpaces})
        connect(r, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                CallRefresh();
        });
    connect(edIndent, &QSpinBox::valueChanged, this, [this] { CallRefresh(); });
    for (QComboBox* c : {cbBraceStyle, cbArrays})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CallRefresh(); });
    for (QCheckBox* c : {chBraceStyle, chWrap, chEmptyLines, chAlignEquals, chAlignPHPCode,
                         chSpaceControl, chSpaceParentheses, chSpaceMethods, chStripControl,
                         chStripClosingTag, chArrays, chShortTags})
        connect(c, &QCheckBox::toggled, this, [this] { CallRefresh(); });
    // Switching the preview off leaves the editor's text as it is, and a run already started still
    // delivers its result.
    connect(chAutomaticRefresh, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            CallRefresh();
    });
    // The enabling without a preview.
    FlagLoadingSettings = true;
    CallRefresh();
    FlagLoadingSettings = false;
}

// Defined here because the header only forward-declares TPhpFormatRun, and the unique_ptr needs
// the complete type to delete it.
TfmPHPBeauty::~TfmPHPBeauty() = default;

void TfmPHPBeauty::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FShown)
        return;
    // Later shows of the same dialog object keep the check box as the user left it.
    FShown = true;
    // FormShow: the preview only when the remembered state asks for it.
    chAutomaticRefresh->setChecked(false);
    // The box is cleared first because setChecked signals only on a change: it was ticked by the
    // constructor, so ticking it again would start no preview. With a remembered true, the change
    // from off to on triggers the first run.
    ReadPreviewState(PreviewSlot);
    chAutomaticRefresh->setChecked(AutomaticRefresh());
    // Found by the object name given in the constructor; a rename there must be followed here.
    findChild<QPushButton*>(QStringLiteral("btnOK"))->setFocus();
}

// The common answer to a changed control. The enabling comes first and happens even with the
// preview off, so dependent fields follow their check box or radio button either way.
void TfmPHPBeauty::CallRefresh() {
    cbBraceStyle->setEnabled(chBraceStyle->isChecked());
    edIndent->setEnabled(rbSpaces->isChecked());
    cbArrays->setEnabled(chArrays->isChecked());
    if (chAutomaticRefresh->isChecked())
        RefreshExample();
}

QStringList TfmPHPBeauty::OptionLines() const {
    // Starting from the loaded lists carries over passes this dialog has no control for. The small
    // fixed set below serves only when both lists are empty.
    TPassLists passes{SplitList(DefaultIncludes), SplitList(DefaultExcludes)};
    if (passes.Includes.isEmpty() && passes.Excludes.isEmpty()) {
        passes.Includes = {QStringLiteral("ReindentSwitchBlocks")};
        passes.Excludes = {QStringLiteral("ExtraCommaInArray"),
                           QStringLiteral("OrderAndRemoveUseClauses")};
    }
    const QString indentPass = QStringLiteral("PSR2IndentWithSpace");
    // A tab excludes the space indent pass outright. Spaces merely lift that exclusion, without
    // adding the pass; the indent_with_space line further down carries the width.
    if (rbTab->isChecked())
        passes.Set(indentPass, false);
    else if (rbSpaces->isChecked())
        RemoveName(passes.Excludes, indentPass);
    const QString nextLine = QStringLiteral("PSR2CurlyOpenNextLine");
    const QString allman = QStringLiteral("AllmanStyleBraces");
    // Unticked, neither brace pass is mentioned. Ticked, both are: position 0 excludes the two, 1
    // includes PSR2CurlyOpenNextLine and excludes AllmanStyleBraces, 2 the reverse. LoadSettings
    // reads the same three combinations back.
    if (!chBraceStyle->isChecked()) {
        passes.Forget(nextLine);
        passes.Forget(allman);
    } else {
        passes.Set(nextLine, cbBraceStyle->currentIndex() == 1);
        passes.Set(allman, cbBraceStyle->currentIndex() == 2);
    }
    const std::pair<QCheckBox*, const char*> checks[] = {
        {chWrap, "LeftWordWrap"},
        {chEmptyLines, "EliminateDuplicatedEmptyLines"},
        {chAlignEquals, "AlignEquals"},
        {chAlignPHPCode, "AlignPHPCode"},
        {chSpaceControl, "SpaceAroundControlStructures"},
        {chSpaceParentheses, "SpaceAroundParentheses"},
        {chSpaceMethods, "SpaceBetweenMethods"},
        {chStripControl, "StripSpaceWithinControlStructures"},
        {chStripClosingTag, "PSR2SingleEmptyLineAndStripClosingTag"},
    };
    // An unticked box is written as an explicit exclusion, not left out: with wrapping off,
    // LeftWordWrap goes to the exclude list even if the loaded file named it under passes.
    for (const auto& [box, pass] : checks)
        passes.Set(QLatin1String(pass), box->isChecked());
    // At most one of the two array passes is included. With the box unticked both are excluded, a
    // combination for which LoadSettings does not tick the box.
    passes.Set(QStringLiteral("ShortArray"),
               chArrays->isChecked() && cbArrays->currentIndex() == 0);
    passes.Set(QStringLiteral("LongArray"), chArrays->isChecked() && cbArrays->currentIndex() == 1);
    passes.Set(QStringLiteral("PSR1OpenTags"), chShortTags->isChecked());

    QStringList lines;
    // PSR-2 writes both the psr1 and the psr2 line, and LoadSettings asks for both before it
    // selects PSR-2 again.
    if (rbPSR1->isChecked() || rbPSR2->isChecked())
        lines << QStringLiteral("psr1=1");
    if (rbPSR2->isChecked())
        lines << QStringLiteral("psr2=1");
    if (rbSpaces->isChecked())
        lines << QStringLiteral("indent_with_space=") + QString::number(edIndent->value());
    if (!passes.Excludes.isEmpty())
        lines << QStringLiteral("exclude=") + passes.Excludes.join(u',');
    if (!passes.Includes.isEmpty())
        lines << QStringLiteral("passes=") + passes.Includes.join(u',');
    return lines;
}

void TfmPHPBeauty::LoadSettings(const QString& FileName) {
    if (!QFileInfo::exists(FileName))
        return;
    const TPhpFmtOptions o = ReadPhpFmtOptions(FileName);
    if (o.Psr1 && o.Psr2)
        rbPSR2->setChecked(true);
    else if (o.Psr1)
        rbPSR1->setChecked(true);
    else
        rbKR->setChecked(true);
    // A width of zero or less leaves the indent controls as they were, which during construction
    // means the editor's own settings.
    if (o.IndentWithSpace > 0) {
        rbSpaces->setChecked(true);
        edIndent->setValue(o.IndentWithSpace);
    }
    // Kept for OptionLines, which splits them again and lays the state of the controls over them.
    DefaultIncludes = o.Passes.join(u',');
    DefaultExcludes = o.Excludes.join(u',');
    const auto in = [&o](const char* P) {
        return o.Passes.contains(QLatin1String(P), Qt::CaseInsensitive);
    };
    const auto out = [&o](const char* P) {
        return o.Excludes.contains(QLatin1String(P), Qt::CaseInsensitive);
    };
    // The brace box is ticked only where the file departs from its base standard. Both passes
    // excluded under K&R, or the next-line pass alone under PSR-2, add nothing to the base, so the
    // box is left alone. The Allman combination ticks it under any standard.
    if (out("PSR2CurlyOpenNextLine") && out("AllmanStyleBraces")) {
        if (!rbKR->isChecked()) {
            chBraceStyle->setChecked(true);
            cbBraceStyle->setCurrentIndex(0);
        }
    } else if (in("PSR2CurlyOpenNextLine") && out("AllmanStyleBraces")) {
        if (!rbPSR2->isChecked()) {
            chBraceStyle->setChecked(true);
            cbBraceStyle->setCurrentIndex(1);
        }
    } else if (out("PSR2CurlyOpenNextLine") && in("AllmanStyleBraces")) {
        chBraceStyle->setChecked(true);
        cbBraceStyle->setCurrentIndex(2);
    }
    // From here to the tag option a box is ticked only if its pass is included; a pass the file
    // does not name is unticked, whatever default the constructor gave, and would be excluded on
    // the next save.
    chWrap->setChecked(in("LeftWordWrap"));
    chEmptyLines->setChecked(in("EliminateDuplicatedEmptyLines"));
    chAlignEquals->setChecked(in("AlignEquals"));
    chAlignPHPCode->setChecked(in("AlignPHPCode"));
    chSpaceControl->setChecked(in("SpaceAroundControlStructures"));
    chSpaceParentheses->setChecked(in("SpaceAroundParentheses"));
    chSpaceMethods->setChecked(in("SpaceBetweenMethods"));
    chStripControl->setChecked(in("StripSpaceWithinControlStructures"));
    chStripClosingTag->setChecked(in("PSR2SingleEmptyLineAndStripClosingTag"));
    chShortTags->setChecked(in("PSR1OpenTags"));
    // Needs one array pass included and the other excluded; any other combination leaves the array
    // controls unchanged.
    if (in("ShortArray") && out("LongArray")) {
        chArrays->setChecked(true);
        cbArrays->setCurrentIndex(0);
    } else if (in("LongArray") && out("ShortArray")) {
        chArrays->setChecked(true);
        cbArrays->setCurrentIndex(1);
    }
}

// The same writer serves the preview's file and the user's; only the name differs. The last line
// gets its newline too.
bool TfmPHPBeauty::SaveSettings(const QString& Name) {
    return SaveOptionsFile(Name, (OptionLines().join(u'\n') + u'\n').toUtf8());
}

void TfmPHPBeauty::RefreshExample() {
    if (FlagLoadingSettings)
        return;
    AutomaticRefresh() = chAutomaticRefresh->isChecked();
    // A newer run replaces the one still going: its program is stopped.
    FPreviewRun.reset();
    // Puts the raw sample back, so the formatter never works on its own earlier output and a
    // failed run leaves the unformatted text on view.
    EditorExample->Lines().SetText(examplePHPCode);
    // A separate file lets the formatter see the current choices while the user's own options stay
    // untouched until OK.
    if (!SaveSettings(QStringLiteral(".preview.phpfmt.ini"))) {
        // The run dropped above may have left the busy cursor on, and no new run follows here to
        // clear it.
        unsetCursor();
        return;
    }
    setCursor(Qt::BusyCursor);
    const QStringList lines = EditorExample->Lines().ToStringList();
    // The callback uses this dialog, so the dialog owns the run: replacing or resetting
    // FPreviewRun, or destroying the dialog, ends it.
    FPreviewRun =
        FormatPHPWithPHPFmt(SettingsFolder() + QStringLiteral(".preview.phpfmt.ini"), &lines,
                            [this](bool Success, const QString& Output, const QString& ErrorText) {
                                PreviewDone(Success, Output, ErrorText);
                            });
}

bool TfmPHPBeauty::PreviewRunning() const {
    // A finished run's object stays in FPreviewRun until the next refresh or OK, so a pointer that
    // is set does not by itself mean work in progress.
    return FPreviewRun && FPreviewRun->Running();
}

// Receives the end of a run. The cursor is restored first, for success and failure alike.
void TfmPHPBeauty::PreviewDone(bool Success, const QString& Output, const QString& ErrorText) {
    unsetCursor();
    if (Success) {
        QString text = Output;
        // Drops a single final newline so that the editor shows no extra empty line at the end;
        // further blank lines stay, "a\n\n" becoming "a\n".
        if (text.endsWith(u'\n'))
            text.chop(1);
        EditorExample->Lines().SetText(text);
        return;
    }
    ShowFormatterError(ErrorText.trimmed());
}

void TfmPHPBeauty::btnOKClick() {
    // Must come before the store, which works through the slot on this same bool. Unticking the
    // box does not update the bool, so it is copied here.
    AutomaticRefresh() = chAutomaticRefresh->isChecked();
    StorePreviewState(PreviewSlot);
    // A failed save has shown its warning; the dialog still ends with OK.
    SaveSettings(QStringLiteral(".phpfmt.ini"));
    // Ends a preview still going before the dialog closes, as its result is no longer wanted.
    FPreviewRun.reset();
    accept();
}
