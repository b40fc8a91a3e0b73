/*
 * Gives agent code its workspace root, path and URL conversions, language ids, the edit note and
 * the replaceable review dialog. Relative paths are joined to a root that is worked out anew on
 * each call, so the same text can name another file once the project or active document changes.
 * Reviews go through the hook in AgentToolHooks, which starts as DefaultAgentReview and hands back
 * the preview's outcome.
 */
#include "agents/agenttools.h"

#include "assistant/aicodepreview.h"
#include "assistant/aifiletools.h"
#include "assistant/aiidetools.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "terminal/agentlog.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// The header repeats the number so that it need not include the dialog's header. If the dialog's
// value changes, the build stops here instead of an agent's close being read as another button.
static_assert(AgentReviewClosedWithNo == TfmAICodePreview::mrDeny,
              "a review closed by the agent ends as the preview's Deny");

namespace {

// A folder without its trailing "/" (the root itself keeps it).
QString WithoutTrailingSlash(QString Folder) {
    while (Folder.size() > 1 && Folder.endsWith(u'/'))
        Folder.chop(1);
    return Folder;
}

QString HomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    return WithoutTrailingSlash(home.isEmpty() ? QDir::homePath() : home);
}

} // namespace

// The project root is returned without a check that it exists, while a document's folder must
// still be there or the home folder is used.
QString AgentWorkspaceRoot() {
    // The hook may be unset or may return blank text; both fall through to the active document.
    if (const auto& projectRoot = IdeToolsHooks().ProjectRoot) {
        const QString root = projectRoot();
        if (!root.trimmed().isEmpty())
            return WithoutTrailingSlash(root);
    }
    QString folder;
    if (TChildForm* active = ChildFormManager->ActiveChild()) {
        const QString& name = active->FName;
        // Only a full local path has a usable folder: unsaved names start with "*", and remote
        // names are no local folders.
        if (!name.isEmpty() && !name.startsWith(u'*') && !IsRemoteDocumentName(name) &&
            name.startsWith(u'/'))
            folder = QFileInfo(name).absolutePath();
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return HomeFolder();
    return WithoutTrailingSlash(folder);
}

// Unlike ResolveSessionPath it neither throws nor compares the result with the root, so a full
// path elsewhere is returned too.
QString ResolveAgentPath(const QString& Text) {
    QString path = Text.trimmed();
    if (path.isEmpty())
        return QString();
    if (!path.startsWith(u'/'))
        path = AgentWorkspaceRoot() + u'/' + path;
    return NormalizeLocalPath(path);
}

QString FileUrl(const QString& Path) {
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(Path, "/"));
}

QString FileUrlToPath(const QString& Uri) {
    QString rest = Uri;
    if (rest.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        rest = rest.mid(7);
    // Converted to UTF-8 first, so letters sent unencoded survive next to encoded ones.
    return QUrl::fromPercentEncoding(rest.toUtf8());
}

// Template types answer with a related language: Smarty and Twig files give "php", ERuby files
// "ruby".
QString LanguageIdForFile(const QString& FileName) {
    switch (GetDocTypeForFile(FileName)) {
    case dtHTML:
    case dtWML:
        return QStringLiteral("html");
    case dtXML:
    case dtSVG:
        return QStringLiteral("xml");
    case dtCSS:
        return QStringLiteral("css");
    case dtSass:
        return QStringLiteral("scss");
    case dtLess:
        return QStringLiteral("less");
    case dtJavaScript:
        return QStringLiteral("javascript");
    case dtPerl:
        return QStringLiteral("perl");
    case dtPHP:
    case dtSmarty:
    case dtTwig:
        return QStringLiteral("php");
    case dtASP:
    case dtASPX:
        return QStringLiteral("asp");
    case dtSQL:
        return QStringLiteral("sql");
    case dtRuby:
    case dtERuby:
        return QStringLiteral("ruby");
    case dtPython:
        return QStringLiteral("python");
    case dtMarkdown:
        return QStringLiteral("markdown");
    default:
        return QStringLiteral("plaintext");
    }
}

QString AgentEditNoteFileName() {
    const QString folder = UserDataFolder();
    // No separator is added, so UserDataFolder has to end with one. An empty result means there is
    // no place for the note.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("claudecode_editnote.txt");
}

// A failure is only logged, so the caller is not told. The note itself is logged in either case.
void WriteAgentEditNote(const QString& Note) {
    const QString file = AgentEditNoteFileName();
    QString error;
    if (file.isEmpty()) {
        error = QStringLiteral("no user data folder");
    } else {
        QDir().mkpath(QFileInfo(file).path());
        // The note may quote what the user wrote: it is theirs alone.
        WriteFileAtomic(file, Note.toUtf8(), true, error);
    }
    if (!error.isEmpty())
        WriteAgentLog(QStringLiteral("write failed: ") + file + QStringLiteral(": ") + error);
    WriteAgentLog(QStringLiteral("edit note: ") + Note);
}

// Returns only after the review has an outcome, which is why the lambda may hold OnShown by
// reference. The preview's flag has the opposite sense of AllowDenyWithMessage, hence the
// negation.
TAgentReviewResult DefaultAgentReview(const TAgentReview& Review,
                                      std::function<void(QDialog*)> OnShown) {
    const TPreviewFileResult outcome =
        PreviewFileChange(Review.FileName, Review.BaseText, Review.ProposedText, Review.IsNewFile,
                          !Review.AllowDenyWithMessage, [&OnShown](TfmAICodePreview* Dialog) {
                              // An empty std::function throws when called, and callers may pass
                              // none.
                              if (OnShown)
                                  OnShown(Dialog);
                          });
    TAgentReviewResult result;
    result.Result = outcome.Outcome;
    result.FinalText = outcome.FinalText;
    result.Message = outcome.Message;
    return result;
}

TAgentToolHooks& AgentToolHooks() {
    // Built on first use and returned by reference, so a hook put in by one caller is used by all
    // later ones.
    static TAgentToolHooks hooks = [] {
        TAgentToolHooks h;
        h.Review = DefaultAgentReview;
        return h;
    }();
    return hooks;
}

// With the proposal "a\nb", the final text "a \r\nb" first becomes "a \nb", then differs only by a
// blank at a line end, so "a\nb" is returned. Any other edit by the user is kept.
QString AcceptedReviewText(const QString& FinalText, const QString& Proposed) {
    QString text = FinalText;
    if (Proposed.contains(u'\n') && !Proposed.contains(QLatin1String("\r\n")))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text != Proposed && TextsEqualIgnoringTrailingSpaces(text, Proposed))
        text = Proposed;
    return text;
}
