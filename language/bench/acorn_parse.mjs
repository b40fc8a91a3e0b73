// The time acorn takes to parse a script, beside which jsparser_bench puts the outline
// parser's pass over the same file. acorn parses without locations (the outline parser keeps
// only name positions) and builds its tree.
//
//   node acorn_parse.mjs SCRIPT [PASSES]
//
// Prints one line: "ms=<mean ms per pass> nodes=<top-level statements> passes=<n>", after
// three passes to warm up. acorn is the one installed by `npm ci` in language/tests/oracle.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const oracle = new URL('../tests/oracle/package.json', import.meta.url);
const { parse } = await import(pathToFileURL(createRequire(oracle).resolve('acorn')).href);

const [script, passArg] = process.argv.slice(2);
if (!script) {
    process.stderr.write('usage: node acorn_parse.mjs SCRIPT [PASSES]\n');
    process.exit(2);
}
const passes = Number(passArg ?? 10);
const source = readFileSync(script, 'utf8');
const once = () => parse(source, { ecmaVersion: 'latest', sourceType: 'script' }).body.length;
for (let i = 0; i < 3; ++i)
    once();
let nodes = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < passes; ++i)
    nodes = once();
const ms = Number(process.hrtime.bigint() - start) / 1e6 / passes;
process.stdout.write(`ms=${ms.toFixed(3)} nodes=${nodes} passes=${passes}\n`);
