#pragma once
// The small window shown while a blocking AI request runs: "Waiting for AI...", a busy bar and
// Cancel. It closes itself when the request it waits for ends; Cancel ends the showing and the
// caller cancels the request.
#include <QDialog>
#include <QPointer>

class QProgressBar;
class QPushButton;
class THttpGetThread;

class TfmAIProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfmAIProgress(QWidget* Parent = nullptr);
    ~TfmAIProgress() override;

    // The request whose end closes the window, or none; set before each showing, cleared after.
    QPointer<THttpGetThread> ExpectedThread;

    // A request has ended: closes the window when it is the one waited for, ignores any other.
    void RequestFinished(THttpGetThread* Request);

    QPushButton* btnCancel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The one progress window, made by the first blocking request; none before.
extern TfmAIProgress* fmAIProgress;
