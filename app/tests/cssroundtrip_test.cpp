// The CSS editing tools on style sheets nobody here wrote: Bootstrap 5's CSS and a WordPress
// theme's style.css, whatever versions Debian serves, opened in the assembled window. For a
// sample of their rules the Inspector's rows are opened and left with Enter, and the CSS value
// dialogs that apply are closed with OK: the bytes stay as they were. Then one property is
// changed, through the Inspector and through a dialog: one Ctrl+Z gives the text back, only the
// rule's own text changed, and tinycss2, run on every edited copy at the end, finds exactly that
// declaration changed and no new parse error.
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/boxdialog.h"
#include "authoring/colorpicker.h"
#include "authoring/inspector.h"
#include "authoring/numberedit.h"
#include "commands/csscommands.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/propertygrid.h"
#include "tests/support/corpus.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

const char* const Python = "/usr/bin/python3";

// Why the oracle cannot run here; empty when it can.
QString OracleMissing() {
    QProcess probe;
    probe.start(QString::fromLatin1(Python),
                {QStringLiteral("-c"), QStringLiteral("import tinycss2")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return QStringLiteral("python3-tinycss2 is not installed");
    return QString();
}

// The first theme's style.css of the wordpress package's theme folder; empty without one.
QString WordPressThemeSheet() {
    const QDir themes(CorpusPath("wordpress/wp-content/themes"));
    for (const QString& theme : themes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString sheet = themes.filePath(theme + QStringLiteral("/style.css"));
        if (QFileInfo(sheet).isFile())
            return sheet;
    }
    return QString();
}

QString EditorText(TCustomEasyEdit* Editor) {
    return MarkedText(Editor).remove(u'|');
}

void Ok(QWidget* Modal) {
    for (QPushButton* button : Modal->findChildren<QPushButton*>())
        if (button->isDefault()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no OK in " << Modal->windowTitle().toStdString();
}

// The command run as its menu item runs it, its dialog answered; false when it is greyed.
bool RunCommand(const char* Name, const std::function<void(QWidget*)>& Answer) {
    QAction* action = TestProgram().Actions().Action(QLatin1String(Name));
    if (!action || !action->isEnabled())
        return false;
    EXPECT_TRUE(TriggerAnswered(action, Answer)) << Name;
    return true;
}

// A new value for a part of a shorthand, of the kind the part holds; empty for none.
QString ChangedPart(const QString& Value) {
    if (Value.startsWith(u'#') || Value.startsWith(QLatin1String("rgb")) ||
        Value.startsWith(QLatin1String("var(")))
        return QStringLiteral("#123456");
    if (!Value.isEmpty() && Value[0].isDigit())
        return QStringLiteral("7px");
    return QString();
}

// One edited copy of the sheet and the declaration it must differ in.
struct TVariant {
    QString File;
    QString Property;
    QString Where;
};

class TRoundTrip {
public:
    TRoundTrip(TChildForm* Form, const QString& Original, const QString& Folder)
        : FForm(Form), FEditor(Form->Editor()), FOriginal(Original),
          FOriginalCrLf(Form->CrLfText()), FFolder(Folder) {}

    // Everything the tools do on the rule; false when a fatal check failed.
    void Rule(const TStyleSelector& Rule, bool Change);

    std::vector<TVariant> Variants;
    int Opened = 0;
    // An edit one Ctrl+Z did not take back: the rows after it would start from another text.
    bool Broken = false;

private:
    void CaretInto(const TStyleSelector& Rule);
    void ExpectUnchanged(const QString& What);
    // Keeps the edited text as a copy for the oracle, checks that only the rule's text
    // changed, and undoes the edit with one Ctrl+Z.
    void KeepAndUndo(const TStyleSelector& Rule, const QString& Property, const QString& What);

    TChildForm* FForm;
    TCustomEasyEdit* FEditor;
    QString FOriginal;
    QString FOriginalCrLf;
    QString FFolder;
};

void TRoundTrip::CaretInto(const TStyleSelector& Rule) {
    // The main window active, as after a dialog a desktop's window manager leaves it.
    QApplication::setActiveWindow(&TestProgram().Window());
    FEditor->setFocus();
    FEditor->SetSelStart(Rule.StyleStart);
    RunSteps(FEditor, QStringLiteral("Right Left"));
    if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(cfInspector);
    QCoreApplication::processEvents();
}

void TRoundTrip::ExpectUnchanged(const QString& What) {
    const QString now = EditorText(FEditor);
    EXPECT_TRUE(now == FOriginal && !FEditor->Modified()) << What.toStdString();
    if (now != FOriginal) {
        // The next rows start from the sheet as it was.
        FEditor->setFocus();
        PressKey(FEditor, Qt::Key_Z, Qt::ControlModifier);
        Broken = EditorText(FEditor) != FOriginal;
    }
}

void TRoundTrip::KeepAndUndo(const TStyleSelector& Rule, const QString& Property,
                             const QString& What) {
    if (EditorText(FEditor) == FOriginal) {
        ADD_FAILURE() << What.toStdString() << ": nothing was written";
        return;
    }
    // The text that differs lies inside the rule's braces (offsets over the editor's CR LF
    // text, as the rule's are).
    const QString now = FForm->CrLfText();
    const QString& was = FOriginalCrLf;
    qsizetype head = 0;
    while (head < now.size() && head < was.size() && now[head] == was[head])
        ++head;
    qsizetype tail = 0;
    while (tail < now.size() - head && tail < was.size() - head &&
           now[now.size() - 1 - tail] == was[was.size() - 1 - tail])
        ++tail;
    EXPECT_GE(head, Rule.StyleStart) << What.toStdString();
    EXPECT_LE(was.size() - tail, Rule.StyleEnd) << What.toStdString();
    const QString file =
        FFolder + QStringLiteral("/copy%1.css").arg(Variants.size(), 4, 10, QLatin1Char('0'));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(EditorText(FEditor).toUtf8() + '\n');
    Variants.push_back({file, Property.toLower(), What});
    FEditor->setFocus();
    PressKey(FEditor, Qt::Key_Z, Qt::ControlModifier);
    if (EditorText(FEditor) != FOriginal) {
        ADD_FAILURE() << What.toStdString() << ": one Ctrl+Z did not give the text back";
        Broken = true;
    }
}

void TRoundTrip::Rule(const TStyleSelector& Rule, bool Change) {
    const QString where = Rule.Name.left(60);
    CaretInto(Rule);
    TpnInspector* panel = TpnInspector::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return panel->CurrentType() == 3; })) << where.toStdString();
    TPropertyGrid* grid = panel->Grid();

    // The Inspector: every row with a value opened and left with Enter.
    QList<TGridRowId> valued;
    for (TGridRowId row : grid->Rows())
        if (!grid->IsGroup(row) && !grid->Value(row).isEmpty())
            valued << row;
    for (TGridRowId row : std::as_const(valued)) {
        QWidget* typing = ClickInspectorCell(row);
        if (!typing)
            continue;
        PressKey(typing, Qt::Key_Return);
        ++Opened;
    }
    ExpectUnchanged(QStringLiteral("Inspector rows, Enter: ") + where);

    // The value dialogs that apply, OK on what they show.
    const auto has = [&Rule](const char* Name) { return Rule.HasProperty(QLatin1String(Name)); };
    struct TDialog {
        const char* Command;
        const char* Needs; // a property the rule must have; nullptr: any rule
    };
    const TDialog dialogs[] = {
        {"ActCSSBox", nullptr},
        {"ActCSSTextColor", "color"},
        {"ActCSSBgColor", "background-color"},
        {"ActCSSLine", "line-height"},
        {"ActCSSTextShadow", "text-shadow"},
        {"ActCSSGradient", "background-image"},
    };
    for (const TDialog& d : dialogs) {
        if (d.Needs && !has(d.Needs))
            continue;
        CaretInto(Rule);
        if (RunCommand(d.Command, Ok))
            ++Opened;
        ExpectUnchanged(QString::fromLatin1(d.Command) + QStringLiteral(" OK: ") + where);
    }
    if (!Change)
        return;

    // One change through the Inspector: a part of a shorthand, else a whole value.
    CaretInto(Rule);
    TGridRowId target = -1;
    QString value;
    QString property;
    // Parts of a shorthand whose value holds a function, a comment or "!important" first:
    // those a split at blanks breaks.
    for (const bool tricky : {true, false})
        for (TGridRowId row : std::as_const(valued)) {
            const TGridRowId parent = grid->Parent(row);
            if (target >= 0 || parent < 0 || grid->IsGroup(parent))
                continue;
            const QString whole = grid->Value(parent);
            if (tricky && !whole.contains(u'(') && !whole.contains(u'!') &&
                !whole.contains(QLatin1String("/*")))
                continue;
            value = ChangedPart(grid->Value(row));
            if (!value.isEmpty() && value != grid->Value(row)) {
                target = row;
                property = grid->Caption(parent);
            }
        }
    if (target < 0)
        for (TGridRowId row : std::as_const(valued)) {
            const TGridRowId parent = grid->Parent(row);
            if ((parent < 0 || grid->IsGroup(parent)) && grid->Value(row) != u"inherit") {
                target = row;
                value = QStringLiteral("inherit");
                property = grid->Caption(row);
                break;
            }
        }
    if (target >= 0) {
        QWidget* typing = ClickInspectorCell(target);
        ASSERT_NE(typing, nullptr) << where.toStdString();
        PressKey(typing, Qt::Key_A, Qt::ControlModifier);
        TypeText(QApplication::focusWidget(), value);
        PressKey(QApplication::focusWidget(), Qt::Key_Return);
        KeepAndUndo(Rule, property,
                    QStringLiteral("Inspector ") + grid->Caption(target) + u'=' + value +
                        QStringLiteral(": ") + where);
    }

    // One change through a dialog: a colour picked, else a margin the rule lacks stepped up.
    CaretInto(Rule);
    if (has("color")) {
        if (RunCommand("ActCSSTextColor", [](QWidget* Modal) {
                auto* picker = qobject_cast<TfmColorPickerEx*>(Modal);
                ASSERT_NE(picker, nullptr);
                picker->edColor->selectAll();
                QTest::keyClicks(picker->edColor, QStringLiteral("#123456"));
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
            }))
            KeepAndUndo(Rule, QStringLiteral("color"), QStringLiteral("Set Text Color: ") + where);
        return;
    }
    bool margins = false;
    for (const TCSSProperty& p : Rule.Properties)
        margins =
            margins || p.PropertyName.startsWith(QLatin1String("margin"), Qt::CaseInsensitive);
    if (margins)
        return;
    if (RunCommand("ActCSSBox", [](QWidget* Modal) {
            auto* box = qobject_cast<TfmCssBox*>(Modal);
            ASSERT_NE(box, nullptr);
            TCssNumberEdit* margin = box->edMargin[TfmCssBox::sAll];
            margin->setFocus();
            QTest::keyClick(margin, Qt::Key_Up);
            QTest::mouseClick(box->btnOK, Qt::LeftButton);
        }))
        KeepAndUndo(Rule, QStringLiteral("margin"), QStringLiteral("Box margin: ") + where);
}

// A sample of the rules with declarations: those with what trips a tool (functions, comments,
// "!important", shorthands, colours) first, then every n-th of the others.
std::vector<TStyleSelector> SampleRules(const TStyleSelectors& Rules, const QString& Text,
                                        size_t Wanted) {
    static const char* const marks[] = {"var(",        "rgba(", "!important",  "/*",
                                        "border:",     "font:", "background:", "line-height",
                                        "text-shadow", "color:"};
    std::vector<TStyleSelector> picked;
    std::vector<const TStyleSelector*> plain;
    std::vector<int> seen(std::size(marks), 0);
    for (const TStyleSelector& rule : Rules) {
        if (rule.Properties.empty() || rule.StyleEnd <= rule.StyleStart)
            continue;
        const QString block = Text.mid(rule.StyleStart, rule.StyleEnd - rule.StyleStart - 1);
        bool taken = false;
        for (size_t m = 0; m < std::size(marks) && !taken; ++m)
            if (seen[m] < 3 && block.contains(QLatin1String(marks[m]), Qt::CaseInsensitive)) {
                ++seen[m];
                picked.push_back(rule);
                taken = true;
            }
        if (!taken)
            plain.push_back(&rule);
    }
    const size_t rest = Wanted > picked.size() ? Wanted - picked.size() : 0;
    const size_t stride = rest ? std::max<size_t>(1, plain.size() / rest) : plain.size() + 1;
    for (size_t i = stride / 2; i < plain.size() && picked.size() < Wanted; i += stride)
        picked.push_back(*plain[i]);
    return picked;
}

} // namespace

TEST(CssRoundTrip, RealStyleSheetsKeepTheirBytesAndChangeOnlyWhatWasEdited) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString oracle = OracleMissing();
    if (!oracle.isEmpty())
        GTEST_SKIP() << oracle.toStdString();
    struct TSheet {
        const char* Name;
        QString Path;
    };
    std::vector<TSheet> sheets;
    const QString bootstrap = CorpusPath("javascript/bootstrap5/css/bootstrap.css");
    ASSERT_TRUE(QFileInfo(bootstrap).isFile()) << "libjs-bootstrap5 is not installed";
    sheets.push_back({"bootstrap.css", bootstrap});
    const QString theme = WordPressThemeSheet();
    if (theme.isEmpty())
        std::cout << "[ corpus   ] left out: no theme with a style.css under "
                  << CorpusPath("wordpress/wp-content/themes").toStdString() << "\n";
    else
        sheets.push_back({"theme.css", theme});

    for (const TSheet& sheet : sheets) {
        SCOPED_TRACE(sheet.Path.toStdString());
        QFile in(sheet.Path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // The editor shows LF text; a sheet written with CR LF is compared as LF.
        bytes.replace("\r\n", "\n");
        const QString folder =
            TestHome() + QStringLiteral("/roundtrip-") + QString::fromLatin1(sheet.Name);
        QDir().mkpath(folder);
        const QString copy = folder + u'/' + QString::fromLatin1(sheet.Name);
        {
            QFile out(copy);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        TChildForm* form = OpenTestFile(copy);
        ASSERT_NE(form, nullptr);
        TpnInspector* panel = TpnInspector::Instance();
        if (!panel || !panel->isVisible()) {
            ASSERT_TRUE(ClickMenuCommand("ActInspector"));
        }
        QApplication::setActiveWindow(&TestProgram().Window());

        TCustomEasyEdit* editor = form->Editor();
        const QString original = EditorText(editor);
        const std::vector<TStyleSelector> rules =
            SampleRules(DocumentCssRules(*form), form->CrLfText(), 60);
        ASSERT_GE(rules.size(), 10U);
        TRoundTrip trip(form, original, folder);
        for (size_t i = 0; i < rules.size(); ++i) {
            trip.Rule(rules[i], i % 2 == 0);
            if (::testing::Test::HasFatalFailure() || trip.Broken)
                break;
        }
        std::cout << "[ corpus   ] " << sheet.Name << ": " << rules.size() << " rules, "
                  << trip.Opened << " rows and dialogs left unchanged, " << trip.Variants.size()
                  << " edits\n";
        EXPECT_GE(trip.Variants.size(), rules.size() / 2);

        // The saved sheet is byte for byte what it was.
        editor->setFocus();
        PressKey(editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(FileBytes(copy), bytes);

        // Every edited copy parses, with exactly the edited declaration changed.
        QStringList args{QStringLiteral(CORVEL_SOURCE_DIR "/app/tests/oracle/cssdeclarations.py"),
                         copy};
        for (const TVariant& v : trip.Variants)
            args << v.File;
        QProcess run;
        run.start(QString::fromLatin1(Python), args);
        ASSERT_TRUE(run.waitForFinished(120000));
        const QStringList lines =
            QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), qsizetype(trip.Variants.size()))
            << run.readAllStandardError().toStdString();
        for (size_t i = 0; i < trip.Variants.size(); ++i)
            EXPECT_EQ(lines[qsizetype(i)].toStdString(),
                      "rules=same changed=" + trip.Variants[i].Property.toStdString() + " errors=0")
                << trip.Variants[i].Where.toStdString();
        CloseAllTestDocuments();
    }
}
