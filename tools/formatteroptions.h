#pragma once
// What the formatters' options dialogs share: option pages on tabs beside a read-only preview
// editor in which a sample is formatted with the options as they stand, again on every change
// while "Activate Preview" is checked; OK writes the options file the formatter reads, Cancel
// writes nothing. The preview runs go through the tool page like any formatter run, their
// options written to the preview file just before; a reply that comes after the dialog closed
// is dropped, and one older than the reply already shown is never applied over it.
#include "tools/jsexecuter.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TEasyEdit;

using TJsonOptions = nlohmann::ordered_json;

// Where a dialog keeps its "Activate Preview" state: in memory for the program's run, and under
// the "Tools" key of the registry as ValueName of the sub-key KeyName.
struct TPreviewStateSlot {
    const char* KeyName;
    const char* ValueName;
    bool* State;
};

// The in-memory "Activate Preview" states, on at the program's start. The two CSS dialogs share
// the registry value but not the memory.
struct TFormatterPreviewStates {
    bool CssComb = true;
    bool CssPrettier = true;
    bool JsPrettier = true;
    bool Html = true;
    bool Php = false;
};
TFormatterPreviewStates& FormatterPreviewStates();

// The slot's state set from the registry when the value is there (any registry error ignored).
void ReadPreviewState(const TPreviewStateSlot& Slot);
// The slot's state written to the registry.
void StorePreviewState(const TPreviewStateSlot& Slot);
// Bytes written to the settings folder's file Name; a failure shows the warning every options
// dialog shows and gives false.
bool SaveOptionsFile(const QString& Name, const QByteArray& Bytes);
// The formatter's error shown in the warning box of the options dialogs.
void ShowFormatterError(const QString& Error);

// The text a JSON value is compared by when a combo's item is looked for: a string as it is,
// anything else as its JSON text ("true", "4").
QString JsonValueText(const TJsonOptions& Value);
// Value as compact JSON on one line followed by a line break.
QByteArray JsonOptionsBytes(const TJsonOptions& Value);

// A combo box whose items each write a JSON value, or nothing (an item without a value).
class TOptionCombo {
public:
    using TItem = std::pair<QString, std::optional<TJsonOptions>>;
    TOptionCombo() = default;
    TOptionCombo(QComboBox* Combo, std::vector<TItem> Items) : Box(Combo), FItems(Items) {}
    // Adds Key with the chosen item's value to Json; nothing without a choice or a value.
    void Write(TJsonOptions& Json, const char* Key) const;
    // The first item with a value equal (as text) to Key's value; the first item when Key is
    // absent; no choice when nothing matches.
    void Load(const TJsonOptions& Json, const char* Key) const;

    QComboBox* Box = nullptr;

private:
    std::vector<TItem> FItems;
};

class TFormatterOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Parser: the component name of the preview editor's highlighter ("CSSParser" ...).
    TFormatterOptionsDialog(QWidget* Parent, const QString& Caption, TPreviewStateSlot Slot,
                            const QString& Parser, const QString& Sample);
    ~TFormatterOptionsDialog() override;

    // The options file names in the settings folder.
    virtual QString UserFileName() const = 0;
    virtual QString PreviewFileName() const = 0;
    // The default options file beside the program.
    virtual QString DefaultFile() const = 0;

    // The options as the controls say, in the order the formatter's file keeps them.
    virtual TJsonOptions OptionsFromControls() const = 0;
    // Writes the options to the settings folder's Name; false (with the warning shown) when it
    // could not be written.
    bool WriteOptions(const QString& Name);

    void refreshExample();
    void callRefresh();
    void btnOKClick();
    void btnCancelClick();
    void btnPreviewClick();
    // A reply of the preview run Run: the formatted sample, or the error shown (its "[n]" moving
    // the preview's caret to line n).
    void PreviewReply(int Run, const QString& Result, const QString& Error);

    bool FlagLoadingSettings = true;
    bool PreviewVisible = true;
    QStringList Example;
    TJsonOptions FJson;

    QTabWidget* Pages = nullptr;
    TEasyEdit* EditorExample = nullptr;
    QCheckBox* chAutomaticRefresh = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPreview = nullptr;

protected:
    // Loads the user's options file, else the default one, into the controls (through
    // LoadOptions); call at the end of the derived form's creation, with FlagLoadingSettings on.
    void LoadSettings();
    virtual void LoadOptions() = 0;
    // The controls enabled by the ones they belong to.
    virtual void UpdateEnabled() {}
    // Starts the formatter in its preview mode on Example; Handler takes its reply.
    virtual void StartPreview(TJSExecuterResponseEvent Handler) = 0;
    // Whether an OK whose options could not be saved still closes the dialog.
    virtual bool CloseAfterFailedSave() const { return true; }
    // Shown: the first preview (unless the form already ran one), then "Activate Preview" as
    // it was left.
    void showEvent(QShowEvent* Event) override;

    // A new tab page with a form layout.
    QFormLayout* AddPage(const QString& Caption);
    QComboBox* AddCombo(QFormLayout* Page, const QString& Caption, const QString& Name,
                        const QStringList& Items);
    QCheckBox* AddCheck(QFormLayout* Page, const QString& Caption, const QString& Name);
    QSpinBox* NewSpin(QWidget* Parent, const QString& Name, int Min, int Max, int Value);
    // Every option control calls callRefresh when it changes.
    void WatchControls();

    bool FPreviewOnShow = true;

private:
    TPreviewStateSlot FSlot;
    bool FShown = false;
    int FRun = 0;
    int FShownRun = 0;
};
