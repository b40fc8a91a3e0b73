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

    // A marked text without its marks.
    static QString Plain(QString Marked) { return Marked.remove(u'|').remove(u'«').remove(u'»'); }
    // The editor's text with "\n" breaks and no final one.
    static QString TextOf(TChildForm* F) {
        QString text = F->Editor()->Lines().Text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text;
    }
};
