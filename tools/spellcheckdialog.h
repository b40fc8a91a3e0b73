#pragma once
// The spelling dialog of Spelling Check and the spell checker's options of the Preferences.
// The spelling dialog shows the word the walk stopped at with the checker's suggestions; each
// button does its part through the walk (which selects, replaces and skips in the editor) and
// walks on to the next unknown word; the dialog closes itself at the end of the text.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TControlParser;
class TCustomEasyEdit;
class TSpellCheckWalk;

// Characters the spelling walk reads before it lets the window answer again.
inline constexpr int SpellWalkSlice = 1 << 16;

class TfmSpellCheck : public QDialog {
public:
    // Walk stands on its first unknown word, or paused before it (the dialog walks on).
    TfmSpellCheck(TSpellCheckWalk& Walk, TControlParser& Parser, QWidget* Parent = nullptr);
    // Change and Change All off for a document that is only read.
    void SetReadOnly(bool On);

    QLineEdit* edNotFound = nullptr;
    QLineEdit* edChangeTo = nullptr;
    QListWidget* lbSuggestions = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnIgnoreAll = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnChangeAll = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The word in hand shown, the editor scrolled to it, the dialog moved off it.
    void ShowWord();
    void KeepClearOfWord();
    // One slice of the walk on: the next word shown, the dialog closed (accepted) at the end of
    // the text, or the next slice queued.
    void Next();
    // Between two words of a long walk: only Cancel works.
    void SetChecking(bool On);

    TSpellCheckWalk& FWalk;
    TControlParser& FParser;
    bool FReadOnly = false;
    bool FChecking = false;
};

// The spelling check of Edit: its stream selection when it has one, else the whole document.
// Without a dictionary it says so; a check that reaches the end says it is complete.
void CheckEditorSpelling(TCustomEasyEdit& Edit);

// The languages of the hunspell dictionaries installed in Folders (both files present), sorted.
QStringList InstalledDictionaries(const QStringList& Folders);

// The spell checker's options: the dictionary's language (from the installed dictionaries) and
// the personal word list, one word per line. OK keeps the language in the settings, writes the
// list and opens the checker again with both.
class TfmSpellOptions : public QDialog {
public:
    explicit TfmSpellOptions(QWidget* Parent = nullptr);

    QComboBox* cbLanguage = nullptr;
    QPlainTextEdit* memWords = nullptr;
    QLabel* lbNoDictionary = nullptr;

    void accept() override;
};

void ConfigureSpellChecker(QWidget* Parent);
