// One run of a tool of the hidden tool page under node with an option file as the program sends
// it, for the option files the dialogs write: prints the page's reply as {"value", "extra"}.
//     node optionfile.mjs <scripts folder> <TOOL> <option file> <file name>  < input
import fs from "node:fs";
import { PageHost, dataText } from "./pagehost.mjs";

const [scripts, word, optionFile, fileName] = process.argv.slice(2);
const input = fs.readFileSync(0, "utf8");
const host = new PageHost(scripts);
const reply = await host.request(
    "LW_EXEC_" + word,
    dataText(fileName, fs.readFileSync(optionFile, "utf8"), input)
);
process.stdout.write(JSON.stringify({ value: reply.value, extra: reply.extra }), () => process.exit(0));
