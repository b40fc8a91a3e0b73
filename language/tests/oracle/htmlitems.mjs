// The elements and attributes an HTML parser finds in a page, for language_tests to compare the
// HTML item list with. Prints one JSON object: for every file named on the command line, the
// elements written in the source in text order, each as
//
//   { "tag": name as the parser gives it, "start": 0-based offset of its "<",
//     "written": the name as written (the source after "<" up to a blank, "<" or ">"),
//     "form": offset of the "<" of the nearest enclosing form element, or -1,
//     "attrs": [ { "name": lower-cased name, "value": the value as written (no entity decoded),
//                  "valueStart": offset of its first character, "quoted": true or false,
//                  "hasValue": whether "=" follows the name } ] }
//
// Offsets are UTF-16 code units of the file read as UTF-8. The parser runs with scripting off,
// so the contents of <noscript> are markup, as the item list reads them. Elements the parser
// makes up (an implied <html>, <head>, <body>, <tbody>) have no place in the source and are left
// out, and so are the copies it makes when it reopens formatting elements.
//
//   node htmlitems.mjs FILE...
//
// Needs `npm ci` in this folder (scripts/install-deps.sh runs it).
import { readFileSync } from 'node:fs';
import { parse } from 'parse5';

// One attribute from its source text `name`, `name=value`, `name="value"`.
function readAttribute(source, loc, name) {
    const text = source.slice(loc.startOffset, loc.endOffset);
    const m = /^[^\s=]+\s*(=\s*)?/.exec(text);
    if (!m || !m[1])
        return { name, value: '', valueStart: loc.endOffset, quoted: false, hasValue: false };
    let at = m[0].length;
    const quote = text[at];
    if (quote === '"' || quote === "'") {
        const close = text.lastIndexOf(quote);
        const end = close > at ? close : text.length;
        return { name, value: text.slice(at + 1, end), valueStart: loc.startOffset + at + 1,
                 quoted: close > at, hasValue: true };
    }
    return { name, value: text.slice(at), valueStart: loc.startOffset + at, quoted: false,
             hasValue: true };
}

function collect(source, node, form, seen, out) {
    const loc = node.sourceCodeLocation;
    let innerForm = form;
    if (node.tagName && loc && loc.startTag && !seen.has(loc.startTag.startOffset)) {
        const start = loc.startTag.startOffset;
        seen.add(start);
        const written = /^[^\0\t\n\r <>]*/.exec(source.slice(start + 1))[0].toLowerCase();
        const attrs = [];
        for (const attr of node.attrs ?? []) {
            const attrLoc = loc.startTag.attrs?.[attr.name];
            if (attrLoc)
                attrs.push(readAttribute(source, attrLoc, attr.name));
        }
        out.push({ tag: node.tagName, start, written, form, attrs });
        if (node.tagName === 'form')
            innerForm = start;
    }
    for (const child of node.childNodes ?? [])
        collect(source, child, innerForm, seen, out);
    if (node.content) // a <template>'s contents live in a fragment of their own
        collect(source, node.content, innerForm, seen, out);
}

const files = process.argv.slice(2);
if (files.length === 0) {
    process.stderr.write('usage: node htmlitems.mjs FILE...\n');
    process.exit(2);
}
const result = {};
for (const file of files) {
    const source = readFileSync(file, 'utf8');
    const document = parse(source, { sourceCodeLocationInfo: true, scriptingEnabled: false });
    const elements = [];
    collect(source, document, -1, new Set(), elements);
    elements.sort((a, b) => a.start - b.start);
    result[file] = elements;
}
process.stdout.write(JSON.stringify(result));
