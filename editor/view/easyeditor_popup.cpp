// The completion list, the hints and the code templates of the editor control.
#include "editor/view/easyeditor.h"

#include "editor/view/easykeymap.h"
#include "editor/view/easypopup.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace {
const QString KItemTypeStart = QStringLiteral("#ITEMTYPESTART#");
const QString KItemTypeEnd = QStringLiteral("#ITEMTYPEEND#");

int PopupScale(const QWidget* W, int Value) {
    return Value * W->logicalDpiX() / 96;
}

// How well the code string of an item fits the typed word: -1 not at all (it does not begin
// with the word, letter case aside); 0 it is the word (the name ends there); 1 it begins with
// the word as typed; 2 it begins with it in other letter case. An empty word fits every item
// alike.
int PopupMatchRank(const QString& Code, const QString& Word) {
    if (Word.isEmpty())
        return 2;
    if (!Code.startsWith(Word, Qt::CaseInsensitive))
        return -1;
    const QChar next = Code.size() > Word.size() ? Code[Word.size()] : QChar();
    if (next.isNull() || !(next.isLetterOrNumber() || next == u'_'))
        return 0;
    return Code.startsWith(Word, Qt::CaseSensitive) ? 1 : 2;
}

// The list's items parsed from the popup window's strings, each with its picture.
std::vector<TEasyRtfItem> ParsePopupItems(TEasyListBox& List, const TEasyPopupWindow& Window) {
    std::vector<TEasyRtfItem> items;
    items.reserve(size_t(Window.Strings.size()));
    for (int i = 0; i < Window.Strings.size(); ++i) {
        items.push_back(List.Painter().ParseRtfString(Window.Strings[i]));
        items.back().Head.ImageIndex = Window.GetImageIndex(i);
    }
    return items;
}
} // namespace

// ---- the parts ------------------------------------------------------------------------------

TEasyListBox* TCustomEasyEdit::PopupListBox() {
    if (!FPopupListBox) {
        FPopupListBox = new TEasyListBox(this);
        FPopupListBox->hide();
        // Rows as high as the list sizes itself for.
        FPopupListBox->SetDefaultNodeHeight(FPopupListBox->ItemHeight() + 5);
        FPopupListBox->resize(FPopupWindow->Width, FPopupWindow->Height);
    }
    return FPopupListBox;
}

TEasyHint* TCustomEasyEdit::PopupHint() {
    if (!FPopupHint) {
        FPopupHint = std::make_unique<TEasyHint>();
        // A tool tip of this editor's window: Wayland places it relative to that window (as
        // a popup of it) and nowhere else, and it goes before the editor does.
        TEasyHintWindow& window = FPopupHint->HintWindow();
        window.setParent(this, window.windowFlags());
    }
    return FPopupHint.get();
}

TEasyCodeTemplates& TCustomEasyEdit::CodeTemplates() {
    if (!FCodeTemplates)
        FCodeTemplates = std::make_unique<TEasyCodeTemplates>(this);
    return *FCodeTemplates;
}

bool TCustomEasyEdit::PopupListVisible() const {
    const TEasyPopup* popup = CurrentPopup();
    return FPopupListBox && popup && !popup->IsClosing() && popup->PopupControl() == FPopupListBox;
}

bool TCustomEasyEdit::PopupHintVisible() const {
    return FPopupHint && FPopupHint->Visible();
}

bool TCustomEasyEdit::HasFocusOrPopup() const {
    return hasFocus() || PopupListVisible();
}

void TCustomEasyEdit::ReleasePopups() {
    // A list still lent to a popup (open, or closed and waiting to be freed) goes with the
    // popup; nothing is inserted. It is not given back: the control may be going as a child of
    // windows that are being freed, where taking in a child would touch what is gone.
    if (FPopupListBox) {
        if (auto* popup = qobject_cast<TEasyPopup*>(FPopupListBox->parentWidget())) {
            popup->DropCallBack();
            popup->DropOwner();
            FPopupListBox = nullptr;
            if (popup == CurrentPopup())
                ClosePopup(false);
            else
                delete popup;
        }
    }
    FAutoCompleteTimer.stop();
    FHintTimer.stop();
    FPopupDocHint.reset();
}

QPoint TCustomEasyEdit::GlobalCaretPoint(QPoint TextPoint, int DeltaY) const {
    const QPoint p = TextToPixelPoint(TextPoint, FLineEnd.FPos);
    return viewport()->mapToGlobal(QPoint(p.x(), p.y() + DeltaY));
}

// ---- hints ------------------------------------------------------------------------------------

void TCustomEasyEdit::ShowPopupHint(const QString& S, QPoint Point, bool AutoHide) {
    ShowPopupHintEx(S, Point, AutoHide, true);
}

void TCustomEasyEdit::ShowPopupHintEx(const QString& S, QPoint Point, bool AutoHide,
                                      bool KeepActive) {
    FKeepHint = KeepActive;
    TEasyHint* hint = PopupHint();
    hint->SetAutoHide(AutoHide);
    hint->ActivateHintAtPos(Point, S);
}

void TCustomEasyEdit::ShowPopupColorHint(const QColor& C, QPoint Point, bool AutoHide) {
    ShowPopupColorHintEx(C, Point, AutoHide, true);
}

void TCustomEasyEdit::ShowPopupColorHintEx(const QColor& C, QPoint Point, bool AutoHide,
                                           bool KeepActive) {
    FKeepHint = KeepActive;
    TEasyHint* hint = PopupHint();
    hint->SetAutoHide(AutoHide);
    hint->ActivateColorHintAtPos(Point, C);
}

void TCustomEasyEdit::DisplayHintAbove(const QString& S, bool AutoHide, QPoint HintPos) {
    ShowPopupHint(S, GlobalCaretPoint(HintPos, -FPainter->GetLineHeight()), AutoHide);
}

void TCustomEasyEdit::DisplayColorHintAbove(const QColor& C, bool AutoHide, QPoint HintPos) {
    ShowPopupColorHint(C, GlobalCaretPoint(HintPos, -28), AutoHide);
}

void TCustomEasyEdit::HidePopupHint() {
    if (FPopupHint && FPopupHint->Visible())
        FPopupHint->CancelHint();
    FCollapsedHint = false;
}

// ---- requesting a completion
// ---------------------------------------------------------------------

void TCustomEasyEdit::StartAutoCompleteTimer() {
    if (EditSource()->MacroState() == csNoAction)
        FAutoCompleteTimer.start(std::max(0, FAutoCompletePause), this);
}

void TCustomEasyEdit::StopAutoCompleteTimer() {
    FAutoCompleteTimer.stop();
}

void TCustomEasyEdit::StartHintTimer() {
    FHintTimer.start(std::max(0, FHintPause), this);
}

void TCustomEasyEdit::StopHintTimer() {
    FHintTimer.stop();
}

bool TCustomEasyEdit::ExpireAutoCompleteTimer() {
    if (!FAutoCompleteTimer.isActive())
        return false;
    StopAutoCompleteTimer();
    RunAutoComplete();
    return true;
}

bool TCustomEasyEdit::PopupTimerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FAutoCompleteTimer.timerId()) {
        ExpireAutoCompleteTimer();
        return true;
    }
    if (Event->timerId() == FHintTimer.timerId()) {
        StopHintTimer();
        ShowCollapsedHint();
        return true;
    }
    return false;
}

void TCustomEasyEdit::ExecAutoComplete(QChar Key) {
    bool allowed = true;
    if (OnAutoComplete)
        allowed = !PopupListVisible();
    if (allowed && OnDisplayHint)
        allowed = !PopupHintVisible();
    StopAutoCompleteTimer();
    if (!allowed)
        return;
    FAutoCompletePos = CurrentPosition();
    FAutoCompleteChar = Key;
    StartAutoCompleteTimer();
}

void TCustomEasyEdit::ExecAutoCompleteNow(QChar Key) {
    bool allowed = true;
    if (OnAutoComplete)
        allowed = !PopupListVisible();
    // "!" asks for the list even while a hint shows.
    if (allowed && OnDisplayHint && Key != u'!')
        allowed = !PopupHintVisible();
    StopAutoCompleteTimer();
    if (!allowed)
        return;
    FAutoCompletePos = CurrentPosition();
    FAutoCompleteChar = Key;
    RunAutoComplete();
}

bool TCustomEasyEdit::RunAutoComplete() {
    if (EditSource()->MacroState() != csNoAction || FInTemplateCallBack)
        return false;
    // A request whose delay ends while a modal window waits for an answer (the keys that
    // started it were followed by a save that failed) is dropped: its list would open over
    // that window.
    if (BlockedByModalWindow(this))
        return false;
    const QPoint caret = CurrentPosition();
    if (caret.y() != FAutoCompletePos.y() &&
        !((OnAutoComplete || OnDisplayHint) && caret.x() == FAutoCompletePos.x()))
        return false;
    // An open list keeps its items: a request that comes while it is open (the hint's, after
    // a key typed into the list) must not build another over the one being chosen from.
    if (OnAutoComplete && !PopupListVisible()) {
        FPopupWindow->Strings.clear();
        bool allow = false;
        bool filter = false;
        OnAutoComplete(this, FPopupWindow->Strings, FAutoCompleteChar, allow, filter);
        if (allow && !FPopupWindow->Strings.isEmpty()) {
            const QStringList strings = FPopupWindow->Strings;
            ShowPopupListBox(strings, false, filter);
            return true;
        }
    }
    // A key that opened no list may open the hint ("(" and "," of a call).
    if (OnDisplayHint) {
        QString s;
        bool allow = false;
        OnDisplayHint(this, s, FAutoCompleteChar, allow);
        if (allow && !s.isEmpty()) {
            ShowPopupHint(s, GlobalCaretPoint(caret, FPainter->GetLineHeight()), false);
            return true;
        }
    }
    return false;
}

void TCustomEasyEdit::AfterTypedChar(QChar Key) {
    // What is typed into an open list narrows it or moves its choice: it asks for nothing, and
    // the place the list was opened at stays its anchor (a Backspace back to it keeps it open).
    if (!IsPopupChar(Key) || PopupListVisible())
        return;
    if ((OnAutoComplete && !PopupListVisible()) || (OnDisplayHint && !PopupHintVisible())) {
        FAutoCompletePos = CurrentPosition();
        FAutoCompleteChar = Key;
        StartAutoCompleteTimer();
    }
}

// ---- showing the list --------------------------------------------------------------------------

void TCustomEasyEdit::ShowPopupListBox(const QStringList& AStrings, bool UseCurrentPos,
                                       bool FilterStrings) {
    DoShowPopupList(AStrings, true, FilterStrings, UseCurrentPos);
}

void TCustomEasyEdit::HidePopupListBox() {
    ClosePopup(false);
}

void TCustomEasyEdit::DoShowPopupList(const QStringList& Strings, bool RouteKeys,
                                      bool FilterStrings, bool UseCurrentPos) {
    HidePopupListBox();
    if (UseCurrentPos)
        FAutoCompletePos = CurrentPosition();
    DoGetHintPos(FAutoCompletePos);
    TEasyPopupWindow& pw = *FPopupWindow;
    if (&pw.Strings != &Strings)
        pw.Strings = Strings;
    pw.FilterStrings = FilterStrings;
    if (pw.Strings.isEmpty()) {
        FInTemplateCallBack = false;
        return;
    }
    TEasyListBox* list = PopupListBox();
    list->SetImages(pw.Images);
    list->hide();
    list->Clear();
    const int n = int(pw.Strings.size());
    // A filtered list keeps the items it parsed for the strings it was last shown with: typing
    // on in the same completion reopens it without parsing them again. (The cache is used only
    // for the very strings it was made from.)
    if (FilterStrings && FAcItemsRtfValid && FAcItemsRtfSource == pw.Strings) {
        list->ImportExportList(FAcItemsRtfCopy1, true, pw.Strings);
    } else {
        list->ReplaceItems(pw.Strings, ParsePopupItems(*list, pw));
        if (FilterStrings) {
            list->SimulateTAB(-1);
            list->Painter().ImportExportList(FAcItemsRtfCopy1, false);
            FAcItemsRtfSource = pw.Strings;
            FAcItemsRtfValid = true;
        }
    }
    FPopupRowItems.clear();
    if (FilterStrings)
        for (int i = 0; i < n; ++i) {
            pw.SetItemVisible(i, true);
            FPopupRowItems.push_back(i);
        }
    // The screen the caret is on decides the width, not the first screen of the desktop.
    const QPoint anchor = GlobalCaretPoint(FAutoCompletePos, FPainter->GetDefaultLineHeight());
    const QRect screen = EasyScreenAreaAt(anchor, this);
    int width = 0;
    if (FilterStrings)
        width = std::min(screen.width() / 2, PopupScale(this, 400));
    else
        width = std::min(screen.width() / 2,
                         std::max(list->AdjustColumns() + 20, PopupScale(this, 90)));
    list->resize(width, list->height());
    list->SetSelectedIndex(0);
    FRouteKeys = RouteKeys;
    if (RouteKeys) {
        list->OnKeyDown = [this](TEasyListBox*, quint16& Key, int Shift) {
            PopupListKeyDown(Key, Shift);
        };
        list->OnKeyPress = [this](TEasyListBox*, QChar& Key) { PopupListKeyPress(Key); };
    } else {
        list->OnKeyDown = nullptr;
        list->OnKeyPress = nullptr;
        list->OnClick = nullptr;
        list->OnDblClick = nullptr;
    }
    QPoint p = TextToPixelPoint(FAutoCompletePos, FLineEnd.FPos);
    p.setY(p.y() + FPainter->GetDefaultLineHeight());
    // Past the right edge of the caret's screen the list opens to the left of the caret (its
    // height comes with the filtering below).
    const QPoint global = viewport()->mapToGlobal(p);
    p.setX(p.x() + EasyPlacePopupList(global, QSize(width, 0), screen, 0).x() - global.x());
    FPopupFlag = true;
    ShowPopup(
        list, viewport(), p.x(), [this](QWidget*, bool Accept) { PopupListClosed(Accept); },
        FPainter->GetDefaultLineHeight(), pw.CloseOnSingleClick, pw.SizeAble, p.y());
    FilterPopupList();
    if (!PopupListVisible())
        return;
    if (RouteKeys)
        list->OnClick = [this](TEasyListBox*) {
            UpdatePopupDocHint();
            if (OnPopupListChanged)
                OnPopupListChanged(this);
        };
    DoPopupDropped();
}

int TCustomEasyEdit::FindPopupItem(const QStringList& Strings, const QString& Word) {
    int index = -1;
    if (DoFindStringInPopup(Strings, Word, index))
        return index;
    if (Word.isEmpty())
        return -1;
    const QString bold = QStringLiteral("{\\rtf\\b ");
    for (int i = 0; i < Strings.size(); ++i) {
        QString s = Strings[i];
        const qsizetype at = s.indexOf(bold);
        if (at >= 0)
            s.remove(at, bold.size());
        if (s.startsWith(Word, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void TCustomEasyEdit::FilterPopupList() {
    if (!PopupListVisible())
        return;
    TEasyListBox* list = FPopupListBox;
    TEasyPopupWindow& pw = *FPopupWindow;
    QString word;
    if (OnGetACWord)
        OnGetACWord(this, word);
    else {
        const QPoint caret = CurrentPosition();
        if (caret.x() <= EditSource()->LineEndCol(caret.y())) {
            const int pos = TextPointToPos(caret);
            if (pos > 0)
                word = EditSource()->GetTextAt(PosToTextPoint(pos - 1), true);
            if (word.isEmpty())
                word = EditSource()->GetTextAt(caret, true);
        }
    }
    pw.Changed = false;
    int index = -1;
    if (!pw.FilterStrings) {
        const bool codes = pw.CodeStrings.size() == pw.Strings.size();
        index = FindPopupItem(codes ? pw.CodeStrings : pw.Strings, word);
        if (pw.Changed) {
            // A handler changed the strings: the list shows them anew.
            if (pw.Strings.isEmpty()) {
                HidePopupListBox();
                return;
            }
            list->ReplaceItems(pw.Strings, ParsePopupItems(*list, pw));
        }
    } else {
        // The items that begin with the typed word, ranked: the item that is the word itself
        // first, then those that begin with it as typed (letter case too), then the rest; each
        // rank in the items' order. Rows that stay are moved, rows that come back are copied
        // from the parsed items kept for these strings (parsed only without them), the rest go.
        const QStringList& codes = pw.CodeStrings;
        const bool cached = FAcItemsRtfValid && FAcItemsRtfSource == pw.Strings &&
                            int(FAcItemsRtfCopy1.size()) == pw.Strings.size();
        std::vector<TEasyRtfItem>& old = list->Painter().List();
        const int n = int(pw.Strings.size());
        // The row each item shows now (-1: none).
        std::vector<int> oldRow(size_t(n), -1);
        if (FPopupRowItems.size() == old.size()) {
            for (size_t r = 0; r < FPopupRowItems.size(); ++r)
                if (FPopupRowItems[r] >= 0 && FPopupRowItems[r] < n)
                    oldRow[size_t(FPopupRowItems[r])] = int(r);
        } else {
            for (int i = 0, row = 0; i < n; ++i)
                if (pw.GetItemVisible(i) && row < int(old.size()))
                    oldRow[size_t(i)] = row++;
        }
        std::vector<int> ranked[3];
        for (int i = 0; i < n; ++i) {
            const int rank = i < codes.size() ? PopupMatchRank(codes[i], word) : -1;
            if (rank >= 0)
                ranked[rank].push_back(i);
            pw.SetItemVisible(i, rank >= 0);
        }
        QStringList texts;
        std::vector<TEasyRtfItem> items;
        FPopupRowItems.clear();
        for (const std::vector<int>& rank : ranked)
            for (const int i : rank) {
                if (const int r = oldRow[size_t(i)]; r >= 0) {
                    items.push_back(std::move(old[size_t(r)]));
                } else {
                    TEasyRtfItem item = cached ? FAcItemsRtfCopy1[size_t(i)]
                                               : list->Painter().ParseRtfString(pw.Strings[i]);
                    item.Head.ImageIndex = pw.GetImageIndex(i);
                    items.push_back(std::move(item));
                }
                texts.append(pw.Strings[i]);
                FPopupRowItems.push_back(i);
            }
        list->ReplaceItems(std::move(texts), std::move(items));
        if (!cached)
            list->SimulateTAB(-1);
        pw.Changed = true;
        index = 0;
        // Nothing left to choose: the list goes, so that Enter and Tab reach the text again.
        if (list->RowCount() == 0) {
            HidePopupListBox();
            return;
        }
    }
    if (index >= 0 && index < list->RowCount())
        list->SetSelectedIndex(index);
    SizePopupList();
    list->ScrollToRow(std::max(list->GetSelectedIndex(), 0));
    if (list->RowCount() == 1)
        list->SetSelectedIndex(0);
    UpdatePopupDocHint();
}

void TCustomEasyEdit::UpdatePopupDocHint() {
    const auto hide = [this] {
        if (FPopupDocHint)
            FPopupDocHint->hide();
    };
    TEasyPopup* popup = CurrentPopup();
    if (!PopupListVisible() || !popup) {
        hide();
        return;
    }
    const TEasyPopupWindow& pw = *FPopupWindow;
    const int row = FPopupListBox->GetSelectedIndex();
    int item = -1;
    if (pw.FilterStrings)
        item = size_t(row) < FPopupRowItems.size() ? FPopupRowItems[size_t(row)] : -1;
    else if (pw.CodeStrings.size() == FPopupListBox->RowCount())
        item = row;
    QString doc;
    if (item >= 0 && item < pw.CodeStrings.size()) {
        const QString& code = pw.CodeStrings[item];
        const qsizetype a = code.indexOf(QStringLiteral("#DOCSTART#"));
        const qsizetype b = a < 0 ? -1 : code.indexOf(QStringLiteral("#DOCEND#"), a);
        if (b > a)
            doc = code.mid(a + 10, b - a - 10)
                      .trimmed()
                      .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    if (doc.isEmpty()) {
        hide();
        return;
    }
    if (!FPopupDocHint)
        FPopupDocHint = std::make_unique<TEasyHintWindow>(this);
    TEasyHintWindow& hint = *FPopupDocHint;
    // Beside the list, level with its top, on the side with room for a readable measure (on a
    // narrow screen the side with more room, the measure narrowed to it); word-wrapped to that
    // measure, each line as the hint's rich text reads it.
    const QRect list = popup->geometry();
    const QRect screen = EasyScreenAreaAt(list.topLeft(), this);
    const int gap = 3;
    const int margin = 12;
    const int roomRight = screen.right() - list.right() - gap - margin;
    const int roomLeft = list.left() - gap - screen.left() - margin;
    const int wanted = PopupScale(this, 360);
    const bool right = roomRight >= wanted || roomRight >= roomLeft;
    const int measure =
        std::max(PopupScale(this, 120), std::min(wanted, right ? roomRight : roomLeft));
    const QFontMetrics metrics(hint.font());
    QStringList lines;
    QString line;
    for (const QString& w : doc.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? w : line + u' ' + w;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > measure) {
            lines.append(line);
            line = w;
        } else
            line = longer;
    }
    if (!line.isEmpty())
        lines.append(line);
    for (QString& l : lines)
        l = RtfEscape(l);
    const QString text = lines.join(QStringLiteral("\r\n"));
    const QSize size = hint.CalcSize(text) + QSize(8, 8);
    const int x = right ? list.right() + 1 + gap : list.left() - gap - size.width();
    hint.ActivateHint(QRect(QPoint(x, list.top()), size), text);
}

void TCustomEasyEdit::SizePopupList() {
    TEasyPopup* popup = CurrentPopup();
    if (!PopupListVisible() || !popup)
        return;
    TEasyListBox* list = FPopupListBox;
    const QRect screen = EasyScreenAreaAt(popup->geometry().topLeft(), this);
    const int item = list->ItemHeight();
    const qint64 rows = qint64(list->RowCount()) * (item + 5);
    const int height = std::max<qint64>(item, std::min<qint64>(screen.height() / 4, rows));
    popup->SetClientSize(list->width(), height);
    // Below the bottom of the screen that holds the popup's corner it opens above the caret
    // line (that screen's own bottom, wherever it stands on the desktop).
    const QPoint at = popup->OriginalPopupPos();
    if (EasyPlacePopupList(at, popup->size(), screen, FPainter->GetDefaultLineHeight()).y() !=
        at.y())
        popup->SetPopupDirectionUp();
}

// ---- keys while the list is open -------------------------------------------------------------

bool TCustomEasyEdit::PopupListKeyDown(quint16& Key, int Shift) {
    if (OnPopupKeyDown)
        OnPopupKeyDown(this, Key, Shift);
    if (FPopupListBox)
        FPopupListBox->DefaultKeyDown(Key, Shift);
    bool forwarded = false;
    switch (Key) {
    case vkReturn:
    case vkEscape:
    case vkPrior:
    case vkNext:
    case vkEnd:
    case vkHome:
    case vkUp:
    case vkDown:
    case vkNone:
        break;
    case vkLeft:
    case vkRight:
    case vkInsert:
    case vkDelete:
        HidePopupListBox();
        KeyDown(Key, Shift);
        forwarded = true;
        Key = vkNone;
        break;
    default:
        KeyDown(Key, Shift);
        forwarded = true;
        Key = vkNone;
        break;
    }
    const QPoint caret = CurrentPosition();
    if (PopupListVisible() &&
        (caret.y() != FAutoCompletePos.y() || caret.x() < FAutoCompletePos.x()))
        HidePopupListBox();
    return forwarded;
}

void TCustomEasyEdit::PopupListKeyPress(QChar Key) {
    auto type = [this](QChar C) {
        if (C.unicode() < 32 || C.unicode() == 127 || ReadOnly())
            return;
        InsertTypedText(QString(C));
        FLastKey = C;
        AfterTypedChar(C);
    };
    QChar k = Key;
    if (IsCodeParamChar(k)) {
        HidePopupListBox();
        type(k);
        return;
    }
    if (SelAvail()) {
        HidePopupListBox();
        type(Key);
        ExecAutoCompleteNow(u' ');
        return;
    }
    type(Key);
    FilterPopupList();
}

bool TCustomEasyEdit::PopupKeyPress(QKeyEvent* Event) {
    const TEasyKeyStroke k = EasyKeyStroke(*Event);
    if (k.Key != vkNone && !EasyIsModifierKey(k.Key) && FKeyState == 0 &&
        IsCodeParamShortCut(k.Key, k.Shift)) {
        // The completion short-cut is swallowed; the completion follows after the pause.
        FAutoCompletePos = CurrentPosition();
        FAutoCompleteChar = QChar();
        StartAutoCompleteTimer();
        Event->accept();
        return true;
    }
    if (!PopupListVisible() || !FRouteKeys || EasyIsModifierKey(k.Key))
        return false;
    TEasyPopup* popup = CurrentPopup();
    const QPoint caret = CurrentPosition();
    const quint64 revision = Lines().Revision();
    Event->accept();
    // The popup looks at Enter and Esc first, then the list, then Tab as the dialog key.
    if (popup->KeyDown(k.Key, k.Shift))
        return true;
    if (k.Key == vkTab && !(k.Shift & (ssCtrlFlag | ssAltFlag))) {
        popup->DialogKey(vkTab);
        return true;
    }
    const QString text = EasyTypedText(*Event);
    if (k.Key == vkNone) {
        // A character without a key code of its own (one an input method or a layout's third
        // level types) only types: the list narrows or closes on it as on any other character.
        for (QChar c : text)
            if (PopupListVisible())
                PopupListKeyPress(c);
            else if (!ReadOnly())
                InsertTypedText(QString(c));
    } else if (quint16 key = k.Key; PopupListKeyDown(key, k.Shift)) {
        // The character the key types comes after its key-down, as it does from the keyboard.
        if (PopupListVisible()) {
            if (!FKeyProcessed && !text.isEmpty())
                PopupListKeyPress(text.front());
            else if (k.Key == vkBack)
                PopupListKeyPress(QChar(8));
        } else if (!FKeyProcessed && !text.isEmpty() && !ReadOnly()) {
            // A key that closed the list by moving the caret away still types its text (the
            // keys that close it on purpose, Left, Right, Insert and Delete, type none).
            InsertTypedText(text);
        }
    }
    if (CurrentPosition() != caret || Lines().Revision() != revision)
        EnsureCaretVisible();
    // The choice may have moved (arrows, pages) without the list being narrowed.
    UpdatePopupDocHint();
    return true;
}

// ---- inserting the choice -----------------------------------------------------------------------

void TCustomEasyEdit::PopupListClosed(bool Accepted) {
    if (FPopupDocHint)
        FPopupDocHint->hide();
    const auto done = qScopeGuard([this] {
        FInTemplateCallBack = false;
        FPopupFlag = false;
        DoPopupClosed();
    });
    if (!Accepted || !FPopupListBox)
        return;
    const int selected = FPopupListBox->GetSelectedIndex();
    if (selected < 0)
        return;
    if (FInTemplateCallBack) {
        if (selected < FTemplateIndexes.size())
            InsertCodeTemplate(FTemplateIndexes[selected]);
        return;
    }
    FAutoCompletePosEnd = CurrentPosition();
    const TEasyPopupWindow& pw = *FPopupWindow;
    QString s;
    if (pw.FilterStrings && pw.CodeStrings.size() == pw.Strings.size()) {
        // The row's item among all items (the rows are the visible ones in order): its first
        // column as the item type, its own code string as the text.
        int item = -1;
        if (size_t(selected) < FPopupRowItems.size())
            item = FPopupRowItems[size_t(selected)];
        else
            for (int i = 0, row = -1; i < pw.Strings.size(); ++i)
                if (pw.GetItemVisible(i) && ++row == selected) {
                    item = i;
                    break;
                }
        if (item < 0)
            return;
        QString type;
        for (const TEasyRtfInfo& run : FPopupListBox->Painter().List()[size_t(selected)].Runs) {
            if (run.FString == QLatin1String("|"))
                break;
            type += run.FString;
        }
        s = KItemTypeStart + type.trimmed() + KItemTypeEnd +
            QString(pw.CodeStrings[item]).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    } else if (pw.FilterStrings)
        s = KItemTypeStart + FPopupListBox->ReadCodeString(2) + KItemTypeEnd +
            FPopupListBox->ReadCodeString(3);
    else if (pw.CodeStrings.size() == FPopupListBox->RowCount())
        s = QString(pw.CodeStrings[selected]).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    else
        s = FPopupListBox->Items()[selected];
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    doc->LockUndo();
    const auto unlock = qScopeGuard([doc] { doc->UnlockUndo(); });
    int updatePos = 0;
    DoBeforeInsertPopup(s, updatePos);
    // The handler may have moved the ends of the text the item replaces.
    const QPoint from = FAutoCompletePos;
    const int toX = FAutoCompletePosEnd.x();
    {
        QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
        JumpCaret(from.x(), from.y());
        SetSelection(toX > from.x() ? QRect(from, QPoint(toX, from.y())) : QRect(), slStream);
    }
    if (SelText() != s)
        SetSelText(s);
    else
        JumpCaret(toX, from.y());
    SetSelType(slNone);
    DoAfterInsertPopup();
}

// ---- code templates -----------------------------------------------------------------------------

void TCustomEasyEdit::ShowCodeTemplates(quint8 Code) {
    Q_UNUSED(Code);
    if (CodeTemplates().Count() == 0)
        return;
    bool allow = true;
    QStringList strings;
    if (OnAutoComplete) {
        bool filter = false;
        OnAutoComplete(this, strings, QChar(), allow, filter);
    }
    if (!allow)
        return;
    QString name = strings.join(u'\n');
    if (name.endsWith(u'\n'))
        name.chop(1);
    SelectTemplateWord();
    FInTemplateCallBack = true;
    QStringList lines;
    QStringList codes;
    const int result = FCodeTemplates->TemplateToStrings(lines, FTemplateIndexes, codes, name);
    FPopupWindow->CodeStrings = codes;
    if (!(lines.size() == 1 && result >= 0)) {
        DoShowPopupList(lines, true, false, true);
        return;
    }
    const QPoint caret = CurrentPosition();
    // The typed name lies left of the caret on its line; a position anywhere else is from an
    // earlier completion and is not returned to.
    if (!name.isEmpty() && FAutoCompletePos.y() == caret.y() && FAutoCompletePos.x() <= caret.x()) {
        if (caret != FAutoCompletePos) {
            QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
            JumpCaret(FAutoCompletePos.x(), FAutoCompletePos.y());
        }
    } else
        FAutoCompletePos = CurrentPosition();
    InsertCodeTemplate(FTemplateIndexes.front());
    FInTemplateCallBack = false;
}

void TCustomEasyEdit::SelectTemplateWord() {
    SetSelType(slNone);
    const QPoint caret = CurrentPosition();
    const QString line = Lines().GetStr(caret.y());
    const int at = EditSource()->GetRealChar(caret.y(), caret.x());
    auto isWord = [&](int I) {
        return I >= 0 && I < line.size() && !EditSource()->IsDelimiter(line, I + 1) &&
               (line[I].isLetterOrNumber() || line[I] == u'_');
    };
    if (!FOptions.Contains(eoPersistentBlocks)) {
        if (isWord(at - 1) && isWord(at))
            return;
        int first = 0;
        while (first < line.size() && EditSource()->IsDelimiter(line, first + 1))
            ++first;
        if (!isWord(at - 1) && at != first)
            return;
    }
    TCustomEasyEditSource* doc = EditSource();
    // The selection outlives the update's notice: the caret only goes back to where it was.
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    TEasySourceUpdate update(*doc, oprOther);
    MarkWord();
    JumpCaret(caret.x(), caret.y());
}

void TCustomEasyEdit::InsertCodeTemplate(int Index) {
    if (Index < 0 || Index >= CodeTemplates().Count() || ReadOnly())
        return;
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    {
        TEasySourceUpdate update(*doc, oprInsertBlock);
        doc->LockUndo();
        const auto unlock = qScopeGuard([doc] { doc->UnlockUndo(); });
        QStringList code = FCodeTemplates->Items(Index).Code;
        if (OnBeforeInsertPopup) {
            QString text = code.join(u'\n');
            int updatePos = 0;
            DoBeforeInsertPopup(text, updatePos);
            code = SplitAtLineBreaks(text);
        }
        if (code.isEmpty())
            code.append(QString());
        const QPoint caret = CurrentPosition();
        if (caret != FAutoCompletePos) {
            QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
            JumpCaret(FAutoCompletePos.x(), FAutoCompletePos.y());
            if (caret.y() == FAutoCompletePos.y() && caret.x() > FAutoCompletePos.x())
                SetSelection(QRect(FAutoCompletePos, QPoint(caret.x(), caret.y())), slStream);
        }
        if (SelAvail())
            DeleteBlock();
        SetSelType(slNone);
        doc->SetTemplateInsFlag(true);
        const auto flag = qScopeGuard([doc] { doc->SetTemplateInsFlag(false); });
        const QPoint start = CurrentPosition();
        const int x0 = start.x();
        const int y0 = start.y();
        const QString line = Lines().GetStr(y0);
        const QString prefix = line.left(doc->GetRealChar(y0, x0));
        const bool tabs = !prefix.isEmpty() && std::all_of(prefix.begin(), prefix.end(),
                                                           [](QChar c) { return c == u'\t'; });
        const int n = int(code.size());
        QStringList lines = code;
        if (tabs) {
            for (int i = 1; i < n; ++i)
                lines[i] = prefix + lines[i];
            PasteStrings(lines, slStream);
        } else {
            for (int i = 0; i < n; ++i) {
                JumpCaret(x0, y0);
                doc->BreakString();
            }
            JumpCaret(x0, y0);
            PasteStrings(lines, slBlock);
            const int last = y0 + n - 1;
            JumpCaret(doc->LineEndCol(last), last);
            doc->JoinStrings();
        }
        SetSelType(slNone);
        // The caret mark (a character of code 1) of the template: the caret goes behind it
        // and the mark goes.
        int markLine = -1;
        int markAt = -1;
        for (int i = 0; i < n && markLine < 0; ++i) {
            const qsizetype k = lines[i].indexOf(QChar(1));
            if (k >= 0) {
                markLine = i;
                markAt = int(k);
            }
        }
        if (markLine >= 0) {
            const int y = y0 + markLine;
            const int at = (markLine == 0 || !tabs) ? doc->GetRealChar(y, x0) + markAt : markAt;
            const QString text = Lines().GetStr(y);
            if (at < text.size() && text[at] == QChar(1)) {
                JumpCaret(doc->GetRelativeChar(y, at + 1), y);
                SetSelType(slNone);
                DeleteStr(2);
            }
        } else
            SetSelType(slNone);
    }
    DoAfterInsertPopup();
}

void TCustomEasyEdit::TemplatesCustomSort() {
    std::vector<TEasyCodeTemplate>& list = CodeTemplates().List();
    std::stable_sort(list.begin(), list.end(),
                     [](const TEasyCodeTemplate& A, const TEasyCodeTemplate& B) {
                         return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
                     });
}

// ---- folded-block hints
// ---------------------------------------------------------------------------

void TCustomEasyEdit::ShowCollapsedHint() {
    const int line = FCollapseHintPos.y();
    if (line < 0 || line >= LineCount())
        return;
    const int level = Lines().GetHiddenLevel(line);
    QStringList hidden;
    int i = line + 1;
    for (; i < LineCount() && hidden.size() < 20; ++i) {
        if (Lines().GetVisible(i) || Lines().GetHiddenLevel(i) < level)
            break;
        hidden.append(Lines().Get(i));
    }
    if (hidden.isEmpty())
        return;
    if (hidden.size() == 20 && line + 21 < LineCount())
        hidden.last() += QStringLiteral("...");
    QStringList escaped;
    for (const QString& s : hidden)
        escaped.append(EasyRtfEscapeText(s));
    const QPoint at =
        GlobalCaretPoint(QPoint(EditSource()->LineEndCol(line), line), FPainter->GetLineHeight());
    ShowPopupHint(escaped.join(QStringLiteral("\r\n")), at, false);
}

// ---- block keywords
// -------------------------------------------------------------------------------

QString TCustomEasyEdit::GetMissingWordForInvalide(int WType) {
    if ((WType != 1 && WType != 2) || FSpecialWordsInvalid.empty())
        return {};
    const QPoint caret = CurrentPosition();
    auto reaches = [&](const TEasySpecialWordItem& W) {
        return W.FPoint.y() > caret.y() ||
               (W.FPoint.y() == caret.y() && W.FPoint.x() + W.FLength >= caret.x());
    };
    const TEasySpecialWordItem* found = nullptr;
    if (WType == 1) {
        for (int i : FSpecialWordsInvalid) {
            const TEasySpecialWordItem& w = FSpecialWordsDisplayed[size_t(i)];
            if (!w.FOpen && reaches(w)) {
                found = &w;
                break;
            }
        }
    } else {
        for (int i : FSpecialWordsInvalid) {
            const TEasySpecialWordItem& w = FSpecialWordsDisplayed[size_t(i)];
            if (!w.FOpen)
                continue;
            if (reaches(w))
                break;
            found = &w;
        }
    }
    return found ? EditSource()->GetTextAt(found->FPoint, false) : QString();
}
