/*
 * Holds what the rest of the program shares for editing: one highlighter for each name in a fixed
 * table, dialogs built at the first request and then kept, named image lists, the list of closed
 * documents and a watch on the clipboard. The constructor makes its object the one DataMain()
 * gives out, builds highlighters and image lists, and filters the application's events for
 * Ctrl+Tab. Other code hooks in through function members such as ActiveEditor and OnTabNext, which
 * are tested before they are called because they may be unset. The destructor clears the pointers
 * to its highlighters in ParserDataTable.
 */
#include "shell/datamain.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/easyundo.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyprint.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/qmdpiimagelist.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/parserstyles.h"
#include "shell/settingsarchive.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>

#include <cmath>

// Set by TDataMain's constructor from the screen's pixels per inch: 144 gives 1.5, while 96 or
// less gives 1.
double ScreenScaleFactor = 1.0;

namespace {

// The instance made last; null before the first one and after that instance is destroyed.
TDataMain* TheDataMain = nullptr;

// Entry i is the component name given to FParsers[i], and ParserByName finds a highlighter by the
// same position. A name added or removed here needs HighlighterCount to change with it.
constexpr std::array<const char*, HighlighterCount> ComponentNames = {
    "HTMLParser",   "ASPParser",   "PHPParser",      "CSSParser",      "PerlParser",
    "TxtParser",    "JSParser",    "VBSParser",      "XMLParser",      "WMLParser",
    "SqlParser",    "eRubyParser", "AspNetVBParser", "AspNetCSParser", "CsNetParser",
    "SmartyParser", "RubyParser",  "PythonParser",   "ApacheParser",   "LessParser",
    "SassParser",   "TwigParser",  "MarkdownParser", "SVGParser",
};

// The image list families that follow the screen's scale, each with a 16, 24 and 32 pixel set.
const char* const ScaledImageFamilies[] = {
    "DialogImages",  "AcAndInspectorImages", "ChildImages",   "FileImages",
    "FtpTreeImages", "LibraryTreeImages",    "LibraryImages",
};

// The first mask of a Qt name filter: "PHP files (*.php *.inc)" gives "*.php".
QString FirstMask(const QString& NameFilter) {
    // Takes the bracketed part at the end of the filter, so a closed pair of brackets earlier in
    // the description does no harm. A text without brackets is itself read as the list of masks.
    static const QRegularExpression masks(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch m = masks.match(NameFilter);
    const QString list = m.hasMatch() ? m.captured(1) : NameFilter;
    return list.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts).value(0);
}

// The file name with its extension (after the last dot of the name part) replaced by Ext,
// which is empty or begins with a dot.
QString ChangeFileExt(const QString& Name, const QString& Ext) {
    const qsizetype slash = Name.lastIndexOf(u'/');
    // A dot before the last slash belongs to a folder: "/a.b/readme" keeps its whole name, while
    // "/a.b/page.htm" loses ".htm". With neither slash nor dot both positions are -1 and the name
    // stays whole.
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QString stem = dot > slash ? Name.left(dot) : Name;
    return stem + Ext;
}

} // namespace

const char* const WebDocumentsFilter =
    "All Web Documents|*.htm;*.html;*.css;*.js;*.vbs;*.md;*.markdown|HTML Files|*.htm;*.html|"
    "CSS Files|*.css|Scripts|*.js;*.vbs|Markdown Files|*.md;*.markdown|All Files|*.*";
const char* const PicturesFilter =
    "All Image Files (*.gif;*.jpg;*.jpeg;*.png;*.svg;*.webp;*.bmp)|"
    "*.gif;*.jpg;*.jpeg;*.png;*.svg;*.webp;*.bmp|GIF and JPEG Files|*.gif;*.jpg;*.jpeg|"
    "PNG Files|*.png|SVG Files|*.svg|WebP Files|*.webp|Bitmap Files|*.bmp|All Files|*.*";

TDataMain* DataMain() {
    return TheDataMain;
}

const std::array<const char*, HighlighterCount>& TDataMain::HighlighterNames() {
    return ComponentNames;
}

TDataMain::TDataMain(QObject* Parent) : QObject(Parent) {
    setObjectName(QStringLiteral("DataMain"));
    TheDataMain = this;
    for (int i = 0; i < HighlighterCount; ++i) {
        FParsers[i] = std::make_unique<TEasyEditorParser>();
        FParsers[i]->SetName(QString::fromLatin1(ComponentNames[i]));
    }
    RecordedMacro = std::make_unique<TEasyUndoList>();
    RecordedMacro->SetUndoOnlyChanges(true);
    const int ppi = TQmDpiImageList::ScreenPixelsPerInch();
    ScreenScaleFactor = ppi > 96 ? ppi / 96.0 : 1.0;
    MakeImageLists();
    LoadHighlighterRules = [this](TEasyEditorParser& Parser) { InitParserScript(&Parser); };

    // The standard question boxes. Value changes only when the user confirms, so a cancelled input
    // leaves the caller's text as it was.
    InputQuery = [](const QString& Caption, const QString& Prompt, QString& Value) {
        bool ok = false;
        const QString answer = QInputDialog::getText(QApplication::activeWindow(), Caption, Prompt,
                                                     QLineEdit::Normal, Value, &ok);
        if (ok)
            Value = answer;
        return ok;
    };
    AskYesNo = [](const QString& Text) {
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                                     Text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        // A hint of the editor would otherwise stay over whatever window the user went to.
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState State) {
                    if (State == Qt::ApplicationActive || !ActiveEditor)
                        return;
                    if (TCustomEasyEdit* edit = ActiveEditor())
                        edit->HidePopupHint();
                });
    }
}

TDataMain::~TDataMain() {
    StopClipboardMonitoring();
    // This function holds the module's address, so it is emptied before the highlighters go.
    LoadHighlighterRules = {};
    // The tables only point at the highlighters; they must not outlive them.
    for (TParserData& entry : ParserDataTable)
        for (const auto& parser : FParsers)
            if (entry.Parser == parser.get())
                entry.Parser = nullptr;
    // A module made later may have taken the place already, and its pointer must stay.
    if (TheDataMain == this)
        TheDataMain = nullptr;
}

// ---- Highlighters -------------------------------------------------------------------------------

TEasyEditorParser* TDataMain::ParserByName(const QString& ComponentName) const {
    // The match is exact, case included. The highlighter stays owned by this module, and an
    // unknown name gives null.
    for (int i = 0; i < HighlighterCount; ++i)
        if (ComponentName == QLatin1String(ComponentNames[i]))
            return FParsers[i].get();
    return nullptr;
}

THighlighterLookup TDataMain::HighlighterLookup() const {
    // The returned function holds this module's address, so it must not be called once the module
    // is gone.
    return [this](const QString& Name) { return ParserByName(Name); };
}

// ---- Dialogs ------------------------------------------------------------------------------------

std::unique_ptr<QFileDialog> TDataMain::MakeFileDialog(const QString& Filter, bool Save) const {
    auto dialog = std::make_unique<QFileDialog>();
    QStringList filters;
    FillFileTypeItems(filters, Filter);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    dialog->setSizeGripEnabled(true);
    // AnyFile lets the user type the name of a file that does not exist yet. Opening takes one or
    // more existing files, which OpenDialogAC and OpenPictureDialogAC afterwards narrow to a
    // single one.
    if (Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFiles);
    }
    dialog->setDefaultSuffix(QStringLiteral("htm"));
    return dialog;
}

QFileDialog* TDataMain::OpenDialog() {
    if (!FOpenDialog)
        FOpenDialog = MakeFileDialog(OpenDialogFilter, false);
    return FOpenDialog.get();
}

QFileDialog* TDataMain::SaveDialog() {
    if (!FSaveDialog) {
        FSaveDialog = MakeFileDialog(SaveDialogFilter, true);
        // Our own dialog: the encoding panel joins its grid, and the typed name is ours to
        // change when the type changes.
        FSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
        QFileDialog* dialog = FSaveDialog.get();
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& Filter) {
            // Qt's own name field in its non-native dialog, found by object name. Where it is
            // missing, a change of type leaves the name and the suffix alone.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return;
            QString name = edit->text();
            QString ext = dialog->defaultSuffix();
            if (name.isEmpty())
                return;
            // Choosing "PHP files (*.php *.inc)" gives the mask "*.php", so "page.htm" becomes
            // "page.php" and the default suffix becomes "php".
            SaveDialogTypeChange(FirstMask(Filter), name, ext);
            dialog->setDefaultSuffix(ext);
            edit->setText(name);
        });
        // Lets eventFilter see the dialog's show and hide events, at which it lends and takes back
        // SaveDialogPanel.
        dialog->installEventFilter(this);
    }
    return FSaveDialog.get();
}

QFileDialog* TDataMain::OpenDialogAC() {
    if (!FOpenDialogAC) {
        FOpenDialogAC = MakeFileDialog(QString::fromLatin1(WebDocumentsFilter), false);
        FOpenDialogAC->setFileMode(QFileDialog::ExistingFile);
    }
    return FOpenDialogAC.get();
}

QFileDialog* TDataMain::OpenPictureDialogAC() {
    if (!FOpenPictureDialogAC) {
        FOpenPictureDialogAC = MakeFileDialog(QString::fromLatin1(PicturesFilter), false);
        FOpenPictureDialogAC->setFileMode(QFileDialog::ExistingFile);
        // A picture name typed without an extension must not get the "htm" that MakeFileDialog
        // sets.
        FOpenPictureDialogAC->setDefaultSuffix(QString());
    }
    return FOpenPictureDialogAC.get();
}

QFontDialog* TDataMain::FontDialog() {
    if (!FFontDialog) {
        FFontDialog = std::make_unique<QFontDialog>();
        FFontDialog->setOption(QFontDialog::MonospacedFonts);
        // The font the user chose last time, else the program's default.
        QFont font(QStringLiteral("Liberation Mono"));
        // A stored size is in points, which the toolkit scales itself. The default is in pixels
        // and is scaled here: 15 at a factor of 1, and 22.5 rounded to 23 at 1.5.
        if (AppSettings.FontStored) {
            font = QFont(AppSettings.FontName);
            font.setPointSize(AppSettings.FontSize);
        } else {
            font.setPixelSize(int(std::lround(15 * ScreenScaleFactor)));
        }
        FFontDialog->setCurrentFont(font);
    }
    return FFontDialog.get();
}

QColorDialog* TDataMain::ColorDialog() {
    if (!FColorDialog)
        FColorDialog = std::make_unique<QColorDialog>();
    return FColorDialog.get();
}

void SaveDialogTypeChange(const QString& Mask, QString& FileName, QString& DefaultExt) {
    if (FileName.isEmpty())
        return;
    // Only a plain extension is applied: "*.css" gives "css". The masks "*" and "*.*", and one
    // with a star after its last dot such as "*.htm*", name no single type, so the default
    // extension is cleared and the file name loses its own.
    const qsizetype dot = Mask.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : Mask.mid(dot + 1);
    if (Mask != u"*" && Mask != u"*.*" && !ext.isEmpty() && !ext.contains(u'*')) {
        DefaultExt = ext;
        FileName = ChangeFileExt(FileName, u'.' + ext);
    } else {
        DefaultExt.clear();
        FileName = ChangeFileExt(FileName, QString());
    }
}

// ---- Translation --------------------------------------------------------------------------------

void TDataMain::SetInterfaceLanguage(const QString& Language) {
    // English is built in. The translation file and its texts for other languages come later;
    // until then every language, and a missing file, gives English.
    Q_UNUSED(Language);
    FLanguage = QStringLiteral("English");
    UpdateStrings();
}

void TDataMain::UpdateStrings() {
    TranslateMessages([](const QString&, const QString& Current) { return Current; });
}

// ---- Image lists --------------------------------------------------------------------------------

void TDataMain::MakeImageLists() {
    // Each list is a child of this module and is found later by its object name alone. ImageList
    // and GetDpiImageList both rely on that name, which for the sized sets is the family followed
    // by the size.
    const auto make = [this](const QString& Name, int Size) {
        auto* list = new TCustomImageList(this);
        list->setObjectName(Name);
        list->SetSize(Size, Size);
        return list;
    };
    for (int size : {16, 24, 32})
        make(QStringLiteral("GutterImages") + QString::number(size), size);
    make(QStringLiteral("SearchIcon"), 16);
    for (const char* family : ScaledImageFamilies) {
        const QString name = QString::fromLatin1(family);
        TCustomImageList* l16 = make(name + QStringLiteral("16"), 16);
        TCustomImageList* l24 = make(name + QStringLiteral("24"), 24);
        TCustomImageList* l32 = make(name + QStringLiteral("32"), 32);
        auto* scaled = new TQmDpiImageList(this);
        scaled->setObjectName(name);
        scaled->SetImages100(l16);
        scaled->SetImages150(l24);
        scaled->SetImages200(l32);
    }
}

TCustomImageList* TDataMain::ImageList(const QString& Name) const {
    return findChild<TCustomImageList*>(Name, Qt::FindDirectChildrenOnly);
}

int ScaleToDpi(int Pixels) {
    // Rounds to the nearest pixel: 15 at 120 pixels per inch gives 18.75 and so 19. Unlike
    // ScreenScaleFactor, this also shrinks sizes on a screen below 96.
    return int(std::lround(Pixels * TQmDpiImageList::ScreenPixelsPerInch() / 96.0));
}

bool IsHighDpi() {
    return TQmDpiImageList::ScreenPixelsPerInch() > 96;
}

double GetDpiScale() {
    return TQmDpiImageList::ScreenPixelsPerInch() / 96.0;
}

TCustomImageList* GetDpiImageList(TCustomImageList* List) {
    if (!List)
        return nullptr;
    // At 144 pixels per inch the percentage is 150 and "FileImages16" leads to "FileImages24"; at
    // 192 it is 200 and leads to "FileImages32". Names ending in "32" go to "48" or "64" in the
    // same way. Below 150 percent, or with another ending, the list is returned as it is.
    const long percent = std::lround(TQmDpiImageList::ScreenPixelsPerInch() * 100.0 / 96);
    const QString name = List->objectName();
    const QString size = name.right(2);
    if (percent < 150 || (size != u"16" && size != u"32"))
        return List;
    const bool small = size == u"16";
    const QString next =
        name.chopped(2) + (percent < 200 ? (small ? QStringLiteral("24") : QStringLiteral("48"))
                                         : (small ? QStringLiteral("32") : QStringLiteral("64")));
    TCustomImageList* found = nullptr;
    // The list's own parent is asked first, so another owner's set wins over a list of the same
    // name in this module.
    if (QObject* owner = List->parent())
        found = owner->findChild<TCustomImageList*>(next, Qt::FindDirectChildrenOnly);
    if (!found && DataMain())
        found = DataMain()->ImageList(next);
    // A size that was not made, such as 48 or 64 for the module's own families, falls back to the
    // given list, so the result is null only for a null argument.
    return found ? found : List;
}

// ---- Closed documents ---------------------------------------------------------------------------

void TDataMain::ReopenClosedChanged() {
    if (OnReopenClosedEnabled)
        OnReopenClosedEnabled(!RecentlyClosedTabs.isEmpty());
}

void TDataMain::AddToClosedTabsList(const QString& S) {
    if (S.isEmpty() || S.startsWith(u'*'))
        return;
    // The end of the list is the most recently closed document. A name already listed moves there,
    // compared without regard to case, instead of appearing twice: adding a to a, b, c gives b, c,
    // a.
    qsizetype found = -1;
    for (qsizetype i = 0; i < RecentlyClosedTabs.size() && found < 0; ++i)
        if (RecentlyClosedTabs[i].compare(S, Qt::CaseInsensitive) == 0)
            found = i;
    if (found < 0)
        RecentlyClosedTabs.append(S);
    else
        RecentlyClosedTabs.move(found, RecentlyClosedTabs.size() - 1);
    ReopenClosedChanged();
}

void TDataMain::RemoveFromClosedTabsList(const QString& S) {
    for (qsizetype i = 0; i < RecentlyClosedTabs.size(); ++i)
        if (RecentlyClosedTabs[i].compare(S, Qt::CaseInsensitive) == 0) {
            // One removal is enough, as AddToClosedTabsList keeps names unique, and the loop ends
            // here because the later indexes have shifted.
            RecentlyClosedTabs.removeAt(i);
            break;
        }
    ReopenClosedChanged();
}

QString TDataMain::GetLastClosedTab() const {
    return RecentlyClosedTabs.isEmpty() ? QString() : RecentlyClosedTabs.last();
}

// ---- Clipboard ----------------------------------------------------------------------------------

void TDataMain::StartClipboardMonitoring() {
    // The flag keeps the signal connected once however often this is called. Without a GUI
    // application there is no clipboard to watch.
    if (FWatchingClipboard || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TDataMain::ClipboardChanged);
    FWatchingClipboard = true;
}

void TDataMain::StopClipboardMonitoring() {
    if (!FWatchingClipboard)
        return;
    disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
               &TDataMain::ClipboardChanged);
    FWatchingClipboard = false;
}

void TDataMain::ClipboardChanged() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (text.isEmpty() || text == ClipboardBuff)
        return;
    // Stored before the hook runs, so a handler that puts the same text back on the clipboard does
    // not set off another report.
    ClipboardBuff = text;
    if (OnClipboardText)
        OnClipboardText(text);
}

// ---- Ctrl+Tab between documents -----------------------------------------------------------------

bool TDataMain::eventFilter(QObject* Watched, QEvent* Event) {
    // The save dialog takes the encoding panel while it is shown and gives it back after.
    if (FSaveDialog && Watched == FSaveDialog.get() && SaveDialogPanel) {
        if (Event->type() == QEvent::Show)
            EmbedPanelInFileDialog(FSaveDialog.get(), SaveDialogPanel);
        else if (Event->type() == QEvent::Hide)
            ReleaseFileDialogPanel(SaveDialogPanel, SaveDialogPanelOwner);
        return QObject::eventFilter(Watched, Event);
    }
    if (Event->type() != QEvent::KeyPress || !ActiveDocumentWindow)
        return QObject::eventFilter(Watched, Event);
    const auto* key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Qt reports Shift+Tab as Key_Backtab, so both keys are accepted. Alt or Meta held as well
    // makes it a different shortcut, which passes on.
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
        !(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return QObject::eventFilter(Watched, Event);
    // Only inside the active document: a tool panel keeps Ctrl+Tab for itself.
    QWidget* document = ActiveDocumentWindow();
    QWidget* focus = QApplication::focusWidget();
    if (!document || !focus || !(focus == document || document->isAncestorOf(focus)))
        return QObject::eventFilter(Watched, Event);
    // Ctrl+Shift+Tab goes back whether it arrives as Key_Backtab or as Key_Tab with Shift. The key
    // is swallowed below even when the hook for its direction is unset.
    const bool backwards = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    if (backwards && OnTabPrevious)
        OnTabPrevious();
    else if (!backwards && OnTabNext)
        OnTabNext();
    // The editor never sees the Tab.
    return true;
}

// ---- New file names -----------------------------------------------------------------------------

QString TDataMain::SaveFileFromIQ(const QString& ACaption, const QString& APrompt,
                                  const QString& AFolder, const QString& AValue) {
    QString value = AValue;
    for (;;) {
        // Cancelling, or having no InputQuery, gives an empty result, which the caller must read
        // as no file chosen. After a refused name, value still holds the typed text for the next
        // round.
        if (!InputQuery || !InputQuery(ACaption, APrompt, value))
            return {};
        // "." and ".." pass the character test but name folders, never a new file.
        if (IsValidFileName(value) && value != u"." && value != u"..")
            break;
        ShowErrorMessage(InvalidFileName);
    }
    QString result = AFolder;
    if (!result.isEmpty() && !result.endsWith(u'/'))
        result += u'/';
    result += value;
    const QFileInfo target(result);
    // exists follows links and is false for one whose target is gone; isSymLink catches that name
    // too, so it is not taken without asking. Without AskYesNo an existing file counts as refused.
    if ((target.exists() || target.isSymLink()) && !(AskYesNo && AskYesNo(ConfirmFileExists)))
        return {};
    return result;
}

// ---- Printing -----------------------------------------------------------------------------------

void TDataMain::SaveGeneralPrintSettings(bool ForceColorless) {
    TEasyPrintSettings* settings = EasyPrintSettings();
    const TAppSettings& s = AppSettings;
    // Starts from the present options, so flags not named here keep their values.
    TEasyPrintOptions options = settings->Options();
    options.setFlag(prLineNumbers, s.PrintLineNumbers);
    options.setFlag(prWrapLines, s.WrapLongLines);
    options.setFlag(prPrintSyntax, s.PrintHighlighted);
    // Colour needs both the user's setting and the caller to allow it; either one alone turns it
    // off.
    options.setFlag(prPrintColor, !(s.BlackAndWhite || ForceColorless));
    options.setFlag(prPageNumbers, true);
    options.setFlag(prPrintHeader, false);
    options.setFlag(prDisplayProgress, false);
    settings->SetOptions(options);
    settings->SetIndent(0);
    if (TCustomEasyEdit* edit = ActiveEditor ? ActiveEditor() : nullptr)
        settings->SetFont(edit->font());
}

// ---- Settings archive ---------------------------------------------------------------------------

void TDataMain::SettingsExport() {
    const QString folder = UserSettingsFolder();
    QString error;
    if (folder.isEmpty() || SettingsExportFile.isEmpty())
        error = QStringLiteral("no settings folder or archive name");
    else if (!ExportSettingsArchive(folder, SettingsExportFile, error)) {
        // The settings this run wrote stay in "settings.dat": without an archive they live
        // nowhere else.
    } else {
        // The texts are joined without a separator, so the folder has to end in a slash. The
        // archive is already written at this point, so a failed delete is reported but takes
        // nothing back.
        const QString store = folder + QStringLiteral("settings.dat");
        if (!PortableMode) {
            // Written by this exporting run only; the store is the per-user file.
            if (QFileInfo::exists(store) && !QFile::remove(store))
                error = QStringLiteral("\"%1\" could not be deleted").arg(store);
        } else if (QFileInfo(SettingsFilePath()).absoluteFilePath() ==
                   QFileInfo(store).absoluteFilePath()) {
            // The portable store itself: it keeps the settings, only the export mark (which
            // the archive carries) goes, so the next start is not taken for an import.
            TakeEditorExportMode();
        }
    }
    if (!error.isEmpty()) {
        qWarning("Settings export: %s", qPrintable(error));
        ShowErrorMessage(strSettingsError);
    }
}

void TDataMain::SettingsImport() {
    if (SettingsExportFile.isEmpty() || !QFileInfo::exists(SettingsExportFile))
        return;
    QString error;
    if (UserSettingsFolder().isEmpty())
        error = QStringLiteral("no settings folder");
    else if (!ImportSettingsArchive(SettingsExportFile, UserSettingsFolder(), error) &&
             error.isEmpty())
        error = QStringLiteral("the archive could not be unpacked");
    // An empty text means success here, which is why a failed unpacking that brought no reason was
    // given one above.
    if (!error.isEmpty()) {
        qWarning("Settings import: %s", qPrintable(error));
        ShowErrorMessage(strSettingsError);
    }
}

// ---- Module functions ---------------------------------------------------------------------------

void TrimMemoryFile() {
    if (UserSettingsFolder().isEmpty())
        return;
    // Trimming may fail without stopping the caller: an EProgramError is logged and goes no
    // further.
    try {
        TMemDataFile file(UserSettingsFolder() + QStringLiteral("memory.ini"));
        QStringList sections;
        file.ReadSections(sections);
        if (sections.size() < 100)
            return;
        // Each name is the file's first section when its turn comes, so the lookup by name
        // (which finds the first of equal names) erases exactly that one.
        const qsizetype drop = sections.size() - 99;
        // Erases from the front and leaves the last 99 sections: 150 sections lose the first 51,
        // and exactly 100 lose one.
        for (qsizetype i = 0; i < drop; ++i)
            file.EraseSection(sections[i]);
        file.UpdateFile();
    } catch (const EProgramError& e) {
        qWarning("memory.ini was not trimmed: %s", qPrintable(e.Message()));
    }
}

QString GetIndentString() {
    // A BlockIndent of 4 gives four spaces; a negative one gives an empty text instead of reaching
    // QString as a length.
    return AppSettings.TabsToSpaces ? QString(std::max(0, AppSettings.BlockIndent), u' ')
                                    : QStringLiteral("\t");
}

int GetTabExpandedLength(const QString& S) {
    const int tabs = int(S.count(u'\t'));
    // Each tab counts as a full TabSize whatever its column: an "a", a tab and a "b" with a
    // TabSize of 4 give 3 - 1 + 4 = 6. A negative TabSize counts as 0.
    return int(S.size()) - tabs + tabs * std::max(0, AppSettings.TabSize);
}
