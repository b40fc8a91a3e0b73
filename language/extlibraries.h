#pragma once
// External code libraries (frameworks) whose items completion offers beside the project's own:
// the classes of a CSS framework, the tags and attributes of a component library, the objects
// and functions of a JavaScript library, the classes and functions of a PHP framework.
//
// The program ships the list "libraries.ini" (the user's copy in "library_data/" of the user
// data folder wins over "data/libraries/" of the program's folder), one item file per library
// in "data/libraries/", and the PHP items of the libraries in the library database. The user
// switches libraries on and off in the Frameworks dialog. A library's items are read when a
// request first needs them; the items of the switched-on libraries of the document types of a
// request are merged into a loaded entry kept for that set of types until a library of one of
// the types is switched on or off (UnloadExternalLibrary).
//
// User-interface thread only.
#include "language/jsitems.h"
#include "language/phpsource.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// The document type codes a request names: those of the shell's file-type groups.
enum TLibraryDocType : int {
    ldtHTML = 1,
    ldtCSS = 3,
    ldtJavaScript = 4,
    ldtPHP = 9,
};

// A set of document type codes (0 to 63).
class TDocTypeSet {
public:
    TDocTypeSet() = default;
    TDocTypeSet(std::initializer_list<int> Codes);
    bool Contains(int Code) const;
    void Add(int Code);
    bool IsEmpty() const { return FBits == 0; }
    // The codes in ascending order.
    std::vector<int> Codes() const;
    bool operator==(const TDocTypeSet&) const = default;

private:
    quint64 FBits = 0;
};

enum TDefItemType : std::uint8_t {
    ditLibitem,
    ditSourceTextItem,
    ditCssClass,
    ditCssId,
    ditCssVar,
    ditHtmlTag,
    ditHtmlAttrib,
};

// A plain completion item of a library.
struct TDefaultACItem {
    QString itName; // the text offered
    TDefItemType itType = ditLibitem;
    QString description; // shown with it
};
using TDefaultACItems = std::vector<TDefaultACItem>;

// One library definition.
struct tExtLibrary {
    QString libname;           // also its switch's name and its rows' libname in the database
    QString entriesINIpath;    // its item file, relative to "data/libraries/"
    QString objbrowserINIpath; // its Language Browser file; empty when it has none
    QString documentType = QStringLiteral("default"); // the file-type group it serves
    bool itemsFetched = false;
    TPArrJsItems jsItems;
    TPhpItems phpItems;
    TDefaultACItems defaultItems;
    bool TempEnabled = false; // taken into the next merge even when switched off, once
};
using tExtLibraryArr = std::vector<tExtLibrary>;

enum TFrameworkState { stFrmDeleted, stFrmNormal };

// The merged items of the libraries of one set of document types.
struct tLoadedExtLibrary {
    TDocTypeSet DocTypes;
    TFrameworkState FrmState = stFrmNormal; // stFrmDeleted: merge again at the next request
    TPArrJsItems jsItems;
    TPhpItems phpItems;
    TDefaultACItems defaultItems;
};
using tLoadedExtLibraryArr = std::vector<tLoadedExtLibrary>;

// What the definitions need of the shell: the Frameworks switches (kept in the per-user
// settings store) and the names of the file-type groups. The program sets them at start-up;
// without them no library is switched on and no document type has a name.
struct TExtLibraryHooks {
    std::function<bool(const QString& Name)> IsFrameworkEnabled;
    // The name of the (last) group of a document type, "default" when none.
    std::function<QString(int DocType)> DocTypeName;
    // The document type of the (last) group named exactly Name, 0 when none.
    std::function<int(const QString& Name)> DocTypeByName;
};
void SetExtLibraryHooks(TExtLibraryHooks Hooks);

// The path of "libraries.ini": the user's copy when there is one, else the program's.
QString ExternalLibrariesIniPath();
// Replaces the definitions from "libraries.ini": the lines of its section "%ext_libraries"
// sorted without regard to case, each value split at "#" into library names (a name listed
// twice is taken once); each library's section "%" + name gives "entries", "objects" and
// "filetype". The merged entries are merged again at their next request.
void LoadExternalLibraries();
// The definitions in list order.
tExtLibraryArr& ExternalLibraries();
// Adds the names of all definitions, or of those with a Language Browser file.
void ListExternalLibraries(QStringList& List, bool OnlyWithObjects);
// The full paths of a library's Language Browser and item files (empty where it names none);
// false for an unknown library.
bool GetLibraryIniPaths(const QString& Name, QString& ObjectsPath, QString& EntriesPath);
// The index of the library Name (compared with letter case), -1 when unknown.
int IndexOfExternalLibrary(const QString& Name);
bool IsFrameworkEnabled(const QString& Name);
// A switch of Name changed: every merged entry whose types include the library's is emptied
// and merged again at its next request. The library's own items stay.
void UnloadExternalLibrary(const QString& Name);
// Reads a library's items (its item file, and for a PHP library its rows of the library
// database) and sets itemsFetched.
void FetchLibraryItems(tExtLibrary& Library);
// Appends the plain items of an item file; with TypedOnly only sections that name a kind.
void LoadDefaultItemsFromIni(TDefaultACItems& Items, const QString& IniPath, bool TypedOnly);
// Appends the JavaScript items of an item file, their Text prefixed "[LibName version] - ".
void LoadJsItemsFromIni(TPArrJsItems& Items, const QString& IniPath, const QString& LibName);
// The items of the switched-on libraries (and of those TempEnabled) of the document types in
// DocTypes: plain items always, JavaScript items when JavaScript is asked for (filtered for
// ObjectName: empty gives the objects and functions, an object's name its members), PHP items
// when PHP is.
void GetLibraryItems(const QString& ObjectName, const TDocTypeSet& DocTypes,
                     TDefaultACItems& DefaultItems, TPArrJsItems& JsItems, TPhpItems& PhpItems);
// The PHP items GetLibraryItems gives for the PHP document type, without copying them: valid
// until the next call of this module.
const TPhpItems& GetLibraryPhpItems();
// The merged entries as they stand (tests).
const tLoadedExtLibraryArr& LoadedExternalLibraries();
// Frees every definition's and merged entry's items and the project's JavaScript cache (at
// shut-down); definitions read their items again when next needed.
void FreeLibraryItems();

// Signatures one item section may declare; a larger "signatureCount" is taken as this.
inline constexpr int MaxJsSignatures = 256;
