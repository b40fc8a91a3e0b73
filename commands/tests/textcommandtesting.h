#pragma once
// What the tests of the markup, CSS and text commands share: the sandboxed main window with real
// documents, the command table with the commands connected, the recording authoring tools, Shift
// and the file dialogs answered by the test, and documents written with their caret and
// selection marked ("|" the caret, "«" and "»" a selection; see markedtext.h).
#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/tests/fakeauthoring.h"
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/markedtext.h"

#include <QAction>

#include <memory>

class TextCommandTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        auto fake = std::make_unique<TFakeAuthoring>();
        Fake = fake.get();
        SetMarkupAuthoring(std::move(fake));
        auto tools = std::make_unique<TFakeDocumentTools>();
        Tools = tools.get();
        SetDocumentTools(std::move(tools));
        OnCommandShiftHeld = [this] { return Shift; };
        CommandFileDialogs().OnOpenFile = [this](const QString&, const QString& Filter,
                                                 const QString& Folder) {
            Asked << QStringLiteral("open ") + Filter + QStringLiteral(" in ") + Folder;
            return OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
        };
        CommandFileDialogs().OnSaveFile = [this](const QString&, const QString& Filter,
                                                 const QString& Folder, const QString& Ext) {
            Asked << QStringLiteral("save ") + Filter + QStringLiteral(" in ") + Folder +
                         QStringLiteral(" .") + Ext;
            return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
        };
        Actions = std::make_unique<TDataActions>();
    }
    void TearDown() override {
        Actions.reset();
        ClearDocumentActions();
        SetMarkupAuthoring(nullptr);
        SetDocumentTools(nullptr);
        OnCommandShiftHeld = nullptr;
        CommandFileDialogs() = {};
        DocumentTest::TearDown();
    }
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    // Runs a command as its menu item would; the enabling rules are not what is tested here.
    void Run(const char* Name) const {
        QAction* a = Act(Name);
        ASSERT_TRUE(a) << Name;
        a->setEnabled(true);
        a->trigger();
    }
    // The active document Name (its type by the extension) holding a marked text.
    TChildForm* OpenMarked(const QString& Name, const QString& Marked) {
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/") + Name), QString());
        ChildFormManager->SetActiveChild(f);
        LoadMarked(*f->Editor(), Marked);
        f->ResetCodeDataCache();
        return f;
    }
    static std::string Marked(TChildForm* F) { return ShowMarked(*F->Editor()); }
    // One dialog answer queued.
    void AnswerDialog(int Code, const QString& A = QString(), const QString& B = QString(),
                      const QString& C = QString()) {
        TFakeAuthoring::TDialogAnswer a;
        a.Code = Code;
        a.Data.TextBuffA = A;
        a.Data.TextBuffB = B;
        a.Data.TextBuffC = C;
        Fake->DialogAnswers << a;
    }
    std::string Calls() const { return Fake->Calls.join(QStringLiteral("\n")).toStdString(); }

    TFakeAuthoring* Fake = nullptr;
    TFakeDocumentTools* Tools = nullptr;
    bool Shift = false;
    QStringList OpenAnswers;
    QStringList SaveAnswers;
    std::unique_ptr<TDataActions> Actions;
};
