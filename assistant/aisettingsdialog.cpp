#include "assistant/aisettingsdialog.h"

void ShowAISettingsDialog(QWidget* Parent) {
    (void)Parent;
}
