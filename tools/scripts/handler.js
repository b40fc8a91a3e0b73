// The hidden tool page's dispatcher. The program sends this file at the start of every run, so
// it holds no state of its own: the tool scripts, sent once, register their run functions in
// Larkwell_Tools, which outlives the reruns of this file. A request arrives through
// Larkwell_OnData on "LW_EXEC_<TOOL>" (optionally ":<index>" for one block of a document); the
// answer goes back on "LW_EXEC_<TOOL>_RESULTS" with the same suffix. Every request gets exactly
// one answer, whatever the tool does, so that the page stays usable for the next run.
// Top-level names are var and function only: this text runs again and again in the same page.
var Larkwell_Tools = typeof Larkwell_Tools === "object" && Larkwell_Tools ? Larkwell_Tools : {};

// The data text of the tools with options: the file name, the option text (one line), then the
// input, every line of it ending with a line break.
function Larkwell_SplitData(data) {
    var text = data == null ? "" : String(data);
    var first = text.indexOf("\n");
    if (first < 0) return { fileName: text, options: "", input: "" };
    var second = text.indexOf("\n", first + 1);
    if (second < 0) return { fileName: text.slice(0, first), options: text.slice(first + 1), input: "" };
    return {
        fileName: text.slice(0, first),
        options: text.slice(first + 1, second),
        input: text.slice(second + 1),
    };
}

// The option text as an object: {} when blank; anything but a JSON object is an error. A byte
// order mark that an editor left at the file's start is no part of the JSON.
function Larkwell_ParseOptions(text) {
    text = String(text || "").replace(/^\uFEFF/, "");
    if (!/\S/.test(text)) return {};
    var options;
    try {
        options = JSON.parse(text);
    } catch (e) {
        throw new Error("The option file is not valid JSON: " + e.message);
    }
    if (options === null || typeof options !== "object" || Array.isArray(options))
        throw new Error("The option file does not hold a JSON object.");
    return options;
}

// The extension of a file name (Linux or Windows separators), in lower case, without the dot.
function Larkwell_FileExtension(fileName) {
    var name = String(fileName || "").replace(/^.*[\\/]/, "");
    var dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

// The 1-based line a tool reports for an error, or 0: Prettier's loc, the line of CSScomb's
// parser, of CSSO's and of Terser's errors.
function Larkwell_ErrorLine(error) {
    if (!error || typeof error !== "object") return 0;
    var line = error.loc && error.loc.start ? error.loc.start.line : error.line;
    line = Number(line);
    return isFinite(line) && line >= 1 ? Math.floor(line) : 0;
}

// An error as the program shows it: "[<line>] " in front when the tool names a line, which the
// program turns into a caret move.
function Larkwell_ErrorText(error) {
    var message;
    if (error && typeof error === "object" && "message" in error) message = String(error.message);
    else message = String(error);
    if (message === "") message = "Unknown error";
    var line = Larkwell_ErrorLine(error);
    return line ? "[" + line + "] " + message : message;
}

function Larkwell_Answer(channel, result, error) {
    try {
        LarkwellData.SendNative(channel, result, error);
    } catch (e) {
        if (typeof console !== "undefined") console.error("Could not answer " + channel + ": " + e);
    }
}

function Larkwell_OnData(channel, data) {
    var name = String(channel);
    var colon = name.indexOf(":");
    var request = colon < 0 ? name : name.slice(0, colon);
    var suffix = colon < 0 ? "" : name.slice(colon);
    if (request.indexOf("LW_EXEC_") !== 0) return;
    var word = request.slice("LW_EXEC_".length);
    var reply = request + "_RESULTS" + suffix;
    var tool = Object.prototype.hasOwnProperty.call(Larkwell_Tools, word) ? Larkwell_Tools[word] : null;
    if (typeof tool !== "function") {
        Larkwell_Answer(reply, "", "The tool " + word + " is not loaded in the page.");
        return;
    }
    // A tool gives {result, error} or a promise of it (Prettier, CSScomb and Terser work
    // asynchronously); a throw or a rejection becomes the error text.
    new Promise(function (resolve) {
        resolve(tool(data));
    }).then(
        function (answer) {
            answer = answer || {};
            Larkwell_Answer(
                reply,
                answer.result == null ? "" : String(answer.result),
                answer.error == null ? "" : String(answer.error)
            );
        },
        function (error) {
            var text;
            try {
                text = Larkwell_ErrorText(error);
            } catch (e) {
                text = "Unknown error";
            }
            Larkwell_Answer(reply, "", text);
        }
    );
}
