/*
 * Reads what a PHP text declares and which declarations apply at a caret. TPhpCaretSource hides
 * whether the answers come from a whole text, from a window around the caret, or from a kept
 * insight, and gives its callers positions already mapped back out of the window.
 * ParsePhpWithIncludes builds on it: the document's own declarations come first, then those of the
 * files it includes, then the indexed ones. Namespaces take a separate path, a light scan that
 * lists them in text order and a lookup that picks the one covering a position.
 */
#include "language/phpdeclarations.h"

#include "language/contextchars.h"

#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexqueries.h"
#include "language/documentinsight.h"
#include "language/editortext.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace ContextChars;

namespace {

// The mask has 16 bits, one for each type code, so a type above 15 never passes. A type with code
// 3 is wanted when the mask has the bit of value 8.
bool InTypeMask(quint16 TypeMask, TPhpItemType Type) {
    return int(Type) <= 15 && (TypeMask & (1u << Type)) != 0;
}

// One scan of a document for its namespace declarations, over 0-based indexes.
class TPhpNamespaceScan {
public:
    TPhpNamespaceScan(const QString& Text, TPhpItems& Items)
        : FText(Text), FItems(Items), N(int(Text.size())) {}

    void Run() {
        const qsizetype open = FText.indexOf(QLatin1String("<?"));
        if (open < 0)
            return;
        for (qsizetype i = 0; i < open; ++i)
            if (!IsAllBlank(FText[i]))
                return; // markup before the code: no namespace may be declared
        I = int(open) + 2;
        while (I < N) {
            const QChar c = FText[I];
            if (c == u'{') {
                ++Depth;
                ++I;
            } else if (c == u'}') {
                --Depth;
                ++I;
                // Only the brace that brings the depth back to zero ends the namespace; those of
                // classes and functions inside it leave the depth at 1 or more.
                if (FBracedIndex >= 0 && Depth == 0) {
                    TPhpItem& ns = FItems[size_t(FBracedIndex)];
                    ns.Length = I + 1 - ns.Start; // through the closing brace
                    FBracedIndex = -1;
                }
            } else if (c == u'#' && At(I + 1) == u'[') {
                I += 2; // an attribute, code
            } else if (c == u'#' || (c == u'/' && At(I + 1) == u'/')) {
                SkipLineComment();
            } else if (c == u'/' && At(I + 1) == u'*') {
                const qsizetype close = FText.indexOf(QLatin1String("*/"), I + 2);
                I = close < 0 ? N : int(close) + 2;
            } else if (c == u'"' || c == u'\'') {
                SkipString(c);
            } else if (c == u'?' && At(I + 1) == u'>') {
                // Text between "?>" and the next "<?" is markup; with no further "<?" the scan is
                // over.
                const qsizetype next = FText.indexOf(QLatin1String("<?"), I + 2);
                I = next < 0 ? N : int(next) + 2;
            } else if (c == u'<' && At(I + 1) == u'<' && At(I + 2) == u'<') {
                SkipHeredoc();
            } else if ((c == u'n' || c == u'N') && IsKeyword()) {
                Declaration();
            } else {
                ++I;
            }
        }
    }

private:
    QChar At(int Index) const { return Index >= 0 && Index < N ? FText[Index] : QChar(); }

    // "//" and "#" comments end at a line break or where the island closes.
    void SkipLineComment() {
        // Stops in front of "?>" without consuming it, so that Run sees the end of the island and
        // skips the markup after it.
        while (I < N && !IsLineBreak(FText[I]) && !(FText[I] == u'?' && At(I + 1) == u'>'))
            ++I;
    }

    void SkipString(QChar Quote) {
        int k = I + 1;
        while (k < N) {
            if (FText[k] == u'\\') {
                k += 2;
                continue;
            }
            if (FText[k] == Quote)
                break;
            ++k;
        }
        I = std::min(k + 1, N);
    }

    // "<<<" with an optional blank run, a label (quoted for a nowdoc); the body is text up to
    // the closing label, which stands first on its line (after blanks) with no name character
    // after it.
    void SkipHeredoc() {
        int k = I + 3;
        while (k < N && (FText[k] == u' ' || FText[k] == u'\t'))
            ++k;
        QChar quote;
        if (FText[k] == u'"' || FText[k] == u'\'')
            quote = FText[k++];
        const int labelStart = k;
        while (k < N && IsNameChar(FText[k]))
            ++k;
        const QString label = FText.mid(labelStart, k - labelStart);
        if (!quote.isNull() && At(k) == quote)
            ++k;
        if (label.isEmpty() || !IsLineBreak(At(k))) {
            I += 3; // a shift, not a heredoc
            return;
        }
        // Each occurrence of the label is tried in turn. With the label EOT, an indented "EOT;"
        // closes the body, while "EOTX" or "see EOT" does not. Without a closing label the rest of
        // the text is body.
        for (qsizetype at = FText.indexOf(label, k); at >= 0; at = FText.indexOf(label, at + 1)) {
            int b = int(at) - 1;
            while (b >= 0 && (FText[b] == u' ' || FText[b] == u'\t'))
                --b;
            if ((b < 0 || IsLineBreak(FText[b])) && !IsNameChar(At(int(at + label.size())))) {
                I = int(at + label.size());
                return;
            }
        }
        I = N;
    }

    // "namespace" as a word of its own, not a member or variable named so.
    bool IsKeyword() const {
        if (QStringView(FText).mid(I, 9).compare(QLatin1String("namespace"), Qt::CaseInsensitive) !=
            0)
            return false;
        const QChar before = At(I - 1);
        if (IsQualifiedChar(before) || before == u'$' || before == u'>' || before == u':')
            return false;
        return !IsQualifiedChar(At(I + 9));
    }

    // Records a namespace declared at depth zero, with or without braces. The name may be empty,
    // as in "namespace {", which stands for the global namespace.
    void Declaration() {
        const int start = I;
        // Steps past the keyword before any return, so that Run does not meet the same word again.
        I += 9;
        int k = I;
        while (k < N && IsAllBlank(FText[k]))
            ++k;
        // "namespace\foo()" names something relative to the namespace; it declares nothing.
        if (Depth != 0 || k == I || At(k) == u'\\')
            return;
        const int nameStart = k;
        while (k < N && IsQualifiedChar(FText[k]))
            ++k;
        TPhpItem item;
        item.Name = FText.mid(nameStart, k - nameStart);
        item.ItemType = pitNamespaceDeclaration;
        item.Start = start + 1;
        while (k < N && IsAllBlank(FText[k]))
            ++k;
        if (At(k) == u'{') {
            FBracedIndex = int(FItems.size());
            ++Depth;
            ++k;
        }
        FItems.push_back(std::move(item));
        I = k;
    }

    const QString& FText;
    TPhpItems& FItems;
    const int N;
    int I = 0;
    int Depth = 0;
    // One index is enough: while it is set Depth is at least 1, and Declaration records nothing at
    // that depth.
    int FBracedIndex = -1; // the braced namespace still open
};

} // namespace

namespace {

// ReadPhpFileDeclarations over an outline read before.
void SortPhpFileDeclarations(const TPhpItems& Outline, TPhpItems& Includes, quint16 TypeMask,
                             TPhpItems& Items, int CaretPos) {
    Includes.clear();
    Items.clear();
    // The outline lists a class ahead of its methods, and a method is judged by the class seen
    // last. When a class name is declared twice, this ties each method to its own declaration.
    const TPhpItem* lastClass = nullptr;
    for (const TPhpItem& item : Outline) {
        if (item.ItemType == pitClass)
            lastClass = &item;
        // Includes are collected whatever TypeMask says, and never land in Items.
        if (item.ItemType == pitInclude || item.ItemType == pitRequire) {
            Includes.push_back(item);
            continue;
        }
        if (!InTypeMask(TypeMask, item.ItemType))
            continue;
        // A method passes only when the caret lies within the class it belongs to. With CaretPos
        // -1 no method passes, which is how included files are read.
        if (item.ItemType == pitFunction && !item.ClassName.isEmpty()) {
            if (CaretPos == -1 || !lastClass ||
                lastClass->Name.compare(item.ClassName, Qt::CaseInsensitive) != 0 ||
                CaretPos < lastClass->Start || CaretPos > lastClass->Start + lastClass->Length)
                continue;
        }
        Items.push_back(item);
    }
}

} // namespace

void ReadPhpFileDeclarations(const QString& Text, TPhpItems& Includes, quint16 TypeMask,
                             TPhpItems& Items, int CaretPos) {
    TPhpItems outline;
    ParsePhpOutline(Text, false, false, outline);
    SortPhpFileDeclarations(outline, Includes, TypeMask, Items, CaretPos);
}

// ---- a caret's source -------------------------------------------------------------------------

TPhpCaretSource::TPhpCaretSource(const QString& Text) : FText(Text) {}

TPhpCaretSource::TPhpCaretSource(const TEditorText& Window, std::shared_ptr<const TPhpInsight> Kept)
    : FWindow(!Window.IsWhole()) {
    // A window that holds the whole document is treated as plain text: the insight is not kept,
    // and positions need no mapping.
    if (!FWindow) {
        FText = Window.Text();
        return;
    }
    FKept = std::move(Kept);
    FBase = Window.Base();
    FShift = FKept ? FKept->Copy->WindowStart(Window) - 1 : Window.Base();
    // A window that starts below the first line may begin in the middle of PHP code or of a
    // comment, which the parser could not tell. An opening made up from the token at its first
    // character puts the parser in the right state; for other tokens nothing is added.
    if (Window.FirstLine() > 0) {
        const QString token = Window.TokenOf(1);
        if (token == QLatin1String("tphpcomment"))
            FText = QStringLiteral("<?php /*");
        else if (token.startsWith(QLatin1String("tphp")))
            FText = QStringLiteral("<?php ");
    }
    // Everything before this length is the made-up opening and has to be taken off each position
    // found. After "<?php ", 6 characters long, window position 10 is position 16 in FText.
    FPrefix = int(FText.size());
    FText += Window.Text();
}

TPhpCaretSource::~TPhpCaretSource() = default;

void TPhpCaretSource::Parse(bool AllVariables, bool FindVarClass, bool InferTypes, int CaretPos,
                            const QString& VarName, QString& VarClass, int ParamMode,
                            TPhpItems& Items) const {
    if (!FWindow) {
        ParsePhpSource(FText, AllVariables, false, FindVarClass, true, InferTypes, CaretPos,
                       VarName, VarClass, ParamMode, Items);
        return;
    }
    // -1 means no caret and must stay -1, so it is not mapped.
    const int caret = CaretPos < 0 ? -1 : ToWindow(CaretPos) + FPrefix;
    ParsePhpSource(FText, AllVariables, false, FindVarClass, true, InferTypes, caret, VarName,
                   VarClass, ParamMode, Items);
    // Starts that are not positive mark no place in the text and are left alone.
    for (TPhpItem& item : Items)
        if (item.Start > 0)
            item.Start = FromWindow(item.Start - FPrefix);
}

QChar TPhpCaretSource::At(int Pos) const {
    const int i = (FWindow ? ToWindow(Pos) + FPrefix : Pos) - 1;
    // An index inside the made-up opening gives a null character, as does one past the end, so
    // callers never see text the document does not have.
    return i >= FPrefix && i < FText.size() ? FText[i] : QChar();
}

const TPhpItems* TPhpCaretSource::Kept() const {
    return FKept ? &FKept->Items : nullptr;
}

const TPhpItem* TPhpCaretSource::KeptClassAt(int Pos, bool Inside) const {
    return FKept ? FKept->ClassAt(Pos, Inside) : nullptr;
}

QString TPhpCaretSource::NamespaceAt(int Pos) const {
    if (FKept)
        return PhpNamespaceAt(FKept->Namespaces, Pos);
    // The scan runs once, at the first question, and its result serves later ones; the flag also
    // covers a text that declares no namespace.
    if (!FNamespacesRead) {
        FNamespacesRead = true;
        ScanPhpNamespaces(FText, FNamespaces);
        if (FWindow)
            for (TPhpItem& item : FNamespaces)
                item.Start = FromWindow(item.Start - FPrefix);
    }
    return PhpNamespaceAt(FNamespaces, Pos);
}

void TPhpCaretSource::FileDeclarations(TPhpItems& Includes, quint16 TypeMask, TPhpItems& Items,
                                       int CaretPos) const {
    if (FKept) {
        // Each declaration is kept once: the methods offered are those of the class whose body
        // holds the caret, wherever that class is declared again.
        Includes.clear();
        Items.clear();
        // Without a caret, or with the caret outside every class body, around is null and all
        // methods are left out.
        const TPhpItem* around = CaretPos == -1 ? nullptr : FKept->ClassAt(CaretPos, true);
        for (const TPhpItem& item : FKept->Items) {
            if (item.ItemType == pitInclude || item.ItemType == pitRequire) {
                Includes.push_back(item);
                continue;
            }
            if (!InTypeMask(TypeMask, item.ItemType))
                continue;
            if (item.ItemType == pitFunction && !item.ClassName.isEmpty() &&
                (!around || around->Name.compare(item.ClassName, Qt::CaseInsensitive) != 0))
                continue;
            Items.push_back(item);
        }
        return;
    }
    TPhpItems outline;
    ParsePhpOutline(FText, false, false, outline);
    // Mapped before sorting, because the sort compares CaretPos, a document position, with the
    // class positions.
    if (FWindow)
        for (TPhpItem& item : outline)
            if (item.Start > 0)
                item.Start = FromWindow(item.Start - FPrefix);
    SortPhpFileDeclarations(outline, Includes, TypeMask, Items, CaretPos);
}

// ---- across files -------------------------------------------------------------------------------

void ParsePhpWithIncludes(const QString& Text, const QString& FileName, quint16 TypeMask,
                          TPhpItems& Items, bool WithFilePaths, int CaretPos) {
    ParsePhpWithIncludes(TPhpCaretSource(Text), FileName, TypeMask, Items, WithFilePaths, CaretPos);
}

void ParsePhpWithIncludes(const TPhpCaretSource& Source, const QString& FileName, quint16 TypeMask,
                          TPhpItems& Items, bool WithFilePaths, int CaretPos) {
    Items.clear();
    TPhpItems includes;
    Source.FileDeclarations(includes, TypeMask, Items, CaretPos);
    QSet<QString> read;
    QSet<QString> named; // an include written again names the same file
    for (const TPhpItem& include : includes) {
        // An include written after the caret has not taken effect there. Includes are taken to be
        // in text order, so the first one beyond the caret ends the loop.
        if (CaretPos >= 0 && include.Start > CaretPos)
            break;
        if (named.contains(include.Name))
            continue;
        named.insert(include.Name);
        const QString path = ResolveLinkPathEx(FileName, include.Name);
        // Two differently written includes may resolve to one path, so paths are checked as well
        // as names.
        if (path.isEmpty() || read.contains(path) || !QFileInfo(path).isFile())
            continue;
        read.insert(path);
        const QString text = SafeLoadTextFile(path);
        if (text.isEmpty())
            continue;
        TPhpItems theirIncludes, theirs;
        // The includes of an included file are gathered but not followed, so reading goes one
        // level deep and files that include each other cause no loop.
        ReadPhpFileDeclarations(text, theirIncludes, TypeMask, theirs, -1);
        for (TPhpItem& item : theirs) {
            if (WithFilePaths && item.FilePath.isEmpty())
                item.FilePath = path;
            Items.push_back(std::move(item));
        }
    }
    TPhpItems indexed;
    GetLibItemsPHP(TypeMask, indexed, true, QString(), true, true);
    MergePhpItems(Items, indexed);
}

void ScanPhpNamespaces(const QString& Text, TPhpItems& Items) {
    Items.clear();
    TPhpNamespaceScan(Text, Items).Run();
}

// The list must be in ascending order of Start. A namespace without a positive Length reaches to
// the next declaration or the end of the text; a braced one ends after its brace. With Start 7 and
// Length 15, position 21 is still inside and 22 gives an empty name.
QString PhpNamespaceAt(const TPhpItems& Namespaces, int Pos) {
    const TPhpItem* last = nullptr;
    for (const TPhpItem& item : Namespaces) {
        if (item.Start > Pos)
            break;
        last = &item;
    }
    if (!last || (last->Length > 0 && Pos >= last->Start + last->Length))
        return QString();
    return last->Name;
}

// Derives a path from the namespaces, taking Folder as the directory that matches Namespace. For
// class \App\Models\User in namespace App\Http the shared App is dropped, Http becomes one "../",
// and the result is "../Models/User.php". RelativeName stays empty when that file does not exist
// or is already included under this exact name.
void GuessClassFileInclude(const QString& ClassName, const QString& Namespace,
                           const QString& Folder, QString& RelativeName,
                           const TPhpItems& Includes) {
    RelativeName.clear();
    QString name = ClassName;
    if (name.startsWith(u'\\'))
        name.remove(0, 1);
    QStringList classParts = name.split(u'\\', Qt::SkipEmptyParts);
    QStringList spaceParts = Namespace.split(u'\\', Qt::SkipEmptyParts);
    // The last part is the class itself and is never dropped, even if it equals a namespace part.
    // The comparison is case-sensitive.
    while (classParts.size() > 1 && !spaceParts.isEmpty() &&
           classParts.first() == spaceParts.first()) {
        classParts.removeFirst();
        spaceParts.removeFirst();
    }
    if (classParts.isEmpty())
        return;
    const QString relative = QStringLiteral("../").repeated(spaceParts.size()) +
                             classParts.join(u'/') + QStringLiteral(".php");
    for (const TPhpItem& include : Includes)
        if ((include.ItemType == pitInclude || include.ItemType == pitRequire) &&
            include.Name == relative)
            return;
    if (Folder.isEmpty() || !QFileInfo(QDir(Folder).filePath(relative)).isFile())
        return;
    RelativeName = relative;
}
