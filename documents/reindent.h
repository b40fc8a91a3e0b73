#pragma once
// The indentation style of a document, and pasted or proposed lines converted to it before they
// go in: another indent width re-stepped to the document's, blanks turned into tabs or tabs
// into blanks, and unindented lines given the indentation of the place they go to. The
// document window re-indents what is pasted (the Smart Tag can undo it); the AI assistant's
// preview converts proposed code.
//
// Measurements look at the first MaxIndentLinesExamined lines of the text they examine;
// conversions apply to every line.
class QChar;
class TCustomEasyEdit;
class TEasyStrings;

inline constexpr int MaxIndentLinesExamined = 10001;

// Euclid's greatest common divisor; A must not be 0.
int GreatestCommonDivisor(int A, int B);
// Among the lines that are not blank and start with more than one blank: more than 90 % start
// with a multiple of IndentWidth blanks (true when there are no such lines).
bool IsIndentConsistent(const TEasyStrings& Lines, int IndentWidth);
// Of the non-blank lines of Edit's document that start with A or with B, more than 90 % start
// with A (true when there are none).
bool MostLinesStartWith(const TCustomEasyEdit& Edit, QChar A, QChar B);
bool DocumentUsesTabs(const TCustomEasyEdit& Edit);
bool DocumentUsesSpaces(const TCustomEasyEdit& Edit);
// Converts Lines to the indentation of Edit's document (indent width IndentWidth, tabs when
// UseTabs and the document uses them); true when Lines changed. A document whose own indents
// are inconsistent is not taken as a model: nothing changes then.
bool ReindentPastedText(const TCustomEasyEdit& Edit, TEasyStrings& Lines, int IndentWidth,
                        bool UseTabs);
// The fewest leading C of the non-empty lines First to Last (0 when there are none).
int MinLeadingCount(const TEasyStrings& Lines, int First, int Last, QChar C);
// Lines without indentation of their own (from their second line on) get the indentation of
// the place in Edit where they go: the blanks (or tabs, UseTabs) before the caret, or the
// least indentation of the selected lines. The first line goes in after what stands before the
// caret and keeps its own start.
void AlignIndentToCaret(const TCustomEasyEdit& Edit, TEasyStrings& Lines, bool UseTabs);
