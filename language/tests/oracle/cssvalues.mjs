// Checks declaration values against css-tree's grammar, for the gradient writers' test: reads
// "property\tvalue" lines on standard input and prints one line per value, "ok" or
// "bad\t<property>\t<value>\t<css-tree's message>".
import { readFileSync } from 'node:fs';
import { lexer } from 'css-tree';

const lines = readFileSync(0, 'utf8').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
    const tab = line.indexOf('\t');
    const property = line.slice(0, tab);
    const value = line.slice(tab + 1);
    const result = lexer.matchProperty(property, value);
    if (result.matched) {
        console.log('ok');
    } else {
        const message = String(result.error && result.error.message).split('\n')[0];
        console.log(`bad\t${property}\t${value}\t${message}`);
    }
}
