// A stand-in for the hidden tool page under node: one vm context per page, a fake LarkwellData
// that collects SendNative calls, and the script texts sent the way the program's runner sends
// them (handler.js on every run; a tool's libraries and script on its first run, each file's
// text appended as it is, Prettier's entry script on every run; the HTML beautifier's and
// Terser's library run as a script of their own first).
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

// Per request word: the tool folder, its libraries in order, whether they run on their own,
// whether the entry script is sent on every run.
export const tools = {
    JSHINT: { folder: "jshint", libraries: ["jshint.js"], script: "script.js" },
    CSSCOMB: { folder: "csscomb", libraries: ["bundle.js"], script: "script.js" },
    CSSPRETTIER: {
        folder: "prettier",
        libraries: ["standalone.js", "babel.js", "estree.js", "postcss.js", "postcssextended.js"],
        script: "scriptcss.js",
        everyRun: true,
    },
    PRETTIER: {
        folder: "prettier",
        libraries: ["standalone.js", "babel.js", "estree.js", "postcss.js", "postcssextended.js"],
        script: "script.js",
        everyRun: true,
    },
    CSSO: { folder: "csso", libraries: ["csso.js"], script: "script.js" },
    HTMLBEAUTIFY: { folder: "beautifyhtml", libraries: ["bundle.js"], script: "script.js", ownScript: true },
    TERSER: { folder: "terser", libraries: ["bundle.min.js"], script: "script.js", ownScript: true },
};

export class PageHost {
    constructor(scriptsFolder) {
        this.folder = scriptsFolder;
        this.replies = [];
        this.waiters = [];
        this.loaded = new Set();
        this.sentScripts = [];
        const host = this;
        const bridge = {
            SendNative(channel, value, extra) {
                const reply = { channel, value, extra, args: arguments.length };
                host.replies.push(reply);
                host.waiters = host.waiters.filter((w) => !w(reply));
            },
        };
        // A page has timers; its MutationObserver (which CSScomb's promise library would take for
        // its next tick) has no stand-in here, setImmediate serves instead.
        this.context = vm.createContext({
            console,
            LarkwellData: bridge,
            setTimeout,
            clearTimeout,
            setInterval,
            clearInterval,
            setImmediate,
            queueMicrotask,
        });
        this.context.window = this.context;
        this.context.self = this.context;
    }

    read(relative) {
        return fs.readFileSync(path.join(this.folder, relative), "utf8");
    }

    runScript(text, name) {
        this.sentScripts.push(name);
        vm.runInContext(text, this.context, { filename: name });
    }

    // The run script of one run of a tool, as the runner builds it.
    prepare(word) {
        const tool = tools[word];
        // One loaded flag per library folder, as the runner keeps them: both Prettier entries
        // share Prettier's libraries.
        const loadKey = tool.folder;
        let script = this.read("handler.js");
        const names = ["handler.js"];
        const first = !this.loaded.has(loadKey);
        if (first) {
            this.loaded.add(loadKey);
            for (const library of tool.libraries) {
                const file = tool.folder + "/" + library;
                if (tool.ownScript) {
                    this.runScript(this.read(file), file);
                } else {
                    script += this.read(file);
                    names.push(file);
                }
            }
        }
        if (first || tool.everyRun) {
            script += this.read(tool.folder + "/" + tool.script);
            names.push(tool.folder + "/" + tool.script);
        }
        this.runScript(script, names.join("+"));
        return names;
    }

    // Sends data on a request channel and resolves with the reply on its reply channel.
    request(channel, data, timeoutMs = 60000) {
        const word = channel.replace(/^LW_EXEC_/, "").replace(/:.*$/, "");
        const colon = channel.indexOf(":");
        const replyChannel =
            (colon < 0 ? channel : channel.slice(0, colon)) + "_RESULTS" + (colon < 0 ? "" : channel.slice(colon));
        if (tools[word]) this.prepare(word);
        return this.send(channel, data, replyChannel, timeoutMs);
    }

    // Larkwell_OnData as the bridge calls it; resolves with the first reply on replyChannel.
    send(channel, data, replyChannel, timeoutMs = 60000) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error("no reply on " + replyChannel)), timeoutMs);
            timer.unref();
            this.waiters.push((reply) => {
                if (reply.channel !== replyChannel) return false;
                clearTimeout(timer);
                resolve(reply);
                return true;
            });
            this.context.Larkwell_OnData(channel, data);
        });
    }
}

// The data text of a tool with options: file name, option text on one line, the input lines.
export function dataText(fileName, optionText, input) {
    return fileName + "\n" + optionText.replace(/[\r\n]/g, " ") + "\n" + linesText(input);
}

// Every input line followed by a line break, as the runner sends lines.
export function linesText(input) {
    const lines = input.split(/\r\n|\n|\r/);
    if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
    return lines.map((line) => line + "\n").join("");
}
