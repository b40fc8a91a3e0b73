// Stand-in until the dialogs are written: every entry answers as cancelled.
#include "authoring/tagdialogentries.h"

int ShowFormDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowTextBoxDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowTextAreaDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowButtonDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowCheckBoxDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowRadioButtonDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}

int ShowHiddenDialog(const TGetAppData&, TSetAppData& Result) {
    Result = TSetAppData();
    return tdrCancel;
}
