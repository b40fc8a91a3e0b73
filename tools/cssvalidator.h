#pragma once
// The program's own CSS checker: a hand-written scanner over a style sheet (or the <style>
// elements of a page) with three contexts (selector, declaration, value), a brace count and a
// stack of per-rule results in which the rules of at-rule blocks nest. Each property name is
// looked up in the definition file of the chosen CSS specification and each value checked
// against that property's value definition with the value readers of the language library.
// Structural faults that make further scanning meaningless are fatal: the text's results are
// dropped and the fatal message alone is returned. Runs on the calling thread; the definition
// files are parsed once per run of the program and kept.
#include "language/syntaxcheck.h"

#include <QList>
#include <QString>
#include <QStringList>

// One rule (or at-rule block) and its messages. Positions are 1-based in the checked text.
struct TCSSVldtnRslt {
    QString Selector;
    QStringList PropertyNames;
    QStringList PropertyNames2;
    int Start = 0;
    int Length = 0;
    TVldtnMsgs Messages;
    QString ProcessingState; // "a" open, "c" closed, "r" checked, "n" no further messages
};
using TCSSVldtnRslts = QList<TCSSVldtnRslt>;

// Checks Text, a style sheet, or with IsHtml a page whose <style> elements are checked one by
// one (the later element's results first). Spec names the definition file
// DataDir + "cssdefs/" + Spec + ".ini". Empty is set when there was nothing to check. When
// something was checked and nothing was found, Results is one entry holding the information
// "0 errors, 0 warnings".
void ValidateCss(const QString& Text, const QString& Spec, bool IsHtml, bool& Empty,
                 const QString& DataDir, TCSSVldtnRslts& Results);

// The tokens a property's value may hold, after the named types of "%types" were expanded
// (letter case kept; membership is compared without regard to case). Installed font names are
// added where "<font>" occurs. The list of a property is built once per definition file.
QStringList CssPropertyTokens(const QString& DefinitionFile, const QString& Property);

// Text with every comment replaced by as many spaces; quoted strings copied unchanged.
QString BlankCssComments(const QString& Text);

// Whether Text is an identifier: a letter or "_" first ("-" and a letter with AllowHyphen),
// then "-", digits, letters, "\" and "_".
bool IsCssIdentifier(const QString& Text, bool AllowHyphen);
