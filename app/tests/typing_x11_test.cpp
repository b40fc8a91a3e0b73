// The middle button in the assembled window on a real X server (its own Xvfb, the program
// in-process on the xcb platform): the primary selection, whether this window or another program
// made it, is pasted where the button clicks; a read-only document takes nothing. Without Xvfb
// every test is skipped with a message.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "tests/support/xclip.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Text offered as the primary selection by another program (xclip, which stays to serve it);
// false when xclip cannot be run.
bool OfferFromAnotherProgram(const QByteArray& Text) {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        return false;
    return RunXclip({QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")},
                    Text)
        .isEmpty();
}

} // namespace

TEST(MiddleButton, PastesThePrimarySelectionWhereItClicks) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    const struct {
        const char* Name;
        QByteArray Before;
        const char* Offered; // what another program offers first (none: nothing)
        const char* Steps;
        bool ReadOnly;
        const char* After;
    } cases[] = {
        {"a word selected here", "one |two\nthree\n", nullptr, "Shift+End middle:1:0", false,
         "one two\ntwo|three"},
        {"pasted again after the first paste", "one |two\nthree\n", nullptr,
         "Shift+End middle:1:0 middle:1:5", false, "one two\ntwothtwo|ree"},
        {"lines selected here", "|one\ntwo\nthree\n", nullptr, "Shift+Down Shift+Down middle:2:3",
         false, "one\ntwo\nthrone\ntwo\n|ee"},
        {"another program's selection", "one\nthree\n", "from afar", "middle:1:2", false,
         "one\nthfrom afar|ree"},
        {"a read-only document", "one |two\nthree\n", nullptr, "Shift+End middle:1:0", true,
         "one two\n|three"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Offered && !OfferFromAnotherProgram(c.Offered)) {
            ADD_FAILURE() << "xclip could not offer the text (Debian package xclip)";
            continue;
        }
        TChildForm* form = OpenMarked("middle.txt", c.Before);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->SetReadOnly(c.ReadOnly);
        RunSteps(editor, QString::fromUtf8(c.Steps));
        EXPECT_EQ(MarkedText(editor).toStdString(), c.After);
        editor->SetReadOnly(false);
        CloseAllTestDocuments();
    }
}
