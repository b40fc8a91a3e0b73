#pragma once
// The entries of the HTML tag dialogs, one per dialog use: each shows its dialog on a copy of
// Data and answers the result code (TTagDialogResult) with the texts in Result. A dialog that can
// edit answers its edit code when Data's configuration holds "DoingReplace=true"; the others
// always answer their insert code. TAuthoringTools::ShowTagDialog calls them.
#include "commands/authoring.h"

// Hyperlink (linkdialog): 3 inserting, 6 editing.
int ShowLinkDialog(const TGetAppData& Data, TSetAppData& Result);
// Image (imagedialog), a picture (iData 0) or a form's image button (iData 1): 2 / 6.
int ShowImageDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowFormImageDialog(const TGetAppData& Data, TSetAppData& Result);
// Table (tabledialogs): 2 / 6; Table Cell: 3 / 6.
int ShowTableDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowCellDialog(const TGetAppData& Data, TSetAppData& Result);
// List and List Box (listdialogs): 2 / 6.
int ShowListDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowListBoxDialog(const TGetAppData& Data, TSetAppData& Result);
// The form fields (formfielddialogs): Form 3 / 6; Text Area 2 / 7; the others 2 / 6. Check box
// with iData 0, radio button with iData 1.
int ShowFormDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowTextBoxDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowTextAreaDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowButtonDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowCheckBoxDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowRadioButtonDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowHiddenDialog(const TGetAppData& Data, TSetAppData& Result);
// Single elements (elementdialogs): Horizontal Line 2 / 6, Inline Frame 3 / 6; Frame 2,
// Frameset 3, Base 2, the meta variables (user iData 0, system iData 1) 2, Meta Refresh 2.
int ShowLineDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowIframeDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowFrameDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowFramesetDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowBaseDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowUserMetaDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowSystemMetaDialog(const TGetAppData& Data, TSetAppData& Result);
int ShowMetaRefreshDialog(const TGetAppData& Data, TSetAppData& Result);
