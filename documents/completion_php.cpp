// The PHP lists: variables, plain words (the built-in functions and constants, kept once per
// run, with the document's functions, classes and constants), the members after "->" and "::",
// and the class names after `new`, `extends` and `use`.
#include "documents/childform.h"
#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexqueries.h"
#include "language/editortext.h"
#include "language/phpcontext.h"
#include "language/phpdeclarations.h"
#include "language/phpsource.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

// A colour table with one entry, so that "\cf0" in the markup after it means this grey.
const QString PhpGrey = QStringLiteral("{\\colortbl\\red128\\green128\\blue128}");

// Backslashes doubled: the editor turns every doubled one back when the item goes in.
QString CodeField(const QString& Text) {
    // Works on a copy, since replace() changes the string it is called on. "App\User" becomes
    // "App\\User".
    return QString(Text).replace(u'\\', QStringLiteral("\\\\"));
}

// The view points into Name's own characters, so Name has to outlive it; never pass a temporary
// whose result is kept.
QStringView WithoutDollar(const QString& Name) {
    return Name.startsWith(u'$') ? QStringView(Name).mid(1) : QStringView(Name);
}

// Display and Codes run in parallel: one index is one word in both. Codes has to stay sorted
// without regard to case, because SortedPosition does a binary search in it. Built tells a list
// that was read and came out empty from one not read yet.
struct TPhpWordCache {
    QStringList Display;
    QStringList Codes;
    bool Built = false;
};

TPhpWordCache& WordCache() {
    static TPhpWordCache cache;
    return cache;
}

// An empty table means "not read yet" to PhpFunctionTable, so clearing it is enough to have the
// file read again.
QStringList& FunctionTable() {
    static QStringList table;
    return table;
}

QStringList ReadLines(const QString& FileName) {
    QStringList lines;
    LoadUtf8StringsIfExists(lines, FileName);
    return lines;
}

// The sorted position of Name in Codes (compared lower-case): the entry that equals it, else one
// that begins with it; -1 when none does. Insert: the place where Name would go instead.
int SortedPosition(const QStringList& Codes, const QString& Name, bool Insert) {
    // lower_bound gives the first entry not less than the key, and an entry that begins with the
    // key can only start there. In strlen, strpos, strrev the name "strp" gives 1; "strz" gives
    // -1, or 3 with Insert, which is the end of the list and a valid place to insert.
    const QString key = Name.toLower();
    const auto less = [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    };
    const auto it = std::lower_bound(Codes.begin(), Codes.end(), key, less);
    const int at = int(it - Codes.begin());
    if (Insert)
        return at;
    if (at < Codes.size() && Codes[at].startsWith(key, Qt::CaseInsensitive))
        return at;
    return -1;
}

} // namespace

// A view of the kept list, empty until PlainWordList has run once. ResetPhpCompletionCaches
// empties it under anyone who still holds the reference.
const QStringList& PhpWordCacheDisplay() {
    return WordCache().Display;
}

// In step with PhpWordCacheDisplay: the same index is the same word.
const QStringList& PhpWordCacheCodes() {
    return WordCache().Codes;
}

// Read on first use and then kept, with lower-case names in name order, so a caller can search it
// by a lower-cased name.
const QStringList& PhpFunctionTable() {
    QStringList& table = FunctionTable();
    if (table.isEmpty()) {
        table = ReadLines(ProgramFolder() + QStringLiteral("data/phpfunc.ini"));
        // Names looked up in lower case; lines that are not "name=value" go.
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [](const QString& L) {
                                       // "<= 0" drops lines without "=" as well as those with
                                       // nothing before it.
                                       return L.indexOf(u'=') <= 0 || L.startsWith(u';');
                                   }),
                    table.end());
        for (QString& line : table) {
            const qsizetype eq = line.indexOf(u'=');
            // Only the name is lowered; the text from "=" on keeps its case: "StrLen=Int" becomes
            // "strlen=Int".
            line = line.left(eq).toLower() + line.mid(eq);
        }
        // Compares the names and not the whole lines: "1" sorts before "=", so by whole lines
        // "a1=" would come before "a=", while by name "a" comes first.
        std::sort(table.begin(), table.end(), [](const QString& A, const QString& B) {
            return A.left(A.indexOf(u'=')) < B.left(B.indexOf(u'='));
        });
    }
    return table;
}

// The next request reads the files again: the fresh cache has Built false and the function table
// is empty.
void ResetPhpCompletionCaches() {
    WordCache() = TPhpWordCache();
    FunctionTable().clear();
}

// The parameter caption of a declaration's Contents: from its "(" on; "(void)" is none.
// Bare: without the closing parenthesis (for the hint text) and "(void)" empty; otherwise with
// a blank in front and "(void)" as "()".
QString PhpParamsCaption(const QString& Contents, bool Bare) {
    // Contents with this marker gives the marker alone, whatever Bare says.
    if (Contents.contains(QStringLiteral("source text item")))
        return QStringLiteral("source text item");
    const qsizetype open = Contents.indexOf(u'(');
    if (open < 0)
        return {};
    // For "strlen($s)" this is "($s)", which becomes "($s" when Bare and " ($s)" otherwise. Bare
    // cuts the last character without looking at it, so Contents has to end with the closing
    // parenthesis.
    QString caption = Contents.mid(open);
    if (caption.compare(QStringLiteral("(void)"), Qt::CaseInsensitive) == 0)
        return Bare ? QString() : QStringLiteral("()");
    if (Bare)
        caption.chop(1);
    else
        caption.prepend(u' ');
    return caption;
}

// Fills Items in two stages: the kept words cut down to the prefix in Typed, then the document's
// own declarations, each inserted at its place. Word is the namespace that is taken off the front
// of those declarations' names. Display, Codes and Images have to keep the same length and order
// throughout, as the steps below address them by one index.
void TDocumentCompletion::PlainWordList(const QString& Typed, const QString& Word) {
    TPhpWordCache& cache = WordCache();
    if (!cache.Built) {
        cache.Codes = ReadLines(ProgramFolder() + QStringLiteral("data/phpfunc_names.ini"));
        cache.Display = ReadLines(ProgramFolder() + QStringLiteral("data/phpfunc_show.ini"));
        // The two files must run in step; a shorter display file shows the names.
        while (cache.Display.size() < cache.Codes.size())
            cache.Display.append(ListField(cache.Codes[cache.Display.size()]));
        // With the padding above, this makes both lists equally long whichever file had more
        // lines.
        cache.Display = cache.Display.mid(0, cache.Codes.size());
        QStringList constants;
        CompletionDataFile(QStringLiteral("phpvar.ini"))
            .ReadSection(QStringLiteral("Constants"), constants);
        for (const QString& c : constants) {
            if (c.isEmpty())
                continue;
            // The constant goes in at the same index in both lists, which keeps them parallel and
            // Codes sorted for the next search. The "const" at the front of the display text is
            // also what picks the constant's image further down.
            const int at = SortedPosition(cache.Codes, c, true);
            cache.Codes.insert(at, c);
            cache.Display.insert(at, QStringLiteral("const{\\rtf\\b ") + ListField(c) +
                                         QStringLiteral("} "));
        }
        // Set even when the files gave nothing, so they are not read again until the caches are
        // reset.
        cache.Built = true;
    }
    // A copy of the kept list is cut down to the typed prefix; the kept list stays whole for
    // every later request.
    QStringList codes = cache.Codes;
    QStringList display = cache.Display;
    QString s = Typed;
    // A typed "strlen()" is searched as "strlen".
    if (const qsizetype paren = s.indexOf(QStringLiteral("()")); paren >= 0)
        s.remove(paren, 2);
    if (!s.isEmpty()) {
        // In a sorted list the words with one prefix stand together, so the first match and the
        // end of its run are all that is needed. With strlen, strpos, substr and "str" typed,
        // first is 0, last becomes 2 and two words remain.
        const int first = SortedPosition(codes, s, false);
        if (first < 0) {
            codes.clear();
            display.clear();
        } else {
            int last = first;
            while (last < codes.size() && codes[last].startsWith(s, Qt::CaseInsensitive))
                ++last;
            codes = codes.mid(first, last - first);
            display = display.mid(first, last - first);
        }
    }
    Items.Clear();
    Items.Display = display;
    Items.Codes = codes;
    // Each word starts with the function image; those whose display text begins with "const" then
    // get the constant's.
    Items.Images.assign(size_t(codes.size()), 10);
    for (int i = 0; i < codes.size(); ++i)
        if (display[i].startsWith(QStringLiteral("const")))
            Items.Images[size_t(i)] = 17;

    // The document's functions, classes and constants (with its includes) up to the word.
    TEasyEdit& e = *FForm.Editor();
    const TEditorText text(e, TEditorText::AroundCaret);
    const TPhpCaretSource source = PhpSource(text);
    // With nothing typed the whole list is built, so the wait cursor shows. qGuiApp is null when
    // no GUI application runs, and there is no cursor to set then.
    const bool busy = s.isEmpty() && qGuiApp;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on every way out of the method, an exception included, and only if it
    // was set.
    const auto restore = qScopeGuard([busy] {
        if (busy)
            QGuiApplication::restoreOverrideCursor();
    });
    TPhpItems found;
    // Each item type is a bit position; the mask asks the parser for these four kinds.
    const quint16 mask = (1u << pitClass) | (1u << pitFunction) | (1u << pitConstant) |
                         (1u << pitNamespaceOrClassAlias);
    ParsePhpWithIncludes(source, FForm.FName, mask, found, false,
                         source.FromWhole(FForm.ACWordStart));
    // With Word "App" the function "App\run" is listed as "run". An empty Word leaves every name
    // whole.
    const QString prefix = Word + u'\\';
    for (const TPhpItem& item : found) {
        QString shortName = item.Name;
        if (!Word.isEmpty() && shortName.startsWith(prefix, Qt::CaseInsensitive))
            shortName = shortName.mid(prefix.size());
        // The prefix is tested on the shortened name, since that is what the user types inside the
        // namespace.
        if (!s.isEmpty() && !shortName.startsWith(s, Qt::CaseInsensitive))
            continue;
        const bool isClass = item.ItemType == pitClass || item.ItemType == pitNamespaceOrClassAlias;
        // A class is offered where its static members can be reached (an anonymous one has
        // no name to reach them by).
        if (item.ItemType == pitClass && (!item.isStatic || IsAnonymousPhpClass(item.Name)))
            continue;
        // The hint travels inside the code between two markers: a function f($a) gets
        // "f()#HINTSTART#($a#HINTEND#". A class or constant whose Contents has no parenthesis has
        // nothing between them.
        const QString hint = QStringLiteral("#HINTSTART#") + PhpParamsCaption(item.Contents, true) +
                             QStringLiteral("#HINTEND#");
        QString code;
        if (isClass || item.ItemType == pitConstant)
            code = CodeField(item.Name) + hint;
        else
            code = CodeField(shortName) + QStringLiteral("()") + hint;
        // The word in front of the name: a function shows its return type if one is known, else
        // "user".
        QString kind = item.ItemType == pitConstant ? QStringLiteral("const")
                       : isClass                    ? QStringLiteral("class")
                       : !item.Returns.isEmpty()    ? item.Returns
                                                    : QStringLiteral("user");
        const QString show = ListField(kind) + QStringLiteral("{\\rtf\\b ") + ListField(shortName) +
                             QStringLiteral("}") +
                             ListField(PhpParamsCaption(item.Contents, false));
        const int at = std::max(0, SortedPosition(Items.Codes, shortName, true));
        Items.Insert(at, show, code, isClass ? 12 : item.ItemType == pitConstant ? 17 : 10);
    }
}

// Works in three steps: the key decides whether a list is wanted at all, GetPhpCompletionContext
// finds the word, the items and the kind of list, and the branch for that kind fills Items.
// AllowPopup, FilterStrings and UseImages report back to the caller; FForm's AC fields hold what
// is to be replaced. UserForcedAC is reset on each way out, so a forced request counts once.
void TDocumentCompletion::CompletePhp(QChar AKey, bool& AllowPopup, bool& FilterStrings,
                                      bool& UseImages) {
    UseImages = false;
    const QChar key = AKey.toLower();
    // A forced request opens on whatever key; a letter or "_" does so only with PHPAutoAC on.
    bool starts = key == u' ' || key == u'$' || key == u':' || key == u'>' || FForm.UserForcedAC ||
                  (AppSettings.PHPAutoAC && (key == u'_' || key.isLetter()));
    TEasyEdit& e = *FForm.Editor();
    if (starts && key == u':' && !FForm.UserForcedAC) {
        // Only "::" opens the static members.
        const TEditorText text(e, TEditorText::AroundCaret);
        // CaretPos counts from 1, so the character before the caret is at p - 2. With "A::" and
        // the caret behind it p is 4, and indexes 2 and 1 are read. p >= 3 keeps the lower index
        // from going below 0.
        const int p = text.CaretPos();
        starts = p >= 3 && text.Text()[p - 2] == u':' && text.Text()[p - 3] == u':';
    }
    if (!starts) {
        AllowPopup = false;
        FForm.UserForcedAC = false;
        return;
    }
    Items.Clear();
    const TMemDataFile& phpObj = CompletionDataFile(QStringLiteral("phpobj.ini"));
    // Starting values: the context call receives both fields and can change them, and the kind is
    // read back from ACType after it.
    FForm.ACType = 18;
    FForm.ACLineOffset = 0;
    const bool autoWords = AppSettings.PHPAutoAC && key != u' ' && key != u'$' && key != u'>';
    QString word;
    QString nameSpace;
    TPhpItems items;
    AllowPopup =
        GetPhpCompletionContext(e, FForm.UserForcedAC, autoWords, word, FForm.ACWordStart,
                                FForm.ACWordLength, FForm.ACLineOffset, FForm.ACType, items,
                                FForm.FName, &phpObj, FForm.DocuClass, nameSpace, false);
    if (!AllowPopup) {
        FForm.UserForcedAC = false;
        return;
    }
    // From here s is the typed text to filter by, while word serves as the namespace and may be
    // emptied below without losing s.
    QString s = word;
    {
        const TEditorText text(e, TEditorText::AroundCaret);
        // The word start counts in the whole document, but text may be only a window of it, so the
        // position is converted and then checked against the window's size.
        const int at = text.ToWindow(FForm.ACWordStart);
        if (FForm.ACWordStart >= 1 && at >= 1 && at <= text.Text().size() &&
            text.Text()[at - 1] == u'\\') {
            // A leading backslash means a global name: no namespace applies, and the backslash
            // stays in the text while only what follows is replaced. A word "\Foo" at 10 with
            // length 4 becomes start 11, length 3 and s "Foo".
            word.clear();
            ++FForm.ACWordStart;
            FForm.ACWordLength = std::max(0, FForm.ACWordLength - 1);
            if (s.startsWith(u'\\'))
                s.remove(0, 1);
        }
    }
    FForm.DocumentationType = dcmPHP;
    // 18 lists variables, 19 plain words, 20 members, and 22, 33, 34 and 35 class names. For
    // another kind Items stays empty.
    const int kind = FForm.ACType;
    if (kind == 18) {
        const TEditorText text(e, TEditorText::AroundCaret);
        const TPhpCaretSource source = PhpSource(text);
        TPhpItems vars;
        QString varClass;
        source.Parse(true, false, false, source.FromWindow(text.CaretPos()), QString(), varClass, 2,
                     vars);
        TPhpItems lib;
        // Variables of the library join those found before the caret, and the predefined globals
        // follow.
        GetLibItemsPHP(1u << pitVariable, lib, false, QString(), true, true);
        MergePhpItems(vars, lib);
        QStringList globals;
        SectionNames(CompletionDataFile(QStringLiteral("phpvar.ini")), QStringLiteral("GlobalVar"),
                     globals);
        for (const QString& g : globals) {
            TPhpItem v;
            v.Name = g;
            v.ItemType = pitVariable;
            // These names have no place in the document.
            v.Start = -1;
            vars.push_back(v);
        }
        // The word may start at the "$" or just behind it, so the loop below compares an item's
        // Start with this position and the one before it.
        const int typed = source.FromWhole(FForm.ACWordStart);
        QSet<QString> seen;
        QStringList names;
        // A long document's properties are those its insight read (its variables are the
        // window's), looked at where they are kept.
        static const TPhpItems none;
        // An empty list stands in when nothing is kept, which saves the loop a null test. It is
        // static, so its address stays valid.
        const TPhpItems* kept = source.Kept() ? source.Kept() : &none;
        for (const TPhpItems* list : {static_cast<const TPhpItems*>(&vars), kept})
            for (const TPhpItem& v : *list) {
                if (v.ItemType != pitVariable && v.ItemType != pitProperty)
                    continue;
                if (list == kept && v.ItemType != pitProperty)
                    continue;
                // A lone "$" and names without "$" are no variables to offer.
                if (v.Name.size() < 2 || !v.Name.startsWith(u'$'))
                    continue;
                // The variable being typed is no choice.
                if (v.Start == typed || v.Start == typed - 1)
                    continue;
                // A name found in both lists, or several times in one, is offered once.
                if (seen.contains(v.Name))
                    continue;
                seen.insert(v.Name);
                names.append(v.Name);
            }
        std::sort(names.begin(), names.end());
        // The list shows the "$" but the code leaves it out, as it is already in the text: "$user"
        // is inserted as "user".
        for (const QString& n : names)
            Items.Add(ListField(n), CodeField(n.mid(1)), -1);
        // A "$" typed before a name: the name picks the item, as what was typed of it would.
        FForm.ListItemAtCursorAC = word;
    } else if (kind == 19) {
        FilterStrings = true;
        PlainWordList(s, word);
        FForm.ListItemAtCursorAC = s;
    } else if (kind == 20) {
        // The members narrow to what is typed after the operator, as the list opens and on
        // every key while it is open.
        FilterStrings = true;
        UseImages = true;
        // "$name" sorts as "name", so properties and methods mix in one alphabet. The sort is
        // stable: members with equal names keep the order in which the context gave them.
        std::stable_sort(items.begin(), items.end(), [](const TPhpItem& A, const TPhpItem& B) {
            return WithoutDollar(A.Name).compare(WithoutDollar(B.Name), Qt::CaseInsensitive) < 0;
        });
        for (const TPhpItem& item : items) {
            const int image = item.ItemType == pitFunction         ? 10
                              : item.ItemType == pitProperty       ? 11
                              : item.ItemType == pitConstant       ? 17
                              : item.ItemType == pitSourceTextItem ? 15
                                                                   : 13;
            const QString name = ListField(item.Name);
            // Documentation that is the parent's and that no parent gave is no description.
            const QString description =
                item.Description.compare(QLatin1String("{@inheritdoc}"), Qt::CaseInsensitive) == 0
                    ? QString()
                    : item.Description;
            const QString d = ListField(description);
            // Shown only when both class names are known and differ. Case is ignored, as PHP does
            // for class names.
            const QString x =
                !item.ClassName.isEmpty() && !FForm.DocuClass.isEmpty() &&
                        item.ClassName.compare(FForm.DocuClass, Qt::CaseInsensitive) != 0
                    ? QStringLiteral("{\\cf0 [inherited - ") + ListField(item.ClassName) +
                          QStringLiteral("] }")
                    : QString();
            const bool function = item.ItemType == pitFunction;
            QString show;
            // Without the "$" by default, since PHP writes $obj->name for a property declared as
            // $name.
            QString code = CodeField(WithoutDollar(item.Name).toString());
            // The caption has three forms: a library member with its type and description, a
            // source text item, and everything else, which is split again by what Contents holds.
            if (!item.LibName.isEmpty()) {
                if (function)
                    show = u' ' + PhpGrey + QStringLiteral(" {\\rtf\\cf0 ") +
                           (item.Returns.isEmpty() ? QString() : ShortenPathText(item.Returns)) +
                           QStringLiteral(" | } {\\rtf\\b ") + name + QStringLiteral("()} ") + x +
                           QStringLiteral(" -  {\\cf0 ") + d + u'}';
                else
                    show = u' ' + PhpGrey + QStringLiteral(" {\\rtf\\cf0  | } {\\rtf\\b ") + name +
                           QStringLiteral("} - {\\cf0 ") + x + d + u'}';
            } else if (item.ItemType == pitSourceTextItem) {
                show = PhpGrey + QStringLiteral(" {\\rtf\\cf0 | }{\\rtf\\b ") + name +
                       QStringLiteral("}{\\cf0 - source text item }");
                code = CodeField(item.Name);
            } else {
                // Above 0 means there are words before the name. 0 (Contents begins with the name)
                // and -1 (the name is not in it) both go to the shorter captions below.
                const qsizetype at = item.Contents.indexOf(item.Name);
                if (at > 0) {
                    // A declaration written out ("public static name(...)"): the word before
                    // the name is its kind.
                    const QString before = item.Contents.left(at).trimmed();
                    // For "public static run($a)" at is 14, before is "public static" and the kind
                    // is "static". With a single word before the name lastIndexOf gives -1, and
                    // mid(0) takes that word whole.
                    const QString kindWord = before.mid(before.lastIndexOf(u' ') + 1);
                    show = PhpGrey + QStringLiteral("{\\rtf \\cf0 ") + ListField(kindWord) +
                           QStringLiteral(" | }{\\rtf\\b ") + name + u'}' +
                           QStringLiteral("{\\cf0 ") +
                           ListField(PhpParamsCaption(item.Contents.mid(at), false)) + u'}';
                } else if (function && !item.Returns.isEmpty()) {
                    show = PhpGrey + QStringLiteral(" {\\rtf\\cf0 ") +
                           ShortenPathText(item.Returns) + QStringLiteral(" | } {\\rtf\\b ") +
                           name + QStringLiteral("()}");
                } else {
                    show = PhpGrey + QStringLiteral(" {\\rtf\\cf0  | } {\\rtf\\b ") + name +
                           (function ? QStringLiteral("()") : QString()) + u'}';
                }
                // The caption written from a declaration gets neither a description nor the
                // inherited note; the description still goes into the code below.
                if (at <= 0 && !d.isEmpty())
                    show += QStringLiteral(" -  {\\cf0 ") + d + u'}';
                if (at <= 0)
                    show += x;
            }
            if (function) {
                // Trimmed because the caption starts with a blank. The hint keeps both parentheses
                // here, unlike the one in PlainWordList: run($a) gives
                // "run()#HINTSTART#($a)#HINTEND#". Without parameters there is no hint at all.
                const QString params = PhpParamsCaption(item.Contents, false).trimmed();
                code += QStringLiteral("()");
                if (!params.isEmpty() && params != QLatin1String("()"))
                    code += QStringLiteral("#HINTSTART#") + CodeField(params) +
                            QStringLiteral("#HINTEND#");
            } else if (item.ItemType == pitProperty && item.isStatic) {
                // PHP reaches a static property with its "$", as in A::$count, so the full name
                // replaces the one cut above.
                code = CodeField(item.Name);
            }
            // The whole description goes beside the list when the item is chosen there.
            if (!description.isEmpty())
                code += QStringLiteral("#DOCSTART#") + CodeField(description) +
                        QStringLiteral("#DOCEND#");
            Items.Add(show, code, image);
        }
        FForm.ListItemAtCursorAC = s;
    } else if (kind == 22 || kind == 33 || kind == 34 || kind == 35) {
        UseImages = true;
        QStringList lines;
        if (kind == 22 || kind == 33) {
            // "%objects" names the built-in classes; the interfaces, which have sections of
            // their own too, cannot follow `new` or `extends`.
            QStringList builtins;
            SectionNames(phpObj, QStringLiteral("%objects"), builtins);
            // Inside a namespace a built-in class needs the leading backslash to be found. The "!"
            // ends the name of a built-in class and "?" that of any other, so that the two can
            // still be told apart after the sort.
            for (const QString& b : builtins)
                if (!b.isEmpty())
                    lines.append((word.isEmpty() ? QString() : QStringLiteral("\\")) + b + u'!');
        }
        // From an alias to the full name it stands for. Collected before the main loop, because an
        // alias may come later in items than the classes it shortens.
        QHash<QString, QString> aliases;
        for (const TPhpItem& item : items)
            if (item.ItemType == pitNamespaceOrClassAlias && !item.Contents.isEmpty())
                aliases.insert(item.Name, item.Contents);
        for (const TPhpItem& item : items) {
            if (item.ItemType != pitClass && item.ItemType != pitNamespaceOrClassAlias)
                continue;
            // Traits are offered for kind 34 only.
            if (kind != 34 && item.ItemScope == pscTrait)
                continue;
            QString n = item.Name;
            // Kind 35 takes full names as they are; the others also get the shorter forms that the
            // aliases and the namespace allow.
            if (kind != 35) {
                // With the alias M for App\Models, the class App\Models\User is also offered as
                // M\User. The added backslash keeps App\ModelsOld\User from matching.
                for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it)
                    if (n.size() > it.value().size() &&
                        n.startsWith(it.value() + u'\\', Qt::CaseInsensitive))
                        lines.append(it.key() + n.mid(it.value().size()) + u'?' + item.LibName);
                // In the namespace App, App\User shortens to User, while a class outside it, such
                // as Lib\Tool, gets a leading backslash. Alias names outside it stay as they are,
                // since they are valid in this file without one.
                if (!word.isEmpty()) {
                    if (n.startsWith(word + u'\\', Qt::CaseInsensitive))
                        n = n.mid(word.size() + 1);
                    else if (item.ItemType == pitClass && !n.startsWith(u'\\'))
                        n.prepend(u'\\');
                }
            }
            lines.append(n + u'?' + item.LibName);
        }
        lines.sort(Qt::CaseInsensitive);
        // Compares whole lines with the library's name in them, so one class name from two
        // libraries stays twice. Sorting first is not needed for this but sets the order shown.
        lines.removeDuplicates();
        for (const QString& line : lines) {
            // Each line was built with one of the two marks, so mark is found; the name stands
            // before it and the library's name, if there is one, after it.
            const qsizetype bang = line.indexOf(u'!');
            const qsizetype mark = bang >= 0 ? bang : line.indexOf(u'?');
            const QString name = line.left(mark);
            const QString lib = line.mid(mark + 1);
            QString show = ListField(name);
            if (!lib.isEmpty())
                show += u' ' + PhpGrey + QStringLiteral("{\\cf0 ") + ListField(lib) + u'}';
            Items.Add(show, CodeField(name), bang >= 0 ? 13 : 12);
        }
        FForm.ListItemAtCursorAC = s;
    }
    FForm.UserForcedAC = false;
}
