#pragma once
// INI-style data files: sections in square brackets holding name=value lines, kept verbatim so
// that a section may also hold plain list lines without "=". Most of the program's data files,
// shipped or per-user, are read and written through TMemDataFile.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

#include "foundation/myunicode.h"

// An integer as the data and settings files hold it: decimal, or "0x" followed by up to eight
// hexadecimal digits (taken as signed); no blanks around it. False when Text is not one.
bool StoreTextToInt(const QString& Text, int& Value);

// Typed reads and writes over any data file. Values are stored as text: integers in decimal
// ("0x" followed by hexadecimal digits also reads), booleans as "1" and "0", floats with "."
// decimals, dates "yyyy-MM-dd", times "HH:mm:ss" and date-times "yyyy-MM-ddTHH:mm:ss" (".zzz"
// added when there are milliseconds). Readers also take the older locale forms where they are
// unambiguous; a text that does not convert gives the default.
class TCustomDataFile {
public:
    explicit TCustomDataFile(const QString& FileName) : FFileName(FileName) {}
    virtual ~TCustomDataFile() = default;
    TCustomDataFile(const TCustomDataFile&) = delete;
    TCustomDataFile& operator=(const TCustomDataFile&) = delete;

    QString FileName() const { return FFileName; }

    virtual QString ReadString(const QString& Section, const QString& Ident,
                               const QString& Default = QString()) const = 0;
    virtual void WriteString(const QString& Section, const QString& Ident,
                             const QString& Value) = 0;
    // Writes Ident alone as a plain list line.
    virtual void WriteValue(const QString& Section, const QString& Ident) = 0;
    virtual int ReadInteger(const QString& Section, const QString& Ident, int Default = 0) const;
    virtual void WriteInteger(const QString& Section, const QString& Ident, int Value);
    virtual bool ReadBool(const QString& Section, const QString& Ident, bool Default = false) const;
    virtual void WriteBool(const QString& Section, const QString& Ident, bool Value);
    virtual QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default) const;
    virtual QDateTime ReadDateTime(const QString& Section, const QString& Name,
                                   const QDateTime& Default) const;
    virtual double ReadFloat(const QString& Section, const QString& Name, double Default) const;
    virtual QTime ReadTime(const QString& Section, const QString& Name, const QTime& Default) const;
    virtual void WriteDate(const QString& Section, const QString& Name, const QDate& Value);
    virtual void WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value);
    virtual void WriteFloat(const QString& Section, const QString& Name, double Value);
    virtual void WriteTime(const QString& Section, const QString& Name, const QTime& Value);
    // The name part of every line of the section (empty for a line without "=").
    virtual void ReadSection(const QString& Section, QStringList& Strings) const = 0;
    virtual void ReadSections(QStringList& Strings) const = 0;
    // The section's lines as they are stored.
    virtual void ReadSectionValues(const QString& Section, QStringList& Strings) const = 0;
    virtual void EraseSection(const QString& Section) = 0;
    virtual void DeleteKey(const QString& Section, const QString& Ident) = 0;
    // Writes the whole file; throws ETextFileError when it cannot, leaving the old file as it was.
    virtual void UpdateFile() = 0;

    // True when the section holds at least one line.
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;

protected:
    QString FFileName;
};

// A data file held in memory. Sections keep their file order, lines are kept verbatim, and a
// section name may occur twice (lookups find the first). Section names and value names compare
// without regard to letter case unless told otherwise. Comments (";" lines), empty lines and lines
// before the first section are dropped when the file is read. Nothing is written until UpdateFile.
class TMemDataFile : public TCustomDataFile {
public:
    // Reads the file when it exists; a missing file gives an empty object. Encoding is the
    // file's encoding (written with its byte-order mark, if it has one); without one the
    // encoding is detected and the file is written back in the encoding it was found in
    // (UTF-8 for a new file). Throws ETextFileError when the file exists but cannot be read.
    explicit TMemDataFile(const QString& FileName, TEncodingPtr Encoding = nullptr);
    ~TMemDataFile() override;

    void Clear();
    QString ReadString(const QString& Section, const QString& Ident,
                       const QString& Default = QString()) const override;
    // Replaces the line of that name in place or appends one; a missing section is appended.
    // Line breaks in the text become blanks: they would split the line.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    void WriteValue(const QString& Section, const QString& Ident) override;
    void ReadSection(const QString& Section, QStringList& Strings) const override;
    void ReadSections(QStringList& Strings) const override;
    void ReadSectionValues(const QString& Section, QStringList& Strings) const override;
    void EraseSection(const QString& Section) override;
    void DeleteKey(const QString& Section, const QString& Ident) override;
    void RenameSection(const QString& Section, const QString& NewName);
    // The file's text lines: each section's header, its lines, then one empty line.
    void GetStrings(QStringList& List) const;
    // Replaces the content by parsing List as file lines.
    void SetStrings(const QStringList& List);
    // Changes the file name; with Reload the content is read from the new file (or cleared
    // when it does not exist).
    void Rename(const QString& FileName, bool Reload);
    void UpdateFile() override;
    // Lines of the section looked at so far to find names in it (scanning a short section,
    // indexing a long one): the work its reads and writes cost.
    qint64 LinesScanned(const QString& Section) const;

    // Section names compare exactly when set: for files whose sections are named after local
    // files, where "Readme.md" and "README.md" are two files. Value names still ignore case.
    bool CaseSensitiveSections() const { return FCaseSensitiveSections; }
    void SetCaseSensitiveSections(bool Value) { FCaseSensitiveSections = Value; }
    // Value names compare exactly when set: for sections keyed by file paths, where "A.css" and
    // "a.css" are two files with a value each.
    bool CaseSensitiveNames() const { return FCaseSensitiveNames; }
    void SetCaseSensitiveNames(bool Value);

private:
    struct TSection {
        QString Name;
        QStringList Lines;
        // Line name (case-folded unless names compare exactly) -> the first line of that name;
        // made when a long section is first searched, dropped when a line is removed or loses its
        // name.
        mutable QHash<QString, int> NameIndex;
        mutable bool Indexed = false;
        mutable qint64 Scanned = 0;
    };

    void LoadValues();
    const TSection* Find(const QString& Name) const;
    TSection* Find(const QString& Name);
    TSection& FindOrAdd(const QString& Name);
    int IndexOfName(const TSection& Section, const QString& Name) const;
    QString IndexKey(const QString& Name) const;

    std::vector<TSection> FSections;
    TEncodingPtr FEncoding;
    // How the file was found on disk, for writing it back the same way.
    TEncodingPtr FFileEncoding;
    QString FLineBreak;
    bool FCaseSensitiveSections = false;
    bool FCaseSensitiveNames = false;
};

// Creates a folder with every missing parent folder; a trailing "/" is ignored, an empty path
// does nothing, and failures are not reported.
void CreateDirPath(const QString& Dir);

// The lines of one section of a data file, verbatim, into List when one is given; Text receives
// them with CR LF after every line.
void ReadDataSectionText(const QString& FileName, const QString& Section, QStringList* List,
                         QString& Text);
