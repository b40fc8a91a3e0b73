// The start tags an HTML parser finds in a page, for language_tests to compare the markup tag
// finder with. For every file named on the command line it prints a line "# FILE" and then one
// line "NAME<TAB>OFFSET" per element written in the source, in text order: the element's name
// as the parser gives it (lower case for HTML elements) and the 0-based offset of its "<" in
// UTF-16 code units of the file read as UTF-8. Elements the parser makes up (an implied <html>,
// <head>, <body> or <tbody>) have no place in the source and are left out, and so is an element
// the parser copies when it reopens formatting elements (it keeps the place of the original).
//
//   node starttags.mjs FILE...
//
// Needs `npm ci` in this folder (scripts/install-deps.sh runs it).
import { readFileSync } from 'node:fs';
import { parse } from 'parse5';

function collect(node, seen, out) {
    const loc = node.sourceCodeLocation;
    if (node.tagName && loc && loc.startTag && !seen.has(loc.startTag.startOffset)) {
        seen.add(loc.startTag.startOffset);
        out.push([loc.startTag.startOffset, loc.startTag.endOffset, node.tagName]);
    }
    for (const child of node.childNodes ?? [])
        collect(child, seen, out);
    if (node.content) // a <template>'s contents live in a fragment of their own
        collect(node.content, seen, out);
}

const files = process.argv.slice(2);
if (files.length === 0) {
    process.stderr.write('usage: node starttags.mjs FILE...\n');
    process.exit(2);
}
const lines = [];
for (const file of files) {
    const document = parse(readFileSync(file, 'utf8'), { sourceCodeLocationInfo: true });
    const tags = [];
    collect(document, new Set(), tags);
    tags.sort((a, b) => a[0] - b[0]);
    lines.push(`# ${file}`);
    for (const [start, end, name] of tags)
        lines.push(`${name}\t${start}\t${end}`);
}
process.stdout.write(lines.join('\n') + '\n');
