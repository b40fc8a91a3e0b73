#pragma once
// Generated PHP texts whose size grows with a scale factor, each stressing one dimension of the
// PHP parser: many classes, one huge class, many functions, deep nesting of several kinds,
// heredocs, variables used many times, namespaces, imports, one long line, real code repeated.
// The parser's tests bound the work each shape costs at eight times the scale, and its
// benchmark prints the time per MB at 1, 4 and 16 times.
#include "language/phpsource.h"

#include <QString>

#include <vector>

struct TPhpShape {
    const char* Name;
    QString (*Make)(int Scale); // about 64 KB per unit of Scale
    bool FromCorpus = false;    // built from the installed packages' files
};

// Every shape; those built from the Debian PHP packages are left out when the packages are
// missing.
const std::vector<TPhpShape>& PhpShapes();

// One way the program calls ParsePhpSource.
struct TPhpParseMode {
    const char* Name;
    bool AllVariables, Group, FindVarClass, IncludeLocals, InferTypes;
    const char* VarName;
    int ParamMode;
};

// The outline (plain and grouped), the code index, the variables at the caret, the class of
// $this, the members of a document with types inferred, and the class of a variable that is
// never found (the scan looks for it to the end).
const std::vector<TPhpParseMode>& PhpParseModes();

// Parses Text in Mode with the caret at CaretPos.
TPhpItems ParsePhpIn(const QString& Text, const TPhpParseMode& Mode, int CaretPos);

// The inputs of the parser's reviewed digests, all of them our own text: the first 16 KB of
// every shape not built from the corpus, and the PHP fixtures of language/tests/fixtures.
// Label: "shape: " and the shape's name, or "fixture: " and the file's name. The corpus has no
// digests: another version of a package would have other ones.
struct TPhpDigestInput {
    QString Label;
    QString Text;
};
std::vector<TPhpDigestInput> PhpDigestInputs();

// Every field of every item, one item a line, its occurrences indented below it.
QString PhpItemsDump(const TPhpItems& Items);

// One row of the digests: the input's label, the mode, a hash of the text (a changed row says
// whether the input or the parser changed), the number of items and a hash of their dump,
// tab-separated. The caret stands in the middle of the text.
QString PhpDigestRow(const TPhpDigestInput& Input, const TPhpParseMode& Mode,
                     const TPhpItems& Items);
