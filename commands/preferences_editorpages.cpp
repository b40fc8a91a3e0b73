// The Preferences' text editor pages: behaviour, margin and gutter, highlighting, the colours
// and font styles of every language's highlighter with the colour schemes, auto completion,
// auto replace and the special features.
#include "commands/colorschemes.h"
#include "commands/preferencesdialog.h"
#include "commands/preferencesdialog_p.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easypainter.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/interfacehelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace prefs;

namespace {

// The font dialog of the data module is the first source, so a font just chosen there is seen at
// once; the stored name and size serve when there is no data module.
QFont EditorFont() {
    if (TDataMain* data = DataMain())
        return data->FontDialog()->currentFont();
    return QFont(AppSettings.FontName, AppSettings.FontSize);
}

// The colour schemes' folder: "colors" in the settings folder.
QString SchemesFolder() {
    // The subfolder is appended directly, so the settings folder has to end with a separator.
    // Without a settings folder the result stays empty instead of turning into a path relative to
    // the working directory; SaveColorScheme tests for that before it creates the folder.
    return SettingsFolder().isEmpty() ? QString() : SettingsFolder() + QStringLiteral("colors/");
}

const QString SchemeFilter = QStringLiteral("Color Scheme (*.xsc)");

} // namespace

// Builds the pages in the order they appear, each in its own block so that the local layouts do
// not mix. Most controls are tied to a settings member through a member pointer and need no code
// of their own here. The font, the replace rules and the colour page have state beyond one member
// and are wired by hand.
void TfmPreferences::BuildEditorPages() {
    // ---- Text Editor - General ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - General"));
        AddCheck(this, page, QStringLiteral("&Constrain cursor to text"),
                 &TAppSettings::CursorTraverse, "cbCursorTraverse");
        AddCheck(this, page, QStringLiteral("HOME key goes to first non-space char"),
                 &TAppSettings::SmartHome, "cbSmartHome");
        AddSpin(this, page, QStringLiteral("&Indent size:"), &TAppSettings::BlockIndent, 1, 20,
                "seBlockIndent");
        AddSpin(this, page, QStringLiteral("&Tab size:"), &TAppSettings::TabSize, 1, 20,
                "seTabSize");
        AddCheck(this, page, QStringLiteral("&Auto indent"), &TAppSettings::AutoIndent,
                 "cbAutoIndent");
        AddCheck(this, page, QStringLiteral("C&onvert tabs to spaces"), &TAppSettings::TabsToSpaces,
                 "cbTabsToSpaces");
        AddCheck(this, page, QStringLiteral("&Use TAB key for indenting"), &TAppSettings::TabIndent,
                 "cbTabIndent");
        // The caption says the opposite of the setting's name, remove against leave. The closing
        // true sets this box apart from the others on the page; keep it when the call is changed.
        AddCheck(this, page, QStringLiteral("&Remove trailing spaces and tabs"),
                 &TAppSettings::LeaveTrailSpaces, "cbLeaveTrailSpaces", true);
        QBoxLayout* font = AddGroup(page, QStringLiteral("Editor Font"), page->parentWidget());
        pnlFont = new QLabel(page->parentWidget());
        pnlFont->setObjectName(QStringLiteral("pnlFont"));
        pnlFont->setFrameShape(QFrame::StyledPanel);
        pnlFont->setAlignment(Qt::AlignCenter);
        pnlFont->setMinimumHeight(44);
        btnFont =
            MakeButton(page->parentWidget(), QStringLiteral("Choose Editor &Font..."), "btnFont");
        font->addWidget(pnlFont);
        font->addWidget(btnFont, 0, Qt::AlignLeft);
        page->addStretch();
        // Runs when the page is loaded and again after a font was chosen. The size comes from
        // QFontInfo, which reports the font really used: QFont itself gives -1 as point size for a
        // font set in pixels.
        const auto refresh = [this] {
            const QFont f = EditorFont();
            pnlFont->setFont(f);
            pnlFont->setText(f.family() + u' ' + QString::number(QFontInfo(f).pointSize()) +
                             QStringLiteral("pt"));
            // The preview label belongs to the colour page, which is built further down in this
            // method, so it may not exist yet.
            if (lbPreview)
                lbPreview->setFont(f);
        };
        // The choice is the font dialog's at once: Cancel of the Preferences keeps it.
        connect(btnFont, &QPushButton::clicked, this, [this, refresh] {
            // Without a handler, or when the handler returns false, the settings and both font
            // samples stay as they were.
            if (!OnChooseFont || !OnChooseFont())
                return;
            const QFont f = EditorFont();
            AppSettings.FontName = f.family();
            // A size of zero or less is not stored; the name is then updated and the earlier size
            // kept.
            if (QFontInfo(f).pointSize() > 0)
                AppSettings.FontSize = QFontInfo(f).pointSize();
            refresh();
        });
        // The second function is empty because a chosen font has already been written to the
        // settings by the click handler above.
        Bind(refresh, [] {});
    }
    // ---- Text Editor - Margin and Gutter ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Margin and Gutter"));
        AddSpin(this, page, QStringLiteral("Right &margin:"), &TAppSettings::Margin, 1, 999,
                "seMargin");
        auto* grid = new QGridLayout;
        page->addLayout(grid);
        int row = 0;
        // AddCheck fills a box layout, not a grid, so each check box gets a small box of its own
        // that spans columns 0 to 2. It takes the next row from the same counter as the swatches,
        // which keeps a colour directly under the option it belongs to. The references it captures
        // are used just while this block runs.
        const auto check = [&](const QString& Caption, bool TAppSettings::*Member,
                               const char* Name) {
            auto* box = new QVBoxLayout;
            grid->addLayout(box, row++, 0, 1, 3);
            AddCheck(this, box, Caption, Member, Name);
        };
        check(QStringLiteral("Show &right margin"), &TAppSettings::ShowMargin, "cbShowMargin");
        AddSwatch(this, grid, row++, QStringLiteral("    Margin color:"),
                  &TGeneralColors::MarginColor, "MarginColor");
        check(QStringLiteral("Show g&utter"), &TAppSettings::ShowGutter, "cbShowGutter");
        AddSwatch(this, grid, row++, QStringLiteral("    Gutter color:"),
                  &TGeneralColors::GutterColor, "GutterColor", true);
        check(QStringLiteral("&Line numbers on gutter"), &TAppSettings::LineNumbers,
              "cbLineNumbers");
        AddSwatch(this, grid, row++, QStringLiteral("    Line number color:"),
                  &TGeneralColors::LineNumberColor, "LineNumberColor");
        AddSwatch(this, grid, row++, QStringLiteral("&Formatting Mark Color:"),
                  &TGeneralColors::FmtMarkColor, "FmtMarkColor");
        check(QStringLiteral("Show &indent lines"), &TAppSettings::IndentLinesVisible,
              "cbIndentLinesVisible");
        AddSwatch(this, grid, row++, QStringLiteral("    Indent line color:"),
                  &TGeneralColors::IndentLineColor, "IndentLineColor");
        // Column 3 lies beyond the check boxes' span and takes the spare width, so the captions
        // and swatches stay together on the left.
        grid->setColumnStretch(3, 1);
        page->addStretch();
    }
    // ---- Text Editor - Highlighting ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Highlighting"));
        AddCheck(this, page, QStringLiteral("Highlight matching br&ackets in text"),
                 &TAppSettings::HighlightBrackets, "cbHighlightBrackets");
        AddCheck(this, page, QStringLiteral("Highlight matching and missing tags / brackets"),
                 &TAppSettings::HighlightTokens, "cbHighlightTokens");
        AddCheck(this, page, QStringLiteral("Highlight selected word throughout the doc&ument"),
                 &TAppSettings::HighlightSelectedWord, "cbHighlightSelectedWord");
        AddCheck(this, page, QStringLiteral("Highlight &focused line"),
                 &TAppSettings::HighlightFocused, "cbHighlightFocused");
        AddCheck(this, page, QStringLiteral("Highlight &bookmarked line"),
                 &TAppSettings::HighlightBookmarked, "cbHighlightBookmarked");
        AddCheck(this, page, QStringLiteral("Preview CSS colors inline"),
                 &TAppSettings::InlineColorPreview, "cbInlineColorPreview");
        auto* grid = new QGridLayout;
        page->addLayout(grid);
        // The name in each row matters beyond this page: the colour schemes look a swatch up by
        // "pnl" and the colour's name, so a renamed row would drop out of loading and saving
        // schemes.
        const struct {
            const char* Caption;
            int TGeneralColors::*Member;
            const char* Name;
        } swatches[] = {
            {"Matching bracket color:", &TGeneralColors::BracketMatchColor, "BracketMatchColor"},
            {"Matching tag color:", &TGeneralColors::BlockMatchColor, "BlockMatchColor"},
            {"Missing tag color:", &TGeneralColors::BlockMatchErrorColor, "BlockMatchErrorColor"},
            {"Selected word color:", &TGeneralColors::SelectedMatchColor, "SelectedMatchColor"},
            {"Focused line color:", &TGeneralColors::FocusedColor, "FocusedColor"},
            {"Bookmarked line color:", &TGeneralColors::BookmarkedColor, "BookmarkedColor"},
            {"&Error line color:", &TGeneralColors::ErrorLineColor, "ErrorLineColor"},
        };
        int row = 0;
        for (const auto& s : swatches)
            AddSwatch(this, grid, row++, QLatin1String(s.Caption), s.Member, s.Name);
        grid->setColumnStretch(3, 1);
        page->addStretch();
    }
    // Called at this point because new pages go to the end of the stack: the place of the call
    // decides the page's position, and BuildColorPage takes the last page as its own.
    BuildColorPage();
    // ---- Text Editor - Auto Complete ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Auto Complete"));
        AddCheck(this, page, QStringLiteral("&Enable Auto Complete"), &TAppSettings::AutoComplete,
                 "cbAutoComplete");
        AddSpin(this, page, QStringLiteral("&Delay:"), &TAppSettings::AutoCompleteDelay, 0, 2000,
                "seAutoCompleteDelay", QStringLiteral("ms"));
        AddCheck(this, page, QStringLiteral("&Auto close curly brackets: {}"),
                 &TAppSettings::CurlyBracketAutoComplete, "cbCurlyBracketAutoComplete");
        AddCheck(this, page, QStringLiteral("A&uto indent curly brackets: {}"),
                 &TAppSettings::CurlyBracketAutoIndent, "cbCurlyBracketAutoIndent");
        AddCheck(this, page, QStringLiteral("Auto close &square brackets: []"),
                 &TAppSettings::SquareBracketAutoComplete, "cbSquareBracketAutoComplete");
        AddCheck(this, page, QStringLiteral("Auto close single &quotes: ''"),
                 &TAppSettings::SingleQuoteAutoComplete, "cbSingleQuoteAutoComplete");
        AddCheck(this, page, QStringLiteral("Auto close double quo&tes: \"\""),
                 &TAppSettings::DoubleQuoteAutoComplete, "cbDoubleQuoteAutoComplete");
        AddCheck(this, page, QStringLiteral("Auto close rou&nd brackets: ()"),
                 &TAppSettings::optRoundBracketAutoComplete, "cbRoundBracketAutoComplete");
        page->addStretch();
    }
    // ---- Text Editor - Auto Replace ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Auto Replace"));
        QWidget* host = page->parentWidget();
        QCheckBox* enable = AddCheck(this, page, QStringLiteral("E&nable Auto Replace"),
                                     &TAppSettings::AutoReplace, "cbAutoReplace");
        lvAutoReplace = MakeListView(host, {QStringLiteral("Replace"), QStringLiteral("With")},
                                     "lvAutoReplace");
        lvAutoReplace->setColumnWidth(0, 200);
        btnReplaceAdd = MakeButton(host, QStringLiteral("&Add..."), "btnReplaceAdd");
        btnReplaceEdit = MakeButton(host, QStringLiteral("&Edit..."), "btnReplaceEdit");
        btnReplaceDelete = MakeButton(host, QStringLiteral("&Delete"), "btnReplaceDelete");
        auto* row = new QHBoxLayout;
        row->addWidget(lvAutoReplace, 1);
        row->addLayout(ButtonColumn({btnReplaceAdd, btnReplaceEdit, btnReplaceDelete}));
        page->addLayout(row, 1);
        // The list and Add follow the check box directly. Edit and Delete also depend on a
        // selected rule, so their state is left to UpdateListButtons, which reads the list's
        // enabled state and therefore has to run after it is set.
        const auto enableList = [this](bool On) {
            lvAutoReplace->setEnabled(On);
            btnReplaceAdd->setEnabled(On);
            UpdateListButtons();
        };
        connect(enable, &QCheckBox::toggled, this, enableList);
        connect(btnReplaceAdd, &QPushButton::clicked, this, [this] { EditReplaceRule(true); });
        connect(btnReplaceEdit, &QPushButton::clicked, this, [this] { EditReplaceRule(false); });
        connect(lvAutoReplace, &QTreeWidget::itemDoubleClicked, this,
                [this] { EditReplaceRule(false); });
        connect(btnReplaceDelete, &QPushButton::clicked, this,
                [this] { DeleteSelectedListItem(lvAutoReplace); });
        // With the widget context the Delete key acts while the list itself has the focus, so it
        // does not remove a rule while the user is working in another control.
        auto* del = new QShortcut(QKeySequence::Delete, lvAutoReplace, nullptr, nullptr,
                                  Qt::WidgetShortcut);
        connect(del, &QShortcut::activated, this,
                [this] { DeleteSelectedListItem(lvAutoReplace); });
        connect(lvAutoReplace, &QTreeWidget::itemSelectionChanged, this,
                &TfmPreferences::UpdateListButtons);
        // The list is emptied before it is filled, so loading again leaves no earlier rules
        // behind. The enabled state is set by hand afterwards because toggled is not emitted when
        // the box already has the value it is given.
        Bind(
            [this, enable, enableList] {
                lvAutoReplace->clear();
                LoadListView(lvAutoReplace, Environment().AutoReplace, -1, true);
                enableList(enable->isChecked());
            },
            [] {});
    }
    // ---- Text Editor - Special ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Special"));
        AddCheck(this, page, QStringLiteral("&Enable Smart Button"), &TAppSettings::SmartButton,
                 "cbSmartButton");
        AddCheck(this, page, QStringLiteral("Remember &cursor position"),
                 &TAppSettings::RememberCursorPos, "cbRememberCursorPos");
        AddCheck(this, page, QStringLiteral("Remember &bookmarks"),
                 &TAppSettings::RememberBookmarks, "cbRememberBookmarks");
        AddCheck(this, page, QStringLiteral("Fix mismatching indentation on paste"),
                 &TAppSettings::ReindentOnPaste, "cbReindentOnPaste");
        page->addStretch();
    }
}

// Serves both adding and editing; a null item stands for a new rule. Editing without a current
// item does nothing. The rule changes in the list alone, and nothing is written to the environment
// here.
void TfmPreferences::EditReplaceRule(bool Add) {
    QTreeWidgetItem* item = Add ? nullptr : lvAutoReplace->currentItem();
    if (!Add && !item)
        return;
    QString replace = item ? item->text(0) : QString();
    QString with = item ? item->text(1) : QString();
    // The query works on copies of the two texts. The new row is created after it has succeeded,
    // so a cancelled Add leaves no empty row and a cancelled Edit leaves the rule as it was.
    if (!OnInputQuery2 ||
        !OnInputQuery2(QStringLiteral("Replace Rule"), QStringLiteral("&Replace:"), replace,
                       QStringLiteral("&With:"), with))
        return;
    if (!item)
        item = new QTreeWidgetItem(lvAutoReplace);
    item->setText(0, replace);
    item->setText(1, with);
    // Making the row current also selects it, and the selection signal then brings Edit and Delete
    // up to date.
    lvAutoReplace->setCurrentItem(item);
}

// Edit and Delete need both an enabled list and a selected rule. With Auto Replace switched off
// they stay grey even if a row is still selected.
void TfmPreferences::UpdateListButtons() {
    const bool rule = lvAutoReplace->isEnabled() && !lvAutoReplace->selectedItems().isEmpty();
    btnReplaceEdit->setEnabled(rule);
    btnReplaceDelete->setEnabled(rule);
}

// ---- The colour page
// -----------------------------------------------------------------------------

void TfmPreferences::BuildColorPage() {
    // Builds the empty controls; the languages and styles come later through LoadColorPage. The
    // chain at run time is language, then element, then style: LanguageChosen fills the element
    // list, ElementChosen shows the style of the current element, and the style boxes and colour
    // panels write changes back to that style.
    QVBoxLayout* page = NewPage(QStringLiteral("Text Editor - Colors"));
    FColorsPage = Pages->widget(Pages->count() - 1);
    QWidget* host = page->parentWidget();
    cbLanguage = new QComboBox(host);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->setMinimumWidth(200);
    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(QStringLiteral("&Language:"), host);
    languageLabel->setBuddy(cbLanguage);
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(cbLanguage);
    languageRow->addStretch();
    btnOpenScheme = MakeButton(host, QStringLiteral("Open Color Scheme..."), "btnOpenScheme");
    btnSaveScheme = MakeButton(host, QStringLiteral("Save Color Scheme..."), "btnSaveScheme");
    languageRow->addWidget(btnOpenScheme);
    languageRow->addWidget(btnSaveScheme);
    page->addLayout(languageRow);

    lbElements = new QListWidget(host);
    lbElements->setObjectName(QStringLiteral("lbElements"));
    lbElements->setMinimumWidth(240);

    // Both panels must be created as TClickLabel: the click connections below cast the pointers
    // back with static_cast, which does not check the type at run time.
    pnlForeground = new TClickLabel(host);
    pnlForeground->setObjectName(QStringLiteral("pnlForeground"));
    pnlBackground = new TClickLabel(host);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    for (QLabel* swatch : {pnlForeground, pnlBackground}) {
        swatch->setFrameShape(QFrame::Box);
        swatch->setFixedSize(90, 22);
        swatch->setCursor(Qt::PointingHandCursor);
    }
    cbBold = new QCheckBox(QStringLiteral("&Bold"), host);
    cbBold->setObjectName(QStringLiteral("cbBold"));
    cbItalic = new QCheckBox(QStringLiteral("&Italic"), host);
    cbItalic->setObjectName(QStringLiteral("cbItalic"));
    cbUnderline = new QCheckBox(QStringLiteral("&Underline"), host);
    cbUnderline->setObjectName(QStringLiteral("cbUnderline"));
    cbStrikeOut = new QCheckBox(QStringLiteral("&Strike out"), host);
    cbStrikeOut->setObjectName(QStringLiteral("cbStrikeOut"));
    lbPreview = new QLabel(QStringLiteral("AaBbYyZz"), host);
    lbPreview->setObjectName(QStringLiteral("lbPreview"));
    lbPreview->setAlignment(Qt::AlignCenter);
    lbPreview->setFrameShape(QFrame::StyledPanel);
    // A label does not paint its own background by default; without this the background colour
    // that ShowElementStyle puts in the palette would not show.
    lbPreview->setAutoFillBackground(true);
    lbPreview->setMinimumSize(200, 60);
    btnAdvancedTools = MakeButton(host, QStringLiteral("Advanced &Tools"), "btnAdvancedTools");

    auto* colors = new QGridLayout;
    colors->addWidget(new QLabel(QStringLiteral("Foreground:"), host), 0, 0);
    colors->addWidget(pnlForeground, 0, 1);
    colors->addWidget(new QLabel(QStringLiteral("Background:"), host), 1, 0);
    colors->addWidget(pnlBackground, 1, 1);
    colors->setColumnStretch(2, 1);
    auto* styleBox = new QVBoxLayout;
    styleBox->addLayout(colors);
    for (QCheckBox* box : {cbBold, cbItalic, cbUnderline, cbStrikeOut})
        styleBox->addWidget(box);
    styleBox->addWidget(lbPreview);
    styleBox->addWidget(btnAdvancedTools, 0, Qt::AlignLeft);
    styleBox->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(lbElements, 1);
    body->addLayout(styleBox, 1);
    page->addLayout(body, 1);

    connect(cbLanguage, &QComboBox::currentIndexChanged, this, &TfmPreferences::LanguageChosen);
    connect(lbElements, &QListWidget::currentRowChanged, this, &TfmPreferences::ElementChosen);
    // The toggled signal also comes when code sets a box, not just on a click. StyleFromControls
    // tells the two apart by LockParser.
    for (QCheckBox* box : {cbBold, cbItalic, cbUnderline, cbStrikeOut})
        connect(box, &QCheckBox::toggled, this, &TfmPreferences::StyleFromControls);
    connect(static_cast<TClickLabel*>(pnlForeground), &TClickLabel::clicked, this,
            [this] { PickElementColor(true); });
    connect(static_cast<TClickLabel*>(pnlBackground), &TClickLabel::clicked, this,
            [this] { PickElementColor(false); });
    connect(btnAdvancedTools, &QPushButton::clicked, this, &TfmPreferences::ShowAdvancedTools);
    connect(btnOpenScheme, &QPushButton::clicked, this, &TfmPreferences::OpenColorScheme);
    connect(btnSaveScheme, &QPushButton::clicked, this, &TfmPreferences::SaveColorScheme);
}

// The language list doubles as the flag for a loaded page. LoadColorPage appends without clearing,
// so it must be asked first or every language would be listed twice. With no parsers at all the
// page counts as not loaded.
bool TfmPreferences::ColorPageLoaded() const {
    return cbLanguage->count() > 0;
}

// Lists the languages and copies the styles of the program's parsers into the dialog's own ones in
// ParserArray, which the page then edits.
void TfmPreferences::LoadColorPage() {
    // The first item added to an empty combo box becomes current and emits a signal, which would
    // run LanguageChosen before the styles are copied. Signals are therefore blocked, and
    // LanguageChosen is called by hand at the end.
    const QSignalBlocker block(cbLanguage);
    TDataMain* data = DataMain();
    for (TParserEntry& entry : ParserArray) {
        cbLanguage->addItem(entry.Name);
        // A language without a parser in the program is still listed, and its working parser keeps
        // the styles it already has.
        TEasyEditorParser* program = ParserDataTable.value(entry.Index).Parser;
        if (!program)
            continue;
        // The program's parser is initialised before the copy, so the styles are read from it in
        // that state.
        if (data)
            data->InitParserScript(program);
        CopyHighlighterStyles(*program, *entry.Parser);
    }
    if (cbLanguage->count() > 0) {
        cbLanguage->setCurrentIndex(0);
        LanguageChosen();
    }
}

// The pointers are borrowed: ParserArray keeps ownership, so the list is for use at once and not
// for storing.
QList<TEasyEditorParser*> TfmPreferences::WorkingParsers() const {
    QList<TEasyEditorParser*> all;
    for (const TParserEntry& entry : ParserArray)
        all << entry.Parser.get();
    return all;
}

// The combo box index is used directly as an index into ParserArray. That holds because
// LoadColorPage adds one item per entry in the same order; sorting or filtering the box would
// break it.
void TfmPreferences::LanguageChosen() {
    const int index = cbLanguage->currentIndex();
    if (index < 0 || index >= int(ParserArray.size()))
        return;
    CurHighlighter = ParserArray[index].Parser.get();
    // Clearing the list, adding rows and setting the row would each be able to emit a row change.
    // They are blocked so that the element is shown once, by the call at the end, when the list is
    // complete.
    const QSignalBlocker block(lbElements);
    lbElements->clear();
    // One row per token, in token order, because CurrentStyleIndex uses the row as an index into
    // Tokens(). A token without a style, or whose style has no description, is still listed under
    // its own name, so the rows do not shift.
    for (const QString& token : CurHighlighter->Tokens()) {
        const int s = CurHighlighter->Styles().IndexOfName(token);
        const QString description =
            s < 0 ? QString() : CurHighlighter->Styles().Items(s)->Description();
        lbElements->addItem(description.isEmpty() ? token : description);
    }
    if (lbElements->count() > 0)
        lbElements->setCurrentRow(0);
    // Called even for an empty list, so the controls are reset and do not keep the previous
    // language's style.
    ElementChosen();
}

// Goes from the row to the token and from its name to the style, since tokens and styles are
// numbered separately: row 3 may well be style 7. Gives -1 without a highlighter, without a valid
// row or for a token that has no style; callers must test for it before using Items().
int TfmPreferences::CurrentStyleIndex() const {
    const int row = lbElements->currentRow();
    if (!CurHighlighter || row < 0 || row >= CurHighlighter->Tokens().size())
        return -1;
    return CurHighlighter->Styles().IndexOfName(CurHighlighter->Tokens()[row]);
}

// Showing a style sets the four boxes one by one, and each change emits toggled. Going from a bold
// element to an italic one, the bold box is cleared first; without the lock StyleFromControls
// would at that moment write 0 into the new element's style. The rollback restores the earlier
// lock value on leaving.
void TfmPreferences::ElementChosen() {
    const QScopedValueRollback lock(LockParser, true);
    ShowElementStyle();
}

// Puts the current style into the panels, the preview and the boxes. Callers hold LockParser while
// it runs. Without a style it shows no colours and no font styles.
void TfmPreferences::ShowElementStyle() {
    const int s = CurrentStyleIndex();
    const TEasyParserStyle* style = s < 0 ? nullptr : CurHighlighter->Styles().Items(s);
    const TEasyColor fore = style ? style->FontColor() : EasyNoColor;
    const TEasyColor back = style ? style->Color() : EasyNoColor;
    const TEasyFontStyles bits = style ? style->FontStyle() : 0;
    // Styles and panels mark a missing colour differently, EasyNoColor against ColorNone, so the
    // value is translated on the way in; ShowAdvancedTools translates it back.
    SetColorPanel(pnlForeground, fore == EasyNoColor ? ColorNone : fore);
    SetColorPanel(pnlBackground, back == EasyNoColor ? ColorNone : back);
    QPalette palette = lbPreview->palette();
    // The preview has to paint something, so a missing colour falls back to the window's
    // background or text colour here, while the panel goes on showing none.
    palette.setColor(QPalette::Window, EasyToQColor(back == EasyNoColor ? EasyColorWindow : back));
    palette.setColor(QPalette::WindowText,
                     EasyToQColor(fore == EasyNoColor ? EasyColorWindowText : fore));
    lbPreview->setPalette(palette);
    lbPreview->setFont(EasyStyledFont(EditorFont(), bits));
    // The font style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike out. A value of 5
    // checks Bold and Underline. StyleFromControls builds it with the same bits, so both places
    // have to change together.
    cbBold->setChecked(bits & 1);
    cbItalic->setChecked(bits & 2);
    cbUnderline->setChecked(bits & 4);
    cbStrikeOut->setChecked(bits & 8);
}

// Writes the boxes into the current style, all four at once: Bold and Strike out give 1 | 8 = 9.
// It returns early while a style is being shown, and when there is no style to write to. The
// display is then refreshed under the lock so that the preview follows.
void TfmPreferences::StyleFromControls() {
    const int s = CurrentStyleIndex();
    if (LockParser || s < 0)
        return;
    CurHighlighter->Styles().Items(s)->SetFontStyle(
        TEasyFontStyles((cbBold->isChecked() ? 1 : 0) | (cbItalic->isChecked() ? 2 : 0) |
                        (cbUnderline->isChecked() ? 4 : 0) | (cbStrikeOut->isChecked() ? 8 : 0)));
    const QScopedValueRollback lock(LockParser, true);
    ShowElementStyle();
}

void TfmPreferences::PickElementColor(bool Foreground) {
    const int s = CurrentStyleIndex();
    if (LockParser || s < 0 || !OnPickColor)
        return;
    TEasyParserStyle* style = CurHighlighter->Styles().Items(s);
    // The picker starts from the colour the style has now and changes the variable in place. If it
    // returns false, the style is left alone.
    int color = Foreground ? style->FontColor() : style->Color();
    if (!OnPickColor(color))
        return;
    if (Foreground)
        style->SetFontColor(color);
    else
        style->SetColor(color);
    const QScopedValueRollback lock(LockParser, true);
    ShowElementStyle();
}

// The menu lives on the stack. exec blocks until it is closed, so the actions run while the menu
// and the captured dialog still exist.
void TfmPreferences::ShowAdvancedTools() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmAdvancedTools"));
    menu.addAction(QStringLiteral("Apply Background To All Elements"), this, [this] {
        if (CurHighlighter) {
            // The colour is read from the panel, where ColorNone means none, and is turned into
            // the styles' own marker. Choosing this with an empty panel thus passes on "no
            // background" and not a colour value.
            const TEasyColor color = GetColorPanelColor(pnlBackground);
            ApplyBackgroundToAllElements(*CurHighlighter, color == ColorNone ? EasyNoColor : color);
            ElementChosen();
        }
    });
    menu.addAction(QStringLiteral("Apply Style To All Languages"), this, [this] {
        // The element's token is what gets passed on, so the row is checked against the token list
        // here; whether the token has a style plays no part in the check.
        const int row = lbElements->currentRow();
        if (CurHighlighter && row >= 0 && row < CurHighlighter->Tokens().size())
            ApplyStyleToAllLanguages(WorkingParsers(), *CurHighlighter,
                                     CurHighlighter->Tokens()[row]);
    });
    menu.addAction(QStringLiteral("Apply All Styles To All Languages"), this, [this] {
        if (CurHighlighter)
            ApplyAllStylesToAllLanguages(WorkingParsers(), *CurHighlighter);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Custom Highlighter Scripts..."), this, [this] {
        // The dialog works on the language list's script names, at once: they take effect
        // at the next start, whatever the Preferences end with.
        QList<TCustomScriptLanguage> languages;
        // The entries are made in ParserArray order, which lets the current combo box index be
        // handed over as it is and lets the results be matched by position below.
        for (const TParserEntry& entry : ParserArray) {
            TCustomScriptLanguage l;
            l.Name = entry.Name;
            l.CustomScript = ParserDataTable.value(entry.Index).CustomParser;
            l.RunsCustomScript = entry.Parser->Tag() == 1;
            l.RuleText = entry.Parser->Rules().join(QStringLiteral("\r\n"));
            languages << l;
        }
        if (OnCustomScripts)
            OnCustomScripts(languages, cbLanguage->currentIndex());
        // Both lengths limit the loop, and an entry whose index lies outside ParserDataTable is
        // skipped. This runs after the dialog whatever it ended with; unchanged names are simply
        // written back.
        for (int i = 0; i < languages.size() && i < int(ParserArray.size()); ++i)
            if (ParserArray[i].Index >= 0 && ParserArray[i].Index < ParserDataTable.size())
                ParserDataTable[ParserArray[i].Index].CustomParser = languages[i].CustomScript;
    });
    menu.exec(btnAdvancedTools->mapToGlobal(QPoint(0, btnAdvancedTools->height())));
}

namespace {
// The swatches of the twelve editor colours as the pages show them.
TGeneralColors SwatchColors(const QWidget* Dialog) {
    // Starts from the colours in effect and overlays what the swatches show, so changes not yet
    // applied are included. A colour whose swatch is not found keeps its value from GeneralColors.
    TGeneralColors colors = GeneralColors;
    for (const TSchemeColor& c : SchemeColors)
        if (const auto* swatch =
                Dialog->findChild<QWidget*>(QStringLiteral("pnl") + QLatin1String(c.Name)))
            colors.*c.Member = GetColorPanelColor(swatch);
    return colors;
}
} // namespace

void TfmPreferences::OpenColorScheme() {
    // The page has to be loaded before the scheme is read. Otherwise a later first load would copy
    // the program's styles over the ones the scheme has just set in the working parsers.
    if (!ColorPageLoaded())
        LoadColorPage();
    const QString file = OnFileDialog ? OnFileDialog(QStringLiteral("Open Color Scheme"),
                                                     SchemesFolder(), SchemeFilter, false)
                                      : QString();
    // Covers a cancelled dialog, a missing handler and a name that is not an existing file;
    // nothing has been changed up to here.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The colours on show are the starting values, so one that the load does not set stays as it
    // is.
    TGeneralColors colors = SwatchColors(this);
    QList<TSchemeLanguage> languages;
    for (const TParserEntry& entry : ParserArray)
        languages.append({entry.Name, entry.Parser.get()});
    QString error;
    if (!LoadColorScheme(file, colors, languages, error)) {
        if (OnMessage)
            OnMessage(error);
        return;
    }
    // The new colours go into the swatches and not into GeneralColors. ElementChosen then redraws
    // the current element, whose style may have changed.
    for (const TSchemeColor& c : SchemeColors)
        if (auto* swatch = findChild<QWidget*>(QStringLiteral("pnl") + QLatin1String(c.Name)))
            SetColorPanel(swatch, colors.*c.Member);
    ElementChosen();
}

void TfmPreferences::SaveColorScheme() {
    // The working parsers supply the styles to be saved, and they get the program's styles when
    // the page is loaded. Without this a dialog whose colour page was never loaded would save
    // whatever they held before.
    if (!ColorPageLoaded())
        LoadColorPage();
    // Created before the dialog opens, so that the dialog has an existing folder to start in.
    if (!SchemesFolder().isEmpty())
        QDir().mkpath(SchemesFolder());
    QString file = OnFileDialog ? OnFileDialog(QStringLiteral("Save Color Scheme"), SchemesFolder(),
                                               SchemeFilter, true)
                                : QString();
    if (file.isEmpty())
        return;
    // The extension is added when the name has none: "dark" becomes "dark.xsc", while "dark.v2"
    // already counts as having the suffix "v2" and is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xsc");
    QList<TSchemeLanguage> languages;
    for (const TParserEntry& entry : ParserArray)
        languages.append({entry.Name, entry.Parser.get()});
    QString error;
    // The leading "::" is needed: inside this class the plain name finds the method itself, which
    // hides the free function that writes the file.
    if (!::SaveColorScheme(file, SwatchColors(this), languages, error) && OnMessage)
        OnMessage(error);
}
