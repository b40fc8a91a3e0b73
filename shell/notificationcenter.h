#pragma once
// The notification centre: short messages the maker publishes in an online feed, shown at
// program start ("launch"), at the end ("exit") or a moment after the feed arrived (a number).
// The feed is fetched once per run; at most one notification shows at a time, as a toast in the
// bottom-right corner of the screen or as a dialog with a web page, and each one is held back
// until a moment stored in the per-user store ("notification-<id>" under the program's key +
// "\notify").
#include <QDateTime>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TDownloadThr;

// What a notification window does with its buttons, its close and a click on it.
struct TNotificationFormData {
    QString NotificationId;
    QString PositiveAction;
    int PositiveActionLaterDays = 0;
    QString NegativeAction;
    int NegativeActionLaterDays = 0;
    QString CloseAction;
    int CloseActionLaterDays = 0;
    QString ClickAction;
    int ClickActionLaterDays = 0;
};

// What both notification windows share: the record, and whether an action already ran.
class TNotificationForm : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    TNotificationFormData FormData;
    bool ActionProcessed = false;
    // Runs Action through TNotificationCenter::ProcessAction, once.
    void RunAction(const QString& Action, int LaterDays);
    // What closing the window runs (its close action), unless an action ran already.
    virtual void RunCloseAction();

protected:
    // Escape, and the close of the window frame, run the close action.
    void reject() override;
    void closeEvent(QCloseEvent* Event) override;
};

// The toast: frameless, on top, white, 440 x 214, caption, title, the message as rich text,
// two buttons and a close glyph. It can only be dragged to the right; let go more than a fifth
// of its width away it is dismissed (the close action), else it jumps back. Without buttons it
// closes itself after 20 seconds with the action "timeout".
class TfmNotificationSimple : public TNotificationForm {
    Q_OBJECT
public:
    explicit TfmNotificationSimple(QWidget* AParent = nullptr);
    QLabel* lbCaption() const { return FCaption; }
    QLabel* lbTitle() const { return FTitle; }
    QLabel* lbMessage() const { return FMessage; }
    QPushButton* btnAction() const { return FAction; }
    QPushButton* btnCancel() const { return FCancel; }
    QToolButton* btnClose() const { return FClose; }
    // Sizes the toast to its message and places it above the bottom-right corner of the
    // screen's available area, or of the main window's area when it is a part of that window.
    void AdjustSize();
    // Where the window started; a drag keeps it within [start, start + width] on its row.
    QPoint StartPos() const { return FStartPos; }
    static constexpr int TimeoutMs = 20000;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    bool Dismissed() const;
    void Tick();
    void SetOpacity(double Opacity);

    QLabel* FCaption;
    QLabel* FTitle;
    QLabel* FMessage;
    QPushButton* FAction;
    QPushButton* FCancel;
    QToolButton* FClose;
    QTimer* FTimer;
    QPoint FStartPos;
    QPoint FPressPos;
    QPoint FPressGlobal;
    bool FPressed = false;
    bool FDragged = false;
    qint64 FShownFor = -1;
};

// The dialog: a web page, the "Do not show this anymore" box and Close. The page comes from
// TNotificationCenter::OnCreateBrowser (the embedded browser lives above the shell).
class TfmNotificationWeb : public TNotificationForm {
    Q_OBJECT
public:
    explicit TfmNotificationWeb(QWidget* AParent = nullptr);
    QCheckBox* cbHideForever() const { return FHideForever; }
    QPushButton* btnClose() const { return FCloseButton; }
    QWidget* BottomPanel() const { return FBottom; }
    QWidget* Browser() const { return FBrowser; }
    void Navigate(const QString& Url);
    // The check box rule: with the box visible and the action empty, "close" or "later", a
    // checked box makes it "close" for good and an unchecked one "later" with 0 days.
    void ApplyCheckBox(QString& Action, int& Days) const;
    void RunCloseAction() override;

private:
    QVBoxLayout* FLayout;
    QWidget* FBrowser = nullptr;
    QWidget* FBottom;
    QCheckBox* FHideForever;
    QPushButton* FCloseButton;
};

class TNotificationCenter : public QObject {
    Q_OBJECT
public:
    // Builds the feed's address and starts fetching it. MainForm: the window the timers live
    // on and that "activate" shows; RegistryKey: the program's settings key.
    TNotificationCenter(QWidget* MainForm, const QString& AppTitle, const QString& RegistryKey,
                        const QString& BaseUrl, const QString& Language, const QString& Extra);
    ~TNotificationCenter() override;

    // BaseUrl + "?build=" ... "&language=" ... "&winversion=" (the system's name and version),
    // each value URL-encoded, then "&" + Extra when Extra is not empty.
    static QString FeedAddress(const QString& BaseUrl, int Build, const QString& Language,
                               const QString& Extra);

    // Offers the first notification whose "when" equals Action and that is not held back.
    void ShowNotification(const QString& Action);
    // The close path: stops the timers and offers "exit" (shown modally) unless
    // SkipExitNotification. Never waits for the network: without a feed nothing is shown.
    void OfferExitNotification();
    bool SkipExitNotification = false;

    // Carries out Action for the notification Id and closes Form.
    static void ProcessAction(QWidget* Form, const QString& Id, int LaterDays,
                              const QString& Action);
    // Holds the notification back for Days days (-1: 2400 months); errors are ignored.
    static void SuppressNotification(const QString& Id, int Days);
    static bool IsNotificationSuppressed(const QString& Id);

    // The feed, once it arrived and parsed as an object.
    bool HasFeed() const { return FHasFeed; }
    bool Downloading() const;
    const QJsonObject& Feed() const { return FJs; }
    // Takes a feed as the download's end does: timers, then "launch".
    void FeedArrived(const QString& Text);
    // The window showing now, if any.
    static TNotificationForm* ShowingForm();

    // The clock of the suppression dates (tests set their own).
    static std::function<QDateTime()> Now;
    // Makes the page widget of the dialog and loads Url into it; without it the dialog's page
    // stays empty.
    static std::function<QWidget*(QWidget* Parent)> OnCreateBrowser;
    static std::function<void(QWidget* Browser, const QString& Url)> OnNavigateBrowser;

private:
    void CreateTimers();
    void ReadButtons(TNotificationForm& Form, const QJsonObject& N, QPushButton* Action,
                     QPushButton* Cancel);

    QString FAppTitle;
    QJsonObject FJs;
    bool FHasFeed = false;
    QPointer<TDownloadThr> FDownload;
    std::vector<QPointer<QTimer>> FTimers;
};
