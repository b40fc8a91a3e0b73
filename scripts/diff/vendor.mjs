// Bundles the diff page's script (page/diffpage.mjs with the pinned CodeMirror packages) into
// dist/diff.js, one browser script without modules, beside the page's own files. Run by vendor.sh
// after npm ci.
import { build } from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.join(here, "dist");

fs.rmSync(dist, { recursive: true, force: true });
fs.mkdirSync(dist, { recursive: true });
await build({
    entryPoints: [path.join(here, "page", "diffpage.mjs")],
    outfile: path.join(dist, "diff.js"),
    bundle: true,
    minify: true,
    platform: "browser",
    format: "iife",
    target: "chrome102",
    legalComments: "inline",
    logLevel: "error",
});
