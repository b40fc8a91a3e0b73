#include "assistant/aitoolpaths.h"

#include "documents/documentservice.h"
#include "foundation/proclib.h"
#include "search/projectfolder.h"

#include <QDir>
#include <QFileInfo>

std::function<bool(const QString& FullPath)> OnToolPathOpenInProgram;
QStringList AIToolAllowedPaths;

namespace {

// The conversation in progress and the base folder fixed for it (empty: none was there yet).
bool ConversationStarted = false;
QString ConversationBase;

// The real location of a path: symbolic links and "." and ".." resolved. For a path that does
// not exist yet, the real location of its nearest existing folder with the rest appended.
QString RealLocation(const QString& Path) {
    QString existing = QDir::cleanPath(Path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return QDir::cleanPath(Path);
        rest = existing.mid(slash) + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return QDir::cleanPath(Path);
    return QDir::cleanPath(real + rest);
}

bool Inside(const QString& Real, const QString& Folder) {
    if (Folder.isEmpty())
        return false;
    if (Real == Folder)
        return true;
    return Real.startsWith(Folder.endsWith(u'/') ? Folder : Folder + u'/');
}

} // namespace

bool IsAbsolutePath(const QString& Path) {
    return QString(Path).replace(u'\\', u'/').startsWith(u'/');
}

QString ResolveToolPath(const QString& Path, const QString& Base) {
    QString text = QString(Path).replace(u'\\', u'/').trimmed();
    while (text.startsWith(QLatin1String("./")))
        text.remove(0, 2);
    if (text.isEmpty() || text == QLatin1String("."))
        return Base;
    // "~" is the home folder, as the model means it; the containment rule then judges it.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    if (IsAbsolutePath(text)) {
        // A project-relative name written with a leading "/" ("/src/a.php"): taken below the
        // base folder when it exists there and not as it stands.
        if (!Base.isEmpty() && !QFileInfo::exists(text) && QFileInfo::exists(Base + text.mid(1)))
            return Base + text.mid(1);
        return text;
    }
    return Base.isEmpty() ? QString() : Base + text;
}

QString ResolveToolFolder(const QString& Path, const QString& Base) {
    QString result = ResolveToolPath(Path, Base);
    if (!result.isEmpty() && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString ToolPathRefusal(const QString& FullPath, const QString& Base) {
    const QString real = RealLocation(FullPath);
    if (!Base.isEmpty() && Inside(real, RealLocation(Base)))
        return {};
    if (OnToolPathOpenInProgram && OnToolPathOpenInProgram(QDir::cleanPath(FullPath)))
        return {};
    for (const QString& allowed : AIToolAllowedPaths)
        if (Inside(real, RealLocation(allowed)))
            return {};
    return QStringLiteral("Access denied: \"%1\" lies outside the project folder.")
        .arg(QDir::cleanPath(FullPath));
}
QString CurrentToolBaseFolder() {
    TSearchProject project;
    if (LoadCurrentProject(project) && !project.RootFolder.isEmpty()) {
        const QString root = QString(project.RootFolder).replace(u'\\', u'/');
        return root.endsWith(u'/') ? root : root + u'/';
    }
    // The folder of the active document when it is a local file (not untitled, not remote).
    const QString name = GetActiveFileName();
    if (name.isEmpty() || name.startsWith(u'*') || IsFtpPath(name) || !IsAbsolutePath(name))
        return {};
    const QString folder = QFileInfo(name).absolutePath();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString GetToolBaseFolder() {
    if (!ConversationStarted)
        return CurrentToolBaseFolder();
    if (ConversationBase.isEmpty())
        ConversationBase = CurrentToolBaseFolder();
    return ConversationBase;
}

void StartConversationToolBase() {
    ConversationStarted = true;
    ConversationBase = CurrentToolBaseFolder();
}

void RestoreConversationToolBase(const QString& Folder) {
    ConversationStarted = true;
    ConversationBase = Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

void EndConversationToolBase() {
    ConversationStarted = false;
    ConversationBase.clear();
}

QString ConversationToolBase() {
    return ConversationStarted ? ConversationBase : QString();
}
