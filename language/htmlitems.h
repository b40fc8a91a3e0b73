#pragma once
// The things of a markup document that code insight, the Code Explorer and the completion lists
// offer: images, hyperlinks, linked style sheets, external scripts, ids, classes, forms and their
// fields, and on request every start tag. One forward pass over the text, tolerant of anything;
// no tree, no validation. PHP and ASP islands, comments and script contents are passed over.
//
// Positions are 1-based indexes of UTF-16 code units. Tag and attribute names are matched
// without regard to case; values are copied as written.
#include <QString>

#include <cstdint>
#include <vector>

enum THtmlItemType : std::uint8_t {
    hltImage,      // "src" of img, table, body; "background" of table, body, td
    hltHyperlink,  // "href" of a, area
    hltStyle,      // "href" of a link whose "rel" is "stylesheet"
    htlScript,     // "src" of script
    hltId,         // a quoted value of an attribute whose name ends in "id"
    hltClass,      // a quoted value of an attribute whose name ends in "class", whole
    hltForm,       // a form: its "name", or "Form" and its number in the document
    hltFormInput,  // the fields of a form, by their "name": an input of any other type
    hltFormSelect, // select
    hltFormText,   // textarea
    hltFormRadio,  // input type "radio"
    hltFormCheck,  // input type "checkbox"
    hltFormHidden, // input type "hidden"
    hltFormButton, // input type "button", "submit" or "reset"
    hltFormImage,  // input type "image"
    htTag,         // a start tag (only when tags are listed)
    htAttribute,   // not produced by the parser; for the lists that show attributes
};

struct THtmlItem {
    QString Text;  // the value; for ids and classes followed by " (tag)" unless tags are listed
    int Start = 0; // the value's first character; forms and fields: after the "<"; tags: the "<"
    QString Form;  // fields: the name of the enclosing form ("Form" and its number without one)
    THtmlItemType ItemType = hltImage;
};

using THtmlItems = std::vector<THtmlItem>;

// Appends a copy of Item.
void AddHtmlItem(const THtmlItem& Item, THtmlItems& Items);

// The items of Text in document order, Items replaced. With WithTags every start tag outside
// <noscript> gives an htTag item (its name lower-cased as written) and ids and classes carry no
// tag name.
void ParseHtmlItems(const QString& Text, bool WithTags, THtmlItems& Items);

// ParseHtmlItems without tags, leaving out every item whose text holds a template delimiter
// ("{{", "{%" or "{#").
void ParseHtmlItemsSkipTemplates(const QString& Text, THtmlItems& Items);
