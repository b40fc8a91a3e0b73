// Tag operations of the document window (select, delete, the contents of an element, the case
// of tags) and the marking of every occurrence of the selected text.
#include "documents/childform.h"
#include "documents/textchars.h"

#include "documents/editprocs.h"
#include "documents/foldregions.h"
#include "foundation/stringsu.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

namespace {

// White space at either end of the selected text: such a selection marks nothing.
bool HasOuterBlank(const QString& S) {
    return S.isEmpty() || S.front().unicode() <= 32 || S.back().unicode() <= 32;
}

} // namespace

void TChildForm::UpperTags(bool Upper, bool OnlyNames) {
    switch (DocType) {
    case dtHTML:
    case dtPHP:
    case dtASP:
    case dtSmarty:
    case dtTwig:
    case dtSVG:
        break;
    default:
        return;
    }
    if (!FEditor->SelAvail())
        return;
    FEditor->SetSelText(ChangeTagCase(FEditor->SelText(), Upper, OnlyNames));
}

void TChildForm::SelectTag() {
    const QString& text = CrLfText();
    const int selStart = std::min<int>(FEditor->SelStart(), int(text.size()));
    // 0-based indexes: the "<" before the caret, a ">" before the character before the caret,
    // and the first ">" from the character before the caret on.
    const int a = selStart > 0 ? int(text.lastIndexOf(u'<', selStart - 1)) : -1;
    const int c = selStart > 1 ? int(text.lastIndexOf(u'>', selStart - 2)) : -1;
    const int d = int(text.indexOf(u'>', std::max(selStart - 1, 0)));
    if (a < 0 || d < 0 || a >= d || c >= a)
        return;
    FEditor->SetSelStart(a);
    FEditor->SetSelLength(d - a + 1);
}

void TChildForm::DelTag() {
    SelectTag();
    if (FEditor->SelAvail())
        FEditor->ClearSelection();
}

namespace {

// The element whose opening or closing tag holds the caret (SelStart), over the lower-cased
// text; false when the caret is in no tag.
bool ElementAtCaret(const QString& Text, int SelStart, TMarkupBlock& Block) {
    SelStart = std::min<int>(SelStart, int(Text.size()));
    const int a = SelStart > 0 ? int(Text.lastIndexOf(u'<', SelStart - 1)) : -1;
    if (a < 0 || Text.indexOf(u'>', std::max(SelStart - 2, 0)) < 0)
        return false;
    const bool closing = a + 1 < Text.size() && Text[a + 1] == u'/';
    int i = a + (closing ? 2 : 1);
    const int nameStart = i;
    while (i < Text.size() && IsTagNameChar(Text[i]))
        ++i;
    const QString name = Text.mid(nameStart, i - nameStart);
    if (name.isEmpty())
        return false;
    return closing ? GetEnclosingTagBlock(Text, a + 1, name, Block)
                   : GetTagBlock(Text, a + 1, name, Block);
}

} // namespace

void TChildForm::SelectTextBetweenTags() {
    TMarkupBlock block;
    if (!ElementAtCaret(CrLfText().toLower(), FEditor->SelStart(), block))
        return;
    JumpToTextPos(*FEditor, block.Position - 1, true);
    FEditor->SetSelLength(int(block.Contents.size()));
    if (!AppSettings.CodeCollapse2)
        UpdateSelectionFold(*FEditor, true);
}

void TChildForm::FindClosingTag() {
    TMarkupBlock block;
    if (!ElementAtCaret(CrLfText().toLower(), FEditor->SelStart(), block))
        return;
    JumpToTextPos(*FEditor, block.TagStart - 1, true);
    FEditor->SetSelLength(block.TagEnd - block.TagStart);
    if (!AppSettings.CodeCollapse2)
        UpdateSelectionFold(*FEditor, true);
}

void TChildForm::DoHighlightSelectedWord() {
    const QString s = FEditor->GetSelText();
    if (HasOuterBlank(s))
        return;
    FlagSelectionHighlighted = FEditor->HighlightFindWords(s, false);
}

void TChildForm::DoUnHighlightSelectedWords() {
    FEditor->UnHighlightFindWords();
    FlagSelectionHighlighted = false;
}
