#pragma once
// Answers the modal windows a call opens, one step per window, in order, the way a person would:
// each step runs once the next modal window is up. A step that fails before answering rejects
// its dialog, so the call does not wait for good.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

class TModalAnswers {
public:
    using TStep = std::function<void(QWidget*)>;

    explicit TModalAnswers(std::deque<TStep> Steps) : FSteps(std::move(Steps)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(5);
    }
    bool Done() const { return FSteps.empty(); }
    // Modal windows seen, answered or not.
    int Seen() const { return FSeen; }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == FLast)
            return;
        FLast = modal;
        ++FSeen;
        if (FSteps.empty()) {
            // Not expected: closed so the test reports instead of hanging.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(modal);
        if (::testing::Test::HasFatalFailure())
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
    }

    std::deque<TStep> FSteps;
    QPointer<QWidget> FLast;
    QTimer FTimer;
    int FSeen = 0;
};

// Clicks a check box or radio button on its indicator: a box stretched by its layout answers
// only on its indicator and caption, not at the centre of its whole width.
inline void ClickIndicator(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
}
