#pragma once
// A label that opens its address when clicked: blue, underlined, with the hand cursor. Web and
// mail addresses open at once; anything else only after the user agreed (OpenLinkAddress).
#include <QLabel>

#include <functional>

class TQmLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(QString Version READ Version)
public:
    explicit TQmLinkLabel(QWidget* AParent = nullptr);

    QString Address() const { return FAddress; }
    void SetAddress(const QString& Value) { FAddress = Value; }
    QString Version() const { return FVersion; }

    // Opens the address (when there is one), then raises OnClick.
    virtual void Click();

    std::function<void(QObject* Sender)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QString FAddress;
    QString FVersion;
};
