#pragma once
// Reads an RTF fragment back the way the hint window does, through the editor model's RTF
// reader: what a user would see as text, which of it is bold and which is grey. An escaping
// fault shows as text that differs from what went in.
#include "editor/model/easyrtfimport.h"
#include "editor/model/tests/qstringprint.h"

#include <QString>

struct TRtfReadback {
    QString Text;
    QString Bold;
    QString Grey;
};

inline TRtfReadback ReadRtfFragment(const QString& Fragment) {
    constexpr TEasyColor grey = 128 + 128 * 256 + 128 * 65536;
    TRtfReadback out;
    TEasyRtfImporter reader;
    reader.SetOnParseText([&out](TCustomEasyImporter*, const QString& S,
                                 const TCustomEasyEditorAttributes* Attributes,
                                 const TCustomEasyParagraph* Paragraph,
                                 const TCustomEasyEditorObject* Picture) {
        if (Paragraph || Picture || !Attributes)
            return;
        out.Text += S;
        if (Attributes->Style() & fsBold)
            out.Bold += S;
        if (Attributes->Color() == grey)
            out.Grey += S;
    });
    reader.ParseString(QLatin1String("{\\rtf1 ") + Fragment + QLatin1Char('}'));
    return out;
}
