// The same pinned tool packages run directly under node, one tool per process (CSScomb brings a
// polyfill that changes the process's built-ins):
//     node oracle.cjs <node_modules folder> <TOOL> <options JSON> [syntax or parser]  < input
// Prints {"result": ...} or {"error": ..., "line": ...} as JSON.
const path = require("node:path");
const fs = require("node:fs");
const [modules, tool, optionText, language] = process.argv.slice(2);
const need = (name) => require(path.join(modules, name));
const input = fs.readFileSync(0, "utf8");
const options = JSON.parse(optionText || "{}");

async function run() {
    switch (tool) {
        case "JSHINT": {
            const { JSHINT } = need("jshint");
            JSHINT(input, options);
            return JSON.stringify({
                errors: JSHINT.errors.map((e) =>
                    e ? { line: e.line, character: e.character, code: e.code, reason: e.reason } : null
                ),
            });
        }
        case "CSSCOMB": {
            const CSScomb = need("csscomb");
            return new CSScomb(options).processString(input, { syntax: language || "css" });
        }
        case "PRETTIER":
        case "CSSPRETTIER":
            return need("prettier").format(input, options);
        case "CSSO":
            return need("csso").minify(input).css;
        case "HTMLBEAUTIFY":
            return need("js-beautify").html(input, options);
        case "TERSER":
            return (await need("terser").minify(input)).code;
        default:
            throw new Error("unknown tool " + tool);
    }
}

run().then(
    (result) => process.stdout.write(JSON.stringify({ result })),
    (e) => process.stdout.write(JSON.stringify({ error: String(e && e.message), line: e && (e.loc ? e.loc.start.line : e.line) }))
);
