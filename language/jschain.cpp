/*
 * Resolves a dotted JavaScript chain, already split into parts, to a code hint, a special list
 * kind or a set of completion items. A walk goes over the parts once with two tracks side by side:
 * one follows built-in types through the definitions file and the document's elements, the other
 * follows declared items down through their children. Both add to the same item list, and either
 * can give up while the other goes on. When both have given up early, the first name may be
 * rewritten in the caller's part list to its inferred type, so that a further attempt can start
 * from there.
 */
#include "language/jschain.h"

#include "language/jsdefinitions.h"

#include <algorithm>
#include <vector>

namespace {

// Letters and digits are ASCII here, so an accented letter ends the run, as does "%". The
// placeholder part "%%%" therefore has an empty leading identifier, which ItemStep relies on to
// list without a name filter.
bool IsChainIdentChar(QChar C) {
    const char16_t c = C.unicode();
    return c == u'$' || c == u'-' || c == u'_' || (c >= u'0' && c <= u'9') ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The leading run of identifier characters of a chain part.
QString LeadingIdent(const QString& Part) {
    qsizetype n = 0;
    while (n < Part.size() && IsChainIdentChar(Part[n]))
        ++n;
    return Part.left(n);
}

// The text inside the first quotes of a part: "createElement('div')" gives div.
QString FirstQuoted(const QString& Part) {
    for (qsizetype i = 0; i < Part.size(); ++i) {
        const QChar q = Part[i];
        if (q != u'\'' && q != u'"' && q != u'`')
            continue;
        // The closing quote must be of the same kind as the opening one, so another kind inside is
        // kept as text. With no closing quote the rest of the part is taken.
        const qsizetype close = Part.indexOf(q, i + 1);
        return close < 0 ? Part.mid(i + 1) : Part.mid(i + 1, close - i - 1);
    }
    return QString();
}

// A part that stands for a whole collection of elements (not indexed): its members are those
// of an array.
bool IsCollection(const QString& Part) {
    // An index picks one element out of the collection: "rows" has the members of an array,
    // "rows[0]" those of a row.
    if (Part.endsWith(u']'))
        return false;
    static const QStringList names{QStringLiteral("getelementsbytagname"),
                                   QStringLiteral("elements"),
                                   QStringLiteral("links"),
                                   QStringLiteral("frames"),
                                   QStringLiteral("plugins"),
                                   QStringLiteral("anchors"),
                                   QStringLiteral("cssstylesheet"),
                                   QStringLiteral("forms"),
                                   QStringLiteral("images"),
                                   QStringLiteral("options"),
                                   QStringLiteral("cells"),
                                   QStringLiteral("rows"),
                                   QStringLiteral("tbodies"),
                                   QStringLiteral("childnodes")};
    // The part is lower-cased before the search, so the names in the list must be written in lower
    // case.
    return names.contains(LeadingIdent(Part).toLower());
}

// The kinds whose ObjClass may stand in for the name at the start of a chain; see
// SubstituteFirstName.
bool IsValueHolderKind(TJsItemType Type) {
    return Type == jitLocalVariable || Type == jitGlobalVariable || Type == jitProperty;
}

// "this" and "prototype" are containers, not names a user would pick, so lookups by name pass over
// them. ListMembers opens them itself to reach what they hold.
bool IsSkippedMember(const TJsItem& Item) {
    return Item.ItemType == jitExternal ||
           Item.Name.compare(QLatin1String("this"), Qt::CaseInsensitive) == 0 ||
           Item.Name.compare(QLatin1String("prototype"), Qt::CaseInsensitive) == 0;
}

// The first declared item named Name. A reference records a use, which says nothing about
// what an object holds: the call being typed ("el.setAttribute(") is one.
const TJsItem* FindNamed(const TPArrJsItems& Items, const QString& Name) {
    // Names are compared with regard to case. The result points into the list and is valid only as
    // long as the item lives.
    for (const PTJsItem& item : Items)
        if (item && !item->IsRef && item->Name == Name && !IsSkippedMember(*item))
            return item.get();
    return nullptr;
}

// Null children and references do not count. An item without declared members gives the item track
// nothing to descend into, so ItemStep stops there.
bool HasDeclaredMembers(const TJsItem& Item) {
    return std::any_of(Item.Childs.begin(), Item.Childs.end(),
                       [](const PTJsItem& Child) { return Child && !Child->IsRef; });
}

// One attempt's walk over the parts.
class TChainWalk {
public:
    TChainWalk(TJsChainState& State, QStringList& Parts, TPArrJsItems& Items, bool TypeMode,
               bool Final)
        : S(State), FParts(Parts), FItems(Items), FTypeOn(TypeMode), FFinal(Final) {}

    // Returns true when the type track produced a hint or a special list kind. False does not mean
    // that nothing was found: ordinary members are put in the item list and still give false.
    // Ended tells whether the type track was off at the end.
    bool Run(bool& Ended) {
        const int n = int(FParts.size());
        for (int i = 0; i < n; ++i) {
            const bool last = i == n - 1;
            if (FTypeOn && TypeStep(i, last)) {
                Ended = !FTypeOn;
                return true;
            }
            // Tested after TypeStep because that step may switch this track off for the same part,
            // as it does when the first part names a built-in type.
            if (FItemOn)
                ItemStep(i, last);
            if (!FTypeOn && !FItemOn) {
                // The substitution changes the caller's list and possibly its length, while n
                // still holds the old size, so the walk must stop right after it. The new parts
                // are for the next attempt; a final one leaves them alone.
                if (!last && !FFinal)
                    SubstituteFirstName();
                break;
            }
        }
        Ended = !FTypeOn;
        return false;
    }

private:
    const TCustomDataFile& File() const { return *S.File; }
    const TPDomElements& Elements() const { return *S.Elements; }

    // A name may carry a tag after "#": "X#div" gives type X and tag div. A plain name clears the
    // tag, so one from an earlier part cannot leak into a later step.
    void SetType(const QString& Interface) {
        const qsizetype hash = Interface.indexOf(u'#');
        FType = hash < 0 ? Interface : Interface.left(hash);
        FTag = hash < 0 ? QString() : Interface.mid(hash + 1);
    }

    // The tag the current type stands for: the one it carries, else the table's tag of the
    // interface.
    QString CurrentTag() const {
        return FTag.isEmpty() ? TagToDomInterface(FType, QString(), true) : FTag;
    }

    // True when the step produced a hint or a special list kind.
    bool TypeStep(int I, bool Last) {
        const QString& part = FParts[I];
        const QString ident = LeadingIdent(part);
        QString iface;
        // Tried before every other reading and for any part, the last included. When it matches
        // there, LastPart is not reached.
        if (ElementTypeByName(ident, Elements(), iface)) {
            SetType(iface);
            return false;
        }
        if (I == 0 && !Last) {
            if (JsTypeSectionExists(File(), ident)) {
                SetType(ident);
                // A known type name takes the chain away from declared items. Array is the
                // exception: both tracks go on, so declared items can add to its members.
                if (ident.compare(QLatin1String("Array"), Qt::CaseInsensitive) != 0)
                    FItemOn = false;
            } else if (!FFinal || CountDeclaredJsItems(FItems) > 0) {
                // An unknown first name ends the type track, either because a later attempt may do
                // better or because declared items have already been found.
                FTypeOn = false;
            } else {
                // The last attempt goes on without a type: members are then looked for on
                // any global object.
                SetType(QString());
            }
            return false;
        }
        if (!Last) {
            if (JsTypeSectionExists(File(), ident))
                SetType(ident);
            else
                MemberRule(I, part, ident);
            return false;
        }
        return LastPart(I, part, ident);
    }

    // Sets the type that results from a part in the middle of the chain. Some members also add
    // named elements of the document, but only when oneMore says that the next part is the last:
    // in "document.forms.x" that holds at "forms", index 1 of 3.
    void MemberRule(int I, const QString& Part, const QString& Ident) {
        const QString lower = Ident.toLower();
        const bool oneMore = I == int(FParts.size()) - 2;
        const bool brackets = Part.contains(u'[');
        if (lower == u"style") {
            SetType(QStringLiteral("style"));
        } else if (lower == u"createelement" || lower == u"getelementsbytagname") {
            SetType(TagToDomInterface(FirstQuoted(Part), QString(), false));
        } else if (lower == u"queryselector") {
            SetType(QStringLiteral("HTMLElement"));
        } else if (lower == u"getelementsbyname" || lower == u"getelementbyid") {
            const bool byId = lower == u"getelementbyid";
            const TDomElement* found = nullptr;
            QString iface;
            // An element that cannot be found still gets the general element type, so its common
            // members can be offered.
            SetType(FindDomElementType(Part, byId, Elements(), found, iface)
                        ? iface
                        : QStringLiteral("HTMLElement"));
            // For a form found by its id, the names of its fields are offered beside the members
            // of the form itself.
            if (byId && found && oneMore && !found->Childs.empty() &&
                found->TagType.compare(QLatin1String("form"), Qt::CaseInsensitive) == 0)
                AddDomElementItems(found->Childs, QStringLiteral("name"),
                                   DomElementCaption(*found, QString()), false, S.FilePath, FItems);
        } else if (lower == u"frames") {
            SetType(QStringLiteral("frame"));
        } else if (lower == u"rows") {
            SetType(QStringLiteral("TableRow"));
        } else if (lower == u"cells") {
            SetType(QStringLiteral("TableCell"));
        } else if (lower == u"options") {
            SetType(QStringLiteral("option"));
        } else if (lower == u"stylesheets") {
            SetType(QStringLiteral("cssstylesheet"));
        } else if (lower == u"forms") {
            SetType(QStringLiteral("form"));
            // With an index the fields of that form are wanted, without one the names of the
            // forms. In the second case LastPart takes the members from the array section,
            // although the type set here is "form".
            if (oneMore && brackets)
                AddFormElementItems(Part, Elements(), S.FilePath, FItems);
            else if (oneMore && !S.InArgument)
                AddNamedTagItems(QStringLiteral("form"), Elements(), false, S.FilePath, FItems);
        } else if (lower == u"links" || lower == u"images" || lower == u"anchors") {
            SetType(lower == u"links"    ? QStringLiteral("link")
                    : lower == u"images" ? QStringLiteral("image")
                                         : QStringLiteral("anchor"));
            if (oneMore && !brackets && !S.InArgument) {
                if (lower == u"links") {
                    AddNamedTagItems(QStringLiteral("link"), Elements(), false, S.FilePath, FItems);
                    AddNamedTagItems(QStringLiteral("area"), Elements(), false, S.FilePath, FItems);
                } else {
                    AddNamedTagItems(lower == u"images" ? QStringLiteral("img")
                                                        : QStringLiteral("a"),
                                     Elements(), false, S.FilePath, FItems);
                }
            }
        } else {
            // For any other member the record of the current type decides, so FType must be read
            // before SetType replaces it. An unknown member leaves an empty type but keeps the
            // track running, since a later part may be recognised by its own name.
            THintLookupRecord record;
            QString iface;
            if (FindJsHintRecord(File(), FType, Ident, record))
                SetType(record.RetType);
            else if (ElementTypeByName(Ident, Elements(), iface))
                SetType(iface);
            else
                SetType(QString());
        }
    }

    // Handles the part at the caret: a hint, a full member list, or a list for a call's argument.
    // Each path that returns true leaves the type track on; where nothing fits, the track is
    // switched off, which Run reports through Ended.
    bool LastPart(int I, const QString& Part, const QString& Ident) {
        if (S.HintMode) {
            const QString type =
                I > 0 && IsCollection(FParts[I - 1]) ? QStringLiteral("array") : FType;
            // The hint starts out as the parts before this one, "a.b" for "a.b.c". Members of the
            // type are tried first, then the functions visible at the caret.
            QString hint = QStringList(FParts.mid(0, I)).join(u'.');
            if (GetJsMemberHint(File(), type, S.HintWord, hint) ||
                (S.Visible && FindJsFunctionText(S.HintWord, S.Visible(), hint))) {
                S.Context = hint;
                return true;
            }
            FTypeOn = false;
            return false;
        }
        // The placeholder asks for all members of a section. Alone it means a general element,
        // after an unindexed collection an array, otherwise the type reached so far.
        if (Part == u"%%%") {
            QString section = FType;
            if (FParts.size() == 1)
                section = QStringLiteral("HTMLElement");
            else if (I > 0 && IsCollection(FParts[I - 1]))
                section = QStringLiteral("Array");
            if (JsTypeSectionExists(File(), section))
                LoadJsObjectMembers(File(), section, FItems, false);
            else
                FTypeOn = false;
            return false;
        }
        const QString lower = Ident.toLower();
        if (lower == u"getattribute" || lower == u"removeattribute") {
            S.Context = CurrentTag();
            // The kind is shifted from the caller's value, not set. Each such shift is followed by
            // a return of true, so an attempt that returns false leaves ACType as it was.
            S.ACType += 3;
            return true;
        }
        if (!S.InArgument) {
            FTypeOn = false;
            return false;
        }
        if (lower == u"forms") {
            AddNamedTagItems(QStringLiteral("form"), Elements(), true, S.FilePath, FItems);
        } else if (lower == u"images") {
            AddNamedTagItems(QStringLiteral("img"), Elements(), true, S.FilePath, FItems);
        } else if (lower == u"links") {
            AddNamedTagItems(QStringLiteral("link"), Elements(), true, S.FilePath, FItems);
            AddNamedTagItems(QStringLiteral("area"), Elements(), true, S.FilePath, FItems);
        } else if (lower == u"anchors") {
            AddNamedTagItems(QStringLiteral("a"), Elements(), true, S.FilePath, FItems);
        } else if (lower == u"getelementbyid" || lower == u"getelementsbyname") {
            AddDomElementItems(Elements(),
                               lower == u"getelementbyid" ? QStringLiteral("id")
                                                          : QStringLiteral("name"),
                               QString(), true, S.FilePath, FItems);
        } else if (lower == u"getelementsbytagname") {
            S.ACType += 4;
            return true;
        } else if (lower == u"setattribute") {
            // Before the comma the attribute's name is being typed, as in getAttribute. After it
            // the value is: with tag "a" and "setAttribute('href'," the context becomes "a#href".
            // A style value has its own kind and needs just the tag.
            if (S.NoComma) {
                S.Context = CurrentTag();
                S.ACType += 3;
                return true;
            }
            const QString attribute = FirstQuoted(Part);
            if (attribute.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
                S.Context = CurrentTag();
                S.ACType += 6;
            } else {
                S.Context = CurrentTag() + u'#' + attribute;
                S.ACType += 5;
            }
            return true;
        } else {
            FTypeOn = false;
        }
        return false;
    }

    // Past the first part FCurrent cannot be null here: a name that was not found, or that has no
    // declared members, has switched the track off before the next part.
    void ItemStep(int I, bool Last) {
        const QString ident = LeadingIdent(FParts[I]);
        if (I == 0) {
            const bool visible = FParts[0] == u"%%%" && S.Visible;
            std::vector<const TPArrJsItems*> lists;
            if (visible)
                lists.push_back(&S.Visible());
            else
                for (const TPArrJsItems* list : {S.DocItems, S.ProjectItems})
                    if (list)
                        lists.push_back(list);
            // A chain of one part lists the matching items with everything below them. For "%%%"
            // the identifier is empty, so nothing is filtered out by name.
            if (Last) {
                const TJsItem* found = nullptr;
                for (const TPArrJsItems* list : lists)
                    CollectMembers(*list, ident, &FItems, true, found);
                return;
            }
            // The document's items come before the project's, and the first list with a match
            // wins, even if its item has no members.
            for (const TPArrJsItems* list : lists)
                if ((FCurrent = FindNamed(*list, ident)))
                    break;
        } else if (!Last) {
            FCurrent = FindNamed(FCurrent->Childs, ident);
        } else {
            ListMembers(*FCurrent);
            return;
        }
        if (!FCurrent || !HasDeclaredMembers(*FCurrent))
            FItemOn = false;
    }

    // The properties and methods of an item, and those it holds under "this" and "prototype".
    void ListMembers(const TJsItem& Item) {
        // References and other kinds are left out. Containers are opened one level deep, so
        // members of members do not appear.
        const auto add = [&](const TJsItem& Member) {
            if (!Member.IsRef && (Member.ItemType == jitProperty || Member.ItemType == jitMethod))
                InsertJsItemSorted(FItems, Member);
        };
        for (const PTJsItem& child : Item.Childs) {
            if (!child)
                continue;
            if (child->Name.compare(QLatin1String("this"), Qt::CaseInsensitive) == 0 ||
                child->Name.compare(QLatin1String("prototype"), Qt::CaseInsensitive) == 0) {
                for (const PTJsItem& member : child->Childs)
                    if (member)
                        add(*member);
            } else {
                add(*child);
            }
        }
    }

    // The chain's first name replaced by the inferred type of a variable of that name (the
    // items visible at the caret first, then the document's), its index or call kept.
    void SubstituteFirstName() {
        const QString ident = LeadingIdent(FParts[0]);
        if (ident.isEmpty())
            return;
        const auto typed = [&](const TPArrJsItems& List) -> const TJsItem* {
            for (const PTJsItem& item : List)
                if (item && item->Name == ident && IsValueHolderKind(item->ItemType) &&
                    !item->ObjClass.isEmpty())
                    return item.get();
            return nullptr;
        };
        const TJsItem* variable = S.Visible ? typed(S.Visible()) : nullptr;
        for (const TPArrJsItems* list : {S.DocItems, S.ProjectItems})
            if (!variable && list)
                variable = typed(*list);
        if (!variable)
            return;
        // The suffix of the old name moves to the last new part: "a[0].b", with "x.y" as the type
        // of a, becomes "x", "y[0]", "b". The type is not empty here, so the split has a last
        // element.
        QStringList replaced = variable->ObjClass.split(u'.');
        replaced.last() += FParts[0].mid(ident.size());
        FParts = replaced + FParts.mid(1);
    }

    TJsChainState& S;
    QStringList& FParts;
    TPArrJsItems& FItems;
    // The two tracks. Once switched off, neither is switched on again during the walk.
    bool FTypeOn;
    bool FItemOn = true;
    const bool FFinal;
    QString FType;
    QString FTag;
    const TJsItem* FCurrent = nullptr;
};

bool ResolveEmptyChain(TJsChainState& S, TPArrJsItems& Items) {
    // Gives the reference below a lasting object to bind to when no function for the visible items
    // is set.
    static const TPArrJsItems none;
    const TPArrJsItems& visible = S.Visible ? S.Visible() : none;
    if (S.HintMode) {
        QString hint;
        if (GetJsMemberHint(*S.File, QString(), S.HintWord, hint) ||
            FindJsFunctionText(S.HintWord, visible, hint)) {
            S.Context = hint;
            return true;
        }
        return false;
    }
    // After "new" the visible items are narrowed to those that can be constructed. The built-in
    // objects, keywords and library items that follow are added in either case.
    if (S.WordBefore != u"new") {
        InsertJsItemsSorted(Items, visible);
    } else {
        for (const PTJsItem& item : visible)
            if (item && (item->ItemType == jitFunction || item->ItemType == jitMethod ||
                         item->ItemType == jitClass))
                InsertJsItemSorted(Items, *item);
    }
    LoadJsObjectMembers(*S.File, QStringLiteral("%objects"), Items, false);
    LoadJsKeywords(*S.File, S.AfterEquals, Items);
    AddLibraryJsItems(QString(), Items);
    return true;
}

} // namespace

// One attempt at a chain. Items is added to, not cleared, and Parts may come back rewritten for
// the next attempt. Without a file or elements nothing is done. An empty chain returns true
// outside hint mode, and Ended stays false for it.
bool ResolveJsChain(TJsChainState& State, QStringList& Parts, TPArrJsItems& Items, bool& Ended,
                    bool TypeMode, bool Final) {
    Ended = false;
    if (!State.File || !State.Elements)
        return false;
    if (Parts.isEmpty())
        return ResolveEmptyChain(State, Items);
    return TChainWalk(State, Parts, Items, TypeMode, Final).Run(Ended);
}

// With All unset, the first item that passes is returned in Found and no children are visited.
// With All set, Found stays null and whole subtrees go to Dest, which must not be one of the lists
// walked, since it grows meanwhile. The result tells whether any item passed.
bool CollectMembers(const TPArrJsItems& Items, const QString& Name, TPArrJsItems* Dest, bool All,
                    const TJsItem*& Found) {
    Found = nullptr;
    bool considered = false;
    // Lists still to walk and whether their items are filtered by Name (only the first).
    std::vector<std::pair<const TPArrJsItems*, bool>> pending{{&Items, !Name.isEmpty()}};
    while (!pending.empty()) {
        // Copied, not referenced, because the pop destroys the entry and later additions may move
        // the rest.
        const auto [list, byName] = pending.back();
        pending.pop_back();
        for (const PTJsItem& item : *list) {
            if (!item || (byName && item->Name != Name) || IsSkippedMember(*item))
                continue;
            considered = true;
            if (!All) {
                Found = item.get();
                return true;
            }
            if (Dest)
                InsertJsItemSorted(*Dest, *item);
            // Children are taken whatever their name: asking for "a" also brings its child b and
            // b's child c. What lies under a skipped item is not reached.
            if (!item->Childs.empty())
                pending.emplace_back(&item->Childs, false);
        }
    }
    return considered;
}
