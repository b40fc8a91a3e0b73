#pragma once
// The two callbacks every loaded highlighter gets: CSS colour values painted in their own
// colour, and the look-ahead that lets the rules tell JSX tags from comparisons. The data
// module's InitParserScript attaches them (datamain.h).
#include "editor/model/easyparser.h"

#include <QString>
#include <QStringView>

#include <functional>

class QObject;

// What a text begins with, as far as JSX goes: no tag, an opening tag, a self-closing tag or a
// closing tag.
enum TJsxTagKind { jtNone, jtOpening, jtSelfClosing, jtClosing };
// Recognises the JSX tag at the start of a text. The program sets it to ScanJsxTag; without it
// no text is a JSX tag.
extern std::function<TJsxTagKind(QStringView Text)> JsxTagRecogniser;
// The language library's JSX scanner's answer for the tag at the start of Text (the view runs
// to the end of what the highlighter hands over: the rest of the line). A tag still open where
// the line ends is an opening tag: the highlighter reads one line at a time and carries the
// tag's state over to the next ones, where its ">" or "/>" ends it.
TJsxTagKind ScanJsxTag(QStringView Text);

// Answers the rules' Lookahead:Jsx and Lookahead:JsxEnded. A tag found at P is pushed onto the
// parameters' two stacks (opening, closing); the ended check pops them and answers whether the
// popped tag closed, or the rule matched "/>". Any other directive answers false.
bool JsxLookahead(TEasySpecialDirective Special, TSpecialParamRec& ASpecialParams, QStringView P,
                  bool& IsOpening, bool& IsClosing);

// With "InlineColorPreview" on, a run of the "tcsscolor" style is painted on the colour it
// names, in dark grey text on a light colour and white on a dark one. Anything that is not a
// colour keeps its style.
void ColorPreviewStyleFunction(TCustomEasyParser* Sender, QObject* Edit, int Char, int Line,
                               int WrapLine, int AData, const QString& LineStr, int PosInLine,
                               const QString& S, const QString& FmtS, TEasyColor& AColor,
                               TEasyColor& AFontColor, TEasyFontStyles& AFontStyle);

// The CSS colour text at Pos (0-based) of Line: "#" with its hex digits, a colour name, or a
// colour function up to its ")". Empty when nothing there looks like one.
QString CssColorTextAt(const QString& Line, int Pos);
