#pragma once
// What the language analysis reads of an editor: the document it shows (text, line buffer and
// highlighter), where its caret is and what it has selected. The editor control gives it; code
// that has only a document (tests, worker threads) uses TEasySourceTextAccess, so the analysis
// never needs a widget.
#include "editor/model/easyeditsource.h"

#include <QPoint>

#include <algorithm>

class TEasyTextAccess {
public:
    virtual ~TEasyTextAccess() = default;
    // The document; never null.
    virtual TCustomEasyEditSource* AccessSource() const = 0;
    // The caret as a character offset into the document's text (every line followed by the
    // document's line break), from 0; a selection starts here.
    virtual int AccessSelStart() const = 0;
    // The selection's length in characters, 0 without one.
    virtual int AccessSelLength() const = 0;
    // The caret as (column, line), both from 0, as editor positions are (GetRealChar turns the
    // column into an index in the line).
    virtual QPoint AccessCaret() const = 0;
    // Where AccessSelStart stands (the selection's start, or the caret) as (character index in
    // its line, line), the index counted as AccessSelStart counts it: readers that take only the
    // lines around it find them without counting the text above.
    virtual QPoint AccessSelStartPlace() const = 0;
};

// Over a document alone: a caret and a selection of its own, columns without tab expansion.
class TEasySourceTextAccess : public TEasyTextAccess {
public:
    explicit TEasySourceTextAccess(TCustomEasyEditSource& Source) : FSource(Source) {}

    void SetCaret(QPoint Caret) { FCaret = Caret; }
    void SetSelLength(int Length) { FSelLength = Length; }

    TCustomEasyEditSource* AccessSource() const override { return &FSource; }
    int AccessSelStart() const override {
        const TEasyStrings& lines = FSource.Strings();
        const int breakLength = lines.LineBreak() == lbCRLF ? 2 : 1;
        int offset = 0;
        const int line = std::clamp(FCaret.y(), 0, lines.Count());
        for (int i = 0; i < line; ++i)
            offset += lines.GetLength(i) + breakLength;
        if (line < lines.Count())
            offset += std::clamp(FCaret.x(), 0, lines.GetLength(line));
        return offset;
    }
    int AccessSelLength() const override { return FSelLength; }
    QPoint AccessCaret() const override { return FCaret; }
    QPoint AccessSelStartPlace() const override {
        const TEasyStrings& lines = FSource.Strings();
        const int line = std::clamp(FCaret.y(), 0, lines.Count());
        return QPoint(line < lines.Count() ? std::clamp(FCaret.x(), 0, lines.GetLength(line)) : 0,
                      line);
    }

private:
    TCustomEasyEditSource& FSource;
    QPoint FCaret;
    int FSelLength = 0;
};
