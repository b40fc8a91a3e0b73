#pragma once
// The one way the assistant posts to an online service: a UTF-8 JSON body over HTTPS with the
// server's certificate verified and TLS 1.2 or later, on the UI thread's network manager. Plain
// http goes only to this machine (a loopback address or "localhost"), except to an address the
// person set up for a model server (their server on a second machine often speaks nothing
// else; the Preferences warn them that its key then crosses the network unencrypted).
#include "assistant/aiservice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Where plain http may go: only to this machine, or anywhere (an address the person set).
enum class TPlainHttp { ThisMachine, Anywhere };

// Empty when Url may carry a request (https, or http as PlainHttp allows); otherwise the
// reason, a sentence for the user.
QString ServiceUrlRefusal(const QUrl& Url, TPlainHttp PlainHttp = TPlainHttp::ThisMachine);

// The network manager of the UI thread that every exchange of the assistant shares.
QNetworkAccessManager& ServiceNetwork();

// Starts a POST of Body to Url ("Content-Type: application/json; charset=utf-8" and the extra
// headers given). TransferTimeoutMs (0: none) ends a transfer that stops moving for that long.
// Null with Error set when Url is refused.
QNetworkReply* PostServiceJson(QNetworkAccessManager& Net, const QUrl& Url, const QByteArray& Body,
                               int TransferTimeoutMs, QString& Error,
                               const QList<QPair<QByteArray, QByteArray>>& Headers = {},
                               TPlainHttp PlainHttp = TPlainHttp::ThisMachine);
// The same as a GET without a body ("Accept: application/json").
QNetworkReply* GetServiceJson(QNetworkAccessManager& Net, const QUrl& Url, int TransferTimeoutMs,
                              QString& Error,
                              const QList<QPair<QByteArray, QByteArray>>& Headers = {},
                              TPlainHttp PlainHttp = TPlainHttp::ThisMachine);

// A finished reply as the services' result: (status, body) for an answer, also for an error
// status with the body the server sent; (0, error text) for a failure of the transport (no
// connection, TLS, an answer cut short, a time-out).
THttpRequestResult ServiceReplyResult(QNetworkReply* Reply);
