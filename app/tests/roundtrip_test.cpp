// The round trip on real pages: every tag of the Bootstrap 5 example pages Debian ships
// (libjs-bootstrap5-doc) and of two small pages of our own (the shapes those pages lack: Boolean
// attributes written alone and as name="name", single-quoted and unquoted values, character
// references in values, attributes no dialog knows, upper-case names, number fields), edited in
// the assembled window. Edit this HTML Tag opens the dialog that belongs to the tag: OK without a
// change writes nothing; one field changed rewrites that attribute's text and nothing else, the
// page reads back with html5lib as the same tree but for that attribute, and one Ctrl+Z takes
// the change away. The Inspector is tried the same way on a sample of the tags.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/inspector.h"
#include "authoring/tagform.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/propertygrid.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/corpus.h"
#include "tests/support/eventwait.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// ---- The pages' tags, read independently of the program's own tag reader ----------------------

struct TAttrSpan {
    QString Name;  // lower case
    int Start = 0; // the blank before the name
    int End = 0;   // after the value (its closing quote)
};

struct TStartTag {
    QString Name;    // lower case
    int Start = 0;   // the "<"
    int NameEnd = 0; // after the name
    int Close = 0;   // the ">" (or the "/" of "/>")
    QList<TAttrSpan> Attributes;

    const TAttrSpan* Attribute(const QString& Lower) const {
        for (const TAttrSpan& a : Attributes)
            if (a.Name == Lower)
                return &a;
        return nullptr;
    }
};

bool IsSpace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

// The start tags of a page in order; comments, declarations, end tags and the contents of
// script, style, textarea and title skipped.
QList<TStartTag> StartTags(const QString& Text) {
    QList<TStartTag> tags;
    const int n = int(Text.size());
    int i = 0;
    while (i < n) {
        if (Text[i] != u'<') {
            ++i;
            continue;
        }
        if (Text.mid(i, 4) == u"<!--") {
            const int end = int(Text.indexOf(QLatin1String("-->"), i + 4));
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (i + 1 < n && (Text[i + 1] == u'!' || Text[i + 1] == u'?' || Text[i + 1] == u'/')) {
            const int end = int(Text.indexOf(u'>', i));
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (i + 1 >= n || !Text[i + 1].isLetter()) {
            ++i;
            continue;
        }
        TStartTag tag;
        tag.Start = i;
        int p = i + 1;
        while (p < n && !IsSpace(Text[p]) && Text[p] != u'>' && Text[p] != u'/')
            ++p;
        tag.Name = Text.mid(i + 1, p - i - 1).toLower();
        tag.NameEnd = p;
        while (p < n) {
            const int blank = p;
            while (p < n && (IsSpace(Text[p]) || (Text[p] == u'/' && Text.mid(p, 2) != u"/>")))
                ++p;
            if (p >= n || Text[p] == u'>' || Text.mid(p, 2) == u"/>")
                break;
            TAttrSpan a;
            a.Start = blank;
            const int name = p;
            while (p < n && !IsSpace(Text[p]) && Text[p] != u'=' && Text[p] != u'>' &&
                   Text.mid(p, 2) != u"/>")
                ++p;
            a.Name = Text.mid(name, p - name).toLower();
            int q = p;
            while (q < n && IsSpace(Text[q]))
                ++q;
            if (q < n && Text[q] == u'=') {
                ++q;
                while (q < n && IsSpace(Text[q]))
                    ++q;
                if (q < n && (Text[q] == u'"' || Text[q] == u'\'')) {
                    const int end = int(Text.indexOf(Text[q], q + 1));
                    p = end < 0 ? n : end + 1;
                } else {
                    p = q;
                    while (p < n && !IsSpace(Text[p]) && Text[p] != u'>')
                        ++p;
                }
            }
            a.End = p;
            tag.Attributes << a;
        }
        tag.Close = p;
        tags << tag;
        i = p + 1;
        // Raw text: no tags inside.
        if (tag.Name == u"script" || tag.Name == u"style" || tag.Name == u"textarea" ||
            tag.Name == u"title") {
            const int end =
                int(Text.indexOf(QStringLiteral("</") + tag.Name, i, Qt::CaseInsensitive));
            i = end < 0 ? n : end;
        }
    }
    return tags;
}

// ---- The oracle -------------------------------------------------------------------------------

// Reads each case's page and its changed copy with html5lib and prints one line per case: "ok",
// or what differs. The two trees must be alike but for one element named Tag, whose attribute
// Attr alone differs (and reads Value, when one is given).
const char* const OracleScript = R"PY(
import json, sys, html5lib
def flat(path):
    doc = html5lib.parse(open(path, 'rb'), namespaceHTMLElements=False)
    out = []
    def walk(e):
        # Elements of SVG and MathML carry their namespace: the name alone, as written.
        tag = e.tag.split('}')[-1].lower() if isinstance(e.tag, str) else '#comment'
        out.append((tag, dict(e.attrib), e.text or '', e.tail or ''))
        for c in e:
            walk(c)
    walk(doc)
    return out
cache = {}
for case in json.load(open(sys.argv[1], encoding='utf-8')):
    if case['page'] not in cache:
        cache[case['page']] = flat(case['page'])
    a, b = cache[case['page']], flat(case['changed'])
    if len(a) != len(b):
        print('the tree has %d nodes, was %d' % (len(b), len(a)))
        continue
    diffs = [(x, y) for x, y in zip(a, b) if x != y]
    why = ''
    if len(diffs) != 1:
        why = '%d nodes differ' % len(diffs)
    else:
        x, y = diffs[0]
        attr = case['attr']
        if x[0] != y[0] or x[0] != case['tag'] or x[2:] != y[2:]:
            why = 'another node differs: %r -> %r' % (x, y)
        else:
            ka = {k: v for k, v in x[1].items() if k != attr}
            kb = {k: v for k, v in y[1].items() if k != attr}
            if ka != kb:
                why = 'other attributes differ: %r -> %r' % (x[1], y[1])
            elif case.get('value') is not None and y[1].get(attr) != case['value']:
                why = '%s reads %r' % (attr, y[1].get(attr))
            elif x[1].get(attr) == y[1].get(attr):
                why = '%s did not change' % attr
    print('ok' if not why else why)
)PY";

struct TOracleCase {
    QString Where; // page and tag, for the message
    QString Page;
    QString Changed;
    QString Tag;
    QString Attr;
    QString Value; // null: any other value
};

QString FindPython() {
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStandardPaths::findExecutable("python3");
}

// Empty when python3 and html5lib are there, else why the oracle cannot run.
QString OracleMissing(const QString& Python) {
    if (Python.isEmpty())
        return QStringLiteral("python3 is not installed");
    QProcess p;
    p.start(Python, {QStringLiteral("-c"), QStringLiteral("import html5lib")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("python3-html5lib is not installed (scripts/install-deps.sh)");
    return QString();
}

void RunOracle(const QString& Python, const QList<TOracleCase>& Cases) {
    if (Cases.isEmpty())
        return;
    QJsonArray list;
    for (const TOracleCase& c : Cases) {
        QJsonObject o{{"page", c.Page}, {"changed", c.Changed}, {"tag", c.Tag}, {"attr", c.Attr}};
        if (!c.Value.isNull())
            o.insert(QStringLiteral("value"), c.Value);
        list.append(o);
    }
    const QString manifest = TestHome() + QStringLiteral("/roundtrip-cases.json");
    const QString script = TestHome() + QStringLiteral("/roundtrip-oracle.py");
    QFile m(manifest), s(script);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly) && s.open(QIODevice::WriteOnly));
    m.write(QJsonDocument(list).toJson());
    s.write(OracleScript);
    m.close();
    s.close();
    QProcess p;
    p.start(Python, {script, manifest});
    ASSERT_TRUE(p.waitForFinished(300000)) << "html5lib did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), Cases.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), "ok") << Cases[i].Where.toStdString();
}

// ---- The window -------------------------------------------------------------------------------

// What the page holds now, line breaks as "\n".
QString PageNow(TChildForm* Form) {
    return Form->Editor()->Lines().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The caret put just inside the tag's name and moved one character on with the Right key, as
// a person reaches a tag: the key's release brings the commands and the Inspector in step.
void CaretInto(TChildForm* Form, const QString& Text, const TStartTag& Tag) {
    const int at = Tag.NameEnd - 1;
    // Offsets count every line break as two characters.
    const int offset = at + int(QStringView(Text).left(at).count(u'\n'));
    TCustomEasyEdit* editor = Form->Editor();
    editor->SetSelStart(offset);
    PressKey(editor, Qt::Key_Right);
}

// The one field changed for each dialog, the attribute it writes, and the value it reads back
// (none: the attribute changes in some way, as a box ticked or unticked changes a style).
struct TChangeRow {
    const char* Command;
    const char* Control;
    const char* Attribute;
    bool Exact;
};

const TChangeRow ChangeRows[] = {
    {"ActHTMLLink", "edTitle", "title", true},
    {"ActHTMLImage", "edAlt", "alt", true},
    {"ActHTMLLine", "cbNoshade", "style", false},
    {"ActHTMLList", "edImageS", "style", false},
    {"ActHTMLTable", "cbCollapse", "style", false},
    {"ActHTMLCell", "cbNowrap", "style", false},
    {"ActHTMLForm", "edID", "id", true},
    {"ActHTMLTextBox", "edID", "id", true},
    {"ActHTMLTextArea", "edID", "id", true},
    {"ActHTMLCheckBox", "edID", "id", true},
    {"ActHTMLRadioButt", "edID", "id", true},
    {"ActHTMLButton", "edID", "id", true},
    {"ActHTMLFmImage", "edID", "id", true},
    {"ActHTMLHidden", "edID", "id", true},
    {"ActHTMLListBox", "edID", "id", true},
    {"ActHTMLIFrame", "edName", "name", true},
};

const TChangeRow* ChangeRowFor(const QString& Command) {
    for (const TChangeRow& r : ChangeRows)
        if (Command == QLatin1String(r.Command))
            return &r;
    return nullptr;
}

// A value with the characters an attribute's text must escape.
const QString NewValue = QStringLiteral("Corvel \"x\" & y");

void PressOk(QWidget* Dialog) {
    auto* form = qobject_cast<TTagForm*>(Dialog);
    ASSERT_NE(form, nullptr) << Dialog->metaObject()->className();
    QTest::mouseClick(form->OKButt, Qt::LeftButton);
}

// The dialog of Edit this HTML Tag answered by Answer; false when none came up.
bool EditThisTag(const std::function<void(QWidget*)>& Answer) {
    return TriggerAnswered(DataActions()->Action(QStringLiteral("ActEditThisTag")), Answer);
}

void ChangeControl(QWidget* Dialog, const TChangeRow& Row) {
    QWidget* control = Dialog->findChild<QWidget*>(QLatin1String(Row.Control));
    ASSERT_NE(control, nullptr) << Row.Command << " has no " << Row.Control;
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        return;
    }
    auto* field = qobject_cast<QLineEdit*>(control);
    ASSERT_NE(field, nullptr) << Row.Control;
    // A field on a page of its own that is not shown: its page first.
    for (QWidget* w = field->parentWidget(); w && w != Dialog; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->isAncestorOf(field))
                    pages->setCurrentIndex(i);
    field->setFocus();
    field->selectAll();
    TypeText(field, NewValue);
}

// Where a tag stands, for messages.
QString Where(const QString& Page, const QString& Text, const TStartTag& Tag) {
    const int line = int(QStringView(Text).left(Tag.Start).count(u'\n')) + 1;
    return QStringLiteral("%1:%2 <%3>")
        .arg(QFileInfo(Page).dir().dirName())
        .arg(line)
        .arg(Tag.Name);
}

// The change from Before to After lies inside [From, To) of Before: what comes before and
// after stands as it was.
bool ChangedOnlyWithin(const QString& Before, const QString& After, int From, int To) {
    const int tail = int(Before.size()) - To;
    return After.size() >= From + tail &&
           QStringView(After).left(From) == QStringView(Before).left(From) &&
           QStringView(After).right(tail) == QStringView(Before).right(tail);
}

struct TRunCounts {
    int Tags = 0;
    int Dialogs = 0;
    int Inspected = 0;
};

// After one attribute of Tag was changed: the page changed, within that attribute only (or
// within the tag when it had none), and one Ctrl+Z takes it back. The changed page goes to the
// oracle, which checks that the tree is the same apart from it (and its value, when Value is
// not empty).
void CheckOneAttributeChanged(TChildForm* Form, const QString& Page, const QString& Text,
                              const TStartTag& Tag, const QString& Attribute, const QString& Value,
                              const QString& Where, QList<TOracleCase>& Cases,
                              const QString& ChangedFile) {
    const QString after = PageNow(Form);
    const TAttrSpan* span = Tag.Attribute(Attribute);
    const bool confined = span ? ChangedOnlyWithin(Text, after, span->Start, span->End)
                               : ChangedOnlyWithin(Text, after, Tag.NameEnd, Tag.Close);
    EXPECT_TRUE(confined) << "changed beyond " << Attribute.toStdString() << ": "
                          << after.mid(Tag.Start, Tag.Close - Tag.Start + 60).toStdString();
    EXPECT_NE(after, Text) << "the change was not written";
    if (confined && after != Text) {
        QFile out(ChangedFile);
        if (out.open(QIODevice::WriteOnly))
            out.write(after.toUtf8());
        Cases << TOracleCase{Where, Page, ChangedFile, Tag.Name, Attribute, Value};
    }
    if (after != Text) {
        PressKey(Form->Editor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(PageNow(Form), Text) << "one Ctrl+Z did not take the change away";
    }
}

// One tag's round trip through its dialog: OK alone, then one field changed.
void DialogRoundTrip(TChildForm* Form, const QString& Page, const QString& Text,
                     const TStartTag& Tag, const QString& Command, QList<TOracleCase>& Cases,
                     const QString& ChangedFile) {
    const QString where = Where(Page, Text, Tag) + u' ' + Command;
    SCOPED_TRACE(where.toStdString());
    TCustomEasyEdit* editor = Form->Editor();
    if (Command == u"ActHTMLSSLink") {
        // A style-sheet link is edited by choosing another sheet: the file dialog cancelled.
        ASSERT_TRUE(EditThisTag([](QWidget* W) {
            auto* files = qobject_cast<QDialog*>(W);
            ASSERT_NE(files, nullptr);
            files->reject();
        }));
        EXPECT_EQ(PageNow(Form), Text);
        return;
    }
    ASSERT_TRUE(EditThisTag([](QWidget* W) { PressOk(W); }));
    EXPECT_FALSE(editor->Modified()) << "OK without a change wrote";
    if (PageNow(Form) != Text) {
        ADD_FAILURE() << "OK without a change: " << PageNow(Form).mid(Tag.Start, 200).toStdString();
        PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(PageNow(Form), Text);
        CaretInto(Form, Text, Tag);
    }

    const TChangeRow* row = ChangeRowFor(Command);
    ASSERT_NE(row, nullptr) << "no field to change for " << Command.toStdString();
    ASSERT_TRUE(EditThisTag([row](QWidget* W) {
        ChangeControl(W, *row);
        PressOk(W);
    }));
    CheckOneAttributeChanged(Form, Page, Text, Tag, QLatin1String(row->Attribute),
                             row->Exact ? NewValue : QString(), where, Cases, ChangedFile);
}

// The value cell of the Inspector's row captioned Caption.
QModelIndex ValueCell(QTreeView* View, const QString& Caption) {
    const QAbstractItemModel* model = View->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == Caption)
            return model->index(r, 1);
    return QModelIndex();
}

// One tag's attribute changed in the Inspector: the first of its attributes the grid shows as
// a text row, else a title it gets.
void InspectorRoundTrip(TChildForm* Form, TpnInspector* Panel, const QString& Page,
                        const QString& Text, const TStartTag& Tag, QList<TOracleCase>& Cases,
                        const QString& ChangedFile) {
    const QString where = Where(Page, Text, Tag) + QStringLiteral(" Inspector");
    SCOPED_TRACE(where.toStdString());
    QApplication::setActiveWindow(&TestProgram().Window());
    if (!WaitUntil([&] { return Panel->CurrentItem().toLower() == Tag.Name; })) {
        ADD_FAILURE() << "the Inspector shows " << Panel->CurrentItem().toStdString();
        return;
    }
    QTreeView* view = Panel->Grid()->View();
    QString attr;
    QModelIndex cell;
    for (const TAttrSpan& a : Tag.Attributes) {
        const QModelIndex c = ValueCell(view, a.Name);
        // A name alone is a Boolean's tick box.
        if (c.isValid() && Text.mid(a.Start, a.End - a.Start).contains(u'=')) {
            attr = a.Name;
            cell = c;
            break;
        }
    }
    if (attr.isEmpty()) {
        attr = QStringLiteral("title");
        cell = ValueCell(view, attr);
    }
    if (!cell.isValid())
        return;
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(cell).center());
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    if (auto* line = qobject_cast<QLineEdit*>(typing))
        line->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(typing); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    TypeText(QApplication::focusWidget(), NewValue);
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    Form->Editor()->setFocus();
    CheckOneAttributeChanged(Form, Page, Text, Tag, attr, NewValue, where, Cases, ChangedFile);
}

// The elements some dialog edits (TagEditorCommand decides which of them has one).
bool MayHaveDialog(const QString& Name) {
    static const QStringList names = {
        QStringLiteral("a"),      QStringLiteral("img"),    QStringLiteral("hr"),
        QStringLiteral("ul"),     QStringLiteral("ol"),     QStringLiteral("table"),
        QStringLiteral("td"),     QStringLiteral("th"),     QStringLiteral("form"),
        QStringLiteral("input"),  QStringLiteral("iframe"), QStringLiteral("textarea"),
        QStringLiteral("select"), QStringLiteral("link")};
    return names.contains(Name);
}

// The tags of one page: the dialog's round trip where Edit this HTML Tag opens one (with
// Sample above 1: the first Sample tags of each element on the page, then every Sample-th), the
// Inspector's on every InspectEvery-th tag. The page on disk is as it was at the end.
void RoundTripPage(const QString& Page, int Sample, int InspectEvery, TRunCounts& Counts,
                   QList<TOracleCase>& Cases) {
    QFile in(Page);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << Page.toStdString();
    const QByteArray bytes = in.readAll();
    const QString text =
        QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static int pageNo = 0;
    const QString folder = TestHome() + QStringLiteral("/roundtrip%1").arg(++pageNo);
    QDir().mkpath(folder);
    const QString copy = folder + u'/' + QFileInfo(Page).fileName();
    QFile::copy(Page, copy);
    TChildForm* form = OpenTestFile(copy);
    ASSERT_NE(form, nullptr);
    TpnInspector* panel = TpnInspector::Instance();
    QAction* edit = DataActions()->Action(QStringLiteral("ActEditThisTag"));
    const QList<TStartTag> tags = StartTags(text);
    int n = 0;
    QHash<QString, int> seen;
    for (const TStartTag& tag : tags) {
        ++Counts.Tags;
        const int kind = seen[tag.Name]++;
        const bool dialog =
            MayHaveDialog(tag.Name) && (Sample <= 1 || kind < Sample || kind % Sample == 0);
        const bool inspect = panel && ++n % InspectEvery == 0;
        if (!dialog && !inspect)
            continue;
        CaretInto(form, text, tag);
        const QString changed = folder + QStringLiteral("/case%1.html").arg(Cases.size());
        if (dialog && edit->isEnabled()) {
            ++Counts.Dialogs;
            DialogRoundTrip(form, Page, text, tag, DataActions()->ActionRefCommand(), Cases,
                            changed);
            if (PageNow(form) != text)
                break; // the rest would be measured against another page
            CaretInto(form, text, tag);
        }
        if (inspect) {
            ++Counts.Inspected;
            InspectorRoundTrip(form, panel, Page, text, tag, Cases,
                               folder + QStringLiteral("/inspect%1.html").arg(Cases.size()));
            if (PageNow(form) != text)
                break;
        }
    }
    PressKey(form->Editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileBytes(copy), bytes) << Page.toStdString();
    CloseAllTestDocuments();
}

void ShowInspector() {
    TpnInspector* panel = TpnInspector::Instance();
    if (!panel || !panel->isVisible())
        ClickMenuCommand("ActInspector");
    QApplication::setActiveWindow(&TestProgram().Window());
}

} // namespace

// The pages of our own: every shape of attribute the example pages lack, in an HTML 5 page and
// in an XHTML one.
TEST(RoundTrip, EveryTagOfThePagesWithEveryShapeOfAttribute) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString python = FindPython();
    const QString missing = OracleMissing(python);
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    ShowInspector();
    TRunCounts counts;
    QList<TOracleCase> cases;
    for (const char* page : {"roundtrip.html", "roundtrip-xhtml.html"}) {
        SCOPED_TRACE(page);
        RoundTripPage(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(page), 1, 1, counts,
                      cases);
    }
    RunOracle(python, cases);
    EXPECT_GE(counts.Dialogs, 25);
    AppSettings = saved;
}

// The example pages of Bootstrap 5 as Debian serves them (whatever version): every kind of tag
// on every page, a sample of the many links and cells, so that the test stays within a minute.
TEST(RoundTrip, EveryTagOfTheBootstrapExamplePages) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString examples = CorpusPath("doc/libjs-bootstrap5/examples");
    if (!QFileInfo(examples).isDir())
        GTEST_SKIP() << "the Bootstrap 5 example pages are not installed (libjs-bootstrap5-doc, "
                        "scripts/install-deps.sh): "
                     << examples.toStdString();
    const QString python = FindPython();
    const QString missing = OracleMissing(python);
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QStringList pages;
    for (QDirIterator it(examples, {QStringLiteral("*.html")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        pages << it.next();
    pages.sort();
    ASSERT_FALSE(pages.isEmpty()) << "no example page under " << examples.toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    ShowInspector();
    TRunCounts counts;
    QList<TOracleCase> cases;
    for (const QString& page : std::as_const(pages)) {
        SCOPED_TRACE(page.toStdString());
        RoundTripPage(page, 6, 40, counts, cases);
    }
    RunOracle(python, cases);
    std::cout << "[ corpus   ] " << pages.size() << " pages, " << counts.Tags << " tags, "
              << counts.Dialogs << " through their dialogs, " << counts.Inspected
              << " through the Inspector\n";
    AppSettings = saved;
}
