#pragma once
// The entity table of "data/entities.ini" as the entity conversions use it: the lines of its
// section "Replacement" ("code=entity", code a decimal Unicode code point) made into lookup
// tables, so that a conversion reads the text once however long the table is.
//
// The table's lines are meant to be applied one after the other, each to the whole text, in
// file order to write entities and in the reverse order to read them back (the file puts "&"
// first, so that writing leaves the entities of the later lines alone and reading turns "&amp;"
// back into "&" last, after every entity it might have started). ToEntities gives exactly what
// those passes give, for any table: the passes replace single characters, so they fold into one
// text per character. FromEntities reads each entity of the text once, from start to end, the
// longest one first where several start at one place, and never reads what it put in; with "&"
// first in the table (as in ours, whose entities all have the form "&name;") that is what the
// reverse passes give.
#include <QString>
#include <QStringView>

#include <memory>

class TEntityTable {
public:
    TEntityTable();
    ~TEntityTable();
    TEntityTable(TEntityTable&&) noexcept;
    TEntityTable& operator=(TEntityTable&&) noexcept;

    // The table of the section "Replacement" of DataFile; empty when the file or the section is
    // missing. Lines without "=" or with an empty entity are left out.
    static TEntityTable FromFile(const QString& DataFile);
    // The same from the section's lines as they stand in the file.
    static TEntityTable FromLines(const QStringList& Lines);

    bool IsEmpty() const;
    QString ToEntities(const QString& Text) const;
    QString FromEntities(const QString& Text) const;

private:
    struct TData;
    std::unique_ptr<TData> D;
};

// The character of a table code: the code point of the decimal number Code; a text that is no
// number, a negative number, a surrogate half or a number beyond U+10FFFF counts as 0.
QString EntityCodeCharacter(QStringView Code);
