#include "app/searchdialogs.h"
#include "app/commandhandlers.h"

#include "editor/model/easysettings.h"
#include "editor/view/easyeditdialog.h"
#include "editor/view/easyeditor.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Find and replace: the search text and its options, and for replacing the replacement, its
// options and a Replace All button.
class TSearchDialog : public QDialog, public TEasyEditDialog {
public:
    TSearchDialog(QWidget* Owner, bool Replacing) : QDialog(Owner), FReplacing(Replacing) {
        setWindowTitle(Replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));
        auto* form = new QFormLayout;
        FText = new QLineEdit(this);
        form->addRow(QStringLiteral("&Text to find:"), FText);
        if (Replacing) {
            FWith = new QLineEdit(this);
            form->addRow(QStringLiteral("Replace &with:"), FWith);
        }
        auto* options = new QGroupBox(QStringLiteral("Options"), this);
        auto* o = new QVBoxLayout(options);
        FCase = new QCheckBox(QStringLiteral("&Case sensitive"), options);
        FWhole = new QCheckBox(QStringLiteral("&Whole words only"), options);
        FRegex = new QCheckBox(QStringLiteral("Regular e&xpression"), options);
        o->addWidget(FCase);
        o->addWidget(FWhole);
        o->addWidget(FRegex);
        if (Replacing) {
            FPrompt = new QCheckBox(QStringLiteral("&Prompt on replace"), options);
            FPreserve = new QCheckBox(QStringLiteral("Preser&ve case"), options);
            o->addWidget(FPrompt);
            o->addWidget(FPreserve);
        }
        auto* where = new QGroupBox(QStringLiteral("Direction, scope and origin"), this);
        auto* w = new QVBoxLayout(where);
        FBackward = new QCheckBox(QStringLiteral("Search &backwards"), where);
        FSelected = new QCheckBox(QStringLiteral("&Selected text only"), where);
        FEntire = new QCheckBox(QStringLiteral("From the &top (entire scope)"), where);
        w->addWidget(FBackward);
        w->addWidget(FSelected);
        w->addWidget(FEntire);
        auto* groups = new QHBoxLayout;
        groups->addWidget(options);
        groups->addWidget(where);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* run =
            buttons->addButton(Replacing ? QStringLiteral("&Replace") : QStringLiteral("&Find"),
                               QDialogButtonBox::AcceptRole);
        run->setDefault(true);
        if (Replacing) {
            QPushButton* all =
                buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::AcceptRole);
            connect(all, &QPushButton::clicked, this, [this] { FAll = true; });
        }
        buttons->addButton(QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(groups);
        layout->addWidget(buttons);
    }

    bool EditDialogOpened(TCustomEasyEdit* Edit, quint8 Code) override {
        Q_UNUSED(Code);
        const TEasySearchSettings& ss = *GetEasySearchSettings();
        FText->setText(ss.TextToFind());
        FText->selectAll();
        FCase->setChecked(ss.CaseSensitive());
        FWhole->setChecked(ss.WholeWordsOnly());
        FRegex->setChecked(ss.RegularExpr());
        FBackward->setChecked(ss.Direction() == srBackward);
        FSelected->setEnabled(Edit->SelAvail() &&
                              Edit->SelRect().top() != Edit->SelRect().bottom());
        FSelected->setChecked(FSelected->isEnabled());
        FEntire->setChecked(ss.Origin() == sgEntireScope);
        if (FReplacing) {
            FWith->setText(ss.ReplaceWith());
            FPrompt->setChecked(ss.PromptOnReplace());
            FPreserve->setChecked(ss.PreserveCase());
        }
        return false;
    }

    void EditDialogAccepted(TCustomEasyEdit* Edit, quint8& Code) override {
        Q_UNUSED(Edit);
        TEasySearchSettings& ss = *GetEasySearchSettings();
        ss.SetTextToFind(FText->text());
        ss.SetCaseSensitive(FCase->isChecked());
        ss.SetWholeWordsOnly(FWhole->isChecked());
        ss.SetRegularExpr(FRegex->isChecked());
        ss.SetDirection(FBackward->isChecked() ? srBackward : srForward);
        ss.SetScope(FSelected->isChecked() ? scSelectedText : scGlobal);
        ss.SetOrigin(FEntire->isChecked() ? sgEntireScope : sgFromCursor);
        if (FReplacing) {
            ss.SetReplaceWith(FWith->text());
            ss.SetPromptOnReplace(FPrompt->isChecked());
            ss.SetPreserveCase(FPreserve->isChecked());
            ss.SetReplaceAll(false);
            if (FAll)
                Code = dcReplaceAll;
        }
    }

private:
    bool FReplacing;
    bool FAll = false;
    QLineEdit* FText = nullptr;
    QLineEdit* FWith = nullptr;
    QCheckBox* FCase = nullptr;
    QCheckBox* FWhole = nullptr;
    QCheckBox* FRegex = nullptr;
    QCheckBox* FPrompt = nullptr;
    QCheckBox* FPreserve = nullptr;
    QCheckBox* FBackward = nullptr;
    QCheckBox* FSelected = nullptr;
    QCheckBox* FEntire = nullptr;
};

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
    Edit.SetOptions(o);
}

void InstallSearchDialogs(TCommandHandlers& Commands) {
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkFind).Create = [](QWidget* Owner) {
        return new TSearchDialog(Owner, false);
    };
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkReplace).Create = [](QWidget* Owner) {
        return new TSearchDialog(Owner, true);
    };
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkGotoLine).Create = [](QWidget* Owner) {
        return new TGotoLineDialog(Owner);
    };
    // The commands of the Search menu that these dialogs serve.
    Commands.ConnectEditor("ActFind", [](TCustomEasyEdit& e) { e.ExecuteDialog(dcFind); });
    Commands.ConnectEditor("ActReplace", [](TCustomEasyEdit& e) { e.ExecuteDialog(dcReplace); });
    Commands.ConnectEditor("ActFindNext", [](TCustomEasyEdit& e) { e.FindNext(dcFind); });
    Commands.ConnectEditor("ActGoTo", [](TCustomEasyEdit& e) { e.ExecuteDialog(dcGotoLine); });
}
