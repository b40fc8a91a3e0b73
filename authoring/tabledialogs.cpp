// Stand-in until the dialogs are written: every entry answers as cancelled.
#include "authoring/tagdialogentries.h"

int ShowTableDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowCellDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}
