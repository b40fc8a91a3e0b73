#pragma once
// The enumerations and option sets the editor control, its painter and its settings objects
// share. Their order is fixed: stored settings and events carry the ordinal values.
#include "editor/model/easyclasses.h"
#include "editor/model/easyparser.h"

#include <QColor>
#include <QPalette>

enum TEasyPageType { ptNormal, ptPageBreaks, ptPageLayout };
enum TEasySelState { seNone, seSel, seDrag, seWord };
enum TEasyBlockSelMode { bsStream, bsBlock, ebsNone, bsBoth };
enum TEasyKeyMapping { kmDefault, kmClassic, kmBrief, kmEpsilon, kmVisualStudio, kmOther };
enum TEasyFormattingMark { fmSpace, fmTab, fmEol, fmEof };
// The scroll bars a control has, and its frame.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TBorderStyle { bsNone, bsSingle };

enum TEasyEditorOption {
    eoPaintGutter,
    eoPaintMargin,
    eoPaintWrapBookmark,
    eoPersistentBlocks,
    eoOverwriteBlocks,
    eoEnableDragging,
    eoEnableSearchHighlight,
    eoEnableSelection,
    eoSelectBeyondEol,
    eoColorSelection,
    eoWordSelection,
    eoSelectFoundText,
    eoDblClickLine,
    eoForceCutCopy,
    eoLineStyleBeyondEol,
    eoInvertLineStyle,
    eoUseReadOnlyColor,
    eoUseDisabledColor,
    eoThumbTracking,
    eoOverwriteCaret,
    eoBreakWordsAtMargin,
    eoMoveOnRightClick,
    eoKeepColumn,
    eoCenterOnBookmark,
    eoShowScrollHint,
    eoFindTextAtCursor,
    eoHighlightBrackets,
    eoReduceBlockSel,
    eoEnTabBlock,
    eoPaintFormattingMarks,
    eoDeselectOnCutCopy,
    eoTripleClickLine,
};
using TEasyEditorOptions = TEasySet<TEasyEditorOption>;

enum TEasyEditorOption2 {
    eoHighlightSpecialWords,
    eoCodeCollapseSpecialWords,
    eoDrawIndentLines,
    eoLegacyWordNavigate,
    eoMinimap,
};
using TEasyEditorOptions2 = TEasySet<TEasyEditorOption2>;

enum TEasyCollapseOption {
    coCollapseButtonOnGutter,
    coPaintCollapseLines,
    coPaintCollapsedButtons,
    coShowCollapsedHints,
    coUseEditorImages,
};
using TEasyCollapseOptions = TEasySet<TEasyCollapseOption>;

enum TEasyDrawState {
    csdBeforeEditorPaint,
    csdAfterEditorPaint,
    csdBeforePaint,
    csdAfterPaint,
    csdText,
    csdAfterText,
    csdSelection,
    csdSearchMark,
    csdGutter,
    csdGutterLine,
    csdCollapsedButton,
    csdCollapsedLine,
    csdGutterImage,
    csdCustomGutterImage,
};
using TEasyDrawStates = TEasySet<TEasyDrawState>;

// The options a control has after construction.
inline TEasyEditorOptions EasyDefaultEditorOptions() {
    return {eoPaintGutter,           eoPaintMargin,     eoOverwriteBlocks, eoEnableDragging,
            eoEnableSearchHighlight, eoEnableSelection, eoSelectBeyondEol, eoForceCutCopy,
            eoLineStyleBeyondEol,    eoInvertLineStyle};
}
inline TEasyCollapseOptions EasyDefaultCollapseOptions() {
    return {coPaintCollapseLines, coPaintCollapsedButtons, coShowCollapsedHints};
}

// Which side of a wrap boundary the caret and the two selection ends stand on.
struct TEasyLineEnd {
    bool FPos = false;
    bool FTopLeft = false;
    bool FBottomRight = false;
};

// A stored colour (0x00BBGGRR, or 0xFF0000nn for a system colour) as Qt paints it; system
// colours come from the palette given (the application's when none).
QColor EasyToQColor(TEasyColor Color, const QPalette* Palette = nullptr);
// The stored form of a Qt colour (plain, never a system colour).
TEasyColor EasyFromQColor(const QColor& Color);
// Red, green and blue each replaced by 255 minus the value.
TEasyColor EasyInvertColor(TEasyColor Color, const QPalette* Palette = nullptr);
