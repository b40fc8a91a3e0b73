#pragma once
// The program's spell checker: one hunspell dictionary (the language's .aff and .dic files from
// the system's dictionary folders), the words the user added, kept in a word list in the
// settings folder, and an optional list of excluded words that are refused even where the
// dictionary knows them. Used by the live spelling of the documents, the spelling suggestions of
// the main window and the spelling commands. All calls are safe from any thread.
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class Hunspell;

class TSpellChecker {
public:
    TSpellChecker();
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // Loads the dictionary of Language ("en_US") from the first of Folders that holds both of
    // its files, then the user's word list. False when no dictionary was found; the checker
    // then accepts every word and suggests nothing.
    bool Open(const QString& Language, const QStringList& Folders = DictionaryFolders());
    bool IsOpen() const;
    QString Language() const;

    // True when the dictionary or the user's list knows the word.
    bool WordAcceptable(const QString& Word);
    // True when the word is in the exclusion list.
    bool WordExcluded(const QString& Word) const;
    bool UseExclude() const;
    void SetUseExclude(bool Value);
    void SetExcludedWords(const QStringList& Words);

    // Replacement proposals for a misspelled word, best first; empty for a known word.
    QStringList Suggestions(const QString& Word);

    // Adds a word to the user's list: known from now on and written to UserWordsFile (when
    // set), which keeps it for later runs. False when the word is empty, holds a blank or
    // line break, or the list could not be written (Error tells why).
    bool AddWord(const QString& Word, QString* Error = nullptr);
    // The file of the user's words, one per line (UTF-8). Read by Open.
    void SetUserWordsFile(const QString& FileName);
    QString UserWordsFile() const;

    // The folders searched for dictionaries when none are given: the system's hunspell and
    // myspell folders.
    static QStringList DictionaryFolders();

private:
    std::string ToDictionary(const QString& Word) const;
    QString FromDictionary(const std::string& Word) const;
    void LoadUserWords();

    mutable std::mutex FLock;
    std::unique_ptr<Hunspell> FHunspell;
    QString FLanguage;
    bool FLatin1 = false;
    bool FUseExclude = false;
    QStringList FExcluded;
    QStringList FUserWords;
    QString FUserWordsFile;
};

// The program's spell checker, opened on first use with the language of the "Spell" settings
// (en_US by default) and the user's words in the settings folder.
TSpellChecker& ProgramSpellChecker();

// The single-word test of the live spelling: true for an empty word; false when the checker
// does not accept the word, or when exclusion is on and the word is excluded; true otherwise.
bool IsWordCorrect(TSpellChecker& Spell, const QString& Word);
