// Entry point of Corvel PHP: the main window. Until the document windows exist it shows the
// first file named on the command line in one editor (an empty editor without a file).
#include "app/macromenu.h"
#include "app/printpreview.h"
#include "app/searchdialogs.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easysettings.h"
#include "editor/view/easyeditor.h"
#include "editor/view/macrosutils.h"
#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/crashreport.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/singleinstance.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/signalfd.h>

namespace {
// The block words of PHP code, until the document windows register them per document type:
// the PHP tags at the markup level, the brackets of the code one level below, each closing
// word before the opening words that name it.
void DefinePhpBlockWords(TCustomEasyEditSource& Doc) {
    Doc.ClearSpecialSearchWords();
    const int end = Doc.AddSpecialSearchWord(QStringLiteral("?>"), QStringLiteral("tphptag"), 2, 0,
                                             1, true, true, false);
    for (const QString& open :
         {QStringLiteral("<?php"), QStringLiteral("<?="), QStringLiteral("<?")})
        Doc.AddSpecialSearchWord(open, QStringLiteral("tphptag"), 4, quint16(end), 1, true, true,
                                 false);
    for (const char* pair : {"{}", "[]", "()"}) {
        const int close =
            Doc.AddSpecialSearchWord(QString(QLatin1Char(pair[1])), QStringLiteral("tphpsymbol"), 2,
                                     0, 2, false, true, false);
        Doc.AddSpecialSearchWord(QString(QLatin1Char(pair[0])), QStringLiteral("tphpsymbol"), 1,
                                 quint16(close), 2, false, true, false);
        // An attribute opens with "#[" and closes with the bracket of an index.
        if (pair[0] == '[')
            Doc.AddSpecialSearchWord(QStringLiteral("#["), QStringLiteral("tphpsymbol"), 1,
                                     quint16(close), 2, false, true, false);
    }
}

// Folding of the blocks between braces, for a highlighter that marks the braces of PHP, script
// or style-sheet code: the blocks are found once when the file opens, all of them open, and a
// click on a block's button closes it. (The document windows will find them again as the
// text changes.)
void SetUpFolding(TEasyEdit& Edit, const TCustomEasyParser& Parser) {
    std::vector<int> kinds;
    for (const char* name : {"tphpsymbol", "tjssymbol2", "tcssbracket"}) {
        const int kind = Parser.GetStyleByName(QString::fromLatin1(name));
        if (kind >= 0)
            kinds.push_back(kind);
    }
    if (kinds.empty())
        return;
    TCustomEasyEditSource* doc = Edit.EditSource();
    TEasySourceOptions options = doc->Options();
    options.Include(srAllowHiddenLines);
    doc->SetOptions(options);
    const int n = int(kinds.size());
    Edit.CollapseCode(QStringList(n, QStringLiteral("{")), QStringList(n, QStringLiteral("}")), {},
                      kinds, true, false, false, false);
    TEasyStrings& lines = Edit.Lines();
    TEasySourceUpdate update(*doc, oprOther);
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.GetCollapsed(i)) {
            TEasyItemStates st = lines.GetItemState(i);
            st.Exclude(istCollapsed);
            st.Include(istExpanded);
            lines.SetItemState(i, st);
        }
    lines.UpdateAllFoldVisibility();
}

// ---- completion and code templates ------------------------------------------------------------
// Until code insight exists, the completion list offers the words of the document and the PHP
// keywords, narrowed as the user types; Ctrl+Space asks for it. Ctrl+J lists the code templates
// of data/codetemplates/php.txt (or inserts the one whose name was typed).
const char* const PhpKeywords[] = {
    "abstract",  "array",   "as",         "break",    "callable",     "case",       "catch",
    "class",     "clone",   "const",      "continue", "declare",      "default",    "do",
    "echo",      "else",    "elseif",     "empty",    "enum",         "extends",    "false",
    "final",     "finally", "fn",         "for",      "foreach",      "function",   "global",
    "goto",      "if",      "implements", "include",  "include_once", "instanceof", "insteadof",
    "interface", "isset",   "list",       "match",    "namespace",    "new",        "null",
    "print",     "private", "protected",  "public",   "readonly",     "require",    "require_once",
    "return",    "static",  "switch",     "throw",    "trait",        "true",       "try",
    "unset",     "use",     "var",        "while",    "yield"};

bool IsCompletionWordChar(QChar C) {
    return C.isLetterOrNumber() || C == u'_' || C == u'$';
}

// The identifier that ends at the caret, and the column it starts at.
QString WordBeforeCaret(TCustomEasyEdit& Edit, int* Start = nullptr) {
    const QPoint c = Edit.CurrentPosition();
    const QString line = Edit.Lines().GetStr(c.y());
    const int end = std::min<int>(Edit.EditSource()->GetRealChar(c.y(), c.x()), line.size());
    int b = end;
    while (b > 0 && IsCompletionWordChar(line[b - 1]))
        --b;
    if (Start)
        *Start = Edit.EditSource()->GetRelativeChar(c.y(), b);
    return line.mid(b, end - b);
}

void SetUpCompletion(TEasyEdit& Edit, QMainWindow& Window) {
    Edit.CodeTemplates().LoadFromFile(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/data/codetemplates/php.txt"));
    // Characters that end a word close the list and are typed.
    Edit.SetCodeParamChars(QStringLiteral(" .,;:()[]{}=+-*/<>!&|^%'\"\t"));
    Edit.OnGetACWord = [](TCustomEasyEdit* Sender, QString& S) { S = WordBeforeCaret(*Sender); };
    // The list stands under the word being completed, which the chosen item replaces.
    Edit.OnGetHintPos = [](TCustomEasyEdit* Sender, QPoint& HintPos) {
        int start = 0;
        WordBeforeCaret(*Sender, &start);
        if (HintPos.y() == Sender->CurrentPosition().y())
            HintPos.setX(start);
    };
    // Typed characters never open the list: it comes when asked for (Ctrl+Space, Ctrl+J).
    Edit.OnQueryPopupChar = [](TCustomEasyEdit*, QChar, bool& IsPopupKey) { IsPopupKey = false; };
    Edit.OnAutoComplete = [](TCustomEasyEdit* Sender, QStringList& Strings, QChar AKey,
                             bool& AllowPopup, bool& FilterStrings) {
        int start = 0;
        const QString word = WordBeforeCaret(*Sender, &start);
        if (AKey.isNull()) {
            // Code templates: the name typed before the caret.
            Sender->SetAutoCompletePos(QPoint(start, Sender->CurrentPosition().y()));
            if (!word.isEmpty())
                Strings.append(word);
            AllowPopup = true;
            return;
        }
        if (AKey != u' ')
            return;
        static const QSet<QString> keywords = [] {
            QSet<QString> set;
            for (const char* k : PhpKeywords)
                set.insert(QString::fromLatin1(k));
            return set;
        }();
        QSet<QString> seen;
        QStringList names;
        auto add = [&](const QString& W) {
            if (W != word && !seen.contains(W)) {
                seen.insert(W);
                names.append(W);
            }
        };
        for (const char* k : PhpKeywords)
            add(QString::fromLatin1(k));
        static const QRegularExpression words(QStringLiteral("[A-Za-z_$][A-Za-z0-9_]{2,}"));
        const TEasyStrings& lines = Sender->Lines();
        for (int i = 0; i < lines.Count(); ++i)
            for (const QRegularExpressionMatch& m : words.globalMatch(lines.Get(i)))
                add(m.captured());
        std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        });
        QStringList& codes = Sender->PopupWindow().CodeStrings;
        codes = names;
        // The name in bold, then what it is in a second column.
        for (const QString& n : names)
            Strings.append(
                QStringLiteral("{\\b ") + EasyRtfEscapeText(n) + QStringLiteral("}|  {\\i ") +
                (keywords.contains(n) ? QStringLiteral("keyword") : QStringLiteral("word")) + u'}');
        AllowPopup = true;
        FilterStrings = true;
    };
    // A filtered list's choice comes framed with its item type; the name is what goes in.
    Edit.OnBeforeInsertPopup = [](TCustomEasyEdit*, QString& S, int&) {
        static const QString start = QStringLiteral("#ITEMTYPESTART#");
        static const QString end = QStringLiteral("#ITEMTYPEEND#");
        if (S.startsWith(start) && S.contains(end))
            S = S.mid(start.size(), S.indexOf(end) - start.size());
    };
    auto* complete = new QAction(&Window);
    complete->setShortcut(QKeySequence(QStringLiteral("Ctrl+Space")));
    complete->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(complete, &QAction::triggered, &Edit,
                     [&Edit] { Edit.ExecAutoCompleteNow(u' '); });
    Edit.addAction(complete);
}
// Shows File in the editor with the highlighter its file-type group names.
void OpenInEditor(QWidget& Window, TEasyEdit& Edit, const QString& File) {
    try {
        Edit.EditSource()->LoadFromFile(File);
        Edit.EditSource()->SetFileName(File);
        Window.setWindowTitle(AppTitle + QStringLiteral(" - [") + QFileInfo(File).fileName() +
                              QLatin1Char(']'));
    } catch (const EProgramError& e) {
        QMessageBox::warning(&Window, AppTitle, e.Message());
        return;
    }
    SetStatusEncoding(Edit.Lines().Encoding());
    TEasyEditorParser* parser = DataMain() ? DataMain()->ParserForFile(File) : nullptr;
    if (!parser || parser->Rules().size() <= 1)
        return;
    Edit.SetParser(parser);
    if (parser == DataMain()->ParserByName(QStringLiteral("PHPParser"))) {
        // The block and bracket pair round the caret are shown in PHP code.
        DefinePhpBlockWords(*Edit.EditSource());
        TEasyEditorOptions2 o2 = Edit.Options2();
        o2.Include(eoHighlightSpecialWords);
        Edit.SetOptions2(o2);
        TEasyEditorOptions o = Edit.Options();
        o.Include(eoHighlightBrackets);
        Edit.SetOptions(o);
        Edit.TriggerSelectionChanged();
    }
    SetUpFolding(Edit, *parser);
}

// The editor as the settings have it, until the document windows apply them to every editor.
void ApplyEditorSettings(TEasyEdit& Edit) {
    const TAppSettings& s = AppSettings;
    Edit.setFont(QFont(s.FontName, s.FontSize));
    Edit.InitFont();
    Edit.EditSource()->SetTabStops(QString::number(std::max(1, s.TabSize)));
    Edit.LineNumbers().SetVisible(s.LineNumbers);
    Edit.Margin().SetPosition(s.Margin);
    TEasyPen pen = Edit.Margin().Pen();
    pen.Style = s.ShowMargin ? Qt::SolidLine : Qt::NoPen;
    if (GeneralColors.MarginColor != ColorNone)
        pen.Color = TEasyColor(GeneralColors.MarginColor);
    Edit.Margin().SetPen(pen);
    if (s.HighlightFocused && GeneralColors.FocusedColor != ColorNone) {
        Edit.LineDivider().SetOptions({ldHighlightCurrentLine});
        Edit.LineDivider().SetBrush({TEasyColor(GeneralColors.FocusedColor), false});
    } else {
        Edit.LineDivider().SetOptions({});
    }
    Edit.SetWordWrap(s.WordWrap);
}

// The status bar's document panes follow the editor: caret position, modified mark and
// encoding at once, the size a moment after the typing stops (it counts every line).
void SetUpStatusBar(TLarkwell& Window, TEasyEdit& Edit) {
    TShellStatusBar* bar = Window.StatusBar();
    auto* sizeTimer = new QTimer(bar);
    sizeTimer->setSingleShot(true);
    sizeTimer->setInterval(200);
    QObject::connect(sizeTimer, &QTimer::timeout, bar, [&Edit] {
        const TEasyStrings& lines = Edit.Lines();
        const int breakSize = lines.LineBreak() == lbCRLF ? 2 : 1;
        qint64 size = 0;
        for (int i = 0; i < lines.Count(); ++i)
            size += lines.Get(i).size() + (i + 1 < lines.Count() ? breakSize : 0);
        SetStatusSize(size);
    });
    const auto showPosition = [&Edit] {
        const QPoint p = Edit.CurrentPosition();
        SetStatusPosition(p.x() + 1, p.y() + 1);
    };
    Edit.OnSourceChanged = [showPosition, sizeTimer](TCustomEasyEdit* Sender,
                                                     TEasyEditSourceStates State) {
        if (State.Contains(csPositionChanged))
            showPosition();
        if (State.Contains(csModifiedChanged) || State.Contains(csEdit))
            SetStatusModified(Sender->Modified());
        if (State.Contains(csEdit) || State.Contains(csCountChanged))
            sizeTimer->start();
    };
    showPosition();
    SetStatusModified(Edit.Modified());
    SetStatusEncoding(Edit.Lines().Encoding());
    sizeTimer->start();
}
} // namespace

int main(int argc, char* argv[]) {
    // With CORVEL_STARTUP_REPORT set, the program writes there how long its start took (from
    // here: the settings, the first document's highlighter, the window) and ends once shown.
    QElapsedTimer startClock;
    startClock.start();
    // A save past the file size limit must fail and keep the old file, not end the program.
    IgnoreFileSizeSignal();
    // Test hook: with CORVEL_DUMP_TEXT_ON_EXIT set, the editor's text is written there at the
    // end, and SIGTERM ends the program that way (blocked here, before any thread starts, and
    // read by the event loop).
    const QString dump = qEnvironmentVariable("CORVEL_DUMP_TEXT_ON_EXIT");
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (!dump.isEmpty())
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
    QApplication app(argc, argv);
    std::unique_ptr<QSocketNotifier> termNotifier;
    if (!dump.isEmpty()) {
        termNotifier = std::make_unique<QSocketNotifier>(signalfd(-1, &term, SFD_CLOEXEC),
                                                         QSocketNotifier::Read);
        QObject::connect(termNotifier.get(), &QSocketNotifier::activated, &app,
                         &QCoreApplication::quit);
    }
    QApplication::setApplicationName(QStringLiteral("Corvel PHP"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere Works"));
    InstallMessageBoxes();

    // One program per user: a later start hands its documents to the running one and ends.
    const QStringList params = app.arguments().mid(1);
    const TStartupSwitches switches = ParseCommandLineSwitches(params);
    const QStringList documents = DocumentParameters(params, QDir::currentPath());
    TSingleInstance instance;
    if (instance.Start(documents) == TSingleInstance::irForwarded)
        return 0;

    ReadProductLinks();
    PortableMode = DetectPortableMode();
    if (!InitAppFolders(switches.LogLibrary, switches.FtpLog))
        QMessageBox::warning(nullptr, AppTitle,
                             QStringLiteral("The settings folder \"%1\" could not be made.")
                                 .arg(UserSettingsFolder()));
    // Crashes and freezes leave their reports in the logs folder: the watchdog's limit is
    // 90 s, 60 s with "-checkfreezes", and "-nocheckfreezes" turns it off.
    InstallCrashReporter(LogsFolder());
    TFreezeWatchdog watchdog;
    if (switches.CheckFreezes != 0)
        watchdog.Start(switches.CheckFreezes == 1 ? 60 : 90,
                       LogsFolder() + QStringLiteral("freeze.log"));

    // Settings the window needs before it exists, then the main window, which reads the rest.
    SettingsFileFolder = SettingsFolder();
    // Imported settings waiting in "settings.dat": this run moves them into the per-user store.
    if (!PortableMode && QFileInfo(SettingsFilePath()).isFile() && TakeEditorExportMode()) {
        TLarkwell::ImportRun = true;
        ForceSettingsFile = true;
    }
    ReadStartupSettings();
    // The data module (highlighters, dialogs, the clipboard watch) before the window.
    auto dataMain = std::make_unique<TDataMain>();
    TLarkwell window;
    const qint64 settingsDone = startClock.elapsed();
    qint64 highlighterTime = 0;
    auto* edit = new TEasyEdit(&window);
    edit->SetScrollBars(ssBoth);
    edit->LineNumbers().SetVisible(true);
    edit->LineNumbers().SetStartFrom(1);
    // Numbers right-aligned inside the gutter, the gutter as wide as they need.
    edit->LineNumbers().SetOptions({lnPaintOnGutter});
    edit->LineNumbers().SetAlignment(lnRight);
    edit->Gutter().SetIndent(4);
    edit->SetWantTabs(true);
    ApplyEditorSettings(*edit);
    window.setCentralWidget(edit);
    // Clicked links follow the program's one rule: web and mail addresses open at once,
    // anything else (a local file, an FTP site) only after the user agreed.
    edit->OnUrlJump = [&window](TCustomEasyEdit*, const QString& Url, bool& Handled) {
        OpenLinkAddress(Url, &window);
        Handled = true;
    };
    // The editor's key maps leave Ctrl+C, Ctrl+X and Ctrl+V to the program's commands (they
    // keep Ctrl+Ins, Shift+Del and Shift+Ins); until the command table exists they are bound here.
    const struct {
        QKeySequence::StandardKey Key;
        void (TCustomEasyEdit::*Run)();
    } clipboardKeys[] = {{QKeySequence::Copy, &TCustomEasyEdit::CopyToClipboard},
                         {QKeySequence::Cut, &TCustomEasyEdit::CutToClipboard},
                         {QKeySequence::Paste, &TCustomEasyEdit::PasteFromClipboard}};
    for (const auto& k : clipboardKeys) {
        auto* action = new QAction(&window);
        action->setShortcut(k.Key);
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, edit,
                         [edit, run = k.Run] { (edit->*run)(); });
        edit->addAction(action);
    }

    // Until the document windows exist the one editor shows the first document opened; later
    // ones are named in the status bar instead of replacing what is shown.
    window.OnOpenFile = [&window, edit, &highlighterTime](const QString& File) {
        if (!edit->EditSource()->FileName().isEmpty() || edit->Modified()) {
            SetStatusText(QStringLiteral("Not opened: one document at a time until the document "
                                         "windows exist: ") +
                              File,
                          true);
            return;
        }
        QElapsedTimer t;
        t.start();
        OpenInEditor(window, *edit, File);
        highlighterTime += t.elapsed();
    };
    window.OnDocumentNames = [edit] {
        const QString name = edit->EditSource()->FileName();
        return QStringList{name.isEmpty() ? QStringLiteral("*Untitled") : name};
    };
    window.OnActiveDocumentIndex = [] { return 0; };
    // Until the shell's menus exist, a View menu switches word wrap and the minimap.
    QMenu* view = window.menuBar()->addMenu(QStringLiteral("&View"));
    QAction* wrap = view->addAction(QStringLiteral("&Word Wrap"));
    wrap->setCheckable(true);
    wrap->setChecked(AppSettings.WordWrap);
    QObject::connect(wrap, &QAction::toggled, edit, [edit](bool On) {
        AppSettings.WordWrap = On;
        edit->SetWordWrap(On);
    });
    QAction* minimap = view->addAction(QStringLiteral("&Minimap"));
    minimap->setCheckable(true);
    QObject::connect(minimap, &QAction::toggled, edit, [edit](bool On) {
        AppSettings.MiniMap = On;
        TEasyEditorOptions2 o = edit->Options2();
        if (On)
            o.Include(eoMinimap);
        else
            o.Exclude(eoMinimap);
        edit->SetOptions2(o);
    });
    minimap->setChecked(AppSettings.MiniMap);
    // Keyboard macros: the store keeps them in the per-user settings folder; until the command
    // table exists a Macro menu records, plays and saves them.
    MacrosStore().SetSettingsFolder(UserSettingsFolder());
    AddMacroMenu(window, *edit);
    // Until the shell's command table exists, a File menu prints the editor: the preview window,
    // the print dialog and a PDF file. The print settings every editor shares are kept in the
    // per-user settings folder.
    {
        SetEasySettingsFileName(UserSettingsFolder() + QLatin1String(EasySettingsFileBaseName));
        auto* file = new QMenu(QStringLiteral("&File"), &window);
        window.menuBar()->insertMenu(window.menuBar()->actions().value(0), file);
        QAction* preview = file->addAction(QStringLiteral("Print Pre&view..."));
        QObject::connect(preview, &QAction::triggered, edit, [edit, &window] {
            TPrintPreviewWindow w(edit, &window);
            w.exec();
        });
        QAction* print = file->addAction(QStringLiteral("&Print..."));
        print->setShortcut(QKeySequence::Print);
        QObject::connect(print, &QAction::triggered, edit,
                         [edit, &window] { PrintEditor(edit, &window); });
        QAction* pdf = file->addAction(QStringLiteral("Print to P&DF..."));
        QObject::connect(pdf, &QAction::triggered, edit,
                         [edit, &window] { PrintEditorToPdf(edit, &window); });
        file->addSeparator();
        QAction* exit = file->addAction(QStringLiteral("E&xit"));
        exit->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
        QObject::connect(exit, &QAction::triggered, &window, &QWidget::close);
    }
    // Until the command table exists, an Edit menu holds the copy with highlighting: the stream
    // selection as plain text, RTF and HTML at once.
    auto* editMenu = new QMenu(QStringLiteral("&Edit"), &window);
    window.menuBar()->insertMenu(view->menuAction(), editMenu);
    QAction* copyHighlighted = editMenu->addAction(QStringLiteral("Copy with &Highlighting"));
    copyHighlighted->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QObject::connect(copyHighlighted, &QAction::triggered, edit,
                     [edit] { edit->CopyWithHighlighting(); });
    // Until the shell's search dialogs exist, stand-ins on a Search menu.
    InstallSearchDialogs(window, *edit);
    SetUpCompletion(*edit, window);
    SetUpStatusBar(window, *edit);
    window.SetStartDocuments(documents);
    // Hand-overs from later starts queue in the window; it takes them once it is shown.
    instance.OnDocumentsReceived = [&window](const QStringList& Documents) {
        window.QueueDocuments(Documents);
    };
    const QString startupReport = qEnvironmentVariable("CORVEL_STARTUP_REPORT");
    window.OnFirstShown = [&] {
        instance.Listen();
        if (startupReport.isEmpty())
            return;
        const qint64 total = startClock.elapsed();
        QFile report(startupReport);
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.write(QStringLiteral("settings=%1\nhighlighters=%2\nwindow=%3\ntotal=%4\n")
                             .arg(settingsDone)
                             .arg(highlighterTime)
                             .arg(total - settingsDone - highlighterTime)
                             .arg(total)
                             .toLatin1());
        QTimer::singleShot(0, &window, &QWidget::close);
    };
    window.show();
    edit->setFocus();
    const int result = app.exec();
    // The text as it stands at the end, for tests that drive the program by its keyboard
    // (saving by keyboard comes with the document windows).
    if (!dump.isEmpty()) {
        QFile out(dump);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(edit->Lines().ToStringList().join(u'\n').toUtf8());
    }
    edit->SetParser(nullptr);
    FreeMacrosStore();
    return result;
}
