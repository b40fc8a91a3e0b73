#pragma once
// The "Paragraph" dialog (text-align, the four margins, word spacing, text indent and line
// height of one rule or style attribute) and the "Media Query" dialog (media types and width,
// device-width and orientation conditions). Both are plain forms without a preview.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCssNumberEdit;

class TfmCssParagraph : public QDialog {
    Q_OBJECT
public:
    explicit TfmCssParagraph(QWidget* Parent = nullptr);

    // Fills the boxes from name=value lines.
    void Load(const QStringList& Declarations);
    // The name=value lines on OK, one per property, an empty value removing it. A length the
    // boxes could not show ("auto", "calc(...)") comes back as it was unless a number was typed.
    QStringList Result() const;
    // The lines written on OK: those of Result that differ from what it gave right after
    // Load, so that OK without a change writes nothing.
    QStringList Changes() const;

    QComboBox* cbxTextAlign = nullptr;
    QComboBox* cbxLineHeight = nullptr;
    // margin-left, margin-right, margin-top, margin-bottom, word-spacing, text-indent
    TCssNumberEdit* edLength[6] = {};
    QComboBox* cbxUnit[6] = {};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    static const char* const LengthNames[6];

private:
    // Values of the length properties the boxes could not show, by name.
    QHash<QString, QString> FKept;
    // The declarations loaded, and Result right after loading them.
    QStringList FDeclarations;
    QStringList FBaseline;
};

class TfmCssMediaType : public QDialog {
    Q_OBJECT
public:
    explicit TfmCssMediaType(QWidget* Parent = nullptr);

    // The query built from the ticked types and the filled conditions.
    QString Result() const;
    // Ticks the media type Name (false when the list has no such type).
    bool SetTypeChecked(const QString& Name, bool Checked);

    QListWidget* lbTypes = nullptr;
    QLabel* lbTitle = nullptr;
    QLabel* lbInfo = nullptr;
    QLineEdit* edMaxWidth = nullptr;
    QLineEdit* edMinWidth = nullptr;
    QLineEdit* edMaxDeviceWidth = nullptr;
    QLineEdit* edMinDeviceWidth = nullptr;
    QComboBox* cbxOrientation = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

private:
    void ShowInfo(int Row);
};
