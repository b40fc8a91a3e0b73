#include "app/authoringhooks.h"

#include "authoring/authoringtools.h"
#include "navigation/languagebrowser.h"

#include <memory>

void InstallAuthoringHooks(TLarkwell&) {
    auto tools = std::make_unique<TAuthoringTools>();
    // A new DOCTYPE may name another specification: the Language Browser, when shown, follows.
    tools->OnDoctypeChanged = [] {
        if (TpnObjects* browser = TpnObjects::Instance(); browser && browser->isVisible())
            browser->ReloadMarkupData(-1);
    };
    SetMarkupAuthoring(std::move(tools));
}
