#pragma once
// The user's named keyboard macros: each a title, a shortcut, a save-after-running flag and the
// operation records a document recorded. They are kept in "macros.xml" in the per-user settings
// folder (handed in at start-up) with one backup generation, "macros.xml.bak". Every change is
// written at once, and the first question asked of the store reads the file.
//
// It sits in the view layer because a recorded selection step is the view's record
// (TEasySelectBlockRecord) and playing a macro repeatedly needs an editor control; the file
// format is foundation's XML collections.
#include "editor/model/easyundo.h"
#include "foundation/xmlworks2.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TCustomEasyEdit;

// The names of TEasyOperation by ordinal, as macro files write them.
const QStringList& EasyOperationNames();

// One recorded operation: the fields of an undo record and the three kinds of data it may
// carry (a point, a text record, a selection step).
class TMacroOpCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return QStringLiteral("TMacroOpCollectionItem"); }
    const TXMLPropertyList& XMLProperties() const override;

    // The operation names as read: a name this program does not know is kept as it was
    // written (and written back so), and the step cannot be played.
    QString OperationName() const;
    void SetOperationName(const QString& Name);
    QString CodeName() const;
    void SetCodeName(const QString& Name);
    // Both operation names are known.
    bool Known() const { return FUnknownOperation.isEmpty() && FUnknownCode.isEmpty(); }
    QString UnknownName() const {
        return FUnknownOperation.isEmpty() ? FUnknownCode : FUnknownOperation;
    }

    TEasyOperation FOperation = oprNavigate;
    TEasyOperation FCode = oprNavigate;
    bool FLock = false;
    bool FSingleOp = false;
    int FMultiCharUndo = 0;
    bool FDataIsNil = true;
    QString FDataAString;
    QString FDataAData;
    int FDataPtX = 0;
    int FDataPtY = 0;
    int FDataLen = 0;
    int FDataSel = 0;
    bool FPPointIsNil = true;
    int FPPointX = 0;
    int FPPointY = 0;
    int FDataCurSelType = 0;
    int FDataSelType = 0;
    int FDataCurPtX = 0;
    int FDataCurPtY = 0;
    int FDataCode = 0;
    bool FDataCurEndOfLine = false;

private:
    QString FUnknownOperation;
    QString FUnknownCode;
};

class TMacroOpCollection : public TXMLCollection {
public:
    TMacroOpCollection() : TXMLCollection(XMLItemClass<TMacroOpCollectionItem>()) {}
    QString ClassName() const override { return QStringLiteral("TMacroOpCollection"); }
    TMacroOpCollectionItem* Op(int Index) const { return ItemAs<TMacroOpCollectionItem>(Index); }
};

// One macro.
class TMacrosCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return QStringLiteral("TMacrosCollectionItem"); }
    const TXMLPropertyList& XMLProperties() const override;

    // The name of the first step this program cannot play; empty when it can play them all.
    QString UnknownOperation() const;

    QString FTitle;
    bool FSaveAfterExec = false;
    int FShortCut = 0; // in the command table's shortcut code; 0 = none
    std::unique_ptr<TMacroOpCollection> FMacroList = std::make_unique<TMacroOpCollection>();
};

struct TRecMacrosSignature {
    QString Name;
    int Sh = 0;
};
using TArrMacrosSignature = QList<TRecMacrosSignature>;

// What the macro commands remember between uses. (Whether the file has been read is the
// store's own: see TMacrosCollection::MacrosLoaded.)
struct TMacroSettings {
    bool gbSaveMacroAfterExec = false;
    QString gsMacroLastUsed;
    int giMacroRunTimes = 1;
    bool gbMacroRunTimes = true; // a number of times (not to the end of the file)
};
TMacroSettings& MacroSettings();

// The macro store. The settings folder must be handed in before the first question; without
// one there is no file: loading finds nothing and saving throws EXMLIOException.
class TMacrosCollection : public TXMLCollection {
public:
    TMacrosCollection();
    // Writes what a failed save left unwritten; never throws.
    ~TMacrosCollection() override;
    QString ClassName() const override { return QStringLiteral("TMacrosCollection"); }
    TMacrosCollectionItem* Macro(int Index) const { return ItemAs<TMacrosCollectionItem>(Index); }

    // The per-user settings folder ("/" at the end added when missing); it must exist.
    void SetSettingsFolder(const QString& Folder);
    QString SettingsFolder() const { return FFolder; }
    QString FileName() const;       // "macros.xml" in the folder
    QString BackupFileName() const; // "macros.xml.bak" in the folder

    // Loads, then true when a macro has exactly this title.
    bool MacroExists(const QString& Title);
    // Loads; the first macro titled Title (when not empty) or with ShortCut (when not -1).
    // Title receives its title when it came empty, SaveAfterExec its flag, Target its records.
    // False with Target empty when there is none, or when it holds a step this program cannot
    // play (reported to the user).
    bool ReadMacro(QString& Title, int ShortCut, bool& SaveAfterExec, TEasyUndoList& Target);
    // Loads; the first macro titled OldTitle gets NewTitle and ShortCut and the file is written.
    // False when there is none, or when NewTitle is another macro's.
    bool UpdateMacro(const QString& OldTitle, const QString& NewTitle, int ShortCut);
    // Loads; false when Title exists or Operations is empty. Else a macro with shortcut 0 and a
    // copy of every record is appended and the file written.
    bool AddMacro(const QString& Title, const TEasyUndoList& Operations, bool SaveAfterExec);
    // Reads the file once (the backup when the file yields no macro). A file with errors keeps
    // what could be read and the errors are reported to the user; macros holding steps this
    // program does not know are reported and kept as written.
    void LoadMacrosFromFile();
    // Loads; title and shortcut of every macro in order.
    TArrMacrosSignature ReadMacrosTitles();
    // Loads; deletes the first macro titled Title and writes the file. False when there is none.
    bool DeleteByName(const QString& Title);
    // Writes the file, the previous one kept as the backup. An empty store that never read the
    // file writes nothing. Throws EXMLIOException when the file cannot be written.
    void SaveMacrosToFile();
    // Loads; the title of the first macro with ShortCut, else empty.
    QString ReadMacroNameByShortCut(int ShortCut);

    bool MacrosLoaded() const { return FLoaded; }
    // A change the file does not have yet (its write failed).
    bool Modified() const { return FModified; }

private:
    int IndexOfTitle(const QString& Title) const;
    // Writes the file after a change; the change stays in the store when that fails.
    void Changed();

    QString FFolder;
    bool FLoaded = false;
    bool FModified = false;
};

// The program's one store, made empty on first use.
TMacrosCollection& MacrosStore();
// Frees it (at shut-down), which writes what a failed save left unwritten.
void FreeMacrosStore();

// Target becomes an independent copy of Source: text records get a copy of their text without
// style data, selection steps a copy of their record.
void CopyUndoListToMacro(const TEasyUndoList& Source, TEasyUndoList& Target);

// Plays Edit's document's recorded macro Count times (at least once), or, with ToEndOfDocument,
// until the caret stops moving on or the passes reach the document's line count; then gives
// Edit the focus.
void PlayMacroRepeated(TCustomEasyEdit& Edit, int Count, bool ToEndOfDocument);
