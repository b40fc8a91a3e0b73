#pragma once
// Text encodings and text files: deciding which encoding a file is in, decoding it to QString
// without losing a byte, writing text back with an encoding and its preamble, line-break
// conversion for saving, the document encoding index (0 ANSI, 1 UTF-8 with BOM, 2 UTF-8
// without BOM, 3 UTF-16 LE), and the program's one file reader and one file writer.
//
// Detection, in this order: a byte-order mark (when the rest is valid in its encoding), UTF-16
// without a mark (only on strong evidence: even size, one byte of nearly every pair zero), valid
// UTF-8 (pure ASCII included) as UTF-8 without BOM, else the legacy code page. A "<meta" charset
// of a small HTML file names a legacy page for a pure-ASCII file or one that is not UTF-8; it
// never turns bytes into UTF-16.
//
// "ANSI" is the legacy code page of the program, windows-1252 unless SetAnsiCodePage chose
// another. Legacy code pages are converted through iconv; single-byte pages run from tables.
//
// No decoding done by detection loses anything: every decoding is proven to give the same bytes
// back (single-byte pages by construction of their tables, the others by encoding the text
// again and comparing). Where the page asked for cannot keep a file's bytes, the file is read in
// a page that can and the result says so.
//
// Everything here may run on worker threads; the encoding objects are immutable.

#include "foundation/programerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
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
    // Decodes Bytes; Lossy is set to true when encoding the text again would not give the same
    // bytes (some had no character of their own and were replaced by U+FFFD, or a page maps two
    // forms to one character), to false otherwise.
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

// UTF-16 written without byte-order mark, little-endian unless constructed otherwise.
class TNoBOMUnicode : public TUnicodeEncoding {
public:
    explicit TNoBOMUnicode(bool BigEndian = false) : TUnicodeEncoding(BigEndian) {}
    QByteArray GetPreamble() const override { return QByteArray(); }
};

// A legacy code page converted through iconv. Single-byte pages run from a table built once;
// a byte the page does not define (or one that shares its character with another byte) decodes
// to U+0080..U+009F (for 80-9F, as the usual Western pages do) or to U+F700 + byte, and is
// written back as that byte, so nothing is lost. Multi-byte and stateful pages go through iconv
// and prove a decoding lossless by encoding it again.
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

// Raised instead when the file is larger than the load limit; the caller may ask the user and
// read it again with a higher limit.
class EFileTooLarge : public ETextFileError {
public:
    EFileTooLarge(const QString& Message, qint64 Size) : ETextFileError(Message), FSize(Size) {}
    qint64 Size() const { return FSize; }

private:
    qint64 FSize;
};

// ---- the one file reader ----------------------------------------------------------------------

// What a reader found out about a file before reading it.
enum class TFileStatus {
    Regular,    // a regular file under the limit: it may be read
    Missing,    // no such file (or a folder on its path is missing)
    NotRegular, // a folder, named pipe, device or socket: never opened
    TooLarge,   // larger than the limit: refused before anything is allocated
    Unreadable, // it exists but cannot be read (permissions, I/O error)
};

// The load limit of every reader, 512 MiB unless changed: a setting, read by any thread.
constexpr qint64 DefaultMaxFileLoadSize = qint64(512) << 20;
qint64 MaxFileLoadSize();
void SetMaxFileLoadSize(qint64 Bytes);

// Looks at FileName without opening it (symbolic links followed). Size receives the size of a
// regular file; Message, for anything but Regular, a sentence for the user naming the file and,
// for TooLarge, its size. Limit 0 means MaxFileLoadSize().
TFileStatus ProbeFile(const QString& FileName, qint64& Size, QString& Message, qint64 Limit = 0);

// Reads a whole regular file. Anything that is not a regular file is refused before it is opened
// (a named pipe would block the reader for ever), a file over the limit before any allocation.
// The status says what happened; Error receives the message for anything but Regular.
TFileStatus ReadRegularFile(const QString& FileName, QByteArray& Bytes, QString& Error,
                            qint64 Limit = 0);
// The same, throwing ETextFileError (EFileTooLarge for a file over the limit).
QByteArray ReadRegularFile(const QString& FileName, qint64 Limit = 0);

// "1.5 MB (1572864 bytes)": a size for messages.
QString FileSizeText(qint64 Bytes);

// ---- decoding with detection ------------------------------------------------------------------

// The result of a lossless decoding.
struct TDecodedText {
    QString Text;
    TEncodingPtr Encoding;   // the encoding to write the text back in
    bool Recognised = false; // a mark, UTF-8 with non-ASCII bytes or a meta charset chose it
    // The page asked for (or the configured legacy page) could not keep the bytes: the text was
    // read in Encoding, a page that keeps every byte, and Warning says so.
    bool Substituted = false;
    QString Warning;
};

// Detection looks for a "<meta" charset only in texts shorter than this many bytes.
inline constexpr qsizetype MetaCharsetLimit = 32000;

// Decodes Bytes by the detection rules (see the top of this file). CodePage names the legacy
// page for bytes that are not UTF-8 (0: ANSI; an unknown page falls back to ANSI). Encoding the
// result's text in its encoding (with its preamble) gives Bytes back, always. For any byte
// stream that should be read as a file would be (captured program output included).
TDecodedText DecodeBytesLossless(QByteArrayView Bytes, bool UseMetaCharset = true,
                                 int CodePage = 0);
// Decodes Bytes in Encoding (its own preamble skipped) without detection. When Encoding cannot
// keep the bytes, the result is in a page that can, with Substituted set.
TDecodedText DecodeBytesIn(QByteArrayView Bytes, const TEncodingPtr& Encoding);
// Reads a regular file (see ReadRegularFile) and decodes it with DecodeBytesLossless, or in
// Encoding when one is given. Throws ETextFileError.
TDecodedText ReadTextFile(const QString& FileName, const TEncodingPtr& Encoding = nullptr,
                          qint64 Limit = 0);

// The legacy code page behind TEncoding::ANSI() (windows-1252 until changed). A process-wide
// setting: call it at start-up, before any worker thread runs. False (and nothing changed) when
// iconv has no such code page, and for the Unicode forms (UTF-7, UTF-8, UTF-16, UTF-32), which
// are no legacy pages.
bool SetAnsiCodePage(int CodePage);
int AnsiCodePage();

// The shared encoding objects of the document codes 1 and 2 and UTF-16 LE and BE without mark.
TEncodingPtr MyUtf8Encoding();
TEncodingPtr NoBOMUtf8Encoding();
TEncodingPtr NoBOMUnicodeEncoding();
TEncodingPtr NoBOMBigEndianUnicodeEncoding();

// Document encoding index: 1 UTF-8 with BOM, 2 UTF-8 without BOM, 3 UTF-16 LE, anything else the
// ANSI code page. The result is shared.
TEncodingPtr EncodingFromCode(int Code);
// The index of an encoding: 0 for ANSI and single-byte pages, 1 UTF-8 with mark, 2 without,
// 3 UTF-16 LE; Default for no encoding and for everything else (UTF-16 BE, multi-byte pages).
int EncodingToCode(const TEncodingPtr& Encoding, int Default);

// The test for UTF-16 without a byte-order mark: an even number of bytes, one byte of at least
// half the pairs of the first 4 KB zero and the other byte of hardly any, no U+0000, U+FFFE,
// U+FFFF or broken surrogate pair there. BigEndian tells which byte order it found.
bool LooksLikeUtf16(QByteArrayView Bytes, bool& BigEndian);

// The UTF-8 test over adjacent byte pairs: at least one lead byte followed by a continuation
// byte, and no more malformed pairs than such good ones.
bool LooksLikeUtf8(QByteArrayView Bytes);

// DecodeBytesLossless with the result in three parts. Recognised tells whether a mark, UTF-8
// with non-ASCII bytes or the meta charset chose the encoding.
QString DecodeTextBytes(const QByteArray& Bytes, TEncodingPtr& Encoding, bool& Recognised,
                        bool UseMetaCharset = true, int CodePage = 0);
// Reads the whole device from position 0 and decodes it as DecodeTextBytes does.
QString DecodeTextStream(QIODevice& Stream, TEncodingPtr& Encoding, bool& Recognised,
                         bool UseMetaCharset = true, int CodePage = 0);
// Reads a whole regular file and decodes it; throws ETextFileError when it cannot be read.
QString DecodeTextFile(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                       bool UseMetaCharset = true, int CodePage = 0);
// DecodeTextFile with detection; any error gives empty text.
QString TryLoadTextFile(const QString& FileName);
// Reads a file. With Detect the encoding is detected and returned in Encoding and Recognised;
// without, the file is read in Encoding (a leading preamble equal to its own is skipped; no
// encoding means ANSI) and Recognised is left alone; when that encoding cannot keep the bytes,
// Encoding receives the page that was used instead. Throws ETextFileError.
QString LoadTextFileEncoded(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                            bool Detect);
// LoadTextFileEncoded without the Recognised flag.
QString LoadTextFile(const QString& FileName, TEncodingPtr& Encoding, bool Detect);
// Reads a file in Encoding, detecting it when none is given; any error gives empty text.
QString SafeLoadTextFile(const QString& FileName, const TEncodingPtr& Encoding = nullptr);

// The program's one file writer. Replaces the contents of FileName with Bytes so that the file
// stays what it was: a symbolic link is written at its target; an existing file keeps its mode,
// owner and group. Where a rename keeps all that, a temporary file in the same folder is written
// and renamed over the old one; where it would not (more than one hard link, an owner or group
// the program cannot give the new file, a folder it cannot write), the file is written in place
// after a safe copy of the old contents has been made under a name of its own (beside the
// file, else in SafeCopyFolder), so that a crash in the middle leaves either the whole file or
// that copy; the copy goes once the file is whole again. A save counts as done once the file is
// synced to disk, and after a rename its folder too. Anything that is not a regular file is
// refused. On any failure (a short write on a full disk or past the file size limit included)
// the old contents stay, Error receives the reason and the result is false. A Private file gets
// mode 0600.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Bytes, bool Private,
                     QString& Error);

// The moments of a save that a crash may fall between, in the order they come.
enum class TFileWriteStep {
    SafeCopyKept,   // in place: the old contents are on disk in the named safe copy
    WrittenInPlace, // in place: the new bytes lie over the old ones, not yet cut to their size
    Renamed,        // by rename: the new file has the name, its folder is not synced yet
};
using TFileWriteStepHook = std::function<void(TFileWriteStep Step, const QString& FileName)>;
// Called by the writer at each step with the name of the file written (a link's target): the
// tests stop a save there, as a crash would, and look at what is left on disk. Empty (nothing
// is called) unless a test sets one.
void SetFileWriteStepHook(TFileWriteStepHook Hook);

// Where the safe copy of an in-place save goes when the file's own folder takes no new file:
// a folder that outlives a power cut (the program gives its state folder). Until one is set,
// the private temporary folder.
void SetSafeCopyFolder(const QString& Folder);
QString SafeCopyFolder();

// Makes a write past the file size limit fail with an error instead of ending the process
// (SIGXFSZ ignored). The program calls it at start-up, the test programs in their main.
void IgnoreFileSizeSignal();

// Writes the encoding's preamble and Text to the file through WriteFileAtomic: on any failure
// the old file stays as it was and the result is false. A character the encoding cannot represent
// is a failure too (nothing is written). ErrorText, when given, receives the reason.
bool SaveTextToFile(const QString& Text, const QString& FileName, const TEncodingPtr& Encoding,
                    QString* ErrorText = nullptr);

// The characters of Text that Encoding has no form for, each once, in the order they first
// come (a surrogate pair is one character), at most Limit of them; empty when Encoding holds
// the whole text.
QList<char32_t> UnencodableCharacters(QStringView Text, const TEncoding& Encoding, int Limit = 8);
// A character for messages: "€ (U+20AC)".
QString CharacterDescription(char32_t Character);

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
