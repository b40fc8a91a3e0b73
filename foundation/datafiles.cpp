/*
 * Keeps data files of [section] headers and name=value lines in memory and writes them back as a
 * whole. Loading runs from ReadDataText through SplitDataLines to SetStrings, and UpdateFile goes
 * back through GetStrings and EncodeDataText; changes reach the disk only there. A TDataTextForm
 * carries the encoding and the line break between these steps, so a file normally keeps both. The
 * typed readers and writers convert with the store-text functions on top of ReadString and
 * WriteString, and a text that does not parse gives the caller's default.
 */
#include "foundation/datafiles.h"
#include "foundation/datafiles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

// Takes CR LF, CR and LF as breaks, even mixed in one text. The first one found goes into
// Form.LineBreak; a text without any leaves it unchanged. "a\r\n\r\nb" gives "a", "" and "b",
// while a break at the very end adds no empty line.
QStringList SplitDataLines(const QString& Text, TDataTextForm& Form) {
    QStringList Lines;
    bool BreakSeen = false;
    qsizetype Start = 0;
    const qsizetype Len = Text.size();
    for (qsizetype I = 0; I < Len; ++I) {
        const QChar C = Text.at(I);
        if (C != u'\r' && C != u'\n')
            continue;
        const bool CrLf = C == u'\r' && I + 1 < Len && Text.at(I + 1) == u'\n';
        if (!BreakSeen) {
            Form.LineBreak = CrLf ? QStringLiteral("\r\n") : QString(C);
            BreakSeen = true;
        }
        Lines.append(Text.mid(Start, I - Start));
        // Steps over the LF of a pair, which would otherwise count as a second break and add an
        // empty line.
        if (CrLf)
            ++I;
        Start = I + 1;
    }
    if (Start < Len)
        Lines.append(Text.mid(Start));
    return Lines;
}

// Makes a name or value fit on one line. A break left inside would split the entry when the file
// is read again, and its second half could pass for a key or a header.
QString OneDataLine(const QString& Text) {
    if (!Text.contains(u'\r') && !Text.contains(u'\n'))
        return Text;
    QString Result = Text;
    // The pair goes first, so "a\r\nb" becomes "a b" with one blank and not two.
    Result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Result.replace(u'\r', u' ');
    Result.replace(u'\n', u' ');
    return Result;
}

// With Form.Encoding set, the bytes are decoded that way and the encoding's own mark is skipped.
// With none set, the encoding is detected and stored in Form for the later write.
QString DecodeDataText(const QByteArray& Bytes, TDataTextForm& Form) {
    QString Text;
    if (Form.Encoding) {
        const QByteArray Mark = Form.Encoding->GetPreamble();
        const qsizetype Skip = !Mark.isEmpty() && Bytes.startsWith(Mark) ? Mark.size() : 0;
        Text = Form.Encoding->Decode(QByteArrayView(Bytes).sliced(Skip));
    } else {
        bool Recognised = false;
        Text = DecodeTextBytes(Bytes, Form.Encoding, Recognised, false);
        // Plain ASCII is as much UTF-8 as anything, and UTF-8 is what this system writes.
        if (!Recognised &&
            std::all_of(Bytes.begin(), Bytes.end(), [](char C) { return uchar(C) < 0x80; }))
            Form.Encoding = NoBOMUtf8Encoding();
    }
    // A mark the encoding does not carry itself (UTF-8 read as UTF-8 without mark) would make the
    // first line unreadable.
    if (Text.startsWith(QChar(0xFEFF)))
        Text.remove(0, 1);
    return Text;
}

// A missing file counts as success, with empty text and Form unchanged, so a new data file can
// start from nothing. On false, Text is empty and Error comes from ReadRegularFile.
bool ReadDataText(const QString& FileName, TDataTextForm& Form, QString& Text, QString& Error) {
    Text.clear();
    // A named pipe in the file's place would block the reader for ever: only regular files are
    // read. Half a file read as the whole one would be written back as the whole one.
    QByteArray Bytes;
    switch (ReadRegularFile(FileName, Bytes, Error)) {
    case TFileStatus::Regular:
        break;
    case TFileStatus::Missing:
        Error.clear();
        return true;
    default:
        return false;
    }
    Text = DecodeDataText(Bytes, Form);
    return true;
}

// With Strict, text that the encoding cannot hold returns false and leaves Bytes alone. Without
// it, Form.Encoding may be switched to UTF-8, and the caller has to take the new encoding over
// from Form.
bool EncodeDataText(const QString& Text, TDataTextForm& Form, QByteArray& Bytes, bool Strict) {
    if (!Form.Encoding)
        Form.Encoding = NoBOMUtf8Encoding();
    bool Ok = true;
    QByteArray Body = Form.Encoding->Encode(Text, &Ok);
    if (!Ok && Form.Encoding->CodePage() == 65001)
        Ok = true; // stray surrogates: UTF-8 has no better form for them
    if (!Ok) {
        if (Strict)
            return false;
        // A character the code page has no byte for: UTF-8 keeps it, and reads back as UTF-8.
        Form.Encoding = NoBOMUtf8Encoding();
        Body = Form.Encoding->Encode(Text);
    }
    // The mark is not part of the text in memory, because DecodeDataText removes it, so it is
    // added again here.
    Bytes = Form.Encoding->GetPreamble() + Body;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Typed values

namespace {

bool IsBlank(QChar C) {
    return C.isSpace();
}

// Day, month and year of a short date: "yyyy-MM-dd" (any of "-./" between), or a two-number
// order with a four-digit year last where the order is clear: a number above 12 is the day, and
// dotted dates are day first. "01/02/2024" could be either and is refused.
bool ParseDatePart(QStringView Text, QDate& Value) {
    // The first separator found must be used throughout: "2024-01/02" splits at "-" into two parts
    // and is refused.
    qsizetype SepPos = -1;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == u'-' || Text[I] == u'.' || Text[I] == u'/') {
            SepPos = I;
            break;
        }
    }
    if (SepPos < 0)
        return false;
    const QChar Sep = Text[SepPos];
    const auto Parts = Text.split(Sep);
    if (Parts.size() != 3)
        return false;
    int N[3];
    for (int I = 0; I < 3; ++I) {
        const QStringView P = Parts[I];
        // The length limit keeps toInt from overflowing, and the digit test below refuses the
        // signs and blanks that toInt would accept.
        if (P.isEmpty() || P.size() > 4)
            return false;
        for (QChar C : P)
            if (C < u'0' || C > u'9')
                return false;
        N[I] = P.toInt();
    }
    int Y, M, D;
    if (Parts[0].size() == 4 && Parts[1].size() <= 2 && Parts[2].size() <= 2) {
        Y = N[0];
        M = N[1];
        D = N[2];
    } else if (Parts[2].size() == 4 && Parts[0].size() <= 2 && Parts[1].size() <= 2) {
        Y = N[2];
        // "25/12/2024" has its day first because 25 is no month, "03.04.2024" is 3 April because
        // of the dots, and "05/05/2024" is the same either way. "12/25/2024" goes to the next
        // branch and has its month first.
        if (N[0] > 12 || Sep == u'.' || N[0] == N[1]) {
            D = N[0];
            M = N[1];
        } else if (N[1] > 12) {
            M = N[0];
            D = N[1];
        } else {
            return false;
        }
    } else {
        return false;
    }
    // QDate checks the calendar, so 30 February or month 14 is refused here and Value stays as it
    // was.
    const QDate Date(Y, M, D);
    if (!Date.isValid())
        return false;
    Value = Date;
    return true;
}

// "H:mm", "H:mm:ss", "H:mm:ss.zzz", each optionally followed by " AM" or " PM".
bool ParseTimePart(QStringView Text, QTime& Value) {
    int Shift = -1; // -1 no AM/PM, 0 AM, 12 PM
    QStringView Body = Text;
    // A blank third from the end can only introduce AM or PM: in "9:05 PM" it stands at index 4 of
    // 7 characters. Anything else after it makes the text invalid.
    if (Body.size() > 3 && Body[Body.size() - 3] == u' ') {
        const QStringView Mark = Body.right(2);
        if (Mark.compare(u"AM", Qt::CaseInsensitive) == 0)
            Shift = 0;
        else if (Mark.compare(u"PM", Qt::CaseInsensitive) == 0)
            Shift = 12;
        else
            return false;
        Body = Body.left(Body.size() - 3);
    }
    int Ms = 0;
    const qsizetype Dot = Body.indexOf(u'.');
    if (Dot >= 0) {
        const QStringView Frac = Body.mid(Dot + 1);
        if (Frac.isEmpty() || Frac.size() > 3)
            return false;
        for (QChar C : Frac)
            if (C < u'0' || C > u'9')
                return false;
        Ms = Frac.toInt();
        // The digits are a fraction, so missing places are filled up: ".5" is 500 ms and ".25" is
        // 250 ms.
        for (qsizetype I = Frac.size(); I < 3; ++I)
            Ms *= 10;
        Body = Body.left(Dot);
    }
    const auto Parts = Body.split(u':');
    if (Parts.size() < 2 || Parts.size() > 3)
        return false;
    // Seconds stay 0 when only hours and minutes are given.
    int N[3] = {0, 0, 0};
    for (qsizetype I = 0; I < Parts.size(); ++I) {
        const QStringView P = Parts[I];
        if (P.isEmpty() || P.size() > 2)
            return false;
        for (QChar C : P)
            if (C < u'0' || C > u'9')
                return false;
        N[I] = P.toInt();
    }
    if (Shift >= 0) {
        if (N[0] < 1 || N[0] > 12)
            return false;
        // The remainder turns 12 into 0 before the shift: 12 AM is hour 0, 12 PM is 12 and 3 PM is
        // 15.
        N[0] = N[0] % 12 + Shift;
    }
    const QTime Time(N[0], N[1], N[2], Ms);
    if (!Time.isValid())
        return false;
    Value = Time;
    return true;
}

} // namespace

// Accepts a decimal number or "0x" with up to eight hex digits. Blanks at the ends are refused
// here because toInt would skip them. Value changes only on success.
bool StoreTextToInt(const QString& Text, int& Value) {
    if (Text.isEmpty() || IsBlank(Text.front()) || IsBlank(Text.back()))
        return false;
    if (Text.size() >= 3 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
        const QStringView Digits = QStringView(Text).mid(2);
        // Eight hex digits fill 32 bits; a ninth would push the first one out of N.
        if (Digits.size() > 8)
            return false;
        quint32 N = 0;
        for (QChar C : Digits) {
            const int D = QStringView(u"0123456789abcdef").indexOf(C.toLower());
            if (D < 0)
                return false;
            N = N * 16 + quint32(D);
        }
        // The bits are taken over as they are, so "0xFFFFFFFF" gives -1.
        Value = int(N);
        return true;
    }
    bool Ok = false;
    // Base 10 is fixed, so a leading zero does not mean octal: "010" is 10.
    const int N = Text.toInt(&Ok, 10);
    if (!Ok)
        return false;
    Value = N;
    return true;
}

// Writes the fewest digits that read back as the same double, with a decimal point in every
// locale: 0.1 stays "0.1".
QString FloatToStoreText(double Value) {
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

bool StoreTextToFloat(const QString& Text, double& Value) {
    QString T = Text.trimmed();
    // Older files used the locale's decimal comma; it never wrote digit grouping.
    if (T.count(u',') == 1 && !T.contains(u'.'))
        T.replace(u',', u'.');
    bool Ok = false;
    const double N = T.toDouble(&Ok);
    if (!Ok)
        return false;
    Value = N;
    return true;
}

QString DateToStoreText(const QDate& Value) {
    return Value.toString(u"yyyy-MM-dd");
}

QString TimeToStoreText(const QTime& Value) {
    // Milliseconds are written only when there are some; ParseTimePart reads both forms.
    return Value.toString(Value.msec() ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
}

// No time zone is stored, and StoreTextToDateTime reads the text back as local time. An invalid
// date leaves nothing before the "T", so that text is refused when read.
QString DateTimeToStoreText(const QDateTime& Value) {
    return DateToStoreText(Value.date()) + u'T' + TimeToStoreText(Value.time());
}

// Parses the whole text as a date with an optional time, so a bad time after a good date is
// refused as well.
bool StoreTextToDate(const QString& Text, QDate& Value) {
    QDateTime DateTime;
    if (!StoreTextToDateTime(Text, DateTime))
        return false;
    Value = DateTime.date();
    return true;
}

// Takes a time alone or the time of a full date and time. A date without a time gives midnight.
bool StoreTextToTime(const QString& Text, QTime& Value) {
    const QString T = Text.trimmed();
    if (ParseTimePart(T, Value))
        return true;
    QDateTime DateTime;
    if (!StoreTextToDateTime(T, DateTime))
        return false;
    Value = DateTime.time();
    return true;
}

bool StoreTextToDateTime(const QString& Text, QDateTime& Value) {
    const QString T = Text.trimmed();
    // "T" is looked for before the blank. In "2024-05-06 9:05 PM" there is none, so the text
    // splits at its first blank and "9:05 PM" stays whole for ParseTimePart.
    qsizetype Split = T.indexOf(u'T');
    if (Split < 0)
        Split = T.indexOf(u' ');
    QDate Date;
    // Midnight is what a date without a time part gets.
    QTime Time(0, 0);
    if (!ParseDatePart(Split < 0 ? QStringView(T) : QStringView(T).left(Split), Date))
        return false;
    if (Split >= 0 && !ParseTimePart(QStringView(T).mid(Split + 1).trimmed(), Time))
        return false;
    Value = QDateTime(Date, Time);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TCustomDataFile

int TCustomDataFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    int Value = Default;
    if (!StoreTextToInt(ReadString(Section, Ident), Value))
        return Default;
    return Value;
}

void TCustomDataFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

// Works on numbers only: "0" is false and "2" is true, while a word such as "true" is no number
// and gives Default.
bool TCustomDataFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomDataFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QDate TCustomDataFile::ReadDate(const QString& Section, const QString& Name,
                                const QDate& Default) const {
    QDate Value;
    return StoreTextToDate(ReadString(Section, Name), Value) ? Value : Default;
}

QDateTime TCustomDataFile::ReadDateTime(const QString& Section, const QString& Name,
                                        const QDateTime& Default) const {
    QDateTime Value;
    return StoreTextToDateTime(ReadString(Section, Name), Value) ? Value : Default;
}

double TCustomDataFile::ReadFloat(const QString& Section, const QString& Name,
                                  double Default) const {
    double Value = Default;
    return StoreTextToFloat(ReadString(Section, Name), Value) ? Value : Default;
}

QTime TCustomDataFile::ReadTime(const QString& Section, const QString& Name,
                                const QTime& Default) const {
    QTime Value;
    return StoreTextToTime(ReadString(Section, Name), Value) ? Value : Default;
}

void TCustomDataFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value) {
    WriteString(Section, Name, DateToStoreText(Value));
}

void TCustomDataFile::WriteDateTime(const QString& Section, const QString& Name,
                                    const QDateTime& Value) {
    WriteString(Section, Name, DateTimeToStoreText(Value));
}

void TCustomDataFile::WriteFloat(const QString& Section, const QString& Name, double Value) {
    WriteString(Section, Name, FloatToStoreText(Value));
}

void TCustomDataFile::WriteTime(const QString& Section, const QString& Name, const QTime& Value) {
    WriteString(Section, Name, TimeToStoreText(Value));
}

// A section with a header but no lines counts as not existing.
bool TCustomDataFile::SectionExists(const QString& Section) const {
    QStringList Lines;
    ReadSectionValues(Section, Lines);
    return !Lines.isEmpty();
}

bool TCustomDataFile::ValueExists(const QString& Section, const QString& Ident) const {
    if (Ident.isEmpty()) {
        // Lines without "=" have an empty name as well, and ReadString finds none of those.
        QStringList Names;
        ReadSection(Section, Names);
        return Names.contains(QString());
    }
    // Two different defaults can only both come back as one value when the line is there; this
    // costs two lookups instead of a copy of every name of the section.
    return ReadString(Section, Ident, QStringLiteral("\x01")) ==
           ReadString(Section, Ident, QStringLiteral("\x02"));
}

// ---------------------------------------------------------------------------------------------
// TMemDataFile

namespace {

bool SameText(QStringView A, QStringView B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

} // namespace

TMemDataFile::TMemDataFile(const QString& FileName, TEncodingPtr Encoding)
    : TCustomDataFile(FileName), FEncoding(std::move(Encoding)) {
    // Throws ETextFileError when the file is there but cannot be read. A missing file just gives
    // an object without sections.
    LoadValues();
}

TMemDataFile::~TMemDataFile() = default;

// Replaces everything in memory with the file's content. When reading fails, it throws before
// SetStrings, so the sections stay as they were.
void TMemDataFile::LoadValues() {
    // Starts from the encoding given to the constructor and not from the one found last time, so
    // without a given encoding each load detects it afresh.
    FFileEncoding = FEncoding;
    FLineBreak = QStringLiteral("\n");
    TDataTextForm Form{FEncoding, FLineBreak};
    QString Text;
    QString Error;
    if (!ReadDataText(FFileName, Form, Text, Error))
        throw ETextFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(FFileName), Error));
    SetStrings(SplitDataLines(Text, Form));
    // Taken over only now, because ReadDataText fills in the encoding and SplitDataLines the line
    // break.
    FFileEncoding = Form.Encoding;
    FLineBreak = Form.LineBreak;
}

void TMemDataFile::Clear() {
    FSections.clear();
}

// The first section with a matching name wins, so a later one of the same name cannot be reached
// by name. The pointer holds only until sections are added or removed.
const TMemDataFile::TSection* TMemDataFile::Find(const QString& Name) const {
    for (const TSection& S : FSections)
        if (FCaseSensitiveSections ? S.Name == Name : SameText(S.Name, Name))
            return &S;
    return nullptr;
}

TMemDataFile::TSection* TMemDataFile::Find(const QString& Name) {
    return const_cast<TSection*>(std::as_const(*this).Find(Name));
}

// The reference holds only until the next section is added, which may move the others in memory.
TMemDataFile::TSection& TMemDataFile::FindOrAdd(const QString& Name) {
    if (TSection* S = Find(Name))
        return *S;
    FSections.emplace_back().Name = Name;
    return FSections.back();
}

void TMemDataFile::SetCaseSensitiveNames(bool Value) {
    FCaseSensitiveNames = Value;
    // The indexes are keyed the old way.
    for (const TSection& S : FSections)
        S.Indexed = false;
}

QString TMemDataFile::IndexKey(const QString& Name) const {
    return FCaseSensitiveNames ? Name : Name.toCaseFolded();
}

// Gives the position of the first line with this name, or -1. Lines without "=" have no name and
// are never found. The scan and the index must agree on both rules, since a section changes from
// one to the other at 64 lines.
int TMemDataFile::IndexOfName(const TSection& Section, const QString& Name) const {
    const QStringList& Lines = Section.Lines;
    // Short sections are searched line by line; a long one (a key per file of a project) gets
    // an index, so that filling or reading it is not quadratic.
    if (Lines.size() < 64) {
        for (qsizetype I = 0; I < Lines.size(); ++I) {
            ++Section.Scanned;
            const qsizetype Eq = Lines[I].indexOf(u'=');
            if (Eq < 0)
                continue;
            const QStringView Left = QStringView(Lines[I]).left(Eq);
            if (FCaseSensitiveNames ? Left == Name : SameText(Left, Name))
                return int(I);
        }
        return -1;
    }
    if (!Section.Indexed) {
        // Building the index looks at every line once, and LinesScanned reports that work too.
        Section.Scanned += Lines.size();
        Section.NameIndex.clear();
        for (qsizetype I = 0; I < Lines.size(); ++I) {
            const qsizetype Eq = Lines[I].indexOf(u'=');
            if (Eq < 0)
                continue;
            const QString Key = IndexKey(Lines[I].left(Eq));
            // Only the first line of a repeated name goes in, which is the one the scan above
            // would find.
            if (!Section.NameIndex.contains(Key))
                Section.NameIndex.insert(Key, int(I));
        }
        Section.Indexed = true;
    }
    return Section.NameIndex.value(IndexKey(Name), -1);
}

// Tells how many lines name lookups have looked at in this section; 0 when there is no such
// section.
qint64 TMemDataFile::LinesScanned(const QString& Section) const {
    const TSection* S = Find(Section);
    return S ? S->Scanned : 0;
}

QString TMemDataFile::ReadString(const QString& Section, const QString& Ident,
                                 const QString& Default) const {
    const TSection* S = Find(Section);
    if (!S)
        return Default;
    const int I = IndexOfName(*S, Ident);
    if (I < 0)
        return Default;
    const QString& Line = S->Lines[I];
    // Cut at the first "=", so the line "a=b=c" has the name "a" and the value "b=c".
    return Line.mid(Line.indexOf(u'=') + 1);
}

void TMemDataFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    TSection& S = FindOrAdd(OneDataLine(Section));
    const QString Name = OneDataLine(Ident);
    // Each part is flattened before joining, so the entry is sure to stay on one line.
    const QString Line = Name + u'=' + OneDataLine(Value);
    const int I = IndexOfName(S, Name);
    if (I >= 0) {
        S.Lines[I] = Line; // the same name, maybe spelt otherwise: the index holds
    } else {
        S.Lines.append(Line);
        // The index grows with the section. Dropping it instead would mean a rebuild at the next
        // lookup, and filling a long section would become quadratic again.
        if (S.Indexed)
            S.NameIndex.insert(IndexKey(Name), int(S.Lines.size()) - 1);
    }
}

// Stores a bare line without "=". A line that had this text as its name is replaced, and its value
// goes with it.
void TMemDataFile::WriteValue(const QString& Section, const QString& Ident) {
    TSection& S = FindOrAdd(OneDataLine(Section));
    const QString Line = OneDataLine(Ident);
    const int I = IndexOfName(S, Line);
    if (I >= 0) {
        S.Lines[I] = Line; // a line without "=": the name is gone
        S.Indexed = false;
    } else {
        S.Lines.append(Line);
    }
}

// Gives one entry for each line, empty where there is no "=", so the positions match those of
// ReadSectionValues.
void TMemDataFile::ReadSection(const QString& Section, QStringList& Strings) const {
    Strings.clear();
    if (const TSection* S = Find(Section)) {
        for (const QString& Line : S->Lines) {
            const qsizetype Eq = Line.indexOf(u'=');
            Strings.append(Eq < 0 ? QString() : Line.left(Eq));
        }
    }
}

void TMemDataFile::ReadSections(QStringList& Strings) const {
    Strings.clear();
    for (const TSection& S : FSections)
        Strings.append(S.Name);
}

void TMemDataFile::ReadSectionValues(const QString& Section, QStringList& Strings) const {
    Strings.clear();
    if (const TSection* S = Find(Section))
        Strings = S->Lines;
}

// Removes the first section of that name only. The distance of the pointer from the start of the
// array is its index.
void TMemDataFile::EraseSection(const QString& Section) {
    if (const TSection* S = Find(Section))
        FSections.erase(FSections.begin() + (S - FSections.data()));
}

void TMemDataFile::DeleteKey(const QString& Section, const QString& Ident) {
    if (TSection* S = Find(Section)) {
        const int I = IndexOfName(*S, Ident);
        if (I >= 0) {
            S->Lines.removeAt(I);
            // Later lines have moved up by one, and a second line of the same name may now be the
            // first, so the positions in the index no longer hold.
            S->Indexed = false;
        }
    }
}

void TMemDataFile::RenameSection(const QString& Section, const QString& NewName) {
    // A break in the new name would split the header over two lines in the file.
    if (TSection* S = Find(Section))
        S->Name = OneDataLine(NewName);
}

// Puts an empty line after each section. SetStrings skips those, so they do not pile up over
// repeated loads and writes.
void TMemDataFile::GetStrings(QStringList& List) const {
    List.clear();
    for (const TSection& S : FSections) {
        List.append(u'[' + S.Name + u']');
        List.append(S.Lines);
        List.append(QString());
    }
}

// Empty lines, lines starting with ";" and lines before the first header are not kept, so a later
// UpdateFile writes the file without them.
void TMemDataFile::SetStrings(const QStringList& List) {
    Clear();
    TSection* Current = nullptr;
    for (const QString& Line : List) {
        if (Line.isEmpty() || Line.startsWith(u';'))
            continue;
        // The size test keeps the two brackets distinct characters; "[]" is a section with an
        // empty name.
        if (Line.startsWith(u'[') && Line.endsWith(u']') && Line.size() >= 2) {
            // A repeated name makes a second section: nothing is merged.
            FSections.emplace_back().Name = Line.mid(1, Line.size() - 2);
            // Taken anew after each added section, because adding one may move the others.
            Current = &FSections.back();
        } else if (Current) {
            Current->Lines.append(Line);
        }
    }
}

// Without Reload the sections stay, and the next UpdateFile writes them under the new name. With
// it they are replaced by what the new file holds.
void TMemDataFile::Rename(const QString& FileName, bool Reload) {
    FFileName = FileName;
    if (Reload)
        LoadValues();
}

// Writes all sections with the line break found on loading, or LF when there was none. Throws
// ETextFileError when the text cannot be encoded or the file cannot be written.
void TMemDataFile::UpdateFile() {
    QStringList Lines;
    GetStrings(Lines);
    QString Text;
    for (const QString& Line : Lines)
        Text += Line + FLineBreak;
    // A file read without a given encoding may change to UTF-8 to keep every character; an
    // encoding the caller chose is kept, and text it cannot hold is an error.
    TDataTextForm Form{FFileEncoding, FLineBreak};
    QByteArray Bytes;
    // Encoding can fail only in strict mode, that is with FEncoding set, so the message below can
    // ask it for its name.
    if (!EncodeDataText(Text, Form, Bytes, FEncoding != nullptr))
        throw ETextFileError(
            QStringLiteral("Cannot write file \"%1\". The text does not fit the "
                           "encoding %2.")
                .arg(QDir::toNativeSeparators(FFileName), FEncoding->EncodingName()));
    // After a change to UTF-8, later updates go on with it until the file is loaded again.
    FFileEncoding = Form.Encoding;
    QString Error;
    if (!WriteFileAtomic(FFileName, Bytes, false, Error))
        throw ETextFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(FFileName), Error));
}

// ---------------------------------------------------------------------------------------------
// Module routines

void CreateDirPath(const QString& Dir) {
    QString Path = Dir;
    // One slash at the end is dropped, so "/" becomes empty and there is nothing to make.
    if (Path.endsWith(u'/'))
        Path.chop(1);
    if (Path.isEmpty())
        return;
    QDir().mkpath(Path);
}

// Returns the section's lines joined in Text and, when List is given, also one by one. Text always
// uses CR LF, whatever the file itself has. A missing file or section gives empty results, while
// an unreadable file throws from the constructor.
void ReadDataSectionText(const QString& FileName, const QString& Section, QStringList* List,
                         QString& Text) {
    QStringList Own;
    QStringList& Lines = List ? *List : Own;
    TMemDataFile File(FileName);
    File.ReadSectionValues(Section, Lines);
    Text.clear();
    for (const QString& Line : Lines)
        Text += Line + QStringLiteral("\r\n");
}
