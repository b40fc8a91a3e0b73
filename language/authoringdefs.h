#pragma once
// The markup and CSS definition files under data/ beside the program, as the HTML and CSS
// authoring tools read them: which attributes a tag takes and of what type, which properties a
// CSS specification has, in which groups, with which parts and units, and which browsers
// support a property (data/cssdefs/compat.ini). The files are read-only; each is read once and
// again only when it changes on disk, so a caret move costs no file read.
#include "foundation/datafiles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// The data folder the definition files are read from: "data/" beside the program, unless
// tests point it elsewhere (an empty Folder puts the program's back; the cache is emptied).
QString DefinitionsDataFolder();
void SetDefinitionsDataFolder(const QString& Folder);

// The full paths of the definition files: "data/mldefs/<document type>.ini",
// "data/cssdefs/<specification>.ini", "data/cssdefs/compat.ini", "data/colors.ini". A name
// with a path in it gives an empty path (a missing file).
QString MarkupDefinitionsFile(const QString& DocType);
QString CssDefinitionsFile(const QString& Spec);
QString CompatFile();
QString ColorsFile();

// The file as last read; a missing file reads as an empty one. Read again only when its size
// or modification time changed since.
std::shared_ptr<const TMemDataFile> CachedDataFile(const QString& FileName);
// Whether the file exists (checked on every call; cheap).
bool DataFileExists(const QString& FileName);
// How many times a definition file was read from disk so far (for the benchmarks).
qint64 DefinitionFileReads();

// The attribute lines of a tag ("name=type", the tag's section looked up without regard to
// case): includes expanded, sorted with the event attributes last, lower-cased when LowerCase,
// lines naming "%" keys dropped and the ",r" and ",d" flags stripped from the names.
QStringList TagAttributeLines(const TMemDataFile& Markup, const QString& Tag, bool LowerCase);

// One of the nine numeric value types and the units it takes ("|"-separated).
struct TNumberType {
    QString Name;    // "<length>"
    QString Title;   // "Length..."
    QString Typestr; // the "%units" line of the type
};
using TNumberTypes = std::array<TNumberType, 9>;
TNumberTypes ReadNumberTypes(const TMemDataFile& Css);

struct TCssGroup {
    QString Id;
    QString Caption;
};
struct TCssPart {
    QString Name;
    QString Type;
};
struct TCssProperty {
    QString Name;
    QString Type; // the "value" without its leading "<mixed>|"
    QString Group;
    bool Shorthand = false;
    QList<TCssPart> Parts; // sub1, sub2 ... up to the first missing number; entries without
                           // a comma skipped
};
struct TCssModel {
    QList<TCssGroup> Groups;
    QList<TCssProperty> Properties; // "%properties" order, obsolete vendor properties left out
    TNumberTypes NumberTypes;
};
// The model of a specification's definitions, with compat.ini's vendor rule applied when
// Compat is given. Cached with its files: the same object until one of them changes.
std::shared_ptr<const TCssModel> CachedCssModel(const QString& Spec);
TCssModel ReadCssModel(const TMemDataFile& Css, const TMemDataFile* Compat);

// The six browsers of compat.ini in display order: "CH", "IE", "FF", "SF", "iP", "OP".
inline constexpr std::array<const char*, 6> CompatBrowsers = {"CH", "IE", "FF", "SF", "iP", "OP"};
// The support values of a property in that order ("0" for a missing key).
QStringList CompatSupport(const TMemDataFile& Compat, const QString& Property);
// A support value as a version: "4+" and "4" give 4, "1" gives 1, "@", "0" and anything that is
// no whole number give 0.
int CompatVersion(const QString& Value);
// Whether a vendor-prefixed property is one every browser has long supported unprefixed: false
// without Compat, for a name not beginning with "-" or without a section for its unprefixed name.
bool IsObsoleteVendorProperty(const TMemDataFile* Compat, const QString& Name);
