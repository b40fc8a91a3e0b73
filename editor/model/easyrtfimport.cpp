/*
 * Reads Rich Text Format held as UTF-16 and reports it to a receiver as runs of text, paragraphs,
 * table rows and pictures. TEasyRtfParser cuts the text into tokens, and ReadText hands each to a
 * group action, the pending text or ProcessResWord. Character formatting lives in a stack with one
 * record for each open group, merged when text goes out; paragraph and table properties are kept
 * outside that stack. Text gathers in FPending and must be flushed before anything it should not
 * be affected by changes. ResetState has to run before each read.
 */
#include "editor/model/easyrtfimport.h"

#include <QBuffer>
#include <QImageReader>
#include <QScopedValueRollback>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// FindWord searches this list by halves, so it must stay sorted without regard to case. The
// position of a word is also its TEasyRtfWord value, so the enumeration has to follow the same
// order.
const char* const WordTexts[EasyRtfWordCount] = {
    "author",   "b",        "blue",     "brdrnone",   "brdrs",      "brdrw",      "cell",
    "cellx",    "cf",       "clbrdrb",  "clbrdrh",    "clbrdrl",    "clbrdrr",    "clbrdrt",
    "clbrdrv",  "clcbpat",  "clcfpat",  "clFitText",  "clftsWidth", "clNoWrap",   "clpaddb",
    "clpaddl",  "clpaddr",  "clpaddt",  "clwWidth",   "colortbl",   "deff",       "deflang",
    "endash",   "f",        "fcharset", "fi",         "field",      "fnil",       "fonttbl",
    "fprq",     "fs",       "green",    "highlight",  "i",          "intbl",      "li",
    "line",     "listtext", "lquote",   "nosupersub", "object",     "operator",   "par",
    "pard",     "pict",     "plain",    "pnf",        "pnlvlblt",   "pnlvlbody",  "pntext",
    "propname", "qc",       "qj",       "ql",         "qr",         "red",        "ri",
    "row",      "rquote",   "rtf",      "staticval",  "strike",     "stylesheet", "sub",
    "super",    "tab",      "title",    "trautofit",  "trbrdrb",    "trbrdrh",    "trbrdrl",
    "trbrdrr",  "trbrdrt",  "trbrdrv",  "trgaph",     "trleft",     "trowd",      "trpaddb",
    "trpaddl",  "trpaddr",  "trpaddt",  "trqc",       "trql",       "trqr",       "trrh",
    "u",        "ul",       "ulnone",   "v",
};

// Sorted and matched to TEasyRtfPictureWord in the same way; ReadPicture looks its words up here,
// not in the list above.
const char* const PictureWordTexts[EasyRtfPictureWordCount] = {
    "dibitmap",  "emfblip", "jpegblip",   "macpict", "pich",    "picscaled", "picscalex",
    "picscaley", "picw",    "pmmetafile", "pngblip", "wbitmap", "wmetafile",
};

// Returns the position of Word, or -1 when it is not listed. Case is ignored, so \PAR is found as
// \par.
int FindWord(const char* const* Words, int Count, QStringView Word) {
    int index = 0;
    const bool found = EasyBinarySearch(
        Count, true,
        [&](int I) { return QLatin1StringView(Words[I]).compare(Word, Qt::CaseInsensitive); },
        index);
    return found ? index : -1;
}

// Limits the value while it is still 64 bits wide, so that the narrowing cannot overflow as long
// as both bounds fit an int.
int ClampInt(qint64 V, qint64 Lo, qint64 Hi) {
    return int(std::clamp(V, Lo, Hi));
}

// One setting for all importers. It affects EasyRtfBulletIndent; EasyRtfTwipsToPixels works with a
// fixed 96.
int PixelsPerInch = 96;

bool IsLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

// The tokenizer also uses this as a test: -1 means the character is no hexadecimal digit.
int HexValue(QChar C) {
    if (C >= u'0' && C <= u'9')
        return C.unicode() - u'0';
    if (C >= u'a' && C <= u'f')
        return C.unicode() - u'a' + 10;
    if (C >= u'A' && C <= u'F')
        return C.unicode() - u'A' + 10;
    return -1;
}

// The text of a run with the escaped backslashes and braces unescaped.
QString Unescape(QStringView S) {
    if (!S.contains(u'\\'))
        return S.toString();
    QString result;
    result.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        // Stepping over the backslash here lets the character after it be copied unseen, so in an
        // escaped backslash the second one does not begin another escape. A backslash at the very
        // end is kept.
        if (S[i] == u'\\' && i + 1 < S.size() &&
            (S[i + 1] == u'\\' || S[i + 1] == u'{' || S[i + 1] == u'}'))
            ++i;
        result += S[i];
    }
    return result;
}

// Two hexadecimal digits per byte, nothing else; an empty array when the text is not that.
QByteArray DecodeHex(const QString& Hex) {
    if (Hex.size() % 2 != 0)
        return {};
    QByteArray result(Hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < result.size(); ++i) {
        // The digit pair "4D" gives 4 * 16 + 13 = 77. One character that is no digit, a space
        // included, rejects the whole text, so the caller must strip line ends and blanks first.
        const int hi = HexValue(Hex[2 * i]);
        const int lo = HexValue(Hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        result[i] = char(hi * 16 + lo);
    }
    return result;
}

// Appends the four bytes lowest first whatever the machine's own order, as the bitmap and metafile
// headers need.
void PutLE32(QByteArray& B, quint32 V) {
    char buf[4];
    qToLittleEndian(V, buf);
    B.append(buf, 4);
}

void PutLE16(QByteArray& B, quint16 V) {
    char buf[2];
    qToLittleEndian(V, buf);
    B.append(buf, 2);
}

} // namespace

// The value indexes the array without a check, so it must be a real enumerator, not the -1 that
// EasyRtfWordCode returns for an unknown word.
QLatin1StringView EasyRtfWordText(TEasyRtfWord Word) {
    return QLatin1StringView(WordTexts[Word]);
}

QLatin1StringView EasyRtfPictureWordText(TEasyRtfPictureWord Word) {
    return QLatin1StringView(PictureWordTexts[Word]);
}

int EasyRtfWordCode(QStringView Word) {
    return FindWord(WordTexts, EasyRtfWordCount, Word);
}

int EasyRtfPictureWordCode(QStringView Word) {
    return FindWord(PictureWordTexts, EasyRtfPictureWordCount, Word);
}

// The inverse of the exporter's EasyPixelsToTwips, rounded after each step: 1440 twips give 254
// and then 96 pixels.
int EasyRtfTwipsToPixels(qint64 Twips) {
    // Beyond a few metres of text the value means nothing; keep it far from overflowing.
    const qint64 t = std::clamp<qint64>(Twips, -(qint64(1) << 40), qint64(1) << 40);
    return ClampInt(EasyMulDivRound(EasyMulDivRound(t, 100, 567), 96, 254), -1000000, 1000000);
}

int EasyRtfBulletIndent() {
    // Gives 50 pixels at 96 dots per inch and 75 at 144; the division cuts off fractions.
    return 50 * PixelsPerInch / 96;
}

void SetEasyRtfPixelsPerInch(int Value) {
    // The limits keep the bullet indent between 12 and 625 pixels.
    PixelsPerInch = std::clamp(Value, 24, 1200);
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyImporter

bool TCustomEasyImporter::IsValidStream(QIODevice& Stream) {
    Q_UNUSED(Stream);
    return false;
}

// Takes the same road as a stream by laying the text out as little-endian UTF-16, the form
// ParseStream reads. Empty text returns early: the receiver hears nothing and earlier state stays
// as it was.
void TCustomEasyImporter::ParseString(const QString& S) {
    if (S.isEmpty())
        return;
    QByteArray bytes(S.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(S.utf16(), S.size(), bytes.data());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ParseStream(buffer);
}

// The pointers lead to objects the importer goes on changing, or to a local one in ReadPicture. A
// receiver must copy what it wants to keep beyond the call.
void TCustomEasyImporter::DoParseText(const QString& S,
                                      const TCustomEasyEditorAttributes* Attributes,
                                      const TCustomEasyParagraph* Paragraph,
                                      const TCustomEasyEditorObject* AObject) {
    if (FOnParseText)
        FOnParseText(this, S, Attributes, Paragraph, AObject);
}

void TCustomEasyImporter::DoProgress(int Pos, int Size) {
    if (FOnProgress)
        FOnProgress(this, Pos, Size);
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyImporterEx

TCustomEasyImporterEx::TCustomEasyImporterEx(const TEasyFont* AFont) {
    // ResetState makes the attributes, paragraph and table.
    if (AFont)
        FDefaultFont = *AFont;
    // Must come after the font is taken over, since the base attributes are built from
    // FDefaultFont.
    ResetState();
}

TCustomEasyImporterEx::~TCustomEasyImporterEx() = default;

// Puts everything back to the start of a document. FStack and FMerged run in parallel and keep one
// entry even outside all groups, so their last element can be used without a check; FDepth counts
// the open groups above that entry.
void TCustomEasyImporterEx::ResetState() {
    FBase = TMerged();
    FBase.Name = FDefaultFont.Name;
    FBase.Charset = FDefaultFont.Charset;
    FBase.Size = FDefaultFont.Size;
    FStack.assign(1, TEasyRtfRecord());
    FMerged.assign(1, FBase);
    FTopDirty = false;
    FDepth = 0;
    FAttribute = std::make_unique<TCustomEasyEditorAttributes>();
    FAttribute->Assign(FDefaultFont);
    FParagraph = std::make_unique<TCustomEasyParagraph>();
    FTable = std::make_unique<TCustomEasyTable>();
    FInTableRow = false;
    FCellFrame = false;
    FCellIndex = 0;
    FCurCell = 0;
    FCellX = 0;
    FFrames = {};
    FCellFrames = {};
    FLastFrame = tfAbove;
    FLastCellFrame = tfAbove;
}

TEasyRtfRecord& TCustomEasyImporterEx::Top() {
    FTopDirty = true;
    return FStack.back();
}

// Lays one group's record over the merged values of the groups around it. What the record did not
// set is known by an empty name, a negative size, EasyNoColor or a flag that is off, and is
// inherited. Given collects which attributes the text itself named.
TCustomEasyImporterEx::TMerged TCustomEasyImporterEx::Apply(const TMerged& Outer,
                                                            const TEasyRtfRecord& Record) {
    TMerged m = Outer;
    if (!Record.FFontName.isEmpty()) {
        m.Name = Record.FFontName;
        m.Charset = Record.FFontCharSet;
        m.Given.Include(caFace);
        m.Given.Include(caCharSet);
    }
    if (Record.FFontSize >= 0) {
        m.Size = Record.FFontSize;
        m.Given.Include(caSize);
    }
    if (Record.FFontColor != EasyNoColor) {
        m.Color = Record.FFontColor;
        m.Given.Include(caColor);
    }
    if (Record.FStyleValid) {
        // Switching a style always leaves its bit in one of the two masks, so both being empty
        // comes from \plain and clears all styles. Otherwise, with bold outside, \i gives bold
        // italic and \b0 takes the bold away.
        if (Record.FFontStyle == 0 && Record.FExcludeStyle == 0)
            m.Style = 0;
        else
            m.Style = TEasyFontStyles((m.Style | Record.FFontStyle) & ~Record.FExcludeStyle);
        m.Given.Include(caStyle);
    }
    // The flag is needed because EasyNoColor is a meaningful value here: it removes a background
    // that an outer group has set.
    if (Record.FColorValid) {
        m.BkColor = Record.FColor;
        m.Given.Include(caBkColor);
    }
    if (Record.FScriptStyleValid) {
        m.ScriptStyle = Record.FScriptStyle;
        m.Given.Include(caScriptStyle);
    }
    if (!Record.FUrl.isEmpty()) {
        m.Url = Record.FUrl;
        m.Given.Include(caUrl);
    }
    return m;
}

void TCustomEasyImporterEx::PushGroup() {
    ++FDepth;
    // Deeper groups are counted but get no record, which bounds the memory a text of many braces
    // can take. The words in them act on the deepest record kept.
    if (FDepth > MaxGroupDepth)
        return;
    MergeAttributes(); // the new record starts from its parent's merged values
    TEasyRtfRecord record;
    record.FUnicodeSkip = FStack.back().FUnicodeSkip; // \uc is inherited by inner groups
    FStack.push_back(record);
    // The new record is empty, so its merged values equal the parent's and nothing needs merging
    // until Top is used.
    FMerged.push_back(FMerged.back());
}

void TCustomEasyImporterEx::PopGroup() {
    // A closing brace too many is ignored, so the base record is never removed.
    if (FDepth == 0)
        return;
    // Groups that PushGroup merely counted have nothing to remove; just the depth goes down.
    if (FDepth <= MaxGroupDepth) {
        FStack.pop_back();
        FMerged.pop_back();
        FTopDirty = false; // the records below the top never change while it is open
    }
    --FDepth;
}

// Recomputes the innermost merged entry if a word has changed its record, using the entry below it
// or FBase at the outermost level.
void TCustomEasyImporterEx::MergeAttributes() {
    if (FTopDirty) {
        const size_t n = FStack.size();
        FMerged.back() = Apply(n > 1 ? FMerged[n - 2] : FBase, FStack.back());
        FTopDirty = false;
    }
    const TMerged& m = FMerged.back();
    // Copied even when nothing was stale: after PopGroup the merged entry is up to date, but
    // FAttribute may still hold the values of the group just closed.
    TCustomEasyEditorAttributes& a = *FAttribute;
    a.SetName(m.Name);
    a.SetCharset(m.Charset);
    a.SetSize(m.Size);
    a.SetColor(m.Color);
    a.SetBkColor(m.BkColor);
    a.SetStyle(m.Style);
    a.SetScriptStyle(m.ScriptStyle);
    a.SetUrl(m.Url);
    a.SetGivenAttributes(m.Given);
}

// ---------------------------------------------------------------------------------------------
// TEasyRtfParser

void TEasyRtfParser::Reset(const QString& Text) {
    FText = Text;
    FPos = 0;
    FLine = 0;
    FTokensRead = 0;
    FLineCount = 1;
    for (qsizetype i = 0; i < FText.size(); ++i) {
        const QChar c = FText[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= FText.size() || FText[i + 1] != u'\n')))
            ++FLineCount;
    }
}

// Raw line breaks carry no meaning in RTF and are dropped between tokens. In a \r\n pair the \n
// does the counting, so the pair advances FLine by one.
void TEasyRtfParser::SkipLineBreaks() {
    while (FPos < FText.size()) {
        const QChar c = FText[FPos];
        if (c == u'\n') {
            ++FLine;
        } else if (c == u'\r') {
            if (FPos + 1 >= FText.size() || FText[FPos + 1] != u'\n')
                ++FLine;
        } else {
            break;
        }
        ++FPos;
    }
}

// Looks past trailing line breaks without moving FPos, so a text with nothing else left counts as
// finished.
bool TEasyRtfParser::EndOfSource() const {
    qsizetype p = FPos;
    while (p < FText.size() && (FText[p] == u'\r' || FText[p] == u'\n'))
        ++p;
    return p >= FText.size();
}

void TEasyRtfParser::SkipChars(qint64 Count) {
    if (Count <= 0)
        return;
    // The count comes from the text and may be far too large; taking no more than what is left
    // keeps FPos within the text.
    const qint64 n = std::min<qint64>(Count, FText.size() - FPos);
    for (qint64 i = 0; i < n; ++i)
        if (FText[FPos + i] == u'\n')
            ++FLine;
    FPos += n;
}

// Returns the next brace, control word or run of text, and a token of kind rtNone at the end.
// "{\b1 Hi}" comes out as "{", "\b1 ", "Hi" and "}". Each branch moves FPos forward by at least
// one character, so a loop over the tokens ends.
TEasyRtfToken TEasyRtfParser::NextToken() {
    SkipLineBreaks();
    TEasyRtfToken tok;
    tok.Line = FLine;
    const qsizetype size = FText.size();
    if (FPos >= size)
        return tok;
    ++FTokensRead;
    const qsizetype start = FPos;
    const QChar c = FText[FPos];
    auto isBreak = [](QChar Ch) { return Ch == u'\r' || Ch == u'\n'; };
    // A bar is a text token of its own, and a run of text stops in front of it.
    if (c == u'{' || c == u'}' || c == u'|') {
        ++FPos;
        tok.Kind = c == u'{' ? rtGroupStart : c == u'}' ? rtGroupEnd : rtText;
    } else if (c == u'\\' && FPos + 1 < size && FText[FPos + 1] == u'\'') {
        // A character by its code: exactly two hexadecimal digits, letters after them are text.
        FPos += 2;
        for (int i = 0; i < 2 && FPos < size && HexValue(FText[FPos]) >= 0; ++i)
            ++FPos;
        tok.Kind = rtControl;
    } else if (c == u'\\' && (FPos + 1 >= size || isBreak(FText[FPos + 1]))) {
        ++FPos; // a backslash that ends a line names nothing
        tok.Kind = rtControl;
    } else if (c == u'\\' && FText[FPos + 1] != u'\\' && FText[FPos + 1] != u'{' &&
               FText[FPos + 1] != u'}' && FText[FPos + 1] != u'|') {
        // The character after the backslash is taken whatever it is, so that a symbol such as \~
        // also makes a token.
        FPos += 2;
        auto isWordChar = [](QChar Ch) {
            // The minus sign belongs to the word here, so \li-360 stays in one piece; SplitWord
            // takes it apart later.
            return IsLetter(Ch) || Ch == u'\'' || Ch == u'*' || Ch == u'-' || Ch == u'_';
        };
        while (FPos < size && isWordChar(FText[FPos]))
            ++FPos;
        while (FPos < size && IsDigit(FText[FPos]))
            ++FPos;
        // One space after the word is its delimiter and goes with the token. A second one is text.
        if (FPos < size && FText[FPos] == u' ')
            ++FPos;
        tok.Kind = rtControl;
    } else {
        // A text run, escaped backslashes, braces and bars included.
        while (FPos < size) {
            const QChar ch = FText[FPos];
            // An escaped character is stepped over as a pair, so that an escaped brace does not
            // end the run. A backslash before anything else begins a control token and does end
            // it.
            if (ch == u'\\') {
                if (FPos + 1 < size && (FText[FPos + 1] == u'\\' || FText[FPos + 1] == u'{' ||
                                        FText[FPos + 1] == u'}' || FText[FPos + 1] == u'|')) {
                    FPos += 2;
                    continue;
                }
                break;
            }
            if (ch == u'{' || ch == u'}' || ch == u'|' || isBreak(ch))
                break;
            ++FPos;
        }
        tok.Kind = rtText;
    }
    tok.Text = QStringView(FText).mid(start, FPos - start);
    // Binary data after \binN is no RTF: it is stepped over wherever the token is read.
    if (tok.Kind == rtControl && tok.Text.size() > 4 && tok.Text.startsWith(u"\\bin") &&
        IsDigit(tok.Text[4])) {
        // After "\bin5 " the next five characters are skipped, one for each byte. The number is
        // capped on the way, so a long row of digits cannot overflow it.
        qint64 n = 0;
        for (qsizetype i = 4; i < tok.Text.size() && IsDigit(tok.Text[i]); ++i)
            n = std::min<qint64>(n * 10 + (tok.Text[i].unicode() - u'0'), qint64(1) << 40);
        SkipChars(n);
    }
    return tok;
}

// ---------------------------------------------------------------------------------------------
// TEasyRtfImporter

TEasyRtfImporter::TEasyRtfImporter(const TEasyFont* AFont) : TCustomEasyImporterEx(AFont) {}

TEasyRtfImporter::~TEasyRtfImporter() = default;

bool TEasyRtfImporter::IsValidStream(QIODevice& Stream) {
    // Peeking leaves the stream's position alone, so the same stream can be parsed afterwards. The
    // ten bytes are the five UTF-16 units of "{\rtf"; a byte order mark in front of them fails the
    // test.
    const QByteArray head = Stream.peek(10);
    if (head.size() < 10)
        return false;
    static const char16_t Magic[] = u"{\\rtf";
    for (int i = 0; i < 5; ++i)
        if (qFromLittleEndian<quint16>(head.constData() + 2 * i) != Magic[i])
            return false;
    return true;
}

void TEasyRtfImporter::ParseStream(QIODevice& Stream) {
    // A receiver that hands the reader more text while it reads would pull the state from
    // under the text being read.
    if (FReading)
        return;
    // Restores the flag on every way out, an exception from the receiver included; otherwise later
    // reads would be refused.
    const QScopedValueRollback reading(FReading, true);
    const QByteArray bytes = Stream.readAll();
    if (bytes.size() < 2)
        return;
    // Two bytes make one character, and an odd byte at the end is dropped.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), text.size(), text.data());
    ReadText(text);
}

// Separates a control token into its name and number: "\li-360 " gives "li" and -360, "\b" gives
// "b" without a parameter. HasParam tells \b from \b0, so callers must look at it before using
// Param.
TEasyRtfImporter::TWord TEasyRtfImporter::SplitWord(QStringView Token) {
    TWord w;
    QStringView s = Token;
    if (s.startsWith(u'\\'))
        s = s.mid(1);
    if (s.endsWith(u' '))
        s.chop(1);
    qsizetype cut = s.size();
    // Searching from the end takes the digits and minus signs off in one go; what remains in front
    // is the name.
    while (cut > 0 && (IsDigit(s[cut - 1]) || s[cut - 1] == u'-'))
        --cut;
    // A control symbol such as \- or \_ is its own name.
    if (cut == 0 && !s.isEmpty() && !IsDigit(s[0]))
        cut = 1;
    w.Name = s.left(cut);
    const QStringView param = s.mid(cut);
    // The digits after an optional minus sign, saturated: a parameter never overflows.
    qsizetype i = 0;
    bool negative = false;
    while (i < param.size() && param[i] == u'-') {
        negative = true;
        ++i;
    }
    qint64 value = 0;
    bool digits = false;
    for (; i < param.size() && IsDigit(param[i]); ++i) {
        digits = true;
        // The limit is the largest int, so its negative fits an int as well.
        value = std::min<qint64>(value * 10 + (param[i].unicode() - u'0'),
                                 std::numeric_limits<int>::max());
    }
    if (digits) {
        w.HasParam = true;
        w.Param = int(negative ? -value : value);
    }
    return w;
}

// Runs the whole document through the token loop. It starts from clean state, so nothing carries
// over from an earlier read, and at the end sends out what is still held back.
void TEasyRtfImporter::ReadText(const QString& Text) {
    ResetState();
    FParser.Reset(Text);
    FColorTable.clear();
    FFontTable.clear();
    FPending.clear();
    FSkipFallback = 0;
    FInBullets = false;
    FNewLine = false;
    FFirstWord = true;
    FParChanged = false;
    FPrevToken = rtNone;
    // No token has line -1, so the first one reports progress. After that a report goes out when
    // the line changes, not for each token.
    FLastLine = -1;
    const int lineCount = FParser.LineCount();
    for (;;) {
        TEasyRtfToken tok = FParser.NextToken();
        if (tok.Kind == rtNone)
            break;
        if (tok.Line != FLastLine) {
            FLastLine = tok.Line;
            DoProgress(tok.Line, lineCount);
        }
        if (FSkipFallback > 0) {
            // The characters that stand in for a \u character in readers without Unicode.
            if (tok.Kind == rtControl && tok.Text.startsWith(u"\\'")) {
                --FSkipFallback;
                FPrevToken = tok.Kind;
                continue;
            }
            if (tok.Kind == rtText) {
                const qsizetype n = std::min<qsizetype>(FSkipFallback, tok.Text.size());
                FSkipFallback -= int(n);
                tok.Text = tok.Text.mid(n);
                if (tok.Text.isEmpty()) {
                    FPrevToken = tok.Kind;
                    continue;
                }
            } else {
                FSkipFallback = 0;
            }
        }
        switch (tok.Kind) {
        case rtGroupStart:
            // Text read so far belongs to the attributes outside the new group, so it must go out
            // before the stack changes. The same holds in reverse for the closing brace below.
            FlushPending();
            PushGroup();
            break;
        case rtGroupEnd:
            FlushPending();
            PopGroup();
            // The label of a bullet or number fills a group of its own, so the closing brace ends
            // the stretch in which text is dropped.
            FInBullets = false;
            break;
        case rtText:
            if (!FInBullets)
                AddText(tok.Text);
            break;
        case rtControl:
            // The kind of the token before tells whether the word opens its group, which matters
            // for \pntext and \listtext.
            ProcessResWord(tok.Text, FPrevToken);
            break;
        case rtNone:
            break;
        }
        FPrevToken = tok.Kind;
    }
    FlushPending();
    // Delivers a paragraph break still held from a final \par.
    FlushLine();
    DoProgress(lineCount, lineCount);
}

void TEasyRtfImporter::AddText(QStringView S) {
    FPending += Unescape(S);
}

// RTF writes codes above 32767 as negative numbers: -3913 stands for 61623. What is still negative
// afterwards, or lies beyond U+10FFFF, becomes the replacement character.
void TEasyRtfImporter::AddUnicode(int Code) {
    if (Code < 0)
        Code += 65536;
    if (FInBullets)
        return;
    if (Code >= 0 && Code <= 0xFFFF) {
        FPending += QChar(char16_t(Code));
    } else if (Code > 0xFFFF && Code <= 0x10FFFF) {
        const char32_t c = char32_t(Code);
        // A code above 0xFFFF needs two UTF-16 units, which a single QChar cannot hold.
        FPending += QString::fromUcs4(&c, 1);
    } else {
        FPending += QChar(QChar::ReplacementCharacter);
    }
}

void TEasyRtfImporter::FlushPending() {
    if (FPending.isEmpty())
        return;
    // Emptied before the text goes out, so nothing is pending any more while the receiver runs.
    const QString s = FPending;
    FPending.clear();
    EmitText(s);
}

// The held paragraph break has to reach the receiver before the text that follows it.
void TEasyRtfImporter::EmitText(const QString& S) {
    MergeAttributes();
    FlushLine();
    DoParseText(S, FAttribute.get(), nullptr, nullptr);
}

// Delivers the paragraph in progress. \par does not report a break at once but sets FNewLine, so
// that words after it, as in "\par\pard\qc", still shape the paragraph reported here. The first
// paragraph has no break before it; if its properties were touched, it is reported with empty
// text.
void TEasyRtfImporter::FlushLine() {
    // Inside a row the break is not due: \trowd has flushed what was held, and \row reports the
    // row's end.
    if (FInTableRow)
        return;
    if (FNewLine) {
        FNewLine = false;
        DoParseText(QStringLiteral("\r\n"), nullptr, FParagraph.get(), nullptr);
    } else if (FFirstWord && FParChanged) {
        DoParseText(QString(), nullptr, FParagraph.get(), nullptr);
    }
    FFirstWord = false;
}

// The row being read is the last of the table; there is none before the first \trowd or after a
// \par outside a row has cleared the table.
TCustomEasyTableRow* TEasyRtfImporter::CurrentRow() const {
    return FTable->RowCount() > 0 ? FTable->Rows(FTable->RowCount() - 1) : nullptr;
}

// Adds cells until Index exists, so words about a cell may come before its \cellx. Asking for
// index 2 in an empty row makes three. From MaxCellsPerRow on it returns null, and callers must
// check for that.
TCustomEasyTableDataCell* TEasyRtfImporter::CellAt(int Index) const {
    TCustomEasyTableRow* row = CurrentRow();
    if (!row || Index < 0 || Index >= MaxCellsPerRow)
        return nullptr;
    while (row->GetCellCount() <= Index)
        row->Cells().Add();
    return row->Cells().Items(Index);
}

void TEasyRtfImporter::AddRow() {
    // Rows already handed to the receiver are not needed again; only the last one is, as the
    // model of the next. Keeping few bounds what a text of many "\trowd" words costs.
    while (FTable->RowCount() >= MaxTableCells / MaxCellsPerRow)
        FTable->DeleteRow(0, 0);
    TCustomEasyTableRow* row = FTable->AddRow(0);
    // The qualified call copies the paragraph part alone, since FParagraph has no row properties
    // to give.
    row->TCustomEasyParagraph::Assign(*FParagraph);
}

// A number missing from the table leaves the current font in place.
void TEasyRtfImporter::SetFontFromTable(int Index) {
    const auto it = FFontTable.find(Index);
    if (it == FFontTable.end())
        return;
    TEasyRtfRecord& r = Top();
    r.FFontName = it->second.Name;
    r.FFontCharSet = it->second.Charset;
}

// Walks the rest of the group whose word is being handled. Depth starts at 0 for that group and is
// already updated when a brace is returned. False means the text has ended or the group's own
// closing brace comes next; that brace is put back so that ReadText can call PopGroup for it.
bool TEasyRtfImporter::NextInGroup(int& Depth, TEasyRtfToken& Tok) {
    const TEasyRtfParser::TState state = FParser.SaveState();
    Tok = FParser.NextToken();
    if (Tok.Kind == rtNone)
        return false;
    if (Tok.Kind == rtGroupStart) {
        ++Depth;
    } else if (Tok.Kind == rtGroupEnd) {
        if (Depth == 0) {
            FParser.RestoreState(state); // the closing brace is the main loop's
            return false;
        }
        --Depth;
    }
    return true;
}

// Leaves the closing brace unread, so the caller's loop still sees the group end.
void TEasyRtfImporter::SkipGroup() {
    int depth = 0;
    TEasyRtfToken tok;
    while (NextInGroup(depth, tok)) {
    }
}

// Fills FFontTable from entries such as "{\f0\fcharset0 Name;}" at depth 1, or from entries
// without braces of their own at depth 0. An entry is stored when its name is read, so \f and
// \fcharset have to come before it.
void TEasyRtfImporter::ReadFontTable() {
    int depth = 0;
    int current = -1;
    quint8 charset = 1;
    TEasyRtfToken tok;
    while (NextInGroup(depth, tok)) {
        if (tok.Kind == rtGroupStart || tok.Kind == rtGroupEnd)
            continue;
        if (depth > 1)
            continue; // alternative names and the like
        if (tok.Kind == rtControl) {
            const TWord w = SplitWord(tok.Text);
            if (w.HasParam && w.Name == u"f")
                current = std::max(0, w.Param);
            else if (w.HasParam && w.Name.compare(u"fcharset", Qt::CaseInsensitive) == 0)
                charset = quint8(std::clamp(w.Param, 0, 255));
            continue;
        }
        // A name is all a text run holds but its ";"; a lone ";" (after an alternative name
        // group) names nothing and must not wipe the name before it.
        QString name = Unescape(tok.Text).trimmed();
        name.remove(u';');
        name = name.trimmed();
        if (name.isEmpty())
            continue;
        // A name with no \f before it gets 0 in an empty table, otherwise the number after the
        // largest.
        const int key = current >= 0         ? current
                        : FFontTable.empty() ? 0
                                             : FFontTable.rbegin()->first + 1;
        if (key < 0)
            continue; // past the largest number: nothing more can be appended
        FFontTable[key] = {name, charset};
        // Keeps one entry's character set from passing to the next, which may not name any.
        charset = 0;
    }
}

// Builds colours with red in the lowest byte: \red0\green120\blue215 gives 120 * 256 + 215 * 65536
// = 14120960. The entry is stored at \blue, not at the semicolon, so that word has to come last of
// the three.
void TEasyRtfImporter::ReadColorTable() {
    int depth = 0;
    bool anyWord = false;
    qint32 value = 0;
    TEasyRtfToken tok;
    while (NextInGroup(depth, tok)) {
        if (tok.Kind == rtGroupStart || tok.Kind == rtGroupEnd)
            continue;
        if (tok.Kind == rtControl) {
            anyWord = true;
            const TWord w = SplitWord(tok.Text);
            const qint32 p = std::clamp(w.HasParam ? w.Param : 0, 0, 255);
            const int code = EasyRtfWordCode(w.Name);
            if (code == rwRed) {
                value = p;
            } else if (code == rwGreen) {
                value = (value + p * 256) & 0xFFFFFF; // repeated words never overflow it
            } else if (code == rwBlue) {
                value = (value + p * 65536) & 0xFFFFFF;
                FColorTable.append(value);
            }
        } else if (!anyWord && tok.Text.contains(u';')) {
            // Applies just before the first control word: a semicolon there is an empty first
            // entry, and leaving it out would shift the indexes of all colours after it.
            FColorTable.append(0); // the automatic colour
        }
    }
}

// Reads ahead for the link's address and then goes back, so that the main loop meets the field
// again, skips the \* group and emits the visible text. The address is set on the record of the
// group that holds \field, so the link ends with that group.
void TEasyRtfImporter::ReadField() {
    const TEasyRtfParser::TState start = FParser.SaveState();
    const TEasyRtfToken open = FParser.NextToken();
    const TEasyRtfToken star = FParser.NextToken();
    QString url;
    if (open.Kind == rtGroupStart && star.Kind == rtControl && SplitWord(star.Text).Name == u"*") {
        // The opening brace and \* have been read already, so depth 0 is the instruction's group
        // and the loop stops at its end.
        int depth = 0;
        bool afterInstruction = false;
        TEasyRtfToken tok;
        while (NextInGroup(depth, tok)) {
            if (tok.Kind == rtGroupStart || tok.Kind == rtGroupEnd)
                continue;
            if (tok.Kind == rtControl) {
                if (SplitWord(tok.Text).Name.compare(u"fldinst", Qt::CaseInsensitive) == 0)
                    afterInstruction = true;
            } else if (afterInstruction && url.isEmpty()) {
                const QString t = Unescape(tok.Text).trimmed();
                if (t.startsWith(u"HYPERLINK")) {
                    // The address is the first argument; switches may follow a quoted one.
                    const QString rest = t.mid(9).trimmed();
                    if (rest.startsWith(u'"')) {
                        const qsizetype end = rest.indexOf(u'"', 1);
                        // For "page" in quotes the text between them is taken; with no closing
                        // quote, all that is left.
                        url = end > 0 ? rest.mid(1, end - 1) : rest.mid(1);
                    } else {
                        url = rest;
                    }
                }
            }
        }
    }
    FParser.RestoreState(start);
    if (!url.isEmpty())
        Top().FUrl = url;
}

// Puts the missing file header before the picture's data and lets QImageReader decode it. Width
// and Height come in as the text gave them, -1 when it did not, and for metafiles may leave
// converted to pixels. Returns false when there is no usable image.
bool TEasyRtfImporter::LoadPicture(const QByteArray& Data, int Type, int MapMode, int& Width,
                                   int& Height, QImage& Image) const {
    QByteArray file;
    QByteArray format;
    // Metafile sizes count in hundredths of a millimetre, 2540 to the inch, so 2540 becomes 96
    // pixels. Zero and -1 pass unchanged and still mean that no size was given.
    auto metricToPixels = [](int V) { return V > 0 ? int(EasyMulDivRound(V, 96, 2540)) : V; };
    if (Type == pwWbitmap || Type == pwDibitmap) {
        file.reserve(Data.size() + 14);
        file.append("BM", 2);
        // The bitmap's file header is 14 bytes long, the part the exporter cuts off; its size
        // field covers header and data together.
        PutLE32(file, quint32(Data.size() + 14));
        PutLE32(file, 0);
        PutLE32(file, 0);
        file.append(Data);
        format = "bmp";
    } else if (Type == pwEmfblip) {
        Width = metricToPixels(Width);
        Height = metricToPixels(Height);
        file = Data;
        format = "emf";
    } else if (Type == pwWmetafile) {
        // With map mode 1 the sizes are taken as pixels already.
        if (MapMode != 1) {
            Width = metricToPixels(Width);
            Height = metricToPixels(Height);
        }
        QByteArray header;
        PutLE32(header, 0x9AC6CDD7u);
        PutLE16(header, 0);
        PutLE16(header, 0);
        PutLE16(header, 0);
        // The sides are stored in 16 bits, hence the limit; a size not given goes in as 0.
        PutLE16(header, quint16(std::clamp(Width, 0, 32767)));
        PutLE16(header, quint16(std::clamp(Height, 0, 32767)));
        PutLE16(header, 96);
        PutLE32(header, 0);
        quint16 sum = 0;
        // The checksum is the exclusive or of the ten 16-bit words before it, so it has to be
        // computed after all of them are in place.
        for (int i = 0; i < 10; ++i)
            sum ^= qFromLittleEndian<quint16>(header.constData() + 2 * i);
        PutLE16(header, sum);
        file = header + Data;
        format = "wmf";
    } else {
        return false;
    }
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Also the way out for a format Qt has no reader for on this system.
    if (!reader.canRead())
        return false;
    // A picture's header may claim any size: what its pixels would take is bounded by a small
    // multiple of the data it came with (compressed bitmaps included) before anything is
    // allocated for them.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    const qint64 pixelBytes = qint64(size.width()) * size.height() * 4;
    // The bound is 64 KiB plus 64 times the data, at most 64 MiB. A thousand bytes allow 129536
    // bytes of pixels: 179 by 179 fits, 180 by 180 does not.
    const qint64 limit = std::min<qint64>(qint64(64) << 20, (qint64(64) << 10) + 64 * Data.size());
    if (pixelBytes > limit)
        return false;
    Image = reader.read();
    return !Image.isNull();
}

// Collects the picture's words and hexadecimal digits up to the end of its group, then decodes and
// reports it. A picture that cannot be used is dropped, and the text after it is read as usual.
void TEasyRtfImporter::ReadPicture() {
    int type = pwWbitmap;
    int mapMode = 8;
    int width = -1;
    int height = -1;
    int scaleX = 100;
    int scaleY = 100;
    QString hex;
    int depth = 0;
    TEasyRtfToken tok;
    while (NextInGroup(depth, tok)) {
        if (tok.Kind == rtGroupStart || tok.Kind == rtGroupEnd)
            continue;
        if (tok.Kind == rtControl) {
            const TWord w = SplitWord(tok.Text);
            if (w.Name == u"*") {
                // Skips the inner group up to its closing brace, which the loop then reads to
                // bring depth back down.
                SkipGroup();
                continue;
            }
            const int p = w.HasParam ? w.Param : -1;
            const int word = EasyRtfPictureWordCode(w.Name);
            switch (word) {
            case pwDibitmap:
            case pwWbitmap:
            case pwEmfblip:
            case pwPngblip:
            case pwJpegblip:
            case pwMacpict:
            case pwPmmetafile:
                // PNG, JPEG and the other kinds are noted so that the test after the loop can
                // leave them out; without that, their data would be decoded as the default type.
                type = word;
                break;
            case pwWmetafile:
                type = pwWmetafile;
                mapMode = w.HasParam ? w.Param : 8;
                break;
            case pwPicw:
                width = p;
                break;
            case pwPich:
                height = p;
                break;
            case pwPicscalex:
                scaleX = p;
                break;
            case pwPicscaley:
                scaleY = p;
                break;
            default:
                break;
            }
        } else {
            // The digits are usually broken into lines and arrive as one token for each, so they
            // are joined without the blanks around them.
            hex += tok.Text.trimmed();
        }
    }
    if (hex.isEmpty() ||
        (type != pwWbitmap && type != pwDibitmap && type != pwEmfblip && type != pwWmetafile))
        return;
    const QByteArray data = DecodeHex(hex);
    if (data.isEmpty())
        return;
    QImage image;
    try {
        if (!LoadPicture(data, type, mapMode, width, height, image))
            return;
    } catch (const std::exception&) {
        return; // a picture that cannot be read is left out
    }
    // A size that is missing or not positive is replaced by the image's own.
    if (width <= 0)
        width = image.width();
    if (height <= 0)
        height = image.height();
    // The scale is a percentage: 200 pixels at 50 give 100. The product is formed in 64 bits and
    // then limited, so large numbers cannot overflow.
    const int objectWidth = ClampInt(qint64(width) * scaleX / 100, 0, MaxPictureSide);
    const int objectHeight = ClampInt(qint64(height) * scaleY / 100, 0, MaxPictureSide);
    TCustomEasyEditorObject picture;
    picture.SetWidth(objectWidth);
    picture.SetHeight(objectHeight);
    picture.SetStretch(
        !(scaleX == 100 && scaleY == 100 && image.size() == QSize(objectWidth, objectHeight)));
    picture.SetInternalObject(image);
    // Reports a held paragraph break first, so that the picture lands in the right paragraph. Text
    // before it has already gone out, as \pict flushes in ProcessResWord.
    FlushLine();
    DoParseText(QString(), nullptr, nullptr, &picture);
}

// Carries out one control word. Character words change the innermost record, paragraph words
// FParagraph, and table words the current row or cell; words that open a table, field or picture
// read on in the parser themselves.
void TEasyRtfImporter::ProcessResWord(QStringView S, TEasyRtfTokenKind PrevToken) {
    if (S.startsWith(u"\\'")) {
        const QStringView digits = S.mid(2);
        // A token with fewer than two digits is dropped, so HexValue cannot return -1 here.
        if (digits.size() == 2)
            AddUnicode(HexValue(digits[0]) * 16 + HexValue(digits[1]));
        return;
    }
    const TWord w = SplitWord(S);
    if (w.Name == u"*") {
        FlushPending();
        // \* marks a group that a reader may ignore, and here all of them are skipped. ReadField
        // has looked into a link's instruction beforehand.
        SkipGroup();
        return;
    }
    if (w.Name == u"uc") {
        Top().FUnicodeSkip = std::clamp(w.HasParam ? w.Param : 1, 0, MaxUnicodeSkip);
        return;
    }
    const int code = EasyRtfWordCode(w.Name);
    // An unknown word leaves before the flush, so the text on either side of it stays one run.
    if (code < 0)
        return;
    const int p = w.HasParam ? w.Param : -1;
    const bool on = !w.HasParam || w.Param != 0;
    // These words add characters and change no attribute, so the text around them goes out as one
    // run: "a\tab b" becomes a, a tab and b together. The other known words may change what
    // applies to later text, so earlier text is sent first.
    if (code != rwU && code != rwTab && code != rwEndash && code != rwLquote && code != rwRquote)
        FlushPending();
    // Notes that the first paragraph has properties of its own, for FlushLine to report even
    // though no \par came before it.
    if (FFirstWord) {
        switch (code) {
        case rwFi:
        case rwLi:
        case rwListtext:
        case rwPard:
        case rwPntext:
        case rwQl:
        case rwQc:
        case rwQr:
        case rwQj:
        case rwRi:
            FParChanged = true;
            break;
        default:
            break;
        }
    }
    // Moves the bit from one mask to the other, so it is never in both. \b0 has to be recorded,
    // not merely cleared, because an outer group may have bold switched on.
    auto setStyle = [this](TEasyFontStyles Bit, bool On) {
        TEasyRtfRecord& r = Top();
        r.FStyleValid = true;
        if (On) {
            r.FFontStyle |= Bit;
            r.FExcludeStyle &= TEasyFontStyles(~Bit);
        } else {
            r.FExcludeStyle |= Bit;
            r.FFontStyle &= TEasyFontStyles(~Bit);
        }
    };
    auto setScript = [this](TEasyScriptStyle Value) {
        TEasyRtfRecord& r = Top();
        r.FScriptStyleValid = true;
        r.FScriptStyle = Value;
    };
    auto colorAt = [this](int Index) {
        return Index >= 0 && Index < FColorTable.size() ? FColorTable[Index] : EasyNoColor;
    };
    const int px = EasyRtfTwipsToPixels(w.HasParam ? w.Param : 0);
    TCustomEasyTableRow* row = FInTableRow ? CurrentRow() : nullptr;
    // Remembers the side, so that a \brdrnone after it knows what to remove, and that it belongs
    // to the row and not to a cell.
    auto addRowSide = [&](TEasyTableFrame Side) {
        FFrames.Include(Side);
        FLastFrame = Side;
        FCellFrame = false;
        if (row)
            row->SetFrame(FFrames);
    };
    auto cell = [&]() { return row ? CellAt(FCellIndex) : nullptr; };
    auto addCellSide = [&](TEasyTableFrame Side) {
        FCellFrames.Include(Side);
        FLastCellFrame = Side;
        FCellFrame = true;
        if (TCustomEasyTableDataCell* c = cell())
            c->SetFrame(FCellFrames);
    };

    switch (code) {
    case rwB:
        setStyle(fsBold, on);
        break;
    case rwI:
        setStyle(fsItalic, on);
        break;
    case rwUl:
        setStyle(fsUnderline, on);
        break;
    case rwStrike:
        setStyle(fsStrikeOut, on);
        break;
    case rwUlnone:
        setStyle(fsUnderline, false);
        break;
    case rwSub:
        setScript(on ? ssSubScript : ssNormal);
        break;
    case rwSuper:
        setScript(on ? ssSuperScript : ssNormal);
        break;
    case rwNosupersub:
        setScript(ssNormal);
        break;
    case rwF:
    case rwPnf:
        if (w.HasParam)
            SetFontFromTable(w.Param);
        break;
    case rwFs:
        // The number is in half points: \fs24 is size 12, and \fs21 is cut down to 10.
        Top().FFontSize = w.HasParam ? std::clamp(w.Param / 2, 1, MaxFontSize) : 72;
        break;
    case rwCf: {
        const int index = w.HasParam ? w.Param : 0;
        // An index outside the table leaves the colour as it was.
        if (index >= 0 && index < FColorTable.size())
            Top().FFontColor = FColorTable[index];
        break;
    }
    case rwHighlight: {
        const int index = w.HasParam ? w.Param : -1;
        TEasyRtfRecord& r = Top();
        r.FColor = colorAt(index);
        // Entry 0 with the value 0 is treated as the automatic colour, which as a background means
        // none and not black.
        if (index == 0 && r.FColor == 0)
            r.FColor = EasyNoColor;
        r.FColorValid = true;
        break;
    }
    // Sets font, size, colour and styles. Both style masks are emptied on purpose: Apply reads
    // that as no styles at all. Background, script and link are left alone.
    case rwPlain: {
        TEasyRtfRecord& r = Top();
        const auto first = FFontTable.find(0);
        if (first != FFontTable.end()) {
            r.FFontName = first->second.Name;
            r.FFontCharSet = first->second.Charset;
        } else {
            r.FFontName = FDefaultFont.Name;
            r.FFontCharSet = FDefaultFont.Charset;
        }
        r.FFontSize = 12;
        r.FFontColor = 0;
        r.FStyleValid = true;
        r.FFontStyle = 0;
        r.FExcludeStyle = 0;
        break;
    }
    case rwFonttbl:
        ReadFontTable();
        break;
    case rwColortbl:
        ReadColorTable();
        break;
    case rwField:
        ReadField();
        break;
    // The text of these groups describes the document and must not appear in its body.
    case rwAuthor:
    case rwOperator:
    case rwPropname:
    case rwStaticval:
    case rwStylesheet:
    case rwTitle:
        SkipGroup();
        break;
    case rwPar:
        if (FInTableRow) {
            // A paragraph inside a cell: the row goes on, on a new line of the cell.
            EmitText(QStringLiteral("\r\n"));
            break;
        }
        // A paragraph outside a row ends the table, so the next \trowd begins a new one.
        FTable->RowItems().Clear();
        // A break still held here means that nothing came between two \par words. It is sent now,
        // as an empty paragraph, before FNewLine is set for the new one.
        if (FNewLine)
            DoParseText(QStringLiteral("\r\n"), nullptr, FParagraph.get(), nullptr);
        // Numbering is announced anew for each paragraph by \pntext or \listtext, so it is cleared
        // once the paragraph before has been reported.
        FParagraph->SetNumbering(nbsNone);
        FNewLine = true;
        FFirstWord = false;
        break;
    case rwPard:
        FParagraph->SetAlignment(algLeft);
        FParagraph->SetLeftIndent(0);
        FParagraph->SetFirstIndent(0);
        // The last row serves as the model of the next one, so it is reset along with the
        // paragraph.
        if (TCustomEasyTableRow* last = CurrentRow()) {
            TCustomEasyParagraph& p = *last;
            p.SetAlignment(algLeft);
            p.SetLeftIndent(0);
            p.SetFirstIndent(0);
        }
        break;
    case rwQl:
        FParagraph->SetAlignment(algLeft);
        break;
    case rwQc:
        FParagraph->SetAlignment(algCenter);
        break;
    case rwQr:
        FParagraph->SetAlignment(algRight);
        break;
    case rwQj:
        FParagraph->SetAlignment(algJustify);
        break;
    case rwFi:
        FParagraph->SetFirstIndent(px);
        break;
    case rwLi:
        FParagraph->SetLeftIndent(px);
        break;
    case rwRi:
        FParagraph->SetRightIndent(px);
        break;
    case rwPntext:
    case rwListtext:
        FParagraph->SetNumbering(code == rwPntext ? nbsBullet : nbsNumber);
        // If the word opens its group, the characters after it are the label itself, which the
        // numbering already stands for; they are dropped up to the closing brace.
        if (PrevToken == rtGroupStart)
            FInBullets = true;
        break;
    case rwLine:
        // Sent as text without a paragraph, which sets it apart from the break that FlushLine
        // reports.
        EmitText(QStringLiteral("\r\n"));
        break;
    case rwTab:
        if (!FInBullets)
            AddText(u"\t");
        break;
    case rwEndash:
        if (!FInBullets)
            AddText(u"-");
        break;
    case rwLquote:
    case rwRquote:
        if (!FInBullets)
            AddText(u"'");
        break;
    case rwU:
        if (w.HasParam) {
            // Numbers below -65536 are replaced by one just past the Unicode range, which
            // AddUnicode turns into the replacement character.
            AddUnicode(w.Param < -65536 ? 0x110000 : w.Param);
            FSkipFallback = FStack.back().FUnicodeSkip;
        }
        break;
    case rwPict:
        ReadPicture();
        break;
    case rwTrowd: {
        // Must run before FInTableRow is set, since FlushLine does nothing inside a row and the
        // break before the table would be held back.
        FlushLine();
        AddRow();
        FCellIndex = 0;
        FCurCell = 0;
        FCellX = 0;
        FFrames = {};
        FCellFrames = {};
        FCellFrame = false;
        // The row is announced before its properties are read, and once, even if \trowd is
        // repeated before \row. The words that follow change that same row or its successor, and
        // \row reports the last one in full.
        if (!FInTableRow) {
            FInTableRow = true;
            DoParseText(QString(), nullptr, CurrentRow(), nullptr);
        }
        break;
    }
    case rwRow:
        if (FInTableRow) {
            FInTableRow = false;
            if (TCustomEasyTableRow* last = CurrentRow())
                DoParseText(QStringLiteral("\r\n"), nullptr, last, nullptr);
        }
        break;
    case rwCell:
        if (row) {
            // FCurCell counts finished cells and FCellIndex defined ones. Tabs stand between
            // cells, so a row of three yields two; the last \cell adds none. This needs the \cellx
            // words to come before the text.
            ++FCurCell;
            if (FCurCell < row->GetCellCount())
                AddText(u"\t");
        }
        break;
    case rwCellx:
        if (TCustomEasyTableDataCell* c = cell()) {
            // \cellx gives the right edge, so the width is the distance from the edge before: 1500
            // and 2250 twips are 100 and 150 pixels, for widths of 100 and 50. An edge to the left
            // of the last one gives width 0.
            c->SetWidth(std::max(0, px - FCellX));
            FCellX = px;
            ++FCellIndex;
        }
        // Each cell's border words describe that cell only.
        FCellFrames = {};
        break;
    case rwTrleft:
        // The left margin counts towards the indent, which reverses the exporter's subtraction. It
        // has to be known by now, so \trgaph or \trpaddl must come before \trleft.
        if (row)
            static_cast<TCustomEasyParagraph*>(row)->SetLeftIndent(px + row->LeftMargin());
        break;
    case rwTrgaph:
    case rwTrpaddl:
        if (row)
            row->SetLeftMargin(px);
        break;
    case rwTrpaddr:
        if (row)
            row->SetRightMargin(px);
        break;
    case rwTrpaddt:
        if (row)
            row->SetTopMargin(px);
        break;
    case rwTrpaddb:
        if (row)
            row->SetBottomMargin(px);
        break;
    case rwTrql:
        if (row)
            row->SetAlignment(algLeft);
        break;
    case rwTrqc:
        if (row)
            row->SetAlignment(algCenter);
        break;
    case rwTrqr:
        if (row)
            row->SetAlignment(algRight);
        break;
    case rwTrbrdrt:
        addRowSide(tfAbove);
        break;
    case rwTrbrdrb:
        addRowSide(tfBelow);
        break;
    case rwTrbrdrl:
        addRowSide(tfLeftSide);
        break;
    case rwTrbrdrr:
        addRowSide(tfRightSide);
        break;
    case rwClpaddl:
        if (TCustomEasyTableDataCell* c = cell())
            c->SetLeftMargin(px);
        break;
    case rwClpaddr:
        if (TCustomEasyTableDataCell* c = cell())
            c->SetRightMargin(px);
        break;
    case rwClpaddt:
        if (TCustomEasyTableDataCell* c = cell())
            c->SetTopMargin(px);
        break;
    case rwClpaddb:
        if (TCustomEasyTableDataCell* c = cell())
            c->SetBottomMargin(px);
        break;
    case rwClbrdrt:
        addCellSide(tfAbove);
        break;
    case rwClbrdrb:
        addCellSide(tfBelow);
        break;
    case rwClbrdrl:
        addCellSide(tfLeftSide);
        break;
    case rwClbrdrr:
        addCellSide(tfRightSide);
        break;
    case rwClcbpat:
        // An index outside the colour table is ignored and the cell keeps its colour; p is -1 when
        // the word has no number, which falls under the same rule.
        if (TCustomEasyTableDataCell* c = cell(); c && colorAt(p) != EasyNoColor)
            c->SetBackColor(colorAt(p));
        break;
    case rwClcfpat:
        if (TCustomEasyTableDataCell* c = cell(); c && colorAt(p) != EasyNoColor)
            c->SetBorderColor(colorAt(p));
        break;
    case rwBrdrnone:
        if (!row)
            break;
        if (FCellFrame) {
            // The side was added when its word was read, so in "\clbrdrt\brdrnone" the top side
            // goes in and comes out again. FCellFrame tells whether the last side named was a
            // cell's or the row's.
            FCellFrames.Exclude(FLastCellFrame);
            if (TCustomEasyTableDataCell* c = cell())
                c->SetFrame(FCellFrames);
        } else {
            FFrames.Exclude(FLastFrame);
            row->SetFrame(FFrames);
        }
        break;
    // Words that are in the list but need no action end here, \deff and \brdrs among them.
    default:
        break;
    }
}
