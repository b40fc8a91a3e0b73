#include "shell/documenttext.h"

#include "editor/model/easystrings.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <exception>

#include <sys/stat.h>

namespace {

// A step of a path that stays where it is put: no separator, never "." or "..".
QString SafeStep(QString Step) {
    Step.replace(u'/', u'_');
    Step.replace(QChar(0), u'_');
    if (Step.isEmpty() || Step == u"." || Step == u"..")
        Step.prepend(u'_');
    return Step;
}

// Folder steps joined with "/", each followed by one; empty and dot steps are dropped, since
// they would put a copy elsewhere than under the folder it belongs to.
QString JoinFolderSteps(const QStringList& Steps) {
    QString result;
    for (const QString& step : Steps) {
        if (step.isEmpty() || step == u"." || step == u"..")
            continue;
        result += step;
        result += u'/';
    }
    return result;
}

} // namespace

bool LoadDocumentTextEx(const QString& FileName, QString& Text, TEncodingPtr& Encoding,
                        bool& Detected) {
    try {
        TEncodingPtr encoding;
        bool recognised = false;
        QString text = LoadTextFileEncoded(FileName, encoding, recognised, true);
        // A byte-order mark is not something the content told.
        const bool detected = recognised && encoding && encoding->GetPreamble().isEmpty();
        if (AppSettings.AnsiUtf8 && encoding && encoding->IsSingleByte())
            encoding = NoBOMUtf8Encoding();
        text += QLatin1String("\r\n");
        Text = std::move(text);
        Encoding = std::move(encoding);
        Detected = detected;
        return true;
    } catch (const std::exception& e) {
        // The name goes in by hand: a catalogue text never becomes a format string.
        QString message = OpenError;
        const qsizetype at = message.indexOf(QLatin1String("%s"));
        if (at >= 0)
            message.replace(at, 2, DisplayFileName(FileName));
        const auto* error = dynamic_cast<const EProgramError*>(&e);
        const QString reason = error ? error->Message() : QString::fromUtf8(e.what());
        if (!reason.isEmpty())
            message += QStringLiteral("\n\n") + reason;
        ShowErrorMessage(message);
        return false;
    }
}

bool LoadDocumentText(const QString& FileName, QString& Text, TEncodingPtr& Encoding) {
    bool detected = false;
    return LoadDocumentTextEx(FileName, Text, Encoding, detected);
}

bool SameDocumentText(const TEasyStrings& Lines, const QString& LoadedText) {
    // The loaded text is split by the rule the editor's buffer splits text by: every CR LF, LF
    // or CR ends a line, and a final break adds no line.
    const QStringView text(LoadedText);
    const qsizetype n = text.size();
    const int count = Lines.Count();
    int line = 0;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        if (line >= count || Lines.GetStrView(line) != text.sliced(start, i - start))
            return false;
        ++line;
        i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < n) {
        if (line >= count || Lines.GetStrView(line) != text.sliced(start))
            return false;
        ++line;
    }
    return line == count;
}

namespace {
QString RecoveryFolderName = QStringLiteral("LWRecovery/");
} // namespace

QString RecoveryFolder() {
    return StateFolder() + RecoveryFolderName;
}

void UseOwnRecoveryFolder() {
    RecoveryFolderName = QStringLiteral("LWRecovery-%1/").arg(QCoreApplication::applicationPid());
}

void CreateRecoveryFolder(const QString& Folder) {
    CreatePrivateFolder(RecoveryFolder(), Folder);
}

void CreatePrivateFolder(const QString& Root, const QString& Folder) {
    const QString root = QDir::cleanPath(Root);
    const QString folder = QDir::cleanPath(Folder);
    if (folder != root && !folder.startsWith(root + u'/'))
        return;
    // The state folder above is made private by its own maker.
    QDir().mkpath(QFileInfo(root).path());
    QString step = root;
    const QStringList below = folder.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = -1; i < below.size(); ++i) {
        if (i >= 0)
            step += u'/' + below[i];
        const QByteArray path = QFile::encodeName(step);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            // A new folder is private from its first moment: nobody can open it in between.
            if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
                return;
            if (::lstat(path.constData(), &st) != 0)
                return;
        }
        if (!S_ISDIR(st.st_mode))
            return;
        if ((st.st_mode & 07777) != 0700)
            ::chmod(path.constData(), 0700);
    }
}

QString GetBackupSubPath(const QString& Path) {
    if (IsFtpPath(Path)) {
        // "FTP::site\folder/sub|file": the site and the folders, whichever separator they use.
        QString name = Path;
        name.replace(QStringLiteral("FTP::"), QStringLiteral("ftp."), Qt::CaseInsensitive);
        name.replace(u'|', u'\\');
        name.replace(u'/', u'\\');
        const qsizetype last = name.lastIndexOf(u'\\');
        if (last < 0)
            return QString();
        return JoinFolderSteps(name.left(last).split(u'\\'));
    }
    const qsizetype last = Path.lastIndexOf(u'/');
    if (last < 0)
        return QString();
    return JoinFolderSteps(Path.left(last).split(u'/'));
}

QString GetRecoveryFileName(const QString& FileName, const QString& Caption) {
    const QString folder = RecoveryFolder();
    CreateRecoveryFolder(folder);
    if (FileName.startsWith(u'*'))
        return folder + GetBackupSubPath(FileName) + u'@' + SafeStep(Caption);
    return folder + GetBackupSubPath(FileName) + SafeStep(ExtractFileNameEx(FileName));
}
