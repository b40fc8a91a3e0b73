#pragma once
// The AI Settings dialog: the AI tools on or off and, for each tool group, whether the model may
// use it and whether the user is asked first.
class QWidget;

// Shows the dialog modally over Parent; OK stores the settings, Cancel nothing.
void ShowAISettingsDialog(QWidget* Parent);
