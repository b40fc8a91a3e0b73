// Checks media queries against css-tree's parser, for the media query dialog's test: reads one
// query per line on standard input, parses "@media <query> {}" and prints "ok", or
// "bad\t<query>\t<css-tree's message>" when the parser reported an error.
import { readFileSync } from 'node:fs';
import { parse } from 'css-tree';

const lines = readFileSync(0, 'utf8').split('\n').filter((l) => l.length > 0);
for (const query of lines) {
    const errors = [];
    parse(`@media ${query} {}`, { onParseError: (e) => errors.push(e.message) });
    console.log(errors.length === 0 ? 'ok' : `bad\t${query}\t${errors[0]}`);
}
