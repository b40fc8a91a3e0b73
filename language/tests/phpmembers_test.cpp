// PHP member resolution: the class of the chain before the caret and its members, from the
// document, its includes, guessed files and the built-in classes of data/phpobj.ini.
#include "language/phpmembers.h"

#include "foundation/datafiles.h"
#include "language/callsignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The shipped built-in class list.
const TMemDataFile& PhpObj() {
    // The static local is built on the first call and lives until the program ends, so the tests
    // share one object and can keep the reference. The path is made of two adjacent string
    // literals, the macro being defined by the build.
    static const TMemDataFile file(QStringLiteral(CORVEL_SOURCE_DIR "/data/phpobj.ini"));
    return file;
}

// Returns void because a failing ASSERT leaves its function with a plain return. A failure here is
// recorded but ends only this helper, and the calling test goes on.
void WriteFile(const QString& Path, const QString& Text) {
    // Opening a QFile for writing does not create folders, so the parents are made first. Path
    // must hold a "/": without one lastIndexOf() gives -1 and left(-1) is the whole string, which
    // would make a folder with the file's own name.
    QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Text.toUtf8());
}

// What one call of Resolve() gives. Members is the short form of Items, in the same order, for
// comparing a whole list at once; Items stays for tests that look at descriptions or file paths.
struct TResolved {
    bool Found = false;
    QString ClassName;
    QStringList Members; // "name/class" of each item
    TPhpItems Items;
};

// The members at the "|" of Marked, with the chain read before the caret as completion does.
TResolved Resolve(const QString& Marked, const QString& FileName = QStringLiteral("*Untitled"),
                  const TCustomDataFile* PhpObjFile = nullptr, bool AddClassItems = false) {
    // Works on a copy, since the marker has to go before the text is parsed.
    QString text = Marked;
    // The PHP text may hold other bars, as in the return type "User|null", hence the search from
    // the end. The caret counts from one: in "ab|" the bar is at index 2, so caret is 3 and the
    // character before it is text[caret - 2], the "b".
    const int caret = int(text.lastIndexOf(u'|')) + 1; // the last "|" is the caret
    text.remove(caret - 1, 1);
    QString chain, varName, className;
    bool isThis = false;
    int chainStart = -1;
    // Steps back over a partly typed member name so that the chain is read from just after its
    // "->" or "::". For "$a->na|" caret is 7, "a" and "n" are passed and before stops at 5, behind
    // the ">". Only small letters and "_" are passed; a digit or a capital ends the walk. The test
    // before > 1 keeps the index from going below zero.
    int before = caret;
    while (before > 1 && QStringView(u"abcdefghijklmnopqrstuvwxyz_").contains(text[before - 2]))
        --before;
    // Needs the text twice, as it is and in small letters. It fills the chain, the variable it
    // starts with and a class name; isThis and chainStart are required by the call but not used
    // afterwards.
    ResolveMemberChainBack(text, text.toLower(), before, chain, isThis, varName, className,
                           chainStart);
    TResolved r;
    r.ClassName = className;
    // Takes the real caret and not the shortened position. ClassName goes in as the chain reader
    // left it and is read by the tests as the class that was resolved.
    r.Found = ResolvePhpCallItems(text, caret, varName, chain, r.Items, FileName, PhpObjFile,
                                  r.ClassName, true, AddClassItems);
    // Keeps the order of the items, so the tests that join Members also check which class's
    // members come first.
    for (const TPhpItem& item : r.Items)
        r.Members << item.Name + u'/' + item.ClassName;
    return r;
}

} // namespace

TEST(PhpMembers, TypesAndKeywords) {
    // "void", "mixed" and "array" count as scalar here too: the question is whether a type leads
    // to a class with members.
    for (const char* t : {"void", "int", "mixed", "string", "array", "bool", "float"})
        EXPECT_TRUE(IsScalarType(QString::fromLatin1(t))) << t;
    // The comparison is exact in case, so "Int" is not matched although PHP itself ignores case in
    // type names. An empty name is no scalar either.
    for (const char* t : {"Int", "object", "null", "Foo", ""})
        EXPECT_FALSE(IsScalarType(QString::fromLatin1(t))) << t;
    for (const char* w : {"if", "while", "switch", "catch", "elseif", "for", "foreach"})
        EXPECT_TRUE(IsControlKeyword(QString::fromLatin1(w))) << w;
    // Case matters here as well, and the list does not take in all PHP keywords: "do", "match" and
    // "fn" are refused.
    for (const char* w : {"If", "do", "match", "fn"})
        EXPECT_FALSE(IsControlKeyword(QString::fromLatin1(w))) << w;

    // One hand-made declaration is enough: ClassExtends holds parents and traits alike, parted by
    // commas.
    TPhpItems decls(1);
    decls[0].ItemType = pitClass;
    decls[0].Name = QStringLiteral("N\\A");
    decls[0].ClassExtends = QStringLiteral("N\\P,N\\T");
    EXPECT_TRUE(IsClassOrParent(QStringLiteral("N\\A"), QStringLiteral("N\\A"), decls));
    // Names are compared without regard to case, so "n\p" matches the "N\P" in the list.
    EXPECT_TRUE(IsClassOrParent(QStringLiteral("n\\p"), QStringLiteral("N\\A"), decls));
    EXPECT_TRUE(IsClassOrParent(QStringLiteral("N\\T"), QStringLiteral("N\\A"), decls));
    // The relation runs only from a class up to its parents. N\P has no declaration here, so
    // nothing but its own name could match it.
    EXPECT_FALSE(IsClassOrParent(QStringLiteral("N\\A"), QStringLiteral("N\\P"), decls));
    EXPECT_FALSE(IsClassOrParent(QStringLiteral("X"), QStringLiteral("N\\A"), decls));
}

TEST(PhpMembers, BuiltinClassLinesReadBack) {
    // The lines are set in memory, in the form of the data file: a section for each class, the
    // member's name as key, then modifiers, signature and, after " - ", the description.
    TMemDataFile file(QString{});
    file.SetStrings({QStringLiteral("[Single]"),
                     QStringLiteral("getInstance=public static getInstance() : self - Returns "
                                    "the instance"),
                     QStringLiteral("name=public name(): string - The name"),
                     QStringLiteral("plain=public plain($a, $b = 1) - No type here"),
                     QStringLiteral("frozen=readonly frozen() : int"),
                     QStringLiteral("bare=bare()")});
    TPhpItems items;
    // A class with no section and a missing file both give false, and neither adds an item; the
    // count of five below depends on that, since the same list is used again.
    EXPECT_FALSE(ReadBuiltinClassMembers(QStringLiteral("Other"), &file, items));
    EXPECT_FALSE(ReadBuiltinClassMembers(QStringLiteral("Single"), nullptr, items));
    // The section is found whatever the case of the name. The items carry the class name as it was
    // asked for, "single", not as the section spells it.
    ASSERT_TRUE(ReadBuiltinClassMembers(QStringLiteral("single"), &file, items));
    ASSERT_EQ(items.size(), 5u);
    // Contents is the signature with the modifiers taken off. The "=" in "$b = 1" stays in it, as
    // only the first "=" of a line parts key from value. "bare()" has neither modifier nor return
    // type nor description, and its Contents comes out empty.
    const struct {
        const char* Name;
        bool Static;
        const char* Returns;
        const char* Contents;
        const char* Description;
    } expected[] = {
        {"getInstance", true, "self", "getInstance() : self", "Returns the instance"},
        // The static flag of a line is its own.
        {"name", false, "string", "name(): string", "The name"},
        {"plain", false, "", "plain($a, $b = 1)", "No type here"},
        {"frozen", false, "int", "frozen() : int", ""},
        {"bare", false, "", "", ""},
    };
    // Each line gives a public function, even "frozen", whose only modifier is readonly, and
    // "bare", which has none.
    for (size_t i = 0; i < items.size(); ++i) {
        const TPhpItem& item = items[i];
        EXPECT_EQ(item.Name, QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(item.ItemType, pitFunction);
        EXPECT_EQ(item.ItemScope, pscPublic);
        EXPECT_EQ(item.ClassName, QStringLiteral("single"));
        EXPECT_EQ(item.isStatic, expected[i].Static) << expected[i].Name;
        EXPECT_EQ(item.Returns, QString::fromLatin1(expected[i].Returns)) << expected[i].Name;
        EXPECT_EQ(item.Contents, QString::fromLatin1(expected[i].Contents)) << expected[i].Name;
        EXPECT_EQ(item.Description, QString::fromLatin1(expected[i].Description));
    }
}

// The generated data/phpobj.ini: DateTime and ArrayObject with their static flags and return
// types as PHP's reflection gives them.
TEST(PhpMembers, GeneratedBuiltinClassFile) {
    // An empty Returns means that the method declares no return type, as with constructors. Unions
    // are kept whole at this level; picking the class out of "DateTime|false" is left to the chain
    // resolver.
    const struct {
        const char* Class;
        const char* Member;
        bool Static;
        const char* Returns;
    } cases[] = {
        {"DateTime", "createFromFormat", true, "DateTime|false"},
        {"DateTime", "format", false, "string"},
        {"DateTime", "getTimestamp", false, "int"},
        {"DateTime", "getLastErrors", true, "array|false"},
        {"DateTime", "__construct", false, ""},
        {"ArrayObject", "count", false, "int"},
        {"ArrayObject", "getIterator", false, "Iterator"},
        {"ArrayObject", "offsetGet", false, "mixed"},
        {"ArrayObject", "__construct", false, ""},
    };
    for (const auto& c : cases) {
        TPhpItems items;
        ASSERT_TRUE(ReadBuiltinClassMembers(QString::fromLatin1(c.Class), &PhpObj(), items))
            << c.Class;
        const auto it = std::find_if(items.begin(), items.end(), [&](const TPhpItem& Item) {
            return Item.Name == QLatin1String(c.Member);
        });
        // Has to come before the iterator is used, since end() must not be dereferenced. ASSERT
        // ends the test here, where EXPECT would go on.
        ASSERT_NE(it, items.end()) << c.Class << "::" << c.Member;
        EXPECT_EQ(it->isStatic, c.Static) << c.Member;
        EXPECT_EQ(it->Returns, QString::fromLatin1(c.Returns)) << c.Member;
        // The signature starts with the name and its parenthesis, so no "public" or "static" is
        // left in front of it.
        EXPECT_TRUE(it->Contents.startsWith(QLatin1String(c.Member) + u'(')) << c.Member;
        EXPECT_EQ(it->Description, QString::fromLatin1(c.Class) + QStringLiteral("::") + c.Member +
                                       QStringLiteral("()"));
    }
    // Inherited methods are listed with their class; private ones are not.
    TPhpItems items;
    // RuntimeException takes getMessage() from Exception. The description therefore names
    // Exception, while the lookup is by the derived class.
    ASSERT_TRUE(ReadBuiltinClassMembers(QStringLiteral("RuntimeException"), &PhpObj(), items));
    const auto message = std::find_if(items.begin(), items.end(), [](const TPhpItem& Item) {
        return Item.Name == QLatin1String("getMessage");
    });
    ASSERT_NE(message, items.end());
    EXPECT_EQ(message->Description, QStringLiteral("Exception::getMessage()"));
    // Exception declares __clone() private, which makes it the method to look for here.
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const TPhpItem& Item) {
        return Item.Name == QLatin1String("__clone");
    }));
    // "%objects" names the classes completion and the Language Browser list, not interfaces.
    QStringList objects;
    // The lines of this section are bare class names, so contains() can look for a whole entry.
    PhpObj().ReadSectionValues(QStringLiteral("%objects"), objects);
    EXPECT_GT(objects.size(), 100);
    for (const char* name : {"DateTime", "ArrayObject", "RuntimeException"})
        EXPECT_TRUE(objects.contains(QLatin1String(name))) << name;
    for (const char* name : {"Traversable", "Countable"})
        EXPECT_FALSE(objects.contains(QLatin1String(name))) << name;
}

TEST(PhpMembers, ChainTypes) {
    TPhpItems decls;
    QString unused;
    // With this argument order there are no grouped variables, no variable whose class is wanted
    // and no caret (-1), but locals are included. The class name the parser can hand back has no
    // use here, hence the name of the variable that takes it.
    ParsePhpSource(
        QStringLiteral("<?php namespace N; use X\\Imported;\n"
                       "class User { public ?Profile $profile; const KIND = 1;\n"
                       "  function name(): string {} function self(): static {}\n"
                       "  /** @return Profile|null */ function profile() {} }\n"
                       "class Profile { function owner(): ?User {} function both(): int|User {} }\n"
                       "function currentUser(): \\N\\User {}\n"),
        false, false, false, true, false, -1, QString(), unused, 0, decls);
    // This is the class around the chain and Var the class of the variable it starts with.
    // "$u->profile()->owner()->" goes from N\User by the doc comment "Profile|null" to Profile,
    // then by "?User" to User. A type reached through a member is given as written, without its
    // namespace, whereas a name before "::" is completed: "User::" becomes N\User, "Imported::"
    // follows its use line and "\G\Global::" loses the leading backslash. A scalar or unknown
    // member ends in an empty string.
    const struct {
        const char* Chain;
        const char* This;
        const char* Var;
        const char* Expected;
    } cases[] = {
        {"$u->", "", "N\\User", "N\\User"},
        {"$u->profile()->", "", "N\\User", "Profile"},
        {"$u->profile()->owner()->", "", "N\\User", "User"},
        {"$u->self()->self()->profile()->", "", "N\\User", "Profile"},
        {"$u->profile->", "", "N\\User", "Profile"},
        {"$u->name()->", "", "N\\User", ""},
        {"$u->missing()->", "", "N\\User", ""},
        {"$u->", "", "", ""},
        {"$this->profile()->both()->", "N\\User", "", "User"},
        {"currentUser()->profile()->", "", "", "Profile"},
        {"unknown()->", "", "", ""},
        {"User::", "", "", "N\\User"},
        {"Imported::", "", "", "X\\Imported"},
        {"\\G\\Global::", "", "", "G\\Global"},
        {"self::", "N\\Profile", "", "N\\Profile"},
        {"static::", "N\\Profile", "", "N\\Profile"},
    };
    // "N" is the namespace of the code holding the chain, which is what turns "User::" into
    // N\User.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveChainType(QString::fromUtf8(c.Chain), QString::fromUtf8(c.This),
                                   QString::fromUtf8(c.Var), QStringLiteral("N"), decls, nullptr),
                  QString::fromUtf8(c.Expected))
            << c.Chain;
}

TEST(PhpMembers, MembersOfTheDocument) {
    // name() is declared in Foo, in its parent and in its trait, so a list for Foo shows whether
    // overridden members are dropped. The text also holds a "|" in "User|null", which is why
    // Resolve() takes the last one for the caret.
    const QString classes = QStringLiteral(
        "<?php\n"
        "trait Greets { public function hello() {} public function name() {} }\n"
        "class Base { public $id; protected function save() {} public function name() {} }\n"
        "class Foo extends Base { use Greets; public function name() {} const MAX = 1;\n"
        "  public static function make(): static {} public function getUser(): User {}\n"
        "  public function getTitle(): string {} public function either(): User|null {} }\n"
        "class User { public $email; public function login() {} }\n");
    // Members lists the expected items in order, joined with spaces. Protected members such as
    // save() are among them: resolving does not filter by scope.
    const struct {
        const char* What;
        QString Text;
        const char* Class;
        const char* Members;
    } cases[] = {
        {"the class's own members, then its parent's and traits', overridden ones once",
         classes + "$a = new Foo(); $a->|", "Foo",
         "MAX/Foo name/Foo make/Foo getUser/Foo getTitle/Foo either/Foo $id/Base save/Base "
         "hello/Greets"},
        {"a plain assignment from another variable is followed",
         classes + "$a = new User; $b = $a; $c = $b; $c->|", "User", "$email/User login/User"},
        {"a method's return type", classes + "$a = new Foo(); $a->getUser()->|", "User",
         "$email/User login/User"},
        {"a union return type: its class part", classes + "$a = new Foo(); $a->either()->|", "User",
         "$email/User login/User"},
        {"static returns the class itself", classes + "Foo::make()->getUser()->|", "User",
         "$email/User login/User"},
        {"a scalar return type gives no members", classes + "$a = new Foo(); $a->getTitle()->|", "",
         ""},
        {"a class written before \"::\"", classes + "Foo::|", "Foo",
         "MAX/Foo name/Foo make/Foo getUser/Foo getTitle/Foo either/Foo $id/Base save/Base "
         "hello/Greets"},
        {"$this inside a method", classes + "class Bar extends User { function f() { $this->| } }",
         "Bar", "f/Bar $email/User login/User"},
        {"self inside a method", classes + "class Bar { function f() {} function g() { self::| } }",
         "Bar", "f/Bar g/Bar"},
        {"a parameter's type", classes + "function f(User $u) { $u->| }", "User",
         "$email/User login/User"},
    };
    for (const auto& c : cases) {
        const TResolved r = Resolve(c.Text);
        EXPECT_EQ(r.ClassName, QString::fromUtf8(c.Class)) << c.What;
        EXPECT_EQ(r.Members.join(u' '), QString::fromUtf8(c.Members)) << c.What;
        // A case with an empty member list expects Found to be false, so the first character of
        // the string decides.
        EXPECT_EQ(r.Found, *c.Members != 0) << c.What;
    }
}

// What PHP 8 classes declare is offered after "->": promoted constructor parameters and
// properties typed with names that hold keywords' letters, followed by their types; inside an
// anonymous class, its own members and its parent's.
TEST(PhpMembers, MembersOfPhp8Classes) {
    // The text stops inside Order, with its brace still open. Each case either adds a method there
    // or first closes the class with "}", so a case put in without one of these would change what
    // the caret is in.
    const QString classes = QStringLiteral(
        "<?php\n"
        "class Money { public function cur() {} }\n"
        "interface LoggerInterface { public function log($m); }\n"
        "class Migration { protected function schema() {} }\n"
        "final readonly class Order {\n"
        "  private LoggerInterface $logger;\n"
        "  public function __construct(private Money $price, public readonly int $n = 0) {}\n"
        "  public function total() {}\n");
    // Promoted parameters stand before __construct in the list, since they come from its parameter
    // list, and after $logger, which is declared earlier. An anonymous class has the name
    // "class@anonymous", and its parent's protected schema() follows its own up().
    const struct {
        const char* What;
        QString Text;
        const char* Class;
        const char* Members;
    } cases[] = {
        {"$this: the promoted parameters and the typed property",
         classes + "  function f() { $this->| } }", "Order",
         "$logger/Order $price/Order $n/Order __construct/Order total/Order f/Order"},
        {"a promoted property's type", classes + "  function f() { $this->price->| } }", "Money",
         "cur/Money"},
        {"a property typed with an interface", classes + "  function f() { $this->logger->| } }",
         "LoggerInterface", "log/LoggerInterface"},
        {"an object's members (completion keeps the public ones)",
         classes + "}\n$o = new Order(); $o->|", "Order",
         "$logger/Order $price/Order $n/Order __construct/Order total/Order"},
        {"$this in an anonymous class",
         classes + "}\nreturn new class extends Migration { function up() { $this->| } };",
         "class@anonymous", "up/class@anonymous schema/Migration"},
    };
    for (const auto& c : cases) {
        const TResolved r = Resolve(c.Text);
        EXPECT_EQ(r.ClassName, QString::fromUtf8(c.Class)) << c.What;
        EXPECT_EQ(r.Members.join(u' '), QString::fromUtf8(c.Members)) << c.What;
    }
}

TEST(PhpMembers, BuiltinClassesFromTheDataFile) {
    // The built-in classes must be passed explicitly. Resolve() defaults to no such file, so the
    // tests above see only what their own text declares.
    const TResolved r = Resolve(QStringLiteral("<?php $d = new DateTime(); $d->|"),
                                QStringLiteral("*Untitled"), &PhpObj());
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.ClassName, QStringLiteral("DateTime"));
    EXPECT_TRUE(r.Members.contains(QStringLiteral("format/DateTime")));
    const auto format = std::find_if(r.Items.begin(), r.Items.end(), [](const TPhpItem& Item) {
        return Item.Name == QLatin1String("format");
    });
    // The description is the one read from the data file, which shows that the item came through
    // unchanged.
    ASSERT_NE(format, r.Items.end());
    EXPECT_EQ(format->Description, QStringLiteral("DateTime::format()"));
    // A class of the document extending a built-in one gets the built-in members after its own.
    const TResolved mine =
        Resolve(QStringLiteral("<?php class Late extends \\DateTimeImmutable { function tz() {} }\n"
                               "$l = new Late; $l->|"),
                QStringLiteral("*Untitled"), &PhpObj());
    // Checked before first(), which must not be called on an empty list. The parent is written
    // with a leading backslash, and its members carry the class name without it.
    ASSERT_GE(mine.Members.size(), 2);
    EXPECT_EQ(mine.Members.first(), QStringLiteral("tz/Late"));
    EXPECT_TRUE(mine.Members.contains(QStringLiteral("format/DateTimeImmutable")));
    // A chain through a built-in method's return type.
    const TResolved chained =
        Resolve(QStringLiteral("<?php $d = new DateTime(); $d->getTimezone()->|"),
                QStringLiteral("*U"), &PhpObj());
    // The data file is needed twice here: for the type getTimezone() returns and then for the
    // members of that class.
    EXPECT_EQ(chained.ClassName, QStringLiteral("DateTimeZone"));
    EXPECT_TRUE(chained.Members.contains(QStringLiteral("getName/DateTimeZone")));
}

TEST(PhpMembers, IncludedAndGuessedFiles) {
    // The folder and all that is written into it are removed when dir goes out of scope, also
    // after a failed ASSERT.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    // A PSR-4 layout: folders and files named with capitals, as the classes are.
    WriteFile(root + QStringLiteral("src/Models/Model.php"),
              QStringLiteral("<?php namespace App\\Models;\n"
                             "abstract class Model { public function save() {} }\n"));
    // User names its parent without any include, so Model.php has to be found from the class name
    // too.
    WriteFile(root + QStringLiteral("src/Models/User.php"),
              QStringLiteral("<?php namespace App\\Models;\n"
                             "class User extends Model { public function login() {} }\n"));
    // A decoy under the small-letter path. A search that lowered the case of the path would come
    // upon Wrong instead of User.
    WriteFile(root + QStringLiteral("src/models/user.php"),
              QStringLiteral("<?php class Wrong { function wrong() {} }"));
    // The file is empty because the document's text is handed to Resolve(); what counts is its
    // path, from which the other files are looked for.
    WriteFile(root + QStringLiteral("src/Http/Controller.php"), QString());
    WriteFile(root + QStringLiteral("lib/helpers.php"),
              QStringLiteral("<?php require 'Service.php'; $service = new Service;"));
    WriteFile(root + QStringLiteral("lib/Service.php"),
              QStringLiteral("<?php class Service { function serve() {} }"));

    const QString controller = root + QStringLiteral("src/Http/Controller.php");
    const TResolved psr4 = Resolve(QStringLiteral("<?php namespace App\\Http;\n"
                                                  "use App\\Models\\User;\n"
                                                  "$u = new User(); $u->|"),
                                   controller, nullptr, true);
    // The name is completed by the use line, although the code itself says only "User".
    EXPECT_EQ(psr4.ClassName, QStringLiteral("App\\Models\\User"));
    // With AddClassItems set, each class puts an item for itself before its members. Such an item
    // has no ClassName, so its entry ends in the slash: "App\Models\User/".
    EXPECT_EQ(psr4.Members.join(u' '),
              QStringLiteral("App\\Models\\User/ login/App\\Models\\User "
                             "App\\Models\\Model/ save/App\\Models\\Model"));
    // Each item has to name the file that declares it: login() and the User item come from
    // User.php, the rest from Model.php. Only the end of the path is compared, as the temporary
    // folder has a new name in each run.
    for (const TPhpItem& item : psr4.Items)
        EXPECT_TRUE(item.FilePath.endsWith(item.Name == QLatin1String("login") ||
                                                   item.Name == QLatin1String("App\\Models\\User")
                                               ? QLatin1String("src/Models/User.php")
                                               : QLatin1String("src/Models/Model.php")))
            << item.FilePath.toStdString();

    // A variable made in an included file; the class in the file that one includes.
    const TResolved included =
        Resolve(QStringLiteral("<?php include '../lib/helpers.php';\n$service->|"),
                root + QStringLiteral("src/index.php"));
    // index.php is never written; its path alone gives the folder that "../lib/helpers.php" starts
    // from. "Service.php" is then found beside helpers.php, the file that requires it.
    EXPECT_EQ(included.ClassName, QStringLiteral("Service"));
    EXPECT_EQ(included.Members.join(u' '), QStringLiteral("serve/Service"));

    // An untitled document reads no file.
    const TResolved untitled = Resolve(QStringLiteral("<?php include '") + root +
                                           QStringLiteral("lib/helpers.php';\n$service->|"),
                                       QStringLiteral("*Untitled 1"));
    // The include gives the full path of a file that exists, so the missing result comes from the
    // document's name and not from a wrong path.
    EXPECT_FALSE(untitled.Found);
}

// Two files that include each other, asked for a class neither declares: each file is read
// once and the search ends.
TEST(PhpMembers, IncludeCycleEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    // A is declared here but its parent is nowhere, which sends the search on through both files
    // even after A has been found.
    WriteFile(root + QStringLiteral("a.php"),
              QStringLiteral("<?php include 'b.php'; class A extends Missing {}"));
    WriteFile(root + QStringLiteral("b.php"), QStringLiteral("<?php include 'a.php'; class B {}"));
    // Declared before the worker, as are the two results: the thread writes to them by reference,
    // and locals are destroyed in reverse order, so they outlive the thread object.
    std::atomic<bool> done = false;
    TResolved r, none;
    // The search runs on a thread of its own so that an endless one fails the test instead of
    // hanging the whole run.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        r = Resolve(QStringLiteral("<?php include 'a.php';\n$x = new A; $x->|"),
                    root + QStringLiteral("main.php"));
        none = Resolve(QStringLiteral("<?php include 'a.php';\n$x = new Nowhere; $x->|"),
                       root + QStringLiteral("main.php"));
        done = true;
    }));
    worker->start();
    // Waits ten seconds at most and returns false when the thread is still running. Once it
    // returns true, the results can be read without a lock.
    const bool finished = worker->wait(10000);
    // A QThread must not be destroyed while it runs, so the thread is killed and waited for again
    // before the unique_ptr lets go of it.
    if (!finished) {
        worker->terminate();
        worker->wait();
    }
    // Stands after the clean-up because a failing ASSERT leaves the function at once.
    ASSERT_TRUE(finished) << "the class search did not end";
    EXPECT_TRUE(done);
    // A missing parent does not spoil the result: A is found, while a class declared in neither
    // file gives nothing.
    EXPECT_TRUE(r.Found); // A itself
    EXPECT_EQ(r.ClassName, QStringLiteral("A"));
    EXPECT_FALSE(none.Found);
}
