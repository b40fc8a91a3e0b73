/*
 * Keeps titled macros in an XML file and converts their steps between the undo records that are
 * played and the flat items that are stored. CopyUndoListToMacro reduces an undo list to what a
 * macro needs, AddMacro turns such a list into stored items through StoreRecord, and ReadMacro
 * turns them back through RebuildRecord; DataOf decides in all three conversions which data goes
 * along. The store reads its file at the first query or edit and writes it whole after an edit.
 * Its folder must therefore be set before anything else is asked of it.
 */
#include "editor/view/macrosutils.h"

#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcMacros, "corvel.macros")

// Which data a recorded operation carries.
enum class TMacroData { None, Point, Text, Selection };

// AppendCopy, StoreRecord and RebuildRecord all switch on this result, so moving an operation to
// another group changes how steps already in a file are read back. An operation that falls to the
// default, such as oprInsertBlock, keeps only its plain fields and loses its data.
TMacroData DataOf(TEasyOperation Op) {
    switch (Op) {
    case oprNavigate:
    case oprUpdateParagraph:
    case oprMacroNavigating:
    case oprMacroDelete:
    case oprMacroProcessBlock:
    case oprMacroSetSelection:
    case oprMacroProcessKey:
        return TMacroData::Point;
    case oprInsert:
    case oprDelete:
    case oprJoin:
    case oprBreak:
    case oprUpdateData:
    case oprKeyPressDoInsertString:
        return TMacroData::Text;
    case oprMacroSelectBlock:
        return TMacroData::Selection;
    default:
        return TMacroData::None;
    }
}

// The ordinal of a name (letter case ignored, as enumerations read), -1 when unknown.
int OperationOrdinal(const QString& Name) {
    const QStringList& names = EasyOperationNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An operation name property that keeps a name it does not know instead of refusing it, so
// that a macro from a later version survives being read and written by this one.
TXMLProperty OperationNameProperty(const QString& Name,
                                   QString (TMacroOpCollectionItem::*Get)() const,
                                   void (TMacroOpCollectionItem::*Set)(const QString&)) {
    TXMLProperty p;
    p.Name = Name;
    p.Kind = TXMLPropertyKind::String;
    // The casts hold only for a TMacroOpCollectionItem, so the property belongs in that class's
    // list and no other.
    p.Get = [Get](const TXMLPersistent& o) {
        return QVariant((static_cast<const TMacroOpCollectionItem&>(o).*Get)());
    };
    p.Set = [Set](TXMLPersistent& o, const QVariant& v) {
        (static_cast<TMacroOpCollectionItem&>(o).*Set)(v.toString());
    };
    return p;
}

// The view's selection step as kept in the record's payload.
TEasySelectBlockRecord SelectionOf(const TMacroOpCollectionItem& Op) {
    // The field names mislead here: FDataCurSelType is the selection type before the step and
    // FDataSelType the one after it, while FDataCurPtX and FDataCurPtY are the anchor. StoreRecord
    // fills them by the same pairing, so the two must change together.
    TEasySelectBlockRecord r;
    r.OldSelType = quint8(Op.FDataCurSelType);
    r.NewSelType = quint8(Op.FDataSelType);
    r.AnchorChar = Op.FDataCurPtX;
    r.AnchorLine = Op.FDataCurPtY;
    r.Code = quint8(Op.FDataCode);
    r.LineEnd = Op.FDataCurEndOfLine;
    return r;
}

// Appends a copy of Source's record Index to Target: the plain fields always, the data by the
// operation's group. A text record loses its style data; a record whose data cannot be read
// (a selection step shorter than a record) gets none.
void AppendCopy(const TEasyUndoList& Source, int Index, TEasyUndoList& Target) {
    const TEasyUndoRecord& src = Source.Items(Index);
    const TEasyUndoPayload* payload = Source.Payload(src);
    // The data fields of r start at their defaults and are set only where data is really copied. A
    // record whose data is missing or of another kind thus still reaches Target as a plain step,
    // and the number of steps stays the same.
    TEasyUndoRecord r;
    r.Operation = src.Operation;
    r.CurOperation = src.CurOperation;
    r.Lock = src.Lock;
    r.SingleOperation = src.SingleOperation;
    r.MultiCharUndo = src.MultiCharUndo;
    switch (DataOf(src.Operation)) {
    case TMacroData::Point:
        if (src.DataKind == udPair || src.DataKind == udValue) {
            r.DataKind = src.DataKind;
            r.Value1 = src.Value1;
            r.Value2 = src.Value2;
        }
        break;
    case TMacroData::Text:
        if (payload) {
            // The payload is found through Source, so Target gets one of its own instead of a
            // reference into the other list.
            TEasyUndoPayload copy;
            copy.Rec.AString = payload->Rec.AString;
            copy.Rec.Pt = payload->Rec.Pt;
            copy.Rec.Len = payload->Rec.Len;
            copy.Rec.Sel = payload->Rec.Sel;
            copy.Value = payload->Value;
            Target.AddPayload(r, std::move(copy));
            return;
        }
        if (src.DataKind == udValue) {
            r.DataKind = udValue;
            r.Value1 = src.Value1;
        }
        break;
    case TMacroData::Selection: {
        TEasySelectBlockRecord sel;
        if (payload && TEasySelectBlockRecord::FromBytes(payload->Block, sel)) {
            // The block is written anew from the parsed record rather than copied as raw bytes, so
            // it holds just what TEasySelectBlockRecord understands. Value repeats the old
            // selection type, as it does in RebuildRecord.
            TEasyUndoPayload copy;
            copy.Block = sel.ToBytes();
            copy.Value = sel.OldSelType;
            Target.AddPayload(r, std::move(copy));
            return;
        }
        break;
    }
    case TMacroData::None:
        break;
    }
    Target.Add(r);
}

// The stored form of record Index of List.
void StoreRecord(const TEasyUndoList& List, int Index, TMacroOpCollectionItem& Op) {
    const TEasyUndoRecord& r = List.Items(Index);
    const TEasyUndoPayload* payload = List.Payload(r);
    Op.FOperation = r.Operation;
    Op.FCode = r.CurOperation;
    Op.FLock = r.Lock;
    Op.FSingleOp = r.SingleOperation;
    Op.FMultiCharUndo = r.MultiCharUndo;
    // Both flags start as true and are cleared only when data is written, which lets RebuildRecord
    // tell a step without data from one whose data is all zeros. Selection steps clear neither
    // flag.
    Op.FDataIsNil = true;
    Op.FPPointIsNil = true;
    switch (DataOf(r.Operation)) {
    case TMacroData::Point:
        if (r.DataKind == udPair || r.DataKind == udValue) {
            // The file has only a point for this group, so a single value is stored with y 0 and
            // comes back as a pair: a udValue of 5 returns as udPair (5, 0).
            Op.FPPointX = r.Value1;
            Op.FPPointY = r.DataKind == udPair ? r.Value2 : 0;
            Op.FPPointIsNil = false;
        }
        break;
    case TMacroData::Text:
        if (payload) {
            Op.FDataAString = payload->Rec.AString;
            Op.FDataPtX = payload->Rec.Pt.x();
            Op.FDataPtY = payload->Rec.Pt.y();
            Op.FDataLen = payload->Rec.Len;
            Op.FDataSel = payload->Rec.Sel;
            Op.FDataIsNil = false;
        } else if (r.DataKind == udValue) {
            // A length kept inside the record: a text record with nothing but its length.
            Op.FDataLen = r.Value1;
            Op.FDataIsNil = false;
        }
        break;
    case TMacroData::Selection: {
        TEasySelectBlockRecord sel;
        if (payload && TEasySelectBlockRecord::FromBytes(payload->Block, sel)) {
            Op.FDataCurSelType = sel.OldSelType;
            Op.FDataSelType = sel.NewSelType;
            Op.FDataCurPtX = sel.AnchorChar;
            Op.FDataCurPtY = sel.AnchorLine;
            Op.FDataCode = sel.Code;
            Op.FDataCurEndOfLine = sel.LineEnd;
        }
        break;
    }
    case TMacroData::None:
        break;
    }
}

// Appends the record Op stands for to Target.
void RebuildRecord(const TMacroOpCollectionItem& Op, TEasyUndoList& Target) {
    // The caller must have ruled out unknown names first, as ReadMacro does. For an unknown name
    // the setter leaves FOperation as it was, so the step would be rebuilt as some other
    // operation.
    TEasyUndoRecord r;
    r.Operation = Op.FOperation;
    r.CurOperation = Op.FCode;
    r.Lock = Op.FLock;
    r.SingleOperation = Op.FSingleOp;
    r.MultiCharUndo = quint8(Op.FMultiCharUndo);
    switch (DataOf(Op.FOperation)) {
    case TMacroData::Point:
        if (!Op.FPPointIsNil) {
            r.DataKind = udPair;
            r.Value1 = Op.FPPointX;
            r.Value2 = Op.FPPointY;
        }
        break;
    case TMacroData::Text:
        if (!Op.FDataIsNil) {
            // Values are trimmed when read, so a single typed blank comes back empty; a length
            // alone goes back inside the record, where the document keeps it.
            if (Op.FDataAString.isEmpty() && Op.FDataPtX == 0 && Op.FDataPtY == 0 &&
                Op.FDataSel == 0 && Op.FOperation != oprKeyPressDoInsertString) {
                // An oprDelete stored with length 3, no text and zero position and selection
                // becomes udValue 3, and the break leads to the plain Add at the end. The same
                // fields under oprKeyPressDoInsertString take the payload path below, which keeps
                // the length beside the empty string.
                r.DataKind = udValue;
                r.Value1 = Op.FDataLen;
                break;
            }
            TEasyUndoPayload p;
            p.Rec.AString = Op.FDataAString;
            p.Rec.Pt = QPoint(Op.FDataPtX, Op.FDataPtY);
            p.Rec.Len = Op.FDataLen;
            p.Rec.Sel = Op.FDataSel;
            Target.AddPayload(r, std::move(p));
            return;
        }
        break;
    case TMacroData::Selection: {
        // No flag is tested because StoreRecord sets none for this group. A step whose selection
        // could not be read when it was stored is rebuilt from the fields' default values.
        const TEasySelectBlockRecord sel = SelectionOf(Op);
        TEasyUndoPayload p;
        p.Block = sel.ToBytes();
        p.Value = sel.OldSelType;
        Target.AddPayload(r, std::move(p));
        return;
    }
    case TMacroData::None:
        break;
    }
    Target.Add(r);
}

} // namespace

// A name's position is its TEasyOperation value: the setters cast the index found here to the
// enumeration and the getters index the list by it. The order must therefore match the enumeration
// exactly. The names are also what the macro file contains, so renaming one makes the steps saved
// under the old name unknown.
const QStringList& EasyOperationNames() {
    static const QStringList names = {
        QStringLiteral("oprNavigate"),
        QStringLiteral("oprInsert"),
        QStringLiteral("oprDelete"),
        QStringLiteral("oprJoin"),
        QStringLiteral("oprBreak"),
        QStringLiteral("oprInsertBlock"),
        QStringLiteral("oprDeleteBlock"),
        QStringLiteral("oprInsertObject"),
        QStringLiteral("oprOther"),
        QStringLiteral("oprBlockUndo"),
        QStringLiteral("oprUpdateBlock"),
        QStringLiteral("oprUpdateData"),
        QStringLiteral("oprUpdateObject"),
        QStringLiteral("oprUpdateParagraph"),
        QStringLiteral("oprUpdateLine"),
        QStringLiteral("oprUpdateLines"),
        QStringLiteral("oprMacroNavigating"),
        QStringLiteral("oprMacroDelete"),
        QStringLiteral("oprKeyPressDoInsertString"),
        QStringLiteral("oprMacroSelectBlock"),
        QStringLiteral("oprMacroProcessBlock"),
        QStringLiteral("oprMacroSetSelection"),
        QStringLiteral("oprMacroProcessKey"),
        QStringLiteral("oprLinesCollapsed"),
    };
    return names;
}

// ---------------------------------------------------------------------------------------------
// Recorded operations

const TXMLPropertyList& TMacroOpCollectionItem::XMLProperties() const {
    using C = TMacroOpCollectionItem;
    using K = TXMLPropertyKind;
    // The list is built once and shared by all items, since its entries refer to members and not
    // to one object's values. The names are the file format, so a changed name no longer matches
    // the files already written.
    static const TXMLPropertyList list = SortXMLProperties({
        OperationNameProperty(QStringLiteral("prOperation"), &C::OperationName,
                              &C::SetOperationName),
        OperationNameProperty(QStringLiteral("prCode"), &C::CodeName, &C::SetCodeName),
        XMLBooleanProperty(QStringLiteral("prLock"), &C::FLock),
        XMLBooleanProperty(QStringLiteral("prSingleOp"), &C::FSingleOp),
        XMLFieldProperty(QStringLiteral("prMultiCharUndo"), K::Integer, &C::FMultiCharUndo),
        XMLBooleanProperty(QStringLiteral("prDataIsNil"), &C::FDataIsNil),
        XMLFieldProperty(QStringLiteral("prDataAString"), K::String, &C::FDataAString),
        XMLFieldProperty(QStringLiteral("prDataAData"), K::String, &C::FDataAData),
        XMLFieldProperty(QStringLiteral("prDataPtX"), K::Integer, &C::FDataPtX),
        XMLFieldProperty(QStringLiteral("prDataPtY"), K::Integer, &C::FDataPtY),
        XMLFieldProperty(QStringLiteral("prDataLen"), K::Integer, &C::FDataLen),
        XMLFieldProperty(QStringLiteral("prDataSel"), K::Integer, &C::FDataSel),
        XMLBooleanProperty(QStringLiteral("prPPointIsNil"), &C::FPPointIsNil),
        XMLFieldProperty(QStringLiteral("prPPointX"), K::Integer, &C::FPPointX),
        XMLFieldProperty(QStringLiteral("prPPointY"), K::Integer, &C::FPPointY),
        XMLFieldProperty(QStringLiteral("prDataCurSelType"), K::Integer, &C::FDataCurSelType),
        XMLFieldProperty(QStringLiteral("prDataSelType"), K::Integer, &C::FDataSelType),
        XMLFieldProperty(QStringLiteral("prDataCurPtX"), K::Integer, &C::FDataCurPtX),
        XMLFieldProperty(QStringLiteral("prDataCurPtY"), K::Integer, &C::FDataCurPtY),
        XMLFieldProperty(QStringLiteral("prDataCode"), K::Integer, &C::FDataCode),
        XMLBooleanProperty(QStringLiteral("prDataCurEndOfLine"), &C::FDataCurEndOfLine),
    });
    return list;
}

QString TMacroOpCollectionItem::OperationName() const {
    // An unknown name is handed back as it was read, so saving the file does not alter it. For an
    // ordinal outside the list value() gives an empty string instead of failing.
    return FUnknownOperation.isEmpty() ? EasyOperationNames().value(FOperation) : FUnknownOperation;
}

void TMacroOpCollectionItem::SetOperationName(const QString& Name) {
    // FUnknownOperation is both the kept name and the sign that the step is unknown: a known name
    // clears it, an unknown one fills it and leaves FOperation untouched. An empty name matches
    // nothing but leaves the field empty too, so it does not mark the step as unknown.
    const int ordinal = OperationOrdinal(Name);
    FUnknownOperation = ordinal < 0 ? Name : QString();
    if (ordinal >= 0)
        FOperation = TEasyOperation(ordinal);
}

QString TMacroOpCollectionItem::CodeName() const {
    return FUnknownCode.isEmpty() ? EasyOperationNames().value(FCode) : FUnknownCode;
}

void TMacroOpCollectionItem::SetCodeName(const QString& Name) {
    // Works as SetOperationName does, but for the second operation of a record, its CurOperation.
    const int ordinal = OperationOrdinal(Name);
    FUnknownCode = ordinal < 0 ? Name : QString();
    if (ordinal >= 0)
        FCode = TEasyOperation(ordinal);
}

// ---------------------------------------------------------------------------------------------
// Macros

const TXMLPropertyList& TMacrosCollectionItem::XMLProperties() const {
    using C = TMacrosCollectionItem;
    static const TXMLPropertyList list = SortXMLProperties({
        XMLObjectProperty(QStringLiteral("prMacrosList"), &C::FMacroList),
        XMLBooleanProperty(QStringLiteral("prSaveAfterExec"), &C::FSaveAfterExec),
        XMLFieldProperty(QStringLiteral("prShortCut"), TXMLPropertyKind::Integer, &C::FShortCut),
        XMLFieldProperty(QStringLiteral("prTitle"), TXMLPropertyKind::String, &C::FTitle),
    });
    return list;
}

QString TMacrosCollectionItem::UnknownOperation() const {
    // The first unknown step is enough to refuse a macro. An empty result means that no step is
    // unknown, which also holds for a macro without steps.
    for (int i = 0; i < FMacroList->Count(); ++i)
        if (!FMacroList->Op(i)->Known())
            return FMacroList->Op(i)->UnknownName();
    return QString();
}

TMacroSettings& MacroSettings() {
    static TMacroSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The store

TMacrosCollection::TMacrosCollection() : TXMLCollection(XMLItemClass<TMacrosCollectionItem>()) {}

TMacrosCollection::~TMacrosCollection() {
    // Changed saves at once, so after an edit the flag is still set only when that save did not
    // finish, and this is a second attempt. The exception is caught because one leaving a
    // destructor would end the program.
    if (!FModified)
        return;
    try {
        SaveMacrosToFile();
    } catch (const std::exception& e) {
        qCWarning(lcMacros) << "macros not saved:" << e.what();
    }
}

void TMacrosCollection::SetSettingsFolder(const QString& Folder) {
    // Nothing is reloaded here. Once LoadMacrosFromFile has run, even with no folder, a folder set
    // later is used for saving but not read. An empty folder stays empty, which is how FileName
    // and the save recognise that there is none.
    FFolder = Folder.isEmpty() ? Folder : IncludeTrailingSlash(Folder);
}

QString TMacrosCollection::FileName() const {
    return FFolder.isEmpty() ? QString() : FFolder + QStringLiteral("macros.xml");
}

QString TMacrosCollection::BackupFileName() const {
    return FFolder.isEmpty() ? QString() : FFolder + QStringLiteral("macros.xml.bak");
}

int TMacrosCollection::IndexOfTitle(const QString& Title) const {
    for (int i = 0; i < Count(); ++i)
        if (Macro(i)->FTitle == Title)
            return i;
    return -1;
}

void TMacrosCollection::LoadMacrosFromFile() {
    if (FLoaded)
        return;
    // Set before the reading, so that a damaged file is not read again, and its error not shown
    // again, at each query.
    FLoaded = true;
    if (FFolder.isEmpty())
        return;
    QStringList errors;
    // True when Name holds a macro list, even an empty one.
    const auto load = [&](const QString& Name) {
        QString text;
        try {
            // The text is kept before SetXML parses it, so the search for the list's tag below
            // works even when parsing throws. If the file cannot be loaded at all, text stays
            // empty and the result is false.
            text = LoadUtf8File(Name);
            SetXML(text);
        } catch (const EXMLException& e) {
            errors << QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(Name), e.Message());
        }
        return text.contains(QLatin1String("<Macros-list"), Qt::CaseInsensitive);
    };
    // The backup stands in for a file that is missing or damaged, not for one that holds an
    // empty list: that is what deleting the last macro leaves, and the macros deleted before
    // must not come back from the backup.
    const bool hasList = load(FileName());
    // An intact file with an empty list gives hasList true and no errors, so the backup is left
    // alone. A damaged file that yielded no macro has an error and the backup is read; one that
    // still yielded a single macro makes Count() 1 and the backup is not used.
    if (Count() == 0 && (!hasList || !errors.isEmpty()) && QFileInfo::exists(BackupFileName()))
        load(BackupFileName());
    if (!errors.isEmpty())
        ShowErrorMessage(QStringLiteral("The macro file could not be read whole; the macros "
                                        "read are kept.\n") +
                         errors.join(u'\n'));
    // Macros with unknown steps stay in the store and are saved again with the names they came
    // with; only ReadMacro refuses them.
    QStringList unknown;
    for (int i = 0; i < Count(); ++i) {
        const QString name = Macro(i)->UnknownOperation();
        if (!name.isEmpty())
            unknown << QStringLiteral("\"%1\" (%2)").arg(Macro(i)->FTitle, name);
    }
    if (!unknown.isEmpty())
        ShowErrorMessage(QStringLiteral("These macros hold steps this version of the program "
                                        "does not know and cannot be played: ") +
                         unknown.join(QStringLiteral(", ")));
}

void TMacrosCollection::SaveMacrosToFile() {
    // An empty store that was never loaded says nothing about what the file holds, and saving it
    // would replace the macros there with an empty list.
    if (Count() == 0 && !FLoaded)
        return;
    if (FFolder.isEmpty())
        throw EXMLIOException(QStringLiteral("The macros cannot be saved: there is no settings "
                                             "folder."));
    // The old file becomes the backup by a copy, not a rename: a failed write below must leave
    // "macros.xml" as it was, and a copy keeps its mode, owner and links as they are. An empty
    // store keeps the backup it has, so deleting the last macro can still be taken back.
    if (Count() > 0 && QFileInfo::exists(FileName())) {
        QByteArray old;
        QString error;
        // A backup that cannot be made does not stop the save: a failed write is only logged, and
        // a file that does not read as a regular one is skipped.
        if (ReadRegularFile(FileName(), old, error) == TFileStatus::Regular) {
            if (!WriteFileAtomic(BackupFileName(), old, false, error))
                qCWarning(lcMacros) << "no macro backup:" << error;
        }
    }
    // This must follow the backup, which would otherwise receive the new list instead of the old
    // one. The flag is cleared only once the write has returned, so an exception leaves it set for
    // the destructor.
    SaveToFile(FileName());
    FModified = false;
}

void TMacrosCollection::Changed() {
    // If saving throws, the edit stays in memory and the exception passes through AddMacro,
    // UpdateMacro or DeleteByName to their caller.
    FModified = true;
    SaveMacrosToFile();
}

bool TMacrosCollection::MacroExists(const QString& Title) {
    LoadMacrosFromFile();
    return IndexOfTitle(Title) >= 0;
}

bool TMacrosCollection::ReadMacro(QString& Title, int ShortCut, bool& SaveAfterExec,
                                  TEasyUndoList& Target) {
    // Cleared before the search, so a macro that is missing or refused leaves an empty list and
    // not the previous macro.
    Target.Clear();
    LoadMacrosFromFile();
    TMacrosCollectionItem* found = nullptr;
    for (int i = 0; i < Count() && !found; ++i) {
        TMacrosCollectionItem* m = Macro(i);
        // Either match is enough and the first macro in list order wins, even if a later one has
        // the title. A new macro has the shortcut 0, so a caller that looks by title alone must
        // pass -1 and not 0.
        if ((!Title.isEmpty() && m->FTitle == Title) ||
            (ShortCut != -1 && m->FShortCut == ShortCut))
            found = m;
    }
    if (!found)
        return false;
    const QString unknown = found->UnknownOperation();
    if (!unknown.isEmpty()) {
        ShowErrorMessage(QStringLiteral("The macro \"%1\" holds a step this version of the "
                                        "program does not know (%2) and cannot be played.")
                             .arg(found->FTitle, unknown));
        return false;
    }
    // Only an empty title is filled in; one passed by the caller stays, even when the shortcut
    // made the match.
    if (Title.isEmpty())
        Title = found->FTitle;
    SaveAfterExec = found->FSaveAfterExec;
    for (int i = 0; i < found->FMacroList->Count(); ++i)
        RebuildRecord(*found->FMacroList->Op(i), Target);
    return true;
}

bool TMacrosCollection::UpdateMacro(const QString& OldTitle, const QString& NewTitle,
                                    int ShortCut) {
    LoadMacrosFromFile();
    const int index = IndexOfTitle(OldTitle);
    if (index < 0)
        return false;
    // A second macro of the same title could never be found by it again.
    if (NewTitle != OldTitle && IndexOfTitle(NewTitle) >= 0)
        return false;
    Macro(index)->FTitle = NewTitle;
    Macro(index)->FShortCut = ShortCut;
    Changed();
    return true;
}

bool TMacrosCollection::AddMacro(const QString& Title, const TEasyUndoList& Operations,
                                 bool SaveAfterExec) {
    LoadMacrosFromFile();
    // Both refusals come before Add(), so no half-filled macro is left in the store.
    if (IndexOfTitle(Title) >= 0 || Operations.Count() == 0)
        return false;
    // The cast holds because the constructor gave the collection TMacrosCollectionItem as its item
    // class.
    auto* m = static_cast<TMacrosCollectionItem*>(Add());
    m->FTitle = Title;
    m->FShortCut = 0;
    m->FSaveAfterExec = SaveAfterExec;
    for (int i = 0; i < Operations.Count(); ++i) {
        auto* op = static_cast<TMacroOpCollectionItem*>(m->FMacroList->Add());
        StoreRecord(Operations, i, *op);
    }
    Changed();
    return true;
}

TArrMacrosSignature TMacrosCollection::ReadMacrosTitles() {
    LoadMacrosFromFile();
    TArrMacrosSignature result;
    result.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        result.append({Macro(i)->FTitle, Macro(i)->FShortCut});
    return result;
}

bool TMacrosCollection::DeleteByName(const QString& Title) {
    LoadMacrosFromFile();
    const int index = IndexOfTitle(Title);
    if (index < 0)
        return false;
    Delete(index);
    // The load above has set FLoaded, so deleting the last macro passes the empty-store test in
    // SaveMacrosToFile and the empty list is written.
    Changed();
    return true;
}

QString TMacrosCollection::ReadMacroNameByShortCut(int ShortCut) {
    LoadMacrosFromFile();
    // UpdateMacro does not check shortcuts for duplicates, so the first macro in the list wins. No
    // value is special here: 0 finds the first macro whose shortcut is still 0.
    for (int i = 0; i < Count(); ++i)
        if (Macro(i)->FShortCut == ShortCut)
            return Macro(i)->FTitle;
    return QString();
}

namespace {
// MacrosStore and FreeMacrosStore share this one pointer, which is empty until the first is called
// and again after the second.
std::unique_ptr<TMacrosCollection>& StoreHolder() {
    static std::unique_ptr<TMacrosCollection> store;
    return store;
}
} // namespace

TMacrosCollection& MacrosStore() {
    std::unique_ptr<TMacrosCollection>& store = StoreHolder();
    if (!store)
        store = std::make_unique<TMacrosCollection>();
    return *store;
}

void FreeMacrosStore() {
    // Destroying the store may save it one last time and leaves references obtained from
    // MacrosStore dangling. A later MacrosStore call makes a new store, which has no settings
    // folder until one is set again.
    StoreHolder().reset();
}

// ---------------------------------------------------------------------------------------------
// Module routines

void CopyUndoListToMacro(const TEasyUndoList& Source, TEasyUndoList& Target) {
    // Source and Target must be different lists, since clearing Target would otherwise empty
    // Source before anything is copied.
    Target.Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AppendCopy(Source, i, Target);
}

void PlayMacroRepeated(TCustomEasyEdit& Edit, int Count, bool ToEndOfDocument) {
    TCustomEasyEditSource* doc = Edit.EditSource();
    if (doc->MacroList().Count() == 0)
        return;
    if (!ToEndOfDocument) {
        // A Count of 0 or below still plays the macro once.
        for (int i = std::max(1, Count); i > 0; --i)
            doc->PlayMacro();
    } else {
        // At most one pass a line; a pass that left the caret on its line without taking a line
        // away would only repeat itself there.
        int counter = Edit.LineCount();
        int noted = Edit.CurrentPosition().y();
        while (counter > 0) {
            const int line = Edit.CurrentPosition().y();
            // With 5 lines the first pass runs, as counter and LineCount() are both 5. If it
            // leaves the caret on its line, counter is 4: with 5 lines still there the loop ends,
            // but if the pass deleted a line both are 4 and it goes on with the line that moved
            // up.
            if (line == noted && Edit.LineCount() != counter)
                break;
            noted = line;
            doc->PlayMacro();
            --counter;
        }
    }
    // Reached after playing only; with an empty macro list the focus stays where it was.
    Edit.setFocus();
}
