#pragma once
// Windows of their own for document tabs dragged out of the main window: each has its dock
// site, its active document and a title naming it. They are made on demand, hidden when their
// last tab goes and used again, and live until the program ends.
#include <QPointer>
#include <QWidget>

#include <functional>

class QPoint;
class QRect;
class TDockPanel;
class TDockSite;

class TfmFloating : public QWidget {
    Q_OBJECT
public:
    explicit TfmFloating(QWidget* Owner);
    TDockSite* FloatDockSite() const { return FSite; }
    // The document of this window activated last.
    QPointer<QWidget> ActiveChildOfForm;
    // The title names the active document, as the main window's does.
    void UpdateAppTitle();

    // A floating window for Panel at Bounds (screen co-ordinates): the first hidden one, else a
    // new one; the panel is docked into it as a tab and shown.
    static TfmFloating* FloatPanel(TDockPanel* Panel, const QRect& Bounds);
    // Every floating window made so far, hidden ones included.
    static QList<TfmFloating*> FloatingForms();
    // Frees them all, with the main window.
    static void FreeFloatingForms();

    // Every change of a floating window's site goes here too (the document list's order).
    static std::function<void(TDockSite*)> OnLayoutChanged;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void SiteChanged();
    TDockSite* FSite;
};

// The selected document of a site: the client of the first document panel, in tab order, that
// is the selected tab of its group; null when there is none.
QWidget* GetSelectedDocumentOfSite(TDockSite* Site);
// Each window's active document lies in that window: one that moved away is replaced by the
// selected document of the window's own site.
void UpdateActiveDocumentsOfWindows();

// Every document tab of the site gets a close button when "ShowTabClose" is on, else none.
// After the preferences change: for the main window's site and every floating window's.
void ApplyTabCloseButtons(TDockSite* Site);
void ApplyTabCloseButtonsEverywhere();
