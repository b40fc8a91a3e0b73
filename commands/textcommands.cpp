/*
 * Runs the editing commands on the document form each is handed and ties them to their actions by
 * name. Commands that depend on the language at the caret first have the form work out its code
 * data, then branch on the language number: 1 leads to the HTML help, 3 to CSS, 4 to JavaScript
 * and 6 to PHP. Links are resolved from the document's own place before the current project's
 * folders are tried. The case rules and link lookups at the end use no form, so the commands above
 * and other callers can share them.
 */
#include "commands/textcommands.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/viewcommands.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "language/editortext.h"
#include "language/phpcontext.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "shell/filetypes.h"
#include "shell/helplookups.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QUrl>

namespace {

// ---- Case ---------------------------------------------------------------------------------------

// The selection of Edit replaced by Convert's result; a column selection stays the same
// rectangle, the change one undo step.
void ConvertSelectedText(TCustomEasyEdit& Edit,
                         const std::function<QString(const QString&)>& Convert, bool ColumnsToo) {
    // Convert is not called without a selection, so it need not cope with that case.
    if (!Edit.SelAvail())
        return;
    const QString selected = Edit.SelText();
    const QString converted = Convert(selected);
    if (Edit.SelType() != slBlock) {
        // An unchanged result is not written back, so the command leaves the text alone when there
        // is nothing to convert.
        if (converted != selected)
            Edit.SetSelText(converted);
        return;
    }
    // With ColumnsToo false a column selection is left exactly as it is; the capitalise command
    // asks for that.
    if (!ColumnsToo || converted == selected)
        return;
    // Rectangle and caret are read before the deletion, because the edit moves the caret and ends
    // the selection.
    const QRect rect = Edit.SelRect();
    const QPoint caret = Edit.CurrentPosition();
    // The rectangle comes back after the step: its end puts the caret back without a
    // selection.
    const auto restore = [&] {
        Edit.SetCurrentPosition(caret);
        Edit.SetSelection(rect, slBlock);
    };
    try {
        InOneUndoStep(*Edit.EditSource(), [&] {
            Edit.DeleteBlock();
            // A rectangle may have its left and right swapped, so the smaller one is the column to
            // paste at: left 9 and right 4 give column 4.
            Edit.SetCurrentPosition(QPoint(std::min(rect.left(), rect.right()), rect.top()));
            // Each piece between CR LF pairs becomes one row of the block. Convert must therefore
            // keep those pairs, or rows would land on the wrong lines.
            Edit.PasteStrings(converted.split(QStringLiteral("\r\n")), slBlock);
        });
    } catch (...) {
        // A failure inside the step still brings caret and rectangle back before the exception
        // goes on to the caller.
        restore();
        throw;
    }
    restore();
}

// ---- Comments -----------------------------------------------------------------------------------

bool IsHashCommentType(int DocType) {
    return DocType == dtPerl || DocType == dtPython || DocType == dtApache;
}

// The "#" languages comment with "#" whatever the code at the caret, also where no highlighter
// gives one.
void LineComment(TChildForm& Form) {
    if (IsHashCommentType(Form.DocType)) {
        ToggleLineComment(*Form.Editor(), QStringLiteral("#"));
        return;
    }
    // This call refreshes CodeDataCache for the caret; reading the cache before it would judge an
    // earlier place.
    Form.GetCodeData();
    if (!Form.CodeDataCache.Valid)
        return;
    QString prefix;
    const int codeType = Form.CodeDataCache.LanguageType;
    // Languages not listed here, such as 1 and 3, have no line comment: the prefix stays empty and
    // the text is not touched.
    if (codeType == 8)
        prefix = QStringLiteral("#");
    else if (codeType == 4 || codeType == 6 || codeType == 10)
        prefix = QStringLiteral("//");
    if (!prefix.isEmpty())
        ToggleLineComment(*Form.Editor(), prefix);
}

// Picks the comment form by the language at the caret. The token name before the caret tells
// whether it already stands in a comment, and that flag goes to the toggle function.
void BlockComment(TChildForm& Form) {
    Form.GetCodeData();
    TCustomEasyEdit& e = *Form.Editor();
    if (!Form.CodeDataCache.Valid) {
        // Without code data the document type is all there is to go by; types other than the "#"
        // ones are left unchanged.
        if (IsHashCommentType(Form.DocType))
            ToggleLineComment(e, QStringLiteral("#"));
        return;
    }
    const int codeType = Form.CodeDataCache.LanguageType;
    const QString& before = Form.CodeDataCache.TokenPrev;
    switch (codeType) {
    case 1:
    case 2:
    case 5:
        // Several token names can mean a comment, since a highlighter names its own; one missing
        // here would make a caret inside such a comment count as outside it.
        ToggleMarkupComment(e, before == u"tcomment" || before == u"sxmlcomment");
        return;
    case 3:
    case 4:
    case 6:
    case 10:
        ToggleSlashStarComment(e, before == u"tcsscomment" || before == u"tjscomment" ||
                                      before == u"tphpcomment" || before == u"tcshcomment");
        return;
    default:
        // Unlike in LineComment, the language is looked at first and the document type only here:
        // a Python document whose caret reports language 4 gets the slash-star form.
        if (IsHashCommentType(Form.DocType) || codeType == 8)
            ToggleLineComment(e, QStringLiteral("#"));
        return;
    }
}

// ---- Find Declaration ---------------------------------------------------------------------------

void FindDeclaration(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    int position = 0;
    QString file;
    // A name beginning with "*" is not passed on as a path; the search gets an empty name instead.
    const QString fileName = Form.FName.startsWith(u'*') ? QString() : Form.FName;
    // On success position holds the place of the declaration, and file its document; an empty file
    // means this one.
    if (!FindDeclarationAt(e, pckVariables, fileName, position, file))
        return;
    const QPoint old = e.CurrentPosition();
    // The starting point is marked before another document comes to the front, so Navigate Back
    // has somewhere to return to.
    e.EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
    TChildForm* target = &Form;
    if (!file.isEmpty() && file != Form.FName) {
        // A document that is already open is brought forward, with its unsaved text, instead of
        // being opened again.
        target = FindDocumentByFileName(file);
        if (target) {
            UpdateDocumentCaption(target, 2);
            target->FormShow();
            ChildFormManager->SetActiveChild(target);
        } else {
            if (!OpenFile(file, false))
                return;
            // OpenFile tells only whether it worked, so the new form is looked up by name.
            target = FindDocumentByFileName(file);
            if (!target)
                return;
        }
    }
    TEasyEdit& to = *target->Editor();
    // The position counts the document's own line breaks.
    const QPoint point = TEditorText(to).PosToPoint(position);
    to.SetCurrentPosition(point);
    // The second mark takes the caret as the editor reports it after the move, not the computed
    // point.
    const QPoint now = to.CurrentPosition();
    to.EditSource()->PlaceNavigateBackMark(now.y(), now.x(), now, true);
    to.EnsureCaretVisible();
    to.setFocus();
}

// ---- Open Linked File ---------------------------------------------------------------------------

QString DecodedLink(const QString& Value) {
    // Links in pages are percent-encoded while file names are not: "my%20page.htm" becomes "my
    // page.htm". A plus sign stays a plus sign.
    return QUrl::fromPercentEncoding(Value.toUtf8());
}

void ShowFileNotFound(const QString& Name) {
    AskDocumentQuestion(QString(FileNotFound).replace(QLatin1String("%s"), Name),
                        QMessageBox::Information, QMessageBox::Ok);
}

// A target that is neither a web address nor an image goes to the desktop only when the user
// agrees: a page's link must not start a program.
void OpenWithDesktop(const QUrl& Url, const QString& Shown, bool Ask) {
    // Any answer other than Yes, closing the box included, leaves the link unopened.
    if (Ask && AskDocumentQuestion(LinkTargetQuestion(Shown), QMessageBox::Question,
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    OpenDesktopUrl(Url);
}

bool IsImageFile(const QString& Path) {
    // The type is judged by the file's bytes, not its extension, so a text file named photo.png is
    // not an image.
    return QMimeDatabase()
        .mimeTypeForFile(Path, QMimeDatabase::MatchContent)
        .name()
        .startsWith(QLatin1String("image/"));
}

bool CanOpenTarget(const QString& Target, bool Image) {
    return Target.contains(QLatin1String("://")) || Image || IsFtpPath(Target) ||
           QFileInfo(Target).isFile();
}

void OpenLinkedFileInTag(TChildForm& Form, const QString& TagName) {
    const bool source = TagName == u"img" || TagName == u"script";
    TTagData tag;
    QStringList params;
    // Without a value for the attribute there is no link to follow, and the command ends silently.
    if (!ReadCaretTag(Form, tag, params, source ? QStringLiteral("src") : QStringLiteral("href")) ||
        tag.SearchValueStart <= 0)
        return;
    const QString value = tag.SearchValue;
    const bool image = TagName == u"img";
    QString target, inProject;
    if (value.contains(QLatin1String("://"))) {
        target = inProject = value;
    } else {
        // Only paths are decoded; a complete address stays as written, since its escapes belong to
        // it.
        const QString link = DecodedLink(value);
        target = ResolveLinkPathEx(Form.FName, link);
        if (!CurrentProjectName().isEmpty())
            inProject = ResolveLinkInProject(link);
    }
    // The project's candidate replaces the first one only when that cannot be opened and the
    // candidate can.
    if (!CanOpenTarget(target, image) && !inProject.isEmpty() && CanOpenTarget(inProject, image))
        target = inProject;
    if (target.contains(QLatin1String("://"))) {
        const QUrl url(target);
        const QString scheme = url.scheme().toLower();
        // Web addresses open at once; any other scheme, such as file, needs the user's consent.
        OpenWithDesktop(url, target, scheme != u"http" && scheme != u"https");
        return;
    }
    if (image && !IsFtpPath(target)) {
        if (!QFileInfo(target).isFile()) {
            ShowFileNotFound(target);
            return;
        }
        // The file exists at this point, so its content can be examined; one that proves not to be
        // an image is asked about first.
        OpenWithDesktop(QUrl::fromLocalFile(target), target, !IsImageFile(target));
        return;
    }
    if (IsFtpPath(target) || QFileInfo(target).isFile()) {
        OpenFile(target, false);
        return;
    }
    ShowFileNotFound(target);
}

void OpenLinkedFileInPhp(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    const QPoint caret = e.CurrentPosition();
    const QString line = e.Lines().Get(caret.y());
    if (line.isEmpty())
        return;
    // Both values count from the start of the text, so their difference is the index within the
    // line: position 120 in a line starting at 112 gives 8.
    const int index = e.TextPointToPos(caret) - e.LineIndex(caret.y());
    const QString name = FileNameAtIndex(line, index);
    if (name.isEmpty())
        return;
    const QString link = DecodedLink(name);
    const QString relative = ResolveLinkPathEx(Form.FName, link);
    if (!relative.isEmpty() && QFileInfo(relative).isFile()) {
        OpenFile(relative, false);
        return;
    }
    // The result is either empty or an existing file, so it needs no further check.
    const QString inProject = ResolveLinkInProject(link);
    if (!inProject.isEmpty()) {
        OpenFile(inProject, false);
        return;
    }
    // The message shows the path tried beside the document, or the bare link when that did not
    // resolve.
    ShowFileNotFound(relative.isEmpty() ? link : relative);
}

void OpenLinkedFile(TChildForm& Form) {
    QString word;
    const int codeType = Form.GetCodeData(word, false);
    // Lower case lets tags written as IMG or A match too.
    const QString tag = word.toLower();
    if (codeType == 1 && (tag == u"img" || tag == u"script" || tag == u"a" || tag == u"link"))
        OpenLinkedFileInTag(Form, tag);
    else if (codeType == 6)
        OpenLinkedFileInPhp(Form);
}

// ---- Update IMG Size ----------------------------------------------------------------------------

void UpdateImageSize(TChildForm& Form) {
    QString word;
    if (Form.GetCodeData(word, false) != 1 || word.toLower() != u"img")
        return;
    TTagData tag;
    QStringList params;
    if (!ReadCaretTag(Form, tag, params, QStringLiteral("src")) || tag.SearchValueStart <= 0)
        return;
    const QString value = DecodedLink(tag.SearchValue);
    QString file;
    TCodeIndexProject project;
    // A path from the site's root is joined to the project's root folder: "/site/" and
    // "/img/a.png" give "/site/img/a.png". Without a project or root folder it is resolved like
    // any other link.
    if ((value.startsWith(u'/') || value.startsWith(u'\\')) && GetCurrentProject(project) &&
        !project.RootFolder.isEmpty())
        file = ExcludeTrailingSlash(project.RootFolder) + QString(value).replace(u'\\', u'/');
    else
        file = ResolveLinkPathEx(Form.FName, value);
    int width = 0, height = 0;
    // All checks come before the first attribute is written, so a file that cannot be measured
    // leaves the tag unchanged.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !GetImageFileSize(file, width, height)) {
        AskDocumentQuestion(strImageCalcSize, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    TMarkupAuthoring& tools = MarkupAuthoring();
    tools.SetTagAttribute(QStringLiteral("width"), QString::number(width), 0);
    tools.SetTagAttribute(QStringLiteral("height"), QString::number(height), 0);
    // The new attributes lie behind the tag's start, so the TagStart read before the edits still
    // holds.
    Form.Editor()->SetSelStart(tag.TagStart - 1);
}

// ---- Help for the item at the caret -------------------------------------------------------------

void HelpForCurrentItem() {
    // This runs from a hook and not as a document command, so it finds the active form itself and
    // must allow for there being none.
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    QString word;
    const int codeType = form->GetCodeData(word, false);
    // A selection serves as the search word only when the code data gives none.
    if (word.isEmpty() && form->Editor()->SelAvail())
        word = form->Editor()->SelText().trimmed();
    switch (codeType) {
    case 1:
        OpenHtmlReference(word);
        break;
    case 3:
        if (form->DocType == dtSass && form->CodeDataCache.TokenPrev == u"tcssfunction")
            OpenSassReference(word);
        else
            OpenCssReference(word);
        break;
    case 4: {
        // The script's names are not part of the code data: the name the caret touches.
        if (word.isEmpty()) {
            TEasyEdit& e = *form->Editor();
            const QPoint caret = e.CurrentPosition();
            word = JavaScriptNameAt(e.Lines().Get(caret.y()),
                                    e.TextPointToPos(caret) - e.LineIndex(caret.y()));
        }
        // A script reference opens only for a name; the other languages pass the word on even when
        // it is empty.
        if (!word.isEmpty())
            OpenJavaScriptReference(word);
        break;
    }
    case 6:
        OpenPhpHelp(word);
        break;
    default:
        break;
    }
}

} // namespace

// ---- Plain rules --------------------------------------------------------------------------------

QString UpperCaseText(const QString& Text) {
    // The locale matters for some letters: under Turkish rules a small i gets a dotted capital.
    return QLocale::system().toUpper(Text);
}

QString LowerCaseText(const QString& Text) {
    return QLocale::system().toLower(Text);
}

QString CapitalizedText(const QString& Text) {
    // CapitalizeWords trims; the blanks a selection begins or ends with stay where they are.
    qsizetype from = 0;
    while (from < Text.size() && Text[from].isSpace())
        ++from;
    qsizetype to = Text.size();
    // The bound at from keeps text made only of blanks whole. In two blanks, "two words" and one
    // blank, from is 2 and to is 11, so just the nine characters between are converted.
    while (to > from && Text[to - 1].isSpace())
        --to;
    return Text.left(from) + CapitalizeWords(Text.mid(from, to - from)) + Text.mid(to);
}

QString ToggledCaseText(const QString& Text) {
    // Upper case is tested first, so text without letters, such as "123", equals its upper form
    // and comes back unchanged.
    if (Text == UpperCaseText(Text))
        return LowerCaseText(Text);
    if (Text == LowerCaseText(Text))
        return CapitalizedText(Text);
    return UpperCaseText(Text);
}

QString FileNameAtIndex(const QString& Line, int Index) {
    static const QString delimiters = QStringLiteral("\t\n\r \"'()*:<>?[]");
    const auto isDelimiter = [&Line](int I) {
        // Both ends of the line count as delimiters, which lets the loops below stop there without
        // range checks of their own.
        return I < 0 || I >= Line.size() || delimiters.contains(Line[I]);
    };
    int at = Index;
    // In include("a.php") with the caret behind the name, Index 14 is the closing quote, so the
    // search starts at 13; from ends at 9 and to at 14, giving a.php.
    if (isDelimiter(at))
        at = Index - 1;
    if (isDelimiter(at))
        return QString();
    int from = at;
    while (!isDelimiter(from - 1))
        --from;
    int to = at + 1;
    while (!isDelimiter(to))
        ++to;
    return Line.mid(from, to - from).trimmed();
}

QString ResolveLinkInProject(const QString& Link) {
    TCodeIndexProject project;
    if (!GetCurrentProject(project))
        return QString();
    QStringList folders;
    if (!project.RootFolder.isEmpty())
        folders << project.RootFolder;
    // The library folders follow the root, so a file found under the root wins over one of the
    // same name in a library.
    folders += project.LibraryPaths;
    for (const QString& folder : std::as_const(folders)) {
        const QString path = ResolveLinkPathEx(IncludeTrailingSlash(folder), Link);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString LinkTargetQuestion(const QString& Target) {
    return QStringLiteral("The link leads to\r\n%1\r\nwhich is not a web address or an image. "
                          "Opening it may start a program.\r\n\r\nOpen it anyway?")
        .arg(Target);
}

// ---- The commands -------------------------------------------------------------------------------

QStringList ConnectTextCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        ConnectDocumentCommand(Actions, &Window, Name, std::move(Run), connected);
    };
    connect("ActUpperCaseText",
            [](TChildForm& F) { ConvertSelectedText(*F.Editor(), UpperCaseText, true); });
    connect("ActLowerCaseText",
            [](TChildForm& F) { ConvertSelectedText(*F.Editor(), LowerCaseText, true); });
    connect("ActCapitalize",
            [](TChildForm& F) { ConvertSelectedText(*F.Editor(), CapitalizedText, false); });
    connect("ActToggleCase",
            [](TChildForm& F) { ConvertSelectedText(*F.Editor(), ToggledCaseText, true); });
    connect("ActLineComment", LineComment);
    connect("ActBlockComment", BlockComment);
    connect("ActBraceSelectText", [](TChildForm& F) { SelectBracketContents(*F.Editor()); });
    connect("ActBraceLeft", [](TChildForm& F) { GotoMatchingBracket(*F.Editor(), false); });
    connect("ActBraceRight", [](TChildForm& F) { GotoMatchingBracket(*F.Editor(), true); });
    connect("ActSmartPaste", [](TChildForm& F) {
        // With no selection the word at the caret is marked first, so that the paste replaces it.
        if (!F.Editor()->SelAvail())
            F.Editor()->MarkWord();
        PasteToActiveEditor();
    });
    // The hint is requested with the character that opens a parameter list, without typing it into
    // the text.
    connect("ActShowFunctionHint", [](TChildForm& F) { F.Editor()->ExecAutoCompleteNow(u'('); });
    connect("ActFindDeclaration", FindDeclaration);
    connect("ActOpenLinkedFile", OpenLinkedFile);
    connect("ActUpdateImageSize", UpdateImageSize);
    // The help is set as a hook, so it does not appear among the returned names.
    ViewCommandHooks().OnHelpForCurrentItem = HelpForCurrentItem;
    return connected;
}
