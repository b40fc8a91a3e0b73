// Prints the rules of each CSS file as css-tree reads them, for the style sheet parser's oracle
// test: per file "# path", per rule "R\t<grouping at-rule>\t<selector source>", then
// "D\tname\tvalue source" per declaration and "V\tdef|use\tname" per custom property, in
// source order. Rules nested in rules, and the blocks of other at-rules, are counted on "N"
// and "A" lines.
import { readFileSync } from 'node:fs';
import { parse, walk } from 'css-tree';

const grouping = /^(-(moz|webkit|o)-)?(media|supports|document|keyframes)$/i;
const oneLine = (s) => s.replace(/\s+/g, ' ').trim();

for (const file of process.argv.slice(2)) {
    const src = readFileSync(file, 'utf8');
    const ast = parse(src, { positions: true, parseCustomProperty: true });
    const out = [`# ${file}`];
    let nested = 0;
    const otherAtrules = {};
    const slice = (node) => src.slice(node.loc.start.offset, node.loc.end.offset);
    const visit = (node, group, inRule) => {
        if (!node) return;
        if (node.type === 'StyleSheet' || node.type === 'Block') {
            node.children.forEach((c) => visit(c, group, inRule));
        } else if (node.type === 'Atrule') {
            if (grouping.test(node.name) && node.block) {
                // The source up to the block: css-tree's prelude location drops outer
                // parentheses of a condition.
                const header = src.slice(node.loc.start.offset, node.block.loc.start.offset);
                node.block.children.forEach((c) => visit(c, oneLine(header), inRule));
            } else if (node.block) {
                otherAtrules[node.name] = (otherAtrules[node.name] || 0) + 1;
            }
        } else if (node.type === 'Rule') {
            if (inRule) {
                ++nested;
                return;
            }
            out.push(`R\t${group}\t${oneLine(slice(node.prelude))}`);
            const vars = [];
            node.block.children.forEach((d) => {
                if (d.type === 'Rule') {
                    ++nested;
                    return;
                }
                if (d.type !== 'Declaration') return;
                const text = slice(d);
                const value = text.slice(text.indexOf(':') + 1).trim();
                walk(d.value, (n) => {
                    if (n.type === 'Function' && n.name.toLowerCase() === 'var') {
                        const first = n.children.first;
                        if (first && first.type === 'Identifier' && first.name.startsWith('--'))
                            out.push(`V\tuse\t${first.name}`);
                    }
                });
                if (d.property.startsWith('--')) out.push(`V\tdef\t${d.property}`);
                else out.push(`D\t${d.property}\t${oneLine(value)}`);
            });
        }
    };
    visit(ast, '', false);
    out.push(`N\t${nested}`);
    for (const [name, count] of Object.entries(otherAtrules)) out.push(`A\t${name}\t${count}`);
    process.stdout.write(out.join('\n') + '\n');
}
