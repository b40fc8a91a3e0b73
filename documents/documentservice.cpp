/*
 * Opens documents and keeps their windows, tabs and files in step. Opening trims the name, looks
 * for a window that already has the file, and otherwise reads it into an edit source from which
 * MakeDocumentWindow builds, docks and announces a window; new and restored documents join at that
 * same function. Reloads from disk or from a downloaded copy run through ReloadDocumentText, which
 * keeps the caret and view where it can. ChildFormManager's window list is the shared state nearly
 * everything here walks, and a name starting with '*' marks a document without a file. A window's
 * FName must be set before WatchDocumentFiles runs, since the watch list is built from those
 * names.
 */
#include "documents/documentservice.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentprompts.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "platform/docksite.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

// Raised when a tab is docked, and by UpdateDocumentCaption in each of its modes, so it can be set
// although the tab order is the same.
bool FlagTabsChanged = false;
// Runs for new windows and for duplicates, once name, caption, encoding and type are set but
// before the window has a tab.
std::function<void(TChildForm*)> OnDocumentWindowCreated;
std::function<void(const QString& RemoteName, bool Background)> OnOpenRemoteDocument;

namespace {
// The highest number given out or met so far. It is raised before use, so the first new document
// is Untitled1.
int UntitledCounter = 0;
// Recent entries collected while many files open at once.
std::unique_ptr<QStringList> PendingFiles;
// Made and dropped together with PendingFiles; AddRecent tests only that one and then uses both.
std::unique_ptr<QStringList> PendingFolders;

QString PanelHint(const TChildForm* Form) {
    // An untitled document's FName is just a mask such as "*.php", so its caption is shown
    // instead.
    QString hint = Form->FName.startsWith(QLatin1Char('*')) ? Form->Caption() : Form->FName;
    hint.replace(QLatin1Char('|'), QLatin1Char('/'));
    return hint;
}

QString PanelCaption(const TChildForm* Form) {
    QString caption = DocumentDisplayName(Form->Caption());
    // A modified "/www/a.php" shows as "a.php *". The mark is part of the tab's text only, so the
    // tab has to be captioned again when the modified state changes.
    if (Form->Editor()->Modified())
        caption += QStringLiteral(" *");
    return caption;
}

// The first tab group of the document area: from the space zone down through first children
// while the zone is not a tab group.
TDockZone* FirstTabGroup(TDockSite* Site) {
    TDockZone* zone = Site->SpaceZone();
    // The walk also ends at a zone without children, so the result can be null or a zone that is
    // no tab group.
    while (zone && zone->Kind() != zkTabs && zone->ChildCount() > 0)
        zone = zone->Child(0);
    return zone;
}

// The tab of a document: its close asks the window, its entry activates it.
void AttachPanelHandlers(TDockPanel* Panel, TChildForm* Form) {
    // The handlers hold a plain pointer to the form, which must therefore live as long as they can
    // be called. A form already closed is let go without putting the save question a second time.
    Panel->OnCloseQuery = [Form](TDockPanel*, bool& CanClose) {
        CanClose = Form->FlagClosed || Form->FormCloseQuery();
    };
    Panel->OnClose = [Form](TDockPanel*) {
        // Set before the call, so the flag already stands while CloseForm runs.
        Form->FlagTabClosing = true;
        Form->CloseForm();
    };
    Panel->OnEnter = [Form](TDockPanel*) {
        // The window that is already active is not activated again, and one that is closing is not
        // brought back by its own tab.
        if (!Form->FlagClosed && ChildFormManager->ActiveChild() != Form) {
            Form->FormActivate();
            // With no window active (a question box has just gone, the main window not yet
            // given back) the editor is where the keyboard lands once it is.
            if (Form->NeedFocusToEditor() || !QApplication::activeWindow())
                Form->Editor()->setFocus();
        }
    };
}
} // namespace

// A remote name loses its first five characters and keeps its path; other captions are cut to the
// last path part, so "/www/a.php" gives "a.php" and "Untitled1.php" stays as it is.
QString DocumentDisplayName(const QString& Caption) {
    if (IsRemoteDocumentName(Caption))
        return Caption.mid(5);
    return QFileInfo(Caption).fileName();
}

namespace {
const QString LongLineMessage =
    QStringLiteral("Word wrap was turned off for this file because it contains a very long line.");
const QString LongFileMessage =
    QStringLiteral("Block keywords are not matched in this file: it has more than %1 lines.");

// The longest run of characters without a line break.
int LongestLine(const TEasyStrings& Lines) {
    int longest = 0;
    for (int i = 0; i < Lines.Count(); ++i)
        longest = std::max(longest, Lines.GetLength(i));
    return longest;
}

// Measures a text before it is in an editor. Both CR and LF set the run back to 0, so a CRLF pair
// needs no care of its own: "ab\r\ncde" counts 1, 2, 0, 0, 1, 2, 3 and gives 3.
int LongestLine(QStringView Text) {
    int longest = 0;
    int run = 0;
    for (QChar c : Text) {
        run = (c == u'\r' || c == u'\n') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// A navigate-back mark at the caret of an editor.
void MarkCaret(TCustomEasyEdit* Editor) {
    if (!Editor)
        return;
    const QPoint c = Editor->CurrentPosition();
    // The line goes before the column here, the other way round from the point that holds them. A
    // null editor is accepted above, so callers need not test for an active document.
    Editor->EditSource()->PlaceNavigateBackMark(c.y(), c.x(), c, true);
}

// Every new document window except a duplicate is made here, whether its text was read, restored
// or typed in. The steps depend on each other: name and encoding come first, then the limits for
// long lines, the type, the hooks, the tab, and last the status bar and the open signal.
TChildForm* MakeDocumentWindow(const QString& FileName, const QString& Caption,
                               std::shared_ptr<TEasyEditSource> Source,
                               const TEncodingPtr& Encoding, bool Modified, bool Background) {
    // Taken before the new form exists, because docking it may make it the active one; the caret
    // mark belongs to the document the user is leaving.
    TChildForm* active = ChildFormManager->ActiveChild();
    TCustomEasyEdit* activeEditor = active ? active->Editor() : nullptr;
    MarkCaret(activeEditor);
    // The first document is always shown.
    const bool background = Background && active;
    auto* form = new TChildForm(nullptr, nullptr, std::move(Source));
    form->FName = FileName;
    // Without a given encoding the default setting's is used. The window and its lines each hold
    // the encoding, so both are set to the same one.
    form->TextEncoding = Encoding ? Encoding : EncodingFromCode(AppSettings.DefaultEncoding);
    form->Editor()->Lines().SetEncoding(form->TextEncoding);
    if (!FileName.startsWith(QLatin1Char('*'))) {
        // Later looks at the disk compare with this age. A name with no file behind it gets 0, so
        // a file that turns up there afterwards counts as changed.
        form->FAge = TChildForm::FileAgeOf(FileName);
    } else {
        // A new document's line breaks are the setting's; a file keeps its own.
        const int format = AppSettings.TextFormat;
        // 0 gives CRLF, 2 gives CR, and any other value gives LF.
        form->Editor()->Lines().SetLineBreak(format == 0 ? lbCRLF : format == 2 ? lbCR : lbLF);
    }
    if (!Caption.isEmpty()) {
        form->SetCaption(Caption);
        // A restored untitled document keeps its number; new ones count on past it.
        static const QRegularExpression untitled(QStringLiteral("^Untitled(\\d+)(\\.|$)"));
        // With the counter at 3, a restored "Untitled7.php" raises it to 7 and the next new
        // document becomes Untitled8.
        if (const QRegularExpressionMatch m = untitled.match(Caption); m.hasMatch())
            UntitledCounter = std::max(UntitledCounter, m.captured(1).toInt());
    } else {
        const QString suffix = QFileInfo(FileName).suffix();
        // The extension comes from the mask: "*.php" gives "Untitled1.php", while a mask with
        // nothing after the dot gives plain "Untitled1".
        form->SetCaption(QStringLiteral("Untitled") + QString::number(++UntitledCounter) +
                         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    }
    form->FlagNotYetActuallyVisible = background;
    // Measured once for both limits below. Word wrap is switched off before the window is docked,
    // so a huge line is not laid out wrapped when it is first shown.
    const int longest = LongestLine(form->Editor()->Lines());
    bool wrapOff = false;
    if (longest > HugeLineWordWrap) {
        form->HugeDisableWordWrap = wrapOff = true;
        form->Editor()->SetWordWrap(false);
    }
    if (Modified)
        form->Editor()->SetModified(true);
    form->FlagIsDirty = Modified;
    if (longest > HugeLineDynamicHighlighting) {
        form->HugeDisableDynamicHighlighting = true;
        form->RefreshEditor(false);
    }
    // Told only if the user has word wrap on, and only for a document in front: the status bar
    // speaks of the document in view.
    if (wrapOff && AppSettings.WordWrap && !background)
        SetStatusText(LongLineMessage, true);
    // The keyword pairs of a text this long are not looked for: the person is told, rather
    // than left to wonder why an "endif" is no longer coloured.
    if (!background && AppSettings.HighlightTokens &&
        form->Editor()->LineCount() > TCustomEasyEdit::BlockMatchMaxLines)
        SetStatusText(LongFileMessage.arg(QLocale().toString(TCustomEasyEdit::BlockMatchMaxLines)),
                      true);
    form->InitDocType(true);
    if (OnDocumentWindowCreated)
        OnDocumentWindowCreated(form);
    // Where the user left the file: after the program's hooks, which give the window its
    // preview and with it the preview file box the memory may choose an entry of.
    form->LoadSettings();
    // The list of watched files is made from the open windows' names, so it is brought up to date
    // once this window is complete.
    DockDocumentWindow(form, background);
    WatchDocumentFiles();
    // The counterpart of FormCloseQuery, which puts a closing document on that list: once open
    // again, the file is no longer a closed tab.
    if (DataMain())
        DataMain()->RemoveFromClosedTabsList(FileName);
    // A background document must leave the status bar to the one still in view.
    if (!background) {
        SetStatusModified(Modified);
        SetStatusSize(DocumentByteSize(form->Editor()->Lines(), form->TextEncoding));
        SetStatusEncoding(form->TextEncoding);
    }
    // Clears the marks that setting up the window may have left in this source, so it has to come
    // before the new mark below.
    form->EditSource()->ResetNavigateBackMarks();
    // Only tells whether there was a document to come from. If so, the new caret is marked as
    // well, to match the mark left in the old editor at the start.
    if (activeEditor)
        MarkCaret(form->Editor());
    if (ChildFormHooks().DocumentSignal)
        ChildFormHooks().DocumentSignal(form, QStringLiteral("document_open"));
    return form;
}
} // namespace

std::unique_ptr<TEasyEditSource> NewDocumentSource() {
    auto source = std::make_unique<TEasyEditSource>();
    // A copy, so the change counts only once SetOptions hands it back. SmartTabs and srUseTab
    // exclude each other: with the setting on, srUseTab is taken out. The other options keep their
    // defaults.
    TEasySourceOptions options = source->Options();
    if (AppSettings.SmartTabs)
        options.Exclude(srUseTab);
    else
        options.Include(srUseTab);
    source->SetOptions(options);
    return source;
}

TChildForm* CreateDocumentWindow(const QString& FileName, const QString& Caption,
                                 const QString& Text, const TEncodingPtr& Encoding, bool Modified,
                                 bool Background) {
    std::shared_ptr<TEasyEditSource> source = NewDocumentSource();
    if (!Text.isEmpty()) {
        // Texts come as the document reader gives them, a line break added after the file's
        // last line: the lines take it, and saving adds none, so the file comes back as it was.
        source->Strings().SetText(Text);
        source->Strings().SetFinalLineBreak(false);
    }
    return MakeDocumentWindow(FileName, Caption, std::move(source), Encoding, Modified, Background);
}

TChildForm* CreateLoadedDocumentWindow(const QString& FileName, const QString& Caption,
                                       std::shared_ptr<TEasyEditSource> Source, bool Modified,
                                       bool Background) {
    // Read before the call, not inside it: C++ leaves the order of arguments open, and once Source
    // has been moved from it would be null.
    const TEncodingPtr encoding = Source->Strings().Encoding();
    return MakeDocumentWindow(FileName, Caption, std::move(Source), encoding, Modified, Background);
}

void DockDocumentWindow(TChildForm* Form, bool Background) {
    TLarkwell* main = TLarkwell::MainForm();
    TDockSite* site = main ? main->DockSite() : nullptr;
    // Without a dock site the form stands as a window of its own. It gets no panel, and a
    // background form is not shown at all.
    if (!site) {
        if (!Background)
            Form->show();
        return;
    }
    auto* panel = new TDockPanel();
    panel->SetCaption(PanelCaption(Form));
    panel->SetHint(PanelHint(Form));
    panel->SetClientKind(dkDocument);
    panel->SetCloseButton(AppSettings.ShowTabClose);
    // The handlers are in place before the panel is docked, so an event raised by the docking
    // itself already reaches the form.
    AttachPanelHandlers(panel, Form);
    panel->SetClient(Form);
    TDockZone* zone = nullptr;
    // The new tab joins the group that holds the active document. If that document has no panel,
    // or its panel's parent zone is not a tab group, the first tab group of the site is taken.
    TChildForm* active = ChildFormManager->ActiveChild();
    if (active && active->DockPanel() && active->DockPanel()->Zone())
        zone = active->DockPanel()->Zone()->Parent();
    if (!zone || zone->Kind() != zkTabs)
        zone = FirstTabGroup(site);
    // Noted before docking, which may put the new panel in front; a background document needs it
    // to bring the old tab back.
    TDockPanel* shown = active ? active->DockPanel() : nullptr;
    site->DockPanel(panel, zone, dsClient, -1);
    Form->show();
    // A document opened in the background leaves the tab that was in view.
    if (Background && shown && shown != panel)
        shown->ShowPanel();
    if (!Background) {
        panel->ShowPanel();
        Form->FormShow();
    }
    FlagTabsChanged = true;
}

// Despite its name it does three things by Mode: 0 closes the tab, 2 brings it to the front, and
// any other value rewrites caption and hint. Modes 0 and 2 leave the caption alone. A form without
// a panel is passed over.
void UpdateDocumentCaption(TChildForm* Form, int Mode) {
    TDockPanel* panel = Form->DockPanel();
    if (!panel)
        return;
    switch (Mode) {
    case 0:
        panel->ClosePanel();
        break;
    case 2:
        // Shown means in front and active, as a click on its tab makes it.
        panel->ShowPanel();
        if (TDockSite* site = panel->Site())
            site->SetActivePanel(panel);
        break;
    default:
        // The views share one document, so a change of name or modified state has to show on the
        // tab of each, not just on the one that caused it.
        for (TChildForm* f : Form->DocumentViews()) {
            if (TDockPanel* p = f->DockPanel()) {
                p->SetCaption(PanelCaption(Form));
                p->SetHint(PanelHint(Form));
            }
        }
        break;
    }
    FlagTabsChanged = true;
}

TChildForm* FindDocumentByFileName(const QString& FileName) {
    TChildForm* found = nullptr;
    // Comparing identities as well as names lets two spellings of one file find the same window.
    // It is worked out once, outside the loop.
    const QString identity = DocumentFileIdentity(FileName);
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        // The search goes on after a match, so with several views of a file the last in the
        // manager's order is returned.
        if (f->FName == FileName || DocumentFileIdentity(f->FName) == identity)
            found = f;
    }
    return found;
}

bool IsFileOpen(const QString& FileName) {
    return FindDocumentByFileName(FileName.trimmed()) != nullptr;
}

QString GetActiveFileName() {
    TChildForm* f = ChildFormManager->ActiveChild();
    // Empty when no document is active; an untitled document gives its mask, such as "*.php".
    return f ? f->FName : QString();
}

QString MakeRelativeToActiveDocument(const QString& Path) {
    return RelativeUrlPath(GetActiveFileName(), Path).replace(u'\\', u'/');
}

int GetActiveDocType() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->DocType : 0;
}

QStringList GetOpenFileNames() {
    QStringList names;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        const QString& n = ChildFormManager->GetChild(i)->FName;
        // Untitled documents are left out, remote names stay in. A file open in two views is
        // listed twice.
        if (!n.startsWith(QLatin1Char('*')))
            names << n;
    }
    return names;
}

void RefreshAllEditors() {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        ChildFormManager->GetChild(i)->RefreshEditor(true);
}

// Makes a second window from the active one. Mode 0 leaves it as a tab in the usual place, 1 puts
// it to the right and any other value below. Null is returned when no document is active.
TChildForm* DuplicateActiveDocument(int Mode) {
    TChildForm* active = ChildFormManager->ActiveChild();
    if (!active)
        return nullptr;
    auto* form = new TChildForm(nullptr, active);
    // What belongs to the window is copied field by field, so a new field of that kind must be
    // added here too.
    form->FName = active->FName;
    form->SetCaption(active->Caption());
    form->TextEncoding = active->TextEncoding;
    // Copied, not read anew: a change on disk that the first window has not looked at yet must
    // still be noticed from this one.
    form->FAge = active->FAge;
    form->HugeDisableDynamicHighlighting = active->HugeDisableDynamicHighlighting;
    form->HugeDisableWordWrap = active->HugeDisableWordWrap;
    form->InitDocType(false);
    form->RefreshEditor(false);
    if (OnDocumentWindowCreated)
        OnDocumentWindowCreated(form);
    TLarkwell* main = TLarkwell::MainForm();
    TDockSite* site = main ? main->DockSite() : nullptr;
    DockDocumentWindow(form, false);
    // The window is first docked as an ordinary tab, which gives it its panel and handlers, and
    // only then moved beside or below the document area.
    if (site && Mode != 0 && form->DockPanel()) {
        TDockPanel* panel = form->DockPanel();
        site->UndockPanel(panel);
        site->DockPanel(panel, site->SpaceZone(), Mode == 1 ? dsRight : dsBottom);
        site->EqualiseChildren(site->SpaceZone());
        // The first view stays in view where it was.
        if (TDockPanel* first = active->DockPanel())
            first->ShowPanel();
        // Shown after the first view, so the new one is in front at the end.
        panel->ShowPanel();
        form->FormActivate();
    }
    UpdateDocumentCaption(form, 1);
    return form;
}

void DocumentLayoutChanged(TDockSite* Site) {
    if (!Site)
        return;
    // Loops over the manager's windows, such as Close All, then follow the order of the tabs.
    ChildFormManager->OrderByTabOrder();
    // A document moved or closed may leave another one in front: the site's active panel is
    // the active document.
    TDockPanel* panel = Site->ActivePanel();
    auto* form = panel ? qobject_cast<TChildForm*>(panel->Client()) : nullptr;
    // The active panel may hold something other than a document, which the cast turns into null. A
    // closing window is not activated, nor is one that already is active.
    if (form && !form->FlagClosed && form != ChildFormManager->ActiveChild())
        form->FormActivate();
}

// ---- opening ------------------------------------------------------------------------------------

namespace {
// Blanks and control characters off both ends.
QString TrimFileName(const QString& Name) {
    qsizetype b = 0;
    qsizetype e = Name.size();
    // Everything up to the blank's code counts, tabs and line breaks included; blanks inside the
    // name stay. A name of blanks alone becomes empty, which OpenFile refuses.
    while (b < e && Name[b] <= u' ')
        ++b;
    while (e > b && Name[e - 1] <= u' ')
        --e;
    return Name.mid(b, e - b);
}

void AddRecent(const QString& FileName) {
    const QString folder = QFileInfo(FileName).absolutePath() + QLatin1Char('/');
    // While many files open, the entries are only collected; EndRecentListsUpdate hands them on.
    // The folder carries a closing slash, "/www/a.php" giving "/www/".
    if (PendingFiles) {
        PendingFiles->append(FileName);
        PendingFolders->append(folder);
        return;
    }
    Environment().AddRecentFile(FileName);
    Environment().AddRecentFolder(folder);
}
} // namespace

// Compares the bytes a save would write now, so another encoding or other line breaks count as a
// difference, and so do unsaved edits. When the file cannot be read or the text cannot be written
// out, the answer is true: the two are not known to be equal.
bool DocumentTextDiffersFromFile(TChildForm* Form) {
    QFile file(Form->FName);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // One byte more than the load limit is enough to tell a larger file from a text of exactly the
    // limit's size, without reading all of it.
    const QByteArray onDisk = file.read(qint64(MaxFileLoadSize()) + 1);
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    if (!Form->Editor()->Lines().SaveToStream(written))
        return true;
    return written.data() != onDisk;
}

// File is what is read, Name is what the user sees and the source is called; they differ for a
// remote document's downloaded copy. A failure is reported here, so callers only have to stop on
// null.
std::unique_ptr<TEasyEditSource> ReadDocumentSource(const QString& Name, const QString& File) {
    std::unique_ptr<TEasyEditSource> source = NewDocumentSource();
    try {
        source->LoadFromFile(File);
    } catch (const EProgramError& e) {
        ShowDocumentError(QStringLiteral("File %1 could not be opened.").arg(Name) +
                          QStringLiteral("\r\n\r\n") + e.Message());
        return nullptr;
    }
    source->SetFileName(Name);
    // Loading is no edit: the document starts out unmodified.
    source->SetModified(false);
    return source;
}

namespace {
// A window for Name holding the text of File (the file itself, or a downloaded copy of a remote
// document), with the encoding and line breaks File has.
bool OpenDocumentFrom(const QString& Name, const QString& File, bool Background) {
    std::shared_ptr<TEasyEditSource> source = ReadDocumentSource(Name, File);
    if (!source)
        return false;
    // Taken before the source is moved into the call, which leaves the pointer here null.
    const TEncodingPtr encoding = source->Strings().Encoding();
    MakeDocumentWindow(Name, Name, std::move(source), encoding, false, Background);
    AddRecent(Name);
    return true;
}
} // namespace

bool AskToRevert(TChildForm* Form) {
    // QString::arg fills only numbered places such as %1, so the %s is replaced by hand.
    return AskDocumentQuestion(
               QString(strWantRev)
                   .replace(QStringLiteral("%s"), DocumentDisplayName(Form->Caption())),
               QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// True means the document is in a window. False is no sure sign of failure: a remote document that
// still has to be fetched gives it too, as its window comes later.
bool OpenFile(const QString& FileName, bool Background) {
    const QString name = TrimFileName(FileName);
    if (name.isEmpty())
        return false;
    if (TChildForm* open = FindDocumentByFileName(name)) {
        if (IsRemoteDocumentName(name)) {
            // Its site is not asked again: Reload from FTP does that on purpose.
            UpdateDocumentCaption(open, 2);
            open->FormShow();
            return true;
        }
        // The question comes only when the texts differ. Answering No keeps the window's text and
        // goes on to show it. Background acts as the reload's Quiet, but a window that is not
        // reloaded comes to the front even for a background open.
        if (DocumentTextDiffersFromFile(open) && AskToRevert(open))
            return ReloadDocumentFromDisk(open, Background);
        UpdateDocumentCaption(open, 2);
        open->FormShow();
        return true;
    }
    if (IsRemoteDocumentName(name)) {
        if (!OnOpenRemoteDocument) {
            ShowDocumentError(QStringLiteral("File %1 could not be opened.\r\n\r\nRemote "
                                             "sites are not part of this build.")
                                  .arg(name));
            return false;
        }
        // The window opens when the download has arrived (OpenRemoteDocumentCopy).
        OnOpenRemoteDocument(name, Background);
        return false;
    }
    return OpenDocumentFrom(name, name, Background);
}

namespace {
bool ReloadDocumentFrom(TChildForm* Form, const QString& File, bool Quiet) {
    // The file is read completely before the window is touched, so a failed read leaves the old
    // text in place.
    const std::unique_ptr<TEasyEditSource> source = ReadDocumentSource(Form->FName, File);
    if (!source)
        return false;
    ReloadDocumentFromLines(Form, source->Strings(), Quiet);
    return true;
}
} // namespace

void ReloadDocumentFromLines(TChildForm* Form, const TEasyStrings& Loaded, bool Quiet) {
    // The file's own encoding (its byte-order mark included), line breaks and final break come
    // with its text: another program may have written it anew in another form. The encoding is
    // in place before the reload shows the status.
    TEasyStrings& lines = Form->Editor()->Lines();
    lines.SetEncoding(Loaded.Encoding());
    for (TChildForm* f : Form->DocumentViews())
        f->TextEncoding = Loaded.Encoding();
    // CRLF is only the separator for handing the lines over, whatever the file uses. The text goes
    // in by changed lines and counts as unmodified.
    ReloadDocumentText(Form, Loaded.ToStringList().join(QStringLiteral("\r\n")), false, true,
                       Quiet);
    // Set after the text has gone in, so the document ends with the file's own breaks and not with
    // the CRLFs it was handed over with.
    lines.SetLineBreak(Loaded.LineBreak());
    lines.SetFinalLineBreak(Loaded.FinalLineBreak());
    if (ChildFormManager->ActiveChild() == Form)
        SetStatusEncoding(Form->TextEncoding);
}

bool ReloadDocumentFromDisk(TChildForm* Form, bool Quiet) {
    return ReloadDocumentFrom(Form, Form->FName, Quiet);
}

// False means either that the user kept their edits or that the copy could not be read. The window
// keeps RemoteName in both branches; LocalCopy only supplies the text.
bool OpenRemoteDocumentCopy(const QString& RemoteName, const QString& LocalCopy, bool Background,
                            bool Quiet) {
    if (TChildForm* open = FindDocumentByFileName(RemoteName)) {
        // Opened (or edited) while the copy travelled: its edits are not thrown away unasked.
        if (open->Editor()->Modified() && !AskToRevert(open))
            return false;
        if (!ReloadDocumentFrom(open, LocalCopy, Quiet))
            return false;
        if (!Background) {
            UpdateDocumentCaption(open, 2);
            open->FormShow();
        }
        return true;
    }
    return OpenDocumentFrom(RemoteName, LocalCopy, Background);
}

TChildForm* NewDocument(const QString& FileMask, const QString& Text, bool Modified) {
    // The mask becomes the window's FName, whose leading '*' marks it untitled, and the empty
    // caption makes MakeDocumentWindow number it.
    return CreateDocumentWindow(FileMask, QString(), Text,
                                EncodingFromCode(AppSettings.DefaultEncoding), Modified, false);
}

namespace {

// Text with Hint put in as a comment where the document's language reads one: a PHP script
// below its opening tag, a page at its top. Other languages get no hint.
QString WithHintComment(const QString& Text, int Type, const QStringList& Hint) {
    if (Hint.isEmpty() || (Type != dtPHP && Type != dtHTML))
        return Text;
    // The template's own line breaks, so the text does not mix two kinds.
    const QString br =
        Text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString comment;
    if (Type == dtPHP) {
        for (const QString& line : Hint)
            comment += (line.isEmpty() ? QStringLiteral("//") : QStringLiteral("// ") + line) + br;
        // Matches only when the opening tag has its line to itself at the very start. "<?php\necho
        // 1;" gets the hint between the two lines, while "<?php echo 1;" does not match.
        static const QRegularExpression opening(QStringLiteral("^<\\?php[ \t]*(\r\n|\n|\r)"));
        const QRegularExpressionMatch m = opening.match(Text);
        if (m.hasMatch())
            return Text.left(m.capturedEnd()) + comment + Text.mid(m.capturedEnd());
        // With no such opening line the hint gets a PHP block of its own, closed again so the text
        // after it is read as before.
        return QStringLiteral("<?php") + br + comment + QStringLiteral("?>") + br + Text;
    }
    comment = QStringLiteral("<!--") + br;
    for (const QString& line : Hint)
        comment += (line.isEmpty() ? QString() : QStringLiteral("  ") + line) + br;
    return comment + QStringLiteral("-->") + br + Text;
}

} // namespace

TChildForm* NewDefaultDocument(const QStringList& Hint) {
    const QString ext = AppSettings.DocType.isEmpty() ? QStringLiteral("PHP") : AppSettings.DocType;
    const int type = GetDocTypeForFile(QStringLiteral("*.") + ext);
    QString templateFile = AppSettings.DefTemplate;
    // The setting's own template goes first; PHP and HTML have one to fall back on, other types
    // start without.
    if (templateFile.isEmpty()) {
        if (type == dtPHP)
            templateFile = TemplatesFolder() + QStringLiteral("PHP/Hello World.php");
        else if (type == dtHTML)
            templateFile = TemplatesFolder() + QStringLiteral("HTML/Default.htm");
    }
    QString text;
    if (!templateFile.isEmpty() && QFileInfo(templateFile).isFile()) {
        text = SafeLoadTextFile(templateFile);
        // An empty template stays empty: a break added to it would keep the HTML skeleton below
        // from stepping in.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
    }
    if (type == dtHTML && text.isEmpty())
        text = QStringLiteral("<!DOCTYPE HTML>\r\n\r\n<html>\r\n\r\n<head>\r\n  <title>Untitled"
                              "</title>\r\n</head>\r\n\r\n<body>\r\n\r\n</body>\r\n\r\n</html>");
    // The extension is put in lower case, so the default "PHP" makes "*.php" and a caption like
    // "Untitled1.php".
    return NewDocument(QStringLiteral("*.") + ext.toLower(), WithHintComment(text, type, Hint),
                       false);
}

TChildForm* NewDocumentFromTemplate(const QString& Ext) {
    QString relative;
    try {
        const TMemDataFile ini(ProgramFolder() + QStringLiteral("data/newdoc.ini"));
        // The section is named after the extension. A missing entry gives an empty path, and with
        // it an empty document.
        relative = ini.ReadString(Ext, QStringLiteral("Template"), QString());
    } catch (const EProgramError&) {
        // No template table: an empty document.
    }
    return NewDocumentFromTemplateFile(relative, Ext);
}

TChildForm* NewDocumentFromTemplateFile(const QString& Template, const QString& Ext) {
    QString text;
    const QString file = TemplatesFolder() + Template;
    // A template that is not there gives an empty document, not an error message.
    if (!Template.isEmpty() && QFileInfo(file).isFile())
        text = SafeLoadTextFile(file);
    return NewDocument(QStringLiteral("*.") + Ext, text, false);
}

void OpenFilesWithDialog() {
    TDataMain* data = DataMain();
    if (!data)
        return;
    QFileDialog* dialog = data->OpenDialog();
    dialog->setFileMode(QFileDialog::ExistingFiles);
    const int result = dialog->exec();
    // Done before the result is looked at, so the lists are hidden after Cancel as well.
    HideCompletionLists(dialog);
    if (result != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    // The dialog is kept by the data module, so it starts in this folder the next time.
    if (!files.isEmpty())
        dialog->setDirectory(QFileInfo(files.constFirst()).absolutePath());
    // The recent lists then take in all the files in one go at the end. A file that fails to open
    // does not stop the others.
    BeginRecentListsUpdate();
    for (const QString& f : files)
        OpenFile(f, false);
    EndRecentListsUpdate();
}

void BeginRecentListsUpdate() {
    // Calls are not counted: a second Begin joins the running collection, and the first End closes
    // it for both.
    if (!PendingFiles) {
        PendingFiles = std::make_unique<QStringList>();
        PendingFolders = std::make_unique<QStringList>();
    }
}

void EndRecentListsUpdate() {
    // An End without a Begin does nothing. The entries are handed over in the order the files were
    // opened, and from the reset on AddRecent writes directly again.
    if (PendingFiles) {
        for (const QString& f : std::as_const(*PendingFiles))
            Environment().AddRecentFile(f);
        for (const QString& f : std::as_const(*PendingFolders))
            Environment().AddRecentFolder(f);
    }
    PendingFiles.reset();
    PendingFolders.reset();
}

void HideCompletionLists(QWidget* Dialog) {
    // The name box's completion list outlives a dialog closed with Return while it was open.
    for (QCompleter* c : Dialog->findChildren<QCompleter*>())
        if (c->popup())
            c->popup()->hide();
}

// ---- reloading ----------------------------------------------------------------------------------

void ReplaceChangedLines(TCustomEasyEdit* Editor, const QString& Text) {
    QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Splitting "a\r\n" gives "a" and an empty piece, which is no line of the text.
    if (Text.endsWith(u'\r') || Text.endsWith(u'\n'))
        lines.removeLast();
    const TEasyStrings& current = Editor->Lines();
    TCustomEasyEditSource* doc = Editor->EditSource();
    // Columns of the editor's points count a tab as the room it takes.
    const auto lineEnd = [&](int Line) {
        return QPoint(doc->GetRelativeChar(Line, current.GetLength(Line)), Line);
    };
    const int n = current.Count();
    const int m = int(lines.size());
    int p = 0;
    while (p < n && p < m && current.GetStr(p) == lines[p])
        ++p;
    if (p == n && p == m)
        return;
    // The bounds keep the shared end from running into the shared start. For a, a becoming a, a,
    // a, p is 2 and n - p is 0, so s stays 0 although the last lines are equal.
    int s = 0;
    while (s < n - p && s < m - p && current.GetStr(n - 1 - s) == lines[m - 1 - s])
        ++s;
    QPoint from, to;
    QString insert;
    if (s == 0) {
        // Nothing is shared at the end, so there is no following line whose start could end the
        // selection. It runs from the end of the last shared line: for a becoming a, b it is
        // empty, at the end of a, and the text put in is a break and b.
        from = p > 0 ? lineEnd(p - 1) : QPoint(0, 0);
        to = n > 0 ? lineEnd(n - 1) : QPoint(0, 0);
        insert = lines.mid(p, m - p).join(QStringLiteral("\r\n"));
        if (p > 0)
            insert.prepend(QStringLiteral("\r\n"));
    } else {
        from = QPoint(0, p);
        to = QPoint(0, n - s);
        for (int i = p; i < m - s; ++i)
            insert += lines[i] + QStringLiteral("\r\n");
    }
    Editor->SetCurrentPosition(from);
    Editor->SetSelection(QRect(from, to), slStream);
    Editor->SetSelText(insert);
}

void ReloadDocumentText(TChildForm* Form, const QString& Text, bool Modified, bool ByLines,
                        bool Quiet) {
    TEasyEdit* e = Form->Editor();
    // Caret and scroll position are noted first, because putting the text in moves them.
    const QPoint caret = e->CurrentPosition();
    const int top = e->WindowLine();
    const int left = e->WindowChar();
    if (!Form->FName.startsWith(QLatin1Char('*')) && QFileInfo::exists(Form->FName))
        Form->FAge = TChildForm::FileAgeOf(Form->FName);
    const QString current = e->Lines().ToStringList().join(QStringLiteral("\r\n"));
    QString wanted = Text;
    // Just one closing break is taken off, as the joined lines on the other side have none:
    // "a\r\nb\r\n" is compared as "a\r\nb".
    if (wanted.endsWith(QLatin1String("\r\n")))
        wanted.chop(2);
    else if (wanted.endsWith(u'\n') || wanted.endsWith(u'\r'))
        wanted.chop(1);
    // An equal text is not put in again, so the document's content is left untouched; the modified
    // state and the status are still set below.
    if (current != wanted) {
        // Measured before the text goes in, so that a huge line is never wrapped.
        if (LongestLine(Text) > HugeLineWordWrap) {
            Form->HugeDisableWordWrap = true;
            e->SetWordWrap(false);
            if (!Quiet && AppSettings.WordWrap)
                SetStatusText(LongLineMessage, true);
        }
        if (ByLines)
            ReplaceChangedLines(e, Text);
        else
            e->Lines().SetText(Text);
    }
    if (Modified) {
        e->SetModified(true);
        Form->FlagIsDirty = true;
    } else {
        // The caption follows, because the tab's star has to go with the modified mark.
        e->SetModified(false);
        UpdateDocumentCaption(Form, 1);
    }
    // The caret returns only if its line still exists, and no further than the line's end: column
    // 20 on a line now 8 wide becomes 8. Widths count tabs as the room they take.
    if (caret.y() < e->Lines().Count()) {
        const int end =
            e->EditSource()->GetRelativeChar(caret.y(), e->Lines().GetLength(caret.y()));
        e->SetCurrentPosition(QPoint(std::min(caret.x(), end), caret.y()));
        if (top < e->Lines().Count()) {
            // The scroll position is set after the caret, since placing the caret may scroll the
            // view.
            e->SetWindowLine(top);
            e->SetWindowChar(left);
        }
    }
    // A quiet reload leaves the status bar, the actions and the window in front as they are.
    if (!Quiet) {
        SetStatusModified(e->Modified());
        SetStatusSize(DocumentByteSize(e->Lines(), Form->TextEncoding));
        Form->ManageActns(true);
        Form->FormShow();
    }
}

// Tries open files first, then captions of untitled documents, and last opens the file. Line
// counts from 1, and 0 or less only shows the document.
bool ShowDocumentAtPosition(const QString& FileName, int Line, int Column) {
    bool shown = false;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        if (SameDocumentFile(f->FName, FileName)) {
            // The loop does not stop here, so each view of the file is shown in turn and the last
            // one found ends up in front.
            UpdateDocumentCaption(f, 2);
            f->FormShow();
            shown = true;
        }
    }
    if (!shown && FileName.startsWith(u'*')) {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            // An untitled document can be asked for by '*' and its caption, as in
            // "*Untitled2.php"; its FName is only a mask, which several documents may share.
            if ((QLatin1Char('*') + f->Caption()).compare(FileName, Qt::CaseInsensitive) == 0) {
                UpdateDocumentCaption(f, 2);
                f->FormShow();
                shown = true;
            }
        }
    }
    if (!shown)
        shown = OpenFile(FileName, false);
    if (shown && Line > 0)
        if (TChildForm* f = ChildFormManager->ActiveChild()) {
            TEasyEdit* e = f->Editor();
            MarkCaret(e);
            e->SetCurrentPosition(QPoint(Column, Line - 1));
            MarkCaret(e);
            e->setFocus();
        }
    return shown;
}

// ---- watching files -----------------------------------------------------------------------------

namespace {
// The files of the open documents, watched: a change to the active document's file is looked
// at at once; the others are looked at when their documents are next activated (watchers miss
// some network file systems, so activation always looks too).
class TDocumentWatcher : public QObject {
public:
    TDocumentWatcher() {
        connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& Path) {
            // An atomic save by another program replaces the file: watch the new one.
            if (QFileInfo::exists(Path) && !FWatcher.files().contains(Path))
                FWatcher.addPath(Path);
            TChildForm* active = ChildFormManager->ActiveChild();
            if (active && SameDocumentFile(active->FName, Path))
                FCheck.start();
            // Sent for any watched file, whether or not its document is the active one.
            emit DocumentFileEvents().FileChanged(Path);
        });
        FCheck.setSingleShot(true);
        // Each further change starts the 200 ms anew, so a burst of writes leads to one look after
        // the last of them.
        FCheck.setInterval(200);
        connect(&FCheck, &QTimer::timeout, this, [] {
            // Asked again when the time is up, as another document may have become active
            // meanwhile.
            if (TChildForm* active = ChildFormManager->ActiveChild(); active && active->isVisible())
                active->OnActivateTimer();
        });
    }
    // Adds and removes only the differences, so files that stay open are watched without a gap. It
    // has to run again whenever a window is made or a document's name changes.
    void Sync() {
        QStringList wanted;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            const QString& n = ChildFormManager->GetChild(i)->FName;
            // The watcher cannot take a path that does not exist. A file first written by a save
            // is picked up because the save calls WatchDocumentFiles afterwards.
            if (!n.startsWith(QLatin1Char('*')) && !IsRemoteDocumentName(n) && QFileInfo::exists(n))
                wanted << QFileInfo(n).absoluteFilePath();
        }
        const QStringList watched = FWatcher.files();
        for (const QString& f : watched)
            if (!wanted.contains(f))
                FWatcher.removePath(f);
        for (const QString& f : std::as_const(wanted))
            if (!watched.contains(f))
                FWatcher.addPath(f);
    }

private:
    QFileSystemWatcher FWatcher;
    QTimer FCheck;
};

TDocumentWatcher& Watcher() {
    // Made at the first call and not at program start, since the watcher and its timer need a
    // running application.
    static TDocumentWatcher w;
    return w;
}
} // namespace

void WatchDocumentFiles() {
    Watcher().Sync();
}

TDocumentFileEvents& DocumentFileEvents() {
    static TDocumentFileEvents events;
    return events;
}
