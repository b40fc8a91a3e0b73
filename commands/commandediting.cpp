/*
 * Gives editor commands their common steps: hooking a named action to a handler, asking for a
 * file, changing text by offset, and reading or leaving the tag at the caret. A document command
 * looks up the active window when it is triggered, so one connection serves whichever window is in
 * front. The dialog and Shift queries consult a replaceable hook before the real system. The
 * remaining helpers convert strings between file paths, attribute values and the text a page
 * shows.
 */
#include "commands/commandediting.h"

#include "commands/dataactions.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocumentFragment>

std::function<bool()> OnCommandShiftHeld;

TChildForm* ActiveDocumentForm() {
    // The manager itself may be null, which counts as having no active window.
    return ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
}

void ConnectDocumentCommand(TDataActions& Actions, QObject* Context, const char* Name,
                            std::function<void(TChildForm&)> Run, QStringList& Connected) {
    // Run is moved into the handler, which keeps it for later triggers.
    Actions.ConnectCommand(
        QLatin1String(Name), Context,
        [Run = std::move(Run)] {
            if (TChildForm* f = ActiveDocumentForm())
                Run(*f);
        },
        &Connected);
}

void ConnectW3ValidatorCommand(TDataActions& Actions, TLarkwell& Window, const char* Name,
                               std::function<void(QString& TempFile)> Show,
                               QStringList& Connected) {
    TLarkwell* window = &Window;
    Actions.ConnectCommand(
        QLatin1String(Name), &Window,
        [window, Show = std::move(Show)] {
            // Show reports its file through this variable; left empty, nothing is queued for
            // deletion.
            QString temp;
            Show(temp);
            if (!temp.isEmpty())
                window->TempFilesToDelete << temp;
        },
        &Connected);
}

void RememberAssetsFolder(const QString& File) {
    // The slash is added because absolutePath() ends without one: "/site/img/a.png" gives
    // "/site/img/".
    const QString folder = QFileInfo(File).absolutePath() + u'/';
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetAssetsBrowseDir(folder);
    else
        TLarkwell::AssetsBrowseDir = folder;
}

bool CommandShiftHeld() {
    if (OnCommandShiftHeld)
        return OnCommandShiftHeld();
    // This asks for the keys' state now, whereas keyboardModifiers() would give the state as of
    // the last event received.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

TCommandFileDialogs& CommandFileDialogs() {
    // One shared object, created on the first call, so a hook set through the returned reference
    // holds for later dialogs.
    static TCommandFileDialogs dialogs;
    return dialogs;
}

namespace {

QString QtFilter(const QString& Filter) {
    QStringList items;
    FillFileTypeItems(items, Filter);
    // Qt's file dialogs expect ";;" between filters.
    return items.join(QStringLiteral(";;"));
}

} // namespace

QString AskOpenFileName(const QString& Title, const QString& Filter, const QString& Folder) {
    // The hook gets the filter in the program's own form, before QtFilter converts it.
    if (CommandFileDialogs().OnOpenFile)
        return CommandFileDialogs().OnOpenFile(Title, Filter, Folder);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), Title, Folder,
                                        QtFilter(Filter));
}

QString AskSaveFileName(const QString& Title, const QString& Filter, const QString& Folder,
                        const QString& DefaultExt) {
    if (CommandFileDialogs().OnSaveFile)
        return CommandFileDialogs().OnSaveFile(Title, Filter, Folder, DefaultExt);
    QFileDialog dialog(QApplication::activeWindow(), Title, Folder, QtFilter(Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds this suffix when the name typed has no extension.
    dialog.setDefaultSuffix(DefaultExt.toLower());
    // The dialog asks before a file is overwritten (its default).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

int EditorLength(const QString& Text) {
    // A CR LF pair already has its two characters, so only a lone LF or lone CR adds one.
    // "a\nb\r\nc" has 6 characters and yields 7.
    int n = int(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i] == u'\n' && (i == 0 || Text[i - 1] != u'\r'))
            ++n;
        else if (Text[i] == u'\r' && (i + 1 == Text.size() || Text[i + 1] != u'\n'))
            ++n;
    return n;
}

void ReplaceEditorRange(TCustomEasyEdit& Edit, int Start, int Length, const QString& Text) {
    // The caret goes there first: a selection set by offsets leaves it where it was.
    Edit.SetSelStart(Start);
    if (Length > 0)
        Edit.SetSelLength(Length);
    // With no text and no length there is nothing to remove, and the editor's content is left
    // alone.
    if (Text.isEmpty()) {
        if (Length > 0)
            Edit.ClearSelection();
    } else {
        Edit.SetSelText(Text);
    }
    // The size in editor offsets is needed here: "a\nb" put in at 10 ends at 14, while its 3
    // characters would give 13.
    Edit.SetSelStart(Start + EditorLength(Text));
}

void ReplaceWholeEditorText(TCustomEasyEdit& Edit, const QString& Text) {
    const TEasyBlockSelMode mode = Edit.BlockSelMode();
    Edit.SetBlockSelMode(bsBoth);
    const auto restore = qScopeGuard([&Edit, mode] { Edit.SetBlockSelMode(mode); });
    Edit.EditSource()->ClearAllBookmarks();
    // Replacing one selection that spans the text makes this a single edit.
    Edit.SelectAll();
    Edit.SetSelText(Text);
}

bool ReadCaretTag(TChildForm& Form, TTagData& Tag, QStringList& Params,
                  const QString& SearchParam) {
    Params.clear();
    Tag = TTagData();
    const QString& text = Form.CrLfText();
    // The caret's offset is capped at the text's length before the search.
    const int start = GetTagStartAt(text, std::min<int>(Form.Editor()->SelStart(), text.size()));
    if (start <= 0)
        return false;
    Tag.TagStart = start;
    Tag.SearchParam = SearchParam;
    Tag.Params = &Params;
    const bool closed = ParseTagData(text, Tag);
    // Tag must not keep a pointer to the caller's list, which may go away before it. The
    // attributes stay in Params, and they are not cleared when the result is false.
    Tag.Params = nullptr;
    return closed && !Tag.TagName.isEmpty();
}

QString AttributeLines(const QStringList& Params) {
    QString lines;
    for (const QString& p : Params)
        lines += p + QStringLiteral("\r\n");
    return lines;
}

QString AttributeValue(const QStringList& Params, const QString& Name) {
    for (const QString& line : Params) {
        // The first "=" splits the line, so "href=a?b=c" gives "a?b=c". An attribute without "="
        // is passed over and looks the same as an absent one.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).toLower() == Name)
            return line.mid(eq + 1);
    }
    return QString();
}

QString LinkAddressOfPath(const QString& Path) {
    QString out;
    out.reserve(Path.size());
    for (const QChar c : Path) {
        switch (c.unicode()) {
        // The percent sign has to be escaped too, or a file really named "a%20b" would be read as
        // "a b". "a b#1.css" becomes "a%20b%231.css".
        case u'%':
        case u' ':
        case u'"':
        case u'#':
        case u'?':
        case u'<':
        case u'>':
            out += u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString AttributeText(const QString& Text) {
    // Single quotes are not escaped by this call, so the result does not suit a value in single
    // quotes.
    return Text.toHtmlEscaped();
}

bool CaretOutOfTag(TCustomEasyEdit& Edit) {
    const QString text = Edit.Lines().Text();
    const int caret = Edit.SelStart();
    TTagData tag;
    // TagStart is 1-based and the caret 0-based: for "<b>" at the start of the text TagStart is 1,
    // so caret 0 is before the tag and caret 1 is inside.
    tag.TagStart = GetTagStartAt(text, caret);
    // The caret just before the "<" stands outside the tag.
    if (tag.TagStart <= 0 || caret < tag.TagStart)
        return false;
    if (!ParseTagDataEx(text, true, tag) || tag.TagEnd <= 0 || caret >= tag.TagEnd)
        return false;
    // As an offset, the 1-based position of ">" is the place just after it: in "<b>" that is 3.
    Edit.SetSelStart(tag.TagEnd);
    Edit.SetSelLength(0);
    return true;
}

QString PageText(const QString& Written) {
    // The digit limits keep each number well within a uint, so the conversion below cannot
    // overflow.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    if (!Written.contains(u'&'))
        return Written;
    QString out;
    // Marks the end of the last reference handled. Decoded text is not scanned again, so
    // "&amp;lt;" becomes "&lt;" and not "<".
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(Written);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += Written.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        QString text;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and numbers above 0x10FFFF are no characters; text then stays empty
            // and the reference is kept as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                text = QString::fromUcs4(&c, 1);
            }
        } else if (name == u"amp") {
            text = QStringLiteral("&");
        } else if (name == u"lt") {
            text = QStringLiteral("<");
        } else if (name == u"gt") {
            text = QStringLiteral(">");
        } else if (name == u"quot") {
            text = QStringLiteral("\"");
        } else if (name == u"apos") {
            text = QStringLiteral("'");
        } else if (name == u"nbsp") {
            // Handled here because the branch below rejects a blank result, and trimmed() counts
            // this character as blank.
            text = QChar(0xA0);
        } else {
            // The other named references of HTML, as the rich text reader knows them.
            const QString decoded = QTextDocumentFragment::fromHtml(m.captured()).toPlainText();
            // Two units allow for a character stored as a surrogate pair. A longer, unchanged or
            // blank result counts as not decoded.
            if (decoded.size() <= 2 && decoded != m.captured() && !decoded.trimmed().isEmpty())
                text = decoded;
        }
        out += text.isEmpty() ? m.captured() : text;
    }
    out += Written.mid(from);
    return out;
}
