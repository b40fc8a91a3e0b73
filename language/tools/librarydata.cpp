/*
 * Turns parsed PHP and CSS items into data that describes a library. For PHP, the files are parsed
 * one by one, entries of no use outside their file are dropped, and the rest is gathered in one
 * list; only then is the inheritance text of each class worked out, by following parent names
 * through that list. For CSS, the item names are grouped into named sections of a text. The two
 * halves share no state.
 */
#include "language/tools/librarydata.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// A file that cannot be opened reads like an empty one.
QString ReadUtf8File(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString ParentName(const TPhpItem& Class) {
    // Only the first name of a comma-separated list counts, and one leading backslash goes so that
    // the name can match an item's Name: "\A\B, C" gives "A\B".
    QString parent = Class.ClassExtends.section(u',', 0, 0).trimmed();
    if (parent.startsWith(u'\\'))
        parent.remove(0, 1);
    return parent;
}

bool IsInheritedMember(const TPhpItem& Item) {
    return (Item.ItemType == pitFunction || Item.ItemType == pitProperty) &&
           !Item.ClassName.isEmpty() && Item.ItemScope != pscPrivate;
}

// Names a member by kind: a property's name starts with "$".
QString MemberKey(const TPhpItem& Item) {
    return Item.ItemType == pitProperty ? Item.Name : Item.Name + QStringLiteral("()");
}

} // namespace

TPhpItems LibraryPhpItems(const QStringList& Files, const QString& LibName) {
    TPhpItems result;
    for (const QString& path : Files) {
        const QString text = ReadUtf8File(path) + QStringLiteral("\r\n");
        TPhpItems items;
        QString varClass;
        // The parser qualifies parents and traits with the namespace and the file's imports.
        ParsePhpSource(text, true, false, true, false, false, 1, QString(), varClass, 0, items);
        for (TPhpItem& item : items) {
            // Testing ClassName as well drops the members of an anonymous class along with the
            // class.
            if (item.ItemType == pitInclude || item.ItemType == pitRequire ||
                item.Name.toLower().startsWith(QLatin1String("$this->")) ||
                IsAnonymousPhpClass(item.Name) || IsAnonymousPhpClass(item.ClassName))
                continue;
            item.LibName = LibName;
            item.FilePath.clear();
            item.Occurrs.clear();
            result.push_back(std::move(item));
        }
    }
    // Runs after the last file, because a class and its parent may come from different files.
    FillInheritanceInfo(result);
    return result;
}

void FillInheritanceInfo(TPhpItems& Items) {
    QHash<QString, int> classes;
    QHash<QString, QList<int>> members;
    for (int i = 0; i < int(Items.size()); ++i) {
        const TPhpItem& item = Items[size_t(i)];
        // The first class of a name wins. Indexes into Items are stored, so the list must not be
        // reordered or resized below.
        if (item.ItemType == pitClass && !classes.contains(item.Name))
            classes.insert(item.Name, i);
        else if (IsInheritedMember(item))
            members[item.ClassName].append(i);
    }
    for (TPhpItem& item : Items) {
        if (item.ItemType != pitClass)
            continue;
        QSet<QString> listed;
        for (int m : members.value(item.Name))
            listed.insert(MemberKey(Items[size_t(m)]));
        // Starting with the class itself ends the walk when parents form a circle.
        QSet<QString> walked{item.Name};
        QStringList groups;
        QString parent = ParentName(item);
        while (!parent.isEmpty() && !walked.contains(parent)) {
            walked.insert(parent);
            QStringList names;
            for (int m : members.value(parent)) {
                const QString key = MemberKey(Items[size_t(m)]);
                // The nearest declaration wins, the class's own included. If B has f, its parent A
                // has f and g, and C extends B without members, C gets "B: f();A: g()".
                if (!listed.contains(key)) {
                    listed.insert(key);
                    names << key;
                }
            }
            groups << parent + QStringLiteral(": ") + names.join(u',');
            const auto cls = classes.constFind(parent);
            // A parent that is not in the list still has its group, but the walk ends there.
            parent = cls == classes.cend() ? QString() : ParentName(Items[size_t(*cls)]);
        }
        item.inheritanceInfo = groups.join(u';');
    }
}

QString CssLibraryItemFile(const TCSSItems& Items, const QString& Description) {
    QMap<QString, QSet<QString>> classes; // by the class name's first word
    QSet<QString> ids, vars;
    for (const TCSSItem& item : Items) {
        // A name list is split at commas; an escaped comma cannot be listed.
        if (item.Name.isEmpty() || item.Name.contains(u','))
            continue;
        // "btn-primary" goes under "btn"; a name starting with a hyphen has an empty first word
        // and lands in the section "class -".
        if (item.ItemType == citCSSClass)
            classes[item.Name.section(u'-', 0, 0)].insert(item.Name);
        else if (item.ItemType == citCSSId)
            ids.insert(item.Name);
        else
            vars.insert(item.Name);
    }
    QString text;
    auto section = [&](const QString& Name, const char* Kind, const QSet<QString>& Names) {
        if (Names.isEmpty())
            return;
        // A QSet has no fixed order, so sorting keeps the text the same for the same items.
        QStringList sorted(Names.begin(), Names.end());
        std::sort(sorted.begin(), sorted.end());
        text += u'[' + Name + QStringLiteral("]\n");
        text += QStringLiteral("ittype=") + QLatin1String(Kind) + u'\n';
        text += QStringLiteral("description=") + Description + u'\n';
        text += QStringLiteral("names=") + sorted.join(u',') + QStringLiteral("\n\n");
    };
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        section(QStringLiteral("class ") + (it.key().isEmpty() ? QStringLiteral("-") : it.key()),
                "css-class", it.value());
    section(QStringLiteral("ids"), "css-id", ids);
    section(QStringLiteral("custom properties"), "css-var", vars);
    return text;
}
