#include "editor/model/easysettings.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easypersist.h"
#include "editor/model/easyregexpr.h"
#include "editor/model/easystrings.h"

#include <QBuffer>

#include <algorithm>
#include <climits>
#include <vector>

// ---- settings file ----------------------------------------------------------------------------

namespace {

QString& SettingsFileSlot() {
    static QString fileName;
    return fileName;
}

} // namespace

void SetEasySettingsFileName(const QString& FileName) {
    SettingsFileSlot() = FileName;
}

QString EasySettingsFileName() {
    return SettingsFileSlot();
}

// ---- TEasySettings ----------------------------------------------------------------------------

TEasySettings::TEasySettings(QObject* Parent) : QObject(Parent) {}

TEasySettings::~TEasySettings() = default;

void TEasySettings::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        Apply();
}

bool TEasySettings::Load() {
    // Apply must run once at the end whatever happens while reading.
    struct TBatch {
        TEasySettings* S;
        explicit TBatch(TEasySettings* Settings) : S(Settings) { S->BeginUpdate(); }
        ~TBatch() { S->EndUpdate(); }
    } batch(this);
    const QString fileName = EasySettingsFileName();
    if (fileName.isEmpty())
        return false;
    return LoadSettingsFromIni(this, fileName, GetKey());
}

bool TEasySettings::Save() {
    const QString fileName = EasySettingsFileName();
    if (fileName.isEmpty())
        return false;
    return SaveSettingsToIni(this, fileName, GetKey());
}

QString TEasySettings::GetKey() const {
    return QString::fromLatin1(metaObject()->className()).mid(1);
}

void TEasySettings::Assign(const TEasySettings& Source) {
    throw EEasyError(QStringLiteral("Cannot assign a %1 to a %2")
                         .arg(QString::fromLatin1(Source.metaObject()->className()),
                              QString::fromLatin1(metaObject()->className())));
}

// ---- global settings registry -----------------------------------------------------------------

namespace {

struct TGlobalSettingsEntry {
    TEasySettingsValidTest IsValid;
    TEasySettingsFactory Create;
    std::unique_ptr<TEasySettings> Instance;
};

std::vector<TGlobalSettingsEntry>& GlobalSettings() {
    static std::vector<TGlobalSettingsEntry> list;
    return list;
}

} // namespace

void RegisterGlobalSettings(TEasySettingsValidTest IsValidSettings, TEasySettingsFactory Create) {
    if (!IsValidSettings || !Create)
        return;
    GlobalSettings().push_back({std::move(IsValidSettings), std::move(Create), nullptr});
}

TEasySettings* FindGlobalSettings(QObject* Component) {
    for (TGlobalSettingsEntry& entry : GlobalSettings()) {
        if (!entry.IsValid(Component))
            continue;
        if (!entry.Instance)
            entry.Instance = entry.Create();
        return entry.Instance.get();
    }
    return nullptr;
}

void FreeGlobalSettings() {
    GlobalSettings().clear();
}

// ---- TEasySearchSettings ----------------------------------------------------------------------

TEasySearchSettings::TEasySearchSettings(QObject* Parent) : TEasySettings(Parent) {
    Init();
}

QString TEasySearchSettings::GetKey() const {
    return QStringLiteral("SearchSettings");
}

void TEasySearchSettings::Init() {
    FOrigin = sgEntireScope;
    FPromptOnReplace = true;
    FShowNotFound = true;
    FTarget = stDirectories;
}

void TEasySearchSettings::Assign(const TEasySettings& Source) {
    const auto* src = qobject_cast<const TEasySearchSettings*>(&Source);
    if (!src) {
        TEasySettings::Assign(Source);
        return;
    }
    if (src == this)
        return;
    BeginUpdate();
    FCaseSensitive = src->FCaseSensitive;
    FWholeWordsOnly = src->FWholeWordsOnly;
    FRegularExpr = src->FRegularExpr;
    FDirection = src->FDirection;
    FScope = src->FScope;
    FOrigin = src->FOrigin;
    FPromptOnReplace = src->FPromptOnReplace;
    FTextToFind = src->FTextToFind;
    FReplaceWith = src->FReplaceWith;
    FFirstSearch = src->FFirstSearch;
    FInReplace = src->FInReplace;
    FReplaceAll = src->FReplaceAll;
    FShowNotFound = src->FShowNotFound;
    FGotoLineNumber = src->FGotoLineNumber;
    FPreserveCase = src->FPreserveCase;
    FTarget = src->FTarget;
    FFileMask = src->FFileMask;
    FIncludeSubDirs = src->FIncludeSubDirs;
    EndUpdate();
}

bool TEasySearchSettings::Search(const TEasyStrings& AStrings, QPoint& Pt,
                                 const TEasyCharSet& DelimSet, int& Len) {
    Len = 0;
    const int count = AStrings.Count();
    if (count == 0)
        return false;
    const bool forward = FDirection == srForward;
    if (FFirstSearch) {
        if (FOrigin == sgEntireScope)
            Pt = forward ? QPoint(1, 0) : QPoint(int(AStrings.Get(count - 1).size()), count - 1);
        FFirstSearch = false;
    }
    int flags = 0;
    if (FCaseSensitive)
        flags |= esfCaseSensitive;
    if (FWholeWordsOnly)
        flags |= esfWholeWords;
    if (forward)
        flags |= esfForward;
    if (!FRegularExpr)
        return SearchInStrings(FTextToFind, AStrings, flags, nullptr, Len, Pt, DelimSet,
                               &FLinesScanned);
    // An empty text finds nothing; it is no pattern error either.
    if (FTextToFind.isEmpty())
        return false;
    TEasyRegExpr pattern(FTextToFind, FCaseSensitive);
    // The empty-line patterns match where the last search ended: step off that place first.
    if (pattern.EmptyLine())
        Pt.setX(std::clamp(Pt.x(), -1, INT_MAX - 2) + (forward ? 1 : -1));
    const QPoint start = Pt;
    const bool found =
        SearchInStrings(FTextToFind, AStrings, flags, &pattern, Len, Pt, DelimSet, &FLinesScanned);
    // An empty match where the search began would be found again by the next search: report
    // it one column further on, so that repeated searches advance.
    if (found && forward && Len == 0 && Pt == start) {
        if (Pt.x() > int(AStrings.Get(Pt.y()).size()) && Pt.y() + 1 < count)
            Pt = QPoint(1, Pt.y() + 1);
        else
            Pt.rx() += 1;
    }
    return found;
}

TEasySearchSettings* GetEasySearchSettings() {
    static const std::unique_ptr<TEasySearchSettings> shared =
        std::make_unique<TEasySearchSettings>();
    return shared.get();
}

// ---- search over a line buffer ----------------------------------------------------------------

// Full case mapping would turn one character into two.
QString UpperKeepLength(const QString& S) {
    QString r = S;
    QChar* p = r.data();
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t c = p[i].unicode();
        // Most text is ASCII: its letters need no table.
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z')
                p[i] = QChar(char16_t(c - 32));
        } else if (!p[i].isSurrogate()) {
            p[i] = p[i].toUpper();
        }
    }
    return r;
}

bool SearchInStrings(const QString& Text, const TEasyStrings& Strings, int Flags,
                     TEasyRegExpr* Pattern, int& Len, QPoint& Pt, const TEasyCharSet& DelimSet,
                     qint64* LinesScanned) {
    qint64 unused = 0;
    qint64& scanned = LinesScanned ? *LinesScanned : unused;
    Len = int(Text.size());
    const int count = Strings.Count();
    if (Text.isEmpty() || count == 0)
        return false;
    const bool wholeWords = Flags & esfWholeWords;
    const bool forward = Flags & esfForward;
    // A start far outside the buffer would be walked towards it line by line (for ever, from
    // the ends of the integer range): begin at the buffer's edge instead.
    Pt.setX(std::clamp(Pt.x(), -1, INT_MAX - 1));
    if (forward && Pt.y() < 0)
        Pt = QPoint(1, 0);
    else if (!forward && Pt.y() >= count)
        Pt = QPoint(int(Strings.Get(count - 1).size()), count - 1);
    const bool upper = !(Flags & esfCaseSensitive) && !Pattern;
    const QString text = upper ? UpperKeepLength(Text) : Text;

    auto lineAt = [&](int Index) {
        QString s = TrimTrailingBlanks(Strings.Get(Index));
        return upper ? UpperKeepLength(s) : s;
    };
    // One candidate on line S at or after (forward) or at or before (backward) the 1-based
    // column X: its 1-based column, 0 when there is none.
    auto findIn = [&](const QString& S, int X, int& MatchLen) -> int {
        if (Pattern) {
            int pos = X - 1;
            int len = 0;
            if (!Pattern->Find(S, forward, len, pos))
                return 0;
            MatchLen = len;
            return pos + 1;
        }
        MatchLen = int(text.size());
        return forward ? PosFrom(text, S, std::max(X, 1)) : LastPosFrom(text, S, X);
    };
    // The word round the match at the 1-based column C: its first and last column; the match
    // passes when it is exactly that word.
    auto isWholeWord = [&](const QString& S, int C, int MatchLen, int& First, int& Last) {
        const int n = int(S.size());
        First = C;
        while (First > 1 && First - 2 < n && !IsCharInSet(S[First - 2], DelimSet))
            --First;
        Last = C;
        while (Last < n && !IsCharInSet(S[Last], DelimSet))
            ++Last;
        return First == C && MatchLen == Last - First + 1;
    };
    // Finds the next candidate on line S from the column X and takes it (Pt and Len name it)
    // when it passes. Otherwise C is its column, 0 when there is none, and First and Last
    // bound the word round it, for the next try to step over.
    auto takeAt = [&](const QString& S, int X, int& C, int& First, int& Last) {
        int len = 0;
        C = findIn(S, X, len);
        if (C == 0)
            return false;
        if (wholeWords && !isWholeWord(S, C, len, First, Last))
            return false;
        Pt.setX(C);
        Len = len;
        return true;
    };

    if (forward) {
        while (Pt.y() < count) {
            ++scanned;
            const QString s = lineAt(Pt.y());
            const int n = int(s.size());
            if (n >= Pt.x() || (Pattern && n == 0 && Pt.x() == 1)) {
                int x = Pt.x();
                for (;;) {
                    int c = 0;
                    int first = 0;
                    int last = 0;
                    if (takeAt(s, x, c, first, last))
                        return true;
                    if (c == 0)
                        break;
                    x = c == last ? last + 1 : last;
                    // The pattern engine clamps a start beyond the end back onto the line;
                    // past the end there is nothing more to find anyway.
                    if (x > n)
                        break;
                }
            }
            Pt = QPoint(1, Pt.y() + 1);
        }
        return false;
    }

    while (Pt.y() >= 0) {
        ++scanned;
        const QString s = lineAt(Pt.y());
        const int n = int(s.size());
        if (Pt.x() > 0 || (Pattern && n == 0 && Pt.x() == 0)) {
            int x = std::min(Pt.x(), n);
            for (;;) {
                int c = 0;
                int first = 0;
                int last = 0;
                if (takeAt(s, x, c, first, last))
                    return true;
                if (c == 0)
                    break;
                x = first - 1;
                if (x < 1)
                    break;
            }
        }
        if (Pt.y() == 0)
            break;
        Pt = QPoint(int(Strings.Get(Pt.y() - 1).size()), Pt.y() - 1);
    }
    return false;
}
