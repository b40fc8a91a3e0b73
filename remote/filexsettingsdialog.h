#pragma once
// "File Explorer Settings": the root of the Folders view's tree, the masks of the files it shows
// and whether hidden files and folders are shown. OK writes the three settings.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class TfmFilexSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmFilexSettings(QWidget* Parent = nullptr);

    QRadioButton* rbMyComputer = nullptr;
    QRadioButton* rbDesktop = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLineEdit* edCustomFolder = nullptr;
    QComboBox* cbxFilter = nullptr;
    QCheckBox* chkHidden = nullptr;

    void accept() override;

private:
    void BrowseClick();
};
