/*
 * Checks the list classes the editor model is built on: the sorted list with its duplicate
 * policies, the record list with its growth steps and index checks, the notifier list and the
 * string list used for word lookup. Most tests fill a small list, make one kind of change and
 * compare contents, indices or error messages. The notifier tests change the list from inside its
 * own callbacks, since receivers may come and go while a notification is being sent. The word
 * lookup tests work in two stages: FindEx finds an entry for a word, then FindLastEx extends it to
 * the longest phrase.
 */
#include "editor/model/easyclasses.h"

#include <gtest/gtest.h>

namespace {

// The policy has to be set before the values go in, because it is applied at each Add. With
// dupError a repeated value would throw from here.
TEasySortedList<int> IntList(std::initializer_list<int> Values, TDuplicates Dup = dupIgnore) {
    TEasySortedList<int> list;
    list.SetDuplicates(Dup);
    for (int v : Values)
        list.Add(v);
    return list;
}

} // namespace

TEST(EasySortedList, AddHonoursTheDuplicatesPolicy) {
    auto ignore = IntList({30, 10, 20});
    // An ignored duplicate still returns an index, that of the element already present.
    EXPECT_EQ(ignore.Add(20), 1);
    EXPECT_EQ(ignore.Count(), 3);
    EXPECT_EQ(ignore.Items(), (std::vector<int>{10, 20, 30}));

    auto accept = IntList({10, 20, 20, 30}, dupAccept);
    EXPECT_EQ(accept.Add(20), 1) << "goes before the first equal element";
    EXPECT_EQ(accept.Count(), 5);

    auto error = IntList({10, 20}, dupError);
    try {
        error.Add(10);
        FAIL() << "no error";
    } catch (const EEasyListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("String list does not allow duplicates"));
    }
    // The refused value leaves the list as it was.
    EXPECT_EQ(error.Count(), 2);
}

TEST(EasySortedList, FindNearestGivesAStartingPoint) {
    // On a miss the index is only a place to start looking, not the insertion point: 35 in 10, 20,
    // 30 gives 1, although it belongs at 3. For an empty list it is 0, which is no valid index, so
    // a caller has to check the count first.
    struct Case {
        std::vector<int> Items;
        int Item;
        bool Found;
        int Index;
    };
    const Case cases[] = {
        {{10, 20, 30}, 35, false, 1}, {{10, 20, 30}, 20, true, 1},          {{}, 5, false, 0},
        {{10, 20, 30}, 10, true, 0},  {{10, 20, 30, 40, 50}, 41, false, 3},
    };
    for (const Case& c : cases) {
        TEasySortedList<int> list;
        for (int v : c.Items)
            list.Add(v);
        int index = -1;
        EXPECT_EQ(list.FindNearest(c.Item, index), c.Found) << c.Item;
        EXPECT_EQ(index, c.Index) << c.Item;
    }
}

TEST(EasySortedList, ComparisonDoesNotOverflow) {
    // A difference of the two values would wrap round and put INT_MIN after INT_MAX.
    auto list = IntList({INT_MAX, INT_MIN, 0});
    EXPECT_EQ(list.Items(), (std::vector<int>{INT_MIN, 0, INT_MAX}));
    int index = -1;
    EXPECT_TRUE(list.Find(INT_MIN, index));
    EXPECT_EQ(index, 0);
}

TEST(EasySortedList, DeleteRangeChecksBounds) {
    auto list = IntList({1, 2, 3, 4, 5});
    // The second argument is a count, not an end index, and a count of 0 removes nothing.
    list.DeleteRange(1, 0);
    EXPECT_EQ(list.Count(), 5);
    list.DeleteRange(1, 2);
    EXPECT_EQ(list.Items(), (std::vector<int>{1, 4, 5}));
    // Three items are left, so two from index 2 would need index 3. The range is checked before
    // anything is removed, and the count stays 3.
    EXPECT_THROW(list.DeleteRange(2, 2), EEasyListError);
    EXPECT_THROW(list.DeleteRange(-1, 1), EEasyListError);
    EXPECT_EQ(list.Count(), 3);
}

TEST(EasySortedList, NotifyTellsEveryItemThatComesOrGoes) {
    // A descendant that keeps something per item (here: a log) hears of each item once.
    class TLogged : public TEasySortedList<int> {
    public:
        QStringList Log;

    protected:
        void Notify(const int& Item, TEasyListNotification Action) override {
            Log.append((Action == lnAdded ? QStringLiteral("+") : QStringLiteral("-")) +
                       QString::number(Item));
        }
    };
    TLogged list;
    for (int v : {30, 10, 20, 40, 50, 20})
        list.Add(v); // the second 20 is ignored: nothing to tell
    list.Remove(10);
    list.Remove(99);
    list.DeleteRange(1, 2); // 30 and 40: exactly the removed items
    list.SetSorted(false);
    list.Insert(0, 7);
    list.Delete(1);
    list.Clear();
    // After the range is deleted the list holds 20 and 50. With sorting off, 7 goes in at index 0,
    // so Delete(1) removes 20, and Clear reports 7 and 50 in list order. Removing the absent 99
    // leaves no trace.
    EXPECT_EQ(list.Log.join(u' '), QStringLiteral("+30 +10 +20 +40 +50 -10 -30 -40 +7 -20 -7 -50"));
}

TEST(EasySortedList, UnsortedListKeepsOrderAndSortsWhenSwitchedOn) {
    TEasySortedList<int> list;
    list.SetSorted(false);
    list.Add(3);
    list.Add(1);
    list.Insert(0, 2);
    EXPECT_EQ(list.Items(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(list.IndexOf(1), 2);
    // Switching sorting on orders the elements already present, not just later ones.
    list.SetSorted(true);
    EXPECT_EQ(list.Items(), (std::vector<int>{1, 2, 3}));
}

TEST(EasyRecordList, GrowsByTheFixedSteps) {
    struct Case {
        int Capacity;
        int Grown;
    };
    // The steps are 4 at capacities 0 and 8, and 16 at 9, 64 and 65, so 8 grows to 12 but 9 to 25.
    for (Case c : {Case{64, 80}, Case{65, 81}, Case{8, 12}, Case{9, 25}, Case{0, 4}}) {
        TEasyRecordList<int> list;
        // The list is filled exactly to its capacity, so the next Add is the one that must grow
        // it.
        list.SetCapacity(c.Capacity);
        for (int i = 0; i < c.Capacity; ++i)
            list.Add();
        list.Add(7);
        EXPECT_EQ(list.Capacity(), c.Grown) << c.Capacity;
        EXPECT_EQ(*list.Get(c.Capacity), 7);
    }
}

TEST(EasyRecordList, EveryIndexIsChecked) {
    TEasyStackList<std::pair<int, int>> stack;
    for (int i = 0; i < 4; ++i)
        stack.Add({i, i * 10});
    ASSERT_EQ(stack.Count(), stack.Capacity()) << "the case where the free slot does not exist";
    EXPECT_THROW(stack.Get(stack.Count()), EEasyListError);
    EXPECT_THROW(stack.Get(-1), EEasyListError);
    EXPECT_THROW(stack.Delete(stack.Count()), EEasyListError);
    EXPECT_EQ(stack.Count(), 4);
    // SetCount moves within the reserved capacity and does not grow it, so one more than the
    // capacity is an error.
    EXPECT_THROW(stack.SetCount(stack.Capacity() + 1), EEasyListError);
    EXPECT_THROW(stack.SetCount(-1), EEasyListError);
    stack.SetCount(2); // pop two
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Get(1)->second, 10);
    // The later entries move down: {1, 10} goes from index 1 to index 0.
    stack.Delete(0);
    EXPECT_EQ(stack.Get(0)->first, 1);
    try {
        stack.Get(5);
    } catch (const EEasyListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List Index out of bounds Index: 5"));
    }
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.Capacity(), 0);
}

namespace {

// Records what it is told. Other stores the negated value, so the two methods can be told apart in
// Params. Given a list, which it does not own, it unregisters Changed from within Notification.
class TListener : public TEasyFreeNotification {
public:
    explicit TListener(TEasyNotifierList* List = nullptr) : FList(List) {}
    void Changed(QObject*, int Param) { Params.push_back(Param); }
    void Other(QObject*, int Param) { Params.push_back(-Param); }
    void Notification(QObject*, TEasyComponentOperation Operation) override {
        Removals += Operation == opRemove;
        if (FList)
            FList->DeleteItem(this, &TListener::Changed);
    }
    std::vector<int> Params;
    int Removals = 0;

private:
    TEasyNotifierList* FList;
};

} // namespace

TEST(EasyNotifierList, AMethodIsRegisteredOnce) {
    TEasyNotifierList list;
    TListener a, b;
    list.AddItem(&a, &TListener::Changed);
    list.AddItem(&a, &TListener::Changed);
    list.AddItem(&a, &TListener::Other);
    list.AddItem(&b, &TListener::Changed);
    // Receiver and method together identify a registration: the second Changed of a is dropped,
    // while its Other and the Changed of b count separately, which makes three.
    EXPECT_EQ(list.Count(), 3);
    list.SendNotification(nullptr, 5);
    EXPECT_EQ(a.Params, (std::vector<int>{5, -5}));
    EXPECT_EQ(b.Params, (std::vector<int>{5}));
    list.DeleteItem(&a, &TListener::Changed);
    list.DeleteItem(&a, &TListener::Changed); // nothing left to delete
    EXPECT_EQ(list.Count(), 2);
}

TEST(EasyNotifierList, AReceiverUnregisteredDuringANotificationIsNotCalled) {
    // The first receiver closes the second one (which unregisters: it may be freed right
    // after) and registers a third: the second must not be called any more, the third only
    // from the next notification on.
    TEasyNotifierList list;
    // Only the addresses of these variables matter, as they tell the receivers apart; their values
    // are not read.
    const int firstKey = 0, secondKey = 0, thirdKey = 0;
    std::vector<int> first, second, third;
    bool closed = false;
    list.AddItem(&firstKey, QByteArray(), [&](QObject*, int Param) {
        first.push_back(Param);
        // The flag limits the change to the first notification, so the third receiver is added
        // only once and hears 2 but not 1.
        if (!closed) {
            closed = true;
            list.DeleteItem(&secondKey, QByteArray());
            list.AddItem(&thirdKey, QByteArray(),
                         [&](QObject*, int Param) { third.push_back(Param); });
        }
    });
    list.AddItem(&secondKey, QByteArray(), [&](QObject*, int Param) { second.push_back(Param); });
    list.SendNotification(nullptr, 1);
    list.SendNotification(nullptr, 2);
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(third, (std::vector<int>{2}));
}

TEST(EasyNotifierList, BeforeDestroySurvivesReceiversThatUnregister) {
    TEasyNotifierList list;
    // The listeners keep a pointer to the list, which is declared before them and so outlives
    // them.
    TListener a(&list), b(&list), c(&list);
    list.AddItem(&a, &TListener::Changed);
    list.AddItem(&b, &TListener::Changed);
    list.AddItem(&c, &TListener::Changed);
    // Each listener removes itself while the list is being walked. A plain walk by index over the
    // shrinking list would skip one, and the total would fall short of 3.
    list.BeforeDestroy(nullptr);
    EXPECT_EQ(a.Removals + b.Removals + c.Removals, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST(FastStringList, SearchesAgainstCharactersOfALine) {
    TFastStringList words(false);
    for (const char* w : {"echo", "else", "elseif", "Exit"})
        words.Add(QString::fromLatin1(w));
    int index = -1;
    const QString line = QStringLiteral("ECHO $x;");
    // The length says how much of the line is the word: 4 takes "ECHO", while 3 takes "ECH", which
    // equals no entry.
    EXPECT_TRUE(words.FindEx(line, 4, index));
    EXPECT_EQ(words.Strings(index), QStringLiteral("echo"));
    EXPECT_FALSE(words.FindEx(line, 3, index)) << "lengths differ";
    EXPECT_TRUE(words.FindEx(u"exit", 4, index));

    TFastStringList exact(true);
    exact.Add(QStringLiteral("echo"));
    EXPECT_FALSE(exact.FindEx(line, 4, index));
}

TEST(FastStringList, CaseFoldingIsLimitedToAsciiLetters) {
    // Comparing only the low bytes of differing characters made "Ł" (U+0141) equal "A".
    TFastStringList words(false);
    // The low byte of U+0141 is 0x41, the code of "A".
    words.Add(QStringLiteral("A"));
    int index = -1;
    EXPECT_FALSE(words.FindEx(u"\u0141", 1, index));
    EXPECT_TRUE(words.FindEx(u"a", 1, index));
}

TEST(FastStringList, PhrasesWithBlanksPreferTheLongestMatch) {
    struct Case {
        const char16_t* Text;
        int WordLen;
        const char* Expected; // nullptr: no match
        int Len;
    };
    const Case cases[] = {
        {u"else if (", 4, "else if", 7},
        {u"else do {", 4, "else do", 7},
        {u"else {", 4, "else", 4}, // "{" sorts after "else do" and "else if"
        {u"elsewhere", 4, nullptr, 0},
        {u"elsex", 4, nullptr, 0}, // a word running to the line's end is still one word
        {u"else", 4, "else", 4},
    };
    TFastStringList words(false);
    words.SetUseSpaces(true);
    for (const char* w : {"else", "else do", "else if", "elseif"})
        words.Add(QString::fromLatin1(w));
    for (const Case& c : cases) {
        int index = -1;
        const bool found = words.FindEx(c.Text, c.WordLen, index);
        ASSERT_EQ(found, c.Expected != nullptr) << QString::fromUtf16(c.Text).toStdString();
        if (!found)
            continue;
        // Goes in as the length of the first word and comes out as the length of the whole phrase,
        // so "else if (" turns 4 into 7. The index is updated in the same way.
        int len = c.WordLen;
        words.FindLastEx(c.Text, index, len);
        EXPECT_EQ(words.Strings(index), QString::fromLatin1(c.Expected));
        EXPECT_EQ(len, c.Len);
    }

    // After "(" no word goes on, whatever follows: the longest phrase still wins.
    words.Add(QStringLiteral("else if ("));
    int index = -1;
    ASSERT_TRUE(words.FindEx(u"else if (x", 4, index));
    int len = 4;
    EXPECT_TRUE(words.FindLastEx(u"else if (x", index, len));
    EXPECT_EQ(words.Strings(index), QStringLiteral("else if ("));
    EXPECT_EQ(len, 9);
}

TEST(FastStringList, KeepsObjectsWithTheirStrings) {
    TFastStringList list(true);
    int a = 1, b = 2;
    list.AddObject(QStringLiteral("b"), &b);
    list.AddObject(QStringLiteral("a"), &a);
    // "a" was added last but sorts first, and its object moved with it. The same holds after the
    // deletion, when "b" and its object move to index 0.
    EXPECT_EQ(list.Objects(0), &a);
    EXPECT_EQ(list.IndexOf(QStringLiteral("b")), 1);
    list.Delete(0);
    EXPECT_EQ(list.Objects(0), &b);
    EXPECT_THROW(list.Strings(1), EEasyListError);
}
