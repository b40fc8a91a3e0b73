#pragma once
// The Image dialog: an "img" element, or a form's image button ("input" of type "image"),
// inserted or edited at the caret, with its size read from the picture file, single
// declarations of its style changed in place, and an optional hyperlink around it.
#include "authoring/tagform.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QWidget;

// What the dialog shows and builds from, as plain values.
struct TImageState {
    bool FormImage = false; // an image button of a form: name and id, no hyperlink
    QString Name;
    QString ID;
    QString Source;
    QString Alt;
    QString Width;
    QString Height;
    bool Fix = false; // the size is not taken from the picture file
    QString Url = QStringLiteral("http://");
    QString Target;
    QString Float;
    QString VerticalAlign;
    bool NoBorder = false;
    // The edited tag's style, changed declaration by declaration.
    QString StyleValue;
};

// Reads an edited tag's attribute list (with the "ahref" and "atarget" lines of a link that
// directly encloses the image) into State. The size shown is the tag's own, empty when it has
// none.
void ReadImageAttributes(TImageState& State, const QString& List);
// The size of the picture Source names, beside the document DocFileName, into the width and
// height (unless Fix is ticked): a missing file empties them, an SVG or unreadable one leaves
// them as they are.
void ApplyImageSource(TImageState& State, const QString& DocFileName);
// The answer: TextBuffA the image (inserting: wrapped in its link), TextBuffB the attributes
// to remove, and when editing TextBuffC the link's start tag, CR LF and the link's removal tag
// (empty: no link).
void BuildImageAnswer(const TImageState& State, bool Editing, bool Xhtml, TSetAppData& Out);

// Where the no-border choice is remembered between calls.
QString ImageSettingsKey();
// The remembered no-border choice; false when nothing is stored.
bool ReadImageNoBorder(bool& NoBorder);
void WriteImageNoBorder(bool NoBorder);

// The dialog: the "Form Field" page (name and id) only for a form's image button, the link
// group only for a picture.
class TImageForm : public TTagForm {
    Q_OBJECT
public:
    explicit TImageForm(QWidget* Parent = nullptr);

    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("img"); }

    // The controls' values as a state record (StyleValue and the mode as read).
    TImageState State() const;

    QTabWidget* PageControl = nullptr;
    QWidget* FormTab = nullptr;
    QWidget* GeneralTab = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edID = nullptr;
    QLineEdit* edSource = nullptr;
    QAbstractButton* btnBrowse = nullptr;
    QLineEdit* edAlt = nullptr;
    TTagNumberEdit* edWidth = nullptr;
    TTagNumberEdit* edHeight = nullptr;
    QCheckBox* cbFix = nullptr;
    QGroupBox* LinkBox = nullptr;
    QLineEdit* edUrl = nullptr;
    QComboBox* cbxTarget = nullptr;
    QAbstractButton* btnEmail = nullptr;
    QComboBox* cbxFloat = nullptr;
    QComboBox* cbxVerticalAlign = nullptr;
    QCheckBox* cbNoBorder = nullptr;

private:
    void Show(const TImageState& S);
    void SourceChanged();

    TImageState FRead;
    bool FShowing = false;
};
