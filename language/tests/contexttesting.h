#pragma once
// What the completion-context tests and benchmarks share: the shipped highlighters (data/parsers),
// and a document highlighted with one of them behind the editor interface, its caret and selection
// written into the text.
//
// The caret's column counts characters (a tab as one). Marks in a test text: "|" is the caret, "«"
// and "»" enclose a selection (the caret at "«"), and "¦" stands for a literal "|".
#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easytextaccess.h"

#include <QFile>
#include <QHash>

#include <memory>

// The highlighter of data/parsers/<Name>.dat, compiled once per test program.
inline TEasyEditorParser* ShippedScheme(const QString& Name) {
    static QHash<QString, std::shared_ptr<TEasyEditorParser>> schemes;
    auto found = schemes.constFind(Name);
    if (found != schemes.cend())
        return found->get();
    auto parser = std::make_shared<TEasyEditorParser>();
    QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + Name + QStringLiteral(".dat"));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    parser->SetRulesText(QString::fromUtf8(f.readAll()));
    if (!parser->CompileError().isEmpty())
        return nullptr;
    schemes.insert(Name, parser);
    return parser.get();
}

// A highlighted document with its caret, from a marked text.
class TMarkedDocument {
public:
    // Beyond: columns the caret stands to the right of its mark (beyond the end of a line).
    TMarkedDocument(const QString& Scheme, const QString& Marked, int Beyond = 0) : FEditor(FDoc) {
        SetScheme(Scheme);
        QString text = Marked;
        int selection = 0;
        const qsizetype open = text.indexOf(u'«');
        if (open >= 0) {
            const qsizetype close = text.indexOf(u'»', open);
            selection = int(close - open - 1);
            text.remove(close, 1);
            text.replace(open, 1, u'|');
        }
        qsizetype at = text.indexOf(u'|');
        if (at < 0)
            at = text.size();
        text.remove(at, 1);
        text.replace(u'¦', u'|');
        const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
        FText = text;
        FDoc.Strings().SetText(text);
        FEditor.SetCaret(QPoint(int(at - lineStart) + Beyond, int(text.left(at).count(u'\n'))));
        FEditor.SetSelLength(selection);
    }

    // False when the scheme could not be loaded (the document then has no token names).
    bool Valid() const { return FParser != nullptr; }
    // Unmarked text, the caret before the character at a 0-based offset.
    struct TCaretOffset {
        qsizetype Value;
    };
    TMarkedDocument(const QString& Scheme, const QString& Text, TCaretOffset Caret)
        : FEditor(FDoc) {
        SetScheme(Scheme);
        FText = Text;
        FDoc.Strings().SetText(Text);
        const qsizetype lineStart = Text.lastIndexOf(u'\n', Caret.Value - 1) + 1;
        FEditor.SetCaret(
            QPoint(int(Caret.Value - lineStart), int(Text.left(Caret.Value).count(u'\n'))));
    }

    const TEasyTextAccess& Editor() const { return FEditor; }
    TEasyEditSource& Document() { return FDoc; }
    // The text without its marks.
    const QString& Text() const { return FText; }

private:
    void SetScheme(const QString& Scheme) {
        // Tabs are kept: the document's text is the text given, offsets and all.
        TEasySourceOptions options = FDoc.Options();
        options.Include(srUseTab);
        FDoc.SetOptions(options);
        FParser = ShippedScheme(Scheme);
        if (FParser)
            FDoc.SetParser(FParser);
    }

    TEasyEditSource FDoc;
    TEasySourceTextAccess FEditor;
    TEasyEditorParser* FParser = nullptr;
    QString FText;
};
