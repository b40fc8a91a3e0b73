/*
 * Holds an ordered collection of code templates and turns it into a small ASCII text and back.
 * Saving goes through SaveToText, which writes nested object, item and end parts and leaves the
 * quoting to WriteString; loading goes through LoadFromText, which pulls tokens from a TReader in
 * the same order. The stream and file methods wrap those two, so the format is settled in one
 * place. A load fills a separate list and moves it in at the very end. The last methods word the
 * templates that fit a typed prefix for a completion list.
 */
#include "editor/view/easycodetemplates.h"

#include "foundation/myunicode.h"

#include <cctype>
#include <optional>

namespace {
// Characters of a quoted piece on one line before the string goes on, after a "+", on the next.
constexpr int PieceLength = 64;

bool Printable(QChar C) {
    return C.unicode() >= 32 && C.unicode() < 127;
}

// A string as the text form writes it: printable ASCII in single quotes (inner quotes
// doubled), anything else as "#" and its code outside them; long strings in pieces joined by
// "+" at line ends.
void WriteString(QByteArray& Out, const QString& S, int Indent) {
    // The reader takes at least one piece for a string, so an empty one still needs its pair of
    // quotes; an empty line of code is written this way.
    if (S.isEmpty()) {
        Out += "''";
        return;
    }
    bool quoted = false;
    int onLine = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        // The count is of characters of S, not of bytes written: a doubled quote or a code such as
        // #233 counts as one. A string of 130 characters gives pieces of 64, 64 and 2.
        if (onLine >= PieceLength && i > 0) {
            if (quoted)
                Out += '\'';
            quoted = false;
            Out += " +\n" + QByteArray(Indent, ' ');
            onLine = 0;
        }
        const QChar c = S[i];
        if (Printable(c)) {
            if (!quoted)
                Out += '\'';
            quoted = true;
            Out += c == u'\'' ? QByteArray("''") : QByteArray(1, char(c.unicode()));
        } else {
            if (quoted)
                Out += '\'';
            quoted = false;
            // Codes stand outside the quotes: a, U+00E9, b becomes 'a'#233'b'. The code is that of
            // a UTF-16 unit, so a character beyond 0xFFFF takes two codes in a row, which the
            // reader puts together again.
            Out += '#' + QByteArray::number(c.unicode());
        }
        ++onLine;
    }
    if (quoted)
        Out += '\'';
}

// Reads the text form back, token by token.
class TReader {
public:
    explicit TReader(const QByteArray& Text) : FText(Text) {}

    void SkipBlanks() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\n'))
            ++FPos;
    }
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    // The end of the text shows as a zero character, so Symbol fails there and the loops of
    // LoadFromText that wait for a closing sign come to an end.
    char Peek() {
        SkipBlanks();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    bool Symbol(char C) {
        if (Peek() != C)
            return false;
        ++FPos;
        return true;
    }
    // A name, dotted parts included.
    QByteArray Ident() {
        SkipBlanks();
        const qsizetype start = FPos;
        while (FPos < FText.size() &&
               (std::isalnum(uchar(FText[FPos])) || FText[FPos] == '_' || FText[FPos] == '.'))
            ++FPos;
        return FText.mid(start, FPos - start);
    }
    bool Word(const char* W) {
        // A whole name is read before comparing, so "end" does not match the start of "ending"; on
        // a mismatch the position goes back and the next test sees the same name.
        const qsizetype keep = FPos;
        if (Ident().compare(W, Qt::CaseInsensitive) == 0)
            return true;
        FPos = keep;
        return false;
    }
    // Blanks on the same line only.
    char PeekOnLine() {
        // Stopping at the line end is what separates the strings of a Code.Strings list: 'a' and
        // 'b' on two lines are two strings, while 'a' + and 'b' on two lines are one.
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t'))
            ++FPos;
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    // Quoted pieces and character codes on one line, or joined by "+" across lines.
    std::optional<QString> String() {
        QString s;
        bool any = false;
        bool joined = false;
        for (;;) {
            const char c = !any || joined ? Peek() : PeekOnLine();
            joined = false;
            if (c == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size())
                        return std::nullopt;
                    const char d = FText[FPos++];
                    // A quoted piece may not run over a line end; line breaks inside a string
                    // arrive as #13 and #10.
                    if (d == '\n' || d == '\r')
                        return std::nullopt;
                    if (d == '\'') {
                        // Two quotes in a row stand for one inside the piece; a single one ends
                        // it.
                        if (FPos < FText.size() && FText[FPos] == '\'') {
                            s += u'\'';
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    s += QChar(uchar(d));
                }
                any = true;
            } else if (c == '#') {
                ++FPos;
                const qsizetype start = FPos;
                while (FPos < FText.size() && std::isdigit(uchar(FText[FPos])))
                    ++FPos;
                bool ok = false;
                // A "#" without digits fails the conversion, and a code above 0xFFFF would not fit
                // one UTF-16 unit.
                const uint code = FText.mid(start, FPos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    return std::nullopt;
                s += QChar(char16_t(code));
                any = true;
            } else if (c == '+' && any) {
                ++FPos;
                joined = true;
            } else
                break;
        }
        if (!any)
            return std::nullopt;
        return s;
    }

private:
    // A reference, not a copy: the text must outlive the reader.
    const QByteArray& FText;
    qsizetype FPos = 0;
};
} // namespace

// The reference points into the vector, so it holds only until templates are next added or
// removed.
TEasyCodeTemplate& TEasyCodeTemplates::Add() {
    FItems.emplace_back();
    return FItems.back();
}

TEasyCodeTemplate& TEasyCodeTemplates::Add(const QString& Name, const QString& Desc,
                                           const QStringList& Code) {
    TEasyCodeTemplate& t = Add();
    t.Name = Name;
    t.Desc = Desc;
    t.Code = Code;
    return t;
}

void TEasyCodeTemplates::Delete(int Index) {
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

QByteArray TEasyCodeTemplates::SaveToText() const {
    QByteArray out = "object TEasyHolder\n  P = <";
    // Empty properties are left out, and loading gives them back as the empty defaults of a new
    // template. An empty collection is written as "P = <>".
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TEasyCodeTemplate& t = FItems[i];
        out += "\n    item";
        if (!t.Name.isEmpty()) {
            out += "\n      Name = ";
            WriteString(out, t.Name, 8);
        }
        if (!t.Desc.isEmpty()) {
            out += "\n      Desc = ";
            WriteString(out, t.Desc, 8);
        }
        if (!t.Code.isEmpty()) {
            out += "\n      Code.Strings = (";
            for (qsizetype k = 0; k < t.Code.size(); ++k) {
                out += "\n        ";
                WriteString(out, t.Code[k], 8);
            }
            out += ")";
        }
        out += "\n    end";
    }
    out += ">\nend\n";
    return out;
}

bool TEasyCodeTemplates::LoadFromText(const QByteArray& Text) {
    TReader r(Text);
    // The holder's header names its class; its one property carries the collection.
    if (!r.Word("object") || r.Ident().isEmpty())
        return false;
    // The property name must match in case, unlike the words "object", "item" and "end".
    if (r.Ident() != "P" || !r.Symbol('=') || !r.Symbol('<'))
        return false;
    std::vector<TEasyCodeTemplate> items;
    // With the text cut short neither ">" nor "item" matches, so the loop ends with a failure.
    while (!r.Symbol('>')) {
        if (!r.Word("item"))
            return false;
        TEasyCodeTemplate t;
        while (!r.Word("end")) {
            const QByteArray name = r.Ident();
            if (name.isEmpty() || !r.Symbol('='))
                return false;
            if (name.compare("Code.Strings", Qt::CaseInsensitive) == 0) {
                if (!r.Symbol('('))
                    return false;
                while (!r.Symbol(')')) {
                    const std::optional<QString> line = r.String();
                    if (!line)
                        return false;
                    t.Code.append(*line);
                }
                continue;
            }
            // Any property besides Code.Strings must have a string as its value, even one whose
            // name is unknown; a number there fails the load.
            const std::optional<QString> value = r.String();
            if (!value)
                return false;
            if (name.compare("Name", Qt::CaseInsensitive) == 0)
                t.Name = *value;
            else if (name.compare("Desc", Qt::CaseInsensitive) == 0)
                t.Desc = *value;
            // Other properties of a later version are passed over.
        }
        items.push_back(std::move(t));
    }
    // Text after the final "end", other than blanks, makes the load fail too.
    if (!r.Word("end") || !r.AtEnd())
        return false;
    FItems = std::move(items);
    return true;
}

bool TEasyCodeTemplates::SaveToStream(QIODevice& Stream) const {
    const QByteArray text = SaveToText();
    // A write that fails or takes fewer bytes than asked counts as a failure.
    return Stream.write(text) == text.size();
}

bool TEasyCodeTemplates::LoadFromStream(QIODevice& Stream) {
    return LoadFromText(Stream.readAll());
}

bool TEasyCodeTemplates::SaveToFile(const QString& FileName, QString* Error) const {
    QString error;
    const bool ok = WriteFileAtomic(FileName, SaveToText(), false, error);
    if (Error)
        *Error = error;
    return ok;
}

// Error is written on failure only, so a caller must go by the result and not by an old message.
// Both failures leave the collection as it was.
bool TEasyCodeTemplates::LoadFromFile(const QString& FileName, QString* Error) {
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(FileName, bytes, error) != TFileStatus::Regular) {
        if (Error)
            *Error = error;
        return false;
    }
    const bool ok = LoadFromText(bytes);
    if (!ok && Error)
        *Error = QStringLiteral("\"%1\" is not a code-template file.").arg(FileName);
    return ok;
}

QString TEasyCodeTemplates::TemplateToString(const TEasyCodeTemplate& Template) {
    // The "|" starts the second column of the list, and the braces keep the bold style to the
    // name.
    return Template.Desc + QStringLiteral("|     {\\b ") + Template.Name + u'}';
}

int TEasyCodeTemplates::TemplateToStrings(QStringList& Strings, QList<int>& Indexes,
                                          QStringList& CodeStrings, const QString& S) const {
    Strings.clear();
    Indexes.clear();
    CodeStrings.clear();
    auto add = [&](int I) {
        Strings.append(TemplateToString(FItems[size_t(I)]));
        Indexes.append(I);
        CodeStrings.append(FItems[size_t(I)].Name);
    };
    int first = -1;
    if (!S.isEmpty())
        for (int i = 0; i < Count() && first < 0; ++i)
            if (FItems[size_t(i)].Name.startsWith(S, Qt::CaseInsensitive))
                first = i;
    // Only the first match is tested for equality. With the names "forall" and "for" in that
    // order, typing "for" finds "forall" first, so both are listed and the result is -1; in the
    // other order "for" stands alone and the result is 0.
    if (first >= 0 && FItems[size_t(first)].Name.compare(S, Qt::CaseInsensitive) == 0) {
        add(first);
        return 0;
    }
    for (int i = 0; i < Count(); ++i)
        if (first < 0 || FItems[size_t(i)].Name.startsWith(S, Qt::CaseInsensitive))
            add(i);
    return -1;
}
