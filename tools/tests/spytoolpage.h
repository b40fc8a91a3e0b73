#pragma once
// What the command tests of the tools share: a recording tool page (the runs it was given, the
// handlers registered on its channels; the test answers a run as the page's script would), the
// fake tool scripts it looks for in a scripts folder of the sandbox, and the message boxes
// recorded instead of shown.
#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/markedtext.h"
#include "foundation/myunicode.h"
#include "tools/codeformatters.h"

#include <QDir>

#include <map>

class TSpyToolPage : public TJsToolPage {
public:
    explicit TSpyToolPage(QString Folder) : FFolder(std::move(Folder)) {}
    void RegisterEvent(const QString& ChannelName, TJSExecuterResponseEvent Event,
                       TJsExtra ExtraData) override {
        Events[ChannelName] = {std::move(Event), std::move(ExtraData)};
    }
    bool Exec(const TJsToolRun& Run) override {
        if (!FailWith.isEmpty())
            throw ETextFileError(FailWith);
        Runs << Run;
        return true;
    }
    QString ScriptsFolder() const override { return FFolder; }
    QString ActiveFileName() const override {
        const TChildForm* f = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
        return f ? f->FName : QString();
    }

    // Run I answered: its request channel's reply channel ("LW_EXEC_X:1" -> "LW_EXEC_X_RESULTS:1")
    // gets the result text and the error (or report) as the page's handler sends them.
    void Answer(int I, const QString& Result, const QString& Error = QString()) {
        const QString reply = JsToolReplyChannel(Runs.at(I).Channel);
        TJsReplyMessage msg;
        msg.Name = QStringLiteral("sendtobrowsernative");
        msg.Args = {reply, Result, Error};
        const auto found = Events.find(reply);
        ASSERT_NE(found, Events.end()) << reply.toStdString();
        // A copy, as the runner hands it: the handler may register again.
        const auto event = found->second;
        event.first(msg, event.second);
    }
    QStringList Channels() const {
        QStringList names;
        for (const TJsToolRun& run : Runs)
            names << run.Channel;
        return names;
    }

    std::map<QString, std::pair<TJSExecuterResponseEvent, TJsExtra>> Events;
    QList<TJsToolRun> Runs;
    // Each run throws this as a missing library would, when set.
    QString FailWith;

private:
    QString FFolder;
};

class ToolCommandTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Scripts = Box.Path(QStringLiteral("opt/scripts/"));
        for (const char* tool :
             {"csscomb/script.js", "prettier/script.js", "prettier/scriptcss.js", "csso/script.js",
              "beautifyhtml/script.js", "terser/script.js", "jshint/script.js"})
            WriteFile(Scripts + QLatin1String(tool), "// the page's fake tool\n");
        auto page = std::make_unique<TSpyToolPage>(Scripts);
        Page = page.get();
        SetJsToolPage(std::move(page));
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Caption + QStringLiteral(" | ") + Text;
            return QMessageBox::Ok;
        };
    }
    void TearDown() override {
        SetJsToolPage(nullptr);
        UserPrompts() = {};
        JsToolDialogs() = {};
        DocumentTest::TearDown();
    }
    // The active document Name holding a marked text ("|" the caret, "«" "»" a selection).
    TChildForm* OpenMarked(const QString& Name, const QString& Marked) {
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/") + Name), QString());
        ChildFormManager->SetActiveChild(f);
        LoadMarked(*f->Editor(), Marked);
        f->ResetCodeDataCache();
        return f;
    }
    static QString Text(TChildForm* F) { return F->Editor()->Lines().ToStringList().join(u'\n'); }
    static QStringList Lines(TChildForm* F) { return F->Editor()->Lines().ToStringList(); }
    static int CaretLine(TChildForm* F) { return F->Editor()->CaretPos().y(); }

    QString Scripts;
    TSpyToolPage* Page = nullptr;
    QStringList Boxes;
};
