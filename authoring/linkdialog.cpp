// Stand-in until the dialogs are written: every entry answers as cancelled.
#include "authoring/tagdialogentries.h"

int ShowLinkDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}
