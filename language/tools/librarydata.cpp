#include "language/tools/librarydata.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

QString ReadUtf8File(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString ParentName(const TPhpItem& Class) {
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

// The parent stays as the parser qualified it; the traits after it are qualified here against
// the class's namespace and the file's imports.
void QualifyTraits(TPhpItem& Class, const TPhpItems& Imports) {
    QStringList parts = Class.ClassExtends.split(u',');
    if (parts.size() < 2)
        return;
    const qsizetype slash = Class.Name.lastIndexOf(u'\\');
    const QString space = slash < 0 ? QString() : Class.Name.left(slash);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString name = parts[i].trimmed();
        if (!name.isEmpty())
            ResolvePhpClassName(name, space, Imports);
        parts[i] = name;
    }
    Class.ClassExtends = parts.join(u',');
}

} // namespace

TPhpItems LibraryPhpItems(const QStringList& Files, const QString& LibName) {
    TPhpItems result;
    for (const QString& path : Files) {
        const QString text = ReadUtf8File(path) + QStringLiteral("\r\n");
        TPhpItems items;
        QString varClass;
        ParsePhpSource(text, true, false, true, false, false, 1, QString(), varClass, 0, items);
        // The imports come with the locals only; the locals themselves are not kept.
        TPhpItems withImports;
        ParsePhpSource(text, false, false, false, true, false, 1, QString(), varClass, 0,
                       withImports);
        std::erase_if(withImports, [](const TPhpItem& Item) {
            return Item.ItemType != pitNamespaceOrClassAlias;
        });
        for (TPhpItem& item : items) {
            if (item.ItemType == pitInclude || item.ItemType == pitRequire ||
                item.Name.toLower().startsWith(QLatin1String("$this->")))
                continue;
            if (item.ItemType == pitClass)
                QualifyTraits(item, withImports);
            item.LibName = LibName;
            item.FilePath.clear();
            item.Occurrs.clear();
            result.push_back(std::move(item));
        }
    }
    FillInheritanceInfo(result);
    return result;
}

void FillInheritanceInfo(TPhpItems& Items) {
    QHash<QString, int> classes;
    QHash<QString, QList<int>> members;
    for (int i = 0; i < int(Items.size()); ++i) {
        const TPhpItem& item = Items[size_t(i)];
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
        QSet<QString> walked{item.Name};
        QStringList groups;
        QString parent = ParentName(item);
        while (!parent.isEmpty() && !walked.contains(parent)) {
            walked.insert(parent);
            QStringList names;
            for (int m : members.value(parent)) {
                const QString key = MemberKey(Items[size_t(m)]);
                if (!listed.contains(key)) {
                    listed.insert(key);
                    names << key;
                }
            }
            groups << parent + QStringLiteral(": ") + names.join(u',');
            const auto cls = classes.constFind(parent);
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
