/*
 * Builds the dialogs' preview views and passes console messages of their pages back to the
 * dialogs. CreateDialogPreview gets a profile, makes a page on it and gives that page to the view
 * along with the caller's handler. The provider is asked on each such call, so a new one reaches
 * only views made later.
 */
#include "authoring/dialogpreview.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

std::function<QWebEngineProfile*()> GProfileProvider;

class TDialogPreviewPage : public QWebEnginePage {
public:
    TDialogPreviewPage(QWebEngineProfile* Profile, QObject* Parent,
                       std::function<void(const QString&)> OnConsole)
        : QWebEnginePage(Profile, Parent), FOnConsole(std::move(OnConsole)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int,
                                  const QString&) override {
        if (!FOnConsole)
            return;
        // Queued: the dialog may set the page's contents again from its handler.
        QPointer<TDialogPreviewPage> self(this);
        // Message is copied because the reference may not outlive this call. Qt drops the queued
        // call if the page is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [self, Message] {
                if (self && self->FOnConsole)
                    self->FOnConsole(Message);
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void(const QString&)> FOnConsole;
};

} // namespace

void SetDialogPreviewProfile(std::function<QWebEngineProfile*()> Provider) {
    GProfileProvider = std::move(Provider);
}

QWebEngineProfile* DialogPreviewProfile() {
    // A provider that returns null falls through to the private profile.
    if (GProfileProvider)
        if (QWebEngineProfile* profile = GProfileProvider())
            return profile;
    // Off the record and parented to the application, so that it outlives every page.
    static QPointer<QWebEngineProfile> own;
    // The QPointer turns null once the profile is deleted, so no stale pointer is returned.
    if (!own)
        own = new QWebEngineProfile(QCoreApplication::instance());
    return own;
}

QWebEngineView* CreateDialogPreview(QWidget* Parent,
                                    std::function<void(const QString& Message)> OnConsole) {
    auto* view = new QWebEngineView(Parent);
    // The view owns the page; the profile must outlive both.
    view->setPage(new TDialogPreviewPage(DialogPreviewProfile(), view, std::move(OnConsole)));
    return view;
}
