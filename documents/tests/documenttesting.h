#pragma once
// What the document tests share: a sandboxed main window with its document area and the
// program's highlighters (the rule files of the source tree), and files written on the fly.
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "platform/docksite.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/larkwell.h"
#include "shell/tests/shelltesting.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
        ASSERT_TRUE(InitAppFolders());
        SettingsFileFolder = SettingsFolder();
        ResetGlobalSettings();
        Data = std::make_unique<TDataMain>();
        InitFileTypeGroups(Data->HighlighterLookup());
        Window = std::make_unique<TLarkwell>();
        Window->resize(1000, 700);
        Window->DockSite()->OnLayoutChanged = [this] { DocumentLayoutChanged(Site()); };
        // No test waits for a user: the questions are recorded and answered from Answers (No
        // when it runs out).
        DocumentAsk = [this](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            Asked << Text;
            return Answers.isEmpty() ? QMessageBox::No : Answers.takeFirst();
        };
        OnShowSaveConfirm = [this](const QString& Name) {
            Asked << QStringLiteral("confirm ") + Name;
            return ConfirmAnswers.isEmpty() ? int(QMessageBox::No) : ConfirmAnswers.takeFirst();
        };
        OnAskSaveFileName = [this](TChildForm*, const QString& Title, QString& Name, int& Code) {
            Asked << Title;
            if (SaveAsNames.isEmpty())
                return false;
            Name = SaveAsNames.takeFirst();
            if (SaveAsCode >= 0)
                Code = SaveAsCode;
            return true;
        };
        Window->show();
    }
    void TearDown() override {
        // Whatever is still open closes without questions.
        FlagNoToAll = true;
        Window.reset();
        FlagNoToAll = false;
        DocumentAsk = nullptr;
        OnShowSaveConfirm = nullptr;
        OnAskSaveFileName = nullptr;
        QApplication::processEvents();
        Data.reset();
        InitFileTypeGroups();
    }
    // A file in the sandbox with Text, its full name returned.
    QString File(const QString& Name, const QByteArray& Text = "<?php\necho 1;\n") {
        const QString path = Box.Path(QStringLiteral("docs/") + Name);
        WriteFile(path, Text);
        return path;
    }
    // A document window for Name holding Text, made as the document service makes them.
    TChildForm* Open(const QString& Name, const QString& Text = QStringLiteral("<?php\necho 1;\n"),
                     bool Background = false) {
        return CreateDocumentWindow(Name, Name, Text, nullptr, false, Background);
    }
    TDockSite* Site() const { return Window->DockSite(); }
    // The zone tree as text ("*" marks the selected tab of a group of several).
    std::string Tree() const { return DescribeZoneTree(Site()->SpaceZone()).toStdString(); }
    // The document list as names, the active one marked with "*".
    static std::string List() {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            names << (f == ChildFormManager->ActiveChild() ? QStringLiteral("*") : QString()) +
                         DocumentDisplayName(f->Caption());
        }
        return names.join(u',').toStdString();
    }
    // Lets deferred deletions and timers run.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    // Closes every document without a question about saving.
    static void CloseAll() {
        while (ChildFormManager->FormCount() > 0) {
            TChildForm* form = ChildFormManager->GetChild(0);
            form->Editor()->SetModified(false);
            form->CloseForm();
            Settle();
        }
    }

    QStringList Asked;
    QList<QMessageBox::StandardButton> Answers;
    QList<int> ConfirmAnswers;
    QStringList SaveAsNames;
    int SaveAsCode = -1;
    TShellSandbox Box;
    std::unique_ptr<TDataMain> Data;
    std::unique_ptr<TLarkwell> Window;
};
