#pragma once
// The AI Code Preview: every change the AI proposes for the user's code is shown here before it
// reaches the editor. Selection mode shows code that would replace the editor's selection (OK,
// Cancel); file mode shows the proposed content of a whole file ("Accept and Save", "Deny",
// "Deny with message..."). Besides a read-only editor ("Complete") the dialog shows a
// side-by-side diff ("Diff") on scripts/diff/diff.htm beside the program, where the user may edit
// the proposed side; the page talks to the dialog through the page bridge.
#include "assistant/aifiletools.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QWebEngineView;
class TEasyEdit;
class TEasyEditorParser;

class TfmAICodePreview : public QDialog {
    Q_OBJECT
public:
    // The dialog's results beside Rejected (0).
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrDeniedWithMessage = 3;
    static constexpr int mrDeny = 7;

    explicit TfmAICodePreview(QWidget* Parent = nullptr);
    ~TfmAICodePreview() override;

    // Selection mode: Code would replace the active editor's selection. An empty LangName takes
    // the language at the active editor's caret. DiffOnly hides "Complete".
    void SetPreview(const QString& Code, const QString& LangName, bool DiffOnly);
    // File mode: OldContent is the file as it is, NewContent the proposal.
    void SetPreviewForFile(const QString& OldContent, const QString& NewContent, bool IsNewFile,
                           const QString& LangName);
    // The text for the editor in selection mode: the proposal (each line followed by CR LF)
    // re-indented for the active editor, without a final break where its selection has none.
    QString GetPreview();

    // The page has loaded and takes messages directly.
    bool CanPreview() const { return FCanPreview; }
    bool FileMode() const { return FFileMode; }
    const QString& PreviewCodeLangName() const { return FPreviewCodeLangName; }
    QString DenialMessage;

    // The prompt "Deny with message..." opens: called with the dialog and a function that takes
    // the person's text (empty when they cancelled). Tests put their own in; the default asks in
    // a small window of its own.
    static std::function<void(QWidget*, std::function<void(const QString&)>)> OnDenyPrompt;

    // Every message the dialog handed to the page, in order (channel, data).
    const std::vector<std::pair<QString, QString>>& SentToPage() const { return FSentToPage; }

    QTabWidget* PageControl = nullptr;
    QWidget* tsNormal = nullptr;
    QWidget* tsDiff = nullptr;
    QLabel* lbReplaceSelected = nullptr;
    QLabel* lbReplaceFile = nullptr;
    QLabel* lbCreateFile = nullptr;
    TEasyEdit* EditorExample = nullptr;
    QWidget* pnlDiffContainer = nullptr;
    QWebEngineView* WebkitBrowser = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAcceptFile = nullptr;
    QPushButton* btnDenyFile = nullptr;
    QPushButton* btnDenyWithMessage = nullptr;

    // Ends the dialog with Result once; the page's later messages change nothing.
    void done(int Result) override;

public slots:
    void reject() override;

private:
    void ApplyLanguage(const QString& LangName);
    QString FileExtension() const;
    void LoadDiffPage();
    void PageControlChange(int Index);
    void PostToDiffPage(const QString& Channel, const QString& Data);
    void DiffPageLoaded(bool Ok);
    void PageMessage(const QString& Name, const QVariantList& Args);
    void ApplyEditorThemeToDiffPage();
    void SendDoDiff(const QString& Text1, const QString& Text2, const QString& Title1,
                    const QString& Title2);
    void btnOKClick();
    void btnAcceptFileClick();
    void btnDenyWithMessageClick();
    void SetFileButtonsEnabled(bool Enabled);

    // The preview's own copy of the highlighter of its language.
    std::unique_ptr<TEasyEditorParser> FParser;
    bool FCanPreview = false;
    bool FPageFailed = false;
    bool FDiffOnlyMode = false;
    bool FFileMode = false;
    bool FDone = false;
    QString FPreviewCodeLangName;
    QStringList FMsgQueue; // channel, data, channel, data, ...
    std::vector<std::pair<QString, QString>> FSentToPage;
};

// The outcome of a file review: the file tools' TChangeReview.
using TPreviewFileResult = TChangeReview;

// Shows a proposed file content (DisplayName names the file) in file mode and answers what the
// person decided. OnShown (may be empty) is called with the dialog just before it shows and with
// null after it closed.
TPreviewFileResult PreviewFileChange(const QString& DisplayName, const QString& CurrentText,
                                     const QString& ProposedText, bool IsNewFile,
                                     bool HideDenyWithMessage,
                                     const std::function<void(TfmAICodePreview*)>& OnShown);

// The language name of a file for the preview's highlighter and page ("" when none fits).
QString PreviewLanguageForFile(const QString& FileName);
