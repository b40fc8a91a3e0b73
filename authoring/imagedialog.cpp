// Stand-in until the dialogs are written: every entry answers as cancelled.
#include "authoring/tagdialogentries.h"

int ShowImageDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowFormImageDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}
