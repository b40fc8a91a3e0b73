// The Preferences' other pages: general, the language options, the previews and browsers, the
// external tools, search, AI, spelling, PHP, the account and printing.
#include "commands/dataactions.h"
#include "commands/difftools.h"
#include "commands/preferencesdialog.h"
#include "commands/preferencesdialog_p.h"
#include "commands/preferenceservices.h"

#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/interfacehelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace prefs;

namespace {

// The four standard browsers: caption and setting, in the lists' order.
const struct {
    // Shown in the Name column and in the default-browser box. The order of the rows matters
    // beyond the display: the stored default index counts them from 1 to 4, and the path detection
    // on the Browsers page fills them by position.
    const char* Caption;
    // A pointer to the settings member that holds the path, so that one loop can load and another
    // can store the four paths.
    QString TAppSettings::*Member;
} StandardBrowsers[] = {{"Edge", &TAppSettings::Edge},
                        {"Mozilla Firefox", &TAppSettings::FireFox},
                        {"Opera", &TAppSettings::Opera},
                        {"Google Chrome", &TAppSettings::Chrome}};

// The browser lists have no parameters column. EditBrowser hands this text to the tool dialog
// instead and marks it as fixed. The quotes keep a file path with blanks together as one argument.
const QString QuotedFile = QStringLiteral("\"%file\"");

// The official PHP manual's site: a documentation setting naming it is an address.
const QString PhpManualDomain = QStringLiteral("php.net");

// Trims blanks and control characters at both ends.
QString TrimControls(const QString& Text) {
    // Moves both ends inwards past characters with a code of 32 or less: a blank, "a" and a line
    // feed give b = 1 and e = 2, hence "a". The bounds are tested before the character is read, so
    // an empty or entirely blank text ends with b equal to e and returns an empty string. Blanks
    // inside the text stay.
    qsizetype b = 0, e = Text.size();
    while (b < e && Text[b].unicode() <= 32)
        ++b;
    while (e > b && Text[e - 1].unicode() <= 32)
        --e;
    return Text.mid(b, e - b);
}

// The label does not open links itself, it just emits linkActivated, so the caller has to connect
// that signal. This is why an href such as "mappings" can be a plain word rather than an address.
QLabel* LinkLabel(QWidget* Parent, const QString& Html, const char* Name) {
    auto* label = new QLabel(Html, Parent);
    label->setObjectName(QLatin1String(Name));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

// Runs Run when Watched gets the focus.
class TFocusHook : public QObject {
public:
    // The parent owns the hook. What Run captures has to live at least as long as that parent,
    // since it can be called at any focus change until then.
    TFocusHook(QObject* Parent, std::function<void()> Run)
        : QObject(Parent), FRun(std::move(Run)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Run is called before the watched widget handles the event, and the event then goes on to
        // it as usual.
        if (Event->type() == QEvent::FocusIn)
            FRun();
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FRun;
};

} // namespace

// Returns one more than the largest number among the ids, so gaps are not filled: "3", "x" and "7"
// give "8". Text that is no number is passed over, and because the search starts at 0, an empty
// list or one with just negative numbers gives "1".
QString NextToolId(const QStringList& Ids) {
    int largest = 0;
    for (const QString& id : Ids) {
        bool ok = false;
        const int n = id.trimmed().toInt(&ok);
        if (ok && n > largest)
            largest = n;
    }
    return QString::number(largest + 1);
}

// Makes sure that a folder or address ends in a slash, so that a page name can be appended:
// "/usr/share/doc/php" becomes "/usr/share/doc/php/". An empty setting and a .chm file, in upper
// or lower case, are returned unchanged because a slash would spoil them.
QString NormalizePhpDocLocation(const QString& Location) {
    if (Location.isEmpty() || Location.toLower().endsWith(QLatin1String(".chm")))
        return Location;
    // A local folder is an absolute path here; everything else is an address.
    return Location.endsWith(u'/') ? Location : Location + u'/';
}

// ---- General ---------------------------------------------------------------------------------

void TfmPreferences::BuildGeneralPage() {
    QVBoxLayout* page = NewPage(QStringLiteral("General"));
    QWidget* host = page->parentWidget();
    AddComboIndex(this, page, QStringLiteral("On &Startup:"),
                  {QStringLiteral("Open a new file"),
                   QStringLiteral("Open previously opened files (if any)"),
                   QStringLiteral("Do not open anything")},
                  &TAppSettings::StartOpen, "cbxStartOpen");
    AddCheck(this, page, QStringLiteral("&Do not show splash screen at startup"),
             &TAppSettings::HideSplashScreen, "cbHideSplashScreen");
    AddComboIndex(this, page, QStringLiteral("On &Close:"),
                  {QStringLiteral("Warn about unsaved files"), QStringLiteral("Save all files"),
                   QStringLiteral("Save active file and warn about unsaved files")},
                  &TAppSettings::ExitSave, "cbxExitSave");
    AddEdit(this, page, QStringLiteral("&Default template:"), &TAppSettings::DefTemplate,
            "edDefTemplate", [this](QLineEdit* Edit) {
                // An empty result stands for a cancelled dialog or for no dialog handler being
                // set. In both cases the field keeps its text.
                const QString file = OnFileDialog
                                         ? OnFileDialog(QStringLiteral("Open"), Edit->text(),
                                                        QStringLiteral("All Files (*)"), false)
                                         : QString();
                if (!file.isEmpty())
                    Edit->setText(file);
            });
    auto* docType = new QComboBox(host);
    docType->setObjectName(QStringLiteral("cbxDocType"));
    // Editable, so an extension outside the list can be typed. This has to come before lineEdit()
    // is used below, because a combo box that is not editable has no line edit and returns null.
    docType->setEditable(true);
    docType->addItems({QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("shtml"),
                       QStringLiteral("xml"), QStringLiteral("wml"), QStringLiteral("css"),
                       QStringLiteral("js"), QStringLiteral("vb"), QStringLiteral("vbs"),
                       QStringLiteral("cgi"), QStringLiteral("pl"), QStringLiteral("asp"),
                       QStringLiteral("php")});
    docType->lineEdit()->setMaxLength(6);
    auto* docTypeRow = new QHBoxLayout;
    auto* docTypeLabel = new QLabel(QStringLiteral("D&efault extension:"), host);
    docTypeLabel->setBuddy(docType);
    docTypeRow->addWidget(docTypeLabel);
    docTypeRow->addWidget(docType);
    docTypeRow->addStretch();
    page->addLayout(docTypeRow);
    // As the box is editable, setCurrentText shows the stored extension even when the list does
    // not contain it.
    Bind([docType] { docType->setCurrentText(AppSettings.DocType); },
         [docType] { AppSettings.DocType = docType->currentText(); });
    cbxInterfaceLanguage = new QComboBox(host);
    cbxInterfaceLanguage->setObjectName(QStringLiteral("cbxInterfaceLanguage"));
    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(QStringLiteral("Interface language:"), host);
    languageLabel->setBuddy(cbxInterfaceLanguage);
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(cbxInterfaceLanguage);
    languageRow->addStretch();
    page->addLayout(languageRow);
    Bind(
        [this] {
            // The translation file's languages; English is built in.
            cbxInterfaceLanguage->clear();
            cbxInterfaceLanguage->addItem(QStringLiteral("English"));
            const QString current =
                DataMain() ? DataMain()->InterfaceLanguage() : AppSettings.InterfaceLanguage;
            // This box is not editable, and setCurrentText ignores a text that is not among its
            // entries. The current language is therefore added when it is missing, otherwise the
            // box would show English for it.
            if (cbxInterfaceLanguage->findText(current) < 0)
                cbxInterfaceLanguage->addItem(current);
            cbxInterfaceLanguage->setCurrentText(current);
        },
        [] {});
    AddCheck(this, page, QStringLiteral("&Enable crash recovery"), &TAppSettings::CrashRecovery,
             "cbCrashRecovery");
    AddCheck(this, page, QStringLiteral("Show close buttons on file tabs"),
             &TAppSettings::ShowTabClose, "cbShowTabClose");
    page->addStretch();
}

// ---- Language options
// -----------------------------------------------------------------------------

void TfmPreferences::BuildLanguagePages() {
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Language Options - HTML"));
        QWidget* host = page->parentWidget();
        auto* spec = new QComboBox(host);
        spec->setObjectName(QStringLiteral("cbxHTMLSpec"));
        spec->setMinimumWidth(200);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("&HTML Language Specification:"), host);
        label->setBuddy(spec);
        row->addWidget(label);
        row->addWidget(spec);
        row->addStretch();
        page->addLayout(row);
        Bind(
            [spec] {
                spec->clear();
                spec->addItems(HTMLSpecList);
                // findText returns -1 for a specification that is not in the list, which leaves
                // the box with nothing chosen. The store function tests for exactly that state.
                spec->setCurrentIndex(spec->findText(AppSettings.HTMLSpec));
            },
            [spec] {
                // A stored specification the list lacks is shown as none and kept.
                if (spec->currentIndex() >= 0)
                    AppSettings.HTMLSpec = spec->currentText();
            });
        AddCheck(this, page,
                 QStringLiteral("&Use DOCTYPE to switch specification whenever possible"),
                 &TAppSettings::UseDoctype, "cbUseDoctype");
        AddCheck(this, page, QStringLiteral("Use upper &case tags"), &TAppSettings::UpperCaseTags,
                 "cbUpperCaseTags");
        AddCheck(this, page, QStringLiteral("Use upper case &only for tag names"),
                 &TAppSettings::UpperCaseTagNames, "cbUpperCaseTagNames");
        AddCheck(this, page, QStringLiteral("Insert <&strong> tags instead of <b> tags"),
                 &TAppSettings::UseStrong, "cbUseStrong");
        AddCheck(this, page, QStringLiteral("Insert <&em> tags instead of <i> tags"),
                 &TAppSettings::UseEm, "cbUseEm");
        AddCheck(this, page, QStringLiteral("&Auto close HTML tags"),
                 &TAppSettings::HtmlAutoComplete, "cbHtmlAutoComplete");
        AddCheck(this, page, QStringLiteral("Auto indent HTML tags"), &TAppSettings::HtmlAutoIndent,
                 "cbHtmlAutoIndent");
        page->addStretch();
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Language Options - CSS"));
        QWidget* host = page->parentWidget();
        QBoxLayout* format = AddGroup(page, QStringLiteral("Rule Formatting"), host);
        auto* single = new QRadioButton(QStringLiteral("&Single line"), host);
        single->setObjectName(QStringLiteral("rbSingleLine"));
        auto* multi = new QRadioButton(QStringLiteral("&Multi lines, Opening brace:"), host);
        multi->setObjectName(QStringLiteral("rbMultiLine"));
        // Radio buttons exclude each other among those with the same parent. The two brace options
        // get a widget of their own so that choosing one of them does not uncheck "Multi lines".
        auto* braces = new QWidget(host);
        auto* sameLine =
            new QRadioButton(QStringLiteral("&On the same line with selector"), braces);
        sameLine->setObjectName(QStringLiteral("rbBraceSameLine"));
        auto* nextLine =
            new QRadioButton(QStringLiteral("On the &next line after selector"), braces);
        nextLine->setObjectName(QStringLiteral("rbBraceNextLine"));
        auto* bracesLayout = new QVBoxLayout(braces);
        bracesLayout->setContentsMargins(24, 0, 0, 0);
        bracesLayout->addWidget(sameLine);
        bracesLayout->addWidget(nextLine);
        format->addWidget(single);
        format->addWidget(multi);
        format->addWidget(braces);
        QCheckBox* emptyLine =
            AddCheck(this, format, QStringLiteral("Insert &empty line after closing brace"),
                     &TAppSettings::InsertEmptyLine, "cbInsertEmptyLine");
        // Neither the brace position nor the empty line applies to rules written on a single line,
        // so both are greyed out then. Their values are left alone and come back into use with
        // "Multi lines".
        const auto follow = [braces, emptyLine, single] {
            braces->setEnabled(!single->isChecked());
            emptyLine->setEnabled(!single->isChecked());
        };
        connect(single, &QRadioButton::toggled, this, follow);
        Bind(
            [single, multi, sameLine, nextLine, follow] {
                // RuleFormat packs both choices into one number: 0 is a single line, 1 is several
                // lines with the brace beside the selector, 2 is several lines with the brace
                // below it. A 2 checks "Multi lines" and "On the next line"; a 0 checks "Single
                // line" and gives the unused brace choice its first option.
                const int f = AppSettings.RuleFormat;
                (f == 0 ? single : multi)->setChecked(true);
                (f == 2 ? nextLine : sameLine)->setChecked(true);
                // Needed besides the connection, since toggled is not sent when the stored value
                // leaves the button as it was.
                follow();
            },
            [single, nextLine] {
                // "Single line" is asked first, so a brace option still checked in the greyed-out
                // part has no influence on the number.
                AppSettings.RuleFormat = single->isChecked() ? 0 : nextLine->isChecked() ? 2 : 1;
            });
        AddCheck(this, page, QStringLiteral("&Auto close CSS rule braces"),
                 &TAppSettings::CompleteBraces, "cbCompleteBraces");
        AddCheck(this, page, QStringLiteral("CSS &toolbar auto display"),
                 &TAppSettings::AutoToolbar, "cbAutoToolbar");
        page->addStretch();
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Language Options - PHP"));
        QWidget* host = page->parentWidget();
        AddCheck(this, page, QStringLiteral("&Automatic PHP function suggestions"),
                 &TAppSettings::PHPAutoAC, "cbPHPAutoAC");
        QBoxLayout* tag = AddGroup(page, QStringLiteral("PHP Tag Format:"), host);
        auto* full = new QRadioButton(QStringLiteral("<?p&hp ... ?>"), host);
        full->setObjectName(QStringLiteral("rbPHPTagFull"));
        auto* shortTag = new QRadioButton(QStringLiteral("<&? ... ?>"), host);
        shortTag->setObjectName(QStringLiteral("rbPHPTagShort"));
        tag->addWidget(full);
        tag->addWidget(shortTag);
        // The two buttons exclude each other, so storing the state of the first one is enough:
        // true is the full tag, false the short one.
        Bind([full, shortTag] { (AppSettings.PHPTag ? full : shortTag)->setChecked(true); },
             [full] { AppSettings.PHPTag = full->isChecked(); });
        page->addStretch();
    }
}

// ---- Preview
// ---------------------------------------------------------------------------------------

void TfmPreferences::InitDefPrevBox() {
    // An empty box means that the settings have just been loaded, and the index comes from
    // FDefaultBrowserIndex. Otherwise the choice now shown in the box is carried over the rebuild.
    const int kept =
        cbxDefaultBrowser->count() == 0 ? FDefaultBrowserIndex : cbxDefaultBrowser->currentIndex();
    // The box passes through several indexes while it is emptied and refilled. Listeners are kept
    // from seeing them.
    const QSignalBlocker block(cbxDefaultBrowser);
    cbxDefaultBrowser->clear();
    cbxDefaultBrowser->addItem(QStringLiteral("Associated"));
    for (const auto& b : StandardBrowsers)
        cbxDefaultBrowser->addItem(QLatin1String(b.Caption));
    // The additional browsers follow the fixed entries, so the first of them has index 5, after
    // "Associated" at 0 and the standard ones at 1 to 4. The store function on the Browsers page
    // relies on this order.
    for (int i = 0; i < lvBrowsers->topLevelItemCount(); ++i)
        cbxDefaultBrowser->addItem(lvBrowsers->topLevelItem(i)->text(0));
    // An index past the end falls back to "Associated". With two additional browsers the box has 7
    // entries; if the last was chosen, at 6, and one browser is then deleted, 6 entries remain and
    // 6 no longer fits, so 0 is set.
    cbxDefaultBrowser->setCurrentIndex(kept >= 0 && kept < cbxDefaultBrowser->count() ? kept : 0);
}

// The pages are built in an order that matters: the Browsers page fills cbxDefaultBrowser when it
// is loaded, and that box is created on the general page before it.
void TfmPreferences::BuildPreviewPages() {
    // ---- Preview - General ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Preview - General"));
        QWidget* host = page->parentWidget();
        AddSpin(this, page, QStringLiteral("&Refresh timer:"), &TAppSettings::PreviewTimer, 1, 5000,
                "sePreviewTimer", QStringLiteral("sec"));
        AddEdit(this, page, QStringLiteral("&Temporary folder:"), &TAppSettings::TempDir,
                "edTempDir", [this](QLineEdit* Edit) {
                    QString folder = Edit->text();
                    // The folder is passed in as the starting point and comes back changed when
                    // the dialog is accepted. Without a handler the button does nothing.
                    if (OnBrowseFolder && OnBrowseFolder(folder, strSelectTempDir, true))
                        Edit->setText(folder);
                });
        AddCheck(this, page, QStringLiteral("D&isable Script debugger messages"),
                 &TAppSettings::NoDebugger, "cbNoDebugger");
        AddCheck(this, page, QStringLiteral("Remember &selected preview file"),
                 &TAppSettings::RememberPreviewFile, "cbRememberPreviewFile");
        AddCheck(this, page, QStringLiteral("Refresh preview on save"),
                 &TAppSettings::RefreshPreviewOnSave, "cbRefreshPreviewOnSave");
        cbxDefaultBrowser = new QComboBox(host);
        cbxDefaultBrowser->setObjectName(QStringLiteral("cbxDefaultBrowser"));
        cbxDefaultBrowser->setMinimumWidth(200);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("&Default Browser:"), host);
        label->setBuddy(cbxDefaultBrowser);
        row->addWidget(label);
        row->addWidget(cbxDefaultBrowser);
        row->addStretch();
        page->addLayout(row);
        // The browser list can be edited on another page, so the names are rebuilt whenever the
        // box gets the focus. A choice made earlier survives, because InitDefPrevBox carries the
        // current index over.
        cbxDefaultBrowser->installEventFilter(
            new TFocusHook(cbxDefaultBrowser, [this] { InitDefPrevBox(); }));
        AddCheck(this, page, QStringLiteral("&Preview documents without saving"),
                 &TAppSettings::NoSavePrev, "cbNoSavePrev");
        page->addStretch();
    }
    // ---- Preview - Browsers ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Preview - Browsers"));
        QWidget* host = page->parentWidget();
        auto* standardLabel = new QLabel(QStringLiteral("&Standard:"), host);
        page->addWidget(standardLabel);
        lvStandardBrowsers = MakeListView(host, {QStringLiteral("Name"), QStringLiteral("Path")},
                                          "lvStandardBrowsers");
        standardLabel->setBuddy(lvStandardBrowsers);
        lvStandardBrowsers->setColumnWidth(0, 160);
        lvStandardBrowsers->setFixedHeight(110);
        auto* editStandard = MakeButton(host, QStringLiteral("&Edit..."), "btnStandardEdit");
        auto* detect = MakeButton(host, QStringLiteral("A&uto Detect"), "btnAutoDetect");
        auto* reset = MakeButton(host, QStringLiteral("&Reset"), "btnResetBrowsers");
        auto* standardRow = new QHBoxLayout;
        standardRow->addWidget(lvStandardBrowsers, 1);
        standardRow->addLayout(ButtonColumn({editStandard, detect, reset}));
        page->addLayout(standardRow);
        auto* additionalLabel = new QLabel(QStringLiteral("Addi&tional:"), host);
        page->addWidget(additionalLabel);
        lvBrowsers =
            MakeListView(host, {QStringLiteral("Name"), QStringLiteral("Path")}, "lvBrowsers");
        additionalLabel->setBuddy(lvBrowsers);
        lvBrowsers->setColumnWidth(0, 160);
        auto* add = MakeButton(host, QStringLiteral("&Add..."), "btnBrowserAdd");
        auto* edit = MakeButton(host, QStringLiteral("Ed&it..."), "btnBrowserEdit");
        auto* del = MakeButton(host, QStringLiteral("&Delete"), "btnBrowserDelete");
        auto* up = MakeButton(host, QStringLiteral("Move &Up"), "btnBrowserUp");
        auto* down = MakeButton(host, QStringLiteral("Move Do&wn"), "btnBrowserDown");
        auto* row = new QHBoxLayout;
        row->addWidget(lvBrowsers, 1);
        row->addLayout(ButtonColumn({add, edit, del, up, down}));
        page->addLayout(row, 1);
        // Whether the tool dialog exists is read once, while the page is built. Without it Add and
        // both Edit buttons stay disabled, but deleting and moving rows still work because they
        // need no dialog.
        const bool tools = bool(PreferencesServices().OnAddTool);
        add->setEnabled(tools);
        const auto update = [this, editStandard, edit, del, up, down, tools] {
            editStandard->setEnabled(tools && lvStandardBrowsers->currentItem());
            const bool focused = lvBrowsers->currentItem() != nullptr;
            edit->setEnabled(tools && focused);
            for (QPushButton* b : {del, up, down})
                b->setEnabled(focused);
        };
        connect(lvStandardBrowsers, &QTreeWidget::currentItemChanged, this, update);
        connect(lvBrowsers, &QTreeWidget::currentItemChanged, this, update);
        connect(editStandard, &QPushButton::clicked, this, [this] { EditBrowser(true, false); });
        connect(add, &QPushButton::clicked, this, [this] { EditBrowser(false, true); });
        connect(edit, &QPushButton::clicked, this, [this] { EditBrowser(false, false); });
        const auto remove = [this, update] {
            // With nothing selected neither the list nor the default-browser box needs to be
            // touched.
            if (lvBrowsers->selectedItems().isEmpty())
                return;
            DeleteSelectedListItem(lvBrowsers);
            // The default-browser box repeats the names of this list, so it is rebuilt after the
            // row is gone and drops the deleted name.
            InitDefPrevBox();
            update();
        };
        connect(del, &QPushButton::clicked, this, remove);
        auto* delKey =
            new QShortcut(QKeySequence::Delete, lvBrowsers, nullptr, nullptr, Qt::WidgetShortcut);
        connect(delKey, &QShortcut::activated, this, remove);
        connect(up, &QPushButton::clicked, this, [this] { MoveListItemUp(lvBrowsers); });
        connect(down, &QPushButton::clicked, this, [this] { MoveListItemDown(lvBrowsers); });
        // Looks up the installed browsers and writes the paths found into the standard list. Auto
        // Detect and Reset share it and differ just in FillDefaults. A browser for which no path
        // comes back keeps the path shown. The four rows must exist, which the load function below
        // sees to.
        const auto detectPaths = [this](bool FillDefaults) {
            QString ie, firefox, opera, edge, chrome;
            FindBrowserPaths(ie, firefox, opera, FillDefaults, edge, chrome);
            // Has to keep the order of StandardBrowsers, since entry i is written to row i of the
            // list. The first path returned, ie, has no row and is not used.
            const QString* found[] = {&edge, &firefox, &opera, &chrome};
            for (int i = 0; i < 4; ++i)
                if (!found[i]->isEmpty())
                    lvStandardBrowsers->topLevelItem(i)->setText(1, *found[i]);
        };
        connect(detect, &QPushButton::clicked, this, [detectPaths] { detectPaths(false); });
        connect(reset, &QPushButton::clicked, this, [detectPaths] { detectPaths(true); });
        Bind(
            [this, update] {
                lvStandardBrowsers->clear();
                // Constructing an item with the view as its parent appends it and hands it over to
                // the view, which is why the pointer is not kept.
                for (const auto& b : StandardBrowsers)
                    new QTreeWidgetItem(lvStandardBrowsers,
                                        {QLatin1String(b.Caption), AppSettings.*b.Member});
                lvBrowsers->clear();
                LoadListView(lvBrowsers, Environment().Browsers, -1, false);
                // The default-browser list names the browsers just shown.
                cbxDefaultBrowser->clear();
                // Setting this index works together with the clear() before it: InitDefPrevBox
                // takes the index from here only if the box is empty. Without the clear, the
                // choice left over from before the load would win over the stored one.
                FDefaultBrowserIndex = AppSettings.Default;
                InitDefPrevBox();
                update();
            },
            [this] {
                // Rows are matched to settings by position, so the standard list must keep its
                // order. It has no buttons for moving, adding or deleting.
                for (int i = 0; i < 4; ++i)
                    AppSettings.*StandardBrowsers[i].Member =
                        lvStandardBrowsers->topLevelItem(i)->text(1);
                // A box without a choice counts as "Associated", so no negative index is stored.
                const int index =
                    cbxDefaultBrowser->currentIndex() < 0 ? 0 : cbxDefaultBrowser->currentIndex();
                AppSettings.Default = index;
                // The path belonging to the default is stored beside its index. Index 0 has no
                // path; 2 reads row 1 of the standard list, Mozilla Firefox; 6 reads row 1 of the
                // additional list. If that row does not exist, the path is emptied. The paths come
                // from the lists, so edits not yet stored are included.
                if (index == 0)
                    AppSettings.DefPreview.clear();
                else if (index <= 4)
                    AppSettings.DefPreview = lvStandardBrowsers->topLevelItem(index - 1)->text(1);
                else if (QTreeWidgetItem* item = lvBrowsers->topLevelItem(index - 5))
                    AppSettings.DefPreview = item->text(1);
                else
                    AppSettings.DefPreview.clear();
            });
    }
    // ---- Preview - Script Preview ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Preview - Script Preview"));
        QWidget* host = page->parentWidget();
        AddCheck(this, page, QStringLiteral("&Use built-in Web server"),
                 &TAppSettings::UseWebServer, "cbUseWebServer");
        auto* settings =
            MakeButton(host, QStringLiteral("&Web Server Settings..."), "btnWebServerSettings");
        // The button is enabled according to the service at the time the page is built; the click
        // handler tests it once more before the call.
        settings->setEnabled(bool(PreferencesServices().OnWebServerSettings));
        connect(settings, &QPushButton::clicked, this, [this] {
            if (PreferencesServices().OnWebServerSettings)
                PreferencesServices().OnWebServerSettings(this);
        });
        page->addWidget(settings, 0, Qt::AlignLeft);
        QLabel* own = LinkLabel(
            host,
            QStringLiteral("If you use your own web server, set up the folder "
                           "<a href=\"mappings\">mappings</a> so that scripts are previewed "
                           "through it."),
            "lbOwnServer");
        // The link leads to a page of this dialog, not to an address, so its href is not looked
        // at.
        connect(own, &QLabel::linkActivated, this, [this] { SelectPage(strItemPreview_Mappings); });
        page->addWidget(own);
        page->addStretch();
    }
    // ---- Preview - Mappings ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Preview - Mappings"));
        QWidget* host = page->parentWidget();
        AddCheck(this, page, QStringLiteral("&Use folder mappings when displaying preview"),
                 &TAppSettings::UseMappings, "cbUseMappings");
        lvMappings = MakeListView(
            host, {QStringLiteral("Filesystem Path"), QStringLiteral("Web Server Path")},
            "lvMappings");
        lvMappings->setColumnWidth(0, 260);
        auto* add = MakeButton(host, QStringLiteral("&Add..."), "btnMappingAdd");
        auto* edit = MakeButton(host, QStringLiteral("&Edit..."), "btnMappingEdit");
        auto* del = MakeButton(host, QStringLiteral("&Delete"), "btnMappingDelete");
        auto* row = new QHBoxLayout;
        row->addWidget(lvMappings, 1);
        row->addLayout(ButtonColumn({add, edit, del}));
        page->addLayout(row, 1);
        // As on the Browsers page, the dialog's presence decides about Add and Edit, while Delete
        // works without it.
        const bool dialog = bool(PreferencesServices().OnEditFolderMapping);
        add->setEnabled(dialog);
        // Here the buttons follow the selection and not the current item, so clearing the
        // selection disables them even though a row may still be current.
        const auto update = [this, edit, del, dialog] {
            const bool selected = !lvMappings->selectedItems().isEmpty();
            edit->setEnabled(dialog && selected);
            del->setEnabled(selected);
        };
        connect(lvMappings, &QTreeWidget::itemSelectionChanged, this, update);
        connect(add, &QPushButton::clicked, this, [this] { EditMapping(true); });
        connect(edit, &QPushButton::clicked, this, [this] { EditMapping(false); });
        // A double click can arrive while the Edit button is disabled. EditMapping therefore
        // checks for the dialog itself.
        connect(lvMappings, &QTreeWidget::itemDoubleClicked, this, [this] { EditMapping(false); });
        const auto remove = [this] { DeleteSelectedListItem(lvMappings); };
        connect(del, &QPushButton::clicked, this, remove);
        auto* delKey =
            new QShortcut(QKeySequence::Delete, lvMappings, nullptr, nullptr, Qt::WidgetShortcut);
        connect(delKey, &QShortcut::activated, this, remove);
        Bind(
            [this, update] {
                // The view gets a copy of the mappings to work on. Changes reach Environment()
                // again in StoreLists, hence the empty store function here.
                lvMappings->clear();
                LoadListView(lvMappings, Environment().FolderMappings, -1, false);
                update();
            },
            [] {});
    }
    // ---- Preview - CSS Preview ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Preview - CSS Preview"));
        QWidget* host = page->parentWidget();
        auto* filesLabel = new QLabel(QStringLiteral("&Preview Files:"), host);
        page->addWidget(filesLabel);
        lbCssPreview = new QListWidget(host);
        filesLabel->setBuddy(lbCssPreview);
        lbCssPreview->setObjectName(QStringLiteral("lbCssPreview"));
        auto* add = MakeButton(host, QStringLiteral("&Add..."), "btnCssPreviewAdd");
        auto* remove = MakeButton(host, QStringLiteral("&Remove"), "btnCssPreviewRemove");
        auto* row = new QHBoxLayout;
        row->addWidget(lbCssPreview, 1);
        row->addLayout(ButtonColumn({add, remove}));
        page->addLayout(row, 1);
        connect(add, &QPushButton::clicked, this, [this] {
            const QString file = OnFileDialog
                                     ? OnFileDialog(QStringLiteral("Open"), QString(),
                                                    QStringLiteral("HTML Documents (*.htm *.html);;"
                                                                   "All Files (*)"),
                                                    false)
                                     : QString();
            if (file.isEmpty())
                return;
            // The rows are copied into a string list, because AddToRecentList works on one, and
            // the list is then refilled from the result. File names are compared with their case,
            // so two names differing only in case remain two files.
            QStringList files;
            for (int i = 0; i < lbCssPreview->count(); ++i)
                files << lbCssPreview->item(i)->text();
            AddToRecentList(files, file, 0, Qt::CaseSensitive);
            lbCssPreview->clear();
            lbCssPreview->addItems(files);
        });
        // selectedItems returns a list of its own, so it is not disturbed while the items delete
        // themselves from the widget.
        connect(remove, &QPushButton::clicked, this,
                [this] { qDeleteAll(lbCssPreview->selectedItems()); });
        Bind(
            [this] {
                lbCssPreview->clear();
                lbCssPreview->addItems(Environment().CssPreviewPages);
            },
            [] {});
    }
}

// Adds or edits a row in one of the two browser lists through the tool dialog. Without a current
// row to edit, or without the dialog, it does nothing. The default-browser box is not refreshed
// here; it rebuilds its names when it next gets the focus.
void TfmPreferences::EditBrowser(bool Standard, bool Add) {
    QTreeWidget* view = Standard ? lvStandardBrowsers : lvBrowsers;
    // For an addition item stays null until the dialog is accepted, so that a cancelled dialog
    // leaves no blank row behind.
    QTreeWidgetItem* item = Add ? nullptr : view->currentItem();
    if ((!Add && !item) || !PreferencesServices().OnAddTool)
        return;
    TToolFields fields;
    fields.Name = item ? item->text(0) : QString();
    fields.Path = item ? item->text(1) : QString();
    fields.Params = QuotedFile;
    // The names of the standard browsers are fixed, since their rows are tied to settings by
    // position. The dialog is told so, and the name it returns is not written back for them.
    fields.NameReadOnly = Standard;
    fields.ParamsFixed = true;
    if (!PreferencesServices().OnAddTool(this, fields))
        return;
    if (!item)
        item = new QTreeWidgetItem(view);
    if (!Standard)
        item->setText(0, fields.Name);
    item->setText(1, fields.Path);
    // Making the row current also updates the buttons through currentItemChanged, so a browser
    // just added can be edited or moved right away.
    view->setCurrentItem(item);
}

// Works as EditBrowser does, with two paths in place of name and program: column 0 holds the local
// folder, column 1 the web server's path. A new row is created once the dialog has been accepted.
void TfmPreferences::EditMapping(bool Add) {
    QTreeWidgetItem* item = Add ? nullptr : lvMappings->currentItem();
    if ((!Add && !item) || !PreferencesServices().OnEditFolderMapping)
        return;
    QString local = item ? item->text(0) : QString();
    QString address = item ? item->text(1) : QString();
    // The dialog changes local and address in place. Both are copies of the row's text, so
    // cancelling leaves the row as it was.
    if (!PreferencesServices().OnEditFolderMapping(this, local, address))
        return;
    if (!item)
        item = new QTreeWidgetItem(lvMappings);
    item->setText(0, local);
    item->setText(1, address);
    lvMappings->setCurrentItem(item);
}

// ---- External tools
// ---------------------------------------------------------------------------------

void TfmPreferences::BuildToolPages() {
    {
        // Two pages are built here: the list of external programs, which StoreLists saves, and the
        // comparison tool, whose command line is an ordinary setting bound by AddEdit.
        QVBoxLayout* page = NewPage(
            QStringLiteral("External Tools - External Programs"),
            QStringLiteral("To add an external editor, simply specify the current file as the "
                           "parameter."));
        QWidget* host = page->parentWidget();
        lvTools = MakeListView(host,
                               {QStringLiteral("ID"), QStringLiteral("Name"),
                                QStringLiteral("Path"), QStringLiteral("Params")},
                               "lvTools");
        // The id is kept in the row but not shown. The visible columns therefore begin at 1, and
        // EditTool reads name, path and parameters from columns 1 to 3.
        lvTools->setColumnHidden(0, true);
        lvTools->setColumnWidth(1, 150);
        lvTools->setColumnWidth(2, 240);
        auto* add = MakeButton(host, QStringLiteral("&Add..."), "btnToolAdd");
        auto* edit = MakeButton(host, QStringLiteral("&Edit..."), "btnToolEdit");
        auto* del = MakeButton(host, QStringLiteral("&Delete"), "btnToolDelete");
        auto* up = MakeButton(host, QStringLiteral("Move &Up"), "btnToolUp");
        auto* down = MakeButton(host, QStringLiteral("Move Do&wn"), "btnToolDown");
        auto* row = new QHBoxLayout;
        row->addWidget(lvTools, 1);
        row->addLayout(ButtonColumn({add, edit, del, up, down}));
        page->addLayout(row, 1);
        const bool dialog = bool(PreferencesServices().OnAddTool);
        add->setEnabled(dialog);
        // Edit needs both a current row and the tool dialog. Delete and the moving buttons need
        // just the row.
        const auto update = [this, edit, del, up, down, dialog] {
            const bool focused = lvTools->currentItem() != nullptr;
            edit->setEnabled(dialog && focused);
            for (QPushButton* b : {del, up, down})
                b->setEnabled(focused);
        };
        connect(lvTools, &QTreeWidget::currentItemChanged, this, update);
        connect(add, &QPushButton::clicked, this, [this] { EditTool(true); });
        connect(edit, &QPushButton::clicked, this, [this] { EditTool(false); });
        const auto remove = [this] { DeleteSelectedListItem(lvTools); };
        connect(del, &QPushButton::clicked, this, remove);
        auto* delKey =
            new QShortcut(QKeySequence::Delete, lvTools, nullptr, nullptr, Qt::WidgetShortcut);
        connect(delKey, &QShortcut::activated, this, remove);
        connect(up, &QPushButton::clicked, this, [this] { MoveListItemUp(lvTools); });
        connect(down, &QPushButton::clicked, this, [this] { MoveListItemDown(lvTools); });
        Bind(
            [this, update] {
                // Loaded with its ids in column 0, so they are written back with the rows when
                // StoreLists saves the view.
                lvTools->clear();
                LoadListView(lvTools, Environment().ExternalTools, -1, false);
                update();
            },
            [] {});
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("External Tools - Integration"));
        QWidget* host = page->parentWidget();
        // The returned edit is kept because the box of tools found, set up below, writes into the
        // same field.
        QLineEdit* diff = AddEdit(this, page, QStringLiteral("Diff tool path with parameters:"),
                                  &TAppSettings::DiffPath, "edDiffPath", [this](QLineEdit* Edit) {
                                      const QString file =
                                          OnFileDialog
                                              ? OnFileDialog(QStringLiteral("Browse"), QString(),
                                                             QStringLiteral("All Files (*)"), false)
                                              : QString();
                                      if (!file.isEmpty())
                                          Edit->setText(DiffToolCommandLine(file));
                                  });
        // The comparison programs found on the search path, each ready to use as it is.
        auto* found = new QComboBox(host);
        found->setObjectName(QStringLiteral("cbxDiffTools"));
        auto* foundRow = new QHBoxLayout;
        auto* foundLabel = new QLabel(QStringLiteral("Comparison tools &found:"), host);
        foundLabel->setBuddy(found);
        foundRow->addWidget(foundLabel);
        foundRow->addWidget(found);
        foundRow->addStretch();
        page->addLayout(foundRow);
        // The activated signal is sent for a choice by the user and not for setCurrentIndex, so
        // filling the box during a load does not overwrite the command line.
        connect(found, &QComboBox::activated, this, [found, diff](int Index) {
            const QString tool = found->itemData(Index).toString();
            // The first entry, "(choose one)" or "(none found)", has no data attached. Picking it
            // gives an empty string and leaves the command line alone.
            if (!tool.isEmpty())
                diff->setText(DiffToolCommandLine(tool));
        });
        Bind(
            [this, found, diff] {
                // Whether a tool is offered depends on the text in diff, so the field's own load,
                // registered by AddEdit before this one, has to have run by then.
                found->clear();
                const QStringList tools = FoundDiffTools();
                found->setEnabled(!tools.isEmpty());
                if (tools.isEmpty()) {
                    found->addItem(QStringLiteral("(none found)"));
                    return;
                }
                found->addItem(QStringLiteral("(choose one)"));
                // The path is used both as the visible text and as the item's data; the handler
                // above reads the data.
                for (const QString& tool : tools)
                    found->addItem(tool, tool);
                // Asked for by a comparison that has no tool yet: the first one found is
                // filled in, and OK keeps it.
                if (OfferDiffTool && diff->text().trimmed().isEmpty()) {
                    // Index 0 is the "(choose one)" entry, so the first tool found stands at 1.
                    // The command line is set separately, since this call does not reach the
                    // activated handler.
                    found->setCurrentIndex(1);
                    diff->setText(DiffToolCommandLine(tools.first()));
                }
            },
            [] {});
        page->addWidget(
            new QLabel(QStringLiteral("%file1 - current file\n%file2 - second file"), host));
        // The other desktop's source viewer has no counterpart here: the box stays hidden and
        // nothing is read or written for it.
        cbReplaceSourceViewer =
            new QCheckBox(QStringLiteral("&Replace Internet Explorer source viewer"), host);
        cbReplaceSourceViewer->setObjectName(QStringLiteral("cbReplaceSourceViewer"));
        // The box is created so that the member points to a real control, but it is not bound to a
        // setting.
        cbReplaceSourceViewer->hide();
        page->addWidget(cbReplaceSourceViewer);
        page->addStretch();
    }
}

// Adds or edits an external tool through the same dialog as the browsers, here with editable
// parameters. An edit leaves the id in column 0 untouched, so a tool keeps its number when its
// name or path changes.
void TfmPreferences::EditTool(bool Add) {
    QTreeWidgetItem* item = Add ? nullptr : lvTools->currentItem();
    if ((!Add && !item) || !PreferencesServices().OnAddTool)
        return;
    TToolFields fields;
    if (item) {
        fields.Name = item->text(1);
        fields.Path = item->text(2);
        fields.Params = item->text(3);
    }
    if (!PreferencesServices().OnAddTool(this, fields))
        return;
    if (!item) {
        // The ids are collected before the new row is created, so its own blank id does not take
        // part. With tools "1" and "4" in the list the new one gets "5".
        QStringList ids;
        for (int i = 0; i < lvTools->topLevelItemCount(); ++i)
            ids << lvTools->topLevelItem(i)->text(0);
        item = new QTreeWidgetItem(lvTools, {NextToolId(ids)});
    }
    item->setText(1, fields.Name);
    item->setText(2, fields.Path);
    item->setText(3, fields.Params);
    lvTools->setCurrentItem(item);
}

// ---- The AI engines' endpoints
// -----------------------------------------------------------------

void TfmPreferences::AIEndpointFromControls() {
    // The fields belong to FAIEndpointEngine, the engine they were filled for, and not to the
    // engine shown in the box: when the engine changes, the box has already moved on by the time
    // this is called. An empty name means that no fields have been filled yet, so there is nothing
    // to keep.
    if (FAIEndpointEngine.isEmpty())
        return;
    // The entry in the map is the working copy. The settings are not touched until the page's
    // store function compares the two.
    TCompatibleEndpoint& endpoint = FAIEndpoints[FAIEndpointEngine];
    endpoint.Address = edAIEndpointAddress->text().trimmed();
    endpoint.Key = edAIEndpointKey->text().trimmed();
    endpoint.Model = edAIEndpointModel->text().trimmed();
}

// Fills the fields with the endpoint of the engine now chosen and remembers that engine for the
// next AIEndpointFromControls. That method must run first when the engine changes, or what was
// typed for the engine before is lost.
void TfmPreferences::AIEndpointToControls() {
    FAIEndpointEngine = PlainEngineName(cbxAIEngine->currentText());
    if (FAIEndpointEngine.isEmpty())
        return;
    // An engine's stored endpoint is fetched the first time the engine is shown. Afterwards its
    // entry in the map is used, so edits survive switching to another engine and back.
    auto it = FAIEndpoints.find(FAIEndpointEngine);
    if (it == FAIEndpoints.end())
        it =
            FAIEndpoints.emplace(FAIEndpointEngine, CompatibleEndpointFor(FAIEndpointEngine)).first;
    // Keeps textChanged of the address from running its handler while key and model still belong
    // to the previous engine. The callers refresh the dependent texts themselves. Key and model
    // need no blocker, as setText does not emit the editingFinished signal used for the key.
    const QSignalBlocker block(edAIEndpointAddress);
    edAIEndpointAddress->setText(it->second.Address);
    edAIEndpointKey->setText(it->second.Key);
    edAIEndpointModel->setText(it->second.Model);
}

// True when the address field holds something besides blanks; whether it is a usable address is
// not asked here. The null test allows a call before the AI page has been built.
bool TfmPreferences::AIEndpointChosen() const {
    return edAIEndpointAddress && !edAIEndpointAddress->text().trimmed().isEmpty();
}

// Requests sent to an endpoint of one's own use no credits, so the balance is replaced while an
// address is entered. FCreditsText keeps the balance meanwhile, and it appears again when the
// address is cleared. The label is created later than the address field, hence the null test.
void TfmPreferences::ShowCreditsText() {
    if (lbCredits)
        lbCredits->setText(AIEndpointChosen() ? QStringLiteral("Not applicable") : FCreditsText);
}

// Chooses what the AI page says about its set-up. With an AI service the credits are shown. The
// note on how to start is shown only with neither a service nor an endpoint. With an endpoint but
// no service both are hidden.
void TfmPreferences::ShowAISetupState() {
    if (!lbAISetupNote || !pnlAICredits)
        return;
    const bool service = !AppSettings.AIServiceAddress.trimmed().isEmpty();
    // The engine on display is judged by the field, because its entry in the map may lag behind
    // what is being typed. For that reason the loop leaves this engine out and asks the map about
    // the others.
    bool endpoint = AIEndpointChosen();
    for (const auto& [engine, set] : FAIEndpoints)
        endpoint = endpoint || (engine != FAIEndpointEngine && set.IsSet());
    pnlAICredits->setVisible(service);
    lbAISetupNote->setVisible(!service && !endpoint);
}

void TfmPreferences::ShowAIEndpointStatus(const QString& Text, bool Problem) {
    if (!lbAIEndpointStatus)
        return;
    // The colours are worked out anew from the dialog's palette each time, so the red of an
    // earlier problem does not stick to the next message.
    lbAIEndpointStatus->setText(Text);
    // A problem in red on the page's own background, anything else in the page's text colour.
    QPalette colours = palette();
    if (Problem)
        colours.setColor(QPalette::WindowText, QColor(0xC0, 0x20, 0x20));
    lbAIEndpointStatus->setPalette(colours);
}

// Runs when the address has been entered. An address with a problem is reported and not asked for
// models. Plain http to another machine gets a warning but is asked all the same. In the remaining
// case the status is emptied, which lets the reply about the models fill it.
void TfmPreferences::CheckAIEndpointAddress() {
    const QString address = edAIEndpointAddress->text().trimmed();
    if (const QString problem = EndpointAddressProblem(address); !problem.isEmpty()) {
        ShowAIEndpointStatus(problem, true);
        return;
    }
    if (PlainHttpToAnotherMachine(address))
        ShowAIEndpointStatus(QStringLiteral("Plain http to another machine: the key and every "
                                            "question cross the network unencrypted."),
                             true);
    else
        ShowAIEndpointStatus(QString(), false);
    AskAIEndpointModels();
}

// Asks the endpoint for its models and offers them under the model name. The reply comes through a
// callback, possibly after the address, the engine or even the dialog has gone, so the callback
// checks that it is still wanted.
void TfmPreferences::AskAIEndpointModels() {
    if (!cbxAIEndpointModel || !PreferencesServices().OnListEndpointModels)
        return;
    // Each request gets a new number, and a reply with an older one is dropped. Counting happens
    // before the address is checked, so clearing the address also makes a reply still under way
    // worthless. With requests 4 and 5 sent, the reply to 4 finds the counter at 5 and returns.
    const int ask = ++FAIEndpointAsk;
    const QString address = edAIEndpointAddress->text().trimmed();
    {
        // The name typed stays; only the list under it changes.
        const QString typed = edAIEndpointModel->text();
        // Clearing an editable combo box clears its line edit too, which is why the typed name is
        // put back afterwards.
        const QSignalBlocker block(cbxAIEndpointModel);
        cbxAIEndpointModel->clear();
        edAIEndpointModel->setText(typed);
    }
    if (address.isEmpty() || !EndpointAddressProblem(address).isEmpty())
        return;
    // A QPointer turns null when the dialog is destroyed, so a late reply can tell that there is
    // nothing left to write to. A plain this would dangle.
    QPointer<TfmPreferences> self(this);
    PreferencesServices().OnListEndpointModels(
        address, edAIEndpointKey->text().trimmed(),
        [self, ask](const QStringList& Models, const QString& Error) {
            // The dialog is tested before its counter, because reading the counter needs a living
            // dialog.
            if (!self || ask != self->FAIEndpointAsk)
                return;
            if (!Error.isEmpty()) {
                self->ShowAIEndpointStatus(QStringLiteral("No list of models: %1").arg(Error),
                                           true);
                return;
            }
            // Read again at the time of the reply, since the user may have typed a name while
            // waiting.
            const QString typed = self->edAIEndpointModel->text();
            const QSignalBlocker block(self->cbxAIEndpointModel);
            // Filling an empty combo box makes its first entry current and puts it into the field.
            // The next statement therefore sets the field again: to the name typed, or, if none
            // was typed and the endpoint has a single model, to that model.
            self->cbxAIEndpointModel->addItems(Models);
            self->edAIEndpointModel->setText(typed.isEmpty() && Models.size() == 1 ? Models[0]
                                                                                   : typed);
            // Filled in only if the line is still empty, so the plain http warning from
            // CheckAIEndpointAddress is not covered by a count of models.
            if (self->lbAIEndpointStatus->text().isEmpty())
                self->ShowAIEndpointStatus(
                    Models.size() == 1
                        ? QStringLiteral("The endpoint serves one model.")
                        : QStringLiteral("The endpoint serves %1 models: choose one under "
                                         "Model name.")
                              .arg(Models.size()),
                    false);
        });
}

// Sends the address, key and model as they stand in the fields, stored or not, and shows the
// answer in the status line. An empty or faulty address is reported without asking the endpoint.
void TfmPreferences::TestAIEndpoint() {
    if (!PreferencesServices().OnTestEndpoint)
        return;
    const QString address = edAIEndpointAddress->text().trimmed();
    if (address.isEmpty()) {
        ShowAIEndpointStatus(QStringLiteral("Enter the endpoint's address first."), true);
        return;
    }
    if (const QString problem = EndpointAddressProblem(address); !problem.isEmpty()) {
        ShowAIEndpointStatus(problem, true);
        return;
    }
    // The counter is shared with AskAIEndpointModels, so starting a test drops a list still under
    // way, and a later request for a list keeps the result of this test from being shown.
    const int ask = ++FAIEndpointAsk;
    ShowAIEndpointStatus(QStringLiteral("Asking the endpoint..."), false);
    // Stays disabled until the reply arrives, so that tests do not overlap. The callback is what
    // enables it again, so the service has to call it on failure too.
    btnAITestEndpoint->setEnabled(false);
    QPointer<TfmPreferences> self(this);
    PreferencesServices().OnTestEndpoint(address, edAIEndpointKey->text().trimmed(),
                                         edAIEndpointModel->text().trimmed(),
                                         [self, ask](bool Answered, const QString& Text) {
                                             if (!self)
                                                 return;
                                             // Enabled before the number is compared: even an
                                             // outdated reply ends its test, and without this the
                                             // button would remain disabled after the engine was
                                             // switched during a test.
                                             self->btnAITestEndpoint->setEnabled(true);
                                             if (ask == self->FAIEndpointAsk)
                                                 self->ShowAIEndpointStatus(Text, !Answered);
                                         });
}

// Checks the endpoints held in the working copy and returns false if one has a faulty address or
// the user declines a plain http one. It changes no settings. Without an AI page there is nothing
// to check and the answer is true.
bool TfmPreferences::AIEndpointsAcceptable() {
    if (!edAIEndpointAddress)
        return true;
    // The engine on display may have been edited since it was last copied into the map, so its
    // fields are taken over before the loop.
    AIEndpointFromControls();
    for (const auto& [engine, endpoint] : FAIEndpoints) {
        const QString problem = EndpointAddressProblem(endpoint.Address);
        // A plain http address is asked about when it differs from the stored one. One already
        // stored, and so accepted before, raises no question each time the dialog is confirmed.
        const bool newHttp = PlainHttpToAnotherMachine(endpoint.Address) &&
                             CompatibleEndpointFor(engine).Address != endpoint.Address;
        if (problem.isEmpty() && !newHttp)
            continue;
        // The engine with the address is shown, so that the person sees what is asked about.
        const int index = cbxAIEngine->findText(engine);
        // Switching the box runs its handler, which saves the fields shown and fills them with
        // this engine's entry. The message and the focus set below then refer to the right
        // address.
        if (index >= 0 && index != cbxAIEngine->currentIndex())
            cbxAIEngine->setCurrentIndex(index);
        ShowPage(Pages->indexOf(FAIPage), QString());
        if (!problem.isEmpty()) {
            ShowAIEndpointStatus(problem, true);
            if (OnMessage)
                OnMessage(problem);
            edAIEndpointAddress->setFocus();
            return false;
        }
        const QString host = QUrl(endpoint.Address).host();
        const QString warning =
            QStringLiteral("The address %1 is plain http to another machine (%2): the key and "
                           "every question and answer cross the network unencrypted, and anyone "
                           "on the way can read them.\n\nUse this address anyway?")
                .arg(endpoint.Address, host);
        // Declining stops here with the focus on the address. Agreeing lets the loop go on, so
        // another engine with such an address gets a question of its own.
        if (OnWarningGoOn && !OnWarningGoOn(warning)) {
            edAIEndpointAddress->setFocus();
            return false;
        }
    }
    return true;
}

// ---- Search, AI, Spelling, PHP, Account, Other
// ---------------------------------------------------------

void TfmPreferences::BuildMiscPages() {
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Search"));
        QBoxLayout* group = AddGroup(page, QStringLiteral("Search Options"), page->parentWidget());
        AddCheck(this, group, QStringLiteral("&Automatically close Find dialog box"),
                 &TAppSettings::CloseFind, "cbCloseFind");
        AddCheck(this, group, QStringLiteral("&Display message box when the search is complete"),
                 &TAppSettings::NotifyFind, "cbNotifyFind");
        AddCheck(this, group, QStringLiteral("A&lways start search from the beginning"),
                 &TAppSettings::FindEntireScope, "cbFindEntireScope");
        page->addStretch();
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("AI"));
        // Kept so that handlers can tell whether the AI page is the one on display, and so that
        // AIEndpointsAcceptable can turn to it.
        FAIPage = Pages->widget(Pages->count() - 1);
        QWidget* host = page->parentWidget();
        cbxAIEngine = new QComboBox(host);
        cbxAIEngine->setObjectName(QStringLiteral("cbxAIEngine"));
        cbxAIEngine->addItems(EngineListWithoutThinking());
        cbxAIEngine->setMinimumWidth(220);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("AI &Engine:"), host);
        label->setBuddy(cbxAIEngine);
        row->addWidget(label);
        row->addWidget(cbxAIEngine);
        row->addStretch();
        page->addLayout(row);
        // The keptIndex property links the two functions. If the stored engine is missing, index 0
        // is shown and keptIndex is 0; storing with index 0 and no endpoint then leaves the
        // setting alone, while picking index 2 writes it. If the engine was found, keptIndex is
        // -1, which no chosen entry equals, so the engine shown is written.
        Bind(
            [this] {
                const int i = cbxAIEngine->findText(PlainEngineName(AppSettings.AIEngine));
                cbxAIEngine->setCurrentIndex(i >= 0 ? i : 0);
                // An engine the list does not hold (a coding agent no longer found) shows as
                // the first entry; OK keeps it as it was unless another entry is picked or an
                // endpoint is set for the one shown.
                cbxAIEngine->setProperty("keptIndex", i >= 0 ? -1 : 0);
            },
            [this] {
                // The engine shown is the engine used: an endpoint typed in for the first entry
                // while the stored engine was another one takes that entry with it.
                if (cbxAIEngine->currentIndex() != cbxAIEngine->property("keptIndex").toInt() ||
                    AIEndpointChosen())
                    AppSettings.AIEngine = ThinkingEngineName(cbxAIEngine->currentText());
            });
        {
            // Engines the program's AI service does not serve here can be sent to a local model
            // server or a hosted service instead, one endpoint per engine.
            QBoxLayout* group =
                AddGroup(page, QStringLiteral("OpenAI-compatible endpoint for this engine"), host);
            auto* explanation = new QLabel(
                QStringLiteral("With an address, this engine's requests go to that "
                               "chat-completions endpoint; leave it empty for the AI service."),
                host);
            explanation->setObjectName(QStringLiteral("lbAIEndpointNote"));
            explanation->setWordWrap(true);
            group->addWidget(explanation);
            auto* form = new QFormLayout;
            edAIEndpointAddress = new QLineEdit(host);
            edAIEndpointAddress->setObjectName(QStringLiteral("edAIEndpointAddress"));
            edAIEndpointAddress->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080/v1/"));
            edAIEndpointKey = new QLineEdit(host);
            edAIEndpointKey->setObjectName(QStringLiteral("edAIEndpointKey"));
            edAIEndpointKey->setEchoMode(QLineEdit::Password);
            // The models the endpoint lists to pick from; any other name may still be typed.
            cbxAIEndpointModel = new QComboBox(host);
            cbxAIEndpointModel->setObjectName(QStringLiteral("cbxAIEndpointModel"));
            cbxAIEndpointModel->setEditable(true);
            // Without this policy, pressing Enter would add the typed name to the entries, and
            // they would no longer be just what the endpoint listed.
            cbxAIEndpointModel->setInsertPolicy(QComboBox::NoInsert);
            // Keeps a long model name arriving with the list from widening the box and with it the
            // page.
            cbxAIEndpointModel->setSizeAdjustPolicy(
                QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // A line edit of its own gives the field an object name and a member through which the
            // other methods read and write the model. It must be installed before the completer is
            // removed below, because the combo box passes setCompleter on to the line edit it has
            // at that time.
            edAIEndpointModel = new QLineEdit(cbxAIEndpointModel);
            edAIEndpointModel->setObjectName(QStringLiteral("edAIEndpointModel"));
            cbxAIEndpointModel->setLineEdit(edAIEndpointModel);
            // The completer would finish a typed name with a listed one.
            cbxAIEndpointModel->setCompleter(nullptr);
            form->addRow(QStringLiteral("Endpoint a&ddress:"), edAIEndpointAddress);
            form->addRow(QStringLiteral("&Key:"), edAIEndpointKey);
            form->addRow(QStringLiteral("&Model name:"), cbxAIEndpointModel);
            group->addLayout(form);
            auto* testRow = new QHBoxLayout;
            btnAITestEndpoint =
                MakeButton(host, QStringLiteral("&Test connection"), "btnAITestEndpoint");
            btnAITestEndpoint->setEnabled(bool(PreferencesServices().OnTestEndpoint));
            testRow->addWidget(btnAITestEndpoint, 0, Qt::AlignTop);
            lbAIEndpointStatus = new QLabel(host);
            lbAIEndpointStatus->setObjectName(QStringLiteral("lbAIEndpointStatus"));
            lbAIEndpointStatus->setWordWrap(true);
            // The text can come from the endpoint, for example in an error, so it is shown
            // literally and any markup in it is not interpreted.
            lbAIEndpointStatus->setTextFormat(Qt::PlainText);
            lbAIEndpointStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
            testRow->addWidget(lbAIEndpointStatus, 1);
            group->addLayout(testRow);
            connect(btnAITestEndpoint, &QPushButton::clicked, this,
                    &TfmPreferences::TestAIEndpoint);
            // The order counts. The old engine's fields are saved before the new engine's are
            // loaded over them, and the texts that depend on the address follow. They are called
            // by hand because loading keeps the address field silent. The status is emptied before
            // the models are asked for, so that the reply may fill it.
            connect(cbxAIEngine, &QComboBox::currentIndexChanged, this, [this] {
                AIEndpointFromControls();
                AIEndpointToControls();
                ShowCreditsText();
                ShowAISetupState();
                ShowAIEndpointStatus(QString(), false);
                AskAIEndpointModels();
                // An engine of the AI service chosen on the page asks for the balance now.
                if (Pages->currentWidget() == FAIPage)
                    ShowPage(Pages->currentIndex(), QString());
            });
            // Runs at each keystroke and therefore just refreshes texts and visibility. The checks
            // that contact the endpoint wait for editingFinished.
            connect(edAIEndpointAddress, &QLineEdit::textChanged, this, [this] {
                ShowCreditsText();
                ShowAISetupState();
                // With the address gone the engine is back on the AI service, so the page is shown
                // again, which is what asks for the balance.
                if (Pages->currentWidget() == FAIPage && !AIEndpointChosen())
                    ShowPage(Pages->currentIndex(), QString());
            });
            // The address is checked as it is entered, and a usable one asked for its models
            // (with the key, which a hosted service wants for that too).
            connect(edAIEndpointAddress, &QLineEdit::editingFinished, this,
                    &TfmPreferences::CheckAIEndpointAddress);
            connect(edAIEndpointKey, &QLineEdit::editingFinished, this, [this] {
                // The same address test as for the address field itself, without a message: an
                // address with a problem has already been reported when it was entered.
                if (EndpointAddressProblem(edAIEndpointAddress->text()).isEmpty())
                    AskAIEndpointModels();
            });
            Bind(
                [this] {
                    // Starts over from the settings. Loading the engine box above may already have
                    // run its change handler and put entries into the map, and an earlier load may
                    // have left some. With the engine's name cleared too, no fields count as
                    // belonging to an engine until AIEndpointToControls fills them.
                    FAIEndpoints.clear();
                    FAIEndpointEngine.clear();
                    AIEndpointToControls();
                    ShowAISetupState();
                    AskAIEndpointModels();
                },
                [this] {
                    // The engine on display is copied into the map first; the loop would otherwise
                    // compare its old entry and miss the last edits.
                    AIEndpointFromControls();
                    // Only what changed is written: OK on an untouched page writes nothing.
                    for (const auto& [engine, endpoint] : FAIEndpoints) {
                        const TCompatibleEndpoint stored = CompatibleEndpointFor(engine);
                        if (stored.Address != endpoint.Address || stored.Key != endpoint.Key ||
                            stored.Model != endpoint.Model)
                            SetCompatibleEndpoint(engine, endpoint);
                    }
                });
        }
        // Shown or hidden by ShowAISetupState, according to whether a service or an endpoint is
        // there.
        lbAISetupNote = new QLabel(
            QStringLiteral(
                "No AI service is set up here: the AI assistant asks a model server that speaks "
                "the OpenAI-compatible chat-completions protocol. Start one on this machine or "
                "another (a local model server), or take a hosted service; then enter its "
                "address above (usually ending in /v1/), its key if it asks for one, and the "
                "model to use, and press Test connection."),
            host);
        lbAISetupNote->setObjectName(QStringLiteral("lbAISetupNote"));
        lbAISetupNote->setWordWrap(true);
        page->addWidget(lbAISetupNote);
        AddCheck(this, page, QStringLiteral("&Show preview before overwriting selected code"),
                 &TAppSettings::AIShowPreview, "cbAIShowPreview");
        page->addWidget(new QLabel(
            QStringLiteral("Global instructions for all projects and interactions:"), host));
        memAIUserContext = new QPlainTextEdit(host);
        memAIUserContext->setObjectName(QStringLiteral("memAIUserContext"));
        AIUserContextDefaultPlaceholderText = QStringLiteral(
            "Example: Always answer briefly. Use PHP 8.2 syntax. Use tabs for indentation.");
        memAIUserContext->setPlaceholderText(AIUserContextDefaultPlaceholderText);
        page->addWidget(memAIUserContext, 1);
        Bind(
            [this] {
                // The setting keeps carriage return and line feed at line ends while the editor
                // works with line feeds alone. The replacement is done on a temporary copy,
                // because QString::replace changes the string it is called on.
                memAIUserContext->setPlainText(
                    QString(AppSettings.AIUserContext)
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            },
            [this] {
                // Trimming comes before the line ends are converted: "a", "b" and a last empty
                // line become "a" and "b" with one carriage return and line feed between them and
                // none at the end.
                AppSettings.AIUserContext = TrimControls(memAIUserContext->toPlainText())
                                                .replace(u'\n', QStringLiteral("\r\n"));
            });
        // The credits belong to the AI service's account: without that service they are hidden.
        pnlAICredits = new QWidget(host);
        pnlAICredits->setObjectName(QStringLiteral("pnlAICredits"));
        auto* creditsBox = new QVBoxLayout(pnlAICredits);
        creditsBox->setContentsMargins(0, 0, 0, 0);
        lbCredits = new QLabel(pnlAICredits);
        lbCredits->setObjectName(QStringLiteral("lbCredits"));
        auto* buy = MakeButton(pnlAICredits, QStringLiteral("Buy AI Credits..."), "btnBuyCredits");
        auto* credits = new QHBoxLayout;
        credits->addWidget(new QLabel(QStringLiteral("Available AI Credits:"), pnlAICredits));
        credits->addWidget(lbCredits);
        credits->addStretch();
        credits->addWidget(buy);
        creditsBox->addLayout(credits);
        QLabel* note = LinkLabel(pnlAICredits,
                                 QStringLiteral("AI requests are a paid service. "
                                                "<a href=\"info\">Click here for more info!</a>"),
                                 "lbAINote");
        creditsBox->addWidget(note);
        page->addWidget(pnlAICredits);
        // The button and the link in the note share one handler, which decides between the
        // product's page and the Account page.
        connect(buy, &QPushButton::clicked, this, &TfmPreferences::OpenBuyCredits);
        connect(note, &QLabel::linkActivated, this, &TfmPreferences::OpenBuyCredits);
        Bind(
            [this] {
                // The balance goes into FCreditsText and not straight into the label, because
                // ShowCreditsText may have to show "Not applicable" in its place.
                FCreditsText = QString::number(AppSettings.AICreditsLeft);
                ShowCreditsText();
                // Repeated here because the credits panel did not exist when the handlers of the
                // endpoint fields were set up, and the method does nothing without it.
                ShowAISetupState();
            },
            [] {});
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Spelling"));
        QWidget* host = page->parentWidget();
        AddCheck(this, page, QStringLiteral("&Automatic spell check"),
                 &TAppSettings::SpellAutoCheck, "cbSpellAutoCheck");
        auto* configure =
            MakeButton(host, QStringLiteral("&Configure Spell Checker..."), "btnConfigureSpelling");
        // Without the service the button is shown but disabled, so the page looks the same in both
        // cases.
        configure->setEnabled(bool(PreferencesServices().OnConfigureSpellChecker));
        connect(configure, &QPushButton::clicked, this, [this] {
            if (PreferencesServices().OnConfigureSpellChecker)
                PreferencesServices().OnConfigureSpellChecker(this);
        });
        page->addWidget(configure, 0, Qt::AlignLeft);
        QLabel* link =
            LinkLabel(host,
                      QStringLiteral(
                          "<a href=\"dictionaries\">Download dictionaries for other languages</a>"),
                      "lbDictionaries");
        // The guide's page on spelling says which dictionary is used and where it comes from.
        connect(link, &QLabel::linkActivated, this,
                [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::Spelling)); });
        page->addWidget(link);
        page->addStretch();
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("PHP Settings"));
        QWidget* host = page->parentWidget();
        AddEdit(this, page, QStringLiteral("&Path to PHP executable (php):"), &TAppSettings::PHPExe,
                "edPHPExe", [this](QLineEdit* Edit) {
                    // The file dialog opens in the folder of the present executable:
                    // "/usr/bin/php" gives "/usr/bin". If the field is empty or that folder does
                    // not exist, no starting folder is passed.
                    const QString folder = QFileInfo(Edit->text()).path();
                    const QString file =
                        OnFileDialog
                            ? OnFileDialog(QStringLiteral("Browse"),
                                           !Edit->text().isEmpty() && QFileInfo(folder).isDir()
                                               ? folder
                                               : QString(),
                                           QStringLiteral("All Files (*)"), false)
                            : QString();
                    if (!file.isEmpty())
                        Edit->setText(file);
                });
        AddCheck(this, page, QStringLiteral("&Enable Realtime PHP Syntax Check"),
                 &TAppSettings::SilentSyntaxChckPHP, "cbSilentSyntaxChckPHP");
        QBoxLayout* doc = AddGroup(page, QStringLiteral("PHP Documentation"), host);
        rbPHPDocWeb =
            new QRadioButton(QStringLiteral("Use official PHP &website or mirror:"), host);
        rbPHPDocWeb->setObjectName(QStringLiteral("rbPHPDocWeb"));
        edPHPDocWeb = new QLineEdit(host);
        edPHPDocWeb->setObjectName(QStringLiteral("edPHPDocWeb"));
        rbPHPDocLocal =
            new QRadioButton(QStringLiteral("Use PHP documentation in &HTML or CHM format:"), host);
        rbPHPDocLocal->setObjectName(QStringLiteral("rbPHPDocLocal"));
        edPHPDocLocal = new QLineEdit(host);
        edPHPDocLocal->setObjectName(QStringLiteral("edPHPDocLocal"));
        auto* folder = MakeButton(host, QStringLiteral("Select HTML Folder"), "btnPHPDocFolder");
        auto* chm = MakeButton(host, QStringLiteral("Select CHM File"), "btnPHPDocChm");
        auto* localRow = new QHBoxLayout;
        localRow->addWidget(folder);
        localRow->addWidget(chm);
        localRow->addStretch();
        doc->addWidget(rbPHPDocWeb);
        doc->addWidget(edPHPDocWeb);
        doc->addWidget(rbPHPDocLocal);
        doc->addWidget(edPHPDocLocal);
        doc->addLayout(localRow);
        QLabel* links = LinkLabel(
            host,
            QStringLiteral("<a href=\"https://www.php.net/mirrors.php\">PHP manual mirrors</a> "
                           "&nbsp; <a href=\"https://www.php.net/download-docs.php\">Download "
                           "the PHP manual</a>"),
            "lbPHPDocLinks");
        connect(links, &QLabel::linkActivated, this, [this](const QString& Address) {
            if (OnOpenUrl)
                OnOpenUrl(Address);
        });
        doc->addWidget(links);
        // Just the field of the checked option can be edited.
        const auto follow = [this] {
            edPHPDocWeb->setEnabled(rbPHPDocWeb->isChecked());
            edPHPDocLocal->setEnabled(rbPHPDocLocal->isChecked());
        };
        // Connecting one of the two buttons is enough: they exclude each other, so a change of one
        // is a change of both.
        connect(rbPHPDocWeb, &QRadioButton::toggled, this, follow);
        connect(folder, &QPushButton::clicked, this, [this] {
            QString path = edPHPDocLocal->text();
            // The option is switched after a folder has been chosen, unlike on the Backups page,
            // so cancelling changes nothing here.
            if (OnBrowseFolder && OnBrowseFolder(path, strSelectPhpDocPath, false)) {
                rbPHPDocLocal->setChecked(true);
                edPHPDocLocal->setText(path);
            }
        });
        connect(chm, &QPushButton::clicked, this, [this] {
            const QString file =
                OnFileDialog ? OnFileDialog(QStringLiteral("Open"), edPHPDocLocal->text(),
                                            QStringLiteral("Compiled HTML Help (*.chm)"), false)
                             : QString();
            if (!file.isEmpty()) {
                // Choosing a file implies the local option. Checking it runs the handler above,
                // which enables the field that then receives the name.
                rbPHPDocLocal->setChecked(true);
                edPHPDocLocal->setText(file);
            }
        });
        Bind(
            [this, follow] {
                // One setting serves both options, and its text decides which is shown: if it
                // contains the manual's domain, in upper or lower case, it goes into the web
                // field, otherwise into the local one. The other field is emptied.
                const bool web = AppSettings.PHPDoc.toLower().contains(PhpManualDomain);
                (web ? rbPHPDocWeb : rbPHPDocLocal)->setChecked(true);
                (web ? edPHPDocWeb : edPHPDocLocal)->setText(AppSettings.PHPDoc);
                (web ? edPHPDocLocal : edPHPDocWeb)->clear();
                // The toggled signal is missing when the button already had the wanted state, so
                // the fields are enabled by hand after a load.
                follow();
            },
            [this] {
                // Takes the field of the checked option and ignores the other.
                // NormalizePhpDocLocation adds the closing slash where one is due, so the text
                // seen at the next load can differ from what was typed by that slash.
                AppSettings.PHPDoc = NormalizePhpDocLocation(
                    (rbPHPDocWeb->isChecked() ? edPHPDocWeb : edPHPDocLocal)->text());
            });
        auto* debugger =
            MakeButton(host, QStringLiteral("&Configure PHP Debugger..."), "btnDbgSettings");
        page->addWidget(debugger, 0, Qt::AlignLeft);
        // Looks the action up anew at each use, so nothing is kept that could go out of date. Null
        // is returned when there is no DataActions object, and both users test for it.
        const auto dbgAction = [] {
            TDataActions* actions = DataActions();
            return actions ? actions->Action(QStringLiteral("ActDbgSettings")) : nullptr;
        };
        connect(debugger, &QPushButton::clicked, this, [dbgAction] {
            // The button goes through the program's own action instead of opening the settings
            // itself. Its state is tested again, because the action may have been disabled since
            // the page was loaded.
            if (QAction* a = dbgAction(); a && a->isEnabled())
                a->trigger();
        });
        Bind(
            [debugger, dbgAction] {
                QAction* a = dbgAction();
                debugger->setEnabled(a && a->isEnabled());
            },
            [] {});
        page->addStretch();
    }
    {
        QVBoxLayout* page =
            NewPage(QStringLiteral("Account"),
                    QStringLiteral(
                        "Optional online account is used to access online services, such as AI."));
        // Remembered for the handler below that makes Login the default button while this page is
        // on display.
        FAccountPage = Pages->widget(Pages->count() - 1);
        QWidget* host = page->parentWidget();
        QBoxLayout* group = AddGroup(page, QStringLiteral("Quillmere Software User Account"), host);
        auto* grid = new QGridLayout;
        group->addLayout(grid);
        edAccountEmail = new QLineEdit(host);
        edAccountEmail->setObjectName(QStringLiteral("edAccountEmail"));
        edAccountPassword = new QLineEdit(host);
        edAccountPassword->setObjectName(QStringLiteral("edAccountPassword"));
        edAccountPassword->setEchoMode(QLineEdit::Password);
        auto* emailLabel = new QLabel(QStringLiteral("&E-mail:"), host);
        emailLabel->setBuddy(edAccountEmail);
        auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), host);
        passwordLabel->setBuddy(edAccountPassword);
        lbAccountStatus = new QLabel(host);
        lbAccountStatus->setObjectName(QStringLiteral("lbAccountStatus"));
        grid->addWidget(emailLabel, 0, 0);
        grid->addWidget(edAccountEmail, 0, 1);
        grid->addWidget(passwordLabel, 1, 0);
        grid->addWidget(edAccountPassword, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Status:"), host), 2, 0);
        grid->addWidget(lbAccountStatus, 2, 1);
        btnLogin = MakeButton(host, QStringLiteral("Login"), "btnLogin");
        btnRegister = MakeButton(host, QStringLiteral("Register"), "btnRegister");
        btnLogout = MakeButton(host, QStringLiteral("Logout"), "btnLogout");
        btnManageAccount =
            MakeButton(host, QStringLiteral("Manage Account..."), "btnManageAccount");
        // A push button in a dialog is autoDefault from the start and would become the default
        // button just by getting the focus. With that off, the page handler alone decides about
        // it.
        btnLogin->setAutoDefault(false);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {btnLogin, btnRegister, btnLogout, btnManageAccount})
            buttons->addWidget(b);
        buttons->addStretch();
        group->addLayout(buttons);
        QLabel* privacy = LinkLabel(
            host, QStringLiteral("Read our <a href=\"privacy\">privacy policy</a>."), "lbPrivacy");
        page->addWidget(privacy);
        // The account's pages are the product web site's; the guide beside the program has none.
        privacy->setVisible(!ProductSitePage(QStringLiteral("privacy/")).isEmpty());
        page->addStretch();
        // The number tells AccountRequest what to do: 0 logs in, 1 registers, 2 logs out.
        connect(btnLogin, &QPushButton::clicked, this, [this] { AccountRequest(0); });
        connect(btnRegister, &QPushButton::clicked, this, [this] { AccountRequest(1); });
        connect(btnLogout, &QPushButton::clicked, this, [this] { AccountRequest(2); });
        connect(btnManageAccount, &QPushButton::clicked, this, [this] {
            const QUrl page = ProductSitePage(QStringLiteral("account/"));
            // An empty address means that there is no such page, and then nothing is opened.
            if (OnOpenUrl && !page.isEmpty())
                OnOpenUrl(page.toString());
        });
        connect(privacy, &QLabel::linkActivated, this, [this] {
            const QUrl page = ProductSitePage(QStringLiteral("privacy/"));
            if (OnOpenUrl && !page.isEmpty())
                OnOpenUrl(page.toString());
        });
        // Login is the default button while the Account page is shown.
        connect(Pages, &QStackedWidget::currentChanged, this, [this] {
            // OK gives up being the default button on the Account page, so that Enter logs in
            // instead of closing the dialog. On other pages it is the default again. The button is
            // tested for null because it may not have been created yet.
            const bool account = Pages->currentWidget() == FAccountPage;
            btnLogin->setDefault(account);
            if (btnOK)
                btnOK->setDefault(!account);
        });
        // The load function is empty because AccountToControls fills these fields, together with
        // the status and the buttons that depend on it.
        Bind([] {},
             [this] {
                 AppSettings.AccountUsername = edAccountEmail->text();
                 AppSettings.AccountPassword = edAccountPassword->text();
             });
    }
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Other"));
        QBoxLayout* group =
            AddGroup(page, QStringLiteral("Printing Options"), page->parentWidget());
        AddCheck(this, group, QStringLiteral("&Print line numbers"),
                 &TAppSettings::PrintLineNumbers, "cbPrintLineNumbers");
        AddCheck(this, group, QStringLiteral("&Black && white"), &TAppSettings::BlackAndWhite,
                 "cbBlackAndWhite");
        AddCheck(this, group, QStringLiteral("Print &highlighted"), &TAppSettings::PrintHighlighted,
                 "cbPrintHighlighted");
        AddCheck(this, group, QStringLiteral("&Wrap long lines"), &TAppSettings::WrapLongLines,
                 "cbWrapLongLines");
        page->addStretch();
    }
}

// Buying needs an account, so a stored token opens the product's page. Without one the user is
// told so and taken to the Account page to log in or register.
void TfmPreferences::OpenBuyCredits() {
    if (!AppSettings.AccountToken.isEmpty()) {
        const QUrl page = ProductSitePage(QStringLiteral("ai-credits/"));
        if (OnOpenUrl && !page.isEmpty())
            OnOpenUrl(page.toString());
        // Returns even when no page could be opened, since the message below is meant for users
        // without an account.
        return;
    }
    if (OnMessage)
        OnMessage(strAIAccountNeeded);
    SelectPage(strItemAccount);
}

// Brings the Account page in line with the settings. It is also the counterpart of the busy state
// in AccountRequest: it replaces the progress text and sets the enabled state of the six controls
// disabled there, so it has to be called once a request has ended, well or not.
void TfmPreferences::AccountToControls() {
    edAccountEmail->setText(AppSettings.AccountUsername);
    edAccountPassword->setText(AppSettings.AccountPassword);
    // The token alone decides whether the user counts as logged in; name and password may be
    // filled in either case.
    const bool in = !AppSettings.AccountToken.isEmpty();
    lbAccountStatus->setText(in ? QStringLiteral("Logged in") : QStringLiteral("Not logged in"));
    // The name and password of a session in progress cannot be edited; logging out makes them
    // available again.
    edAccountEmail->setEnabled(!in);
    edAccountPassword->setEnabled(!in);
    btnLogout->setVisible(in);
    btnManageAccount->setVisible(in && !ProductSitePage(QStringLiteral("account/")).isEmpty());
    btnLogin->setVisible(!in);
    btnRegister->setVisible(!in);
    // Signed out there is no balance to show; the next sign-in asks for it again.
    if (!in) {
        lbCredits->setText(QStringLiteral("0"));
        AlreadyUpdatedRemainingCredits = false;
    }
    // The requests need the account service.
    const TPreferencesServices& s = PreferencesServices();
    // A request whose service is absent stays disabled even where its button is visible.
    btnLogin->setEnabled(bool(s.OnLogin));
    btnRegister->setEnabled(bool(s.OnRegister));
    btnLogout->setEnabled(bool(s.OnLogout));
    // Needs no service, as it just opens a page. It is enabled here because a request may have
    // disabled it.
    btnManageAccount->setEnabled(true);
}

void TfmPreferences::AccountRequest(int Kind) {
    const TPreferencesServices& s = PreferencesServices();
    // Shows the progress text and disables the fields and buttons, so no second request can start
    // before the first is answered. Nothing in this method enables them again; that is left to
    // AccountToControls.
    const auto busy = [this](const QString& Status) {
        lbAccountStatus->setText(Status);
        for (QWidget* w :
             std::initializer_list<QWidget*>{btnLogin, btnRegister, btnLogout, btnManageAccount,
                                             edAccountEmail, edAccountPassword})
            w->setEnabled(false);
    };
    // Logging out comes first because it needs neither name nor password and must not be stopped
    // by the check for empty fields.
    if (Kind == 2) {
        if (!s.OnLogout)
            return;
        busy(QStringLiteral("Logging out..."));
        s.OnLogout();
        return;
    }
    // Stored before the fields are checked, so the settings hold what was typed even if the
    // request is not sent.
    AppSettings.AccountUsername = edAccountEmail->text();
    AppSettings.AccountPassword = edAccountPassword->text();
    if (edAccountEmail->text().isEmpty() || edAccountPassword->text().isEmpty()) {
        if (OnMessage)
            OnMessage(strEnterEmailPassword);
        (edAccountEmail->text().isEmpty() ? edAccountEmail : edAccountPassword)->setFocus();
        return;
    }
    const auto& request = Kind == 0 ? s.OnLogin : s.OnRegister;
    // Tested before the page is made busy; otherwise the controls would be disabled with no answer
    // coming that could enable them.
    if (!request)
        return;
    busy(Kind == 0 ? QStringLiteral("Logging in...") : QStringLiteral("Creating account..."));
    request(edAccountEmail->text(), edAccountPassword->text());
}

// Writes the list views back in one go, since the pages that show them register empty store
// functions. The views must have been loaded before, or empty lists would replace the stored ones.
// A list added here needs both steps: saving the view and SetListRead with the identifier of that
// same list.
void TfmPreferences::StoreLists() {
    TEnvironment& env = Environment();
    SaveListView(lvAutoReplace, env.AutoReplace, true);
    env.SetListRead(TEnvironment::slAutoReplace);
    SaveListView(lvOpenTypes, OpenDialogTypes, false);
    env.SetListRead(TEnvironment::slOpenDialogTypes);
    SaveListView(lvSaveTypes, SaveDialogTypes, false);
    env.SetListRead(TEnvironment::slSaveDialogTypes);
    SaveListView(lvBrowsers, env.Browsers, false);
    env.SetListRead(TEnvironment::slBrowsers);
    SaveListView(lvMappings, env.FolderMappings, false);
    env.SetListRead(TEnvironment::slFolderMappings);
    SaveListView(lvTools, env.ExternalTools, false);
    env.SetListRead(TEnvironment::slExternalTools);
    // Emptied first because the rows are appended one by one; otherwise the old pages would stay
    // and be doubled.
    env.CssPreviewPages.clear();
    for (int i = 0; i < lbCssPreview->count(); ++i)
        env.CssPreviewPages << lbCssPreview->item(i)->text();
    env.SetListRead(TEnvironment::slCssPreviewPages);
    // Hands the working copy edited by AddExtension and RemoveExtension over to the groups:
    // "HTML=htm,html" stores "htm,html" in the group at the same position. The loop stops at the
    // shorter of the two lists, so neither is read past its end.
    for (int i = 0; i < TempFileExts.size() && i < FileTypeGroups.size(); ++i)
        FileTypeGroups[i].Extensions = TempFileExts[i].mid(TempFileExts[i].indexOf(u'=') + 1);
}
