/*
 * Records which actions ran as single bits in one process-wide state and hands that set out as
 * compressed text. The state pairs a sorted list of names still waiting to be counted with a byte
 * array of bits. Counting a name finds it in the list, sets the bit at its table position and
 * removes it from the list, so a repeat ends at the search. Building the text only reads the bits,
 * so it can be done repeatedly while counting goes on. A reset refills the list and clears the
 * bits together, because either one without the other would lose or misreport later counts.
 */
#include "foundation/stat_actions.h"

#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// The bit number of an action is its position here; the stored statistics depend on this order,
// so entries are only ever added at the end. Empty entries are retired bits that stay unset.
// clang-format off
const std::array<const char*, ActionStatCount> ActionTable = {
    // 0-9
    "ActFileNew", "ActFileNewHTML", "ActFileTemplates", "ActFileNewCSS", "ActFolderOpen",
    "ActFileNewPHP", "ActFileOpen", "ActFTPOpen", "ActFileSave", "ActFileSaveAs",
    // 10-19
    "ActFileSaveTemplate", "ActFTPSave", "ActFileSaveAll", "ActPublishToWeb", "ActCloseAll",
    "ActCloseAllOther", "ActFileDelete", "ActPrint", "ActPrintSetup", "ActPrintPrev",
    // 20-29
    "ActExit", "ActRedo", "ActUndo", "ActCut", "ActCopy", "ActCopySyn", "ActPaste",
    "ActSmartPaste", "ActExtClip", "ActSelectAll",
    // 30-39
    "ActDelete", "ActIndent", "ActUnindent", "ActDuplicateLine", "ActDeleteLine",
    "ActUpperCaseText", "ActLowerCaseText", "ActCapitalize", "ActToggleCase", "ActFind",
    // 40-49
    "ActFindNext", "ActFindPrev", "ActFindQNext", "ActFindQPrev", "ActReplace", "ActGoTo",
    "ActFindBrace", "ActFindInFiles", "ActReplaceInFiles", "ActBookmark",
    // 50-59
    "ActBookmarkNext", "ActBookmarkPrev", "ActBookmarkDel", "ActProjectNew", "ActProjectManage",
    "ActProjectPublish", "ActProjectUpload", "ActProjectUploadAll", "ActWindowReset",
    "ActWindowTileHorizontally",
    // 60-69
    "ActWindowTileVertically", "ActHelpTopics", "ActHelpCode", "ActWebSite", "ActOnlineSupport",
    "ActWebLinksEdit", "ActNewVersion", "ActAbout",
    "", // reserved
    "", // reserved
    // 70-79
    "ActSaveFileList", "ActLoadFileList", "ActToolbarSearch", "ActBraceSelectText", "ActBraceLeft",
    "ActBraceRight", "ActBlockComment", "ActLineComment", "ActNavigateBack", "ActNavigateForward",
    // 80-89
    "ActProjectEditCurrent", "ActProjectToDo", "ActManagePlugins", "ActProjectGoto", "ActClose",
    "ActCustomizeToolbarIcon", "ActUserTool1", "ActPluginEmmet__Emmet__Expand_Abbreviation",
    "ActPluginEmmet__Emmet__Match_Tag_Pair__Outward_",
    "ActPluginEmmet__Emmet__Match_Tag_Pair__Inward_",
    // 90-99
    "ActPluginEmmet__Emmet__Wrap_With_Abbrevation", "ActPluginEmmet__Emmet__Next_Edit_Point",
    "ActPluginEmmet__Emmet__Previous_Edit_Point", "ActPluginEmmet__Emmet__Select_Line",
    "ActPluginEmmet__Emmet__Merge_Lines", "ActPluginEmmet__Emmet__Toggle_Comment",
    "ActPluginEmmet__Emmet__Split_Join_Tag", "ActPluginEmmet__Emmet__Remove_Tag",
    "ActPluginEmmet__Emmet__Evaluate_Math_Expression",
    "ActPluginEmmet__Emmet__Increment_Number_by_1",
    // 100-109
    "ActPluginEmmet__Emmet__Decrement_Number_by_1",
    "ActPluginEmmet__Emmet__Increment_Number_by_0_1",
    "ActPluginEmmet__Emmet__Decrement_Number_by_0_1",
    "ActPluginEmmet__Emmet__Increment_Number_by_10",
    "ActPluginEmmet__Emmet__Decrement_Number_by_10", "ActPluginEmmet__Emmet__Select_Next_Item",
    "ActPluginEmmet__Emmet__Select_Previous_Item", "ActPluginEmmet__Emmet__Reflect_CSS_Value",
    "ActOpenURLMenu", "ActOpenURL",
    // 110-119
    "ActOpenURL2", "ActStopURL", "ActPreview", "ActPreviewFull", "ActPreviewIE",
    "ActPreviewFireFox", "ActPreviewChrome", "ActPreviewOpera", "ActSpellCheck", "ActSpellAddWord",
    // 120-129
    "ActWinExplore", "ActColToHex", "ActHTMLW3Valid", "ActTidyRun", "ActTidyConfig", "ActLayout",
    "ActSaveLayout", "ActFileExplorer", "ActInspector", "ActWinObjects",
    // 130-139
    "ActCodeExplorer", "ActSqlExplorer", "ActWinOutput", "ActLibrary", "ActDebugTools",
    "ActStatusBar", "ActHidePanels", "ActPreviewToolbar", "ActPreviewRulers", "ActPreviewSynch",
    // 140-149
    "ActPreviewTabs", "ActPreviousView", "ActNextView", "ActFileExplorerFocus", "ActLibraryFocus",
    "ActWordWrap", "ActURL", "ActAutoSpellCheck", "ActHiddenCharacters", "ActBlockSelect",
    // 150-159
    "ActCodeCollapse", "ActCodeCollapse2", "ActKeyboardShortcuts", "ActCustomizePopup",
    "ActCustomizeTabMenu", "ActLibEdit", "ActConfigureBrowsers", "ActPreferences",
    "ActExportSettings", "ActImportSettings",
    // 160-169
    "ActCseValidator", "ActUSBInstall", "ActMacroRun", "ActMacroRecord", "ActMacroSave",
    "ActMacroManager", "ActDiffCompare", "ActRefreshPreview", "ActGotoAnything",
    "ActActivateFolderOfCurrentFile",
    // 170-179
    "ActHTMLNewDoc", "ActHTMLLink", "ActHTMLImage", "ActHTMLLine", "ActHTMLList", "ActHTMLSSLink",
    "ActHTMLStyle", "ActHTMLTable", "ActHTMLCell", "ActHTMLRow",
    // 180-189
    "ActHTMLCellTd", "ActHTMLForm", "ActHTMLTextBox", "ActHTMLTextArea", "ActHTMLCheckBox",
    "ActHTMLRadioButt", "ActHTMLListBox", "ActHTMLButton", "ActHTMLFmImage", "ActHTMLHidden",
    // 190-199
    "ActHTMLFrameset", "ActHTMLFrame", "ActHTMLNoframes", "ActHTMLIFrame", "ActHTMLBase",
    "ActHTMLSpace", "ActHTMLBreak", "ActHTMLUserMetaVar", "ActHTMLSysMetaVar", "ActHTMLMetaRef",
    // 200-209
    "ActHTMLMetaViewport", "ActHTMLChar", "ActCSSParagraph", "ActHTMLOList", "ActHTMLUList",
    "ActH1", "ActH2", "ActH3", "ActH4", "ActH5",
    // 210-219
    "ActH6", "ActHTMLBig", "ActHTMLSmall", "ActHTMLParagraph", "ActHTMLSupScr", "ActHTMLSubScr",
    "ActSelectTag", "ActSelectContent", "ActSelectTagBlock", "ActDeleteTag",
    // 220-229
    "ActUpdateImageSize", "ActHTMLConvertStyle", "ActUpperTag", "ActLowerTag", "ActUpperTagName",
    "ActLowerTagName", "ActCharsToEntities", "ActEntitiesToChars", "ActAddLineBreaks",
    "ActHTMLRef",
    // 230-239
    "ActHTMLDateStamp", "ActHTMLTimeStamp", "ActEditThisTag", "ActHTMLFormatter", "ActCSSWizard",
    "ActCSSSelector", "ActCSSBraces", "ActCSSDuplicate", "ActCSSDelete", "ActCSSImport",
    // 240-249
    "ActCSSMedia", "ActCSSFont", "ActCSSBold", "ActCSSItalic", "ActCSSUnderline", "ActCSSCenter",
    "ActCSSLeft", "ActCSSRight", "ActCSSJustify", "ActCSSLine",
    // 250-259
    "ActCSSTextColor", "ActCSSBgColor", "ActCSSSelProp", "ActCSSSelSel", "ActCSSRef",
    "ActCSSW3Valid", "ActCSSValidate", "ActCSSBox", "ActCSSGradient", "ActCSSTextShadow",
    // 260-269
    "ActCSSFormatter", "ActCSSCompress", "ActCSSPrefixize", "ActCSSFormatterLegacy", "ActScript",
    "ActNoscript", "ActJavaScript", "ActShowFunctionHint", "ActShowAutoComplete",
    "ActOpenLinkedFile",
    // 270-279
    "ActFunJS", "ActDocWrite", "ActScriptAlert", "ActScriptConfirm", "ActScriptPrompt",
    "ActJavaScriptSnippets", "ActJavaScriptFormat", "ActJavascriptMinify", "ActJavaScriptLint",
    "ActASPVariable",
    // 280-289
    "ActASPTag", "ActASPTags", "ActASPOut", "ActASPIncFile", "ActASPIncVirt", "ActASPSnippets",
    "ActPHPVar", "ActPHPTag", "ActPHPOutput", "ActPHPBlock",
    // 290-299
    "ActPHPRequire", "ActPHPInclude", "ActPHPSnippets", "ActSSIVariable", "ActSSIInclude1",
    "ActSSIInclude2", "ActSSICode", "ActPHPConvert", "ActPHPSyntaxCheck", "ActPHPDoc",
    // 300-309
    "ActPHPFormat", "ActDbgRun", "ActDbgStop", "ActDbgStepOver", "ActDbgStepInto", "ActDbgStepOut",
    "ActDbgRunToCursor", "ActDbgToggleBreak", "ActDbgClearBreakpoints", "ActDbgSettings",
    // 310-319
    "ActERubyTag", "ActERubyOutput", "ActRubyRun", "ActFindDeclaration", "ActSelectFrameworks",
    "ActJSLibrary", "ActPHPFormatLegacy", "ActTabReset", "ActTabRows2", "ActTabColumns2",
    // 320-326
    "ActTabSplitHorizontally", "ActTabSplitVertically", "ActTabDuplicate", "ActTabColumns3",
    "ActTabRows3", "ActPreviewEdge", "ActProjectOpenFTP",
};
// clang-format on

struct TUsageState {
    // A name is in this list exactly as long as its bit is unset. The list must stay sorted, since
    // IncUsage searches it by halving.
    QStringList Pending; // names not yet counted, in ordinal order
    // 327 entries need 41 bytes, (327 + 7) / 8; the top bit of the last byte belongs to no entry
    // and stays 0.
    std::array<unsigned char, ActionStatBytes> Bits{};

    TUsageState() { Reset(); }

    // Serves both as the first fill from the constructor and as the later reset, so both start
    // from the same state.
    void Reset() {
        Pending.clear();
        // Skipping the empty entries keeps bits 68 and 69 unset, because an empty ActionName is
        // then never found in Pending. Each slot of the table needs an initializer: one left out
        // would be a null pointer, which the test below dereferences.
        for (const char* Name : ActionTable)
            if (*Name)
                Pending.append(QString::fromLatin1(Name));
        // QString's own less-than compares code units without regard to locale, and lower_bound in
        // IncUsage uses the same order. Sorting any other way would make that search miss names.
        std::sort(Pending.begin(), Pending.end());
        Bits.fill(0);
    }
};

TUsageState& State() {
    // Built on the first call and kept until the program ends. No lock guards it, so calls that
    // use it must not overlap between threads.
    static TUsageState Instance;
    return Instance;
}

} // namespace

void TActionUse::IncUsage(const QString& ActionName) {
    TUsageState& S = State();
    const auto It = std::lower_bound(S.Pending.begin(), S.Pending.end(), ActionName);
    // lower_bound gives the first name not less than ActionName, which may be the end or a
    // different name. The end is tested first because it must not be dereferenced. Unknown and
    // already counted names both leave here.
    if (It == S.Pending.end() || *It != ActionName)
        return;
    // The sorted list no longer knows table positions, so the bit number is looked up in the table
    // itself. This linear scan runs only for a name still pending, not on every execution of an
    // action.
    for (int I = 0; I < ActionStatCount; ++I) {
        if (ActionName == QLatin1String(ActionTable[size_t(I)])) {
            // ActCopy at position 24 sets bit 0 of byte 3; the last entry, at position 326, sets
            // bit 6 of byte 40, the value 64.
            S.Bits[size_t(I / 8)] |= (unsigned char)(1u << (I % 8));
            break;
        }
    }
    // It is still valid here, as the scan above leaves Pending alone. Removing one element keeps
    // the rest in order, so no new sort is needed.
    S.Pending.erase(It);
}

QString TActionUse::GetUsageString() {
    const TUsageState& S = State();
    // Without this test an unused set would still give text, since zlib turns 41 zero bytes into a
    // non-empty stream.
    if (std::all_of(S.Bits.begin(), S.Bits.end(), [](unsigned char B) { return B == 0; }))
        return QString();
    // Size goes into compress2 as the room available and comes back as the length written.
    // compressBound gives the worst case, so the output fits even when the bits do not compress.
    uLongf Size = compressBound(uLong(S.Bits.size()));
    QByteArray Packed(qsizetype(Size), Qt::Uninitialized);
    // A failed compression gives the same empty text as a run without counted actions; the bits
    // themselves are kept.
    if (compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, S.Bits.data(),
                  uLong(S.Bits.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return QString();
    // Cuts off the unwritten tail, which is uninitialized memory and would otherwise be encoded
    // too.
    Packed.truncate(qsizetype(Size));
    // MIME base64: lines of at most 76 characters, CR LF between them.
    const QByteArray Encoded = Packed.toBase64();
    QString Result;
    // 57 packed bytes encode to exactly 76 characters and make one line; 58 bytes encode to 80 and
    // make a second line of 4.
    for (qsizetype I = 0; I < Encoded.size(); I += 76) {
        // Putting the break before every line but the first leaves none at the end of the text.
        if (I > 0)
            Result += QStringLiteral("\r\n");
        Result += QString::fromLatin1(Encoded.mid(I, 76));
    }
    return Result;
}

// Names counted earlier go back on the pending list, so their next execution sets their bits
// again.
void TActionUse::ResetUsage() {
    State().Reset();
}
