#pragma once
// The small document-tool dialogs the Help, Script and HTML menus open: the web links editor,
// the update check with its notice, the variables picker and the meta viewport dialog.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TDownloadThr;

// The user's web links (lines title=address) as a list to add to, edit, delete and reorder.
class TfmManager : public QDialog {
    Q_OBJECT
public:
    explicit TfmManager(const QStringList& Links, QWidget* Parent = nullptr);
    // The list as it stands, title=address per item in list order.
    QStringList Links() const;

    QTreeWidget* ListView;
    QPushButton* AddButton;
    QPushButton* EditButton;
    QPushButton* DeleteButton;
    QPushButton* UpButton;
    QPushButton* DownButton;

    // The two-field input; tests answer in the user's place. None: InputQuery2.
    static std::function<bool(QString& Title, QString& Address)>& AskLink();

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void AddLink();
    void EditLink();
    void UpdateButtons();
};

// Edits the program's web links; on OK they are replaced (and kept with the settings), and the
// Web Links menu, filled as it opens, shows them. True on OK.
bool EditWebLinks(QWidget* Owner);

// The notice of a newer version: its message, and OK opens the download page.
class TfmUpdates : public QDialog {
    Q_OBJECT
public:
    explicit TfmUpdates(QWidget* Parent = nullptr);
    void SetMessage(const QString& Text);
    QString DownloadUrl;
    QLabel* MessageLabel;
    QPushButton* OkButton;
    QPushButton* LaterButton;
};

// Where the update information is read: strURLUpdates, else the product site's feed; empty
// when there is none.
QString UpdateFeedAddress();
// What an answer of the feed means to the person, on the user-interface thread: Status is the
// HTTP status (0: no answer at all), Error the failure. Nothing is shown for an answer with an
// error status; no answer at all says that the server could not be reached.
void HandleUpdateAnswer(const QString& Text, int Status, const QString& Error);
// Fetches the update information in the background (20 s without data gives up) and answers
// through HandleUpdateAnswer; without a feed address it says so at once. A second check while one
// runs is not started.
void CheckForUpdates();
// Whether an update check is under way.
bool UpdateCheckRunning();

// A list of variables (section [Variables] of a data file, name=description) to pick one from.
class TfmVariable : public QDialog {
    Q_OBJECT
public:
    explicit TfmVariable(QWidget* Parent = nullptr);
    // Fills the list from "data/" + FileName beside the program; the first item is selected.
    // False when the file cannot be read.
    bool LoadData(const QString& FileName);
    // The selected variable's name; empty when none is selected.
    QString SelectedName() const;

    QTreeWidget* ListView;
    QLabel* TitleLabel;
    QLabel* InfoLabel;
};

// The variables picker on "phpvar.ini": false on cancel, Name the chosen variable (empty when
// none was selected).
bool PickVariable(const QString& Caption, const QString& FileName, QString& Name);

// The content of a viewport tag from the dialog's fields: width, the three scales in order, and
// "user-scalable=no" when the user may not scale; Others (pairs the dialog does not edit, as
// found in an existing tag) follow.
QString MetaViewportContent(const QString& Width, const QString& InitialScale,
                            const QString& MaximumScale, const QString& MinimumScale,
                            bool UserScalable, const QStringList& Others = {});
// The whole tag, closed as XHTML (" />") or HTML (">").
QString MetaViewportTag(const QString& Content, bool Xhtml);

// Builds a viewport meta tag. Opened on an existing tag, its content fills the fields; OK with
// nothing changed then gives nothing to write. OK stays greyed while the content would be empty.
class TfmMetaViewport : public QDialog {
    Q_OBJECT
public:
    TfmMetaViewport(const QString& Code, bool IsXhtml, QWidget* Parent = nullptr);
    // The tag built on OK.
    QString FCode;
    bool FIsXHTML = false;
    // The content the fields give now.
    QString Content() const;
    // Whether the fields still say what the tag given said.
    bool Unchanged() const;

    QComboBox* edWidth;
    QLineEdit* edInitialScale;
    QLineEdit* edMaximumScale;
    QLineEdit* edMinimumScale;
    QCheckBox* cbUserScalable;
    QPushButton* TypicalButton;
    QPushButton* HelpButton;
    QPushButton* OkButton;

private:
    void UpdateOk();
    QStringList FOthers;
    QString FStartContent;
    bool FHadTag = false;
};

// The dialog on Tag: true with Tag the built tag on OK, false on cancel or when OK changed
// nothing of the tag given.
bool ExecMetaViewportDialog(QString& Tag, bool Xhtml);
