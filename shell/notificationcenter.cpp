/*
 * Downloads a JSON feed of notifications and shows them one at a time, as a corner toast or as a
 * dialog around a browser widget. The constructor starts the download; FeedArrived keeps the
 * object, makes timers for the numeric "when" values and offers the "launch" entry, and
 * OfferExitNotification offers the "exit" one. ShowNotification picks an entry by its "when",
 * passes over suppressed ones and fills the form's FormData. What the person does with the form
 * ends in ProcessAction, which stores the date until which the entry stays away and closes the
 * form. MainWindow, NotifyKey and Showing are shared across these steps.
 */
#include "shell/notificationcenter.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "shell/datamain.h"
#include "shell/downloadthr.h"
#include "shell/inwindowoverlay.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// The clock of both the suppression dates and the toast's timeout, so replacing it moves the two
// together.
std::function<QDateTime()> TNotificationCenter::Now = [] { return QDateTime::currentDateTime(); };
// May be unset or return null; the web form then puts a plain widget in the browser's place.
std::function<QWidget*(QWidget*)> TNotificationCenter::OnCreateBrowser;
std::function<void(QWidget*, const QString&)> TNotificationCenter::OnNavigateBrowser;

namespace {
// The centre's unit-level state: the user-interface thread only.
QPointer<QWidget> MainWindow;
// Set by the centre's constructor. While it is empty OpenNotifyKey refuses, so nothing is stored
// and nothing counts as suppressed.
QString NotifyKey;
// The form now on screen, null when there is none. As a QPointer it also clears itself when the
// form is deleted by another route than ProcessAction.
QPointer<TNotificationForm> Showing;

// A day count: 0 when missing, -1 when present but not a number.
int DaysOf(const QJsonObject& Object, const QString& Name) {
    if (!Object.contains(Name))
        return 0;
    const QJsonValue v = Object.value(Name);
    // The -1 reaches SuppressNotification as "for good", so "7 days" written as a string
    // suppresses for good where "later" or "activate" uses it. A fractional number such as 1.5
    // gives 0, toInt's default.
    return v.isDouble() ? v.toInt() : -1;
}

// "when" as text: "launch", "exit" or the number.
QString WhenOf(const QJsonObject& N) {
    const QJsonValue v = N.value(QLatin1String("when"));
    if (v.isDouble()) {
        // A whole number must come out without decimals, because the timers ask for
        // QString::number(n) and ShowNotification compares texts: 60.0 gives "60", while 1.5 gives
        // "1.5", which CreateTimers passes over.
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    return v.toString();
}

// Opens the per-user store's key of the suppression dates; the per-user store also in
// portable mode.
bool OpenNotifyKey(TRegistryAPI& Reg, bool Create) {
    // Create is false for reading, so that merely asking about a notification does not make the
    // key.
    return !NotifyKey.isEmpty() && Reg.OpenKey(NotifyKey, Create);
}

QIcon CloseGlyph(const QColor& Background) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Background);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 2));
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
    return QIcon(pixmap);
}

const char* const ButtonStyle =
    "QPushButton { background: #2983CC; color: white; border: none; padding: 6px 14px; }"
    "QPushButton:hover { background: #59A2DE; }";
} // namespace

// ---- the windows ------------------------------------------------------------------------------

void TNotificationForm::RunAction(const QString& Action, int LaterDays) {
    // Only the first action counts. The flag goes up before ProcessAction runs, because that
    // closes the form, and closeEvent and reject would otherwise run the close action on top of
    // the chosen one.
    if (ActionProcessed)
        return;
    ActionProcessed = true;
    TNotificationCenter::ProcessAction(this, FormData.NotificationId, LaterDays, Action);
}

void TNotificationForm::RunCloseAction() {
    RunAction(FormData.CloseAction, FormData.CloseActionLaterDays);
}

// Escape arrives here too. Without an action so far it counts as closing the form; the second
// pass, with the flag set, lets QDialog hide it.
void TNotificationForm::reject() {
    if (!ActionProcessed)
        RunCloseAction(); // closes the window, which comes back here
    else
        QDialog::reject();
}

// A close that no button or click asked for, such as the title bar's, still has to record the
// close action. Closes made by ProcessAction come with the flag set and go straight on.
void TNotificationForm::closeEvent(QCloseEvent* Event) {
    if (!ActionProcessed)
        RunCloseAction();
    QDialog::closeEvent(Event);
}

TfmNotificationSimple::TfmNotificationSimple(QWidget* AParent)
    : TNotificationForm(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FCaption(new QLabel(this)), FTitle(new QLabel(this)), FMessage(new QLabel(this)),
      FAction(new QPushButton(QStringLiteral("More Info"), this)),
      FCancel(new QPushButton(QStringLiteral("Later"), this)), FClose(new QToolButton(this)),
      FTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("fmNotificationSimple"));
    // close() deletes the form later, from the event loop, so handlers may still touch its members
    // after RunAction has returned.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    FCaption->setObjectName(QStringLiteral("lbCaption"));
    FTitle->setObjectName(QStringLiteral("lbTitle"));
    FMessage->setObjectName(QStringLiteral("lbMessage"));
    QPalette grey = FCaption->palette();
    grey.setColor(QPalette::WindowText, QColor(0xBB, 0xBB, 0xBB));
    FCaption->setPalette(grey);
    QFont big = FTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    FTitle->setFont(big);
    FTitle->setWordWrap(true);
    FMessage->setTextFormat(Qt::RichText);
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(FMessage, &QLabel::linkActivated, this,
            [this](const QString& Link) { OpenLinkAddress(Link, this); });
    FAction->setObjectName(QStringLiteral("btnAction"));
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {FAction, FCancel}) {
        b->setFlat(true);
        b->setStyleSheet(QLatin1String(ButtonStyle));
        b->setCursor(Qt::PointingHandCursor);
    }
    FClose->setObjectName(QStringLiteral("btnCloseGlyph"));
    FClose->setAutoRaise(true);

    auto* top = new QHBoxLayout;
    top->addWidget(FCaption, 1);
    top->addWidget(FClose, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FAction);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 14);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(FTitle);
    layout->addWidget(FMessage, 1);
    layout->addLayout(buttons);

    connect(FClose, &QToolButton::clicked, this, [this] { RunCloseAction(); });
    // FormData is read at the click and not captured here, since ReadButtons fills it only after
    // the form has been built.
    connect(FAction, &QPushButton::clicked, this,
            [this] { RunAction(FormData.PositiveAction, FormData.PositiveActionLaterDays); });
    connect(FCancel, &QPushButton::clicked, this,
            [this] { RunAction(FormData.NegativeAction, FormData.NegativeActionLaterDays); });
    // The labels cover much of the form, so they are watched as well and a drag can begin on them.
    // The buttons are left out and keep their own clicks.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(FCaption),
                       static_cast<QWidget*>(FTitle), static_cast<QWidget*>(FMessage)})
        w->installEventFilter(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TfmNotificationSimple::Tick);
}

// Call this once the texts and the buttons' visibility are set, as the height follows from them.
// The width is fixed first because the wrapped labels' height depends on it. The buttons are asked
// with isHidden(), since isVisible() is false for everything in a form not yet shown.
void TfmNotificationSimple::AdjustSize() {
    const int width = ScaleToDpi(440);
    layout()->activate();
    int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                               : layout()->totalSizeHint().height();
    // Two buttons' row keeps the designed height at least.
    if (!FAction->isHidden() || !FCancel->isHidden())
        height = qMax(height, ScaleToDpi(214));
    setFixedSize(width, height);
    QRect area;
    if (!isWindow() && parentWidget()) {
        // In the main window's bottom right corner, over its own area.
        area = parentWidget()->rect();
    } else {
        QScreen* screen = MainWindow ? MainWindow->screen() : QGuiApplication::primaryScreen();
        // The available area leaves the desktop's panels out: what is left below it is the
        // taskbar.
        area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. With an area 1920 wide
    // from 0, a width of 440 and no scaling, x is 1919 + 1 - 440 - 10 = 1470. Dragging, Dismissed
    // and the snap back all measure from this point.
    FStartPos = QPoint(area.right() + 1 - width - ScaleToDpi(10),
                       area.bottom() + 1 - height - ScaleToDpi(10));
    move(FStartPos);
    if (!isWindow())
        raise();
}

// Paler while dragged far enough to go: a window fades as a whole, a part of the main window
// through an effect of its own.
void TfmNotificationSimple::SetOpacity(double Opacity) {
    if (isWindow()) {
        setWindowOpacity(Opacity);
        return;
    }
    // Tick comes here ten times a second, so at full opacity without an effect nothing is done.
    // Setting a null effect deletes the old one, and the next fade makes a new one.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (Opacity >= 1.0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(Opacity);
}

void TfmNotificationSimple::showEvent(QShowEvent* Event) {
    TNotificationForm::showEvent(Event);
    // The glyph on the window's colour: white, or the button face under a style of its own.
    FClose->setIcon(CloseGlyph(palette().color(QPalette::Window)));
    SetOpacity(1.0);
    // -1 means that no tick has been counted yet, so each showing starts its timeout afresh.
    FShownFor = -1;
    FTimer->start();
}

// More than a fifth of the width to the right: at a width of 440 the limit is 88, so 88 pixels
// still snap back and 89 dismiss.
bool TfmNotificationSimple::Dismissed() const {
    return pos().x() - FStartPos.x() > width() / 5;
}

void TfmNotificationSimple::Tick() {
    SetOpacity(Dismissed() ? 150.0 / 255.0 : 1.0);
    // A toast with a button waits for an answer and never times out.
    if (!FAction->isHidden() || !FCancel->isHidden())
        return;
    // Measured on the centre's clock from the first tick.
    const qint64 now = TNotificationCenter::Now().toMSecsSinceEpoch();
    // ProcessAction has no branch for "timeout", so the toast closes without a date being stored
    // and the entry can be offered again.
    if (FShownFor < 0)
        FShownFor = now;
    else if (now - FShownFor >= TimeoutMs)
        RunAction(QStringLiteral("timeout"), 0);
}

bool TfmNotificationSimple::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() == Qt::LeftButton) {
            FPressed = true;
            FDragged = false;
            FPressGlobal = e->globalPosition().toPoint();
            // The distance from the form's position to the pointer. It works for a window and for
            // a part of the main window alike, because only differences matter: at x 100 pressed
            // at 500 it is 400, and a pointer moved to 560 puts the form at 160.
            FPressPos = FPressGlobal - pos();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (FPressed && (e->buttons() & Qt::LeftButton)) {
            // Only to the right, by up to the window's width, on its own row.
            const QPoint global = e->globalPosition().toPoint();
            // Small shakes below the system's drag distance stay a click. Once passed, the press
            // remains a drag even if the pointer returns to where it began.
            if ((global - FPressGlobal).manhattanLength() >= QApplication::startDragDistance())
                FDragged = true;
            if (FDragged)
                move(qBound(FStartPos.x(), global.x() - FPressPos.x(), FStartPos.x() + width()),
                     FStartPos.y());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() != Qt::LeftButton || !FPressed)
            break;
        FPressed = false;
        // Three outcomes: no drag is a click, a drag past the limit is a close, and a shorter drag
        // goes back to the corner at full opacity without waiting for the next tick.
        if (!FDragged) {
            RunAction(FormData.ClickAction, FormData.ClickActionLaterDays);
        } else if (Dismissed()) {
            RunCloseAction();
        } else {
            move(FStartPos);
            SetOpacity(1.0);
        }
        FDragged = false;
        return true;
    }
    default:
        break;
    }
    return TNotificationForm::eventFilter(Watched, Event);
}

TfmNotificationWeb::TfmNotificationWeb(QWidget* AParent)
    : TNotificationForm(AParent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FLayout(new QVBoxLayout(this)), FBottom(new QWidget(this)),
      FHideForever(new QCheckBox(QStringLiteral("Do not show this anymore"), FBottom)),
      FCloseButton(new QPushButton(QStringLiteral("Close"), FBottom)) {
    setObjectName(QStringLiteral("fmNotificationWeb"));
    setAttribute(Qt::WA_DeleteOnClose);
    FHideForever->setObjectName(QStringLiteral("cbHideForever"));
    FCloseButton->setObjectName(QStringLiteral("btnClose"));
    FLayout->setContentsMargins(0, 0, 0, 0);
    // The form stays usable without a browser: an unset hook or a null result leaves an empty
    // widget that takes the same place in the layout.
    if (TNotificationCenter::OnCreateBrowser)
        FBrowser = TNotificationCenter::OnCreateBrowser(this);
    if (!FBrowser)
        FBrowser = new QWidget(this);
    FLayout->addWidget(FBrowser, 1);
    auto* bottom = new QHBoxLayout(FBottom);
    bottom->addWidget(FHideForever);
    bottom->addStretch(1);
    bottom->addWidget(FCloseButton);
    FLayout->addWidget(FBottom);
    setMinimumWidth(ScaleToDpi(470));
    resize(ScaleToDpi(551), ScaleToDpi(421));
    // The button and the window's own close both pass through ApplyCheckBox, so the check box has
    // the same effect whichever way the person leaves.
    connect(FCloseButton, &QPushButton::clicked, this, [this] {
        QString action = FormData.NegativeAction;
        int days = FormData.NegativeActionLaterDays;
        ApplyCheckBox(action, days);
        RunAction(action, days);
    });
}

void TfmNotificationWeb::Navigate(const QString& Url) {
    if (TNotificationCenter::OnNavigateBrowser)
        TNotificationCenter::OnNavigateBrowser(FBrowser, Url);
}

// The check box overrides only an empty action, "close" and "later"; an address or "activate" from
// the feed stays. Checked gives "close", which suppresses for good. Unchecked gives "later" with 0
// days, so even a feed's "later" with 7 days lets the notification come back at the next occasion.
// A hidden box changes nothing.
void TfmNotificationWeb::ApplyCheckBox(QString& Action, int& Days) const {
    if (FHideForever->isHidden())
        return;
    if (Action.isEmpty() || Action == QLatin1String("close") || Action == QLatin1String("later")) {
        Action = FHideForever->isChecked() ? QStringLiteral("close") : QStringLiteral("later");
        Days = FHideForever->isChecked() ? -1 : 0;
    }
}

void TfmNotificationWeb::RunCloseAction() {
    QString action = FormData.CloseAction;
    int days = FormData.CloseActionLaterDays;
    ApplyCheckBox(action, days);
    RunAction(action, days);
}

// ---- the centre --------------------------------------------------------------------------------

TNotificationCenter::TNotificationCenter(QWidget* MainForm, const QString& AppTitle,
                                         const QString& RegistryKey, const QString& BaseUrl,
                                         const QString& Language, const QString& Extra)
    : FAppTitle(AppTitle) {
    MainWindow = MainForm;
    QString key = RegistryKey;
    // Trailing separators go first, so that "Software\App\" and "Software\App" both give
    // "Software\App\notify".
    while (key.endsWith(u'\\'))
        key.chop(1);
    NotifyKey = key + QStringLiteral("\\notify");
    // Without an address no feed ever arrives, but the window and the key are already set, so the
    // static functions work.
    if (BaseUrl.isEmpty())
        return;
    FDownload = new TDownloadThr(20000, this);
    // The address and the handler have to be in place before Start. A failed download is dropped
    // silently and leaves the centre without a feed.
    FDownload->FURL = FeedAddress(BaseUrl, TLarkwell::BuildNumber(), Language, Extra);
    FDownload->OnFinished = [this](TDownloadThr* D) {
        if (D->Succeeded())
            FeedArrived(D->FOutput);
    };
    FDownload->Start();
}

// The timers are children of the main window, not of the centre, so they are deleted here; their
// names would otherwise make CreateTimers of a later centre skip those numbers. Those that went
// with the window are null by now, and deleting null does nothing.
TNotificationCenter::~TNotificationCenter() {
    for (const QPointer<QTimer>& t : FTimers)
        delete t.data();
}

QString TNotificationCenter::FeedAddress(const QString& BaseUrl, int Build, const QString& Language,
                                         const QString& Extra) {
    const auto enc = [](const QString& S) {
        return QString::fromLatin1(QUrl::toPercentEncoding(S));
    };
    // Only the low 16 bits of the build are sent: 70000 goes out as 4464. The other values are
    // percent-encoded here.
    QString url = BaseUrl + QStringLiteral("?build=") + enc(QString::number(Build & 0xFFFF)) +
                  QStringLiteral("&language=") + enc(Language) + QStringLiteral("&winversion=") +
                  enc(QSysInfo::productType() + u' ' + QSysInfo::productVersion());
    // Extra is appended as it stands, so the caller must pass it already encoded, as "name=value"
    // pairs joined by "&".
    if (!Extra.isEmpty())
        url += u'&' + Extra;
    return url;
}

void TNotificationCenter::FeedArrived(const QString& Text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    // Text that is not JSON, or whose root is not an object, is ignored and changes nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    FJs = doc.object();
    // Must be set before ShowNotification, which does nothing without a feed.
    FHasFeed = true;
    CreateTimers();
    ShowNotification(QStringLiteral("launch"));
}

void TNotificationCenter::CreateTimers() {
    if (!MainWindow)
        return;
    for (auto it = FJs.constBegin(); it != FJs.constEnd(); ++it) {
        bool number = false;
        const int n = WhenOf(it.value().toObject()).toInt(&number);
        // Drops "launch", "exit" and other texts, as well as zero and negative numbers.
        if (!number || n <= 0)
            continue;
        const QString name = QStringLiteral("notification_center_timer_") + QString::number(n);
        // One timer serves all entries with the same number, since ShowNotification looks them up
        // by that number.
        if (MainWindow->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly))
            continue;
        auto* timer = new QTimer(MainWindow);
        timer->setObjectName(name);
        timer->setSingleShot(true);
        // The timer's own period: the feed's number names the timer, not a delay.
        timer->setInterval(1000);
        connect(timer, &QTimer::timeout, this, [this, n] { ShowNotification(QString::number(n)); });
        timer->start();
        FTimers.push_back(timer);
    }
}

TNotificationForm* TNotificationCenter::ShowingForm() {
    return Showing;
}

bool TNotificationCenter::Downloading() const {
    return FDownload != nullptr;
}

void TNotificationCenter::ReadButtons(TNotificationForm& Form, const QJsonObject& N,
                                      QPushButton* Action, QPushButton* Cancel) {
    const QJsonObject buttons = N.value(QLatin1String("buttons")).toObject();
    TNotificationFormData& d = Form.FormData;
    const auto read = [&](const char* Name, QPushButton* Button, QString& Act, int& Days) {
        // A button the form lacks is passed as null. One the feed does not mention keeps its
        // hidden state and its default action, so callers hide the buttons before this.
        if (!Button || !buttons.contains(QLatin1String(Name)))
            return;
        const QJsonObject b = buttons.value(QLatin1String(Name)).toObject();
        Button->setVisible(true);
        if (b.contains(QLatin1String("caption")))
            Button->setText(b.value(QLatin1String("caption")).toString());
        // A button without an action text closes for good, whereas a missing day count is 0.
        Act = b.value(QLatin1String("action")).toString(QStringLiteral("close"));
        Days = DaysOf(b, QStringLiteral("actionLaterDays"));
    };
    read("btnAction", Action, d.PositiveAction, d.PositiveActionLaterDays);
    read("btnCancel", Cancel, d.NegativeAction, d.NegativeActionLaterDays);
    if (N.contains(QLatin1String("closeAction"))) {
        d.CloseAction = N.value(QLatin1String("closeAction")).toString();
        d.CloseActionLaterDays = DaysOf(N, QStringLiteral("closeLaterDays"));
    }
    if (N.contains(QLatin1String("action"))) {
        d.ClickAction = N.value(QLatin1String("action")).toString();
        d.ClickActionLaterDays = DaysOf(N, QStringLiteral("actionLaterDays"));
    } else {
        // Clicking a toast whose entry names no action brings up the main window and, through the
        // -1, suppresses the entry for good.
        d.ClickAction = QStringLiteral("activate");
        d.ClickActionLaterDays = -1;
    }
}

void TNotificationCenter::ShowNotification(const QString& Action) {
    // A call made while another form is up is dropped, not queued.
    if (Showing || !FHasFeed)
        return;
    // Never over a question the program is asking, nor before its window is up: offered again
    // a second later.
    if (Action != QLatin1String("exit") &&
        (QApplication::activeModalWidget() || (MainWindow && !MainWindow->isVisible()))) {
        // The retry goes through all the checks again and repeats each second until the way is
        // free. With the centre as its context it ends when the centre is destroyed.
        QTimer::singleShot(1000, this, [this, Action] { ShowNotification(Action); });
        return;
    }
    // QJsonObject iterates in key order, so of two matching entries "a" and "b" the first is "a",
    // whatever their order in the feed. The store is read only for entries whose "when" matches.
    for (auto it = FJs.constBegin(); it != FJs.constEnd(); ++it) {
        const QJsonObject n = it.value().toObject();
        if (WhenOf(n) != Action || IsNotificationSuppressed(it.key()))
            continue;
        TNotificationForm* form = nullptr;
        const QString url = n.value(QLatin1String("url")).toString();
        if (!url.isEmpty()) {
            auto* web = new TfmNotificationWeb(MainWindow);
            web->FormData.NotificationId = it.key();
            web->setWindowTitle(n.value(QLatin1String("title")).toString());
            web->Navigate(url);
            const QString boxTitle = n.value(QLatin1String("closeCheckboxTitle")).toString();
            web->cbHideForever()->setVisible(!boxTitle.isEmpty());
            web->cbHideForever()->setText(boxTitle);
            web->cbHideForever()->setChecked(
                n.value(QLatin1String("closeCheckboxChecked")).toBool());
            const int w = n.value(QLatin1String("width")).toInt();
            const int h = n.value(QLatin1String("height")).toInt();
            if (w > 0 && h > 0)
                web->resize(ScaleToDpi(w), ScaleToDpi(h));
            // Hidden first, so that it shows only if ReadButtons finds "btnCancel" in the entry.
            // The bottom panel goes when neither the button nor the check box is wanted.
            web->btnClose()->setVisible(false);
            ReadButtons(*web, n, nullptr, web->btnClose());
            web->BottomPanel()->setVisible(!web->cbHideForever()->isHidden() ||
                                           !web->btnClose()->isHidden());
            form = web;
        } else {
            auto* toast = new TfmNotificationSimple(MainWindow);
            // While the person works, a part of the main window, in its corner: a window of
            // its own would show wherever a Wayland compositor likes and take the keyboard.
            // The one offered at exit asks over a window that has gone, and stays a window.
            if (MainWindow && Action != QLatin1String("exit"))
                MakeInWindowOverlay(toast, MainWindow);
            toast->FormData.NotificationId = it.key();
            toast->lbCaption()->setText(FAppTitle);
            toast->lbTitle()->setText(n.value(QLatin1String("title")).toString());
            toast->lbMessage()->setText(n.value(QLatin1String("message")).toString());
            toast->btnAction()->setVisible(false);
            toast->btnCancel()->setVisible(false);
            ReadButtons(*toast, n, toast->btnAction(), toast->btnCancel());
            // Comes after the texts, the buttons and the overlay step, because it measures the
            // first two and places the toast differently in a window of its own.
            toast->AdjustSize();
            form = toast;
        }
        // Set before exec(), whose event loop can run timers and retries that call
        // ShowNotification; they find a form showing and return.
        Showing = form;
        if (Action == QLatin1String("exit")) {
            // exec() deletes a dialog that has WA_DeleteOnClose before it returns, so form must
            // not be used afterwards.
            form->exec();
            Showing = nullptr;
        } else {
            form->show();
        }
        return;
    }
}

void TNotificationCenter::OfferExitNotification() {
    // Stopped first, so that no timed notification comes up while the program is leaving or while
    // the exit one is waiting.
    for (const QPointer<QTimer>& t : FTimers)
        if (t)
            t->stop();
    if (!SkipExitNotification)
        ShowNotification(QStringLiteral("exit"));
}

void TNotificationCenter::ProcessAction(QWidget* Form, const QString& Id, int LaterDays,
                                        const QString& Action) {
    // An empty action counts as "close". An action that matches no branch stores nothing and only
    // closes the form.
    if (Action.isEmpty() || Action == QLatin1String("close")) {
        SuppressNotification(Id, -1);
    } else if (Action == QLatin1String("later")) {
        SuppressNotification(Id, LaterDays);
    } else if (Action.startsWith(QLatin1String("http:")) ||
               Action.startsWith(QLatin1String("https:"))) {
        OpenDesktopUrl(QUrl(Action));
        SuppressNotification(Id, -1);
    } else if (Action == QLatin1String("activate")) {
        SuppressNotification(Id, LaterDays);
        if (MainWindow) {
            MainWindow->showNormal();
            MainWindow->activateWindow();
        }
    }
    if (auto* form = qobject_cast<TNotificationForm*>(Form))
        form->ActionProcessed = true;
    // Cleared before the close, because the form itself is deleted only later and would keep the
    // next notification from showing until then.
    if (Showing == Form)
        Showing = nullptr;
    if (Form)
        Form->close();
}

void TNotificationCenter::SuppressNotification(const QString& Id, int Days) {
    const QDateTime now = Now();
    // -1 means 2400 months, or 200 years. With 0 the date is now and has already passed at the
    // next check. The qint64 keeps long spans from overflowing an int: 30000 days are
    // 2,592,000,000 seconds.
    const QDateTime until = Days == -1 ? now.addMonths(2400) : now.addSecs(qint64(Days) * 86400);
    // The per-user store, also in portable mode.
    QScopedValueRollback<bool> registry(ForceSettingsFile, false);
    TRegistryAPI reg(false);
    if (OpenNotifyKey(reg, true))
        reg.WriteDate(QStringLiteral("notification-") + Id, until);
}

bool TNotificationCenter::IsNotificationSuppressed(const QString& Id) {
    // Declared before reg, so that reg is built, used and destroyed while the setting is off, and
    // the old value returns on every way out.
    QScopedValueRollback<bool> registry(ForceSettingsFile, false);
    TRegistryAPI reg(false);
    if (!OpenNotifyKey(reg, false))
        return false;
    const QDateTime until = reg.ReadDate(QStringLiteral("notification-") + Id);
    // A missing or unreadable date means not suppressed. The end itself is excluded: one day
    // stored at 10:00 lets the entry through exactly 24 hours later.
    return until.isValid() && Now() < until;
}
