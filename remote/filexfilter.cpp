#include "remote/filexfilter.h"

#include "foundation/proclib.h"

#include <QFileInfo>

namespace {

QString NameOf(const QString& Path) {
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

} // namespace

TFilexFilter::TPattern TFilexFilter::MakePattern(const QString& Full) {
    TPattern p;
    const qsizetype slash = Full.lastIndexOf(u'/');
    p.Folder = Full.left(slash + 1);
    p.Masks = PrepareMasks(Full.mid(slash + 1));
    return p;
}

// The entry lies below the pattern's folder (whole components: the folder ends with "/") and
// its name matches the pattern's masks.
bool TFilexFilter::MatchesPattern(const QString& Path, const QString& Name, const QString& Lower,
                                  const TPattern& P) {
    if (!P.Folder.isEmpty() && !Path.startsWith(P.Folder))
        return false;
    return MatchesPrepared(Name, Lower, P.Masks);
}

void TFilexFilter::Set(const TFilexFilterState& State) {
    FState = State;
    FRootSlash = State.Root.isEmpty() ? QString() : IncludeTrailingSlash(State.Root);
    FFileMasks = PrepareMasks(State.FileMasks);
    FExcludes.clear();
    FFolderExcludes.clear();
    const QString base = State.Base.isEmpty() ? QString() : IncludeTrailingSlash(State.Base);
    for (const QString& item : State.Excludes) {
        const QString text = BackslashToSlash(item.trimmed());
        if (text.isEmpty())
            continue;
        FExcludes.push_back(MakePattern(base + text));
        // "folder/*.*" hides the folder itself too.
        if (text.endsWith(QStringLiteral("/*.*")))
            FFolderExcludes.push_back(MakePattern(base + text.chopped(4)));
    }
}

bool TFilexFilter::Accepts(const QString& Path, bool IsFolder) const {
    if (!FRootSlash.isEmpty()) {
        if (!Path.startsWith(FRootSlash) || Path.size() == FRootSlash.size()) {
            // The root and the folders above it lead the view to it; its neighbours stay out.
            const QString path = Path.endsWith(u'/') ? Path : Path + u'/';
            return FRootSlash.startsWith(path);
        }
    }
    const QString name = NameOf(Path.endsWith(u'/') ? Path.chopped(1) : Path);
    if (IsFolder ? !FState.Folders : !FState.Files)
        return false;
    if (!FState.Hidden && name.startsWith(u'.'))
        return false;
    const QString lower = name.toLower();
    if (!IsFolder) {
        if (!FFileMasks.empty() && !MatchesPrepared(name, lower, FFileMasks))
            return false;
        for (const TPattern& p : FExcludes)
            if (MatchesPattern(Path, name, lower, p))
                return false;
        return true;
    }
    if (FState.ProjectView) {
        // The folder the pattern names, where its files are hidden; a folder of the same name
        // deeper down keeps its files, so it stays too.
        const QString parent = Path.left(Path.size() - name.size());
        for (const TPattern& p : FFolderExcludes)
            if (parent == p.Folder && MatchesPrepared(name, lower, p.Masks))
                return false;
    }
    if (FState.Tree && name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) &&
        QFileInfo(Path).isFile())
        return false;
    return true;
}
