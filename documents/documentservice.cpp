#include "documents/documentservice.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "platform/docksite.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QFileInfo>

bool FlagTabsChanged = false;

namespace {
int UntitledCounter = 0;

QString PanelHint(const TChildForm* Form) {
    QString hint = Form->FName.startsWith(QLatin1Char('*')) ? Form->Caption() : Form->FName;
    hint.replace(QLatin1Char('|'), QLatin1Char('/'));
    return hint;
}

QString PanelCaption(const TChildForm* Form) {
    QString caption = DocumentDisplayName(Form->Caption());
    if (Form->Editor()->Modified())
        caption += QStringLiteral(" *");
    return caption;
}

// The first tab group of the document area: from the space zone down through first children
// while the zone is not a tab group.
TDockZone* FirstTabGroup(TDockSite* Site) {
    TDockZone* zone = Site->SpaceZone();
    while (zone && zone->Kind() != zkTabs && zone->ChildCount() > 0)
        zone = zone->Child(0);
    return zone;
}

// The tab of a document: its close asks the window, its entry activates it.
void AttachPanelHandlers(TDockPanel* Panel, TChildForm* Form) {
    Panel->OnCloseQuery = [Form](TDockPanel*, bool& CanClose) {
        CanClose = Form->FlagClosed || Form->FormCloseQuery();
    };
    Panel->OnClose = [Form](TDockPanel*) {
        Form->FlagTabClosing = true;
        Form->CloseForm();
    };
    Panel->OnEnter = [Form](TDockPanel*) {
        if (!Form->FlagClosed && ChildFormManager->ActiveChild() != Form) {
            Form->FormActivate();
            if (Form->NeedFocusToEditor())
                Form->Editor()->setFocus();
        }
    };
}
} // namespace

QString DocumentDisplayName(const QString& Caption) {
    if (Caption.startsWith(QLatin1String("FTP::"), Qt::CaseInsensitive))
        return Caption.mid(5);
    return QFileInfo(Caption).fileName();
}

TChildForm* CreateDocumentWindow(const QString& FileName, const QString& Caption,
                                 const QString& Text, const TEncodingPtr& Encoding, bool Modified,
                                 bool Background) {
    const bool background = Background && ChildFormManager->ActiveChild();
    auto* form = new TChildForm();
    form->FName = FileName;
    form->TextEncoding = Encoding ? Encoding : EncodingFromCode(AppSettings.DefaultEncoding);
    const QFileInfo info(FileName);
    if (!FileName.startsWith(QLatin1Char('*')) && info.exists())
        form->FAge = info.lastModified().toSecsSinceEpoch();
    if (!Caption.isEmpty()) {
        form->SetCaption(Caption);
    } else {
        const QString suffix = QFileInfo(FileName).suffix();
        form->SetCaption(QStringLiteral("Untitled") + QString::number(++UntitledCounter) +
                         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    }
    form->FlagNotYetActuallyVisible = background;
    if (!Text.isEmpty()) {
        int longest = 0;
        int run = 0;
        for (QChar c : Text) {
            if (c == u'\r' || c == u'\n')
                run = 0;
            else
                longest = std::max(longest, ++run);
        }
        if (longest > HugeLineWordWrap)
            form->HugeDisableWordWrap = true;
        form->Editor()->Lines().SetText(Text);
        if (longest > HugeLineDynamicHighlighting) {
            form->HugeDisableDynamicHighlighting = true;
            form->RefreshEditor(false);
        }
    }
    if (Modified)
        form->Editor()->SetModified(true);
    form->FlagIsDirty = Modified;
    form->InitDocType(true);
    DockDocumentWindow(form, background);
    if (DataMain())
        DataMain()->RemoveFromClosedTabsList(FileName);
    if (!background)
        form->RefreshStatus();
    return form;
}

void DockDocumentWindow(TChildForm* Form, bool Background) {
    TLarkwell* main = TLarkwell::MainForm();
    TDockSite* site = main ? main->DockSite() : nullptr;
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
    AttachPanelHandlers(panel, Form);
    panel->SetClient(Form);
    TDockZone* zone = nullptr;
    TChildForm* active = ChildFormManager->ActiveChild();
    if (active && active->DockPanel() && active->DockPanel()->Zone())
        zone = active->DockPanel()->Zone()->Parent();
    if (!zone || zone->Kind() != zkTabs)
        zone = FirstTabGroup(site);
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

void UpdateDocumentCaption(TChildForm* Form, int Mode) {
    TDockPanel* panel = Form->DockPanel();
    if (!panel)
        return;
    switch (Mode) {
    case 0:
        panel->ClosePanel();
        break;
    case 2:
        panel->ShowPanel();
        break;
    default:
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            if (f != Form && f->EditSource() != Form->EditSource())
                continue;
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
    const QString identity = DocumentFileIdentity(FileName);
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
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
    return f ? f->FName : QString();
}

int GetActiveDocType() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->DocType : 0;
}

QStringList GetOpenFileNames() {
    QStringList names;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        const QString& n = ChildFormManager->GetChild(i)->FName;
        if (!n.startsWith(QLatin1Char('*')))
            names << n;
    }
    return names;
}

void RefreshAllEditors() {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        ChildFormManager->GetChild(i)->RefreshEditor(true);
}

TChildForm* DuplicateActiveDocument(int Mode) {
    TChildForm* active = ChildFormManager->ActiveChild();
    if (!active)
        return nullptr;
    auto* form = new TChildForm(nullptr, active);
    form->FName = active->FName;
    form->SetCaption(active->Caption());
    form->TextEncoding = active->TextEncoding;
    form->FAge = active->FAge;
    form->HugeDisableDynamicHighlighting = active->HugeDisableDynamicHighlighting;
    form->HugeDisableWordWrap = active->HugeDisableWordWrap;
    form->InitDocType(false);
    form->RefreshEditor(false);
    TLarkwell* main = TLarkwell::MainForm();
    TDockSite* site = main ? main->DockSite() : nullptr;
    DockDocumentWindow(form, false);
    if (site && Mode != 0 && form->DockPanel()) {
        TDockPanel* panel = form->DockPanel();
        site->UndockPanel(panel);
        site->DockPanel(panel, site->SpaceZone(), Mode == 1 ? dsRight : dsBottom);
        site->EqualiseChildren(site->SpaceZone());
        // The first view stays in view where it was.
        if (TDockPanel* first = active->DockPanel())
            first->ShowPanel();
        panel->ShowPanel();
        form->FormActivate();
    }
    UpdateDocumentCaption(form, 1);
    return form;
}

void DocumentLayoutChanged(TDockSite* Site) {
    if (!Site)
        return;
    ChildFormManager->OrderByTabOrder();
    // A document moved or closed may leave another one in front: the site's active panel is
    // the active document.
    TDockPanel* panel = Site->ActivePanel();
    auto* form = panel ? qobject_cast<TChildForm*>(panel->Client()) : nullptr;
    if (form && !form->FlagClosed && form != ChildFormManager->ActiveChild())
        form->FormActivate();
}
