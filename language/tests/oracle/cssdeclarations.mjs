// The rules of each CSS file as css-tree reads them, for the tests of the sheets the CSS editing
// operations write: per rule one line, its selector (blank runs made one blank) followed by
// "|name=value" per declaration (the value's source, blank runs made one blank); a parse error
// gives a line "error: " and css-tree's message. Each file's lines end with a line "----".
import { readFileSync } from 'node:fs';
import { parse } from 'css-tree';

const oneLine = (s) => s.replace(/\s+/g, ' ').trim();

for (const file of process.argv.slice(2)) {
    const src = readFileSync(file, 'utf8');
    const out = [];
    const ast = parse(src, {
        positions: true,
        parseValue: false,
        onParseError: (e) => out.push(`error: ${e.message}`),
    });
    const slice = (node) => src.slice(node.loc.start.offset, node.loc.end.offset);
    const visit = (list) => {
        list.forEach((node) => {
            if (node.type === 'Rule') {
                let line = oneLine(slice(node.prelude));
                node.block.children.forEach((d) => {
                    if (d.type === 'Declaration') {
                        const text = slice(d);
                        line += `|${d.property}=${oneLine(text.slice(text.indexOf(':') + 1))}`;
                    }
                });
                out.push(line);
                visit(node.block.children);
            } else if (node.type === 'Atrule' && node.block) {
                visit(node.block.children);
            }
        });
    };
    visit(ast.children);
    process.stdout.write(out.join('\n') + '\n----\n');
}
