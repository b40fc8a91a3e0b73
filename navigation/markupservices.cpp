/*
 * Sends each request to the function set in the shared TMarkupServices, or else edits the active
 * document's editor directly. The entry is tested at every call, so it can be set or emptied while
 * the program runs. Offsets in the editor count from 0, but the tag parser's positions count from
 * 1, hence the "- 1" where one becomes the other.
 */
#include "navigation/markupservices.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "language/markuptags.h"

namespace {

TEasyEdit* ActiveEditor() {
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    return form ? form->Editor() : nullptr;
}

// The stand-ins: plain edits of the active editor, each one undo step, the caret after the text
// put in.
void ReplaceSelection(TEasyEdit& Edit, const QString& Text) {
    // Read before the edit, which may move the caret. "xy" put in at 5 leaves the caret at 7.
    const int start = Edit.SelStart();
    Edit.SetSelText(Text);
    Edit.SetSelStart(start + int(Text.size()));
}

bool StandInSetTagAttribute(const QString& Name, const QString& Value) {
    TEasyEdit* edit = ActiveEditor();
    if (!edit)
        return false;
    const QString text = edit->Lines().Text();
    const int caret = edit->SelStart();
    const int start = GetTagStartAt(text, caret);
    if (start <= 0)
        return false;
    QStringList params;
    TTagData tag;
    tag.TagStart = start;
    tag.SearchParam = Name.toLower();
    tag.Params = &params;
    if (!ParseTagData(text, tag) || tag.TagEnd <= 0)
        return false;
    // A quote inside the value would end the attribute early, so it is written as an entity.
    const QString quoted = u'"' + QString(Value).replace(u'"', QLatin1String("&quot;")) + u'"';
    if (tag.SearchValueStart > 0) {
        // Present: its value replaced.
        edit->SetSelStart(tag.SearchValueStart - 1);
        edit->SetSelLength(tag.SearchValueLength);
        ReplaceSelection(*edit, quoted);
        return true;
    }
    // Added before the ">" (or the "/>") that ends the tag.
    int at = tag.TagEnd - 1;
    if (at > 0 && text[at - 1] == u'/')
        --at;
    // Steps back over blanks too, so "<br />" becomes "<br id="x" />" with its blank before the
    // slash kept.
    while (at > 0 && text[at - 1].isSpace())
        --at;
    edit->SetSelStart(at);
    // ReplaceSelection leaves the caret behind the closing quote, so it is set once more. For "id"
    // with an empty value at 3, that is 3 + 2 + 3 + 2 - 2 = 8, between the quotes.
    ReplaceSelection(*edit, u' ' + Name + u'=' + quoted);
    // Between the quotes, where the value is typed.
    edit->SetSelStart(at + int(Name.size()) + 3 + int(quoted.size()) - 2);
    return true;
}

} // namespace

TMarkupServices& MarkupServices() {
    static TMarkupServices services;
    return services;
}

void InsertMarkup(const QString& Text) {
    if (MarkupServices().InsertMarkup) {
        MarkupServices().InsertMarkup(Text);
        return;
    }
    // Goes through InsertAtCaret, so that entry is still used when only InsertMarkup is empty.
    InsertAtCaret(Text);
}

void SurroundWithMarkup(const QString& Open, const QString& Close) {
    if (MarkupServices().SurroundWithMarkup) {
        MarkupServices().SurroundWithMarkup(Open, Close);
        return;
    }
    ::SurroundSelection(Open, Close);
}

bool SetTagAttribute(const QString& Name, const QString& Value) {
    if (MarkupServices().SetTagAttribute)
        return MarkupServices().SetTagAttribute(Name, Value);
    return StandInSetTagAttribute(Name, Value);
}

void InsertAtCaret(const QString& Text) {
    if (MarkupServices().InsertAtCaret) {
        MarkupServices().InsertAtCaret(Text);
        return;
    }
    if (TEasyEdit* edit = ActiveEditor())
        ReplaceSelection(*edit, Text);
}

void SurroundSelectionWith(const QString& Before, const QString& After) {
    if (MarkupServices().SurroundSelection) {
        MarkupServices().SurroundSelection(Before, After);
        return;
    }
    ::SurroundSelection(Before, After);
}
