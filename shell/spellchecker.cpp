/*
 * Checks words against a hunspell dictionary and the user words fed into it, and keeps a separate
 * exclusion list. Open picks the dictionary and its encoding, then loads the user words; lookups
 * convert each word to that encoding first. The public methods that touch a field take FLock,
 * which is not recursive, so the private helpers expect the lock to be held and must not call the
 * public ones. SetUserWordsFile has to come before Open, which reads the file.
 */
#include "shell/spellchecker.h"

#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <hunspell.hxx>

// Defaulted here, where Hunspell is a complete type: the header only declares it, and destroying
// the unique_ptr needs the full definition.
TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

QStringList TSpellChecker::DictionaryFolders() {
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

bool TSpellChecker::Open(const QString& Language, const QStringList& Folders) {
    std::lock_guard guard(FLock);
    // The old dictionary goes first, so a failed Open leaves the checker closed instead of
    // answering in the former language.
    FHunspell.reset();
    FLanguage.clear();
    for (const QString& folder : Folders) {
        const QString aff = QDir(folder).filePath(Language + QStringLiteral(".aff"));
        const QString dic = QDir(folder).filePath(Language + QStringLiteral(".dic"));
        if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
            continue;
        FHunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                               QFile::encodeName(dic).constData());
        const QByteArray encoding =
            QByteArray::fromStdString(FHunspell->get_dict_encoding()).toUpper();
        FLatin1 = encoding != "UTF-8" && encoding != "UTF8";
        FLanguage = Language;
        break;
    }
    // LoadUserWords converts through ToDictionary, so it can run only once FLatin1 is set for this
    // dictionary. A new Hunspell object knows none of the user words, hence the reload on each
    // successful Open.
    if (FHunspell)
        LoadUserWords();
    return FHunspell != nullptr;
}

bool TSpellChecker::IsOpen() const {
    std::lock_guard guard(FLock);
    return FHunspell != nullptr;
}

QString TSpellChecker::Language() const {
    std::lock_guard guard(FLock);
    return FLanguage;
}

std::string TSpellChecker::ToDictionary(const QString& Word) const {
    return FLatin1 ? Word.toLatin1().toStdString() : Word.toUtf8().toStdString();
}

QString TSpellChecker::FromDictionary(const std::string& Word) const {
    const QByteArray bytes = QByteArray::fromStdString(Word);
    return FLatin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

bool TSpellChecker::WordAcceptable(const QString& Word) {
    std::lock_guard guard(FLock);
    if (!FHunspell || Word.isEmpty())
        return true;
    // A word a one-byte dictionary cannot spell is unknown to it.
    if (FLatin1) {
        // Tested before the conversion, because toLatin1 replaces what it cannot hold: "é" (0xE9)
        // passes, "€" (0x20AC) is refused here.
        for (const QChar c : Word)
            if (c.unicode() > 0xFF)
                return false;
    }
    return FHunspell->spell(ToDictionary(Word));
}

// Compares whole words and ignores case. FUseExclude is not consulted; that is left to the caller,
// as in IsWordCorrect.
bool TSpellChecker::WordExcluded(const QString& Word) const {
    std::lock_guard guard(FLock);
    return FExcluded.contains(Word, Qt::CaseInsensitive);
}

bool TSpellChecker::UseExclude() const {
    std::lock_guard guard(FLock);
    return FUseExclude;
}

void TSpellChecker::SetUseExclude(bool Value) {
    std::lock_guard guard(FLock);
    FUseExclude = Value;
}

void TSpellChecker::SetExcludedWords(const QStringList& Words) {
    std::lock_guard guard(FLock);
    FExcluded = Words;
}

QStringList TSpellChecker::Suggestions(const QString& Word) {
    std::lock_guard guard(FLock);
    QStringList result;
    if (!FHunspell || Word.isEmpty())
        return result;
    const std::string word = ToDictionary(Word);
    if (FHunspell->spell(word))
        return result;
    for (const std::string& s : FHunspell->suggest(word))
        result << FromDictionary(s);
    return result;
}

void TSpellChecker::SetUserWordsFile(const QString& FileName) {
    std::lock_guard guard(FLock);
    FUserWordsFile = FileName;
}

QString TSpellChecker::UserWordsFile() const {
    std::lock_guard guard(FLock);
    return FUserWordsFile;
}

void TSpellChecker::LoadUserWords() {
    FUserWords.clear();
    if (FUserWordsFile.isEmpty())
        return;
    QFile file(FUserWordsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        // The newline that ends the file gives an empty last piece, skipped here; trimming has
        // also removed the "\r" of Windows line ends.
        if (line.isEmpty() || FUserWords.contains(line))
            continue;
        FUserWords << line;
        FHunspell->add(ToDictionary(line));
    }
}

bool TSpellChecker::AddWord(const QString& Word, QString* Error) {
    std::lock_guard guard(FLock);
    const QString word = Word.trimmed();
    if (word.isEmpty() || word.contains(QRegularExpression(QStringLiteral("\\s")))) {
        if (Error)
            *Error = QStringLiteral("Invalid word");
        return false;
    }
    if (!FUserWords.contains(word)) {
        if (!FUserWordsFile.isEmpty()) {
            const QStringList words = FUserWords + QStringList{word};
            QString error;
            QDir().mkpath(QFileInfo(FUserWordsFile).absolutePath());
            // Written before FUserWords changes: after a failed write the word is still missing
            // from the list, so a second AddWord tries the file again. With "foo" in the list,
            // adding "bar" writes "foo\nbar\n".
            if (!WriteFileAtomic(FUserWordsFile, (words.join(QLatin1Char('\n')) + '\n').toUtf8(),
                                 false, error)) {
                if (Error)
                    *Error = error;
                return false;
            }
        }
        FUserWords << word;
    }
    if (FHunspell)
        FHunspell->add(ToDictionary(word));
    return true;
}

TSpellChecker& ProgramSpellChecker() {
    static TSpellChecker checker;
    static std::once_flag opened;
    // Other threads wait here until the first has finished Open. The language setting is read just
    // this once; a later change takes effect only through another Open.
    std::call_once(opened, [] {
        if (!SettingsFolder().isEmpty())
            checker.SetUserWordsFile(
                QDir(SettingsFolder()).filePath(QStringLiteral("userwords.dic")));
        checker.Open(AppSettings.SpellLanguage.isEmpty() ? QStringLiteral("en_US")
                                                         : AppSettings.SpellLanguage);
    });
    return checker;
}

bool IsWordCorrect(TSpellChecker& Spell, const QString& Word) {
    if (Word.isEmpty())
        return true;
    // Each call locks by itself, so another thread may change the lists between them.
    if (!Spell.WordAcceptable(Word))
        return false;
    if (Spell.UseExclude() && Spell.WordExcluded(Word))
        return false;
    return true;
}
