#pragma once
// What the navigation panels ask of the active document's markup and editing services when they
// insert something or work on a CSS rule: markup put in at the caret or around the selection,
// an attribute set in the tag at the caret, text put in at the caret or around the selection,
// the CSS rule commands, and the document's markup specification. The HTML and CSS authoring
// tools bring the full bodies and set them here; until then, and for every entry left empty,
// the stand-ins below work on the active document's editor directly. Tests put recording fakes
// in their place.
#include <QString>

#include <functional>

struct TMarkupServices {
    // Markup in at the caret (replacing the selection); around the selection.
    std::function<void(const QString& Text)> InsertMarkup;
    std::function<void(const QString& Open, const QString& Close)> SurroundWithMarkup;
    // Sets (adds) one attribute of the tag the caret stands in; false when it is in none.
    std::function<bool(const QString& Name, const QString& Value)> SetTagAttribute;
    // Plain text in at the caret; around the selection.
    std::function<void(const QString& Text)> InsertAtCaret;
    std::function<void(const QString& Before, const QString& After)> SurroundSelection;
    // The rule commands of the style tools: a new rule after the one at the caret, a copy of it,
    // its deletion. Empty: the commands are not available.
    std::function<void()> CreateCssRule;
    std::function<void()> DuplicateCssRule;
    std::function<void()> DeleteCssRule;
};

// The program's one set; entries left empty fall back to the stand-ins.
TMarkupServices& MarkupServices();

// Through the set or the stand-ins. Without an active document nothing happens (false, empty).
void InsertMarkup(const QString& Text);
void SurroundWithMarkup(const QString& Open, const QString& Close);
bool SetTagAttribute(const QString& Name, const QString& Value);
void InsertAtCaret(const QString& Text);
void SurroundSelectionWith(const QString& Before, const QString& After);
// The document's markup specification and its empty-element syntax are the document windows'
// (GetDocumentDoctype and UseXhtmlSyntax of documents/blockwords.h).
