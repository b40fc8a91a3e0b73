#pragma once
// Text encodings and text files: deciding which encoding a file is in (byte-order mark, a UTF-8
// test, the "charset=" of an HTML "<meta" element, else a legacy code page), decoding it to
// QString, writing text back with an encoding and its preamble, line-break conversion for saving,
// and the document encoding index (0 ANSI, 1 UTF-8 with BOM, 2 UTF-8 without BOM, 3 UTF-16 LE).
//
// "ANSI" is the legacy code page of the program, windows-1252 unless SetAnsiCodePage chose
// another. Legacy code pages are converted through iconv.
//
// No decoding done by detection loses anything: bytes that are not valid in the encoding the
// tests pointed at make the file fall back to the legacy code page, and the legacy code pages
// map every byte to a character that is written back as the same byte.
//
// Everything here may run on worker threads; the encoding objects are immutable.

#include "foundation/programerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stdexcept>

class QIODevice;

class TEncoding;
using TEncodingPtr = std::shared_ptr<const TEncoding>;

// A text encoding: bytes to UTF-16 text and back, with the preamble written before the text.
class TEncoding {
public:
    virtual ~TEncoding() = default;

    // Windows-style code-page number (65001 UTF-8, 1200 UTF-16 LE, 1252 windows-1252, ...).
    virtual int CodePage() const = 0;
    // A name for messages ("UTF-8", "windows-1251").
    virtual QString EncodingName() const = 0;
    // The bytes written before the text (byte-order mark); empty for most encodings.
    virtual QByteArray GetPreamble() const { return QByteArray(); }
    // True for the code pages with one byte per character.
    virtual bool IsSingleByte() const { return false; }
    // Decodes Bytes; Lossy is set to true when some bytes had no character of their own and were
    // replaced (U+FFFD), to false otherwise.
    virtual QString Decode(QByteArrayView Bytes, bool* Lossy = nullptr) const = 0;
    // Encodes Text without preamble; Ok is set to false when a character has no form in this
    // encoding (it is then written as "?").
    virtual QByteArray Encode(QStringView Text, bool* Ok = nullptr) const = 0;

    // The program's standard encodings; shared, never changed.
    static TEncodingPtr ANSI();             // the configured legacy code page
    static TEncodingPtr UTF8();             // UTF-8, preamble EF BB BF
    static TEncodingPtr Unicode();          // UTF-16 LE, preamble FF FE
    static TEncodingPtr BigEndianUnicode(); // UTF-16 BE, preamble FE FF
    // A new encoding for a code-page number; nullptr when it is unknown or iconv lacks it.
    static TEncodingPtr GetEncoding(int CodePage);
};

// UTF-8; invalid bytes decode to U+FFFD (and are reported as lossy).
class TUTF8Encoding : public TEncoding {
public:
    int CodePage() const override { return 65001; }
    QString EncodingName() const override { return QStringLiteral("UTF-8"); }
    QByteArray GetPreamble() const override;
    QString Decode(QByteArrayView Bytes, bool* Lossy = nullptr) const override;
    QByteArray Encode(QStringView Text, bool* Ok = nullptr) const override;
};

// UTF-8 written with its byte-order mark (document code 1).
class TMyUtf8 : public TUTF8Encoding {};

// UTF-8 written without byte-order mark (document code 2).
class TNoBOMUtf8 : public TUTF8Encoding {
public:
    QByteArray GetPreamble() const override { return QByteArray(); }
};

// UTF-16, little-endian unless constructed otherwise.
class TUnicodeEncoding : public TEncoding {
public:
    explicit TUnicodeEncoding(bool BigEndian = false) : FBigEndian(BigEndian) {}
    bool IsBigEndian() const { return FBigEndian; }
    int CodePage() const override { return FBigEndian ? 1201 : 1200; }
    QString EncodingName() const override;
    QByteArray GetPreamble() const override;
    QString Decode(QByteArrayView Bytes, bool* Lossy = nullptr) const override;
    QByteArray Encode(QStringView Text, bool* Ok = nullptr) const override;

private:
    bool FBigEndian;
};

// UTF-16 LE written without byte-order mark.
class TNoBOMUnicode : public TUnicodeEncoding {
public:
    QByteArray GetPreamble() const override { return QByteArray(); }
};

// A legacy code page converted through iconv. Single-byte pages run from a table built once;
// a byte the page does not define decodes to U+0080..U+009F (for 80-9F, as the usual Western
// pages do) or to U+F700 + byte, and is written back as that byte, so nothing is lost.
class TCodePageEncoding : public TEncoding {
public:
    // Throws std::runtime_error when iconv does not know IconvName.
    TCodePageEncoding(int CodePage, const QByteArray& IconvName);
    ~TCodePageEncoding() override;
    int CodePage() const override { return FCodePage; }
    QString EncodingName() const override;
    bool IsSingleByte() const override { return FSingleByte; }
    QString Decode(QByteArrayView Bytes, bool* Lossy = nullptr) const override;
    QByteArray Encode(QStringView Text, bool* Ok = nullptr) const override;

private:
    struct TTables;
    int FCodePage;
    QByteArray FIconvName;
    bool FSingleByte = false;
    std::unique_ptr<TTables> FTables; // single-byte pages only
};

// Raised by the file readers when a file cannot be opened or read.
class ETextFileError : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// The legacy code page behind TEncoding::ANSI() (windows-1252 until changed). A process-wide
// setting: call it at start-up, before any worker thread runs. False (and nothing changed) when
// iconv has no such code page.
bool SetAnsiCodePage(int CodePage);
int AnsiCodePage();

// The shared encoding objects of the document codes 1 and 2 and UTF-16 LE without mark.
TEncodingPtr MyUtf8Encoding();
TEncodingPtr NoBOMUtf8Encoding();
TEncodingPtr NoBOMUnicodeEncoding();

// Document encoding index: 1 UTF-8 with BOM, 2 UTF-8 without BOM, 3 UTF-16 LE, anything else the
// ANSI code page. The result is shared.
TEncodingPtr EncodingFromCode(int Code);
// The index of an encoding: 0 for ANSI and single-byte pages, 1 UTF-8 with mark, 2 without,
// 3 UTF-16 LE; Default for no encoding and for everything else (UTF-16 BE, multi-byte pages).
int EncodingToCode(const TEncodingPtr& Encoding, int Default);

// The UTF-8 test over adjacent byte pairs: at least one lead byte followed by a continuation
// byte, and no more malformed pairs than such good ones.
bool LooksLikeUtf8(QByteArrayView Bytes);

// Decodes Bytes by the detection rules: byte-order mark, UTF-8 test, else the fallback code page
// (ANSI for CodePage 0, which an unknown CodePage also falls back to), which a "<meta" charset of
// a file under 32000 bytes may replace when UseMetaCharset. Recognised tells whether a mark, the
// UTF-8 test or the meta charset chose the encoding.
QString DecodeTextBytes(const QByteArray& Bytes, TEncodingPtr& Encoding, bool& Recognised,
                        bool UseMetaCharset = true, int CodePage = 0);
// Reads the whole device from position 0 and decodes it as DecodeTextBytes does.
QString DecodeTextStream(QIODevice& Stream, TEncodingPtr& Encoding, bool& Recognised,
                         bool UseMetaCharset = true, int CodePage = 0);
// Reads a whole file and decodes it; throws ETextFileError when it cannot be read.
QString DecodeTextFile(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                       bool UseMetaCharset = true, int CodePage = 0);
// DecodeTextFile with detection; any error gives empty text.
QString TryLoadTextFile(const QString& FileName);
// Reads a file. With Detect the encoding is detected and returned in Encoding and Recognised;
// without, the file is read in Encoding (a leading preamble equal to its own is skipped; no
// encoding means ANSI) and Recognised is left alone. Throws ETextFileError.
QString LoadTextFileEncoded(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                            bool Detect);
// LoadTextFileEncoded without the Recognised flag.
QString LoadTextFile(const QString& FileName, TEncodingPtr& Encoding, bool Detect);
// Reads a file in Encoding, detecting it when none is given; any error gives empty text.
QString SafeLoadTextFile(const QString& FileName, const TEncodingPtr& Encoding = nullptr);

// Replaces FileName with Bytes through a temporary file in the same folder and a rename; on any
// failure (a short write on a full disk or past the file size limit included) the old file is
// left as it was, Error receives the reason and the result is false. A Private file gets mode
// 0600; otherwise an existing file keeps its permissions.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Bytes, bool Private,
                     QString& Error);

// Writes the encoding's preamble and Text to the file through WriteFileAtomic: on any failure
// the old file stays as it was and the result is false. A character the encoding cannot represent
// is a failure too (nothing is written). ErrorText, when given, receives the reason.
bool SaveTextToFile(const QString& Text, const QString& FileName, const TEncodingPtr& Encoding,
                    QString* ErrorText = nullptr);

// Removes one trailing CR LF.
QString StripTrailingLineBreak(const QString& Text);
// For saving: strips one trailing CR LF, then Mode 1 turns every CR LF into LF, Mode 2 into CR,
// any other Mode keeps CR LF (the "TextFormat" setting: 0 CR LF, 1 LF, 2 CR).
QString ConvertLineBreaks(const QString& Text, int Mode);
// Rewrites a file whose every line break is CR CR LF with CR LF, in its own encoding. True when
// the file was rewritten; false when it was left alone or could not be read or written.
bool FixDoubleCarriageReturns(const QString& FileName);

// Trimmed, lower-cased, and upper case after a blank or one of . - / \ , " ' ; : ( ) [ ] < > + =
// & ! * | % ~ @ ? LF CR and at the start.
QString CapitalizeWords(const QString& Text);
