#include "foundation/datafiles_p.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

namespace {

// Files without a byte-order mark that are not UTF-8 come from the other platform's programs.
const char* const LegacyCodePage = "windows-1252";

QString DecodeWith(QStringDecoder&& Decoder, QByteArrayView Bytes) {
    return Decoder.decode(Bytes);
}

} // namespace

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
        if (CrLf)
            ++I;
        Start = I + 1;
    }
    if (Start < Len)
        Lines.append(Text.mid(Start));
    return Lines;
}

QString DecodeDataText(const QByteArray& Bytes, TDataTextForm& Form) {
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        Form.Kind = TDataTextForm::Utf8Bom;
        return DecodeWith(QStringDecoder(QStringConverter::Utf8), QByteArrayView(Bytes).sliced(3));
    }
    if (Bytes.startsWith("\xFF\xFE")) {
        Form.Kind = TDataTextForm::Utf16LE;
        return DecodeWith(QStringDecoder(QStringConverter::Utf16LE),
                          QByteArrayView(Bytes).sliced(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        Form.Kind = TDataTextForm::Utf16BE;
        return DecodeWith(QStringDecoder(QStringConverter::Utf16BE),
                          QByteArrayView(Bytes).sliced(2));
    }
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString Text = Utf8.decode(Bytes);
    if (!Utf8.hasError()) {
        Form.Kind = TDataTextForm::Utf8;
        return Text;
    }
    Form.Kind = TDataTextForm::Legacy;
    QStringDecoder Legacy(LegacyCodePage);
    if (!Legacy.isValid())
        return QString::fromLatin1(Bytes);
    return Legacy.decode(Bytes);
}

QByteArray EncodeDataText(const QString& Text, TDataTextForm& Form) {
    switch (Form.Kind) {
    case TDataTextForm::Utf8:
        return Text.toUtf8();
    case TDataTextForm::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TDataTextForm::Utf16LE: {
        QStringEncoder Enc(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(Enc.encode(Text));
    }
    case TDataTextForm::Utf16BE: {
        QStringEncoder Enc(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(Enc.encode(Text));
    }
    case TDataTextForm::Legacy: {
        QStringEncoder Enc(LegacyCodePage);
        if (Enc.isValid()) {
            QByteArray Bytes = Enc.encode(Text);
            if (!Enc.hasError())
                return Bytes;
        }
        // A character the code page has no byte for: UTF-8 keeps it, and reads back as UTF-8.
        Form.Kind = TDataTextForm::Utf8;
        return Text.toUtf8();
    }
    }
    return Text.toUtf8();
}

bool WriteFileAtomic(const QString& FileName, const QByteArray& Bytes, bool Private,
                     QString& Error) {
    QSaveFile File(FileName);
    // Unbuffered, so that a short write (disk full, size limit) shows in write's result: a
    // buffered QSaveFile would commit the truncated file.
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Error = File.errorString();
        return false;
    }
    if (Private && !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        Error = File.errorString();
        File.cancelWriting();
        return false;
    }
    errno = 0;
    if (File.write(Bytes) != Bytes.size()) {
        // The file engine reports a short write as success; errno holds why it stopped.
        Error = errno ? QString::fromLocal8Bit(strerror(errno)) : File.errorString();
        File.cancelWriting();
        return false;
    }
    if (!File.commit()) {
        Error = File.errorString();
        return false;
    }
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
        for (qsizetype I = Frac.size(); I < 3; ++I)
            Ms *= 10;
        Body = Body.left(Dot);
    }
    const auto Parts = Body.split(u':');
    if (Parts.size() < 2 || Parts.size() > 3)
        return false;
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
        N[0] = N[0] % 12 + Shift;
    }
    const QTime Time(N[0], N[1], N[2], Ms);
    if (!Time.isValid())
        return false;
    Value = Time;
    return true;
}

} // namespace

bool StoreTextToInt(const QString& Text, int& Value) {
    if (Text.isEmpty() || IsBlank(Text.front()) || IsBlank(Text.back()))
        return false;
    if (Text.size() >= 3 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
        const QStringView Digits = QStringView(Text).mid(2);
        if (Digits.size() > 8)
            return false;
        quint32 N = 0;
        for (QChar C : Digits) {
            const int D = QStringView(u"0123456789abcdef").indexOf(C.toLower());
            if (D < 0)
                return false;
            N = N * 16 + quint32(D);
        }
        Value = int(N);
        return true;
    }
    bool Ok = false;
    const int N = Text.toInt(&Ok, 10);
    if (!Ok)
        return false;
    Value = N;
    return true;
}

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
    return Value.toString(Value.msec() ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
}

QString DateTimeToStoreText(const QDateTime& Value) {
    return DateToStoreText(Value.date()) + u'T' + TimeToStoreText(Value.time());
}

bool StoreTextToDate(const QString& Text, QDate& Value) {
    QDateTime DateTime;
    if (!StoreTextToDateTime(Text, DateTime))
        return false;
    Value = DateTime.date();
    return true;
}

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
    qsizetype Split = T.indexOf(u'T');
    if (Split < 0)
        Split = T.indexOf(u' ');
    QDate Date;
    QTime Time(0, 0);
    if (!ParseDatePart(Split < 0 ? QStringView(T) : QStringView(T).left(Split), Date))
        return false;
    if (Split >= 0 && !ParseTimePart(QStringView(T).mid(Split + 1).trimmed(), Time))
        return false;
    Value = QDateTime(Date, Time);
    return true;
}
