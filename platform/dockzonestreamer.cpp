// The zone list: a site's zone tree written as nested "zone" elements and read back into a zone.
// Reading checks the whole list first (kinds, nesting, well-formed XML) and only then rebuilds
// the tree, so a bad file leaves the site as it was.
#include "platform/docksite.h"
#include "platform/docksite_p.h"

#include "foundation/myunicode.h"
#include "foundation/programerror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by TDockZoneKind when writing and cast back from the position when reading, so the order
// here has to match the enum's values. A further kind also needs the loop bound of 4 in
// DockReadZone raised.
const QLatin1StringView DockZoneKindNames[] = {QLatin1StringView("PANEL"),
                                               QLatin1StringView("HORZ"), QLatin1StringView("VERT"),
                                               QLatin1StringView("TABS")};

const QLatin1StringView DockZoneElement("zone");

// Any other text reads as false, and so does a missing attribute, whose value is empty. Nothing is
// trimmed, so " true" with a leading space is false as well.
bool DockReadBool(QStringView Value) {
    return Value.compare(u"true", Qt::CaseInsensitive) == 0 || Value == u"1" ||
           Value.compare(u"yes", Qt::CaseInsensitive) == 0;
}

// An integer attribute clamped to Low..High; false when it is missing or not a number.
bool DockReadInt(const QXmlStreamAttributes& Attributes, QLatin1StringView Name, int Low, int High,
                 int& Value) {
    // On each false return Value keeps what it had. The hidden sizes in DockReadZone rely on this
    // to keep the record's own defaults.
    if (!Attributes.hasAttribute(Name))
        return false;
    bool ok = false;
    // Parsed as 64 bits so that a number too big for int is clamped instead of refused: with High
    // at 100, "5000000000" gives 100. A number that does not fit 64 bits either fails to convert
    // and counts as missing.
    const qlonglong read = Attributes.value(Name).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    Value = int(std::clamp<qlonglong>(read, Low, High));
    return true;
}

// Meant for a reader that has already stopped on an error, since the line number and the text both
// come from its state.
[[noreturn]] void DockXmlError(const QXmlStreamReader& Reader) {
    throw EProgramError(QStringLiteral("The zone list is not valid XML (line %1): %2")
                            .arg(Reader.lineNumber())
                            .arg(Reader.errorString()));
}

// Reads the zone element the reader stands on, to its end.
void DockReadZone(QXmlStreamReader& Reader, TDockZoneRecord& Record, int Depth, int& Count) {
    // The outermost zone comes in as depth 1, so MaxDepth levels pass and the next one throws. The
    // limit also bounds the later recursions over the records, in DockPanelRecords and in
    // LoadRecords.
    if (Depth > TDockZoneStreamer::MaxDepth)
        throw EProgramError(QStringLiteral("The zone list is nested more than %1 levels deep.")
                                .arg(TDockZoneStreamer::MaxDepth));
    // Count is one counter passed by reference through the whole recursion, so the limit is on the
    // zones of the entire tree and not on those of one parent.
    if (++Count > TDockZoneStreamer::MaxZones)
        throw EProgramError(QStringLiteral("The zone list holds more than %1 zones.")
                                .arg(TDockZoneStreamer::MaxZones));
    const QXmlStreamAttributes attributes = Reader.attributes();
    const QStringView kind = attributes.value(QLatin1StringView("kind"));
    bool known = false;
    for (int k = 0; k < 4 && !known; ++k)
        if (kind.compare(DockZoneKindNames[k], Qt::CaseInsensitive) == 0) {
            Record.Kind = TDockZoneKind(k);
            known = true;
        }
    if (!known) {
        // The value is the file's: only a readable piece of it goes into the message.
        QString shown = kind.left(64).toString();
        if (kind.size() > 64)
            shown += QStringLiteral("...");
        throw EProgramError(QStringLiteral("Invalid zone kind: %1.").arg(shown));
    }
    Record.AutoHide = DockReadBool(attributes.value(QLatin1StringView("autohide")));
    // Keeps an absent id apart from an empty one: LoadRecords skips a record without an id, but
    // hands an empty id to PanelForId like any other.
    Record.HasId = attributes.hasAttribute(QLatin1StringView("id"));
    if (Record.HasId)
        Record.Id = attributes.value(QLatin1StringView("id")).toString();
    // Tested first because DockReadBool turns a missing attribute into false, which would hide the
    // panel instead of leaving the record's default.
    if (attributes.hasAttribute(QLatin1StringView("visible")))
        Record.Visible = DockReadBool(attributes.value(QLatin1StringView("visible")));
    const int most = TDockZoneStreamer::MaxSize;
    DockReadInt(attributes, QLatin1StringView("hiddenwidth"), 0, most, Record.HiddenWidth);
    DockReadInt(attributes, QLatin1StringView("hiddenheight"), 0, most, Record.HiddenHeight);
    // Counts the child elements as written in the file, and -1 means no choice. Whether the index
    // lies within the children is checked later, when LoadRecords builds the group.
    if (!DockReadInt(attributes, QLatin1StringView("activetab"), -1, TDockZoneStreamer::MaxZones,
                     Record.ActiveTab))
        Record.ActiveTab = -1;
    Record.HasSize = DockReadInt(attributes, QLatin1StringView("size"), 0, most, Record.Size);
    if (attributes.hasAttribute(QLatin1StringView("dsize"))) {
        bool ok = false;
        const double share = attributes.value(QLatin1StringView("dsize")).trimmed().toDouble(&ok);
        if (ok && std::isfinite(share) && share > 0) {
            Record.HasDSize = true;
            Record.DSize = std::min(share, 1.0);
        }
    }
    // The recursive call consumes a child zone up to its end tag and skipCurrentElement does the
    // same for a foreign element. The first end tag seen by this loop is therefore the zone's own.
    while (!Reader.atEnd()) {
        Reader.readNext();
        if (Reader.isStartElement()) {
            if (Reader.name() == DockZoneElement) {
                Record.Children.emplace_back();
                // The reference to the new record stays valid during the call, because the
                // recursion adds only to that record's own Children and not to this vector.
                DockReadZone(Reader, Record.Children.back(), Depth + 1, Count);
            } else {
                Reader.skipCurrentElement();
            }
        } else if (Reader.isEndElement()) {
            return;
        }
    }
    // Reached only when the input stops before this zone's end tag, as in a truncated file.
    DockXmlError(Reader);
}

// Writes the zone and then its children, depth first. All attributes have to come before the first
// child, because the stream writer accepts attributes only straight after a start element.
void DockWriteZone(QXmlStreamWriter& Writer, const TDockZone* Zone,
                   const std::function<QString(TDockPanel*)>& PanelId) {
    Writer.writeStartElement(DockZoneElement);
    Writer.writeAttribute(QLatin1StringView("kind"), DockZoneKindNames[Zone->Kind()]);
    if (Zone->AutoHide())
        Writer.writeAttribute(QLatin1StringView("autohide"), QLatin1StringView("true"));
    // A panel without an id is written with neither id nor visible. On reading, no panel is looked
    // up for such a record, so its place in the tree falls away.
    if (Zone->Kind() == zkPanel && Zone->Panel() && PanelId) {
        const QString id = PanelId(Zone->Panel());
        if (!id.isEmpty()) {
            Writer.writeAttribute(QLatin1StringView("id"), id);
            Writer.writeAttribute(QLatin1StringView("visible"), Zone->Visible()
                                                                    ? QLatin1StringView("true")
                                                                    : QLatin1StringView("false"));
        }
    }
    if (Zone->Kind() == zkPanel && Zone->AutoHide()) {
        Writer.writeAttribute(QLatin1StringView("hiddenwidth"),
                              QString::number(Zone->HiddenWidth()));
        Writer.writeAttribute(QLatin1StringView("hiddenheight"),
                              QString::number(Zone->HiddenHeight()));
    }
    if (Zone->Kind() == zkTabs)
        Writer.writeAttribute(QLatin1StringView("activetab"), QString::number(Zone->ActiveTab()));
    const TDockZone* parent = Zone->Parent();
    // The size is measured along the split: the width below a HORZ zone, the height below a VERT
    // zone. The outermost zone and the tabs of a group get neither size nor dsize.
    if (parent && (parent->Kind() == zkHorz || parent->Kind() == zkVert)) {
        Writer.writeAttribute(
            QLatin1StringView("size"),
            QString::number(parent->Kind() == zkHorz ? Zone->Width() : Zone->Height()));
        // An auto-hidden child has no dsize, so a list with one does not offer a full set of
        // shares for its split. LoadRecords then works from the sizes, or divides evenly.
        if (!Zone->AutoHide())
            Writer.writeAttribute(QLatin1StringView("dsize"),
                                  QString::number(Zone->DSize(), 'g', 12));
    }
    // DockReadZone does not look at this attribute, so it has no effect on a load.
    if (Zone->Site() && Zone == Zone->Site()->SpaceZone())
        Writer.writeAttribute(QLatin1StringView("isspace"), QLatin1StringView("true"));
    for (int i = 0; i < Zone->ChildCount(); ++i)
        DockWriteZone(Writer, Zone->Child(i), PanelId);
    Writer.writeEndElement();
}

// Every panel record below Record, in document order (a group's panels, however nested).
void DockPanelRecords(const TDockZoneRecord& Record, std::vector<const TDockZoneRecord*>& Out) {
    // The walk ends at a panel, so elements nested inside a panel element are not collected.
    if (Record.Kind == zkPanel) {
        Out.push_back(&Record);
        return;
    }
    for (const TDockZoneRecord& child : Record.Children)
        DockPanelRecords(child, Out);
}

} // namespace

// ---- TDockZoneStreamer

void TDockZoneStreamer::SaveZone(QXmlStreamWriter& Writer, TDockZone* Zone) const {
    // With no zone the list is written as an empty zonelist element, and LoadZoneList leaves the
    // site alone when it finds no zone in it.
    if (Zone)
        DockWriteZone(Writer, Zone, PanelId);
}

QByteArray TDockZoneStreamer::SaveZoneList(TDockZone* Zone) const {
    QByteArray body;
    {
        QXmlStreamWriter writer(&body);
        writer.setAutoFormatting(true);
        writer.writeStartElement(QLatin1StringView("zonelist"));
        SaveZone(writer, Zone);
        writer.writeEndElement();
    }
    // The writer's block has ended by now, so body is complete. Trimming removes the line breaks
    // that formatting puts at the ends, leaving exactly one after the declaration and one at the
    // end.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body.trimmed() +
           '\n';
}

void TDockZoneStreamer::SaveToStream(QIODevice& Stream, TDockZone* Zone) const {
    const QByteArray bytes = SaveZoneList(Zone);
    // A write that takes only part of the bytes counts as a failure too, not just a result of -1.
    if (Stream.write(bytes) != bytes.size())
        throw EProgramError(
            QStringLiteral("The zone list could not be written: %1").arg(Stream.errorString()));
}

void TDockZoneStreamer::SaveToFile(const QString& FileName, TDockZone* Zone, bool Private) const {
    QString error;
    // The list is built in memory before WriteFileAtomic is entered, so an exception from building
    // it comes before the file is touched.
    if (!WriteFileAtomic(FileName, SaveZoneList(Zone), Private, error))
        throw EProgramError(error);
}

// The reader has to stand on the zone's start tag and is left on its end tag, so a caller can go
// on reading a surrounding document. Without a usable Into the element is still read and checked.
void TDockZoneStreamer::LoadZone(QXmlStreamReader& Reader, TDockZone* Into) const {
    if (!Reader.isStartElement() || Reader.name() != DockZoneElement)
        throw EProgramError(QStringLiteral("No zone element to read."));
    TDockZoneRecord record;
    int count = 0;
    DockReadZone(Reader, record, 1, count);
    if (Into && Into->Site())
        Into->Site()->LoadRecords(record, Into, PanelForId);
}

void TDockZoneStreamer::LoadZoneList(const QByteArray& Xml, TDockZone* Into) const {
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (reader.hasError())
        DockXmlError(reader);
    if (!reader.isStartElement())
        return;
    TDockZoneRecord record;
    bool found = false;
    int count = 0;
    // The root element's name is not checked. The first zone directly below it is taken, and later
    // zones and foreign elements are skipped, though they still have to be well formed.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (!found && reader.name() == DockZoneElement) {
                DockReadZone(reader, record, 1, count);
                found = true;
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The rest of the file is read too: a damaged end refuses the whole list.
    if (reader.hasError())
        DockXmlError(reader);
    if (found && Into && Into->Site())
        Into->Site()->LoadRecords(record, Into, PanelForId);
}

void TDockZoneStreamer::LoadFromStream(QIODevice& Stream, TDockZone* Into) const {
    if (!Stream.isSequential() && Stream.size() - Stream.pos() > MaxFileSize)
        throw EProgramError(QStringLiteral("The zone list is too large (%1 bytes).")
                                .arg(Stream.size() - Stream.pos()));
    // A sequential device cannot tell its size beforehand, so one byte more than the limit is
    // asked for: getting it proves that the input is too large.
    const QByteArray bytes = Stream.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        throw EProgramError(QStringLiteral("The zone list is too large."));
    LoadZoneList(bytes, Into);
}

void TDockZoneStreamer::LoadFromFile(const QString& FileName, TDockZone* Into) const {
    const QFileInfo info(FileName);
    // Catches a missing path and a directory as well as pipes and devices, where a read might wait
    // without end.
    if (!info.isFile())
        throw EProgramError(QStringLiteral("%1 is not a file.").arg(FileName));
    if (info.size() > MaxFileSize)
        throw EProgramError(
            QStringLiteral("%1 is too large (%2 bytes).").arg(FileName).arg(info.size()));
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EProgramError(
            QStringLiteral("%1 could not be opened: %2").arg(FileName, file.errorString()));
    LoadFromStream(file, Into);
}

// ---- TDockSite: a read zone list applied

void TDockSite::LoadRecords(const TDockZoneRecord& Record, TDockZone* Into,
                            const std::function<TDockPanel*(const QString&)>& PanelForId) {
    if (!Into || Into->FSite != this)
        return;
    // A panel zone cannot hold a tree, so its parent takes it, and the other panels of that parent
    // are then replaced as well.
    if (Into->FKind == zkPanel)
        Into = Into->FParent;
    BeginUpdate();
    // A QPointer becomes null if the panel is deleted in the meantime, which the test near the end
    // depends on.
    const QPointer<TDockPanel> wasActive = FActivePanel;

    // Every id is looked up once, in file order; a panel named twice goes to its first place.
    std::vector<const TDockZoneRecord*> panelRecords;
    DockPanelRecords(Record, panelRecords);
    // Keyed by the record's address, which holds because the record tree is not changed or moved
    // while this method runs.
    QHash<const TDockZoneRecord*, TDockPanel*> found;
    QList<TDockPanel*> named;
    for (const TDockZoneRecord* r : panelRecords) {
        if (!r->HasId || !PanelForId)
            continue;
        TDockPanel* panel = PanelForId(r->Id);
        if (!panel || named.contains(panel))
            continue;
        named.append(panel);
        found.insert(r, panel);
    }

    // What Into held, and the named panels wherever they are, leave their places.
    QList<TDockPanel*> before;
    // Gathers the panels into a list first, because detaching them during the walk would change
    // the tree being walked.
    std::function<void(TDockZone*)> collect = [&](TDockZone* Zone) {
        if (Zone->FKind == zkPanel && Zone->FPanel)
            before.append(Zone->FPanel);
        for (auto& child : Zone->FChildren)
            collect(child.get());
    };
    collect(Into);
    for (TDockPanel* panel : std::as_const(named)) {
        // A panel docked elsewhere is undocked through its own site, so that site's tree is the
        // one brought up to date.
        if (panel->FSite && panel->FSite != this && panel->FZone)
            panel->FSite->UndockPanel(panel);
        else if (panel->FZone)
            DetachPanel(panel);
    }
    for (TDockPanel* panel : std::as_const(before))
        DetachPanel(panel);
    // This destroys the child zones, so the panels have to be detached from them before.
    Into->FChildren.clear();
    Into->FActiveTab = -1;

    // The stored tree, made to hold the site's rules: panels in groups, groups in splits.
    std::function<std::unique_ptr<TDockZone>(const TDockZoneRecord&)> build =
        [&](const TDockZoneRecord& R) -> std::unique_ptr<TDockZone> {
        // A panel standing directly in a split gets a group of its own, and whatever is nested in
        // a group is flattened: TABS holding HORZ(A, B) and C becomes the tabs A, B, C.
        if (R.Kind == zkPanel || R.Kind == zkTabs) {
            std::vector<const TDockZoneRecord*> tabs;
            DockPanelRecords(R, tabs);
            std::unique_ptr<TDockZone> group = NewZone(zkTabs);
            // The selected tab is remembered as a record rather than an index, because tabs
            // without a panel drop out. With an active tab of 2 and no panel for tab 0, the same
            // panel is still selected, now at index 1.
            const TDockZoneRecord* activeRecord =
                R.Kind == zkTabs && R.ActiveTab >= 0 && size_t(R.ActiveTab) < R.Children.size()
                    ? &R.Children[size_t(R.ActiveTab)]
                    : nullptr;
            for (const TDockZoneRecord* tab : tabs) {
                TDockPanel* panel = found.value(tab);
                if (!panel)
                    continue;
                // Taken before the insert, which appends, so that Child(at) is the new tab's zone
                // afterwards.
                const int at = group->ChildCount();
                InsertTab(group.get(), panel, -1, tab == activeRecord);
                TDockZone* zone = group->Child(at);
                zone->FHidden = !tab->Visible;
                zone->FAutoHide = tab->AutoHide;
                zone->FHiddenWidth = tab->HiddenWidth;
                zone->FHiddenHeight = tab->HiddenHeight;
            }
            if (group->ChildCount() == 0)
                return nullptr;
            // A hidden tab cannot be the one in view, so the first visible one takes over. If all
            // are hidden the choice stays as it is.
            if (group->Child(group->FActiveTab)->FHidden)
                for (int i = 0; i < group->ChildCount(); ++i)
                    if (!group->Child(i)->FHidden) {
                        group->FActiveTab = i;
                        break;
                    }
            group->FAutoHide = R.AutoHide;
            return group;
        }
        std::unique_ptr<TDockZone> split = NewZone(R.Kind);
        std::vector<const TDockZoneRecord*> kept;
        for (const TDockZoneRecord& c : R.Children) {
            std::unique_ptr<TDockZone> child = build(c);
            if (!child)
                continue;
            child->FParent = split.get();
            split->FChildren.push_back(std::move(child));
            // kept[i] has to describe FChildren[i], as the loops below pair them by index, so both
            // lists grow together and skip dropped children together.
            kept.push_back(&c);
        }
        if (kept.empty())
            return nullptr;
        const bool horizontal = R.Kind == zkHorz;
        bool allShares = true;
        bool allSizes = true;
        double sizes = 0;
        for (const TDockZoneRecord* c : kept) {
            allShares = allShares && c->HasDSize;
            allSizes = allSizes && c->HasSize && c->Size > 0;
            sizes += c->HasSize ? c->Size : 0;
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            TDockZone* child = split->FChildren[i].get();
            const TDockZoneRecord* c = kept[i];
            // One source serves all children, since a fraction cannot be weighed against pixels.
            // Without a full set of shares, sizes 200 and 600 give 0.25 and 0.75, and if a size is
            // missing or zero each child gets an equal part.
            child->FDSize = allShares               ? c->DSize
                            : allSizes && sizes > 0 ? c->Size / sizes
                                                    : 1.0 / double(kept.size());
            (horizontal ? child->FWidth : child->FHeight) = c->HasSize ? c->Size : 0;
            child->FAutoHide = c->AutoHide;
        }
        // The shares taken over need not add up to 1, for example when a child was dropped, so
        // this comes after all of them are set.
        FixShares(split.get());
        split->FAutoHide = R.AutoHide;
        return split;
    };
    std::unique_ptr<TDockZone> built = build(Record);
    if (built) {
        // Into itself stays in the tree and only takes over the built root's contents, so pointers
        // to Into remain valid. The children must then be pointed at their new parent.
        Into->FKind = built->FKind;
        Into->FChildren = std::move(built->FChildren);
        for (auto& child : Into->FChildren)
            child->FParent = Into;
        Into->FActiveTab = built->FActiveTab;
    } else {
        Into->FKind = zkTabs;
    }
    Into->FAutoHide = Record.AutoHide;

    // Panels the list does not name stay in view: at the end of the first group.
    QList<TDockPanel*> rest;
    for (TDockPanel* panel : std::as_const(before))
        if (!named.contains(panel))
            rest.append(panel);
    if (!rest.isEmpty()) {
        NormaliseZone(Into);
        TDockZone* group = FirstTabGroup(Into);
        // Without a group to take the leftover panels, Into itself becomes one.
        if (!group) {
            Into->FKind = zkTabs;
            Into->FChildren.clear();
            group = Into;
        }
        for (TDockPanel* panel : std::as_const(rest))
            InsertTab(group, panel, -1, false);
    }
    Normalise();
    // The active panel stays so only where the list left it the selected tab.
    if (wasActive && wasActive->FZone && wasActive->FSite == this && wasActive->IsSelectedTab())
        FActivePanel = wasActive;
    Changed(true);
    EndUpdate();
}
