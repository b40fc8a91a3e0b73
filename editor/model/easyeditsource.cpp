#include "editor/model/easyeditsource.h"

#include "editor/model/easyparser.h"
#include "editor/model/easysettings.h"
#include "foundation/myunicode.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>

// By default the settings object registered for documents (if any) applies itself.
std::function<void(TCustomEasyEditSource*)> TCustomEasyEditSource::GlobalSettingsHook =
    [](TCustomEasyEditSource* Doc) {
        if (TEasySettings* settings = FindGlobalSettings(Doc))
            settings->ApplySettings(Doc);
    };

namespace {

// Raises the counter of the document's own buffer writes for a scope.
struct TCounterGuard {
    explicit TCounterGuard(int& Counter) : C(Counter) { ++C; }
    ~TCounterGuard() { --C; }
    int& C;
};

} // namespace

const TEasyCharSet& TCustomEasyEditSource::DefaultDelimiters() {
    static const TEasyCharSet set = [] {
        TEasyCharSet s;
        s.set(0);
        for (int c = 2; c <= 32; ++c)
            s.set(size_t(c));
        return s;
    }();
    return set;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TCustomEasyEditSource::TCustomEasyEditSource(QObject* AOwner)
    : QObject(AOwner), FStrings(std::make_unique<TEasyStrings>()),
      FUndoList(std::make_unique<TEasyUndoList>()), FRedoList(std::make_unique<TEasyUndoList>()),
      FMacroList(std::make_unique<TEasyUndoList>()) {
    FStrings->OnChange = [this](TEasyStrings* Sender) { StringsChanged(Sender); };
    FStrings->OnGet = [this](TEasyStrings* Sender, QString& S, bool ChangeTabs) {
        ExpandTabsForPaste(Sender, S, ChangeTabs);
    };
    FStrings->OnNavMarkAdded = [this](TEasyStrings*, quint32& Idx) {
        if (OnBeforeNavItemAdded)
            OnBeforeNavItemAdded(this, Idx);
    };
    FSpellTokens = QStringList{QStringLiteral("tstring"), QStringLiteral("tcomment")};
    FStringTokens = QStringList{QStringLiteral("tstring")};
    FDelimiters = DefaultDelimiters();
    FUndoList->SetMaxRecords(FMaxUndoRecords);
    FRedoList->SetMaxRecords(FMaxUndoRecords);
    UpdateTokenStyles();
    FSupportedBrackets = EasyCharSet(u"()[]{}");
}

TCustomEasyEditSource::~TCustomEasyEditSource() {
    FStrings->OnChange = nullptr;
    FStrings->OnGet = nullptr;
    FStrings->OnNavMarkAdded = nullptr;
    if (FParser)
        FParser->RemoveChangeNotifier(this);
}

// ---------------------------------------------------------------------------------------------
// Views and update brackets

void TCustomEasyEditSource::AddNotifier(TEasySourceNotifyEvent Proc, const void* View) {
    RemoveNotifier(View);
    FNotifierList.push_back({View, std::move(Proc)});
}

void TCustomEasyEditSource::RemoveNotifier(const void* View) {
    auto it = std::find_if(FNotifierList.begin(), FNotifierList.end(),
                           [&](const TNotifier& n) { return n.View == View; });
    if (it != FNotifierList.end())
        FNotifierList.erase(it);
}

void TCustomEasyEditSource::SendNotification(TEasyNotice& Notice) {
    // A view may register or unregister while it is told: walk a copy.
    const std::vector<TNotifier> views = FNotifierList;
    for (const TNotifier& n : views)
        if (n.Proc)
            n.Proc(this, Notice);
}

void TCustomEasyEditSource::SendLinesNotice(int First, int Last, int Inserted, int Deleted) {
    TEasyNotice notice = TEasyLinesNotice{{First, Last, Inserted, Deleted}};
    SendNotification(notice);
}

TEasyChangedRange TCustomEasyEditSource::ChangedRange() const {
    return {FFirstChangedLine, FLastChangedLine, FLinesInserted, FLinesDeleted};
}

void TCustomEasyEditSource::CountBufferLines(const TEasyStrings* Sender) {
    if (FBlockUpdateCount > 0) {
        FBlockInserted += Sender->InsertedLines();
        FBlockDeleted += Sender->DeletedLines();
    } else {
        FLinesInserted += Sender->InsertedLines();
        FLinesDeleted += Sender->DeletedLines();
    }
}

void TCustomEasyEditSource::BeginSourceUpdate(TEasyOperation Operation) {
    if (FUpdateCount == 0) {
        FChangedState = {};
        FFirstChangedLine = FLastChangedLine = -1;
        FFirstChangedChar = FLastChangedChar = -1;
        FLinesInserted = FLinesDeleted = 0;
        FTouchedFirst = FTouchedLast = -1;
        FWideChange = false;
        FWrittenFirst = -1;
        FWrittenToEnd = false;
        FOldPosition = FCurrentPosition;
        FCurOperation = Operation;
        FSingleOperation = true;
        FLinesCount = FStrings->Count();
        FUndoCountAtOpen = FUndoList->Count();
        ++FUpdateCount;
        // A temporary line highlight goes with the next change. It may open brackets of its
        // own; they nest inside this one.
        if (!FInTempUnhighlight) {
            const QScopedValueRollback<bool> unhighlighting(FInTempUnhighlight, true);
            TempUnhighlightLine();
        }
        return;
    }
    ++FUpdateCount;
}

void TCustomEasyEditSource::EndSourceUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount > 0)
        return;
    if (FCurrentPosition != FOldPosition || FPosFlag)
        FChangedState.Include(csPositionChanged);
    FPosFlag = false;
    const bool edit = FChangedState.Contains(csEdit);
    if (edit || FChangedState.Contains(csParagraphChanged)) {
        if (!FSkipModifyFlag && !FModified) {
            FModified = true;
            FChangedState.Include(csModifiedChanged);
        }
        if (FFirstChangedLine >= 0)
            FParserStr = std::min(FParserStr, FFirstChangedLine);
    }
    TEasyChangedRange written;
    if (FWrittenFirst >= 0)
        written = {FWrittenFirst,
                   FWideChange || FWrittenToEnd ? EasyLineEnd
                                                : std::max(FTouchedLast, FWrittenFirst),
                   FLinesInserted, FLinesDeleted};
    FinishTextChanges();
    if (FStrings->Count() != FLinesCount)
        FChangedState.Include(csCountChanged);
    if (edit && !FChangedState.Contains(csUndo) && !FChangedState.Contains(csLineTrimmed) &&
        !FInUndo && FExecutingUndo == 0) {
        RedoClearedByEdit();
        FRedoList->Clear();
    }
    if (FChangedState.IsEmpty())
        return;
    TEasyEditSourceStates other = FChangedState;
    other.Exclude(csPositionChanged);
    other.Exclude(csVisibleChanged);
    if (!other.IsEmpty() && !FChangedState.Contains(csLineTrimmed))
        SourceHasChanged = true;
    if (edit && !FSkipModifyFlag)
        UpdateModifiedFromHistory();
    TEasyNotice notice = TEasyChangeNotice{FChangedState,     FCurOperation,    ChangedRange(),
                                           FFirstChangedChar, FLastChangedChar, written};
    SendNotification(notice);
}

void TCustomEasyEditSource::MarkChanged(int FirstChar, int LastChar, int FirstLine, int LastLine,
                                        bool Edit) {
    auto widenFirst = [](int& F, int V) {
        if (V < 0)
            return;
        F = F == -1 ? V : std::min(F, V);
    };
    widenFirst(FFirstChangedChar, FirstChar);
    FLastChangedChar = std::max(FLastChangedChar, LastChar);
    widenFirst(FFirstChangedLine, FirstLine);
    FLastChangedLine = std::max(FLastChangedLine, LastLine);
    if (Edit) {
        FChangedState.Include(csEdit);
        FChangedState.Exclude(csLineTrimmed);
    }
}

void TCustomEasyEditSource::BeginBlockUpdate() {
    if (FBlockUpdateCount == 0) {
        FStrings->ResetChangedRange();
        FBlockFirstLine = FBlockLastLine = -1;
        FBlockInserted = FBlockDeleted = 0;
    }
    ++FBlockUpdateCount;
}

void TCustomEasyEditSource::EndBlockUpdate() {
    if (FBlockUpdateCount <= 0)
        return;
    if (--FBlockUpdateCount > 0)
        return;
    // The lines were invalidated as they changed (so that nothing inside the block update
    // highlights from a stale line); what is left is telling the views.
    const int first = FBlockFirstLine;
    const int last = FBlockLastLine;
    const int inserted = FBlockInserted;
    const int deleted = FBlockDeleted;
    FBlockFirstLine = FBlockLastLine = -1;
    FBlockInserted = FBlockDeleted = 0;
    InvalidateLines(FStrings->FirstChangedLine(), FStrings->LastChangedLine());
    if (FUpdateCount == 0)
        FinishTextChanges();
    if (first < 0)
        return;
    if (FUpdateCount > 0) {
        // Inside a bracket the views hear of the lines with the bracket's one notice.
        MarkChanged(-1, -1, first, last, false);
        FLinesInserted += inserted;
        FLinesDeleted += deleted;
        return;
    }
    SendLinesNotice(first, last, inserted, deleted);
}

void TCustomEasyEditSource::LinesCollapseChanged() {
    TEasyNotice notice = TEasyCollapseNotice{};
    SendNotification(notice);
}

// The buffer's change handler: every write into the buffer ends here.
void TCustomEasyEditSource::StringsChanged(TEasyStrings* Sender) {
    const int first = Sender->FirstChangedLine();
    const int last = Sender->LastChangedLine();
    if (Sender->VisibleChanged()) {
        TEasySourceUpdate update(*this, oprOther);
        FChangedState.Include(csVisibleChanged);
        MarkChanged(0, EasyLineEnd, first, last, false);
        if (FBlockUpdateCount == 0)
            Sender->ResetChangedRange();
        return;
    }
    if (FStringUpateCount == 0) {
        // Loaded, assigned or written from outside the edit operations: a fresh history.
        FSkipModifyFlag = true;
        const auto skipped = qScopeGuard([this] { FSkipModifyFlag = false; });
        TEasySourceUpdate update(*this, oprOther);
        CountBufferLines(Sender);
        MarkChanged(0, EasyLineEnd, first, last, true);
        FWrittenFirst = std::max(first, 0);
        FWrittenToEnd = true;
        FChangedState.Include(csPositionChanged);
        FChangedState.Include(csModifiedChanged);
        FChangedState.Exclude(csLineTrimmed);
        const int line = std::clamp(first, 0, std::max(FStrings->Count() - 1, 0));
        FCurrentPosition = QPoint(0, line);
        FEditedLine = -1;
        ClearHistory(false);
        Sender->ResetChangedRange();
        InvalidateLines(FFirstChangedLine, FLastChangedLine);
        FModified = false;
        return;
    }
    if (FBlockUpdateCount > 0) {
        if (first >= 0) {
            FBlockFirstLine = FBlockFirstLine == -1 ? first : std::min(FBlockFirstLine, first);
            FBlockLastLine = std::max(FBlockLastLine, last);
        }
        CountBufferLines(Sender);
        NoteTextChange(Sender);
        return;
    }
    if (first >= 0) {
        if (FUpdateCount > 0) {
            MarkChanged(-1, -1, first, last, false);
            CountBufferLines(Sender);
        } else {
            SendLinesNotice(first, last, Sender->InsertedLines(), Sender->DeletedLines());
        }
    }
    if (FUpdateCount > 0) {
        NoteTextChange(Sender);
    } else {
        // Outside a bracket nothing follows the moves line by line.
        InvalidateLines(first, last);
    }
}

void TCustomEasyEditSource::NoteTextChange(const TEasyStrings* Sender) {
    const int first = Sender->FirstChangedLine();
    const int last = Sender->LastChangedLine();
    const int inserted = Sender->InsertedLines();
    const int deleted = Sender->DeletedLines();
    if (first < 0) {
        FStrings->ResetChangedRange();
        return;
    }
    // Lines move only below the place of an insert or a delete: the first place written stays
    // the first line changed whatever follows.
    FWrittenFirst = FWrittenFirst < 0 ? first : std::min(FWrittenFirst, first);
    int from = first;
    int to = last;
    if (last >= FStrings->Count() - 1 && last == INT_MAX) {
        if (inserted + deleted != 1 || FWideChange) {
            // Several lines at once (a load, a merged update): everything from the first.
            FWideChange = true;
            InvalidateLines(first, last);
            return;
        }
        // One line inserted at First or deleted there: the lines written so far move with it.
        const int delta = inserted - deleted;
        // The indexes follow the buffer line by line: the entries below move with their lines
        // (a deleted line's go), before any line is highlighted again.
        ShiftIndexLines(first - 1, delta);
        // The index's reach moves with the lines it holds.
        if (first < FBracketStr)
            FBracketStr = std::max(first, FBracketStr + delta);
        if (FTouchedFirst >= 0) {
            if (delta > 0) {
                if (first <= FTouchedFirst)
                    FTouchedFirst += delta;
                if (first <= FTouchedLast)
                    FTouchedLast += delta;
            } else {
                if (first < FTouchedFirst)
                    FTouchedFirst = std::max(first, FTouchedFirst + delta);
                if (first < FTouchedLast)
                    FTouchedLast = std::max(FTouchedFirst, FTouchedLast + delta);
            }
        }
        // The inserted line is new; after a deletion the line now at First has another line
        // above it. The line below starts where the new one ends: highlighted again too.
        from = first;
        to = first + 1;
    }
    FTouchedFirst = FTouchedFirst < 0 ? from : std::min(FTouchedFirst, from);
    FTouchedLast = std::max(FTouchedLast, to);
    InvalidateLines(from, to);
}

void TCustomEasyEditSource::FinishTextChanges() {
    if (FTouchedFirst < 0 && !FWideChange)
        return;
    const int count = FStrings->Count();
    if (FWideChange) {
        // Lines moved without the indexes moving with them: from the first change on they are
        // made again, as after a load.
        FBracketStr = std::min(FBracketStr, std::max(FTouchedFirst, 0));
    } else if (FNeedBrackets) {
        // The written lines' entries are made again from their new text now (the lines below
        // moved with the edit already): where the index holds them, and where the highlighting
        // of the edit had indexed them before.
        const int last = std::min(FTouchedLast, count - 1);
        if (last >= FTouchedFirst)
            IndexBracketLines(FTouchedFirst, last);
    }
    FTouchedFirst = FTouchedLast = -1;
    FWideChange = false;
}

void TCustomEasyEditSource::ExpandTabsForPaste(TEasyStrings*, QString& S, bool ChangeTabs) {
    if (!S.contains(QLatin1Char('\t')))
        return;
    if (!ChangeTabs) {
        if (NeedTabs())
            S = FTabStopList.GetRealString(S);
    } else if (!NeedTabs() && FStringUpateCount == 0) {
        S = FTabStopList.GetRealString(S);
    }
}

// ---------------------------------------------------------------------------------------------
// Text, files, modified state

void TCustomEasyEditSource::SetStrings(const QStringList& Value) {
    FStrings->Assign(Value);
}

void TCustomEasyEditSource::LoadFromStream(QIODevice& Stream) {
    FStrings->LoadFromStream(Stream);
}

bool TCustomEasyEditSource::SaveToStream(QIODevice& Stream) {
    if (!FStrings->SaveToStream(Stream))
        return false;
    // The history before a save is dropped only once the text is safely written.
    if (!FOptions.Contains(srUndoAfterSave)) {
        FUndoList->Clear();
        FFirstLineUndoDepth = -1;
        FSaveModifiedIdx = -1;
        FSavePointLost = false;
    }
    return true;
}

void TCustomEasyEditSource::LoadFromFile(const QString& FileName, qint64 SizeLimit) {
    // The program's one reader: only a regular file, under the size limit, is read at all.
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(FileName, bytes, error, SizeLimit) != TFileStatus::Regular)
        throw EEasyError(error);
    FFileName = FileName;
    FStrings->LoadFromBytes(bytes);
}

// The text goes to the file through the program's one writer: a write cut short (full disk,
// size limit) fails and leaves the old file as it was.
bool TCustomEasyEditSource::WriteToFile(const QString& FileName, QString& Error) const {
    QByteArray bytes;
    if (!FStrings->SaveToBytes(bytes, esDefault, &Error))
        return false;
    return WriteFileAtomic(FileName, bytes, false, Error);
}

void TCustomEasyEditSource::SaveToFile(const QString& FileName) {
    FFileName = FileName;
    QString error;
    if (!WriteToFile(FileName, error))
        throw EEasyError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, error));
    if (!FOptions.Contains(srUndoAfterSave)) {
        FUndoList->Clear();
        FFirstLineUndoDepth = -1;
    }
    SetJustSaved();
}

bool TCustomEasyEditSource::SafeSaveToFile(const QString& FileName) {
    QString error;
    return WriteToFile(FileName, error);
}

void TCustomEasyEditSource::SetJustSaved() {
    FSaveModifiedIdx = FUndoList->Count();
    FSavePointLost = false;
    SetModified(false);
}

void TCustomEasyEditSource::SetModified(bool Value) {
    // The text as saved (or taken as the file's) is left as it stands: tidying a line edited
    // before would change it behind a document that says it is unmodified.
    if (!Value)
        FEditedLine = -1;
    if (Value == FModified)
        return;
    TEasySourceUpdate update(*this, oprOther);
    FModified = Value;
    FChangedState.Include(csModifiedChanged);
}

void TCustomEasyEditSource::LoseSavePoint() {
    FSavePointLost = true;
    SetModified(true);
}

void TCustomEasyEditSource::SetReadOnly(bool Value) {
    if (Value == FReadOnly)
        return;
    TEasySourceUpdate update(*this, oprOther);
    FReadOnly = Value;
    FChangedState.Include(csReadOnlyChanged);
}

void TCustomEasyEditSource::ClearHistory(bool KeepSavePoint) {
    // Clearing the history of a modified document leaves its saved text out of reach.
    if (KeepSavePoint && FModified)
        FSavePointLost = true;
    else
        FSavePointLost = false;
    FUndoList->Clear();
    FFirstLineUndoDepth = -1;
    FRedoList->Clear();
    FMacroList->Clear();
    FSaveModifiedIdx = -1;
}

void TCustomEasyEditSource::ClearUndoRedo() {
    const bool lost = FModified || FSavePointLost;
    FUndoList->Clear();
    FFirstLineUndoDepth = -1;
    FRedoList->Clear();
    FSaveModifiedIdx = -1;
    FSavePointLost = lost;
}

// Modified follows the history: back at the save point (or the loaded text) it is false again.
void TCustomEasyEditSource::UpdateModifiedFromHistory() {
    bool modified;
    if (FSavePointLost) {
        modified = true;
    } else {
        // Without srUndoAfterSave a save empties the undo list, so the save point is 0 then;
        // SetJustSaved alone keeps the list and sets the point like srUndoAfterSave does.
        const int s = std::max(FSaveModifiedIdx, 0);
        const int u = FUndoList->Count();
        const int r = FRedoList->Count();
        if (s <= u)
            modified = FUndoList->HasChangesAfter(s);
        else if (r + u - s < 0)
            modified = true;
        else
            modified = FRedoList->HasChangesAfter(r + u - s);
    }
    if (modified != FModified) {
        FModified = modified;
        FChangedState.Include(csModifiedChanged);
    }
}

// A new edit is about to throw the redo list away. When the save point lies in it (the text
// was saved, then undone past the save, then edited), the saved text is out of reach for good.
void TCustomEasyEditSource::RedoClearedByEdit() {
    if (FSavePointLost)
        return;
    const int s = std::max(FSaveModifiedIdx, 0);
    const int u0 = FUndoCountAtOpen;
    if (s <= u0)
        return;
    const int r = FRedoList->Count();
    const int index = r + u0 - s;
    if (index < 0 || FRedoList->HasChangesAfter(index))
        FSavePointLost = true;
    else
        FSaveModifiedIdx = u0; // only caret moves lay between: the text is the saved one
}

// ---------------------------------------------------------------------------------------------
// Options and settings

bool TCustomEasyEditSource::NeedTabs() const {
    return FOptions.Contains(srUseTab) || FOptions.Contains(srLeaveTabs);
}

void TCustomEasyEditSource::SetOptions(TEasySourceOptions Value) {
    if (Value == FOptions)
        return;
    const bool eofOff = FOptions.Contains(srBeyondEof) && !Value.Contains(srBeyondEof);
    const bool spellToggled = FOptions.Contains(srLiveSpell) != Value.Contains(srLiveSpell);
    const bool hiddenToggled =
        FOptions.Contains(srAllowHiddenLines) != Value.Contains(srAllowHiddenLines);
    const bool oldNeedTabs = NeedTabs();
    if (FOptions.Contains(srUndoOnlyChanges) != Value.Contains(srUndoOnlyChanges))
        ClearHistory(true); // the two record forms do not mix
    FOptions = Value;
    const bool onlyChanges = FOptions.Contains(srUndoOnlyChanges);
    FUndoList->SetUndoOnlyChanges(onlyChanges);
    FRedoList->SetUndoOnlyChanges(onlyChanges);
    FMacroList->SetUndoOnlyChanges(onlyChanges);
    FStrings->SetHideLines(FOptions.Contains(srAllowHiddenLines));
    const bool tabsDropped = oldNeedTabs && !NeedTabs();
    if (tabsDropped)
        ExpandAllTabs();
    if (FOptions.Contains(srUseTab) && !oldNeedTabs)
        FOptions.Exclude(srSmartTab);
    else if (FOptions.Contains(srSmartTab) && oldNeedTabs)
        FOptions.Exclude(srUseTab);
    if (eofOff && FCurrentPosition.y() > FStrings->Count() - 1) {
        const int last = std::max(FStrings->Count() - 1, 0);
        JumpTo(LineEndCol(last), last);
    }
    if (spellToggled || hiddenToggled || tabsDropped)
        ParserChanged();
}

void TCustomEasyEditSource::SetTabStops(const QString& Value) {
    if (Value == FTabStopList.TabStops())
        return;
    FTabStopList.SetTabStops(Value);
}

void TCustomEasyEditSource::SetUsePages(bool Value) {
    FUsePages = Value;
    if (Value && FCurrentPosition.y() > FStrings->Count() - 1) {
        const int last = std::max(FStrings->Count() - 1, 0);
        JumpTo(LineEndCol(last), last);
    }
}

void TCustomEasyEditSource::SetUseGlobalSettings(bool Value) {
    if (Value == FUseGlobalSettings)
        return;
    FUseGlobalSettings = Value;
    if (Value && GlobalSettingsHook)
        GlobalSettingsHook(this);
}

void TCustomEasyEditSource::SetMaxUndoRecords(int Value) {
    FMaxUndoRecords = std::max(Value, 0);
    FUndoList->SetMaxRecords(FMaxUndoRecords);
    FRedoList->SetMaxRecords(FMaxUndoRecords);
    if (FUndoList->OverLimit())
        AfterRecordAdded(*FUndoList);
    if (FRedoList->OverLimit())
        AfterRecordAdded(*FRedoList);
}

void TCustomEasyEditSource::ViewHook(int) {}
void TCustomEasyEditSource::BeforeLineEdit(int, int, const QString&, int, TEasyLineEditKind) {}
void TCustomEasyEditSource::AfterLineEdit(int, int, TEasyLineEditKind) {}
bool TCustomEasyEditSource::CanEdit(TEasyLineEditKind, const QString&, int) {
    return true;
}

// ---------------------------------------------------------------------------------------------
// Highlighter

void TCustomEasyEditSource::SetParser(TCustomEasyParser* Value) {
    if (Value != FParser) {
        TEasySourceUpdate update(*this, oprOther);
        if (FParser)
            FParser->RemoveChangeNotifier(this);
        FParser = Value;
        if (FParser) {
            FParser->AddChangeNotifier(
                this, [this](TCustomEasyParser*, int) { ParserChanged(); },
                [this](TCustomEasyParser* Gone) {
                    // The highlighter is being destroyed: forget it without calling it.
                    if (FParser == Gone) {
                        FParser = nullptr;
                        ParserChanged();
                    }
                });
        }
        MarkChanged(0, EasyLineEnd, 0, EasyLineEnd, false);
        ParserChanged();
    }
    UpdateTokenStyles();
}

void TCustomEasyEditSource::ParserChanged() {
    TEasySourceUpdate update(*this, oprOther);
    FParserStr = 0;
    FBracketStr = 0;
    FChangedState.Include(csParserChanged);
    InvalidateLines(0, EasyLineEnd);
    UpdateDelimiters();
    UpdateTokenStyles();
}

void TCustomEasyEditSource::UpdateDelimiters() {
    if (!FParser || FParser->Delimiters().isEmpty())
        return;
    TEasyCharSet set = DefaultDelimiters();
    for (QChar c : FParser->Delimiters())
        set.set(c.unicode() & 0xFF);
    FDelimiters = set;
}

void TCustomEasyEditSource::UpdateTokenStyles() {
    FUrlStyle = -1;
    FStringTokensArray.clear();
    const bool old = FDisableSpellChange;
    FDisableSpellChange = true;
    FSpellTokenStyles.assign(size_t(FSpellTokens.size()), -1);
    if (FParser) {
        for (int i = 0; i < FSpellTokens.size(); ++i)
            FSpellTokenStyles[size_t(i)] = FParser->GetStyleByName(FSpellTokens[i]);
        FUrlStyle = FParser->GetStyleByName(QStringLiteral("turl"));
        FStringTokensArray.assign(size_t(std::max(FParser->GetStyleCount(), 0)), false);
        for (const QString& name : FStringTokens) {
            const int style = FParser->GetStyleByName(name);
            if (style >= 0 && style < int(FStringTokensArray.size()))
                FStringTokensArray[size_t(style)] = true;
        }
    }
    FDisableSpellChange = old;
}

void TCustomEasyEditSource::SetSpellTokens(const QStringList& Value) {
    FSpellTokens = Value;
    SpellTokensChanged();
}

void TCustomEasyEditSource::SetStringTokens(const QStringList& Value) {
    FStringTokens = Value;
    StringTokensChanged();
}

void TCustomEasyEditSource::SpellTokensChanged() {
    if (FDisableSpellChange)
        return;
    ParserChanged();
}

void TCustomEasyEditSource::StringTokensChanged() {
    if (FDisableSpellChange)
        return;
    ParserChanged();
}

bool TCustomEasyEditSource::LiveSpellActive() const {
    return CanHighlight() && FOptions.Contains(srLiveSpell) && bool(OnWordSpell);
}

bool TCustomEasyEditSource::UrlHighlightActive() const {
    return CanHighlight() && FOptions.Contains(srHighlightUrls);
}

int TCustomEasyEditSource::GetUrlStyle() const {
    if (FUrlStyle >= 0)
        return FUrlStyle;
    return FParser ? EasyUrlStyleDefault : EasyUrlStyleNoParser;
}

bool TCustomEasyEditSource::IsSpellToken(int Line, int CharPos) const {
    if (!FParser || CharPos < 1 || CharPos > FStrings->GetLength(Line))
        return false;
    const int style = FStrings->GetData(Line, CharPos);
    return std::find(FSpellTokenStyles.begin(), FSpellTokenStyles.end(), style) !=
           FSpellTokenStyles.end();
}

bool TCustomEasyEditSource::IsStringToken(int Line, int CharPos, bool Default) const {
    if (!FParser)
        return false;
    if (CharPos < 1 || CharPos > FStrings->GetLength(Line))
        return Default;
    const int style = FStrings->GetData(Line, CharPos);
    if (style >= int(FStringTokensArray.size()))
        return true;
    return FStringTokensArray[size_t(style)];
}

bool TCustomEasyEditSource::CheckWordSpelling(const QString& Word) {
    if (!OnWordSpell)
        return true;
    int b = 0;
    int e = int(Word.size());
    auto trimmed = [](QChar c) {
        return c.unicode() <= 32 || c == QLatin1Char('\'') || IsCharInSet(c, EasyPunctuation());
    };
    while (b < e && trimmed(Word[b]))
        ++b;
    while (e > b && trimmed(Word[e - 1]))
        --e;
    if (b >= e)
        return true;
    bool correct = true;
    OnWordSpell(this, Word.mid(b, e - b), correct);
    return correct;
}

// ---------------------------------------------------------------------------------------------
// The highlighting pass

void TCustomEasyEditSource::InvalidateLines(int FromLine, int ToLine) {
    if (!FChangedState.Contains(csParserChanged) && FromLine >= 0)
        FStrings->PutNavigateBackMark(FromLine);
    // Every pass that writes into a line (the bracket index too) must see it again.
    if (FParser || LiveSpellActive() || FOptions.Contains(srHighlightUrls) || FNeedBrackets) {
        const int last = std::min(ToLine, FStrings->Count() - 1);
        for (int i = std::max(FromLine, 0); i <= last; ++i) {
            TEasyItemStates st = FStrings->GetItemState(i);
            if (st.Contains(istParsed)) {
                st.Exclude(istParsed);
                FStrings->SetItemState(i, st);
            }
        }
    }
    // Lines from FromLine on are no longer known to be current.
    if (FromLine >= 0 && FromLine < FParserStr)
        FParserStr = FromLine;
    // Lines moved as a whole: the bracket index below the first change no longer fits.
    if (FromLine >= 0 && FromLine < FBracketStr && ToLine >= FStrings->Count() - 1)
        FBracketStr = FromLine;
    FStrings->ResetChangedRange();
}

TEasyParserLineState TCustomEasyEditSource::LineEndState(int Index) const {
    if (Index < 0 || Index >= FStrings->Count()) {
        if (FParser)
            return FParser->InitialLineState();
        return TEasyParserLineState();
    }
    return FStrings->GetLineState(Index).ToParserState();
}

// Walks the lines from the first one not known to be current up to ToIndex. A line flagged
// parsed is skipped: its flag says that its stored end state was made from the stored end state
// of the line above as it is now (every line that is run through the highlighter and ends in a
// different state than before clears the next line's flag, and inserting or deleting lines
// clears the flags from there on), so a change travels down exactly as far as it matters.
//
// Each line goes through the highlighter's const line function; the styles, the block words and
// the bracket index are made from the runs it returns, the URL and spelling marks are laid over
// those styles. The highlighter is shared by every document of its language and by worker
// threads: nothing here writes to it.
void TCustomEasyEditSource::ParseStrings(int FromIndex, int ToIndex, bool NeedParse,
                                         bool KeepStyles) {
    const bool spell = LiveSpellActive();
    const bool urls = UrlHighlightActive();
    const bool words = FNeedSpecialWords && SpecialWordsDefined();
    const bool brackets = FNeedBrackets;
    if (!FParser && !spell && !urls && !words && !brackets)
        return;
    if (spell) {
        FSpellDelims = FDelimiters | EasyPunctuation();
        FSpellDelims.set('_');
    }
    const int count = FStrings->Count();
    const int last = std::min(ToIndex, count - 1);
    const int from = std::max(FromIndex, 0);
    if (last < from)
        return;
    const TCustomEasyParser* parser = FParser;
    // Lines above FParserStr are current; a line below it needs the ones between first, unless
    // every line starts in the initial state.
    const bool independent = !parser || parser->LinesIndependent();
    // An edit (or a look) far below the highlighted part does not wait for all the lines
    // between: those lines are styled for now, the pass catches up in the background.
    if (!independent && KeepStyles && from - std::max(FParserStr, 0) > ProvisionalGap) {
        FLastParseEndChanged = false;
        ParseProvisional(from, last);
        return;
    }
    const int start = independent ? from : std::min(from, std::max(FParserStr, 0));
    int i = start;
    int carryLine = i - 1;    // the carried state is the stored end state of this line...
    bool carryLoaded = false; // ...until a line is highlighted and it lives in `carry`
    TEasyParserLineState carry;
    TEasyLineState above; // the end state stored for the line above the one highlighted
    std::vector<TEasyTokenRun> runs;
    QString data;
    for (; i <= last; ++i) {
        const bool force = NeedParse && i >= from;
        // Every line is current: the rest would only be walked over (an edit far above the end
        // would walk to it on every key).
        if (!NeedParse && !KeepStyles && FStrings->UnparsedLines() == 0) {
            i = last + 1;
            break;
        }
        const TEasyItemStates st = FStrings->GetItemState(i);
        // A current line is skipped, unless it is asked for with styles and has none (it was
        // highlighted for its state alone).
        if (!force && st.Contains(istParsed) &&
            (!KeepStyles || i < from || FStrings->HasStrData(i) || FStrings->GetLength(i) == 0 ||
             !parser)) {
            carryLine = i;
            carryLoaded = false;
            continue;
        }
        if (!carryLoaded) {
            above = carryLine >= 0 ? FStrings->GetLineState(carryLine) : TEasyLineState();
            carry = independent ? LineEndState(-1) : LineEndState(carryLine);
            carryLoaded = true;
        }
        const QString text = FStrings->GetStr(i);
        const int n = int(text.size());
        if (KeepStyles)
            data.resize(n);
        char16_t* d = KeepStyles ? reinterpret_cast<char16_t*>(data.data()) : nullptr;
        if (words)
            BeginLineSpecialWords(i);
        if (parser) {
            parser->HighlightLine(text, carry, &runs);
            for (const TEasyTokenRun& r : runs) {
                if (words)
                    OfferSpecialWord(i, r.Start, r.Length, r.Token);
                if (d)
                    std::fill(d + r.Start, d + r.Start + r.Length, char16_t(quint16(r.Token)));
            }
        } else if (d) {
            std::fill(d, d + n, char16_t(EasyNoStyle));
        }
        ++FHighlightedLines;
        if (KeepStyles) {
            if (urls)
                HighlightUrls(text, data);
            if (spell)
                MarkMisspelledWords(i, text, data);
            FStrings->SetStrData(i, data);
        } else {
            // Styles of an older highlight would be read as current: none rather than stale.
            FStrings->SetStrData(i, QString());
        }
        TEasyItemStates nst = st;
        nst.Include(istParsed);
        FStrings->SetItemState(i, nst);
        TEasyLineState stored = FStrings->GetLineState(i);
        const bool endChanged = !(stored == carry);
        if (endChanged) {
            // Lines inside one nesting or one heredoc share the record of the line above.
            stored = TEasyLineState(carry, &above);
            FStrings->SetLineState(i, stored);
            if (i + 1 < count) {
                TEasyItemStates next = FStrings->GetItemState(i + 1);
                next.Exclude(istParsed);
                FStrings->SetItemState(i + 1, next);
            }
        }
        above = std::move(stored);
        FLastParseEndChanged = endChanged;
        carryLine = i;
        if (words)
            EndLineSpecialWords(i);
        // The bracket index grows from the top without gaps (IndexBracketsToLine fills in what
        // lies between); a line edited below it is indexed again, or its entries would lie.
        // The lines an open edit wrote are indexed once, when it closes (FinishTextChanges).
        const bool indexedAtClose =
            FUpdateCount > 0 && FTouchedFirst >= 0 && i >= FTouchedFirst && i <= FTouchedLast;
        if (brackets && !indexedAtClose && (i <= FBracketStr || force)) {
            RebuildLineBrackets(i);
            if (i == FBracketStr)
                ++FBracketStr;
        }
    }
    // A run that started below FParserStr leaves unvisited lines above it.
    if (start <= FParserStr && last + 1 > FParserStr)
        FParserStr = last + 1;
}

void TCustomEasyEditSource::ParseToLine(int Line) {
    const int last = std::min(Line, FStrings->Count() - 1);
    if (last >= FParserStr)
        ParseStrings(FParserStr, last, false);
    IndexBracketsToLine(last);
}

bool TCustomEasyEditSource::FullyParsed() const {
    return FParserStr >= FStrings->Count();
}

bool TCustomEasyEditSource::ParseToLineWithin(int Line, int MaxLines) {
    const int last = std::min(Line, FStrings->Count() - 1);
    if (last < FParserStr)
        return true;
    // Current lines are only walked over; the ones not current count against the budget. Every
    // line not current lies at FParserStr or below it: once the walk has met them all, the rest
    // is current and is not walked (an edit far above the end would walk to it on every key).
    int budget = std::max(MaxLines, 1);
    int unmet = FStrings->UnparsedLines();
    int stop = FParserStr;
    while (stop <= last && budget > 0) {
        if (unmet == 0) {
            stop = last + 1;
            break;
        }
        if (!FStrings->GetItemState(stop).Contains(istParsed)) {
            --budget;
            --unmet;
        }
        ++stop;
    }
    ParseStrings(FParserStr, stop - 1, false, false);
    if (stop > last)
        IndexBracketsToLine(last);
    return FParserStr > last;
}

void TCustomEasyEditSource::ParseShownLines(int FromLine, int ToLine) {
    const int last = std::min(ToLine, FStrings->Count() - 1);
    const int from = std::clamp(FromLine, 0, std::max(last, 0));
    if (last < 0)
        return;
    if (!FParser || FParser->LinesIndependent() || from - FParserStr <= ProvisionalGap) {
        // The lines above the rows are made current for their states alone; the rows get
        // their styles (also rows current already but highlighted without them).
        if (FParser && !FParser->LinesIndependent() && from > FParserStr)
            ParseStrings(FParserStr, from - 1, false, false);
        ParseStrings(from, last, false, true);
        return;
    }
    ParseProvisional(from, last);
}

// Styles lines far below the highlighted part now, from the last state known; they stay not
// current, so the highlighting pass does them properly when it gets there.
void TCustomEasyEditSource::ParseProvisional(int From, int Last) {
    const int from = From;
    const int last = Last;
    TEasyParserLineState carry = LineEndState(FParserStr - 1);
    std::vector<TEasyTokenRun> runs;
    QString data;
    for (int i = from; i <= last; ++i) {
        if (FStrings->GetItemState(i).Contains(istParsed) && FStrings->HasStrData(i)) {
            carry = LineEndState(i);
            continue;
        }
        const QString text = FStrings->GetStr(i);
        data.resize(text.size());
        char16_t* d = reinterpret_cast<char16_t*>(data.data());
        std::fill(d, d + data.size(), char16_t(EasyNoStyle));
        FParser->HighlightLine(text, carry, &runs);
        for (const TEasyTokenRun& r : runs)
            std::fill(d + r.Start, d + r.Start + r.Length, char16_t(quint16(r.Token)));
        ++FHighlightedLines;
        FStrings->SetStrData(i, data);
    }
}

void TCustomEasyEditSource::ParseLines(int FromLine, int ToLine) {
    const int last = std::min(ToLine, FStrings->Count() - 1);
    if (last < FParserStr)
        return;
    if (FParser && !FParser->LinesIndependent()) {
        ParseToLine(last);
        return;
    }
    ParseStrings(std::max(FromLine, 0), last, false);
}

void TCustomEasyEditSource::IndexBracketsToLine(int Line) {
    if (!FNeedBrackets)
        return;
    const int last = std::min(Line, FStrings->Count() - 1);
    if (last < FBracketStr)
        return;
    if (last == FBracketStr) {
        RebuildLineBrackets(FBracketStr++);
        return;
    }
    IndexBracketLines(FBracketStr, last);
    FBracketStr = last + 1;
}

bool TCustomEasyEditSource::ReparseLine(int Index) {
    if (!(FParser || LiveSpellActive()) || Index < 0 || Index >= FStrings->Count())
        return false;
    FLastParseEndChanged = false;
    ParseLine(Index, true);
    return FLastParseEndChanged;
}

void TCustomEasyEditSource::SpellCheckLine(int Line) {
    if (FOptions.Contains(srLiveSpell))
        ParseLine(Line, true);
}

void TCustomEasyEditSource::HighlightUrls(const QString& S, QString& Data) const {
    const int n = int(S.size());
    if (Data.size() != S.size())
        return;
    const quint16 style = quint16(GetUrlStyle());
    char16_t* d = reinterpret_cast<char16_t*>(Data.data());
    int i = 0;
    while (i < n) {
        if (!IsCharInSet(S[i], EasyUrlChars())) {
            ++i;
            continue;
        }
        const int f = i;
        while (i < n && IsCharInSet(S[i], EasyUrlChars()))
            ++i;
        if (IsUrl(S.mid(f, i - f + 1)))
            std::fill(d + f, d + i, char16_t(style));
    }
}

void TCustomEasyEditSource::MarkMisspelledWords(int, const QString& S, QString& Data) {
    const int n = int(std::min(S.size(), Data.size()));
    char16_t* d = reinterpret_cast<char16_t*>(Data.data());
    int i = 0;
    while (i < n) {
        if (IsCharInSet(S[i], FSpellDelims)) {
            ++i;
            continue;
        }
        const int f = i;
        while (i < n && !IsCharInSet(S[i], FSpellDelims))
            ++i;
        const quint16 style = d[f];
        if (FParser && style != EasyNoStyle &&
            std::find(FSpellTokenStyles.begin(), FSpellTokenStyles.end(), int(style)) ==
                FSpellTokenStyles.end())
            continue;
        if (CheckWordSpelling(S.mid(f, i - f)))
            continue;
        const quint16 mark =
            style == EasyNoStyle ? EasyMisspelledNoStyle : quint16(style + EasyMisspelledOffset);
        std::fill(d + f, d + i, char16_t(mark));
    }
}
