#pragma once
// The code templates of an editor: named pieces of text the user inserts by typing an
// abbreviation and choosing it from the completion list, and the text file a collection is
// saved in and loaded from.
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class TEasyCodeTemplate {
public:
    QString Name; // the abbreviation the user types
    QString Desc; // shown in the list
    QStringList Code;
    void Assign(const TEasyCodeTemplate& Source) { *this = Source; }
};

class TEasyCodeTemplates {
public:
    explicit TEasyCodeTemplates(QObject* AOwner = nullptr) : FOwner(AOwner) {}
    QObject* Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    TEasyCodeTemplate& Items(int Index) { return FItems[size_t(Index)]; }
    const TEasyCodeTemplate& Items(int Index) const { return FItems[size_t(Index)]; }
    TEasyCodeTemplate& Add();
    TEasyCodeTemplate& Add(const QString& Name, const QString& Desc, const QStringList& Code);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    std::vector<TEasyCodeTemplate>& List() { return FItems; }

    // The collection as text (ASCII: characters outside printable ASCII written by their
    // codes). Loading replaces the whole collection; a text that is not a well-formed
    // collection leaves it as it was and gives false.
    QByteArray SaveToText() const;
    bool LoadFromText(const QByteArray& Text);
    bool SaveToStream(QIODevice& Stream) const;
    bool LoadFromStream(QIODevice& Stream);
    // Through the program's file reader and writer: the old file stays when writing fails.
    bool SaveToFile(const QString& FileName, QString* Error = nullptr) const;
    bool LoadFromFile(const QString& FileName, QString* Error = nullptr);

    // The list text of a template: its description, then its name in bold in a second column.
    static QString TemplateToString(const TEasyCodeTemplate& Template);
    // Fills Strings (with the templates' indexes in Indexes) and CodeStrings (their names) with
    // the templates for a typed prefix: every one for an empty prefix; the first whose name
    // begins with it alone when its name equals it; else every one whose name begins with it;
    // every one when none does. Names compare without regard to case. The line of the template
    // that matched by name (0), else -1.
    int TemplateToStrings(QStringList& Strings, QList<int>& Indexes, QStringList& CodeStrings,
                          const QString& S) const;

private:
    QObject* FOwner;
    std::vector<TEasyCodeTemplate> FItems;
};
