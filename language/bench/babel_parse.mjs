// The time @babel/parser with JSX takes over a script, beside which jsx_bench puts the JSX
// scanner's figures for the same file. The copies of a component in the file declare the same
// names again, which the parser reports and recovers from.
//
//   node babel_parse.mjs FILE [PASSES]
//
// Prints one line: "ms=<mean ms per pass> elements=<JSX elements> passes=<n>", after three
// passes to warm up. The parser is the one installed by `npm ci` in language/tests/oracle.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const oracle = new URL('../tests/oracle/package.json', import.meta.url);
const { parse } = await import(
    pathToFileURL(createRequire(oracle).resolve('@babel/parser')).href);

function parseScript(code) {
    return parse(code, { sourceType: 'module', plugins: ['jsx'], errorRecovery: true });
}

// The JSX elements of the tree, counted without the comments and positions.
function countElements(node) {
    if (Array.isArray(node))
        return node.reduce((n, item) => n + countElements(item), 0);
    if (!node || typeof node.type !== 'string')
        return 0;
    let n = node.type === 'JSXElement' ? 1 : 0;
    for (const [key, value] of Object.entries(node))
        if (key !== 'loc' && !key.endsWith('Comments') && value && typeof value === 'object')
            n += countElements(value);
    return n;
}

const [file, passArg] = process.argv.slice(2);
if (!file) {
    process.stderr.write('usage: node babel_parse.mjs FILE [PASSES]\n');
    process.exit(2);
}
const passes = Number(passArg ?? 10);
const code = readFileSync(file, 'utf8');
for (let i = 0; i < 3; ++i)
    parseScript(code);
let ast = null;
const start = process.hrtime.bigint();
for (let i = 0; i < passes; ++i)
    ast = parseScript(code);
const ms = Number(process.hrtime.bigint() - start) / 1e6 / passes;
process.stdout.write(`ms=${ms.toFixed(3)} elements=${countElements(ast.program)} passes=${passes}\n`);
