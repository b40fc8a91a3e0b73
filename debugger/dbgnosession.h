#pragma once
// The debugger's notice that a run got no debugging session: why and what to do, in words the
// person can select and copy (the package to install, the settings of a server of their own),
// and a link to the guide's debugger page, which opens as Help opens it.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TQmLinkLabel;

class TfmDbgNoSession : public QDialog {
    Q_OBJECT
public:
    TfmDbgNoSession(const QString& Text, QWidget* Parent = nullptr);

    QLabel* lbMessage = nullptr;
    TQmLinkLabel* lbGuide = nullptr;
    QPushButton* btnOK = nullptr;
};
