// Stand-in until the dialogs are written: every entry answers as cancelled.
#include "authoring/tagdialogentries.h"

int ShowLineDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowIframeDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowFrameDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowFramesetDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowBaseDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowUserMetaDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowSystemMetaDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowMetaRefreshDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}
