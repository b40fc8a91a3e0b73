#pragma once
// The spelling check of a document: a parser that walks an editor's text character by character
// and selects, replaces and skips words in it (TEasyAddictParser over the code editor), and the
// walk that reads words through such a parser, asks the spell checker about each and stops at
// the first one it refuses (TSpellCheckWalk). The spelling dialog drives the walk; neither knows
// the other's widgets.
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
class TCustomEasyEdit;
class TSpellChecker;

// A walk over the text of one control, as the spelling check sees it: a current position that
// moves one character at a time, a word selected behind it, replaced or skipped, and where on
// the screen the control and the selection lie (so that the dialog keeps clear of the word).
class TControlParser {
public:
    enum TPositionType { ptCurrent, ptEnd };

    virtual ~TControlParser();
    virtual void Initialize(QWidget* EditControl) = 0;
    // The character at the current position; character 0 where there is none.
    virtual QChar GetChar() = 0;
    virtual void GetLine(QString& S) = 0;
    // One character on (back); false when the walk has left the text or its range.
    virtual bool MoveNext() = 0;
    virtual bool MovePrevious() = 0;
    virtual void SetPosition(int XPos, int YPos, TPositionType PosType) = 0;
    virtual void GetPosition(int& XPos, int& YPos) = 0;
    // Selects the word of Length characters that ends just before the current position.
    virtual void SelectWord(int Length) = 0;
    virtual void ReplaceWord(const QString& Replacement, int State) = 0;
    virtual void IgnoreWord(int State) = 0;
    virtual void CenterSelection() = 0;
    virtual void GetCursorPosition(int& XPos, int& YPos) = 0;
    virtual void GetSelectionPosition(int& XPosStart, int& YPosStart, int& XPosEnd,
                                      int& YPosEnd) = 0;
    // Screen rectangles of the control's client area and of the selected word.
    virtual void GetControlScreenPosition(QRect& ControlPosition) = 0;
    virtual void GetSelectionScreenPosition(QRect& SelectionPosition) = 0;
    virtual void UndoLast(int State, int UndoAction, int& UndoData) = 0;
    // Whether the word of Length characters that ends just before the current position lies in
    // text a person wrote to be read (prose, comments, strings) rather than in markup or code.
    virtual bool InCheckedText(int Length);
};

// The parser over the code editor. The position is (X, Y): X a 1-based character position in
// line Y, Y a 0-based line index. The line in hand is kept with one blank appended, so the end
// of every line ends a word; it is read again only when the walk reaches another line or the
// line was changed, never once per character or word. Lines are read as the editor shows them
// (tabs as the columns they span), so positions are the editor's own columns.
class TEasyAddictParser : public TControlParser {
public:
    void Initialize(QWidget* EditControl) override;
    QChar GetChar() override;
    void GetLine(QString& S) override;
    bool MoveNext() override;
    bool MovePrevious() override;
    void SetPosition(int XPos, int YPos, TPositionType PosType) override;
    void GetPosition(int& XPos, int& YPos) override;
    void SelectWord(int Length) override;
    // Replaces the selected word as one undo step; on the end line of a range the range's end
    // moves by the difference in length, so the rest of the range is still checked.
    void ReplaceWord(const QString& Replacement, int State) override;
    // Skips the selected word and has its line highlighted again (its spelling marks redrawn).
    void IgnoreWord(int State) override;
    void CenterSelection() override;
    void GetCursorPosition(int& XPos, int& YPos) override;
    void GetSelectionPosition(int& XPosStart, int& YPosStart, int& XPosEnd, int& YPosEnd) override;
    void GetControlScreenPosition(QRect& ControlPosition) override;
    void GetSelectionScreenPosition(QRect& SelectionPosition) override;
    void UndoLast(int State, int UndoAction, int& UndoData) override;
    // With a highlighter that names the tokens spelling reads, a word counts only where its
    // first character carries one of them: text between tags, comments and strings of a page or
    // a script, never a tag, an attribute, a doctype or a keyword.
    bool InCheckedText(int Length) override;
    // Makes FLine the text of line FPt.Y; false when there is no such line.
    virtual bool LoadCurrentLine();

private:
    TCustomEasyEdit* FEdit = nullptr;
    QPoint FEndPt;
    QPoint FPt;
    bool FEnd = false;
    QString FLine;
    int FIndex = -1;
    int FLength = 0;
    int FCount = 0;
    bool FDirty = true;
};

// Reads the words of a parser's text and stops at each one the spell checker refuses. A word is
// a run of letters (with their combining marks) and digits, an apostrophe between two letters
// included; a word holding a digit is not checked. Words of Ignore All pass for the rest of the
// walk, words of Change All are replaced wherever they come again; a word added goes into the
// spell checker's own list and is known in later runs too.
// How far one step of a walk got: to an unknown word, to the end, or paused between two words.
enum class TWalkStep { Found, End, Paused };

class TSpellCheckWalk {
public:
    TSpellCheckWalk(TControlParser& Parser, TSpellChecker& Spell);

    // Walks on to the next refused word, selects it and keeps it as Word(); false at the end
    // of the text (or of the range).
    bool FindNext();
    // The same in steps: after reading about MaxChars characters it pauses between two words,
    // and the next step goes on from there (a long text is walked without holding up the
    // window).
    TWalkStep Step(int MaxChars);
    QString Word() const { return FWord; }
    QStringList Suggestions() const;

    // What the dialog's buttons do with the word in hand.
    void Ignore();
    void IgnoreAll();
    void Change(const QString& Replacement);
    void ChangeAll(const QString& Replacement);
    // False (Error set) when the spell checker refused the word or could not keep its list.
    bool Add(QString* Error = nullptr);

    // Words read and words replaced so far.
    int WordsChecked() const { return FWordsChecked; }
    int Replacements() const { return FReplacements; }
    bool WordsAdded() const { return FWordsAdded; }

private:
    bool Known(const QString& Word);

    TControlParser& FParser;
    TSpellChecker& FSpell;
    QString FWord;
    QSet<QString> FIgnored;
    QHash<QString, QString> FChangeAll;
    // The checker's verdicts of this walk: a text repeats its words, and each costs a
    // dictionary look-up only once.
    QHash<QString, bool> FVerdicts;
    int FWordsChecked = 0;
    int FReplacements = 0;
    bool FWordsAdded = false;
};
