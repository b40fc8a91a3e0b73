// css-tree's parse of a style sheet, timed inside node so that its start-up is left out:
// prints "ms=<mean ms per parse> rules=<count>".
import { readFileSync } from 'node:fs';
import { parse, walk } from 'css-tree';

const [file, runs = '10'] = process.argv.slice(2);
const src = readFileSync(file, 'utf8');
parse(src); // warm-up
const n = Number(runs);
let ast;
const t0 = performance.now();
for (let i = 0; i < n; ++i) ast = parse(src, { parseValue: false });
const ms = (performance.now() - t0) / n;
let rules = 0;
walk(ast, { visit: 'Rule', enter: () => ++rules });
console.log(`ms=${ms.toFixed(3)} rules=${rules}`);
