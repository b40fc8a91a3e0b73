#include "foundation/registryapi.h"

#include "foundation/datafiles_p.h"
#include "foundation/sysprocs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtDebug>

QString SettingsFileFolder;
bool ForceSettingsFile = false;
bool NoSettingsFile = false;
QString RegistryFileName;
std::function<void(const QString& FileName, const QString& Error)> OnSettingsWriteError;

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

// S is a direct child of P: P, a backslash, then one more path part.
bool IsDirectChild(const QString& S, const QString& P, QString* Last = nullptr) {
    if (S.size() <= P.size() + 1 || S.at(P.size()) != u'\\')
        return false;
    if (!SameName(QStringView(S).left(P.size()), P))
        return false;
    const QStringView Rest = QStringView(S).mid(P.size() + 1);
    if (Rest.contains(u'\\'))
        return false;
    if (Last)
        *Last = Rest.toString();
    return true;
}

void ReportWriteError(const QString& FileName, const QString& Error) {
    if (OnSettingsWriteError)
        OnSettingsWriteError(FileName, Error);
    else
        qWarning("Settings could not be saved to %s: %s", qPrintable(FileName), qPrintable(Error));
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

    // True when the section was there.
    bool Erase(const QString& Section) {
        const auto It = Index.constFind(Section.toCaseFolded());
        if (It == Index.constEnd())
            return false;
        Sections.erase(Sections.begin() + *It);
        Index.clear();
        for (size_t I = 0; I < Sections.size(); ++I)
            Index.insert(Sections[I].Name.toCaseFolded(), int(I));
        return true;
    }

    std::vector<TSection> Sections;
    TDataTextForm Form;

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
    if (!FMemIniFile->Load(FFileName, Error))
        qWarning("Settings could not be read from %s: %s", qPrintable(FFileName),
                 qPrintable(Error));
    SetRootKey(HKEY_CURRENT_USER);
}

TRegistryAPI::~TRegistryAPI() {
    if (!FChanges.empty())
        Save();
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

bool TRegistryAPI::OpenKey(const QString& Key, bool CanCreate) {
    const QString Path = AbsoluteKey(Key);
    bool Result = CanCreate || KeyExists(Path);
    if (!Result) {
        const QString Name = FRootKeyINIStr + Path;
        for (const auto& S : FMemIniFile->Sections) {
            if (IsDirectChild(S.Name, Name)) {
                Result = true;
                break;
            }
        }
    }
    if (Result)
        FPathINIStr = Path;
    return Result;
}

void TRegistryAPI::CloseKey() {
    FPathINIStr.clear();
}

bool TRegistryAPI::KeyExists(const QString& Key) {
    return FMemIniFile->Find(FRootKeyINIStr + AbsoluteKey(Key)) != nullptr;
}

bool TRegistryAPI::DeleteKey(const QString& Key) {
    const QString Name = FRootKeyINIStr + AbsoluteKey(Key);
    if (FMemIniFile->Erase(Name))
        FChanges.push_back({true, Name, {}, {}});
    return true;
}

bool TRegistryAPI::ValueExists(const QString& Name) {
    QString Value;
    return FMemIniFile->Read(Section(), OneDataLine(Name), Value);
}

bool TRegistryAPI::DeleteValue(const QString& Name) {
    Write(Name, QString());
    return true;
}

QString TRegistryAPI::ReadString(const QString& Name) {
    QString Value;
    FMemIniFile->Read(Section(), OneDataLine(Name), Value);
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
    const QString N = OneDataLine(Name);
    const QString V = OneDataLine(Value);
    if (FMemIniFile->Write(S, N, V))
        FChanges.push_back({false, S, N, V});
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
            Strings.append(N.toString());
    }
}

void TRegistryAPI::GetKeyNames(QStringList& Strings) {
    Strings.clear();
    const QString Parent = Section();
    QString Last;
    for (const auto& S : FMemIniFile->Sections)
        if (IsDirectChild(S.Name, Parent, &Last))
            Strings.append(Last);
}

TRegDataType TRegistryAPI::GetDataType(const QString&) {
    return rdString;
}

bool TRegistryAPI::Save() {
    FErrorText.clear();
    if (FChanges.empty())
        return true;

    // Start from the file as it is now, so that what other stores wrote since this one read it
    // survives, and put this store's changes over it in the order they were made.
    TSettingsIniFile Merged;
    Merged.Form = FMemIniFile->Form;
    if (!Merged.Load(FFileName, FErrorText)) {
        ReportWriteError(FFileName, FErrorText);
        return false;
    }
    for (const TChange& C : FChanges) {
        if (C.Erase)
            Merged.Erase(C.Section);
        else
            Merged.Write(C.Section, C.Name, C.Value);
    }

    if (!FUseFile) {
        // The per-user store's folder is ours to make, private like the file.
        const QString Folder = QFileInfo(FFileName).absolutePath();
        if (!QFileInfo::exists(Folder) && QDir().mkpath(Folder))
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    if (!WriteFileAtomic(FFileName, Merged.Compose(), true, FErrorText)) {
        ReportWriteError(FFileName, FErrorText);
        return false;
    }
    *FMemIniFile = std::move(Merged);
    FChanges.clear();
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
