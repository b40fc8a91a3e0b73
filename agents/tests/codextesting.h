#pragma once
// What the tests of the Codex sessions share: a sandboxed main window with real documents, a
// review that the test answers in place of the Code Preview, HTTP requests written on a socket
// (so that a test can leave while its call waits), and outside clients (curl, node) run without
// blocking the event loop the servers answer on.
#include "agents/agenttools.h"
#include "documents/tests/documenttesting.h"
#include "tests/support/eventwait.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

// The review of the tests: a real modal dialog (so that its loop nests the timers the way the
// Code Preview's does), answered by the test.
struct TTestReviewDesk {
    // 0 accept, 1 reject, 2 reject with Message; -1 keep it open until the test closes it.
    int Decision = 0;
    QString FinalText; // accepted text; null: the proposal
    QString Message;
    // Run while the dialog is shown, before the decision is applied. The test goes on in here
    // while the dialog's loop runs (the loop it waited in lies below it): a dialog closed by the
    // server is hidden at once, its loop ends once this returns.
    std::function<void()> WhileShown;
    // False: the dialog is not handed to the server, so a cancellation cannot close it.
    bool Closable = true;
    int Shown = 0;
    TAgentReview Last;
    QPointer<QDialog> Current;

    void Install() {
        AgentToolHooks().Review = [this](const TAgentReview& Review,
                                         std::function<void(QDialog*)> OnShown) {
            ++Shown;
            Last = Review;
            QDialog dialog;
            Current = &dialog;
            if (Closable)
                OnShown(&dialog);
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                if (WhileShown)
                    WhileShown();
                if (Decision >= 0 && dialog.isVisible())
                    dialog.done(Decision == 0 ? QDialog::Accepted : QDialog::Rejected);
            });
            const int modal = dialog.exec();
            if (Closable)
                OnShown(nullptr);
            Current = nullptr;
            TAgentReviewResult r;
            if (modal == QDialog::Accepted) {
                r.Result = 0;
                r.FinalText = FinalText.isNull() ? Review.ProposedText : FinalText;
            } else {
                r.Result = Decision == 2 ? 2 : 1;
                r.Message = Decision == 2 ? Message : QString();
            }
            return r;
        };
    }
    ~TTestReviewDesk() { AgentToolHooks().Review = nullptr; }
};

// One HTTP request on its own connection; the answer is read until the server closes.
class TRawCall {
public:
    TRawCall(quint16 Port, const QByteArray& Request) {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), Port);
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { FData += FSocket.readAll(); });
        QObject::connect(&FSocket, &QTcpSocket::disconnected, [this] {
            if (FSocket.isOpen())
                FData += FSocket.readAll();
            FDone = true;
        });
        QObject::connect(&FSocket, &QTcpSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError) {
                             if (FSocket.state() != QAbstractSocket::ConnectedState)
                                 FDone = true;
                         });
        FSocket.write(Request);
    }
    bool Done() const { return FDone; }
    bool Wait(int Ms = 20000) {
        return WaitUntil([this] { return FDone; }, Ms);
    }
    // The client goes away without waiting for its answer.
    void Abort() { FSocket.abort(); }
    int Status() const {
        const int sp = FData.indexOf(' ');
        return sp < 0 ? 0 : FData.mid(sp + 1, 3).toInt();
    }
    QByteArray Body() const {
        const int at = FData.indexOf("\r\n\r\n");
        return at < 0 ? QByteArray() : FData.mid(at + 4);
    }
    QByteArray Head() const { return FData.left(FData.indexOf("\r\n\r\n")); }
    // The tool result's JSON of a tools/call answer.
    nlohmann::json Result() const {
        const auto j = nlohmann::json::parse(Body().toStdString(), nullptr, false);
        return j.is_object() && j.contains("result") ? j["result"] : nlohmann::json();
    }
    // The first text of the tool result.
    QString Text() const {
        const nlohmann::json r = Result();
        if (!r.is_object() || !r.contains("content") || r["content"].empty())
            return QString();
        return QString::fromStdString(r["content"][0].value("text", std::string()));
    }
    bool IsError() const { return Result().value("isError", false); }

private:
    QTcpSocket FSocket;
    QByteArray FData;
    bool FDone = false;
};

inline QByteArray HttpRequest(const QByteArray& Method, const QByteArray& Path,
                              const QByteArray& Token, const QByteArray& Body,
                              const QByteArray& Extra = QByteArray()) {
    QByteArray r = Method + ' ' + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!Token.isNull())
        r += "x-ide-auth: " + Token + "\r\n";
    r += "Content-Type: application/json\r\n" + Extra;
    r += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
    return r;
}

inline QByteArray ToolCallBody(int Id, const QString& Name,
                               const nlohmann::json& Args = nlohmann::json::object()) {
    const nlohmann::json m = {{"jsonrpc", "2.0"},
                              {"id", Id},
                              {"method", "tools/call"},
                              {"params", {{"name", Name.toStdString()}, {"arguments", Args}}}};
    return QByteArray::fromStdString(m.dump());
}

// A program run to its end while the event loop goes on; its standard output.
struct TProcessRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};
inline TProcessRun RunOutside(const QString& Program, const QStringList& Args, int Ms = 60000) {
    QProcess p;
    p.setProgram(Program);
    p.setArguments(Args);
    p.start();
    TProcessRun r;
    if (!p.waitForStarted(10000))
        return r;
    WaitUntil([&p] { return p.state() == QProcess::NotRunning; }, Ms);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

inline QByteArray ReadBytes(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString CodexClientScript() {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("agents/tests/clients/codexhttpclient.mjs"));
}
