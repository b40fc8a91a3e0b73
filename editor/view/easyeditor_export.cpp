// The editor control's selection text, column mapping and formatted export: the text with its
// highlighting through an exporter (RTF to a file or the clipboard, HTML beside it), and the
// copy with highlighting that puts plain text, RTF and HTML on the clipboard at once.
#include "editor/view/easyeditor.h"
#include "editor/view/easyhtmlexport.h"

#include "foundation/myunicode.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

namespace {

// The object character: a place in the text where a rich-text object stands.
constexpr char16_t KObjectChar = 1;

} // namespace

bool IntersectRects(QRect& Result, const QRect& A, const QRect& B) {
    Result = A.intersected(B);
    if (Result.isEmpty()) {
        Result = QRect();
        return false;
    }
    return true;
}

int TCustomEasyEdit::GetRealChar(int Line, int Char) const {
    return EditSource()->GetRealChar(Line, Char);
}

int TCustomEasyEdit::GetRelativeChar(int Line, int Char) const {
    return EditSource()->GetRelativeChar(Line, Char);
}

int TCustomEasyEdit::GetRealChar(const QString& S, int Char) const {
    const TCustomEasyEditSource* doc = EditSource();
    if (!doc->NeedTabs() || Char == EasyLineEnd)
        return Char;
    return doc->TabStopList().PosToRealPos(S, Char);
}

// ---- formatted export -----------------------------------------------------------------------

void TCustomEasyEdit::DoExporterCreated() {
    if (OnExporterCreated)
        OnExporterCreated(this);
}

void TCustomEasyEdit::DoFmtStreamSaved() {
    if (OnFmtStreamSaved)
        OnFmtStreamSaved(this);
}

std::unique_ptr<TCustomEasyExporter>
TCustomEasyEdit::CreateExporter(const TEasyExporterClass& ExporterClass, QIODevice& Stream,
                                const TEasyFont& Font) {
    std::unique_ptr<TCustomEasyExporter> exporter = ExporterClass(Stream, Font);
    // System colours are what this control's palette shows.
    const QPalette pal = palette();
    exporter->ResolveColor = [pal](TEasyColor C) { return EasyToQColor(C, &pal).rgb(); };
    FExporter = exporter.get();
    DoExporterCreated();
    return exporter;
}

void TCustomEasyEdit::SetExportAttributes(TCustomEasyExporter& AExporter, const QString& Text,
                                          int Style) {
    if (Text.isEmpty())
        return;
    if (!FAttributes)
        FAttributes = std::make_unique<TCustomEasyEditorAttributes>();
    FAttributes->Assign(TEasyFont::FromQFont(font()));
    TEasyColor back = EasyNoColor, color = EasyNoColor;
    TEasyFontStyles style = 0;
    bool misspelt = false;
    Painter().StyleColors(EasyDecodeStyle(quint16(Style), misspelt), back, color, style);
    FAttributes->SetColor(color == EasyNoColor ? EasyColorWindowText : color);
    // The control's own background is no background of the text, whether the style names it
    // as a system colour or as the colour it shows.
    const QPalette pal = palette();
    const bool own = back == EasyNoColor || back == FColor ||
                     EasyToQColor(back, &pal).rgb() == EasyToQColor(FColor, &pal).rgb();
    FAttributes->SetBkColor(own ? EasyNoColor : back);
    FAttributes->SetStyle(style);
    AExporter.WriteString(Text, FAttributes.get(), nullptr);
}

void TCustomEasyEdit::ExportLineBreak(TCustomEasyExporter& AExporter, int Line, bool First) {
    Q_UNUSED(Line);
    AExporter.NewLine(nullptr, !First);
}

void TCustomEasyEdit::ExportLine(TCustomEasyExporter& AExporter, int Line, int First, int Last,
                                 bool& FirstLine) {
    const TEasyStrings& lines = Lines();
    // 1-based display columns to 0-based character indexes, the end excluded.
    const int from = GetRealChar(Line, First - 1);
    const int len = lines.GetLength(Line);
    const int to = Last == EasyLineEnd ? len : std::min(GetRealChar(Line, Last - 1), len);
    if (Last == EasyLineEnd || !FirstLine)
        ExportLineBreak(AExporter, Line, FirstLine);
    FirstLine = false;
    if (from >= to)
        return;
    const QString s = lines.GetStr(Line);
    auto styleAt = [&](int I) {
        const quint16 v = lines.GetData(Line, I + 1);
        return v == EasyNoStyle ? -1 : int(v);
    };
    int runStart = from;
    int runStyle = styleAt(from);
    for (int i = from; i < to; ++i) {
        if (s[i] == KObjectChar) {
            SetExportAttributes(AExporter, s.mid(runStart, i - runStart), runStyle);
            ExportHook(AExporter, styleAt(i));
            runStart = i + 1;
            if (runStart < to)
                runStyle = styleAt(runStart);
            continue;
        }
        const int st = styleAt(i);
        if (st != runStyle) {
            SetExportAttributes(AExporter, s.mid(runStart, i - runStart), runStyle);
            runStart = i;
            runStyle = st;
        }
    }
    SetExportAttributes(AExporter, s.mid(runStart, to - runStart), runStyle);
}

bool TCustomEasyEdit::SaveToFmtStream(QIODevice& Stream, bool Selection,
                                      const TEasyExporterClass& ExporterClass) {
    TCustomEasyEditSource* doc = EditSource();
    const int count = LineCount();
    // Every character exported gets its style. A line's styles depend only on the lines above
    // it, so a selection needs the text highlighted down to its last line, not to the end.
    const int last = Selection ? std::min(FSelRect.bottom(), count - 1) : count - 1;
    if (Parser() && last >= 0)
        doc->ParseToLine(last);
    std::unique_ptr<TCustomEasyExporter> exporter =
        CreateExporter(ExporterClass, Stream, TEasyFont::FromQFont(font()));
    const auto done = qScopeGuard([this] { FExporter = nullptr; });
    exporter->SetFileName(doc->FileName());
    bool firstLine = true;
    if (!Selection) {
        exporter->OnProgress = [this](TCustomEasyExporter*, int Pos, int Size) {
            if (OnFileSave)
                OnFileSave(this, Pos, Size);
        };
        exporter->SetLineCount(count);
        for (int i = 0; i < count; ++i)
            ExportLine(*exporter, i, 1, EasyLineEnd, firstLine);
    } else if (FSelType == slStream) {
        const QRect r = FSelRect;
        for (int i = r.top(); i <= std::min(r.bottom(), count - 1); ++i)
            ExportLine(*exporter, i, i == r.top() ? r.left() + 1 : 1,
                       i == r.bottom() ? r.right() + 1 : EasyLineEnd, firstLine);
    }
    exporter->Flush();
    DoFmtStreamSaved();
    return !exporter->WriteFailed();
}

bool TCustomEasyEdit::SaveToFmtFile(const QString& FileName,
                                    const TEasyExporterClass& ExporterClass, QString* Error) {
    // Made in memory and written through the one file writer, so a failed write leaves the
    // old file as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EditSource()->SetFileName(FileName);
    SaveToFmtStream(buffer, false, ExporterClass); // memory takes it all
    QString error;
    if (!WriteFileAtomic(FileName, buffer.data(), false, error)) {
        if (Error)
            *Error = error;
        return false;
    }
    return true;
}

std::unique_ptr<QMimeData> TCustomEasyEdit::CreateHighlightedMimeData() {
    if (FSelType != slStream || !SelAvail())
        return nullptr;
    QBuffer rtf, html;
    rtf.open(QIODevice::WriteOnly);
    html.open(QIODevice::WriteOnly);
    SaveToFmtStream(rtf, true, EasyExporterClass<TEasyRtfExporter>());
    SaveToFmtStream(html, true, EasyExporterClass<TEasyHtmlExporter>());
    auto mime = std::make_unique<QMimeData>();
    mime->setText(SelectedLines().join(QLatin1Char('\n')));
    mime->setData(QStringLiteral("text/rtf"), rtf.data());
    mime->setHtml(QString::fromUtf8(html.data()));
    return mime;
}

void TCustomEasyEdit::CopyWithHighlighting() {
    std::unique_ptr<QMimeData> mime = CreateHighlightedMimeData();
    if (!mime) {
        CopyBlock();
        return;
    }
    if (qGuiApp)
        QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
}
