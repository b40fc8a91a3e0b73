// Each declaration of a style sheet with css-tree's verdict, for the CSS checker's comparison:
//     node csstreeverdicts.cjs <node_modules folder> <sheet>
// Prints one JSON line per declaration: {"start": 0-based offset of the property name, "end":
// offset after the value, "property", "verdict": "valid", "invalid" or "unknown"}. Custom
// properties ("--x") are left out: they take any value. css-tree's lexer does not substitute
// variables, so a value using var() is judged by its syntax alone: "valid" unless the parser
// met an error inside the declaration.
const path = require("node:path");
const fs = require("node:fs");
const [modules, sheet] = process.argv.slice(2);
const csstree = require(path.resolve(modules, "css-tree"));
const text = fs.readFileSync(sheet, "utf8");
const parseErrors = [];
const ast = csstree.parse(text, {
    positions: true,
    onParseError: (error) => parseErrors.push(error.offset),
});
const out = [];
csstree.walk(ast, {
    visit: "Declaration",
    enter(node) {
        if (node.property.startsWith("--") || !node.loc) return;
        const match = csstree.lexer.matchDeclaration(node);
        let verdict = "valid";
        if (/var\(/i.test(csstree.generate(node.value)))
            verdict = parseErrors.some((at) => at >= node.loc.start.offset && at < node.loc.end.offset)
                ? "invalid" : "valid";
        else if (match.error)
            verdict = match.error.name === "SyntaxReferenceError" ? "unknown" : "invalid";
        out.push(JSON.stringify({
            start: node.loc.start.offset, end: node.loc.end.offset,
            property: node.property, verdict,
        }));
    },
});
process.stdout.write(out.join("\n") + "\n");
