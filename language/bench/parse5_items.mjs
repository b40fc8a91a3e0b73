// The time parse5 takes to give what ParseHtmlItems gives, beside which htmlitems_bench puts the
// item list over the same page: the page parsed into a tree with source locations, then walked
// for the attributes the list reads (src, href, background, rel, id, class, name, type) and the
// forms and their fields.
//
//   node parse5_items.mjs PAGE [PASSES]
//
// Prints one line: "ms=<mean ms per pass> items=<attributes and forms per pass> passes=<n>",
// after three passes to warm up. parse5 is the one installed by `npm ci` in language/tests/oracle.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const oracle = new URL('../tests/oracle/package.json', import.meta.url);
const { parse } = await import(pathToFileURL(createRequire(oracle).resolve('parse5')).href);

const wanted = new Set(['src', 'href', 'background', 'rel', 'id', 'class', 'name', 'type']);

function walk(node, counter) {
    if (node.tagName) {
        if (node.tagName === 'form')
            ++counter.items;
        for (const attr of node.attrs ?? [])
            if (wanted.has(attr.name) && node.sourceCodeLocation?.startTag?.attrs?.[attr.name])
                ++counter.items;
    }
    for (const child of node.childNodes ?? [])
        walk(child, counter);
    if (node.content)
        walk(node.content, counter);
}

function items(html) {
    const counter = { items: 0 };
    walk(parse(html, { sourceCodeLocationInfo: true, scriptingEnabled: false }), counter);
    return counter.items;
}

const [page, passArg] = process.argv.slice(2);
if (!page) {
    process.stderr.write('usage: node parse5_items.mjs PAGE [PASSES]\n');
    process.exit(2);
}
const passes = Number(passArg ?? 10);
const html = readFileSync(page, 'utf8');
for (let i = 0; i < 3; ++i)
    items(html);
let count = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < passes; ++i)
    count = items(html);
const ms = Number(process.hrtime.bigint() - start) / 1e6 / passes;
process.stdout.write(`ms=${ms.toFixed(3)} items=${count} passes=${passes}\n`);
