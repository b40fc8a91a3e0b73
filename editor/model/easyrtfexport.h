#pragma once
// Formatted export of the editor's text. TCustomEasyExporter is the sink the editor feeds line
// by line (paragraph starts, style runs, embedded pictures) and flushes once; TEasyRtfExporter
// turns what it is fed into Rich Text Format. Nothing reaches the stream before Flush: the
// font and colour tables that head an RTF document are complete only at the end.
#include "editor/model/easyparser.h"
#include "editor/model/easyrtf.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCustomEasyExporter;

using TEasyProgressEvent = std::function<void(TCustomEasyExporter* Sender, int Pos, int Size)>;
// Asked before a picture is written: a handler that sets Handled writes a reference to Source
// (which it may change) instead of the picture's data.
using TWriteImageEvent = std::function<void(TCustomEasyExporter* Sender, const QImage& Graphic,
                                            QString& Source, bool& Handled)>;

class TCustomEasyExporter {
public:
    // Stream is the target (not owned); DefaultFont is copied.
    TCustomEasyExporter(QIODevice& Stream, const TEasyFont& DefaultFont);
    virtual ~TCustomEasyExporter();
    TCustomEasyExporter(const TCustomEasyExporter&) = delete;
    TCustomEasyExporter& operator=(const TCustomEasyExporter&) = delete;

    // Starts an output line: a new paragraph (or table row) when Paragraph is given, a break
    // before it with StartNewLine.
    virtual void NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) = 0;
    // One run of text in Attributes (null: the default font), or one embedded object.
    virtual void WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                             const TCustomEasyEditorObject* AObject) = 0;
    // Writes everything to the stream; nothing in this class.
    virtual void Flush() {}

    QIODevice& Stream() const { return FStream; }
    const TEasyFont& DefaultFont() const { return FDefaultFont; }
    int LineCount() const { return FLineCount; }
    void SetLineCount(int Value) { FLineCount = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    // Kept for exporters that write a header of their own.
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& Value) { FHeader = Value; }
    TEasyProgressEvent OnProgress;
    TWriteImageEvent OnWriteImage;
    // What a system colour is in red, green and blue: the model knows no desktop, so the view
    // that starts an export tells it (the classic light colours otherwise).
    std::function<QRgb(TEasyColor)> ResolveColor;
    // The stream did not take all that Flush wrote (a full disk, a closed device).
    bool WriteFailed() const { return FWriteFailed; }

protected:
    void DoProgress(int APos, int ASize);
    // OnWriteImage's answer: false without a handler.
    bool DoWriteImage(const QImage& Graphic, QString& Source);
    // A stored colour as red, green and blue.
    QRgb ColorToRgb(TEasyColor Color) const;
    // Writes the flushed document to the stream; a stream that takes less is remembered.
    void WriteOut(const QByteArray& Bytes);

private:
    QIODevice& FStream;
    TEasyFont FDefaultFont;
    int FLineCount = 0;
    QString FFileName;
    QString FHeader;
    bool FWriteFailed = false;
};

// Makes an exporter of one kind on a stream with a default font: what the editor's formatted
// export is given to choose the format.
using TEasyExporterClass = std::function<std::unique_ptr<TCustomEasyExporter>(
    QIODevice& Stream, const TEasyFont& DefaultFont)>;

template <class T> TEasyExporterClass EasyExporterClass() {
    return [](QIODevice& Stream, const TEasyFont& DefaultFont) {
        return std::unique_ptr<TCustomEasyExporter>(std::make_unique<T>(Stream, DefaultFont));
    };
}

// Rich Text Format: a font table, a colour table, every character above 127 as a Unicode
// escape, hyperlink fields, bulleted and numbered paragraphs, table rows and pictures.
class TEasyRtfExporter : public TCustomEasyExporter {
public:
    TEasyRtfExporter(QIODevice& Stream, const TEasyFont& DefaultFont);
    ~TEasyRtfExporter() override;

    void NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) override;
    void WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                     const TCustomEasyEditorObject* AObject) override;
    void Flush() override;

    // The tables as they stand: font entries and colours (decimal TEasyColor values) in index
    // order, and the body lines written so far.
    const QStringList& FontTable() const { return FFontTable; }
    const QStringList& ColorTable() const { return FColorTable; }
    const QStringList& Body() const { return FStrings; }

private:
    int AddColor(TEasyColor Color);
    int AddFont(const QString& Name, int Charset, TEasyFontPitch Pitch);
    void Append(const QString& S);
    // Writes the control words for what differs between Attributes and the attributes in
    // effect; true when it wrote any.
    bool WriteAttributes(const TCustomEasyEditorAttributes& Attributes);
    QString EscapeText(const QString& S);
    void WriteParagraph(TCustomEasyParagraph& Paragraph);
    void OpenTableRow(TCustomEasyTableRow& Row);
    void CloseTableRow();
    void WritePicture(const TCustomEasyEditorObject& AObject);

    std::unique_ptr<TCustomEasyEditorAttributes> FAttributes;
    std::unique_ptr<TCustomEasyEditorAttributes> FDefaultAttrs;
    QStringList FFontTable;
    QStringList FColorTable;
    QHash<QString, int> FIntFontTable;
    QHash<TEasyColor, int> FIntColorTable;
    QStringList FStrings;
    std::unique_ptr<QBuffer> FPicStream;
    bool FFirstTime = true;
    int FSymbolFont = -1;
    bool FNewLine = false;
    int FIndex = 0;
    TEasyNumberingStyle FParNumbering = nbsNone;
    bool FWasParagraph = false;
    bool FWasTableRow = false;
    int FCurCell = 0;
    int FCellCount = 0;
};

// S with a backslash before every "\", "{" and "}"; nothing else changes. For callers that put
// RTF together themselves.
QString RtfEscape(const QString& S);

// A length in pixels at 96 dots per inch in twips, rounded as the RTF readers expect.
int EasyPixelsToTwips(int Pixels);
