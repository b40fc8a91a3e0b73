/*
 * Supplies a Go to Line dialog and the search options for editors. The command asks the editor to
 * execute its dialog, which is made by the registered factory; the number travels through the
 * shared search settings, read on opening and written back on acceptance. The dialog itself does
 * not move the caret.
 */
#include "app/searchdialogs.h"
#include "app/commandhandlers.h"

#include "editor/model/easysettings.h"
#include "editor/view/easyeditdialog.h"
#include "editor/view/easyeditor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The line to go to, 1 to the last line.
class TGotoLineDialog : public QDialog, public TEasyEditDialog {
public:
    explicit TGotoLineDialog(QWidget* Owner) : QDialog(Owner) {
        setWindowTitle(QStringLiteral("Go to Line"));
        FLine = new QSpinBox(this);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("&Line number:"), FLine);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
    }
    bool EditDialogOpened(TCustomEasyEdit* Edit, quint8 Code) override {
        Q_UNUSED(Code);
        // The range must come before the value, since a spin box clamps to its current range, 0 to
        // 99 by default. A stored 500 in a 120-line document shows 120; a line count of 0 still
        // gives 1 to 1.
        FLine->setRange(1, std::max(Edit->LineCount(), 1));
        FLine->setValue(GetEasySearchSettings()->GotoLineNumber());
        FLine->selectAll();
        return false;
    }
    void EditDialogAccepted(TCustomEasyEdit* Edit, quint8& Code) override {
        Q_UNUSED(Edit);
        Q_UNUSED(Code);
        GetEasySearchSettings()->SetGotoLineNumber(FLine->value());
    }

private:
    QSpinBox* FLine = nullptr;
};

} // namespace

void PrepareEditorForSearch(TCustomEasyEdit& Edit) {
    // The dialogs start with the word at the caret; a match is selected and marked.
    TEasyEditorOptions o = Edit.Options();
    o.Include(eoFindTextAtCursor);
    o.Include(eoSelectFoundText);
    o.Include(eoEnableSearchHighlight);
    // The options were changed in a copy, so they reach the editor only here; those already set
    // stay set.
    Edit.SetOptions(o);
}

void InstallGotoLineDialog(TCommandHandlers& Commands) {
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkGotoLine).Create = [](QWidget* Owner) {
        return new TGotoLineDialog(Owner);
    };
    Commands.ConnectEditor("ActGoTo", [](TCustomEasyEdit& e) { e.ExecuteDialog(dcGotoLine); });
}
