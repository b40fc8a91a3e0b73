#pragma once
// The browser views of the CSS dialogs' previews and the web-font page: one QWebEngineView per
// dialog over the profile the program hands over (the preview's own, kept in memory), with the
// page's console lines queued to the dialog.
#include <QString>

#include <functional>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

// Where the dialogs' views take their profile from, asked when a view is made; until it is
// set, a private in-memory profile.
void SetDialogPreviewProfile(std::function<QWebEngineProfile*()> Provider);
QWebEngineProfile* DialogPreviewProfile();
// A view inside Parent whose page hands each console line to OnConsole on the UI thread, after
// the engine's call has returned.
QWebEngineView* CreateDialogPreview(QWidget* Parent,
                                    std::function<void(const QString& Message)> OnConsole = {});
