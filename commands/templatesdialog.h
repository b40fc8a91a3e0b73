#pragma once
// "New from Template": the templates of the per-user templates folder, one tab per subfolder
// (the tabs "data/newdoc.ini" names in its section "%tabs" first, the other subfolders after
// them by name), each tab listing every file of its folder and below; OK makes a new untitled
// document with the chosen template's text. At start-up the per-user folder receives every
// template of the program's "templates/" folder it lacks.
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QTabBar;
class TChildForm;

class TfmTemplates : public QDialog {
    Q_OBJECT
public:
    // The folders: the per-user templates folder and the program's "data/newdoc.ini" unless
    // given (tests).
    explicit TfmTemplates(QWidget* AParent = nullptr, const QString& TemplatesRoot = QString(),
                          const QString& NewDocFile = QString());

    QTabBar* tcTemplates;
    QListWidget* lvTemplates;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    QString TemplatesRoot; // with "/" at the end
    QString NewDocFile;

    // The tabs: without the templates folder the designed tab "New" alone; otherwise the
    // "%tabs" lines, then each further subfolder by name; then the first tab's templates.
    void GetTemplates();
    // The templates of a tab: the files of its folder and below, subfolders first.
    void AddTemplates(const QString& Tab);
    // The template's path: the folder, the tab and the item's path relative to the tab.
    QString TemplatePath(int Row) const;
    // A new untitled document of the selected (else the focused) template; none without one.
    TChildForm* Exec();
    // The icon of a template file: 4 PHP, 3 JavaScript, 2 CSS, 1 HTML, 0 anything else.
    static int TemplateImage(const QString& FileName);

protected:
    void showEvent(QShowEvent* Event) override;
};

// Copies every file of Shipped (and below) that Target lacks into Target; never replaces a
// file. Nothing when the two are the same folder.
void SeedUserTemplates(const QString& Shipped, const QString& Target);
// The "New from Template" command: false when the dialog has no tab (the command then tells
// the user there are no templates).
bool NewFromTemplate(QWidget* Owner);
