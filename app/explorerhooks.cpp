#include "app/explorerhooks.h"

#include "remote/filexpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

void InstallExplorerHooks(TLarkwell& Window) {
    (void)Window;
}
