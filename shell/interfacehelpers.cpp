/*
 * Converts texts and lists to and from their stored forms, keeps recent lists in order, and moves
 * lists to and from files and the settings store. The escaping and comma-text routines come in
 * pairs, one undoing the other, and the later parts build on them. Each public combo box change
 * runs inside one TComboTextKeeper. Saving to the store opens the key, clears old values through
 * RemoveStoreValues, writes the new ones through ToStoreText and ends with Save. An exception
 * while a file or the store is read or written becomes a false answer.
 */
#include "shell/interfacehelpers.h"

#include "foundation/myunicode.h"
#include "foundation/registryapi.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

// The result holds no "=", tab or line break, so the first "=" of a name=value line stays the
// separator. The text a=b followed by CR LF becomes a\eb\n.
QString EscapeSettingString(const QString& Text) {
    QString out;
    out.reserve(Text.size() + Text.size() / 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '=':
            out += QLatin1String("\\e");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            // CR LF is taken as one unit; without the extra step the LF would come round again and
            // be written as a second break.
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n')) {
                out += QLatin1String("\\n");
                ++i;
            } else {
                out += QLatin1String("\\r");
            }
            break;
        case '\n':
            out += QLatin1String("\\l");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A single pass from left to right keeps an escaped backslash from joining the letter after it:
// "\\n" gives a backslash and an n, not a line break. Replacing one sequence after another over
// the whole text would mix them up.
QString UnescapeSettingString(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= Text.size())
            break;
        switch (Text[i].unicode()) {
        case 'n':
            out += QLatin1String("\r\n");
            break;
        case 'l':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'e':
            out += QLatin1Char('=');
            break;
        default:
            out += Text[i];
        }
    }
    return out;
}

QString BuildDialogFilter(const QStringList& Types) {
    QString out;
    for (const QString& line : Types) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        out += name + QLatin1Char('|') + value + QLatin1Char('|');
    }
    return out;
}

// Each round reads one item and then at most one comma. The text a,"b c" d, gives a, b c, d and an
// empty last item; a,,b gives an empty item in the middle, and a blank text gives no items. An
// unclosed quote runs to the end.
QStringList ParseCommaText(const QString& Text) {
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const auto skipBlanks = [&] {
        while (i < n && Text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text[i] == QLatin1Char('"')) {
                    // The doubled quote is tested before the closing one, or "" inside an item
                    // would end it.
                    if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
            // Anything glued to the closing quote belongs to the same item.
            while (i < n && Text[i].unicode() > ' ' && Text[i] != QLatin1Char(','))
                item += Text[i++];
        } else {
            while (i < n && Text[i].unicode() > ' ' && Text[i] != QLatin1Char(','))
                item += Text[i++];
        }
        items.append(item);
        skipBlanks();
        if (i < n && Text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            // A comma at the very end still ends an (empty) item.
            if (i >= n)
                items.append(QString());
        }
    }
    return items;
}

QString BuildCommaText(const QStringList& Items) {
    QStringList parts;
    parts.reserve(Items.size());
    for (const QString& item : Items) {
        // An empty item is written as "", since a list of one empty item would otherwise give the
        // same text as an empty list.
        bool quote = item.isEmpty();
        for (const QChar c : item) {
            if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (!quote) {
            parts.append(item);
            continue;
        }
        QString quoted = item;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        parts.append(QLatin1Char('"') + quoted + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(','));
}

QString GetCommaTextItem(const QString& Text, int N) {
    const QStringList items = ParseCommaText(Text);
    return N >= 0 && N < items.size() ? items[N] : QString();
}

// ---- Text and lists ----

namespace {

// The view points into Line's own characters, so use it only while Line lives unchanged. A line
// without "=" is all name.
QStringView NameOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView(Line) : QStringView(Line).left(eq);
}

QString ValueOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

qsizetype IndexOfEntry(const QStringList& List, const QString& Entry, Qt::CaseSensitivity Cs) {
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (List[i].compare(Entry, Cs) == 0)
            return i;
    }
    return -1;
}

// A combo box's edit text and current entry survive the reordering of its items: a find
// window's search text must not turn into another history entry because the list moved.
class TComboTextKeeper {
public:
    // The blocker is in place before the caller touches the items. The entry's text is noted
    // beside the edit text, because in an editable combo the user may have typed something else
    // over it.
    explicit TComboTextKeeper(QComboBox* Combo)
        : FCombo(Combo), FBlocker(Combo), FText(Combo->currentText()),
          FCurrentIndex(Combo->currentIndex()) {
        if (FCurrentIndex >= 0)
            FCurrentItem = Combo->itemText(FCurrentIndex);
    }
    // Runs while FBlocker still holds, as members are destroyed after this body. The entry is
    // looked up by its exact text because its number may have changed; if it was trimmed away, no
    // entry is current.
    ~TComboTextKeeper() {
        int index = -1;
        if (FCurrentIndex >= 0) {
            for (int i = 0; i < FCombo->count(); ++i) {
                if (FCombo->itemText(i) == FCurrentItem) {
                    index = i;
                    break;
                }
            }
        }
        // The index goes first: setting it overwrites the edit text, which the next step puts
        // back.
        if (FCombo->currentIndex() != index)
            FCombo->setCurrentIndex(index);
        if (FCombo->isEditable() && FCombo->currentText() != FText)
            FCombo->setEditText(FText);
    }
    TComboTextKeeper(const TComboTextKeeper&) = delete;
    TComboTextKeeper& operator=(const TComboTextKeeper&) = delete;

private:
    QComboBox* FCombo;
    QSignalBlocker FBlocker;
    QString FText;
    int FCurrentIndex;
    QString FCurrentItem;
};

// The spelling already in the list is kept: adding "FOO" where "foo" stands moves "foo" up. Icon
// and data are read before the removal and travel with it. Callers hold a TComboTextKeeper around
// this call.
void MoveComboEntryFirst(QComboBox* List, const QString& Entry) {
    if (Entry.isEmpty())
        return;
    int found = -1;
    for (int i = 0; i < List->count(); ++i) {
        if (List->itemText(i).compare(Entry, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found == 0)
        return;
    if (found < 0) {
        List->insertItem(0, Entry);
        return;
    }
    const QString text = List->itemText(found);
    const QIcon icon = List->itemIcon(found);
    const QVariant data = List->itemData(found);
    List->removeItem(found);
    List->insertItem(0, icon, text, data);
}

void TrimComboTo(QComboBox* List, int N) {
    while (List->count() > std::max(N, 0))
        List->removeItem(List->count() - 1);
}

} // namespace

QString LookupSortedValue(const QStringList& List, const QString& Name) {
    if (List.isEmpty())
        return QString();
    qsizetype low = 0;
    qsizetype high = List.size() - 1;
    qsizetype middle = (List.size() - 1) / 2;
    for (;;) {
        if (low >= middle) {
            QString result;
            if (NameOf(List[low]) == Name)
                result = ValueOf(List[low]);
            if (NameOf(List[high]) == Name)
                result = ValueOf(List[high]);
            return result;
        }
        const int order = NameOf(List[middle]).compare(Name);
        if (order < 0) {
            low = middle;
            middle = middle + (high - middle) / 2;
        } else if (order == 0) {
            return ValueOf(List[middle]);
        } else {
            high = middle;
            middle = low + (middle - low) / 2;
        }
    }
}

// A match keeps the spelling it has in the list, even when Entry differs from it in case.
void MoveOrInsertFirst(QStringList& List, const QString& Entry, Qt::CaseSensitivity Cs) {
    if (Entry.isEmpty())
        return;
    const qsizetype found = IndexOfEntry(List, Entry, Cs);
    if (found < 0)
        List.prepend(Entry);
    else if (found > 0)
        List.move(found, 0);
}

void MoveOrInsertFirst(QComboBox* List, const QString& Entry) {
    if (!List)
        return;
    TComboTextKeeper keep(List);
    MoveComboEntryFirst(List, Entry);
}

// A negative N counts as 0, so the list is emptied and the loop still ends.
void TrimListTo(QStringList& List, int N) {
    while (List.size() > std::max(N, 0))
        List.removeLast();
}

void TrimListTo(QComboBox* List, int N) {
    if (!List)
        return;
    TComboTextKeeper keep(List);
    TrimComboTo(List, N);
}

// An empty Entry adds nothing, yet the list is still trimmed. A Maximum of 0 or less means no
// limit.
void AddToRecentList(QStringList& List, const QString& Entry, int Maximum, Qt::CaseSensitivity Cs) {
    MoveOrInsertFirst(List, Entry, Cs);
    if (Maximum > 0)
        TrimListTo(List, Maximum);
}

void AddToRecentList(QComboBox* List, const QString& Entry, int Maximum) {
    if (!List)
        return;
    // One keeper spans both steps, so text and entry are put back once, after the trimming.
    TComboTextKeeper keep(List);
    MoveComboEntryFirst(List, Entry);
    if (Maximum > 0)
        TrimComboTo(List, Maximum);
}

// For example, F1=Shell=cmd,/K cd %dir becomes F1="Shell","cmd","/K cd %dir". A line converted
// with its caption holds at least two commas, so a second run stops at it.
void QuoteLegacyToolEntries(QStringList& List) {
    const auto quoted = [](QString Text) {
        Text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + Text + QLatin1Char('"');
    };
    for (QString& line : List) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        // This also stops at a line without "=", whose value is empty, so eq is a real position
        // when the line is put together again.
        if (value.count(QLatin1Char(',')) != 1)
            break;
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        const QString head = value.left(comma);
        const QString parameters = value.mid(comma + 1);
        QString fields;
        const qsizetype split = head.indexOf(QLatin1Char('='));
        if (split < 0)
            fields = quoted(head);
        else
            fields = quoted(head.left(split)) + QLatin1Char(',') + quoted(head.mid(split + 1));
        // Parameters such as "/K cd %dir" hold blanks, which separate comma-text items: they
        // are quoted, or the tool would run with the first word only.
        fields += QLatin1Char(',');
        // With no parameters the text ends in a comma, which ParseCommaText reads as an empty last
        // field.
        if (!parameters.isEmpty())
            fields += BuildCommaText({parameters});
        line = line.left(eq + 1) + fields;
    }
}

// start marks the first character not yet taken. The text a, CR LF, LF, b, LF gives a, an empty
// line and b; after the last break start equals n, so nothing more is added.
QStringList SplitTextLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}

namespace {

bool LoadLinesIfExists(QStringList& List, const QString& FileName, TEncodingPtr Encoding,
                       bool Detect) {
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return false;
    try {
        // The text goes into a local first, so a load that throws leaves List as it was.
        const QString text = LoadTextFile(FileName, Encoding, Detect);
        List = SplitTextLines(text);
        return true;
    } catch (...) {
        // A folder, a pipe or an unreadable file in the place of a list is no list.
        return false;
    }
}

// Calls itself for the rows below each row, one level deeper, so a parent's line stands before its
// children's. Level 2 is indented by 8 blanks.
void AppendTreeRows(const QAbstractItemModel* Model, const QModelIndex& Parent, int Level,
                    QString& Out) {
    const int rows = Model->rowCount(Parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = Model->index(row, 0, Parent);
        Out += QString(Level * 4, QLatin1Char(' ')) + index.data(Qt::DisplayRole).toString() +
               QLatin1String("\r\n");
        AppendTreeRows(Model, index, Level + 1, Out);
    }
}

} // namespace

bool LoadStringsIfExists(QStringList& List, const QString& FileName) {
    return LoadLinesIfExists(List, FileName, nullptr, true);
}

bool LoadUtf8StringsIfExists(QStringList& List, const QString& FileName) {
    return LoadLinesIfExists(List, FileName, TEncoding::UTF8(), false);
}

// Walks the model and not the drawn rows, so collapsed branches appear too. It starts at the
// view's root index, so a view that shows part of a model gives just that part.
QString TreeToText(const QTreeView* Tree) {
    QString out;
    if (Tree && Tree->model())
        AppendTreeRows(Tree->model(), Tree->rootIndex(), 0, out);
    return out;
}

// ---- Lists in the settings store ----

namespace {

// A text with LF between a and b is stored as \~a\lb. One that begins with the mark, such as \~x,
// is stored as \~\\~x, so reading does not take its own start for the mark.
QString ToStoreText(const QString& Text) {
    const QStringView mark(StoreTextMark);
    if (Text.contains(QLatin1Char('\n')) || Text.contains(QLatin1Char('\r')) ||
        Text.startsWith(mark))
        return mark.toString() + EscapeSettingString(Text);
    return Text;
}

QString FromStoreText(const QString& Stored) {
    const QStringView mark(StoreTextMark);
    if (Stored.startsWith(mark))
        return UnescapeSettingString(Stored.mid(mark.size()));
    return Stored;
}

// The value that keeps an emptied key of "settings.dat" in existence (a key there exists only
// while it holds values, and a missing key would bring a list's defaults back). No list reads
// it: a stored name never is the bare mark.
QString KeyKeeperName() {
    // A name equal to the mark goes through ToStoreText and becomes \~\\~, so it cannot collide
    // with this one.
    return QStringView(StoreTextMark).toString();
}

// Removes the named values of the open key Key. "settings.dat" keeps a deleted value as an
// empty one, which a numbered list would read back as an empty entry and a name=value list as
// a deleted entry come back; there the key is written anew with the values that stay.
void RemoveStoreValues(TRegistryAPI& Store, const QString& Key, const QStringList& Names) {
    if (!Store.UseFile()) {
        for (const QString& name : Names)
            Store.DeleteValue(name);
        return;
    }
    // What stays is read before the key is deleted. It is held in stored form and written back
    // without ToStoreText, which would escape marked texts twice. The key is open again at the
    // end, since the callers go on to write into it.
    QStringList all;
    Store.GetValueNames(all);
    std::vector<std::pair<QString, QString>> kept;
    for (const QString& name : all) {
        if (!Names.contains(name) && name != KeyKeeperName())
            kept.emplace_back(name, Store.ReadString(name));
    }
    Store.CloseKey();
    Store.DeleteKey(Key);
    Store.OpenKey(Key, true);
    Store.WriteString(KeyKeeperName(), QString());
    for (const auto& [name, value] : kept)
        Store.WriteString(name, value);
}

} // namespace

// List is cleared first and not put back when reading fails, so go by the answer before using it.
bool LoadStringsFromStore(QStringList& List, const QString& Key, bool UseFile) {
    List.clear();
    try {
        TRegistryAPI store(UseFile);
        store.SetRootKey(HKEY_CURRENT_USER);
        if (!store.OpenKey(Key, false))
            return false;
        for (int i = 0;; ++i) {
            const QString name = QString::number(i);
            if (!store.ValueExists(name))
                break;
            List.append(FromStoreText(store.ReadString(name)));
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool SaveStringsToStore(const QStringList& List, const QString& Key, bool UseFile, int FirstIndex) {
    if (FirstIndex >= List.size())
        FirstIndex = -1;
    try {
        TRegistryAPI store(UseFile);
        store.SetRootKey(HKEY_CURRENT_USER);
        if (!store.OpenKey(Key, true))
            return false;
        // Numbers after a gap are left alone: the list ends at the first missing number.
        QStringList stale;
        // The old numbers go first: a list of 3 written over one of 5 would otherwise be read back
        // with old entries 3 and 4 at its end.
        for (int i = 0;; ++i) {
            const QString name = QString::number(i);
            if (!store.ValueExists(name))
                break;
            stale.append(name);
        }
        RemoveStoreValues(store, Key, stale);
        int number = 0;
        // With entries a, b, c and FirstIndex 2 the store gets 0=c, 1=a, 2=b; number counts what
        // was written, not the place in the list.
        if (FirstIndex >= 0)
            store.WriteString(QString::number(number++), ToStoreText(List[FirstIndex]));
        for (qsizetype i = 0; i < List.size(); ++i) {
            if (i != FirstIndex)
                store.WriteString(QString::number(number++), ToStoreText(List[i]));
        }
        // A list the disk did not take is no success (the store has told the user why).
        return store.Save();
    } catch (...) {
        return false;
    }
}

bool SaveNonEmptyStringsToStore(const QStringList& List, const QString& Key, bool UseFile,
                                int FirstIndex) {
    if (List.isEmpty())
        return false;
    return SaveStringsToStore(List, Key, UseFile, FirstIndex);
}

// Two layers meet here: FromStoreText undoes the store's mark, then Escape makes the plain text
// fit one line. A name a=b becomes a\eb, so it is not cut at its own "=".
bool LoadValuesFromStore(QStringList& List, const QString& Key, bool Escape, bool UseFile) {
    List.clear();
    try {
        TRegistryAPI store(UseFile);
        store.SetRootKey(HKEY_CURRENT_USER);
        if (!store.OpenKey(Key, false))
            return false;
        QStringList names;
        store.GetValueNames(names);
        for (const QString& stored : names) {
            if (store.GetDataType(stored) != rdString || stored == KeyKeeperName())
                continue;
            QString name = FromStoreText(stored);
            QString value = FromStoreText(store.ReadString(stored));
            if (Escape) {
                name = EscapeSettingString(name);
                value = EscapeSettingString(value);
            }
            List.append(name + QLatin1Char('=') + value);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool SaveValuesToStore(const QStringList& List, const QString& Key, bool Escape, bool UseFile) {
    try {
        TRegistryAPI store(UseFile);
        store.SetRootKey(HKEY_CURRENT_USER);
        if (!store.OpenKey(Key, true))
            return false;
        QStringList names;
        store.GetValueNames(names);
        // String values alone are gathered for removal. The names stay in stored form, because
        // RemoveStoreValues compares them with what GetValueNames gives.
        QStringList strings;
        for (const QString& name : std::as_const(names)) {
            if (store.GetDataType(name) == rdString)
                strings.append(name);
        }
        RemoveStoreValues(store, Key, strings);
        QStringList written;
        for (const QString& line : List) {
            // The line is split before it is unescaped: a\eb=1 has the name a=b, and unescaping
            // first would cut it after the a.
            QString name = NameOf(line).toString();
            QString value = ValueOf(line);
            if (Escape) {
                name = UnescapeSettingString(name);
                value = UnescapeSettingString(value);
            }
            // A line without a name would write the key's unnamed value; a name already written
            // keeps the value of its first line, the one a lookup by name finds.
            if (name.isEmpty() || written.contains(name))
                continue;
            written.append(name);
            store.WriteString(ToStoreText(name), ToStoreText(value));
        }
        return store.Save();
    } catch (...) {
        return false;
    }
}
