// The hidden tool page's scripts (handler.js, the tool scripts and the vendored libraries as the
// build lays them out beside the program) run in a stand-in page under node; each tool's reply
// must equal, byte for byte, what the same pinned package gives when run directly under node
// with the same options on the same input. Inputs: Bootstrap 5's CSS and jQuery from Debian's
// packages (whatever version is installed: the oracle runs at test time), a JSX component and a
// page with three style and two script blocks.
//     CORVEL_SCRIPTS_DIR=<bin>/scripts CORVEL_JSTOOLS_MODULES=scripts/jstools/node_modules \
//         node --test tools/tests/pagetools.test.mjs
// ctest runs them in groups side by side, picked by name (cmake/jstools.cmake): a new test's
// name must match one of the groups' patterns there.
import test from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PageHost, dataText, linesText } from "./pagehost.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const scripts = process.env.CORVEL_SCRIPTS_DIR;
const modules = process.env.CORVEL_JSTOOLS_MODULES;
assert.ok(scripts && modules, "CORVEL_SCRIPTS_DIR and CORVEL_JSTOOLS_MODULES must be set");

const bootstrapCss = fs.readFileSync("/usr/share/javascript/bootstrap5/css/bootstrap.css", "utf8");
const jquery = fs.readFileSync("/usr/share/javascript/jquery/jquery.js", "utf8");
const jsx = fs.readFileSync(path.join(here, "pagetools/component.jsx"), "utf8");
const page = fs.readFileSync(path.join(here, "pagetools/page.html"), "utf8");

const optionText = (relative) => fs.readFileSync(path.join(scripts, relative), "utf8");
const options = (relative) => JSON.parse(optionText(relative));
const extendedKeys = ["openingBraceNewLine", "selectorGroupSpacing", "preventSplittingSelector", "colorsUpperCase"];
function withoutExtended(object) {
    const copy = { ...object };
    for (const key of extendedKeys) delete copy[key];
    return copy;
}

// The contents of every element of a name in the fixture page.
function blocks(name) {
    const found = [];
    const pattern = new RegExp(`<${name}[^>]*>([\\s\\S]*?)</${name}>`, "g");
    for (let m; (m = pattern.exec(page)); ) found.push(m[1]);
    return found;
}

function oracle(tool, toolOptions, input, language = "") {
    return new Promise((resolve, reject) => {
        const child = execFile(
            process.execPath,
            [path.join(here, "oracle.cjs"), modules, tool, JSON.stringify(toolOptions), language],
            { maxBuffer: 256 * 1024 * 1024 },
            (error, stdout, stderr) => (error ? reject(new Error(stderr || error.message)) : resolve(JSON.parse(stdout)))
        );
        child.stdin.end(input);
    });
}

const pageHost = new PageHost(scripts);

// One request through the page beside the oracle; the page's reply must carry the oracle's
// result and no error.
async function same(channel, data, oracleRun) {
    const [reply, expected] = await Promise.all([pageHost.request(channel, data), oracleRun]);
    assert.equal(expected.error, undefined, "the oracle failed: " + expected.error);
    assert.equal(reply.extra, "", `${channel} answered an error`);
    assert.ok(expected.result.length > 0);
    assert.ok(reply.value === expected.result, `${channel}: the page's result differs from the package's`);
    return reply;
}

test("CSScomb formats Bootstrap's CSS as the package does", async () => {
    // CSScomb's parser takes no empty custom property ("--x: ;", valid CSS that Bootstrap has):
    // give them a value. The unchanged sheet is the error case below.
    const input = linesText(bootstrapCss.replace(/(--[\w-]+):\s*;/g, "$1: initial;"));
    const reply = await same(
        "LW_EXEC_CSSCOMB",
        dataText("/home/u/site/bootstrap.css", optionText("csscomb/.csscomb.json"), input),
        oracle("CSSCOMB", options("csscomb/.csscomb.json"), input, "css")
    );
    assert.equal(reply.channel, "LW_EXEC_CSSCOMB_RESULTS");
    assert.equal(reply.args, 3);
    // Sorted by the zen preset laid out beside the script: the option plug-ins must run in the
    // package's order for the same result. (The package's sorting fails on custom properties,
    // which Bootstrap has: the page answers with the package's message.)
    const sorted = {
        ...options("csscomb/.csscomb.json"),
        "sort-order": options("csscomb/presets/zen.json")["sort-order"],
    };
    assert.ok(sorted["sort-order"].length > 0);
    const blockInput = linesText(blocks("style").join("\n"));
    await same(
        "LW_EXEC_CSSCOMB",
        dataText("/home/u/site/page.css", JSON.stringify(sorted), blockInput),
        oracle("CSSCOMB", sorted, blockInput, "css")
    );
    const [failed, expected] = await Promise.all([
        pageHost.request("LW_EXEC_CSSCOMB", dataText("/home/u/site/bootstrap.css", JSON.stringify(sorted), input)),
        oracle("CSSCOMB", sorted, input, "css"),
    ]);
    assert.ok(expected.error);
    assert.deepEqual([failed.value, failed.extra], ["", expected.error]);
});

test("Prettier formats Bootstrap's CSS as the package does", async () => {
    const input = linesText(bootstrapCss);
    await same(
        "LW_EXEC_CSSPRETTIER",
        dataText("/home/u/site/bootstrap.css", optionText("prettier/.prettierrc.json"), input),
        oracle("CSSPRETTIER", withoutExtended(options("prettier/.prettierrc.json")), input)
    );
});

test("Prettier's missing CSS options change what they name and nothing else", async () => {
    const base = { parser: "css", tabWidth: 2, printWidth: 80 };
    const cases = [
        {
            options: { openingBraceNewLine: true },
            input: "@media (max-width: 600px){.y .z{color:red}}\n",
            output: "@media (max-width: 600px)\n{\n  .y .z\n  {\n    color: red;\n  }\n}\n",
        },
        {
            options: { selectorGroupSpacing: "space" },
            input:
                ".one, .two, .three, .four, .five, .six, .seven, .eight, .nine, .ten, .eleven, .twelve {a:b}\n",
            output:
                ".one, .two, .three, .four, .five, .six, .seven, .eight, .nine, .ten, .eleven,\n" +
                ".twelve {\n  a: b;\n}\n",
        },
        {
            // A line break after a comma stays, none is added; a comment's commas and braces
            // are no selectors.
            options: { selectorGroupSpacing: "keep" },
            input: "/* a, b { */\na,b,\nc{x:y}\n",
            output: "/* a, b { */\na, b,\nc {\n  x: y;\n}\n",
        },
        {
            options: { preventSplittingSelector: true },
            input:
                ".aaaaaaaaaaaaaaaaaaaaaaaaa .bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb > .cccccccccccccccc ~ .dddddddddd, .e{x:y}\n",
            output:
                ".aaaaaaaaaaaaaaaaaaaaaaaaa .bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb > .cccccccccccccccc ~ .dddddddddd,\n" +
                ".e {\n  x: y;\n}\n",
        },
        {
            // Values only: not the id selector, a string or a url().
            options: { colorsUpperCase: true },
            input: '#abc{color:#abcdef;background:url(#abc) #fff;content:"#fff"}\n',
            output: '#abc {\n  color: #ABCDEF;\n  background: url(#abc) #FFF;\n  content: "#fff";\n}\n',
        },
        {
            // Sass: variables, nesting, interpolation and line comments.
            file: "a.scss",
            options: { openingBraceNewLine: true, colorsUpperCase: true, selectorGroupSpacing: "space" },
            input: "$c: #abc;\n.a { &:hover, &.b { color: $c; .c #{$x} { d: #fff; } } // x, y {\n}\n",
            output:
                "$c: #ABC;\n.a\n{\n  &:hover, &.b\n  {\n    color: $c;\n    .c #{$x}\n    {\n      d: #FFF;\n" +
                "    }\n  } // x, y {\n}\n",
        },
        {
            // Prettier's own choices write exactly what Prettier writes.
            options: {
                openingBraceNewLine: false,
                selectorGroupSpacing: "newline",
                preventSplittingSelector: false,
                colorsUpperCase: false,
            },
            input: "a,b{color:#ABC}\n",
            output: "a,\nb {\n  color: #abc;\n}\n",
        },
    ];
    for (const c of cases) {
        const reply = await pageHost.request(
            "LW_EXEC_CSSPRETTIER",
            dataText(c.file || "a.css", JSON.stringify({ ...base, ...c.options }), c.input)
        );
        assert.deepEqual([reply.value, reply.extra], [c.output, ""], JSON.stringify(c.options));
    }
    // On Bootstrap: undoing the brace lines and the upper case gives Prettier's own output.
    const input = linesText(bootstrapCss);
    const prettierOptions = withoutExtended(options("prettier/.prettierrc.json"));
    const [reply, expected] = await Promise.all([
        pageHost.request(
            "LW_EXEC_CSSPRETTIER",
            dataText(
                "b.css",
                JSON.stringify({ ...prettierOptions, openingBraceNewLine: true, colorsUpperCase: true }),
                input
            )
        ),
        oracle("CSSPRETTIER", prettierOptions, input),
    ]);
    assert.equal(reply.extra, "");
    assert.match(reply.value, /\n\{\n/);
    assert.match(reply.value, /#[0-9A-F]*[A-F][0-9A-F]*;/);
    const undone = reply.value
        .replace(/\n[ \t]*\{/g, " {")
        .replace(/#[0-9A-F]{3,8}\b/g, (colour) => colour.toLowerCase());
    assert.ok(undone === expected.result, "the options changed more than they name");
});

test("CSSO minifies Bootstrap's CSS as the package does", async () => {
    const input = linesText(bootstrapCss);
    await same("LW_EXEC_CSSO", input, oracle("CSSO", {}, input));
});

test("Terser minifies jQuery as the package does", async () => {
    const input = linesText(jquery);
    await same("LW_EXEC_TERSER", input, oracle("TERSER", {}, input));
});

test("JSHint reports on jQuery as the package does", async () => {
    const input = linesText(jquery);
    const [reply, expected] = await Promise.all([
        pageHost.request("LW_EXEC_JSHINT", dataText("/home/u/site/jquery.js", optionText("jshint/.jshintrc"), input)),
        oracle("JSHINT", options("jshint/.jshintrc"), input),
    ]);
    assert.equal(reply.channel, "LW_EXEC_JSHINT_RESULTS");
    assert.equal(reply.value, "");
    assert.ok(JSON.parse(reply.extra).errors.length > 0);
    assert.equal(reply.extra, expected.result);
});

test("Prettier formats a JSX component as the package does, every run", async () => {
    const input = linesText(jsx);
    const data = dataText("/home/u/app/component.jsx", optionText("prettier/.jsprettierrc.json"), input);
    const expected = oracle("PRETTIER", options("prettier/.jsprettierrc.json"), input);
    await same("LW_EXEC_PRETTIER", data, expected);
    // Later runs get handler.js and the entry script again, but not the libraries.
    const before = pageHost.sentScripts.length;
    await same("LW_EXEC_PRETTIER", data, expected);
    assert.deepEqual(pageHost.sentScripts.slice(before), ["handler.js+prettier/script.js"]);
});

test("js-beautify formats the page as the package does", async () => {
    const input = linesText(page);
    await same(
        "LW_EXEC_HTMLBEAUTIFY",
        dataText("/home/u/site/page.html", optionText("beautifyhtml/.jsbeautifyrc"), input),
        oracle("HTMLBEAUTIFY", options("beautifyhtml/.jsbeautifyrc"), input)
    );
});

test("the blocks of a page answer on their own channels, each as the package formats it", async () => {
    const styles = blocks("style");
    const scriptBlocks = blocks("script");
    assert.equal(styles.length, 3);
    assert.equal(scriptBlocks.length, 2);
    const runs = [];
    styles.forEach((block, i) => {
        const input = linesText(block);
        runs.push([
            `LW_EXEC_CSSCOMB:${i}`,
            dataText("/home/u/site/page.html", optionText("csscomb/.min.csscomb.json"), input),
            oracle("CSSCOMB", options("csscomb/.min.csscomb.json"), input, "css"),
        ]);
        runs.push([
            `LW_EXEC_CSSPRETTIER:${i}`,
            dataText("/home/u/site/page.html", optionText("prettier/.prettierrc.json"), input),
            oracle("CSSPRETTIER", withoutExtended(options("prettier/.prettierrc.json")), input),
        ]);
        runs.push([`LW_EXEC_CSSO:${i}`, input, oracle("CSSO", {}, input)]);
    });
    scriptBlocks.forEach((block, i) => {
        const input = linesText(block);
        runs.push([
            `LW_EXEC_PRETTIER:${i}`,
            dataText("/home/u/site/page.html", optionText("prettier/.jsprettierrc.json"), input),
            oracle("PRETTIER", options("prettier/.jsprettierrc.json"), input),
        ]);
    });
    const terserInput = linesText(scriptBlocks[1]);
    runs.push(["LW_EXEC_TERSER", terserInput, oracle("TERSER", {}, terserInput)]);
    // All requests first, then the answers: each must come on its own channel.
    const replies = runs.map(([channel, data]) => pageHost.request(channel, data));
    for (let k = 0; k < runs.length; k++) {
        const [channel, , expected] = runs[k];
        const [reply, want] = await Promise.all([replies[k], expected]);
        assert.equal(reply.channel, channel.replace(/^(LW_EXEC_\w+)/, "$1_RESULTS"));
        assert.equal(reply.extra, "", channel);
        assert.equal(reply.value, want.result, channel);
    }
});

test("an error names its line as [n] at the start, and the page stays usable", async () => {
    const cases = [
        { channel: "LW_EXEC_CSSPRETTIER", file: "a.css", input: "a {\n  color: red;\n}\nb {\n  color: blue;\n", line: 4 },
        { channel: "LW_EXEC_CSSPRETTIER:2", file: "a.scss", input: "$x: 1;\n.a {\n  .b { color: red; }\n", line: 2 },
        { channel: "LW_EXEC_PRETTIER", file: "a.js", input: "let a = 1;\nlet b = ;\n", line: 2 },
        { channel: "LW_EXEC_PRETTIER:1", file: "a.jsx", input: "const x = <div>\n  <p>text</div>;\n", line: 2 },
        { channel: "LW_EXEC_TERSER", input: "var a = 1;\n\nfunction (\n", line: 3 },
        { channel: "LW_EXEC_CSSCOMB", file: "a.css", input: "a { color: red; }\nb { color: blue;\n", line: 2 },
    ];
    for (const c of cases) {
        const word = c.channel.replace(/^LW_EXEC_|:.*$/g, "");
        const optionFile = {
            CSSPRETTIER: "prettier/.prettierrc.json",
            PRETTIER: "prettier/.jsprettierrc.json",
            CSSCOMB: "csscomb/.csscomb.json",
        }[word];
        const data = optionFile ? dataText(c.file, optionText(optionFile), c.input) : linesText(c.input);
        const reply = await pageHost.request(c.channel, data);
        assert.equal(reply.value, "", c.channel);
        assert.match(reply.extra, new RegExp(`^\\[${c.line}\\] \\S`), `${c.channel}: ${reply.extra}`);
    }
    // The real Bootstrap sheet stops CSScomb's parser: the page reports the parser's line.
    const input = linesText(bootstrapCss);
    const [reply, expected] = await Promise.all([
        pageHost.request("LW_EXEC_CSSCOMB", dataText("b.css", optionText("csscomb/.csscomb.json"), input)),
        oracle("CSSCOMB", options("csscomb/.csscomb.json"), input, "css"),
    ]);
    if (expected.error !== undefined) assert.ok(reply.extra.startsWith(`[${expected.line}] `), reply.extra);
    // After the failures every tool still answers.
    const after = await pageHost.request("LW_EXEC_PRETTIER", dataText("a.js", "{}", "let a=1\n"));
    assert.deepEqual([after.value, after.extra], ["let a = 1;\n", ""]);
    const csso = await pageHost.request("LW_EXEC_CSSO:7", "a { color: #ff0000 }\n");
    assert.deepEqual([csso.channel, csso.value, csso.extra], ["LW_EXEC_CSSO_RESULTS:7", "a{color:red}", ""]);
});

test("JSHint's report holds line, character, code and reason of each finding", async () => {
    const input = "var a = 1\nfunction f() {\n  return b == 0;\n}\n";
    const jshintOptions = { undef: true, eqeqeq: true, maxerr: 50, esversion: "6" };
    const reply = await pageHost.request("LW_EXEC_JSHINT", dataText("a.js", JSON.stringify(jshintOptions), input));
    const report = JSON.parse(reply.extra);
    assert.deepEqual(report.errors, [
        { line: 1, character: 10, code: "W033", reason: "Missing semicolon." },
        { line: 3, character: 14, code: "W116", reason: "Expected '===' and instead saw '=='." },
        { line: 3, character: 10, code: "W117", reason: "'b' is not defined." },
    ]);
    // esversion as the options dialog writes it ("6") means what the number does to JSHint.
    const expected = await oracle("JSHINT", { ...jshintOptions, esversion: 6 }, input);
    assert.equal(reply.extra, expected.result);
    // An empty data text (a live check of a text too long to send) gives an empty report;
    // options that are not JSON give a report with the reason.
    const empty = await pageHost.request("LW_EXEC_JSHINT", "");
    assert.deepEqual(JSON.parse(empty.extra), { errors: [] });
    const broken = await pageHost.request("LW_EXEC_JSHINT", dataText("a.js", "{maxerr:}", "var a;\n"));
    const errors = JSON.parse(broken.extra).errors;
    assert.equal(errors.length, 1);
    assert.match(errors[0].reason, /option file/);
});

test("a syntax error JSHint cannot get past ends its report as the package's does", async () => {
    for (const [input, jshintOptions] of [
        ["a = (;\nb = );\nc = [;\n", { maxerr: 2 }],
        ["if (\n", {}],
    ]) {
        const [reply, expected] = await Promise.all([
            pageHost.request("LW_EXEC_JSHINT", dataText("a.js", JSON.stringify(jshintOptions), input)),
            oracle("JSHINT", jshintOptions, input),
        ]);
        assert.equal(reply.extra, expected.result);
        assert.match(reply.extra, /"code":"E04[13]"/);
    }
});

test("the style sheet parser follows the file name, then the options", async () => {
    const lineComment = "a { // x\n  b: c;\n}\n";
    const mixin = ".m() { b: c }\n.a { .m(); }\n";
    const cases = [
        { file: "/s/a.scss", parser: "css", input: lineComment, output: "a {\n  // x\n  b: c;\n}\n" },
        { file: "C:\\s\\A.LESS", parser: "css", input: mixin, output: ".m() {\n  b: c;\n}\n.a {\n  .m();\n}\n" },
        { file: "/s/page.html", parser: "less", input: mixin, output: ".m() {\n  b: c;\n}\n.a {\n  .m();\n}\n" },
        { file: "/s/page.html", parser: "css", input: lineComment, error: 1 },
        { file: "/s/a.css", parser: "scss", input: lineComment, error: 1 },
        { file: "/s/page.php", parser: "babel", input: mixin, error: 2 },
    ];
    for (const c of cases) {
        const reply = await pageHost.request(
            "LW_EXEC_CSSPRETTIER:0",
            dataText(c.file, JSON.stringify({ parser: c.parser }), c.input)
        );
        const label = `${c.file} with ${c.parser}`;
        if (c.error) {
            assert.equal(reply.value, "", label);
            assert.match(reply.extra, new RegExp(`^\\[${c.error}\\] `), label);
        } else {
            assert.deepEqual([reply.value, reply.extra], [c.output, ""], label);
        }
    }
});

test("option texts: blank means the tool's defaults, a byte order mark is no part of them", async () => {
    const input = "a{b:c}\n";
    for (const [optionTextValue, output] of [
        ["", "a {\n  b: c;\n}\n"],
        ["   ", "a {\n  b: c;\n}\n"],
        ['\uFEFF{"tabWidth": 4}', "a {\n    b: c;\n}\n"],
    ]) {
        const reply = await pageHost.request("LW_EXEC_CSSPRETTIER", dataText("a.css", optionTextValue, input));
        assert.deepEqual([reply.value, reply.extra], [output, ""], JSON.stringify(optionTextValue));
    }
    // A data text without the input lines formats nothing.
    const bare = await pageHost.request("LW_EXEC_CSSPRETTIER", "a.css");
    assert.deepEqual([bare.value, bare.extra], ["", ""]);
});

test("requests the page cannot serve still get one answer", async () => {
    pageHost.runScript(pageHost.read("handler.js"), "handler.js");
    const unknown = await pageHost.send("LW_EXEC_NOSUCHTOOL:3", "x", "LW_EXEC_NOSUCHTOOL_RESULTS:3");
    assert.match(unknown.extra, /NOSUCHTOOL/);
    const badOptions = await pageHost.request("LW_EXEC_CSSPRETTIER", dataText("a.css", "[1, 2]", "a{}\n"));
    assert.equal(badOptions.value, "");
    assert.match(badOptions.extra, /JSON object/);
    // A channel that is no tool request is left to others: no answer.
    const count = pageHost.replies.length;
    pageHost.context.Larkwell_OnData("SOMETHING_ELSE", "x");
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.equal(pageHost.replies.length, count);
});
