// External library definitions: the list and its order, the item files (plain and JavaScript),
// and the merged entries per set of document types with their switches.
#include "language/extlibraries.h"

#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The names match the filetype values in the ini files of the tests. The fixture uses this one
// function in both directions, so a type added here must also join the list of codes that
// DocTypeByName walks.
QString GroupName(int Code) {
    switch (Code) {
    case ldtHTML:
        return QStringLiteral("HTML");
    case ldtCSS:
        return QStringLiteral("CSS");
    case ldtJavaScript:
        return QStringLiteral("JavaScript");
    case ldtPHP:
        return QStringLiteral("PHP");
    default:
        return QStringLiteral("default");
    }
}

// The library list and the hooks are reached through free functions and outlive a single test, so
// each test starts from fresh hooks and its own sandbox folder, and TearDown empties the list
// again.
class ExtLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sandbox.Valid());
        TExtLibraryHooks hooks;
        // The lambda holds a pointer to the fixture and reads Enabled at the time of the call, so
        // a test can change the set later without setting the hooks again.
        hooks.IsFrameworkEnabled = [this](const QString& Name) { return Enabled.contains(Name); };
        hooks.DocTypeName = GroupName;
        // The reverse of GroupName: it tries the four codes and returns the one whose name is
        // equal, letter case included. Any other name, "default" among them, gives 0.
        hooks.DocTypeByName = [](const QString& Name) {
            for (int code : {ldtHTML, ldtCSS, ldtJavaScript, ldtPHP})
                if (GroupName(code) == Name)
                    return code;
            return 0;
        };
        SetExtLibraryHooks(hooks);
        FreeLibraryItems();
    }
    void TearDown() override {
        FreeLibraryItems();
        ExternalLibraries().clear();
        // The hook set in SetUp points into this fixture, so it has to be replaced before the
        // fixture is destroyed.
        SetExtLibraryHooks({});
    }

    QString DataFolder() const {
        return Sandbox.Path() + QStringLiteral("/program/data/libraries/");
    }

    // Path needs a slash, since the part before the last one is the folder to create. Old contents
    // are cut off, which lets a test rewrite a file, and the file is closed on return, so it can
    // be loaded at once. A failed ASSERT leaves only this helper, not the calling test.
    void Write(const QString& Path, const char* Text) {
        QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    }
    void WriteData(const char* Name, const char* Text) {
        Write(DataFolder() + QString::fromUtf8(Name), Text);
    }

    // One "name/type" string for each library in list order, such as "Vue/JavaScript", so that a
    // single comparison covers order, names and document types.
    QStringList Names() const {
        QStringList names;
        for (const tExtLibrary& library : ExternalLibraries())
            names << library.libname + u'/' + library.documentType;
        return names;
    }

    static QStringList Plain(const TDefaultACItems& Items) {
        QStringList names;
        for (const TDefaultACItem& item : Items)
            names << item.itName;
        return names;
    }
    static QStringList Js(const TPArrJsItems& Items) {
        QStringList names;
        for (const PTJsItem& item : Items)
            names << item->Name;
        return names;
    }

    // A CSS library, a component library of HTML and a JavaScript library with plain items.
    void WriteThreeLibraries() {
        // The hash in the first line makes two libraries of it, so the order is Boot, Widgets, jQ,
        // and the merged lists expected below follow that order. The html-tag section in jq.ini is
        // there to give a JavaScript library a plain item as well.
        WriteData("libraries.ini", "[%ext_libraries]\n"
                                   "1=Boot#Widgets\n"
                                   "2=jQ\n"
                                   "[%Boot]\nentries=boot.ini\nfiletype=HTML\n"
                                   "[%Widgets]\nentries=widgets.ini\nfiletype=HTML\n"
                                   "[%jQ]\nentries=jq.ini\nfiletype=JavaScript\n");
        WriteData("boot.ini", "[c]\nittype=css-class\nnames=btn,card\n");
        WriteData("widgets.ini", "[t]\nittype=html-tag\nname=x-widget\n");
        WriteData("jq.ini", "[jQuery]\nittype=class\nname=jQuery\n"
                            "[ajax]\nittype=method\nname=jQuery.ajax\n"
                            "[tag]\nittype=html-tag\nname=jq-tag\n");
        LoadExternalLibraries();
    }

    TCodeIndexSandbox Sandbox;
    // The libraries that count as switched on. A change here does not reach an entry that is
    // already merged; the tests call UnloadExternalLibrary to have it merged again.
    QSet<QString> Enabled;
};

TEST_F(ExtLibraries, ListIsSortedByLineAndSplitAtHashes) {
    // Sorted by key the lines read a=jQuery, b=Vue#React, c=Vue, which gives jQuery, Vue, React
    // once the second Vue is dropped. Were [%vue] taken for Vue's section, its type could turn out
    // as HTML.
    WriteData("libraries.ini", "[%ext_libraries]\n"
                               "b=Vue#React\n"
                               "a=jQuery\n"
                               "c=Vue\n"
                               "[%Vue]\nentries=vue.ini\nobjects=vue_obj.ini\nfiletype=JavaScript\n"
                               "[%React]\nEntries=react.ini\n"
                               "[%vue]\nfiletype=HTML\n");
    LoadExternalLibraries();
    // Keys compare with letter case ("Entries" is none), so does the section of "vue"; a name
    // listed twice is one library.
    EXPECT_EQ(Names(), QStringList({"jQuery/default", "Vue/JavaScript", "React/default"}));
    QStringList withObjects;
    ListExternalLibraries(withObjects, true);
    // With the flag set, only libraries that have an objects file are listed, and Vue alone has
    // one.
    EXPECT_EQ(withObjects, QStringList{"Vue"});
    QString objects, entries;
    ASSERT_TRUE(GetLibraryIniPaths(QStringLiteral("Vue"), objects, entries));
    EXPECT_EQ(entries, DataFolder() + QStringLiteral("vue.ini"));
    EXPECT_EQ(objects, DataFolder() + QStringLiteral("vue_obj.ini"));
    EXPECT_FALSE(GetLibraryIniPaths(QStringLiteral("vue"), objects, entries));
    EXPECT_EQ(IndexOfExternalLibrary(QStringLiteral("React")), 2);

    // The user's copy wins over the program's.
    Write(Sandbox.Path() + QStringLiteral("/user/library_data/libraries.ini"),
          "[%ext_libraries]\n1=Mine\n");
    LoadExternalLibraries();
    // Loading replaces the list instead of adding to it: the three earlier libraries are gone.
    // Mine has no section of its own and still is listed, with the default type.
    EXPECT_EQ(Names(), QStringList{"Mine/default"});
}

TEST_F(ExtLibraries, PlainItemFiles) {
    // A names line gives one item for each part between commas, all with the section's
    // description. S1 and s2 stand in for name and description, and a section without any name
    // gives nothing. Unlike in the library list, keys here match in any letter case, as ITTYPE
    // shows.
    WriteData("plain.ini", "[classes]\nittype=css-class\nnames=btn,btn-primary,btn-lg\n"
                           "description=Kit\n"
                           "[untyped]\nname=hello\ns2=greeting\n"
                           "[nothing]\ncolour=red\n"
                           "[attr]\nITTYPE=html-attribute\nS1=data-x\n"
                           "[oddkind]\nittype=CSS-Class\nname=shout\n");
    TDefaultACItems items;
    LoadDefaultItemsFromIni(items, DataFolder() + QStringLiteral("plain.ini"), false);
    // ASSERT rather than EXPECT, because the lines below index up to items[5] and must not run on
    // a shorter list.
    ASSERT_EQ(Plain(items),
              QStringList({"btn", "btn-primary", "btn-lg", "hello", "data-x", "shout"}));
    EXPECT_EQ(items[0].itType, ditCssClass);
    EXPECT_EQ(items[2].description, QStringLiteral("Kit"));
    EXPECT_EQ(items[3].itType, ditLibitem);
    EXPECT_EQ(items[3].description, QStringLiteral("greeting"));
    EXPECT_EQ(items[4].itType, ditHtmlAttrib);
    EXPECT_EQ(items[5].itType, ditLibitem); // kind values compare with letter case

    TDefaultACItems typed;
    LoadDefaultItemsFromIni(typed, DataFolder() + QStringLiteral("plain.ini"), true);
    // The flag keeps only sections with a known kind. That drops "hello", which has none, and also
    // "shout", whose CSS-Class is not recognised.
    EXPECT_EQ(Plain(typed), QStringList({"btn", "btn-primary", "btn-lg", "data-x"}));

    TDefaultACItems none;
    LoadDefaultItemsFromIni(none, DataFolder() + QStringLiteral("missing.ini"), false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ExtLibraries, JavaScriptItemFiles) {
    // [get] has two signatures: the first is renamed by casename1 and has arguments, the second
    // has neither and falls back to the plain name "get". [Counter] gives no item even though it
    // has a name.
    WriteData("js.ini", "[Counter]\nname=notanitem\n"
                        "[get]\nname=get\nsignatureCount=2\ncasename1=ajax\n"
                        "argument1_1=url\nargument1_2=settings\nsignatureversion1=1.5\n"
                        "signaturedescr1=Performs a request\n"
                        "[many]\nname=many\nsignaturecount=1\n"
                        "argument1_2=b\nargument1_10=j\nargument1_1=a\n"
                        "[plain]\nittype=function\nname=noop\n"
                        "[kinds]\nname=obj\nsignatureCount=2\nittype1=class\nittype2=blah\n"
                        "[hostile]\nname=h\nsignatureCount=2147483647\ncasename0=x\n"
                        "casename-1=y\ncasename99999999999=z\ncasename1x=w\nargument999_1=q\n"
                        "[nocount]\nname=n\ncasename1=ignored\n");
    TPArrJsItems items;
    LoadJsItemsFromIni(items, DataFolder() + QStringLiteral("js.ini"), QStringLiteral("jq"));
    const QStringList names = Js(items);
    // The signatures are the items; the section's own item is not added. Arguments follow
    // their numbers (the tenth after the second).
    ASSERT_EQ(names.mid(0, 5),
              QStringList({"ajax(url, settings)", "get", "many(a, b, j)", "noop", "obj"}));
    EXPECT_EQ(items[0]->Text, QStringLiteral("[jq 1.5] - Performs a request"));
    // The second signature of [get] has no version and no description, yet the brackets and the
    // dash around them stay.
    EXPECT_EQ(items[1]->Text, QStringLiteral("[jq ] - "));
    EXPECT_EQ(items[0]->ItemType, jitExternal);
    EXPECT_EQ(items[3]->ItemType, jitExtFunction);
    EXPECT_EQ(items[4]->ItemType, jitExtObj);
    EXPECT_EQ(items[5]->ItemType, jitLibitem); // an unknown kind
    // A huge count is capped; numbers outside it, or not numbers, touch nothing.
    const qsizetype hostile = names.indexOf(QStringLiteral("h"));
    ASSERT_GE(hostile, 0);
    // Every signature kept is exactly "h", so argument999_1 was not applied either; it would have
    // made one of them "h(q)".
    EXPECT_EQ(names.count(QStringLiteral("h")), MaxJsSignatures);
    EXPECT_FALSE(names.contains(QStringLiteral("x")) || names.contains(QStringLiteral("y")) ||
                 names.contains(QStringLiteral("z")) || names.contains(QStringLiteral("w")));
    // No signatures: the item itself.
    EXPECT_EQ(names.last(), QStringLiteral("n"));
}

TEST_F(ExtLibraries, MergedItemsFollowTheSwitches) {
    WriteThreeLibraries();
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    // The three lists are passed again and again in these tests, and the expected values hold only
    // because each call replaces their contents. This first call also leaves an empty HTML entry
    // behind, which is why the unload below is needed before Boot and Widgets show up.
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_TRUE(plain.empty()); // nothing switched on

    Enabled = {QStringLiteral("Boot"), QStringLiteral("Widgets")};
    UnloadExternalLibrary(QStringLiteral("Boot"));
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    // Only Boot was unloaded, but Widgets appears too: the entry is merged anew as a whole, from
    // all libraries switched on at that time.
    EXPECT_EQ(Plain(plain), QStringList({"btn", "card", "x-widget"}));

    // Switched off: the next request for the type merges without it.
    Enabled.remove(QStringLiteral("Boot"));
    UnloadExternalLibrary(QStringLiteral("Boot"));
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});

    // Without an unload the entry is kept as it was merged.
    Enabled.insert(QStringLiteral("Boot"));
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});
    // An unknown name changes nothing.
    UnloadExternalLibrary(QStringLiteral("boot"));
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    // Boot is switched on at this point, so a match on "boot" would have brought btn and card
    // back.
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});
}

TEST_F(ExtLibraries, EntriesAreKeptPerSetOfTypes) {
    WriteThreeLibraries();
    Enabled = {QStringLiteral("Boot"), QStringLiteral("jQ")};
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(QString(), {ldtHTML, ldtJavaScript}, plain, js, php);
    // Widgets is not switched on, so x-widget is missing. The jq-tag item comes last because jQ
    // follows Boot in the list.
    EXPECT_EQ(Plain(plain), QStringList({"btn", "card", "jq-tag"}));
    // Every section of a JavaScript item file is a JavaScript item; its typed sections are
    // also plain items.
    EXPECT_EQ(Js(js), QStringList({"jQuery", "jq-tag"}));
    // An HTML request after an HTML and JavaScript one gets no JavaScript library's items.
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList({"btn", "card"}));
    EXPECT_TRUE(js.empty());
    // Asking again reuses both entries instead of adding more.
    GetLibraryItems(QString(), {ldtJavaScript, ldtHTML}, plain, js, php);
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    // The types were given in the other order the second time, and still the same entry was found:
    // one for HTML with JavaScript, one for HTML alone.
    EXPECT_EQ(LoadedExternalLibraries().size(), 2u);

    // Switching the CSS library off empties every entry that holds HTML.
    Enabled.remove(QStringLiteral("Boot"));
    UnloadExternalLibrary(QStringLiteral("Boot"));
    for (const tLoadedExtLibrary& entry : LoadedExternalLibraries())
        EXPECT_EQ(entry.FrmState, stFrmDeleted);
    GetLibraryItems(QString(), {ldtHTML, ldtJavaScript}, plain, js, php);
    // The emptied entries are filled again on request, each for its own types: the combined one
    // still gets jQ's tag, the one for HTML has nothing left.
    EXPECT_EQ(Plain(plain), QStringList{"jq-tag"});
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_TRUE(plain.empty());
}

TEST_F(ExtLibraries, JavaScriptItemsOfAnObject) {
    WriteData("libraries.ini", "[%ext_libraries]\n1=jQ\n[%jQ]\nentries=jq.ini\n"
                               "filetype=JavaScript\n");
    // Two items can appear as "ajax": the method jQuery.ajax, once its object is cut off, and the
    // function of [c]. The sections [d] and [e] add a member of another object and a member
    // without one.
    WriteData("jq.ini", "[a]\nittype=class\nname=jQuery\nsignatureCount=1\n"
                        "signaturereturns1=jQuery\nittype1=class\n"
                        "[b]\nittype=method\nname=jQuery.ajax\n"
                        "[c]\nittype=function\nname=ajax\n"
                        "[d]\nittype=property\nname=Other.x\n"
                        "[e]\nittype=property\nname=length\n");
    LoadExternalLibraries();
    Enabled = {QStringLiteral("jQ")};
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(QStringLiteral("jQuery"), {ldtJavaScript}, plain, js, php);
    EXPECT_EQ(Js(js), QStringList{"ajax"});
    ASSERT_EQ(js.size(), 1u);
    // The kind tells the two apart: this is the method of [b], not the function of the same name.
    EXPECT_EQ(js[0]->ItemType, jitExtMethod);
    // No object: the objects and functions.
    GetLibraryItems(QString(), {ldtJavaScript}, plain, js, php);
    // Here "ajax" is the function. The method is left out because its dotted name ties it to
    // jQuery, and the property "length" is neither object nor function.
    EXPECT_EQ(Js(js), QStringList({"jQuery", "ajax"}));
    // An unknown object: members without a dotted name.
    GetLibraryItems(QStringLiteral("foo"), {ldtJavaScript}, plain, js, php);
    EXPECT_EQ(Js(js), QStringList{"length"});
}

TEST_F(ExtLibraries, ALibraryTakenForOneRequestDoesNotStay) {
    WriteThreeLibraries();
    Enabled = {QStringLiteral("Widgets")};
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});
    // The flag is set on the list entry itself, with no unload, and the next request merges Boot
    // in although an HTML entry exists. The request after that is back to x-widget alone. The
    // index is used as it comes, so Boot must be in the loaded list.
    ExternalLibraries()[size_t(IndexOfExternalLibrary(QStringLiteral("Boot")))].TempEnabled = true;
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList({"btn", "card", "x-widget"}));
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});
}

TEST_F(ExtLibraries, ReloadingTheListMergesAgain) {
    WriteThreeLibraries();
    Enabled = {QStringLiteral("Boot"), QStringLiteral("Widgets")};
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(plain.size(), 3u);
    WriteData("libraries.ini", "[%ext_libraries]\n1=Widgets\n"
                               "[%Widgets]\nentries=widgets.ini\nfiletype=HTML\n");
    LoadExternalLibraries();
    // No unload is needed after the list is loaded again. Boot is still in Enabled, but a name
    // that is no longer listed adds nothing.
    GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
    EXPECT_EQ(Plain(plain), QStringList{"x-widget"});
}

} // namespace
