// The JSX elements a JavaScript parser finds in a script, for language_tests to compare the JSX
// scanner's listing with. For every file named on the command line it prints a line "# FILE"
// and then one line "NAME<TAB>START<TAB>END" per JSX element, in the order of their starts:
// the element's tag name as written ("A.B" for a member name, "ns:name" for a namespaced one)
// and the 0-based offsets of its "<" and just past its final ">", in UTF-16 code units of the
// file read as UTF-8. Fragments (<>...</>) are not elements.
//
//   node jsxelements.mjs FILE...
//
// Needs `npm ci` in this folder (scripts/install-deps.sh runs it).
import { readFileSync } from 'node:fs';
import { parse } from '@babel/parser';

function tagName(name) {
    switch (name.type) {
    case 'JSXIdentifier':
        return name.name;
    case 'JSXMemberExpression':
        return `${tagName(name.object)}.${tagName(name.property)}`;
    case 'JSXNamespacedName':
        return `${name.namespace.name}:${name.name.name}`;
    default:
        return '?';
    }
}

function collect(node, out) {
    if (Array.isArray(node)) {
        for (const item of node)
            collect(item, out);
        return;
    }
    if (!node || typeof node.type !== 'string')
        return;
    if (node.type === 'JSXElement')
        out.push([node.start, node.end, tagName(node.openingElement.name)]);
    for (const [key, value] of Object.entries(node)) {
        if (key === 'loc' || key === 'extra' || key === 'comments' || key.endsWith('Comments'))
            continue;
        if (value && typeof value === 'object')
            collect(value, out);
    }
}

const files = process.argv.slice(2);
if (files.length === 0) {
    process.stderr.write('usage: node jsxelements.mjs FILE...\n');
    process.exit(2);
}
const lines = [];
for (const file of files) {
    const ast = parse(readFileSync(file, 'utf8'), {
        sourceType: 'module',
        plugins: ['jsx', 'classProperties'],
    });
    const elements = [];
    collect(ast.program, elements);
    elements.sort((a, b) => a[0] - b[0]);
    lines.push(`# ${file}`);
    for (const [start, end, name] of elements)
        lines.push(`${name}\t${start}\t${end}`);
}
process.stdout.write(lines.join('\n') + '\n');
