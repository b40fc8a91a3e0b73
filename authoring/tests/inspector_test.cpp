// The Inspector on real documents in the sandboxed main window, with small definition files of
// its own (a program folder whose data/ holds a few tags, a few CSS properties in three groups,
// browser support for three of them, and the program's highlighters and colour names): which
// rows a tag or a rule gets and when they are built again, how a shorthand's value spreads over
// its parts and comes back from them, what an edit writes into the document, the check boxes,
// the colour swatches, the vendor rule, the drop-down lists, style mode and the Compatibility
// Watch.
#include "authoring/inspector.h"
#include "authoring/tests/authoringtesting.h"
#include "foundation/proclib.h"
#include "platform/propertygrid.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

const char* const MarkupDefs = R"([%types]
<target>=_blank|_self|_parent|_top
<twelve>=one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve

[#global]
class=<class>
id=<text>
style=<style>
title=<text>

[#events]
onclick=<event>

[p]
%endtag=1
#global
#events
align=left|right|center

[div]
%endtag=1
#global
title=<text>

[a]
%endtag=1
#global
href,r=<url>
target=<target>

[input]
%endtag=0
disabled=<boolean>
size=<twelve>
color=<color>
value=<text>
)";

const char* const CssDefs = R"([%properties]
display
color
border
-webkit-border-radius
border-radius
-webkit-box-shadow
box-shadow
margin
font
background

[%groups]
text=Text
box=Box Model
back=Background

[%units]
<number>=
<length>=px|em|%
<time>=s|ms

[%types]
<line-style>=none|solid|dotted|dashed
<generic-family>=serif|sans-serif|monospace

[display]
value=block|inline|none|<string>
group=box

[color]
value=<color>
group=text

[border]
value=<mixed>|<length>|<line-style>|<color>
group=box
sub1=border-width, <length>|thin|medium|thick
sub2=border-style, <line-style>
sub3=border-color, <color>

[-webkit-border-radius]
value=<length>|<percentage>
group=box

[border-radius]
value=<mixed>|<length>|<percentage>
group=box
sub1=border-top-left-radius, <length>|<percentage>
sub2=border-top-right-radius, <length>|<percentage>

[-webkit-box-shadow]
value=<box-shadow>
group=box

[box-shadow]
value=<box-shadow>|none
group=box

[margin]
value=<mixed>|<length>|auto
group=box
sub1=margin-top, <length>|auto
sub2=margin-right, <length>|auto
sub3=margin-bottom, <length>|auto
sub4=margin-left, <length>|auto

[font]
value=<mixed>|normal|<length>|<font>
group=text
sub1=font-style, normal|italic|oblique
sub2=font-weight, normal|bold|<number>
sub3=font-size, <length>|<percentage>|small|medium|large
sub4=line-height, normal|<number>|<length>|<percentage>
sub5=font-family, <font>|<generic-family>

[background]
value=<mixed>|<color>|<imageurl>
group=back
sub1=background-color, <color>
sub2=background-image, <imageurl>|none
sub3=background-repeat, repeat|no-repeat|repeat-x
)";

// border-radius: every browser has long had it unprefixed; box-shadow: one only in part.
const char* const CompatDefs = R"([border-radius]
CH=4
IE=10
FF=16
OP=15
SF=4
iP=3

[box-shadow]
CH=10
IE=@
FF=4
OP=11
SF=5+
iP=5

[color]
CH=1
IE=1
FF=1
SF=1
iP=1
OP=1
)";

void Write(const QString& Path, const char* Text) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
}

// The authoring tools with the CSS writes and the value dialogs recorded: the dialogs answer
// from a table (none: cancelled).
class TRecordingTools : public TAuthoringTools {
public:
    QStringList Calls;
    QHash<QString, QString> Answers;
    bool SetCssProperty(const QString& Name, const QString& Value, bool ReplacePrefixes) override {
        Calls << QStringLiteral("SetCssProperty(%1=%2)").arg(Name, Value);
        return TAuthoringTools::SetCssProperty(Name, Value, ReplacePrefixes);
    }
    bool PickCssColor(QString& Color, const QStringList&, const QStringList&) override {
        return Answer(QStringLiteral("PickCssColor"), Color);
    }
    bool EditNumValueMode(QString& Value, int Mode, const QString& Units) override {
        return Answer(QStringLiteral("EditNumValueMode %1 %2").arg(Mode).arg(Units), Value);
    }
    bool EditBoxShadow(QString& Value) override {
        return Answer(QStringLiteral("EditBoxShadow"), Value);
    }

private:
    bool Answer(const QString& Name, QString& Value) {
        Calls << Name + u'(' + Value + u')';
        if (!Answers.contains(Name))
            return false;
        Value = Answers.value(Name);
        return true;
    }
};

class InspectorTest : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        auto tools = std::make_unique<TRecordingTools>();
        Tools = tools.get();
        Authoring = tools.get();
        SetMarkupAuthoring(std::move(tools));
        // Definition files of the test's own; the highlighters and colour names are the
        // program's.
        Folder = Box.Path(QStringLiteral("defs/"));
        Write(Folder + QStringLiteral("mldefs/HTML 5.ini"), MarkupDefs);
        Write(Folder + QStringLiteral("cssdefs/CSS Actual.ini"), CssDefs);
        Write(Folder + QStringLiteral("cssdefs/compat.ini"), CompatDefs);
        QFile::copy(GetExeDir() + QStringLiteral("data/colors.ini"),
                    Folder + QStringLiteral("colors.ini"));
        SetDefinitionsDataFolder(Folder);
        AppSettings.InspectorSort = false;

        Panel = new TpnInspector(Window.get());
        Panel->resize(300, 500);
        Panel->show();
        Actions->OnInspectorLoad = [this](int CodeType, const QString& Text, int Pos) {
            if (CodeType == 1)
                Panel->TryLoadHTMLTag(Text);
            else if (CodeType == 3)
                Panel->TryLoadCSS(Text, Pos, false);
        };
        QAction* inspector = Act("ActInspector");
        ASSERT_TRUE(inspector);
        inspector->setCheckable(true);
        inspector->setChecked(true);
    }
    void TearDown() override {
        delete Panel;
        SetDefinitionsDataFolder(QString());
        AuthoringTest::TearDown();
    }
    TPropertyGrid* Grid() const { return Panel->Grid(); }

    // The document Name with Marked in it, the Inspector loaded at its caret.
    TChildForm* Load(const QString& Name, const QString& Marked) {
        TChildForm* f = OpenMarked(Name, Marked);
        Refresh(f);
        return f;
    }
    // The caret before the N-th (0-based) occurrence of Needle, plus Shift; then the refresh.
    void MoveTo(TChildForm* F, const QString& Needle, int Shift = 0, int N = 0) {
        const QString text =
            F->Editor()->Lines().GetTextAsStr().replace(QLatin1String("\r\n"), QLatin1String("\n"));
        qsizetype at = -1;
        for (int i = 0; i <= N; ++i)
            at = text.indexOf(Needle, at + 1);
        ASSERT_GE(at, 0) << Needle.toStdString();
        F->Editor()->SetSelStart(OffsetOf(text, int(at) + Shift));
        Refresh(F);
    }
    void Refresh(TChildForm* F) {
        F->ResetCodeDataCache();
        Actions->InvokeCodeFeatures(cfInspector);
    }
    // "caption=value" of the top-level rows (and of part rows, indented), in grid order; group
    // rows as "[caption]".
    std::string Rows() const {
        QStringList out;
        for (TGridRowId row : Grid()->Rows()) {
            if (Grid()->IsGroup(row)) {
                out << u'[' + Grid()->Caption(row) + u']';
                continue;
            }
            const TGridRowId parent = Grid()->Parent(row);
            const bool part = parent >= 0 && !Grid()->IsGroup(parent);
            out << (part ? QStringLiteral("  ") : QString()) + Grid()->Caption(row) + u'=' +
                       Grid()->Value(row);
        }
        return out.join(u'\n').toStdString();
    }
    std::string Value(const char* Caption, const char* Parent = "") const {
        const TGridRowId row = Panel->FindRow(S(Caption), S(Parent));
        return row < 0 ? "<no row>" : Grid()->Value(row).toStdString();
    }
    TGridRowId Row(const char* Caption, const char* Parent = "") const {
        return Panel->FindRow(S(Caption), S(Parent));
    }
    // The user's edit of a row: a check box ticked or cleared with Space, a text row's value
    // posted as its open editor posts it.
    void Edit(TGridRowId Row, const QString& Value) {
        ASSERT_GE(Row, 0);
        Grid()->SetFocusedRow(Row);
        if (Grid()->Editor(Row) == TGridEditor::CheckBox) {
            if (Grid()->Value(Row) != Value)
                QTest::keyClick(Grid()->View(), Qt::Key_Space);
            return;
        }
        ASSERT_TRUE(Grid()->HasInPlaceEditor());
        Grid()->PostEditor(Value);
    }
    std::string Text(TChildForm* F) const {
        return F->Editor()
            ->Lines()
            .GetTextAsStr()
            .replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .trimmed()
            .toStdString();
    }

    TRecordingTools* Tools = nullptr;
    TpnInspector* Panel = nullptr;
    QString Folder;
};

TEST_F(InspectorTest, TagRowsAreRefilledForTheSameNameAndRebuiltForAnother) {
    TChildForm* f = Load(S("a.html"), S("<p cl|ass=\"c\" title=\"one\">x</p>\n"
                                        "<p title=\"two\" onclick=\"go()\">y</p>\n"
                                        "<div title=\"d\">z</div>\n"));
    EXPECT_EQ(Panel->CurrentType(), 1);
    EXPECT_EQ(Panel->CurrentItem().toStdString(), "p");
    EXPECT_EQ(Panel->RebuildCount(), 1);
    EXPECT_TRUE(Panel->TitlePanel->isVisible());
    EXPECT_EQ(Panel->TitlePanel->text().toStdString(), " HTML p");
    // Attributes sorted, the event ones last.
    EXPECT_EQ(Rows(), "align=\nclass=c\nid=\nstyle=\ntitle=one\nonclick=");

    MoveTo(f, S("title=\"two"), 2);
    EXPECT_EQ(Panel->RebuildCount(), 1);
    EXPECT_EQ(Rows(), "align=\nclass=\nid=\nstyle=\ntitle=two\nonclick=go()");

    // Another tag: built again; its definitions name "title" twice, so there are two rows.
    MoveTo(f, S("<div"), 2);
    EXPECT_EQ(Panel->RebuildCount(), 2);
    EXPECT_EQ(Panel->CurrentItem().toStdString(), "div");
    EXPECT_EQ(Rows(), "class=\nid=\nstyle=\ntitle=d\ntitle=d");

    // Outside every tag the grid empties.
    MoveTo(f, S("z</div>"), 1);
    EXPECT_EQ(Panel->CurrentType(), 0);
    EXPECT_EQ(Grid()->RowCount(), 0);
    EXPECT_FALSE(Panel->TitlePanel->isVisible());
}

TEST_F(InspectorTest, CssRowsStandInTheirGroupsOrInFileOrderWhenSorted) {
    TChildForm* f = Load(S("a.css"), S("p { color: red; mar|gin: 0 auto; }\nh1 { color: blue }\n"));
    EXPECT_EQ(Panel->CurrentType(), 3);
    EXPECT_TRUE(Panel->Toolbar->isVisible());
    EXPECT_FALSE(Panel->TitlePanel->isVisible());
    // The obsolete -webkit-border-radius is left out; -webkit-box-shadow stays. Parts follow
    // their shorthand; the declaration at the caret is focused.
    EXPECT_EQ(Rows(), "[Text]\ncolor=red\nfont=\n  font-style=\n  font-weight=\n  font-size=\n"
                      "  line-height=\n  font-family=\n"
                      "[Box Model]\ndisplay=\nborder=\n  border-width=\n  border-style=\n"
                      "  border-color=\nborder-radius=\n  border-top-left-radius=\n"
                      "  border-top-right-radius=\n-webkit-box-shadow=\nbox-shadow=\n"
                      "margin=0 auto\n  margin-top=0\n  margin-right=auto\n  margin-bottom=\n"
                      "  margin-left=\n"
                      "[Background]\nbackground=\n  background-color=\n  background-image=\n"
                      "  background-repeat=");
    EXPECT_EQ(Grid()->FocusedRow(), Row("margin"));
    EXPECT_TRUE(Grid()->IsExpanded(Grid()->FindGroup(QStringLiteral("InspectorGroup_box"))));
    EXPECT_FALSE(Grid()->IsExpanded(Grid()->FindGroup(QStringLiteral("InspectorGroup_back"))));

    // Another rule: the same rows, refilled.
    MoveTo(f, S("color: blue"), 3);
    EXPECT_EQ(Panel->RebuildCount(), 1);
    EXPECT_EQ(Value("color"), "blue");
    EXPECT_EQ(Value("margin"), "");
    EXPECT_EQ(Value("margin-top", "margin"), "");

    // Sort: no groups, the properties in their file's order; the button rebuilds.
    Panel->btnSort->trigger();
    EXPECT_TRUE(AppSettings.InspectorSort);
    EXPECT_TRUE(Panel->btnSort->isChecked());
    EXPECT_EQ(Panel->RebuildCount(), 2);
    QStringList top;
    for (TGridRowId row : Grid()->Rows()) {
        EXPECT_FALSE(Grid()->IsGroup(row));
        if (Grid()->Parent(row) < 0)
            top << Grid()->Caption(row);
    }
    EXPECT_EQ(top.join(u',').toStdString(),
              "display,color,border,border-radius,-webkit-box-shadow,box-shadow,margin,font,"
              "background");
    EXPECT_EQ(Value("color"), "blue");
    Panel->btnSort->trigger();
    EXPECT_FALSE(AppSettings.InspectorSort);
    EXPECT_EQ(Panel->RebuildCount(), 3);
    EXPECT_GE(Grid()->FindGroup(QStringLiteral("InspectorGroup_text")), 0);

    // The groups open when the mouse was last released on the grid open again when the rows
    // are built anew; the others are closed.
    const auto group = [this](const char* Id) {
        return Grid()->FindGroup(QStringLiteral("InspectorGroup_") + QLatin1String(Id));
    };
    Grid()->SetExpanded(group("back"), true);
    Grid()->SetExpanded(group("box"), false);
    Grid()->SetExpanded(group("text"), false);
    emit Grid()->MouseReleased();
    EXPECT_EQ(Panel->FExpandedItems.join(u',').toStdString(), "Background");
    Panel->ClearInspector();
    Refresh(f);
    EXPECT_TRUE(Grid()->IsExpanded(group("back")));
    EXPECT_FALSE(Grid()->IsExpanded(group("box")));
}

TEST_F(InspectorTest, ShorthandValuesSpreadOverTheirParts) {
    struct TCase {
        const char* Declaration;
        const char* Shorthand;
        const char* Parts; // part=value, ","-joined
    };
    const TCase cases[] = {
        {"border: 1px solid red", "border", "border-width=1px,border-style=solid,border-color=red"},
        // Two parts of one kind: the second joins the first row it fits.
        {"border: thin thick", "border", "border-width=thin thick,border-style=,border-color="},
        // What fits nowhere takes the first empty row.
        {"border: bogus", "border", "border-width=bogus,border-style=,border-color="},
        {"margin: 0 auto", "margin", "margin-top=0,margin-right=auto,margin-bottom=,margin-left="},
        {"background: url(my pic.png) no-repeat #abcdef", "background",
         "background-color=#abcdef,background-image=url(my pic.png),"
         "background-repeat=no-repeat"},
        {"font: italic bold 12px/1.5 \"Times New Roman\", serif", "font",
         "font-style=italic,font-weight=bold,font-size=12px,line-height=1.5,"
         "font-family=\"Times New Roman\", serif"},
        {"font: 12px Arial,Helvetica", "font",
         "font-style=,font-weight=,font-size=12px,line-height=,font-family=Arial, Helvetica"},
        {"font: 10px serif", "font",
         "font-style=,font-weight=,font-size=10px,line-height=,font-family=serif"},
        // Functions and quoted strings are one part each, blanks and commas in them too.
        {"border: 1px solid rgba(0, 0, 0, 0.25)", "border",
         "border-width=1px,border-style=solid,border-color=rgba(0, 0, 0, 0.25)"},
        {"border: var(--w) solid var(--c, rgb(1 2 3))", "border",
         "border-width=var(--w),border-style=solid,border-color=var(--c, rgb(1 2 3))"},
        {"background: url(\"a b.png\") no-repeat /* x y */ #fff !important", "background",
         "background-color=#fff,background-image=url(\"a b.png\"),background-repeat=no-repeat"},
        // Two radii per corner are not split.
        {"border-radius: 4px / 8px", "border-radius",
         "border-top-left-radius=,border-top-right-radius="},
    };
    TChildForm* f = nullptr;
    for (const TCase& c : cases) {
        const QString text = QStringLiteral("a { |") + S(c.Declaration) + QStringLiteral(" }\n");
        if (!f)
            f = Load(S("a.css"), text);
        else {
            LoadMarked(*f->Editor(), text);
            Refresh(f);
        }
        QStringList parts;
        const TGridRowId shorthand = Row(c.Shorthand);
        ASSERT_GE(shorthand, 0) << c.Shorthand;
        for (TGridRowId part : Grid()->Children(shorthand))
            parts << Grid()->Caption(part) + u'=' + Grid()->Value(part);
        EXPECT_EQ(parts.join(u',').toStdString(), c.Parts) << c.Declaration;
    }
    EXPECT_EQ(Panel->RebuildCount(), 1);
}

TEST_F(InspectorTest, PartTypesFollowTheNumberUnitsAndTheRow) {
    Load(S("a.css"), S("a { |color: red }\n"));
    struct TCase {
        const char* Part;
        const char* Caption;
        const char* Type;
    };
    const TCase cases[] = {
        {"12", "font-weight", "<number>"},
        {"12", "margin-top", "<length>"},
        {"1.5em", "line-height", "<length>"},
        {"50%", "font-size", "<percentage>"},
        {"2s", "x", "<time>"},
        {"3q", "x", "3q"},
        {"#abc", "x", "<color>"},
        {"ab", "x", "ab"},
        {"red", "x", "<color>"},
        {"redx", "x", "redx"},
        {"RGBA(0,0,0,.5)", "x", "<color>"},
        {"url(a.png)", "background-image", "<imageurl>"},
        {"url(a.png)", "cursor", "<url>"},
        {"-webkit-linear-gradient(red, blue)", "x", "<imageurl>"},
        {"solid", "border-style", "solid"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Panel->DetectPartType(S(c.Part), S(c.Caption)).toStdString(), c.Type)
            << c.Part << " in " << c.Caption;
}

TEST_F(InspectorTest, AnEditedPartRebuildsItsShorthand) {
    TChildForm* f = Load(S("a.css"), S("a { |border: 1px solid red; }\n"));
    Edit(Row("border-width", "border"), QStringLiteral("2px"));
    EXPECT_EQ(Value("border"), "2px solid red");
    EXPECT_EQ(Text(f), "a { border: 2px solid red; }");
    Edit(Row("border-style", "border"), QString());
    EXPECT_EQ(Value("border"), "2px red");
    EXPECT_EQ(Text(f), "a { border: 2px red; }");
    EXPECT_EQ(Tools->Calls.join(u'\n').toStdString(),
              "SetCssProperty(border=2px solid red)\nSetCssProperty(border=2px red)");
    EXPECT_FALSE(Panel->LockMain);
    // The shorthand written whole: its parts follow, so that a part's edit keeps the rest.
    Edit(Row("border"), QStringLiteral("3px dashed blue"));
    EXPECT_EQ(Value("border-width", "border"), "3px");
    EXPECT_EQ(Value("border-style", "border"), "dashed");
    Edit(Row("border-color", "border"), QStringLiteral("green"));
    EXPECT_EQ(Text(f), "a { border: 3px dashed green; }");
    Edit(Row("border"), QStringLiteral("1px red"));
    Edit(Row("border-style", "border"), QStringLiteral("solid"));
    EXPECT_EQ(Text(f), "a { border: 1px solid red; }");
    Tools->Calls.clear();
    Edit(Row("border-style", "border"), QString());
    // Every part emptied removes the property.
    for (const char* part : {"border-width", "border-color"})
        Edit(Row(part, "border"), QString());
    EXPECT_EQ(Text(f), "a { }");

    // Only the edited part's words change: functions keep their blanks, and what no row took
    // (a fourth word, a comment, "!important") stays as written.
    const struct {
        const char* Before;
        const char* Part;
        const char* Value;
        const char* After;
    } kept[] = {
        {"a { |border: 1px solid rgba(0, 0, 0, 0.25); }", "border-style", "dashed",
         "a { border: 1px dashed rgba(0, 0, 0, 0.25); }"},
        {"a { |border: 1px solid red var(--x); }", "border-style", "dashed",
         "a { border: 1px dashed red var(--x); }"},
        {"a { |border: solid  1px /* c */ red !important }", "border-width", "2px",
         "a { border: solid  2px /* c */ red !important }"},
        {"a { |border: solid red !important }", "border-width", "3px",
         "a { border: 3px solid red !important }"},
        {"a { |border: 1px solid red !important }", "border-color", "",
         "a { border: 1px solid !important }"},
    };
    for (const auto& c : kept) {
        LoadMarked(*f->Editor(), S(c.Before));
        Refresh(f);
        Edit(Row(c.Part, "border"), S(c.Value));
        EXPECT_EQ(Text(f), c.After) << c.Before;
    }

    // A shorthand no row can show (two radii per corner) stays as written: a part typed in is
    // a declaration of its own after it.
    LoadMarked(*f->Editor(), S("a { |border-radius: 4px / 8px; }"));
    Refresh(f);
    Edit(Row("border-top-left-radius", "border-radius"), S("3px"));
    EXPECT_EQ(Text(f), "a { border-radius: 4px / 8px; border-top-left-radius: 3px; }");

    // A font's line height goes after the size with a "/", and only when it has a value.
    Tools->Calls.clear();
    LoadMarked(*f->Editor(), S("a { |font: italic 12px serif }\n"));
    Refresh(f);
    Edit(Row("line-height", "font"), QStringLiteral("1.5"));
    EXPECT_EQ(Value("font"), "italic 12px/1.5 serif");
    EXPECT_EQ(Text(f), "a { font: italic 12px/1.5 serif }");
    Edit(Row("line-height", "font"), QString());
    EXPECT_EQ(Value("font"), "italic 12px serif");
    EXPECT_EQ(Text(f), "a { font: italic 12px serif }");
}

TEST_F(InspectorTest, AttributeEditsAreWrittenIntoTheTag) {
    TChildForm* f = Load(S("a.html"), S("<p ti|tle=\"one\">x</p>\n"));
    Edit(Row("title"), S("say \"hi\""));
    EXPECT_EQ(Text(f), "<p title=\"say &quot;hi&quot;\">x</p>");
    Edit(Row("align"), S("center"));
    EXPECT_EQ(Text(f), "<p title=\"say &quot;hi&quot;\" align=\"center\">x</p>");
    // An empty value removes the attribute.
    Edit(Row("title"), QString());
    EXPECT_EQ(Text(f), "<p align=\"center\">x</p>");
}

TEST_F(InspectorTest, ABooleanAttributeIsTickedAndCleared) {
    TChildForm* f = Load(S("a.html"), S("<input| value=\"v\">\n"));
    const TGridRowId disabled = Row("disabled");
    ASSERT_GE(disabled, 0);
    EXPECT_EQ(Grid()->Editor(disabled), TGridEditor::CheckBox);
    Edit(disabled, QStringLiteral("disabled"));
    EXPECT_EQ(Text(f), "<input value=\"v\" disabled>");
    MoveTo(f, S("<input"), 2);
    EXPECT_EQ(Value("disabled"), "disabled");
    Edit(Row("disabled"), QString());
    EXPECT_EQ(Text(f), "<input value=\"v\">");
}

TEST_F(InspectorTest, ColourRowsShowASwatchForAColourOnly) {
    Load(S("a.html"), S("<input| color=\"red\">\n"));
    const TGridRowId color = Row("color");
    ASSERT_GE(color, 0);
    EXPECT_EQ(Grid()->Editor(color), TGridEditor::Button);
    EXPECT_EQ(Grid()->Hint(color).toStdString(), "<color>");
    struct TCase {
        const char* Value;
        QColor Swatch;
    };
    const TCase cases[] = {
        {"red", QColor(255, 0, 0)},
        {" #00ff00 ", QColor(0, 255, 0)},
        {"redx", QColor()},
        {"", QColor()},
    };
    for (const TCase& c : cases) {
        Grid()->SetValue(color, S(c.Value));
        EXPECT_EQ(Grid()->SwatchColor(color), c.Swatch) << c.Value;
    }
    // A row that takes no colour gets none, whatever its value.
    const TGridRowId title = Row("value");
    Grid()->SetValue(title, QStringLiteral("red"));
    EXPECT_FALSE(Grid()->SwatchColor(title).isValid());
}

TEST_F(InspectorTest, VendorPropertiesEveryBrowserLongSupportsAreLeftOut) {
    Load(S("a.css"), S("a { |color: red }\n"));
    EXPECT_LT(Row("-webkit-border-radius"), 0);
    EXPECT_GE(Row("-webkit-box-shadow"), 0);
    EXPECT_GE(Row("border-radius"), 0);
    // The vendor name's caption is grey; that is the grid's to draw, the row is what counts.

    // Without browser support data nothing is left out and no support panel shows.
    QFile::remove(Folder + QStringLiteral("cssdefs/compat.ini"));
    Panel->ClearInspector();
    Load(S("b.css"), S("a { |color: red }\n"));
    EXPECT_GE(Row("-webkit-border-radius"), 0);
    EXPECT_FALSE(Panel->PanelCSS->isVisible());
}

TEST_F(InspectorTest, TheCompatibilityWatchFollowsTheFocusedProperty) {
    Load(S("a.css"), S("a { |box-shadow: none; border: 0 }\n"));
    EXPECT_TRUE(Panel->PanelCSS->isVisible());
    EXPECT_TRUE(Panel->CompatLoaded());
    EXPECT_EQ(Panel->csstatus.join(u',').toStdString(), "10,@,4,5+,5,11");
    // A part row stands for its shorthand; a group row for nothing.
    Grid()->SetFocusedRow(Row("border-width", "border"));
    EXPECT_EQ(Panel->csstatus.join(u',').toStdString(), "0,0,0,0,0,0");
    Grid()->SetFocusedRow(Grid()->FindGroup(QStringLiteral("InspectorGroup_box")));
    EXPECT_FALSE(Panel->CompatLoaded());
    Grid()->SetFocusedRow(Row("color"));
    EXPECT_EQ(Panel->csstatus.join(u',').toStdString(), "1,1,1,1,1,1");
    // Six browsers with their versions wrap onto more lines in a narrow panel.
    Panel->csstatus = {S("10"), S("@"), S("4"), S("5+"), S("5"), S("11")};
    EXPECT_GT(Panel->CompatHeight(80), Panel->CompatHeight(600));
}

TEST_F(InspectorTest, DropDownListsMapTypeNamesToTheirPicks) {
    Load(S("a.css"), S("a { |display: block }\n"));
    // The grammar marker is left out.
    EXPECT_EQ(Panel->DropDownItemsOf(Row("display")).join(u'|').toStdString(), "block|inline|none");
    EXPECT_EQ(Panel->DropDownItemsOf(Row("line-height", "font")).join(u'|').toStdString(),
              "normal|Number...|Length...|Percentage...");
    EXPECT_EQ(
        Panel->DropDownItemsOf(Row("background-image", "background")).join(u'|').toStdString(),
        "Select Image...|none");

    // A pick runs its dialog; its answer is posted and written.
    Tools->Answers.insert(QStringLiteral("EditNumValueMode 1 px|em|%"), QStringLiteral("3em"));
    const TGridRowId lineHeight = Row("line-height", "font");
    Grid()->SetFocusedRow(lineHeight);
    Grid()->OpenDropDown();
    EXPECT_TRUE(Panel->LockReload);
    ASSERT_TRUE(Grid()->DropDownChosen);
    Grid()->DropDownChosen(lineHeight, QStringLiteral("Length..."));
    EXPECT_TRUE(Tools->Calls.contains(QStringLiteral("EditNumValueMode 1 px|em|%()")))
        << Tools->Calls.join(u'\n').toStdString();
}

TEST_F(InspectorTest, DropDownListsShowAtMostEightItems) {
    struct TCase {
        const char* Marked;
        const char* Row;
        int Items;
        int Visible;
    };
    const TCase cases[] = {
        {"<input| size=\"one\">\n", "size", 12, 8},
        {"<p al|ign=\"left\">x</p>\n", "align", 3, 3},
    };
    TChildForm* f = nullptr;
    for (const TCase& c : cases) {
        if (!f)
            f = Load(S("a.html"), S(c.Marked));
        else {
            LoadMarked(*f->Editor(), S(c.Marked));
            Refresh(f);
        }
        const TGridRowId row = Row(c.Row);
        ASSERT_GE(row, 0) << c.Row;
        EXPECT_EQ(Panel->DropDownItemsOf(row).size(), c.Items) << c.Row;
        Grid()->SetFocusedRow(row);
        Grid()->OpenDropDown();
        ASSERT_TRUE(Grid()->IsDropDownOpen()) << c.Row;
        EXPECT_TRUE(Panel->LockReload);
        auto* list = qobject_cast<QAbstractItemView*>(Grid()->DropDownList());
        ASSERT_TRUE(list) << c.Row;
        EXPECT_EQ(list->height(), c.Visible * list->sizeHintForRow(0) + 2) << c.Row;
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(Grid()->IsDropDownOpen()) << c.Row;
        EXPECT_FALSE(Panel->LockReload) << c.Row;
    }
}

TEST_F(InspectorTest, StyleModeEditsTheTagsStyleAttribute) {
    TChildForm* f = Load(S("a.html"), S("<p st|yle=\"color: red; margin: 0\" title=\"t\">x</p>\n"));
    const TGridRowId style = Row("style");
    ASSERT_GE(style, 0);
    EXPECT_EQ(Grid()->Editor(style), TGridEditor::Button);
    Grid()->SetFocusedRow(style);
    emit Grid()->ButtonClicked(style);
    // Not QTRY_VERIFY: under GoogleTest its failure would only end the test, unseen.
    ASSERT_TRUE(WaitUntil([this] { return Panel->FlagCSSValueMode; }, 5000));
    EXPECT_EQ(Panel->CurrentType(), 3);
    EXPECT_EQ(Value("color"), "red");
    EXPECT_EQ(Value("margin"), "0");
    Edit(Row("color"), S("\"blue\""));
    EXPECT_EQ(Text(f), "<p style=\"color: 'blue'; margin: 0\" title=\"t\">x</p>");
    EXPECT_EQ(Panel->ValueString.toStdString(), "color: 'blue'; margin: 0");

    // Sorting keeps style mode and the tag's declarations.
    Panel->btnSort->trigger();
    EXPECT_TRUE(Panel->FlagCSSValueMode);
    EXPECT_EQ(Value("color"), "'blue'");

    // The next refresh from the document ends it.
    MoveTo(f, S("title"), 1);
    EXPECT_FALSE(Panel->FlagCSSValueMode);
    EXPECT_EQ(Panel->CurrentType(), 1);
}

TEST_F(InspectorTest, TheLocksKeepThePanelsOwnWritesFromReloadingIt) {
    TChildForm* f = Load(S("a.html"), S("<p ti|tle=\"one\">x</p>\n<div>y</div>\n"));
    Panel->LockReload = true;
    MoveTo(f, S("<div"), 2);
    EXPECT_EQ(Panel->CurrentItem().toStdString(), "p");
    Panel->ClearInspector();
    EXPECT_EQ(Panel->CurrentType(), 1);
    // An edit clears it.
    Edit(Row("title"), S("two"));
    EXPECT_FALSE(Panel->LockReload);
    MoveTo(f, S("<div"), 2);
    EXPECT_EQ(Panel->CurrentItem().toStdString(), "div");
}

TEST_F(InspectorTest, FileButtonsWriteTheFileRelativeToTheDocument) {
    TChildForm* f = Load(S("a.html"), S("<a hr|ef=\"\">x</a>\n"));
    const TGridRowId href = Row("href");
    ASSERT_GE(href, 0);
    EXPECT_EQ(Grid()->Editor(href), TGridEditor::Button);
    OpenAnswers << Box.Path(QStringLiteral("docs/img/p q.png"));
    Grid()->SetFocusedRow(href);
    emit Grid()->ButtonClicked(href);
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(QStringLiteral("open All Web Documents")));
    EXPECT_EQ(TLarkwell::AssetsBrowseDir.toStdString(),
              Box.Path(QStringLiteral("docs/img/")).toStdString());
    EXPECT_EQ(Text(f), "<a href=\"img/p q.png\">x</a>");
    EXPECT_FALSE(Panel->LockReload);

    // A cancelled dialog changes nothing and leaves no lock behind; neither does an answer
    // that finds no open cell editor to post to.
    emit Grid()->ButtonClicked(href);
    EXPECT_EQ(Text(f), "<a href=\"img/p q.png\">x</a>");
    EXPECT_FALSE(Panel->LockReload);
    Tools->Answers.insert(QStringLiteral("PickCssColor"), QStringLiteral("red"));
    Grid()->SetFocusedRow(-1);
    Panel->ColorButtonClick();
    EXPECT_FALSE(Panel->LockReload);
    EXPECT_EQ(Text(f), "<a href=\"img/p q.png\">x</a>");

    // In a style sheet the file is written as url(...).
    Load(S("b.css"), S("a { |background: none }\n"));
    const TGridRowId image = Row("background-image", "background");
    ASSERT_GE(image, 0);
    Grid()->SetFocusedRow(image);
    OpenAnswers << Box.Path(QStringLiteral("docs/img/b.png"));
    ASSERT_TRUE(Grid()->DropDownChosen);
    Grid()->DropDownChosen(image, QStringLiteral("Select Image..."));
    EXPECT_EQ(Value("background"), "url(img/b.png)");
    EXPECT_TRUE(Asked.last().startsWith(QStringLiteral("open All Image Files")));
}

} // namespace
