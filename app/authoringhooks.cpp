#include "app/authoringhooks.h"

#include "authoring/authoringtools.h"

#include <memory>

void InstallAuthoringHooks(TLarkwell&) {
    SetMarkupAuthoring(std::make_unique<TAuthoringTools>());
}
