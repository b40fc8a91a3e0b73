#pragma once
// Text transformations for the copies of a document that a preview loads from a temporary
// file. They read the text they are given and return a new one; they keep no state, so how a
// preview uses them (following the caret, tracing a click back to the source) stays its own
// affair. Positions are 1-based indexes of UTF-16 code units.
#include <QString>

// The attribute InsertEditPosMarker writes into start tags; its value is the position of the
// tag's "<" in the unmarked text.
inline constexpr char EditPosMarkerAttr[] = "quillmereedpos";
// The id InsertEditPosAnchor gives an element that has none.
inline constexpr char EditPosAnchorId[] = "quillmereedposID";

// A copy of Text in which every start tag carries the marker attribute
// (<p quillmereedpos="1" >, <img quillmereedpos="9" />). Closing tags, declarations and
// comments get none, and neither do html, head, title, noframes and br (any letter case).
// Tags are found textually, in scripts too; a tag left open at the end of the text ends the
// marking, the rest is copied as it is.
QString InsertEditPosMarker(const QString& Text);

// The element around the caret (Pos: the characters before it, as GetTagStartAt takes it) for
// scrolling a page to it: the tag at the caret when it is in a start tag, else the nearest
// start tag before it that is still open (self-closing tags and br count as closed). True when
// there is such an element: Id is its id; when it has none, its ">" in Text is replaced by
// " id="quillmereedposID" >", Id is that id and Inserted is true. False, with Text unchanged
// and Id empty, when no element encloses the caret.
bool InsertEditPosAnchor(QString& Text, int Pos, QString& Id, bool& Inserted);

// Text with every protocol-relative href and src value inside a tag given the "https:"
// scheme: a page loaded from a local file would otherwise look for it on the file system.
// Only the exact openings href="//, src="//, href='// and src='// count (letter case and blanks
// as written); an opening in text content, after a ">", stays as it is.
QString FixProtocolRelativeUrls(const QString& Text);
