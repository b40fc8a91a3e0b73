/*
 * Builds a tag dialog's request from the active editor and the settings, runs the dialog through
 * MarkupAuthoring() and carries its answer back into the document. ExecTagDialog is the whole
 * path: CallTagDialog fills the request and unpacks the answer, then ApplyTagDialogResult picks
 * the edit by the result code. TLarkwell::AssetsBrowseDir links one run to the next, as each
 * request reads it and an answer may replace it.
 */
#include "commands/tagdialogs.h"

#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/proclib.h"
#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

void AppendConfigPair(QString& Config, const QString& Name, const QString& Value) {
    Config += Name + u'=' + Value + u';';
}

TGetAppData TagDialogRequest(int Mode, const QString& Text) {
    TGetAppData data;
    if (TEasyEdit* e = GetActiveEditor()) {
        data.EditorSelText = e->GetSelText();
        data.EditorText = e->Lines().Text();
        data.EditorSelStart = e->SelStart();
        data.EditorSelLength = e->SelLength();
    }
    QString config;
    AppendConfigPair(config, QStringLiteral("HTMLSpec"),
                     ProgramFolder() + QStringLiteral("data/mldefs/") + GetDocumentDoctype() +
                         QStringLiteral(".ini"));
    AppendConfigPair(config, QStringLiteral("CSSSpec"),
                     ProgramFolder() + QStringLiteral("data/cssdefs/") + AppSettings.CSSSpec +
                         QStringLiteral(".ini"));
    AppendConfigPair(config, QStringLiteral("strURLHelp"), strURLHelp);
    AppendConfigPair(config, QStringLiteral("FOLDER_SETTINGS"), SettingsFolder());
    AppendConfigPair(config, QStringLiteral("loCSSRuleFormat"),
                     QString::number(AppSettings.RuleFormat));
    // Must come before the assignments below: ConfigString takes a copy of config and iData the
    // value of Mode, so a later change would not reach the dialog. Other modes pass through, so 3
    // gives iData 3 and no DoingReplace pair.
    if (Mode == 1) {
        AppendConfigPair(config, QStringLiteral("DoingReplace"), QStringLiteral("true"));
        Mode = 0;
    }
    data.ConfigString = config;
    data.sData = Text;
    data.iData = Mode;
    data.DocFileName = GetActiveFileName();
    data.CodeIndent = GetIndentString();
    data.DocIsXHTML = UseXhtmlSyntax();
    data.Language = AppSettings.InterfaceLanguage;
    int release = 0, build = 0;
    GetExeVersionParts(data.V1, data.V2, release, build);
    data.BrowsePath = TLarkwell::AssetsBrowseDir;
    return data;
}

int CallTagDialog(TTagDialog Dialog, int Mode, const QString& Text, TReceivedData& Received) {
    const TGetAppData data = TagDialogRequest(Mode, Text);
    TSetAppData answer;
    const int code = MarkupAuthoring().ShowTagDialog(Dialog, data, answer);
    Received.TextA = answer.TextBuffA;
    Received.TextB = answer.TextBuffB;
    Received.TextC = answer.TextBuffC;
    Received.CodeA = answer.CodeA;
    Received.CodeB = answer.CodeB;
    // Done whatever the result code, so a folder answered by a cancelled dialog is kept too; an
    // empty one leaves the old folder. Without a main window the static is set directly, and the
    // next TagDialogRequest still finds it.
    if (!answer.BrowseDir.isEmpty()) {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetAssetsBrowseDir(answer.BrowseDir);
        else
            TLarkwell::AssetsBrowseDir = answer.BrowseDir;
    }
    return code;
}

namespace {

// The whole text of the active editor replaced, as one undo step; the bookmarks go, as their
// lines do.
void ReplaceWholeText(const QString& Text) {
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return;
    ReplaceWholeEditorText(*e, Text);
    // Moves the selection start to the end of the selection the replacement left: start 0 and
    // length 120 give 120.
    e->SetSelStart(e->SelStart() + e->SelLength());
}

} // namespace

void RefreshInspectorAtCaret() {
    if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(cfInspector);
}

bool ApplyTagDialogResult(int Code, const TReceivedData& Received) {
    TMarkupAuthoring& tools = MarkupAuthoring();
    // The code decides which of the received texts are used and how. True means "not cancelled"
    // rather than "document changed": an unlisted code edits nothing and still returns true.
    switch (Code) {
    case tdrCancel:
        return false;
    case tdrInsert:
        tools.InsertMarkup(Received.TextA);
        break;
    case tdrSurround:
        tools.SurroundWithMarkup(Received.TextA, Received.TextB);
        break;
    case tdrNewDocument:
        NewDocument(Received.TextA, Received.TextB, Received.CodeA);
        break;
    case tdrReplaceText:
        ReplaceWholeText(Received.TextA);
        break;
    case tdrEditTag:
        tools.ApplyTagAttributes(Received.TextA, Received.TextB, true);
        // Refreshed after the edit, so that the Inspector is asked about the tag as it now stands.
        RefreshInspectorAtCaret();
        break;
    case tdrEditTagContent:
        tools.ApplyTagAttributesAndContent(Received.TextA, Received.TextB, Received.TextC);
        RefreshInspectorAtCaret();
        break;
    default:
        break;
    }
    return true;
}

bool ExecTagDialog(TTagDialog Dialog, int Mode, const QString& Text) {
    TReceivedData received;
    const int code = CallTagDialog(Dialog, Mode, Text, received);
    return ApplyTagDialogResult(code, received);
}
