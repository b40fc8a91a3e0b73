#pragma once
// The base of every exception the program throws. It carries the text the user may be shown,
// as written (Message); what() holds the same text in UTF-8 for logs and for code that only
// knows std::exception. A handler at the user boundary catches this one type and shows
// Message().
#include <QString>

#include <stdexcept>

class EProgramError : public std::runtime_error {
public:
    explicit EProgramError(const QString& Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};
