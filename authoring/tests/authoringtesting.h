#pragma once
// The sandboxed main window of the command tests with the real authoring tools installed
// instead of the recording ones: documents written with their caret and selection marked ("|"
// the caret, "«" and "»" a selection), commands run as their menu items run them.
#include "authoring/authoringtools.h"
#include "commands/tests/textcommandtesting.h"

#include <memory>

class AuthoringTest : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        auto tools = std::make_unique<TAuthoringTools>();
        Authoring = tools.get();
        SetMarkupAuthoring(std::move(tools));
        Fake = nullptr;
    }
    TAuthoringTools* Authoring = nullptr;
};
