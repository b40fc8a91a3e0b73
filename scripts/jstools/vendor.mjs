// Writes the hidden tool page's libraries into dist/ from the packages npm installed here:
// the packages' own browser files where they ship one (JSHint, CSSO, Prettier), esbuild bundles
// where they do not (CSScomb, the HTML beautifier, Terser). Each bundle defines one global, as
// the page's tool scripts expect. Run by vendor.sh after npm ci.
import { build } from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, "node_modules");
const dist = path.join(here, "dist");

// The page runs these texts one after the other in a single script (handler.js first), so each
// ends with a line break after its last statement.
function writeLibrary(relative, text) {
    const target = path.join(dist, relative);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    if (!text.endsWith("\n")) text += "\n";
    fs.writeFileSync(target, text);
}

function copyLibrary(from, relative) {
    writeLibrary(relative, fs.readFileSync(path.join(modules, from), "utf8"));
}

// The page is a browser page: no Node built-ins. What CSScomb takes from them serves its file
// and folder runs, which the page never makes; its babel polyfill would patch the page's own
// built-ins, which every tool shares.
const browserShims = {
    name: "browser-shims",
    setup(b) {
        const empty = /^(fs|path|os|vow-fs|@babel\/polyfill|minimatch)$/;
        b.onResolve({ filter: empty }, (args) => ({ path: args.path, namespace: "shim" }));
        b.onLoad({ filter: /.*/, namespace: "shim" }, (args) => ({
            contents:
                args.path === "os"
                    ? "module.exports = { EOL: '\\n' };"
                    : args.path === "minimatch"
                      ? "module.exports = { Minimatch: function () { this.match = function () { return false; }; } };"
                      : "module.exports = {};",
            loader: "js",
        }));
    },
};

async function bundle(entryText, relative, options = {}) {
    const result = await build({
        stdin: { contents: entryText, resolveDir: here, sourcefile: relative, loader: "js" },
        bundle: true,
        write: false,
        platform: "browser",
        format: "iife",
        target: "chrome102",
        legalComments: "inline",
        define: { global: "globalThis" },
        logLevel: "error",
        ...options,
    });
    writeLibrary(relative, result.outputFiles[0].text);
}

fs.rmSync(dist, { recursive: true, force: true });

copyLibrary("jshint/dist/jshint.js", "jshint/jshint.js");
copyLibrary("csso/dist/csso.js", "csso/csso.js");
copyLibrary("prettier/standalone.js", "prettier/standalone.js");
for (const plugin of ["babel", "estree", "postcss"])
    copyLibrary(`prettier/plugins/${plugin}.js`, `prettier/${plugin}.js`);

// CSScomb's constructor finds its option plug-ins by listing its folder; the bundle names them
// in the same (sorted) order, which is the order they are applied in.
const optionFolder = path.join(modules, "csscomb/lib/options");
const optionFiles = fs.readdirSync(optionFolder).filter((f) => f.endsWith(".js")).sort();
await bundle(
    [
        "var Comb = require('csscomb/lib/core');",
        "var options = [",
        ...optionFiles.map((f) => `  require('csscomb/lib/options/${f}'),`),
        "];",
        "globalThis.CSScomb = function (config) {",
        "  var comb = new Comb();",
        "  options.forEach(function (option) { comb.use(option); });",
        "  if (config && typeof config === 'object') comb.configure(config);",
        "  return comb;",
        "};",
    ].join("\n"),
    "csscomb/bundle.js",
    { plugins: [browserShims] },
);

// The sort orders the CSScomb options dialog offers ("Default sorting", "Zen sorting") are the
// package's own presets.
for (const preset of ["csscomb.json", "zen.json"])
    copyLibrary(`csscomb/config/${preset}`, `csscomb/presets/${preset}`);

await bundle(
    "var beautifier = require('js-beautify/js/src/index');\n" +
        "globalThis.html_beautify = beautifier.html;\n",
    "beautifyhtml/bundle.js",
);

await bundle("export { minify } from 'terser';\n", "terser/bundle.min.js", {
    globalName: "Terser",
    minify: true,
});
