// The vendor-prefix tool.
#include "language/cssprefixer.h"

#include "language/cssgradients.h"
#include "language/markuptags.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// ApplyEdits leaves this where it cuts a declaration out. DropDeletedLines then drops a line left
// with nothing else on it, while lines that were blank in the source carry no marker and stay.
const QLatin1String DeleteMarker("/*!!!!del_line!!!!*/");

// The backslash counts because CSS escapes may stand inside a name. The search for names within
// values uses this to tell a whole name from a piece of a longer one, such as "transform" in
// "text-transform".
bool IsPropertyNameChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C == u'\\';
}

// "-webkit-" of "-webkit-transition"; empty for a name without a vendor prefix.
QString VendorPrefix(const QString& Name) {
    if (Name.size() < 2 || !Name.startsWith(u'-'))
        return QString();
    // The search starts at 1 to pass the leading hyphen: in "-moz-transition" it finds index 4, so
    // the first five characters, "-moz-", are returned. A name with no second hyphen comes back
    // whole.
    const int second = int(Name.indexOf(u'-', 1));
    return second < 0 ? Name : Name.left(second + 1);
}

// Null tells a missing section from an empty one. The pointer leads into Ini, so it holds as long
// as Ini is left unchanged.
const std::vector<std::pair<QString, QString>>* Section(const TPrefixIni& Ini,
                                                        const QString& Name) {
    const auto it = Ini.constFind(Name);
    return it == Ini.constEnd() ? nullptr : &it.value();
}

// Keys are compared exactly, case included, and the first of several equal keys wins. An empty
// result may mean a missing key or an empty value; callers that must tell the two apart pass
// Found.
QString KeyValue(const TPrefixIni& Ini, const QString& SectionName, const QString& Key,
                 bool* Found = nullptr) {
    if (const auto* s = Section(Ini, SectionName))
        for (const auto& [k, v] : *s)
            if (k == Key) {
                if (Found)
                    *Found = true;
                return v;
            }
    if (Found)
        *Found = false;
    return QString();
}

// One property name found inside a declaration's value, such as "transform" in "transition:
// transform 1s". PropertyName and Value tie it to the edits whose MainPropertyName and
// MainPropertyValue are the same; PropertyPosInVal is a zero-based index into Source.
struct TValueTransformation {
    QString PropertyName;
    QString Value;
    QString ValuePart;
    int PropertyPosInVal = 0;
    QString PropertyInValue;
    QString Source;     // the declaration's value as written
    int NameLength = 0; // of the inner name as written
};

// Appends Edit keeping the list ordered by position, deletions after the rest at one position.
void InsertOrdered(std::vector<TPropertyInsertPos>& Edits, TPropertyInsertPos Edit) {
    // A deletion goes last at its position because ApplyEdits moves its cursor past the removed
    // text. Were it first, declarations inserted at the same place would come out behind the
    // deleted one instead of in front of it.
    auto before = [](const TPropertyInsertPos& A, const TPropertyInsertPos& B) {
        if (A.Position != B.Position)
            return A.Position < B.Position;
        return A.Action != pmaDelete && B.Action == pmaDelete;
    };
    // upper_bound puts Edit after those that compare equal, so edits of one kind at one position
    // keep the order they arrived in. std::move is just a cast here, so Edit is still whole while
    // the search reads it.
    Edits.insert(std::upper_bound(Edits.begin(), Edits.end(), Edit, before), std::move(Edit));
}

// The line break the text uses: its first one, LF when it has none.
QString LineBreakOf(const QString& Text) {
    const int lf = int(Text.indexOf(u'\n'));
    const int cr = int(Text.indexOf(u'\r'));
    // For "a\r\nb" the CR is at 1 and the LF at 2, which gives CRLF. A CR that comes first with no
    // LF right behind it is taken as a break of its own.
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 == lf ? QStringLiteral("\r\n") : QStringLiteral("\r");
    return QStringLiteral("\n");
}

// The blanks and tabs that open the line holding index At; none on the text's first line.
QStringView IndentAt(const QString& Text, qsizetype At) {
    // Walks back to the character after the previous CR or LF. The view returned points into Text
    // and must not outlive it.
    qsizetype lineStart = At;
    while (lineStart > 0 && Text[lineStart - 1] != u'\n' && Text[lineStart - 1] != u'\r')
        --lineStart;
    if (lineStart == 0)
        return {};
    qsizetype end = lineStart;
    while (end < Text.size() && (Text[end] == u' ' || Text[end] == u'\t'))
        ++end;
    return QStringView(Text).mid(lineStart, end - lineStart);
}

// The text with the edits (ordered by position) made in one pass. Edits at one position come
// out in list order; the declarations of one insertion in the reverse of theirs. An edit that
// falls inside the text an earlier one removed or replaced takes effect right after it.
QString ApplyEdits(const QString& Text, const std::vector<TPropertyInsertPos>& Edits,
                   const QString& LineBreak) {
    const QStringView text(Text);
    QString out;
    out.reserve(Text.size() + qsizetype(Edits.size()) * 48);
    qsizetype cursor = 0;
    for (const TPropertyInsertPos& e : Edits) {
        // Positions count from 1, indexes from 0. The lower bound keeps an edit inside removed
        // text from stepping back, which would give mid() a negative length and copy the whole
        // rest of the text.
        const qsizetype at = std::clamp<qsizetype>(e.Position - 1, cursor, text.size());
        out += text.mid(cursor, at - cursor);
        cursor = at;
        if (e.Action == pmaDelete || e.Action == pmaChange) {
            out += e.Action == pmaDelete ? QString(DeleteMarker) : e.ChangeToValue;
            // The cap at the text's size keeps cursor a valid lower bound for the next clamp, and
            // a negative DeleteLength counts as zero.
            cursor = std::min<qsizetype>(at + std::max(e.DeleteLength, 0), text.size());
            continue;
        }
        // The indent is taken at the edit's own position in the source, not at the cursor, so an
        // edit that was pushed forward still gets the indent of the line it was meant for.
        const QStringView indent =
            IndentAt(Text, std::clamp<qsizetype>(e.Position - 1, 0, text.size()));
        // Callers list the standard declaration first, so going backwards writes it after its
        // prefixed forms. In CSS the later of two equal declarations wins, so a browser that knows
        // the standard one uses it.
        for (qsizetype i = e.NewProperties.size() - 1; i >= 0; --i) {
            // Placed after a value, a declaration opens with ";" and leaves its own end to the
            // separator that followed the old value: "a: b;" becomes "a: b;", a break, then "c:
            // d;". Placed before a name, it closes itself and the break and indent lead on to the
            // old declaration.
            if (!e.AddedBeforeProperty) {
                out += u';';
                out += LineBreak;
                out += indent;
            }
            out += e.NewProperties[i];
            out += e.MainPropertyColumnSeparator;
            out += e.NewValues.value(i);
            if (e.AddedBeforeProperty) {
                out += u';';
                out += LineBreak;
                out += indent;
            }
        }
    }
    out += text.mid(cursor);
    return out;
}

// Lines that hold only the deletion marker dropped, the marker removed from any other line,
// every line break made LineBreak; a final break stays.
QString DropDeletedLines(const QString& Text, const QString& LineBreak) {
    const QStringView text(Text);
    const qsizetype n = text.size();
    const bool finalBreak = n > 0 && (text[n - 1] == u'\n' || text[n - 1] == u'\r');
    QString out;
    out.reserve(n);
    bool first = true;
    for (qsizetype start = 0;;) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        // After a final break start equals n, and going on would count an empty line that is not
        // there. The break itself is added back after the loop.
        if (start == n && finalBreak)
            break;
        const QStringView line = text.mid(start, end - start);
        // Breaks are written between kept lines, not after each one, so a dropped line takes its
        // break with it. A marker that shares its line with other text is cut out and the rest of
        // the line stays.
        if (line.trimmed() != DeleteMarker) {
            if (!first)
                out += LineBreak;
            first = false;
            if (line.contains(DeleteMarker))
                out += line.toString().remove(DeleteMarker);
            else
                out += line;
        }
        if (end == n)
            break;
        // CR followed by LF is stepped over as one break; otherwise the pair would yield an
        // additional empty line.
        start = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
    }
    if (finalBreak)
        out += LineBreak;
    return out;
}

} // namespace

// A file that cannot be opened gives an empty map, with which PrefixizeCssWith finds nothing to do
// and returns its text unchanged. Lines are split at LF, and trimming takes off the CR of a CRLF
// file.
TPrefixIni ReadPrefixIni(const QString& FileName) {
    TPrefixIni ini;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return ini;
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<std::pair<QString, QString>>* current = nullptr;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Indexing creates the section even if no keys follow, so Section() finds a bare
            // header too. A header that is repeated goes on filling the same section.
            current = &ini[line.mid(1, line.size() - 2)];
            continue;
        }
        const int eq = int(line.indexOf(u'='));
        // Pairs before the first header and lines with an empty key are skipped. The split is at
        // the first "=", so a value may itself contain that sign.
        if (current && eq > 0)
            current->emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return ini;
}

// Builds the property map, parses Text and collects the edits of each rule: missing prefixed and
// standard names, alternative values, gradients, then names inside values. Nothing is written
// until all rules are done, because every position the parser gave refers to the unchanged Text.
QString PrefixizeCssWith(const QString& Text, const TPrefixIni& Ini,
                         const TPrefixGradientStep& Gradients) {
    // The property map: a standard name -> "*|prefixes", an alias -> its standard name.
    QHash<QString, QString> map;
    QSet<QString> toRemove;
    if (const auto* s = Section(Ini, QStringLiteral("prefixize-properties")))
        for (const auto& [k, v] : *s) {
            // With key "transition" and value "-webkit-|-moz-", "transition" maps to
            // "*|-webkit-|-moz-", while "-webkit-transition" and "-moz-transition" map back to
            // "transition". The leading "*" is how later steps recognise a standard name.
            map[k] = QStringLiteral("*|") + v;
            for (const QString& p : v.split(u'|', Qt::SkipEmptyParts))
                map[p + k] = k;
        }
    if (const auto* s = Section(Ini, QStringLiteral("standartize-properties")))
        for (const auto& [k, v] : *s) {
            // This section is read second, so its bare "*" replaces a prefix list set above for
            // the same name: the property is then kept in its standard form without prefixes. The
            // old name maps to the standard one and its declarations are deleted.
            map[v] = QStringLiteral("*");
            map[k] = v;
            toRemove.insert(k);
        }
    // Each list starts with the key, which PrefixizeGradientKind takes as the standard function,
    // followed by its variants. Keys without variants are left out.
    std::vector<QStringList> gradientLists;
    if (const auto* s = Section(Ini, QStringLiteral("gradient")))
        for (const auto& [k, v] : *s)
            if (!v.isEmpty())
                gradientLists.push_back(QStringList{k} + v.split(u'|', Qt::SkipEmptyParts));

    TStyleSelectors rules;
    ParseStyleSheet(Text, false, rules);
    std::vector<TPropertyInsertPos> all;
    for (const TStyleSelector& rule : rules) {
        std::vector<TPropertyInsertPos> edits;
        std::vector<TValueTransformation> transformations;
        std::vector<const TCSSProperty*> gradientDecls;
        // Names already added to this rule. Without it, a rule that has "-webkit-transition" and
        // "-moz-transition" but no "transition" would get the standard one twice.
        QSet<QString> added;
        TPropertyInsertPos* current = nullptr;
        // Writes into the edit that current points to, so current must be set before each call.
        // Overwrite lets one name be added several times, which alternative values need: they
        // repeat the property with different values.
        auto add = [&](const QString& Name, const QString& Value, bool Overwrite) {
            if (!Overwrite && added.contains(Name))
                return;
            added.insert(Name);
            current->NewProperties << Name;
            current->NewValues << Value;
        };
        for (const TCSSProperty& prop : rule.Properties) {
            const QString n = prop.PropertyName.toLower();
            const QString& v = prop.PropertyValue;
            if (toRemove.contains(n)) {
                TPropertyInsertPos del;
                del.Position = prop.PropertyNameStart;
                del.Action = pmaDelete;
                // The length takes in the separator, so no stray ";" is left behind.
                del.DeleteLength = prop.PropertyValueAndSeparatorEnd - prop.PropertyNameStart;
                InsertOrdered(edits, del);
            }
            const auto entry = map.constFind(n);
            if (entry == map.constEnd())
                continue;
            // b is the standard name, whether the declaration uses that name or an alias of it.
            const QString b = entry->startsWith(u'*') ? n : *entry;
            const bool hasB = rule.HasProperty(b);
            // The standard declaration's value takes precedence over the one at hand. Given
            // "-webkit-transition: a" and "transition: b", missing prefixes are filled in with b.
            const QString base = hasB ? rule.GetPropertyValue(b) : v;
            TPropertyInsertPos edit;
            edit.Position = prop.PropertyNameStart;
            edit.MainPropertyName = b;
            edit.MainPropertyValue = base;
            edit.MainPropertyColumnSeparator = prop.ColumnSeparator;
            // A later declaration of the same property extends the insertion already waiting for
            // it. That edit is taken out and put back through InsertOrdered, since its position
            // may move to the later declaration and the list must stay ordered.
            auto existing = std::find_if(edits.begin(), edits.end(), [&](const auto& e) {
                return e.Action != pmaDelete && e.MainPropertyName == b;
            });
            TPropertyInsertPos pending;
            if (existing != edits.end()) {
                pending = *existing;
                edits.erase(existing);
                pending.Position = std::max(pending.Position, edit.Position);
            } else {
                pending = edit;
            }
            current = &pending;
            // The standard name is added ahead of the prefixed ones, so that ApplyEdits, writing
            // backwards, puts it last.
            if (!hasB)
                add(b, v, false);
            QStringList prefixes = map.value(b).split(u'|', Qt::SkipEmptyParts);
            prefixes.removeAll(QStringLiteral("*")); // marks the standard name, no prefix
            // Runs from last to first to cancel the reversal in ApplyEdits: for "-webkit-|-moz-"
            // the edit holds "-moz-" then "-webkit-", and the sheet gets "-webkit-" then "-moz-".
            // Prefixed forms the rule already has are skipped.
            for (qsizetype i = prefixes.size() - 1; i >= 0; --i)
                if (!rule.HasProperty(prefixes[i] + b))
                    add(prefixes[i] + b, base, false);
            // Inserted even with no new properties: it writes nothing, but a later alias of the
            // same property can find it and build on it.
            InsertOrdered(edits, pending);
            current = nullptr;

            const QString section = QStringLiteral("prefixize-values-") + n;
            if (!Section(Ini, section))
                continue;
            // "%all" tells how the section treats values: "%gradient" leaves them to the gradient
            // step, "%property" looks for property names in them, and otherwise the value itself
            // is looked up as a key.
            const QString all = KeyValue(Ini, section, QStringLiteral("%all"));
            if (all == QLatin1String("%gradient")) {
                // The address of the rule's own element is stored, not a copy, because the
                // gradient step works out the property's index from it.
                gradientDecls.push_back(&prop);
            } else if (all == QLatin1String("%property")) {
                const QString lower = v.toLower();
                for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                    const QString& name = it.key();
                    int at = -1;
                    // Looks for the name as a whole word. In "-webkit-transform 1s" the name
                    // "transform" is met at 8 behind a hyphen and refused, the next search gives
                    // -1, and the entry is skipped; the map's own key "-webkit-transform" matches
                    // at 0.
                    for (int from = 0; (at = int(lower.indexOf(name, from))) >= 0; from = at + 1) {
                        const bool before = at > 0 && IsPropertyNameChar(lower[at - 1]);
                        const int end = at + int(name.size());
                        const bool after = end < lower.size() && IsPropertyNameChar(lower[end]);
                        if (!before && !after)
                            break;
                    }
                    if (at < 0)
                        continue;
                    TValueTransformation t;
                    t.PropertyName = b;
                    t.Value = base;
                    t.ValuePart = QString(v).remove(at, name.size());
                    t.PropertyPosInVal = at;
                    // An alias is stored as its standard name, so that another prefix, or none,
                    // can be put on it later. NameLength keeps the length as written: 17 for
                    // "-webkit-transform", though "transform" has 9.
                    t.PropertyInValue = it->startsWith(u'*') ? name : *it;
                    t.Source = v;
                    t.NameLength = int(name.size());
                    transformations.push_back(t);
                }
            } else {
                bool found = false;
                const QString alternatives = KeyValue(Ini, section, v.toLower(), &found);
                if (!found)
                    continue;
                TPropertyInsertPos valueEdit;
                // Alternatives of a standard value go before the declaration, so the standard one
                // still comes later and wins. If the value at hand is itself prefixed, they go
                // after it.
                valueEdit.AddedBeforeProperty = !v.startsWith(u'-');
                valueEdit.Position =
                    valueEdit.AddedBeforeProperty ? prop.PropertyNameStart : prop.PropertyValueEnd;
                valueEdit.MainPropertyName = n;
                valueEdit.MainPropertyValue = v;
                valueEdit.MainPropertyColumnSeparator = prop.ColumnSeparator;
                current = &valueEdit;
                // Overwrite is true since every alternative repeats the name n. Values the rule
                // already gives this property are not added again.
                for (const QString& a : alternatives.split(u'|', Qt::SkipEmptyParts))
                    if (!rule.HasPropertyAndValue(n, a))
                        add(n, a, true);
                current = nullptr;
                if (!valueEdit.NewProperties.isEmpty())
                    InsertOrdered(edits, valueEdit);
            }
        }
        // Runs after the loop over the properties, so it gets all gradient declarations of the
        // rule at once and can see which variants are present.
        if (Gradients && !gradientDecls.empty())
            Gradients(rule, gradientLists, gradientDecls, Ini, edits);
        // Property names inside values follow the prefix of their declaration, each one that
        // has that prefix: "transition: opacity 1s, transform 1s" becomes
        // "-webkit-transition: opacity 1s, -webkit-transform 1s". Every name of a value is
        // rewritten, from the last to the first, so the result does not hang on the order the
        // names were found in.
        for (TPropertyInsertPos& e : edits) {
            std::vector<const TValueTransformation*> inner;
            for (const TValueTransformation& t : transformations)
                if (t.PropertyName == e.MainPropertyName && t.Value == e.MainPropertyValue)
                    inner.push_back(&t);
            if (inner.empty())
                continue;
            // Replacing from right to left keeps the positions still to be used valid, as each
            // replacement may change the value's length.
            std::sort(inner.begin(), inner.end(), [](const auto* A, const auto* B) {
                return A->PropertyPosInVal > B->PropertyPosInVal;
            });
            for (qsizetype i = 0; i < e.NewProperties.size(); ++i) {
                const QString prefix = VendorPrefix(e.NewProperties[i]);
                // Starts from the value as written, because the positions were measured there. For
                // "opacity 1s, transform 1s" and the prefix "-webkit-", nine characters at 12
                // become "-webkit-transform".
                QString value = inner.front()->Source;
                for (const TValueTransformation* t : inner) {
                    // The prefix is put on an inner name only if the map lists it for that name.
                    // With "*|-webkit-" for "transform", a "-moz-transition" gets the plain
                    // "transform".
                    const bool prefixed = !prefix.isEmpty() && map.value(t->PropertyInValue)
                                                                   .split(u'|', Qt::SkipEmptyParts)
                                                                   .contains(prefix);
                    value.replace(t->PropertyPosInVal, t->NameLength,
                                  prefixed ? prefix + t->PropertyInValue : t->PropertyInValue);
                }
                e.NewValues[i] = value;
            }
        }
        // Merging by position keeps the whole list ordered whatever order the rules come in;
        // ApplyEdits depends on that.
        for (TPropertyInsertPos& e : edits)
            InsertOrdered(all, std::move(e));
    }

    // Without edits the text is returned exactly as it came, mixed line breaks included. The other
    // path makes all breaks alike.
    if (all.empty())
        return Text;
    return DropDeletedLines(ApplyEdits(Text, all, LineBreakOf(Text)), LineBreakOf(Text));
}

namespace {

// A substring test, so prefixed and "repeating-" forms are covered. It decides which of the two
// record kinds handles a function name.
bool IsRadial(const QString& FunctionName) {
    return FunctionName.contains(QLatin1String("radial"));
}

// The records of one kind of gradient: linear (TGradientFound) or radial (TRadGradientFound).
template <class TRecord> struct TGradientKind;

// Gives PrefixizeGradientKind one set of calls for both record types. Read is offered each name of
// each list and passes over those of the other kind, so lists need not be sorted by kind.
template <> struct TGradientKind<TGradientFound> {
    static void Read(const TGradientSource& Source, int Index, const QString& Name,
                     const TGradientUnits& Units, QList<TGradientFound>& Found) {
        // Tested first because this name does not contain "radial" and would otherwise go to the
        // reader of the newer syntax.
        if (Name == u"-webkit-gradient")
            ReadWebkitGradient(Source, Index, Found);
        else if (!IsRadial(Name))
            ReadLinearGradient(Source, Index, Name, Units, Found);
    }
    static bool Same(const TGradientFound& A, const TGradientFound& B, bool Strict) {
        return SameLinearGradient(A, B, Strict);
    }
    static bool CanWrite(const TGradientFound& G) { return CanWriteLinearGradient(G); }
    static QString Write(const TGradientFound& G) { return WriteLinearGradient(G); }
    // The direction and the stops of From.
    static void TakeShape(TGradientFound& To, const TGradientFound& From) {
        // Function name, property and position stay those of To, so the record is still written in
        // its own syntax and in its own place.
        To.PointFrom = From.PointFrom;
        To.PointTo = From.PointTo;
        To.Percent = From.Percent;
        To.Colors = From.Colors;
    }
};

// The radial counterpart. "-webkit-gradient" fails the IsRadial test, so it yields no radial
// record, and there is no target that CanWrite turns down.
template <> struct TGradientKind<TRadGradientFound> {
    static void Read(const TGradientSource& Source, int Index, const QString& Name,
                     const TGradientUnits& Units, QList<TRadGradientFound>& Found) {
        if (IsRadial(Name))
            ReadRadialGradient(Source, Index, Name, Units, Found);
    }
    static bool Same(const TRadGradientFound& A, const TRadGradientFound& B, bool Strict) {
        return SameRadialGradient(A, B, Strict);
    }
    static bool CanWrite(const TRadGradientFound&) { return true; }
    static QString Write(const TRadGradientFound& G) { return WriteRadialGradient(G); }
    static void TakeShape(TRadGradientFound& To, const TRadGradientFound& From) {
        To.GradPos = From.GradPos;
        To.GradAngle = From.GradAngle;
        To.GradShape = From.GradShape;
        To.GradSize = From.GradSize;
        To.Percent = From.Percent;
        To.Colors = From.Colors;
    }
};

// Finds the list by the standard function or by a variant, so a rule that holds just a prefixed
// gradient still leads to the full set. The pointer leads into Lists.
const QStringList* ListOf(const std::vector<QStringList>& Lists, const QString& FunctionName) {
    for (const QStringList& list : Lists)
        if (list.contains(FunctionName))
            return &list;
    return nullptr;
}

// Works in two passes over the records read: first, variants that disagree with the standard
// gradient are rewritten, then missing variants are added. The order matters, since the second
// pass compares against the records as the first one left them.
template <class TRecord>
void PrefixizeGradientKind(const TStyleSelector& Rule, const std::vector<QStringList>& Lists,
                           const std::vector<const TCSSProperty*>& Declarations,
                           const TGradientUnits& Units, std::vector<TPropertyInsertPos>& Edits) {
    using Kind = TGradientKind<TRecord>;
    QList<TRecord> found;
    for (const TCSSProperty* p : Declarations) {
        // Requires Declarations to point into Rule.Properties; the difference from its start is
        // the index used later to get back to the declaration.
        const int index = int(p - Rule.Properties.data());
        for (const QStringList& list : Lists)
            for (const QString& name : list)
                Kind::Read(TGradientSource::Of(*p), index, name, Units, found);
    }
    if (found.isEmpty())
        return;

    // A variant that differs from the standard gradient of its property is rewritten from it.
    for (const QStringList& list : Lists) {
        const QString& standard = list.first();
        for (const TRecord& g : std::as_const(found)) {
            if (g.FunctionName != standard)
                continue;
            // Records are changed in place and the list does not grow in this pass, so the
            // reference g held by the outer loop stays valid.
            for (TRecord& other : found) {
                if (other.FunctionName == standard || other.PropertyName != g.PropertyName ||
                    !list.contains(other.FunctionName))
                    continue;
                // The function names are made equal so that they do not count as a difference. The
                // strict comparison also treats stops without positions as different from stops
                // with them.
                TRecord asStandard = other;
                asStandard.FunctionName = standard;
                if (Kind::Same(asStandard, g, true))
                    continue;
                TRecord rewritten = other;
                Kind::TakeShape(rewritten, g);
                // An angle cannot be told in the old "-webkit-gradient" syntax: left as it is.
                if (!Kind::CanWrite(rewritten))
                    continue;
                // The record is updated too, not just the sheet, so the second pass sees the new
                // gradient as present and does not add it again.
                other = rewritten;
                const TCSSProperty& decl = Rule.Properties[std::size_t(other.PropertyIndex)];
                const QString value = Kind::Write(other);
                if (value == decl.PropertyValue)
                    continue;
                TPropertyInsertPos change;
                change.Position = decl.PropertyValueStart;
                change.Action = pmaChange;
                // The whole value is replaced, from its start up to its end; the name and the
                // separator are untouched.
                change.DeleteLength = decl.PropertyValueEnd - decl.PropertyValueStart;
                change.ChangeToValue = value;
                change.MainPropertyName = other.PropertyName;
                change.MainPropertyValue = decl.PropertyValue;
                InsertOrdered(Edits, change);
            }
        }
    }

    // Each variant missing from the rule is added beside the gradient it is made from.
    QList<TRecord> known = found;
    // New variants go into known, a separate copy, so found can be walked while known grows.
    for (const TRecord& g : std::as_const(found)) {
        const QStringList* list = ListOf(Lists, g.FunctionName);
        if (!list)
            continue;
        const TCSSProperty& decl = Rule.Properties[std::size_t(g.PropertyIndex)];
        TPropertyInsertPos edit;
        edit.Position = g.Position;
        edit.AddedBeforeProperty = g.AddedBeforeProperty;
        edit.MainPropertyName = g.PropertyName;
        edit.MainPropertyValue = decl.PropertyValue;
        edit.MainPropertyColumnSeparator = decl.ColumnSeparator;
        for (const QString& name : *list) {
            TRecord variant = g;
            variant.FunctionName = name;
            // The loose comparison accepts a variant whose stop positions are missing on one side.
            // The record g is itself in known, so its own function is matched here and not written
            // again.
            const auto same = std::find_if(known.cbegin(), known.cend(), [&](const TRecord& k) {
                return Kind::Same(variant, k, false);
            });
            if (same != known.cend()) {
                // Moves the insertion to the furthest variant already present, with that variant's
                // side, so the new ones are placed next to it.
                if (same->Position > edit.Position) {
                    edit.Position = same->Position;
                    edit.AddedBeforeProperty = same->AddedBeforeProperty;
                }
                continue;
            }
            if (!Kind::CanWrite(variant))
                continue;
            // Follows the list's order, standard first. ApplyEdits reverses it: for
            // "linear-gradient", "-webkit-linear-gradient", "-moz-linear-gradient" the sheet gets
            // "-moz-", "-webkit-", then the standard one.
            edit.NewProperties << g.PropertyName;
            edit.NewValues << Kind::Write(variant);
            // Remembered so that another record of the same gradient does not add this variant a
            // second time.
            known << variant;
        }
        if (!edit.NewProperties.isEmpty())
            InsertOrdered(Edits, edit);
    }
}

} // namespace

// Runs both kinds over the same declarations and adds to the same edit list. A missing unit key
// gives an empty unit list.
void PrefixizeGradients(const TStyleSelector& Rule, const std::vector<QStringList>& GradientLists,
                        const std::vector<const TCSSProperty*>& Declarations, const TPrefixIni& Ini,
                        std::vector<TPropertyInsertPos>& Edits) {
    const TGradientUnits units{KeyValue(Ini, QStringLiteral("%units"), QStringLiteral("<angle>")),
                               KeyValue(Ini, QStringLiteral("%units"), QStringLiteral("<length>"))};
    PrefixizeGradientKind<TGradientFound>(Rule, GradientLists, Declarations, units, Edits);
    PrefixizeGradientKind<TRadGradientFound>(Rule, GradientLists, Declarations, units, Edits);
}

void PrefixizeCss(const QString& Text, const QString& PrefixFile, const QString& ColorsFile,
                  QString& Result) {
    Result = PrefixizeCssWith(Text, ReadPrefixIni(PrefixFile), PrefixizeGradients);
}

void PrefixizeStyleAttributes(const QString& Text, const QString& PrefixFile,
                              const QString& ColorsFile, QString& Result) {
    // The data file is read once and used for all blocks.
    const TPrefixIni ini = ReadPrefixIni(PrefixFile);
    struct TReplacement {
        int Position;
        int Length;
        QString Text;
    };
    std::vector<TReplacement> replacements;
    ForEachTagBlock(Text, QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        const QString result = PrefixizeCssWith(Block.Contents, ini, PrefixizeGradients);
        // Block positions refer to the original Text, so replacements are collected first and
        // unchanged blocks are left out.
        if (result != Block.Contents)
            replacements.push_back({Block.Position, int(Block.Contents.size()), result});
    });
    Result = Text;
    // Going from the last block to the first keeps earlier positions valid when a result differs
    // in length from what it replaces. This relies on the blocks having been reported in text
    // order; positions count from 1.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        Result.replace(it->Position - 1, it->Length, it->Text);
}
