/*
 * Routes one dialog request to the function that shows that dialog. The caller names the dialog,
 * and Data and Result go through untouched, so the code that comes back and the texts in Result
 * are exactly what the chosen function gave. Nothing is kept between calls.
 */
#include "authoring/tagdialogentries.h"

#include "authoring/authoringtools.h"

int TAuthoringTools::ShowTagDialog(TTagDialog Dialog, const TGetAppData& Data,
                                   TSetAppData& Result) {
    // The switch has no default branch, so a compiler that checks enum switches can point out a
    // dialog added to TTagDialog without a case here.
    switch (Dialog) {
    case TTagDialog::Link:
        return ShowLinkDialog(Data, Result);
    case TTagDialog::Image:
        return ShowImageDialog(Data, Result);
    case TTagDialog::FormImage:
        return ShowFormImageDialog(Data, Result);
    case TTagDialog::Line:
        return ShowLineDialog(Data, Result);
    case TTagDialog::List:
        return ShowListDialog(Data, Result);
    case TTagDialog::Table:
        return ShowTableDialog(Data, Result);
    case TTagDialog::Cell:
        return ShowCellDialog(Data, Result);
    case TTagDialog::Form:
        return ShowFormDialog(Data, Result);
    case TTagDialog::TextBox:
        return ShowTextBoxDialog(Data, Result);
    case TTagDialog::TextArea:
        return ShowTextAreaDialog(Data, Result);
    case TTagDialog::CheckBox:
        return ShowCheckBoxDialog(Data, Result);
    case TTagDialog::RadioButton:
        return ShowRadioButtonDialog(Data, Result);
    case TTagDialog::ListBox:
        return ShowListBoxDialog(Data, Result);
    case TTagDialog::Button:
        return ShowButtonDialog(Data, Result);
    case TTagDialog::Hidden:
        return ShowHiddenDialog(Data, Result);
    case TTagDialog::Frameset:
        return ShowFramesetDialog(Data, Result);
    case TTagDialog::Frame:
        return ShowFrameDialog(Data, Result);
    case TTagDialog::Base:
        return ShowBaseDialog(Data, Result);
    case TTagDialog::Iframe:
        return ShowIframeDialog(Data, Result);
    case TTagDialog::UserMeta:
        return ShowUserMetaDialog(Data, Result);
    case TTagDialog::SystemMeta:
        return ShowSystemMetaDialog(Data, Result);
    case TTagDialog::MetaRefresh:
        return ShowMetaRefreshDialog(Data, Result);
    }
    // Reached only with a value that matches no case. Result is emptied first, so a caller that
    // reuses the record can't take texts of an earlier dialog for an answer.
    Result = TSetAppData();
    return tdrCancel;
}
