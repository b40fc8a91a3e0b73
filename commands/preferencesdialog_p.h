#pragma once
// The Preferences' control makers: each puts a control on a page and binds it to its setting,
// so that showing fills it and OK stores it. Shared by the page builders.
#include "commands/preferencesdialog.h"
#include "shell/globalsettings.h"

#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QGridLayout;
class QTreeWidget;

// A colour swatch or link-like label the user clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

namespace prefs {

// A check box of a Boolean setting; Invert: checked means false.
QCheckBox* AddCheck(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                    bool TAppSettings::*Member, const char* Name, bool Invert = false);
// A number box with its label (and a unit after it).
QSpinBox* AddSpin(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                  int TAppSettings::*Member, int Min, int Max, const char* Name,
                  const QString& Unit = QString());
// A list whose item index is the setting.
QComboBox* AddComboIndex(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                         const QStringList& Items, int TAppSettings::*Member, const char* Name);
// A text field with its label; Browse, when given, adds a button after it.
QLineEdit* AddEdit(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                   QString TAppSettings::*Member, const char* Name,
                   std::function<void(QLineEdit*)> Browse = {});
// Radio buttons whose index is the setting; the buttons made, in order.
QList<QRadioButton*> AddRadios(TfmPreferences* D, QBoxLayout* L,
                               const QList<QPair<QString, const char*>>& Buttons,
                               int TAppSettings::*Member);
// A swatch of one of the twelve editor colours, on row Row of Grid: its caption, the swatch
// ("pnl" + the colour's name) and, with Reset, a button that sets it to none.
TClickLabel* AddSwatch(TfmPreferences* D, QGridLayout* Grid, int Row, const QString& Caption,
                       int TGeneralColors::*Member, const char* Name, bool Reset = false);
// A group box with a vertical layout.
QBoxLayout* AddGroup(QBoxLayout* L, const QString& Caption, QWidget* Parent);
// A report list view with these columns.
QTreeWidget* MakeListView(QWidget* Parent, const QStringList& Columns, const char* Name);
// A button column beside a list: the buttons in order, then the stretch.
QBoxLayout* ButtonColumn(const QList<QWidget*>& Buttons);
// A push button named Name.
QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const char* Name);

} // namespace prefs
