#pragma once
// A receiver for the RTF reader's tests: it keeps a copy of every call and writes them as one
// line of text, and it puts the text together as paragraphs the way a document would.
#include "editor/model/easyrtfimport.h"
#include "editor/model/tests/qstringprint.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

struct TRtfCall {
    enum TKind { Text, Break, Announce, Picture } Kind = Text;
    QString S;
    // Text: the attributes.
    QString Name;
    int Size = 0;
    TEasyColor Color = EasyNoColor;
    TEasyColor BkColor = EasyNoColor;
    TEasyFontStyles Style = 0;
    TEasyScriptStyle Script = ssNormal;
    QString Url;
    // Break and Announce: the paragraph or row.
    bool IsRow = false;
    TEasyNumberingStyle Numbering = nbsNone;
    TEasyAlignment Alignment = algLeft;
    int LeftIndent = 0, FirstIndent = 0, RightIndent = 0;
    std::vector<int> CellWidths;
    TEasyTableFrames RowFrame;
    std::vector<TEasyTableFrames> CellFrames;
    // Picture.
    int Width = 0, Height = 0;
    bool Stretch = false;
    QImage Image;
};

class TRtfRecorder {
public:
    std::vector<TRtfCall> Calls;
    qint64 TextChars = 0;

    void Attach(TCustomEasyImporter& Reader) {
        Reader.SetOnParseText([this](TCustomEasyImporter*, const QString& S,
                                     const TCustomEasyEditorAttributes* A,
                                     const TCustomEasyParagraph* P,
                                     const TCustomEasyEditorObject* O) { Record(S, A, P, O); });
    }

    void Record(const QString& S, const TCustomEasyEditorAttributes* A,
                const TCustomEasyParagraph* P, const TCustomEasyEditorObject* O) {
        TRtfCall c;
        c.S = S;
        TextChars += S.size();
        if (O) {
            c.Kind = TRtfCall::Picture;
            c.Width = O->Width();
            c.Height = O->Height();
            c.Stretch = O->Stretch();
            c.Image = O->InternalObject();
        } else if (P) {
            c.Kind = S.isEmpty() ? TRtfCall::Announce : TRtfCall::Break;
            c.IsRow = P->IsTable();
            c.Numbering = P->Numbering();
            c.Alignment = P->Alignment();
            c.LeftIndent = P->LeftIndent();
            c.FirstIndent = P->FirstIndent();
            c.RightIndent = P->RightIndent();
            if (const auto* row = dynamic_cast<const TCustomEasyTableRow*>(P)) {
                c.RowFrame = row->Frame();
                for (int i = 0; i < row->GetCellCount(); ++i) {
                    c.CellWidths.push_back(row->Cells().Items(i)->Width());
                    c.CellFrames.push_back(row->Cells().Items(i)->Frame());
                }
            }
        } else if (A) {
            c.Name = A->Name();
            c.Size = A->Size();
            c.Color = A->Color();
            c.BkColor = A->BkColor();
            c.Style = A->Style();
            c.Script = A->ScriptStyle();
            c.Url = A->Url();
        }
        Calls.push_back(c);
    }

    // Text "t" with its styles after a colon (b i u s, v for subscript, ^ for superscript,
    // @ for a link); "/" a line break, "/c" "/r" "/j" aligned, "/*" bulleted, "/#" numbered;
    // "&" an announced paragraph (with the same marks); rows "[n" announced and "]n" ended
    // with n cells; "P<w>x<h>" a picture.
    QString Log() const {
        QStringList parts;
        for (const TRtfCall& c : Calls) {
            switch (c.Kind) {
            case TRtfCall::Text: {
                QString s = QLatin1Char('"') +
                            QString(c.S)
                                .replace(u'\t', QLatin1String("\\t"))
                                .replace(QLatin1String("\r\n"), QLatin1String("\\n")) +
                            QLatin1Char('"');
                QString marks;
                if (c.Style & fsBold)
                    marks += u'b';
                if (c.Style & fsItalic)
                    marks += u'i';
                if (c.Style & fsUnderline)
                    marks += u'u';
                if (c.Style & fsStrikeOut)
                    marks += u's';
                if (c.Script == ssSubScript)
                    marks += u'v';
                if (c.Script == ssSuperScript)
                    marks += u'^';
                if (!c.Url.isEmpty())
                    marks += u'@';
                parts << (marks.isEmpty() ? s : s + u':' + marks);
                break;
            }
            case TRtfCall::Break:
            case TRtfCall::Announce: {
                if (c.IsRow) {
                    parts << (c.Kind == TRtfCall::Break ? u']' : u'[') +
                                 QString::number(c.CellWidths.size());
                    break;
                }
                QString s = c.Kind == TRtfCall::Break ? QStringLiteral("/") : QStringLiteral("&");
                if (c.Alignment == algCenter)
                    s += u'c';
                if (c.Alignment == algRight)
                    s += u'r';
                if (c.Alignment == algJustify)
                    s += u'j';
                if (c.Numbering == nbsBullet)
                    s += u'*';
                if (c.Numbering == nbsNumber)
                    s += u'#';
                parts << s;
                break;
            }
            case TRtfCall::Picture:
                parts << QStringLiteral("P%1x%2").arg(c.Width).arg(c.Height);
                break;
            }
        }
        return parts.join(u' ');
    }

    // The text as paragraphs: a line break or a row's end starts the next one; the cells of a
    // row are separated by tabs.
    struct TParagraph {
        QString Text;
        TEasyNumberingStyle Numbering = nbsNone;
        bool IsRow = false;
    };
    std::vector<TParagraph> Paragraphs() const {
        std::vector<TParagraph> result(1);
        for (const TRtfCall& c : Calls) {
            switch (c.Kind) {
            case TRtfCall::Text:
                result.back().Text += c.S;
                break;
            case TRtfCall::Announce:
                result.back().IsRow = c.IsRow;
                result.back().Numbering = c.IsRow ? nbsNone : c.Numbering;
                break;
            case TRtfCall::Break:
                if (c.IsRow)
                    result.back().IsRow = true;
                result.push_back({});
                if (!c.IsRow)
                    result.back().Numbering = c.Numbering;
                break;
            case TRtfCall::Picture:
                break;
            }
        }
        return result;
    }

    // The paragraphs as the lines a word processor's plain-text export writes: each cell of a
    // row on a line of its own, list items without their bullet or number (the reader says
    // only that a paragraph belongs to a list), blank lines and surrounding blanks left out.
    QStringList PlainTextLines(int* ListItems = nullptr) const {
        QStringList lines;
        for (const TParagraph& p : Paragraphs()) {
            if (p.IsRow)
                lines << p.Text.split(u'\t');
            else
                lines << p.Text;
            if (ListItems && p.Numbering != nbsNone && !p.Text.trimmed().isEmpty())
                ++*ListItems;
        }
        return Tidy(lines);
    }

    // A plain-text export in the same form.
    static QStringList PlainTextLines(const QString& Text) {
        QStringList lines = SplitAtLineBreaks(Text);
        static const QRegularExpression marker(QStringLiteral("^\\s*(\u2022|\u25e6|\u25aa|"
                                                              "\\d+\\.)\\s+"));
        for (QString& s : lines)
            s.remove(marker);
        return Tidy(lines);
    }

private:
    static QStringList Tidy(QStringList Lines) {
        for (QString& s : Lines) {
            s.remove(QChar(0xFEFF));
            s = s.simplified();
        }
        Lines.removeAll(QString());
        return Lines;
    }
};
