#include "foundation/registryapi.h"

#include "foundation/datafiles_p.h"
#include "foundation/sysprocs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtDebug>

#include <algorithm>

QString SettingsFileFolder;
bool ForceSettingsFile = false;
bool NoSettingsFile = false;
bool& ForceRegistryStore = NoSettingsFile;
QString RegistryFileName;
std::function<void(const QString& FileName, const QString& Error)> OnSettingsWriteError;
std::function<void(const QString& FileName, const QString& Text)> OnSettingsFileNotice;

namespace {

const QString ExportKey = QStringLiteral("\\Software\\Quillmere Works\\Common");
const QString ExportValue = QStringLiteral("EditorExportMode");

bool SameName(QStringView A, QStringView B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The value name of a "name=value" line; false for a line without "=".
bool LineName(const QString& Line, QStringView& Name) {
    const qsizetype Eq = Line.indexOf(u'=');
    if (Eq < 0)
        return false;
    Name = QStringView(Line).left(Eq);
    return true;
}

// The path of S below P (P, a backslash, then at least one character), or a null view when S
// does not lie below P.
QStringView PathBelow(const QString& S, const QString& P) {
    if (S.size() <= P.size() + 1 || S.at(P.size()) != u'\\')
        return {};
    if (!SameName(QStringView(S).left(P.size()), P))
        return {};
    return QStringView(S).mid(P.size() + 1);
}

// S is a direct child of P: P, a backslash, then one more path part.
bool IsDirectChild(const QString& S, const QString& P, QString* Last = nullptr) {
    const QStringView Rest = PathBelow(S, P);
    if (Rest.isNull() || Rest.contains(u'\\'))
        return false;
    if (Last)
        *Last = Rest.toString();
    return true;
}

// The character a "%XX" code at I of a stored value name stands for, or 0 when there is none.
char16_t NameCodeAt(QStringView Name, qsizetype I) {
    if (I + 2 >= Name.size() || Name[I] != u'%')
        return 0;
    const QChar A = Name[I + 1];
    const QChar B = Name[I + 2].toUpper();
    if (A == u'2' && B == u'5')
        return u'%';
    if (A == u'3' && B == u'D')
        return u'=';
    if (A == u'3' && B == u'B')
        return u';';
    if (A == u'5' && B == u'B')
        return u'[';
    return 0;
}

// A value name as its "name=value" line holds it. Registry names may hold any character, but a
// "=" would end the name early, and a line beginning with ";" reads as a comment, or with "["
// (and a value ending in "]") as a section. Those become %3D, %3B and %5B, and a "%" that would
// read as such a code becomes %25; every other name is stored as it is. Line breaks cannot be
// kept at all and become blanks.
QString StoredName(const QString& Name) {
    const QString Plain = OneDataLine(Name);
    const bool Special = Plain.startsWith(u';') || Plain.startsWith(u'[') || Plain.contains(u'=') ||
                         Plain.contains(u'%');
    if (!Special)
        return Plain;
    QString Result;
    for (qsizetype I = 0; I < Plain.size(); ++I) {
        const QChar C = Plain[I];
        if (C == u'=')
            Result += QStringLiteral("%3D");
        else if (I == 0 && C == u';')
            Result += QStringLiteral("%3B");
        else if (I == 0 && C == u'[')
            Result += QStringLiteral("%5B");
        else if (NameCodeAt(Plain, I))
            Result += QStringLiteral("%25");
        else
            Result += C;
    }
    return Result;
}

QString NameOfStored(QStringView Stored) {
    if (!Stored.contains(u'%'))
        return Stored.toString();
    QString Result;
    for (qsizetype I = 0; I < Stored.size(); ++I) {
        if (const char16_t C = NameCodeAt(Stored, I)) {
            Result += QChar(C);
            I += 2;
        } else {
            Result += Stored[I];
        }
    }
    return Result;
}

void ReportWriteError(const QString& FileName, const QString& Error) {
    if (OnSettingsWriteError)
        OnSettingsWriteError(FileName, Error);
    else
        qWarning("Settings could not be saved to %s: %s", qPrintable(FileName), qPrintable(Error));
}

// A store file whose content cannot be read is about to be replaced: its bytes go to
// FileName + ".unreadable" first, and the user is told once. The same content already kept
// there is neither copied nor told again. False when the copy could not be made.
bool KeepUnreadableCopy(const QString& FileName, QString& Error) {
    QFile In(FileName);
    if (!In.open(QIODevice::ReadOnly)) {
        Error = In.errorString();
        return false;
    }
    const QByteArray Bytes = In.readAll();
    const QString Copy = FileName + QStringLiteral(".unreadable");
    QFile Old(Copy);
    if (Old.open(QIODevice::ReadOnly) && Old.readAll() == Bytes)
        return true;
    if (!WriteFileAtomic(Copy, Bytes, true, Error))
        return false;
    const QString Text =
        QStringLiteral("The settings file could not be read; a copy of it was kept as %1.")
            .arg(Copy);
    if (OnSettingsFileNotice)
        OnSettingsFileNotice(FileName, Text);
    else
        qWarning("%s", qPrintable(Text));
    return true;
}

// Deletes the settings file at the very end of the program when the settings went back to the
// per-user store.
struct TSettingsStoreFinalizer {
    ~TSettingsStoreFinalizer() { FinalizeSettingsStore(); }
} SettingsStoreFinalizer;

} // namespace

// The store file in memory: sections in file order, each with its lines. Sections whose names
// differ only in letter case are one key, so they are joined when the file is read.
class TSettingsIniFile {
public:
    struct TSection {
        QString Name;
        QStringList Lines;
    };

    void Parse(const QString& Text) {
        Sections.clear();
        Index.clear();
        // A NUL never belongs in the text file: the content is something else (a damaged file).
        Unreadable = Text.contains(QChar(0));
        TSection* Current = nullptr;
        for (const QString& Line : SplitDataLines(Text, Form)) {
            if (Line.trimmed().isEmpty() || Line.startsWith(u';'))
                continue;
            if (Line.size() >= 2 && Line.startsWith(u'[') && Line.endsWith(u']')) {
                Current = &SectionFor(Line.mid(1, Line.size() - 2));
                continue;
            }
            if (Current)
                Current->Lines.append(Line);
            else
                Unreadable = true; // text before any section: this is not a store file
        }
    }

    QByteArray Compose() {
        QString Text;
        const QString& Br = Form.LineBreak;
        for (const TSection& S : Sections) {
            Text += u'[' + S.Name + u']' + Br;
            for (const QString& Line : S.Lines)
                Text += Line + Br;
            Text += Br;
        }
        QByteArray Bytes;
        EncodeDataText(Text, Form, Bytes);
        return Bytes;
    }

    // False only when the file exists and cannot be read.
    bool Load(const QString& FileName, QString& Error) {
        // The file's own mark or content decides its encoding, not what an older copy had; a
        // missing file leaves the form as it was.
        TDataTextForm Read{nullptr, Form.LineBreak};
        QString Text;
        if (!ReadDataText(FileName, Read, Text, Error))
            return false;
        if (Read.Encoding)
            Form = Read;
        Parse(Text);
        return true;
    }

    const TSection* Find(const QString& Name) const {
        const auto It = Index.constFind(Name.toCaseFolded());
        return It == Index.constEnd() ? nullptr : &Sections[size_t(*It)];
    }

    bool Read(const QString& Section, const QString& Name, QString& Value) const {
        const TSection* S = Find(Section);
        if (!S)
            return false;
        for (const QString& Line : S->Lines) {
            QStringView N;
            if (LineName(Line, N) && SameName(N, Name)) {
                Value = Line.mid(N.size() + 1);
                return true;
            }
        }
        return false;
    }

    // True when the file changed.
    bool Write(const QString& Section, const QString& Name, const QString& Value) {
        TSection& S = SectionFor(Section);
        const QString NewLine = Name + u'=' + Value;
        for (QString& Line : S.Lines) {
            QStringView N;
            if (LineName(Line, N) && SameName(N, Name)) {
                if (Line == NewLine)
                    return false;
                Line = NewLine;
                return true;
            }
        }
        S.Lines.append(NewLine);
        return true;
    }

    // Every line of the value (a hand-edited file may hold two); true when there was one.
    bool Remove(const QString& Section, const QString& Name) {
        const auto It = Index.constFind(Section.toCaseFolded());
        if (It == Index.constEnd())
            return false;
        return Sections[size_t(*It)].Lines.removeIf([&](const QString& Line) {
            QStringView N;
            return LineName(Line, N) && SameName(N, Name);
        }) > 0;
    }

    // True when the section was there.
    bool Erase(const QString& Section) {
        const auto It = Index.constFind(Section.toCaseFolded());
        if (It == Index.constEnd())
            return false;
        Sections.erase(Sections.begin() + *It);
        Reindex();
        return true;
    }

    // The section and every section below it; true when there was one.
    bool EraseTree(const QString& Section) {
        const auto From = std::remove_if(Sections.begin(), Sections.end(), [&](const TSection& S) {
            return SameName(S.Name, Section) || !PathBelow(S.Name, Section).isNull();
        });
        if (From == Sections.end())
            return false;
        Sections.erase(From, Sections.end());
        Reindex();
        return true;
    }

    // The section itself or one below it exists.
    bool HasTree(const QString& Section) const {
        return Find(Section) || std::any_of(Sections.begin(), Sections.end(), [&](const auto& S) {
                   return !PathBelow(S.Name, Section).isNull();
               });
    }

    // True when the section was made.
    bool Make(const QString& Section) {
        if (Find(Section))
            return false;
        SectionFor(Section);
        return true;
    }

    std::vector<TSection> Sections;
    TDataTextForm Form;
    // The last text parsed held content that is not a store file's: writing would drop it.
    bool Unreadable = false;

private:
    TSection& SectionFor(const QString& Name) {
        const QString Key = Name.toCaseFolded();
        const auto It = Index.constFind(Key);
        if (It != Index.constEnd())
            return Sections[size_t(*It)];
        Index.insert(Key, int(Sections.size()));
        Sections.push_back({Name, {}});
        return Sections.back();
    }

    void Reindex() {
        Index.clear();
        for (size_t I = 0; I < Sections.size(); ++I)
            Index.insert(Sections[I].Name.toCaseFolded(), int(I));
    }

    QHash<QString, int> Index; // case-folded name -> position in Sections
};

QString RegistryFilePath() {
    if (!RegistryFileName.isEmpty())
        return RegistryFileName;
    return GetSpecialFolder(CSIDL_APPDATA) + QStringLiteral("/Quillmere Works/registry.dat");
}

QString SettingsFilePath() {
    QString Folder = SettingsFileFolder;
    if (!Folder.isEmpty() && !Folder.endsWith(u'/'))
        Folder += u'/';
    return Folder + QStringLiteral("settings.dat");
}

TRegistryAPI::TRegistryAPI(bool UseFile)
    : FUseFile((UseFile || ForceSettingsFile) && !NoSettingsFile),
      FMemIniFile(std::make_unique<TSettingsIniFile>()),
      FFileName(FUseFile ? SettingsFilePath() : RegistryFilePath()) {
    // An unreadable file reads as empty; nothing is written unless something changes, and
    // writing reads the file again first.
    QString Error;
    if (!FMemIniFile->Load(FFileName, Error)) {
        FReadFailed = true;
        qWarning("Settings could not be read from %s: %s", qPrintable(FFileName),
                 qPrintable(Error));
    }
    FReadFailed = FReadFailed || FMemIniFile->Unreadable;
    SetRootKey(HKEY_CURRENT_USER);
}

TRegistryAPI::~TRegistryAPI() {
    // A failure Save already reported for these very changes is not reported a second time.
    if (!FChanges.empty())
        SaveChanges(FChanges.size() != FReportedChanges);
}

QString TRegistryAPI::FileName() const {
    return FFileName;
}

void TRegistryAPI::SetRootKey(quint32 Value) {
    static const char* const Names[] = {
        "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    FRootKeyINI = Value;
    if (Value >= HKEY_CLASSES_ROOT && Value <= HKEY_DYN_DATA)
        FRootKeyINIStr = QString::fromLatin1(Names[Value - HKEY_CLASSES_ROOT]);
}

QString TRegistryAPI::AbsoluteKey(const QString& Key) const {
    QString Path = OneDataLine(Key);
    if (!Path.startsWith(u'\\'))
        Path = FPathINIStr + u'\\' + Path;
    if (Path.endsWith(u'\\'))
        Path.chop(1);
    return Path;
}

bool TRegistryAPI::HasDirectChild(const QString& Name) const {
    return std::any_of(FMemIniFile->Sections.begin(), FMemIniFile->Sections.end(),
                       [&](const auto& S) { return IsDirectChild(S.Name, Name); });
}

bool TRegistryAPI::OpenKey(const QString& Key, bool CanCreate) {
    const QString Path = AbsoluteKey(Key);
    const QString Name = FRootKeyINIStr + Path;
    bool Result = true;
    if (CanCreate) {
        // The registry makes a key when it is opened with create; the settings file gives it a
        // section with its first value.
        if (!FUseFile && !Path.isEmpty() && !FMemIniFile->HasTree(Name)) {
            FMemIniFile->Make(Name);
            FChanges.push_back({TChange::MakeSection, Name, {}, {}});
        }
    } else if (FUseFile) {
        Result = FMemIniFile->Find(Name) || HasDirectChild(Name);
    } else {
        Result = KeyExists(Path);
    }
    if (Result)
        FPathINIStr = Path;
    return Result;
}

void TRegistryAPI::CloseKey() {
    FPathINIStr.clear();
}

bool TRegistryAPI::KeyExists(const QString& Key) {
    const QString Path = AbsoluteKey(Key);
    const QString Name = FRootKeyINIStr + Path;
    if (FUseFile)
        return FMemIniFile->Find(Name) != nullptr;
    return Path.isEmpty() || FMemIniFile->HasTree(Name);
}

bool TRegistryAPI::DeleteKey(const QString& Key) {
    const QString Path = AbsoluteKey(Key);
    const QString Name = FRootKeyINIStr + Path;
    if (FUseFile) {
        if (FMemIniFile->Erase(Name))
            FChanges.push_back({TChange::EraseSection, Name, {}, {}});
        return true;
    }
    // The root itself is no key that could be deleted.
    if (Path.isEmpty() || !FMemIniFile->EraseTree(Name))
        return false;
    FChanges.push_back({TChange::EraseTree, Name, {}, {}});
    return true;
}

bool TRegistryAPI::ValueExists(const QString& Name) {
    QString Value;
    return FMemIniFile->Read(Section(), StoredName(Name), Value);
}

bool TRegistryAPI::DeleteValue(const QString& Name) {
    if (FUseFile) {
        Write(Name, QString());
        return true;
    }
    const QString S = Section();
    const QString N = StoredName(Name);
    if (!FMemIniFile->Remove(S, N))
        return false;
    FChanges.push_back({TChange::RemoveValue, S, N, {}});
    return true;
}

QString TRegistryAPI::ReadString(const QString& Name) {
    QString Value;
    FMemIniFile->Read(Section(), StoredName(Name), Value);
    return Value;
}

int TRegistryAPI::ReadInteger(const QString& Name) {
    int Value = 0;
    if (!StoreTextToInt(ReadString(Name), Value))
        return 0;
    return Value;
}

bool TRegistryAPI::ReadBool(const QString& Name) {
    return ReadInteger(Name) != 0;
}

QDateTime TRegistryAPI::ReadDate(const QString& Name) {
    QDateTime Value;
    if (!StoreTextToDateTime(ReadString(Name), Value))
        return QDateTime();
    return Value;
}

void TRegistryAPI::Write(const QString& Name, const QString& Value) {
    const QString S = Section();
    const QString N = StoredName(Name);
    const QString V = OneDataLine(Value);
    if (FMemIniFile->Write(S, N, V))
        FChanges.push_back({TChange::SetValue, S, N, V});
}

void TRegistryAPI::WriteString(const QString& Name, const QString& Value) {
    Write(Name, Value);
}

void TRegistryAPI::WriteInteger(const QString& Name, int Value) {
    Write(Name, QString::number(Value));
}

void TRegistryAPI::WriteBool(const QString& Name, bool Value) {
    Write(Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegistryAPI::WriteDate(const QString& Name, const QDateTime& Value) {
    Write(Name, DateTimeToStoreText(Value));
}

void TRegistryAPI::GetValueNames(QStringList& Strings) {
    Strings.clear();
    const auto* S = FMemIniFile->Find(Section());
    if (!S)
        return;
    for (const QString& Line : S->Lines) {
        QStringView N;
        if (LineName(Line, N))
            Strings.append(NameOfStored(N));
    }
}

void TRegistryAPI::GetKeyNames(QStringList& Strings) {
    Strings.clear();
    const QString Parent = Section();
    if (FUseFile) {
        QString Last;
        for (const auto& S : FMemIniFile->Sections)
            if (IsDirectChild(S.Name, Parent, &Last))
                Strings.append(Last);
        return;
    }
    // A sub-key exists also through the sections of its own sub-keys; each is named once.
    QSet<QString> Seen;
    for (const auto& S : FMemIniFile->Sections) {
        const QStringView Rest = PathBelow(S.Name, Parent);
        if (Rest.isNull())
            continue;
        const QStringView Child = Rest.left(Rest.indexOf(u'\\'));
        if (!Child.isEmpty() && !Seen.contains(Child.toString().toCaseFolded())) {
            Seen.insert(Child.toString().toCaseFolded());
            Strings.append(Child.toString());
        }
    }
}

TRegDataType TRegistryAPI::GetDataType(const QString&) {
    return rdString;
}

bool TRegistryAPI::Save() {
    return SaveChanges(true);
}

bool TRegistryAPI::SaveChanges(bool Report) {
    FErrorText.clear();
    if (FChanges.empty())
        return true;
    const auto Fail = [&] {
        if (Report) {
            ReportWriteError(FFileName, FErrorText);
            FReportedChanges = FChanges.size();
        }
        return false;
    };

    // Start from the file as it is now, so that what other stores wrote since this one read it
    // survives, and put this store's changes over it in the order they were made.
    TSettingsIniFile Merged;
    Merged.Form = FMemIniFile->Form;
    if (!Merged.Load(FFileName, FErrorText))
        return Fail();
    if (Merged.Unreadable && !KeepUnreadableCopy(FFileName, FErrorText))
        return Fail();
    // Settings are written again while the program runs: changes that leave the file as it is
    // cost no write (and no flush to the disk).
    const bool Existed = !Merged.Unreadable && QFileInfo::exists(FFileName);
    const QByteArray Before = Existed ? Merged.Compose() : QByteArray();
    for (const TChange& C : FChanges) {
        switch (C.Kind) {
        case TChange::SetValue:
            Merged.Write(C.Section, C.Name, C.Value);
            break;
        case TChange::RemoveValue:
            Merged.Remove(C.Section, C.Name);
            break;
        case TChange::EraseSection:
            Merged.Erase(C.Section);
            break;
        case TChange::EraseTree:
            Merged.EraseTree(C.Section);
            break;
        case TChange::MakeSection:
            Merged.Make(C.Section);
            break;
        }
    }

    if (!FUseFile) {
        // The per-user store's folder is ours to make, private like the file.
        const QString Folder = QFileInfo(FFileName).absolutePath();
        if (!QFileInfo::exists(Folder) && QDir().mkpath(Folder))
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    const QByteArray After = Merged.Compose();
    if (!(Existed && After == Before) && !WriteFileAtomic(FFileName, After, true, FErrorText))
        return Fail();
    *FMemIniFile = std::move(Merged);
    FChanges.clear();
    FReportedChanges = 0;
    return true;
}

void SetEditorExportMode() {
    ForceSettingsFile = true;
    TRegistryAPI Store(true);
    if (Store.OpenKey(ExportKey, true))
        Store.WriteBool(ExportValue, true);
}

bool TakeEditorExportMode() {
    TRegistryAPI Store(true);
    if (!Store.OpenKey(ExportKey, false) || !Store.ValueExists(ExportValue))
        return false;
    const bool Result = Store.ReadBool(ExportValue);
    Store.DeleteValue(ExportValue);
    return Result;
}

void FinalizeSettingsStore() {
    if (!NoSettingsFile)
        return;
    const QString FileName = SettingsFilePath();
    if (QFile::exists(FileName))
        QFile::remove(FileName);
}
