/*
 * Builds the JSHint options form from tables and turns it into a JSON options file and back. An
 * option control carries its key in its object name, behind a prefix that depends on the control's
 * type, and joins one shared list. Loading and saving both walk that list, so a new table row
 * needs no further code. The JSON object taken from the loaded file stays in memory between the
 * two, which is how options without a control survive a save. A file therefore has to be loaded
 * before the user edits, and the dialog is accepted only once the new file has been written.
 */
#include "tools/jshintdialog.h"

#include "commands/userprompts.h"
#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "shell/constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace jshintdialog_cpp {

// Loading and saving cut the prefix off by its length to get the option's key: "cbJSHint_" has 9
// characters, so "cbJSHint_curly" gives "curly". A control in FControls must therefore bear the
// prefix that belongs to its type.
const QString CheckPrefix = QStringLiteral("cbJSHint_");
const QString ComboPrefix = QStringLiteral("cmbJSHint_");
const QString NumberPrefix = QStringLiteral("edJSHint_");

// One row of a check box table. Option serves both as the end of the control's object name and as
// the key in the JSON file, so it has to be spelled exactly as JSHint spells it.
struct TCheckOption {
    const char* Option;
    const char* Caption;
    // The state in a form without a loaded file; LoadFromFile clears the check when the file lacks
    // the option.
    bool Checked;
};

// The order of the rows is the order of the boxes on the page and also that in which OK puts the
// options into the file.
const TCheckOption GeneralChecks[] = {
    {"strict", "Require the code to run in ECMAScript 5's strict mode", true},
    {"futurehostile", "Warn about names that later ECMAScript versions define themselves", true},
};

const TCheckOption EnforcingChecks[] = {
    {"plusplus", "Prohibit the increment and decrement operators ++ and --", false},
    {"varstmt", "Prohibit var statements in favor of let and const", true},
    {"unused", "Warn about variables that are defined and never used", true},
    {"undef", "Prohibit the use of variables that are not defined", true},
    {"nonbsp", "Warn about non-breaking spaces in the code", true},
    {"singleGroups", "Prohibit parentheses that are not needed", true},
    {"nonew", "Prohibit calling a constructor only for its side effects", true},
    {"nocomma", "Prohibit the comma operator", true},
    {"noarg", "Prohibit the use of arguments.caller and arguments.callee", true},
    {"latedef", "Prohibit the use of a variable before it is defined", true},
    {"freeze", "Prohibit extending the prototypes of native objects", true},
    {"forin", "Require for-in loops to filter the object's own properties", true},
    {"eqeqeq", "Prohibit the use of == and != in favor of === and !==", true},
    {"curly", "Require curly braces around the blocks of loops and conditions", true},
    {"bitwise", "Prohibit the bitwise operators", true},
    {"noreturnawait", "Prohibit return await in async functions", false},
    {"trailingcomma", "Require a comma after the last item of array and object literals", false},
};

// A checked box here silences a warning, the reverse of the enforcing table, where a checked box
// asks for one.
const TCheckOption RelaxingChecks[] = {
    {"withstmt", "Use of the with statement", false},
    {"validthis", "Use of this in a function that is not a constructor or method", false},
    {"supernew", "Unusual constructions such as new function () { ... }", false},
    {"scripturl", "Use of javascript: URLs", false},
    {"proto", "Use of the __proto__ property", false},
    {"noyield", "Generator functions without a yield", false},
    {"loopfunc", "Functions defined inside loops", false},
    {"lastsemic", "A missing semicolon after the last statement of a one-line block", false},
    {"expr", "Expressions where an assignment or a call is expected", false},
    {"evil", "Use of eval", false},
    {"eqnull", "Comparisons with null", false},
    {"elision", "Empty elements in array literals such as [1, , 3]", false},
    {"debug", "Debugger statements", false},
    {"boss", "Assignments where a comparison is expected", false},
    {"asi", "Missing semicolons", false},
    {"shadow", "Variables that hide a variable of an outer scope", true},
    {"notypeof", "Comparisons of typeof with unknown type names", true},
    {"iterator", "Use of the __iterator__ property", true},
    {"funcscope", "Variables used outside the block that defines them", true},
};

const TCheckOption EnvironmentChecks[] = {
    {"yui", "Define globals exposed by the YUI JavaScript framework", false},
    {"wsh", "Define globals of the Windows Script Host", false},
    {"worker", "Define globals available inside a Web Worker", false},
    {"typed", "Define globals of the typed array constructors", false},
    {"prototypejs", "Define globals exposed by the Prototype JavaScript framework", false},
    {"nonstandard", "Define widespread non-standard globals such as escape and unescape", false},
    {"node", "Define globals available in Node.js", false},
    {"module", "Treat the code as an ECMAScript module", false},
    {"jquery", "Define globals exposed by the jQuery JavaScript library", false},
    {"devel", "Define globals used for debugging, such as console and alert", false},
    {"browserify", "Define globals available to code bundled with Browserify", false},
    {"browser", "Define globals exposed by modern web browsers", false},
};

// Kept out of EnvironmentChecks because its box stands below the additional globals field, apart
// from the others.
const TCheckOption PhantomCheck = {"phantom", "Define globals available in PhantomJS", false};

// The option's key, then the label of its number field.
const char* const NumberOptions[][2] = {
    {"maxcomplexity", "Maximum cyclomatic complexity:"},
    {"maxdepth", "Maximum block depth:"},
    {"maxerr", "Maximum number of errors:"},
    {"maxparams", "Maximum number of parameters:"},
    {"maxstatements", "Maximum number of statements:"},
};

} // namespace jshintdialog_cpp
using namespace jshintdialog_cpp;

// Creates the pages and fills FControls along the way, so the order of the statements here decides
// both the layout and the order of the saved options. On the General page the version and the
// limits come before the check boxes.
TfmJSHint::TfmJSHint(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmJSHint"));
    setWindowTitle(QStringLiteral("JSHint JavaScript Checker"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // Without scroll buttons the tab bar asks for enough width to show its tabs, instead of hiding
    // some behind arrows.
    Pages->tabBar()->setUsesScrollButtons(false);
    layout->addWidget(Pages, 1);
    // Adds a tab and returns its form layout. The layout is installed on the tab's widget, so
    // callers get the parent for their controls from the layout's parentWidget().
    const auto page = [this](const QString& Caption) {
        auto* widget = new QWidget(Pages);
        auto* form = new QFormLayout(widget);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        Pages->addTab(widget, Caption);
        return form;
    };
    // Options is a generic parameter so that tables of different lengths and the one-element list
    // with PhantomCheck can all be passed.
    const auto checks = [this](QFormLayout* Form, const auto& Options) {
        for (const TCheckOption& o : Options) {
            auto* check = new QCheckBox(QString::fromUtf8(o.Caption), Form->parentWidget());
            check->setObjectName(CheckPrefix + QLatin1String(o.Option));
            check->setChecked(o.Checked);
            Form->addRow(check);
            FControls << check;
        }
    };

    QFormLayout* general = page(QStringLiteral("General"));
    auto* esversion = new QComboBox(general->parentWidget());
    esversion->setObjectName(ComboPrefix + QStringLiteral("esversion"));
    // Editable, so that a version missing from the list can be typed or come from a file.
    esversion->setEditable(true);
    esversion->addItems({"3", "5", "6", "7", "8", "9", "10", "11"});
    // Adding items to an empty combo selects the first one. Without this reset the form would show
    // "3", and OK would save it as though the user had chosen it.
    esversion->setCurrentIndex(-1);
    esversion->setEditText(QString());
    general->addRow(QStringLiteral("ECMAScript version:"), esversion);
    FControls << esversion;
    for (const auto& [option, caption] : NumberOptions) {
        auto* number = new QSpinBox(general->parentWidget());
        number->setObjectName(NumberPrefix + QLatin1String(option));
        // The spin box holds values within this range: a loaded maximum of 9000 shows as 5000, and
        // OK then writes 5000. The lowest value, 0, stands for no limit.
        number->setRange(0, 5000);
        number->setValue(0);
        general->addRow(QString::fromUtf8(caption), number);
        FControls << number;
    }
    checks(general, GeneralChecks);

    checks(page(QStringLiteral("Enforcing options")), EnforcingChecks);

    QFormLayout* relaxing = page(QStringLiteral("Relaxing options"));
    relaxing->addRow(
        new QLabel(QStringLiteral("Suppress warnings about"), relaxing->parentWidget()));
    checks(relaxing, RelaxingChecks);

    QFormLayout* environments = page(QStringLiteral("Environments"));
    checks(environments, EnvironmentChecks);
    // Not added to FControls: it stands for a JSON object of names rather than a single value, so
    // loading and saving treat it separately after their loops.
    edAdditionalGlobals = new QLineEdit(environments->parentWidget());
    edAdditionalGlobals->setObjectName(QStringLiteral("edAdditionalGlobals"));
    edAdditionalGlobals->setMinimumWidth(300);
    environments->addRow(new QLabel(QStringLiteral("Additional globals (comma separated):"),
                                    environments->parentWidget()));
    environments->addRow(edAdditionalGlobals);
    checks(environments, std::initializer_list<TCheckOption>{PhantomCheck});

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    // OK goes to btnOKClick rather than straight to accept(), so that a failed save can keep the
    // dialog open.
    connect(ok, &QPushButton::clicked, this, &TfmJSHint::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Check boxes are set back when the file lacks their option, but the version and the number fields
// then keep what they show, which in a new dialog is empty and 0.
void TfmJSHint::LoadFromFile(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return;
    // Read as text (a byte order mark and the encoding taken care of), parsed as UTF-8.
    const QString text = SafeLoadTextFile(FileName);
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an object and so ends the load below, as a valid array or number would.
    TJsonOptions json = TJsonOptions::parse(text.toUtf8().toStdString(), nullptr, false);
    if (!json.is_object())
        return;
    // Replaced only after the check above, so a file that cannot be used leaves the earlier object
    // as it was. The old content is dropped, not merged.
    FJson = std::move(json);
    for (QWidget* control : std::as_const(FControls)) {
        const QString name = control->objectName();
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            const std::string option = name.mid(CheckPrefix.size()).toStdString();
            // An option the file leaves out is off, as JSHint itself reads it: the form's own
            // checks stand only without a file, so that OK on a loaded file unchanged checks
            // what the file did.
            if (!FJson.contains(option))
                check->setChecked(false);
            else if (FJson[option].is_boolean())
                check->setChecked(FJson[option].get<bool>());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // contains() has to come first: reading a missing key with [] would add it to FJson as
            // null.
            const std::string option = name.mid(ComboPrefix.size()).toStdString();
            if (FJson.contains(option))
                combo->setEditText(JsonValueText(FJson[option]));
        } else if (auto* number = qobject_cast<QSpinBox*>(control)) {
            // The type is tested because get<int>() throws on a string, for example.
            const std::string option = name.mid(NumberPrefix.size()).toStdString();
            if (FJson.contains(option) && FJson[option].is_number())
                number->setValue(FJson[option].get<int>());
        }
    }
    if (FJson.contains("globals") && FJson["globals"].is_object()) {
        QStringList names;
        for (const auto& [key, value] : FJson["globals"].items())
            names << QString::fromStdString(key);
        // Joined with the same comma that btnOKClick splits at.
        edAdditionalGlobals->setText(names.join(u','));
    }
}

// Carries the controls over into FJson, writes the file and closes the dialog. FJson is already
// changed when a save fails, but pressing OK again is harmless, since the keys are erased and set
// anew from the controls.
void TfmJSHint::btnOKClick() {
    for (QWidget* control : std::as_const(FControls)) {
        const QString name = control->objectName();
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            const std::string option = name.mid(CheckPrefix.size()).toStdString();
            // Assigning alone would leave a loaded key in its old place. Erased first, it is added
            // again at the end: from a file with "curly" and then an option no control knows, the
            // unknown one moves to the front. Erasing a missing key does nothing.
            FJson.erase(option);
            FJson[option] = check->isChecked();
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const std::string option = name.mid(ComboPrefix.size()).toStdString();
            FJson.erase(option);
            const QString text = combo->currentText().trimmed();
            if (option == "esversion") {
                FJson[option] = text.toStdString();
            } else {
                bool number = false;
                const int value = text.toInt(&number);
                FJson[option] = number ? value : 5;
            }
        } else if (auto* number = qobject_cast<QSpinBox*>(control)) {
            const std::string option = name.mid(NumberPrefix.size()).toStdString();
            // Here erasing also removes the limit itself: with "maxdepth" loaded as 4 and the
            // field set to 0, nothing is written back and the key is gone.
            FJson.erase(option);
            // 0 is no limit: JSHint would read a maximum of 0 parameters as "none allowed".
            if (number->value() > 0)
                FJson[option] = number->value();
        }
    }
    // Erased even when the field is empty, so that clearing the field removes the loaded globals.
    FJson.erase("globals");
    TJsonOptions globals = TJsonOptions::object();
    // Blanks and empty parts are dropped and a repeated name sets the same key again: "$,
    // app,,app" gives "$" and "app", both true.
    for (const QString& item : edAdditionalGlobals->text().split(u','))
        if (const QString name = item.trimmed(); !name.isEmpty())
            globals[name.toStdString()] = true;
    if (!globals.empty())
        FJson["globals"] = globals;
    QString error;
    // The folder is tested first, because with an empty one the path would be a bare ".jshintrc"
    // in the current directory. In that case no write is tried and the message ends with an empty
    // error text.
    if (SettingsFolder().isEmpty() ||
        !WriteFileAtomic(SettingsFolder() + QStringLiteral(".jshintrc"), JsonOptionsBytes(FJson),
                         false, error)) {
        // The dialog stays open: the check would run with options other than these.
        AskUser(AppTitle,
                QStringLiteral("Could not save settings file. Please check if the folder is "
                               "writable.\r\nError: ") +
                    error,
                QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // Reached only after a successful write, so an accepted dialog means that the file holds the
    // options shown.
    accept();
}
