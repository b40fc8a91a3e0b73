/*
 * Runs the spelling check of one editor with its dialog, and edits the dictionary language and
 * personal word list. CheckEditorSpelling puts a parser and a walk on its stack and takes the
 * first slice itself; the dialog, which holds references to both, opens when that slice did not
 * reach the end. From there Next drives everything: a button acts through the walk, Next takes
 * another slice, and ShowWord, a queued slice or accept() follows. The options dialog changes the
 * shared spell checker instead, and both paths finish by having the open documents' highlighters
 * check their words again.
 */
#include "tools/spellcheckdialog.h"

#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/model/easyparser.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/spellchecker.h"
#include "tools/spellcheck.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Every open document's live spelling checks its words again (a word was added, or the
// dictionary changed): each highlighter tells the documents it colours.
void RecheckLiveSpelling() {
    // A set, because several documents can share one parser, and notifying it once is enough to
    // reach them.
    QSet<TCustomEasyParser*> parsers;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (TCustomEasyEdit* e = ChildFormManager->GetChild(i)->Editor())
            if (TCustomEasyParser* p = e->Parser())
                parsers.insert(p);
    for (TCustomEasyParser* p : std::as_const(parsers))
        p->NotifyChanged();
}

QPushButton* SpellButton(QWidget* Parent, const QString& Text, const char* Name) {
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(QLatin1String(Name));
    // Buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
    // then take Enter. Turning it off keeps Enter on Change, the default button set by the
    // constructor.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- the spelling dialog -----------------------------------------------------------------------

TfmSpellCheck::TfmSpellCheck(TSpellCheckWalk& Walk, TControlParser& Parser, QWidget* Parent)
    : QDialog(Parent), FWalk(Walk), FParser(Parser) {
    setObjectName(QStringLiteral("fmSpellCheck"));
    setWindowTitle(QStringLiteral("Spelling"));
    auto* grid = new QGridLayout(this);
    edNotFound = new QLineEdit(this);
    edNotFound->setObjectName(QStringLiteral("edNotFound"));
    edNotFound->setReadOnly(true);
    edChangeTo = new QLineEdit(this);
    edChangeTo->setObjectName(QStringLiteral("edChangeTo"));
    lbSuggestions = new QListWidget(this);
    lbSuggestions->setObjectName(QStringLiteral("lbSuggestions"));
    auto* notFound = new QLabel(QStringLiteral("&Not in dictionary:"), this);
    notFound->setBuddy(edNotFound);
    auto* changeTo = new QLabel(QStringLiteral("C&hange to:"), this);
    changeTo->setBuddy(edChangeTo);
    auto* suggestions = new QLabel(QStringLiteral("&Suggestions:"), this);
    suggestions->setBuddy(lbSuggestions);
    grid->addWidget(notFound, 0, 0);
    grid->addWidget(edNotFound, 0, 1);
    grid->addWidget(changeTo, 1, 0);
    grid->addWidget(edChangeTo, 1, 1);
    grid->addWidget(suggestions, 2, 0, Qt::AlignTop);
    // The list spans rows 2 to 7 while the six buttons fill rows 0 to 5 of the next column. The
    // stretch given to row 6 below takes the spare height, so the buttons stay together at the top
    // when the dialog grows.
    grid->addWidget(lbSuggestions, 2, 1, 6, 1);
    btnIgnore = SpellButton(this, QStringLiteral("&Ignore"), "btnIgnore");
    btnIgnoreAll = SpellButton(this, QStringLiteral("I&gnore All"), "btnIgnoreAll");
    btnChange = SpellButton(this, QStringLiteral("&Change"), "btnChange");
    btnChangeAll = SpellButton(this, QStringLiteral("Change A&ll"), "btnChangeAll");
    btnAdd = SpellButton(this, QStringLiteral("&Add"), "btnAdd");
    btnCancel = SpellButton(this, QStringLiteral("Cancel"), "btnCancel");
    btnChange->setDefault(true);
    const QList<QPushButton*> buttons{btnIgnore,    btnIgnoreAll, btnChange,
                                      btnChangeAll, btnAdd,       btnCancel};
    for (int i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], i, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);

    connect(lbSuggestions, &QListWidget::currentTextChanged, this, [this](const QString& Text) {
        // Clearing the list reports an empty current text; without this test it would wipe the
        // replacement in the edit field.
        if (!Text.isEmpty())
            edChangeTo->setText(Text);
    });
    // Going through click() respects the button's state: in a read-only document Change is
    // disabled, so a double click changes nothing.
    connect(lbSuggestions, &QListWidget::itemDoubleClicked, this, [this] { btnChange->click(); });
    connect(btnIgnore, &QPushButton::clicked, this, [this] {
        FWalk.Ignore();
        Next();
    });
    connect(btnIgnoreAll, &QPushButton::clicked, this, [this] {
        FWalk.IgnoreAll();
        Next();
    });
    connect(btnChange, &QPushButton::clicked, this, [this] {
        FWalk.Change(edChangeTo->text());
        Next();
    });
    connect(btnChangeAll, &QPushButton::clicked, this, [this] {
        FWalk.ChangeAll(edChangeTo->text());
        Next();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        QString error;
        if (!FWalk.Add(&error)) {
            AskUser(AppTitle,
                    QStringLiteral("The word \"%1\" could not be added to the dictionary: %2")
                        .arg(FWalk.Word(), error),
                    QMessageBox::Warning, QMessageBox::Ok);
            // Leaves the dialog on the same word, so the user can still choose another button for
            // it.
            return;
        }
        Next();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 260);
    // A walk that paused before its first unknown word goes on once the dialog shows.
    if (!FWalk.Word().isEmpty())
        ShowWord();
    else
        Next();
}

void TfmSpellCheck::SetReadOnly(bool On) {
    FReadOnly = On;
    // Runs with the state unchanged, just to set the buttons anew: the constructor has already set
    // them as if the document could be edited.
    SetChecking(FChecking);
}

void TfmSpellCheck::SetChecking(bool On) {
    // Remembered so that SetReadOnly, called after the constructor may have paused a walk, does
    // not enable the buttons in the middle of it.
    FChecking = On;
    for (QPushButton* b : {btnIgnore, btnIgnoreAll, btnAdd})
        b->setEnabled(!On);
    // A read-only document is only read: its words can be skipped or added, not changed.
    btnChange->setEnabled(!On && !FReadOnly);
    btnChangeAll->setEnabled(!On && !FReadOnly);
    // Switching off leaves the fields alone, because Next calls ShowWord straight afterwards and
    // that fills them.
    if (On) {
        edNotFound->clear();
        edNotFound->setPlaceholderText(QStringLiteral("Checking..."));
        edChangeTo->clear();
        lbSuggestions->clear();
    }
}

void TfmSpellCheck::Next() {
    // A slice is 1 << 16 = 65,536 characters, so a text of 200,000 characters with no unknown word
    // pauses three times and ends in the fourth step, counting the one taken before the dialog
    // opened.
    switch (FWalk.Step(SpellWalkSlice)) {
    case TWalkStep::Found:
        SetChecking(false);
        ShowWord();
        break;
    case TWalkStep::End:
        accept();
        break;
    case TWalkStep::Paused:
        // The rest of a long text a slice at a time, the window answering between them;
        // Cancel meanwhile ends the walk.
        SetChecking(true);
        // A zero timer fires after the events already waiting, so painting and a click on Cancel
        // get their turn. Cancel hides the dialog, and the isVisible() test then stops the chain;
        // with the dialog as context object, the call is dropped if the dialog is gone.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                Next();
        });
        break;
    }
}

void TfmSpellCheck::ShowWord() {
    edNotFound->setText(FWalk.Word());
    const QStringList suggestions = FWalk.Suggestions();
    lbSuggestions->clear();
    lbSuggestions->addItems(suggestions);
    // Without a suggestion the word itself is offered, as a starting point for correcting it by
    // hand.
    edChangeTo->setText(suggestions.isEmpty() ? FWalk.Word() : suggestions.first());
    if (!suggestions.isEmpty())
        lbSuggestions->setCurrentRow(0);
    // Scrolling comes first because it moves the word on the screen, and KeepClearOfWord measures
    // where the word lies now.
    FParser.CenterSelection();
    KeepClearOfWord();
    // With the whole text selected, typing replaces the suggestion and Enter accepts it.
    edChangeTo->setFocus();
    edChangeTo->selectAll();
}

void TfmSpellCheck::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The first word may have been shown from the constructor, when the dialog was not visible and
    // KeepClearOfWord returned at once, so the placing is done here.
    KeepClearOfWord();
}

void TfmSpellCheck::KeepClearOfWord() {
    if (!isVisible())
        return;
    QRect word;
    FParser.GetSelectionScreenPosition(word);
    // The frame includes the title bar, which could cover the word as well.
    QRect frame = frameGeometry();
    if (word.isEmpty() || !frame.intersects(word))
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Below the word when there is room there, else above it.
    frame.moveTop(word.bottom() + 8);
    if (area.isValid() && frame.bottom() > area.bottom())
        frame.moveBottom(word.top() - 8);
    move(frame.topLeft());
}

// ---- the command -------------------------------------------------------------------------------

void CheckEditorSpelling(TCustomEasyEdit& Edit) {
    TSpellChecker& spell = ProgramSpellChecker();
    if (!spell.IsOpen()) {
        AskUser(AppTitle,
                QStringLiteral("No spelling dictionary is installed for \"%1\". Install a hunspell "
                               "dictionary and choose its language in Preferences > Spelling.")
                    .arg(AppSettings.SpellLanguage),
                QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    TEasyAddictParser parser;
    parser.Initialize(&Edit);
    // A stream selection is checked alone; otherwise the whole document.
    if (Edit.SelType() == slStream && Edit.SelAvail()) {
        // The rectangle is read as two points, not as a box: left and top are the column and line
        // of the start, right and bottom those of the end.
        const QRect r = Edit.SelRect();
        parser.SetPosition(r.left(), r.top(), TControlParser::ptCurrent);
        parser.SetPosition(r.right(), r.bottom(), TControlParser::ptEnd);
    }
    TSpellCheckWalk walk(parser, spell);
    // Stays true when the first slice reaches the end and no dialog opens; cancelling the dialog
    // makes it false, and the closing message is left out.
    bool completed = true;
    // A short text is walked at once; a long one goes on in the dialog, a slice at a time.
    if (walk.Step(SpellWalkSlice) != TWalkStep::End) {
        TfmSpellCheck dialog(walk, parser, Edit.window());
        dialog.SetReadOnly(Edit.ReadOnly());
        completed = ExecModal(dialog) == QDialog::Accepted;
    }
    // Done once after the dialog rather than at each Add, and also after Cancel, since words added
    // before it remain in the list.
    if (walk.WordsAdded())
        RecheckLiveSpelling();
    if (completed)
        AskUser(AppTitle, QStringLiteral("The spelling check is complete."),
                QMessageBox::Information, QMessageBox::Ok);
}

// ---- the options -------------------------------------------------------------------------------

QStringList InstalledDictionaries(const QStringList& Folders) {
    QStringList result;
    for (const QString& folder : Folders) {
        const QDir dir(folder);
        for (const QFileInfo& aff : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files)) {
            // Only the last suffix is cut off, so "en_US.aff" gives "en_US". The language is
            // listed if "en_US.dic" lies in the same folder, and once even when several folders
            // hold it.
            const QString language = aff.completeBaseName();
            if (!result.contains(language) &&
                QFileInfo(dir.filePath(language + QStringLiteral(".dic"))).isFile())
                result << language;
        }
    }
    result.sort();
    return result;
}

TfmSpellOptions::TfmSpellOptions(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmSpellOptions"));
    setWindowTitle(QStringLiteral("Spell Checker"));
    auto* layout = new QVBoxLayout(this);
    auto* language = new QLabel(QStringLiteral("&Dictionary:"), this);
    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    language->setBuddy(cbLanguage);
    const QStringList installed = InstalledDictionaries(TSpellChecker::DictionaryFolders());
    cbLanguage->addItems(installed);
    const QString current = AppSettings.SpellLanguage;
    // A language that is set but not installed still gets an entry, so that pressing OK does not
    // silently switch to another one.
    if (!current.isEmpty() && !installed.contains(current))
        cbLanguage->addItem(current);
    // An empty setting matches no entry and leaves the first installed dictionary selected, which
    // OK then stores.
    cbLanguage->setCurrentText(current);
    lbNoDictionary = new QLabel(
        QStringLiteral("No hunspell dictionary is installed: words are not checked."), this);
    lbNoDictionary->setObjectName(QStringLiteral("lbNoDictionary"));
    lbNoDictionary->setVisible(installed.isEmpty());
    auto* words = new QLabel(QStringLiteral("&Personal word list (one word per line):"), this);
    memWords = new QPlainTextEdit(this);
    memWords->setObjectName(QStringLiteral("memWords"));
    words->setBuddy(memWords);
    const QString file = ProgramSpellChecker().UserWordsFile();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        memWords->setPlainText(QString::fromUtf8(ReadRegularFile(file)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmSpellOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(language);
    layout->addWidget(cbLanguage);
    layout->addWidget(lbNoDictionary);
    layout->addWidget(words);
    layout->addWidget(memWords, 1);
    layout->addWidget(buttons);
    resize(380, 360);
}

void TfmSpellOptions::accept() {
    QStringList words;
    for (const QString& line : memWords->toPlainText().split(u'\n')) {
        // Blank lines and repeats are dropped: "foo", an empty line, " foo " and "bar" become foo
        // and bar.
        const QString word = line.trimmed();
        if (word.isEmpty() || words.contains(word))
            continue;
        // Trimming has removed the outer blanks, so any left is inside the entry, as in "ad hoc".
        // Returning here keeps the dialog open with nothing written or set yet.
        if (word.contains(QRegularExpression(QStringLiteral("\\s")))) {
            AskUser(AppTitle,
                    QStringLiteral("\"%1\" is not one word: write one word per line.").arg(word),
                    QMessageBox::Warning, QMessageBox::Ok);
            return;
        }
        words << word;
    }
    TSpellChecker& spell = ProgramSpellChecker();
    const QString file = spell.UserWordsFile();
    const QString before =
        QFileInfo(file).isFile() ? QString::fromUtf8(ReadRegularFile(file)) : QString();
    // An empty list gives an empty text, equal to what a missing file counts as, so no file is
    // created for it. Otherwise the text ends in a line break; a file lacking the last one counts
    // as changed and is rewritten.
    const QString text = words.isEmpty() ? QString() : words.join(u'\n') + u'\n';
    const bool listChanged = text != before;
    if (!file.isEmpty() && listChanged) {
        QString error;
        // The folder may not exist yet when the first word list is saved.
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!WriteFileAtomic(file, text.toUtf8(), false, error)) {
            AskUser(AppTitle,
                    QStringLiteral("The personal word list could not be written: %1").arg(error),
                    QMessageBox::Warning, QMessageBox::Ok);
            // The language has not been touched at this point, so a failed write leaves the
            // settings and the open checker as they were.
            return;
        }
    }
    const QString language = cbLanguage->currentText();
    // The checker's language and the setting are compared separately because they can differ, for
    // instance when the setting was changed without opening the checker again.
    if (listChanged || language != spell.Language() || language != AppSettings.SpellLanguage) {
        AppSettings.SpellLanguage = language;
        // Opened before the recheck, so that the highlighters ask the checker in its new state.
        spell.Open(language);
        RecheckLiveSpelling();
    }
    QDialog::accept();
}

void ConfigureSpellChecker(QWidget* Parent) {
    TfmSpellOptions dialog(Parent);
    // The result is not needed: accept() has applied the changes before the dialog closes, and
    // Cancel applies none.
    ExecModal(dialog);
}
