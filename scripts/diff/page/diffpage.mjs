// The diff page of the AI Code Preview: the current text on the left (read-only), the proposal on
// the right, which the user may edit. The host sends "do_diff" (the texts, titles and which side
// is read-only) and "request_contents" (answered with "DiffContents", the right side's lines);
// when the page has loaded it asks for the texts itself with "AskDiffContents".
import { MergeView } from "@codemirror/merge";
import { EditorState } from "@codemirror/state";
import { EditorView, lineNumbers, highlightActiveLine, keymap } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";

const channel = "Webkit Diff Channel";
let view = null;

function send(command, extra) {
    if (!window.LarkwellData) return;
    window.LarkwellData.Send(channel, JSON.stringify(Object.assign({ command }, extra || {})));
}

function side(text, readOnly) {
    return {
        doc: text,
        extensions: [
            lineNumbers(),
            highlightActiveLine(),
            history(),
            keymap.of([...defaultKeymap, ...historyKeymap]),
            EditorState.readOnly.of(readOnly),
            EditorView.editable.of(!readOnly),
        ],
    };
}

function showDiff(data) {
    const host = document.getElementById("merge");
    if (view) view.destroy();
    host.textContent = "";
    document.getElementById("title1").textContent = String(data.filetitle1 || "");
    document.getElementById("title2").textContent = String(data.filetitle2 || "");
    view = new MergeView({
        a: side(String(data.filetext1 || ""), data.leftReadOnly !== false),
        b: side(String(data.filetext2 || ""), data.rightReadOnly === true),
        parent: host,
        highlightChanges: true,
        gutter: true,
    });
    window.corvelDiffView = view;
}

function rightLines() {
    const text = view ? view.b.state.doc.toString() : "";
    return text.split(/\r\n|\r|\n/);
}

window.Larkwell_OnData = function (name, data) {
    if (name === "do_diff") {
        let parsed;
        try {
            parsed = JSON.parse(data);
        } catch (e) {
            return;
        }
        showDiff(parsed);
    } else if (name === "request_contents") {
        // Before any "do_diff" there is nothing of the proposal here: the host keeps its own.
        send("DiffContents", view ? { filetext2: rightLines() } : {});
    }
};

// The right side's text, for the host's tests and tools.
window.corvelDiffRightText = function () {
    return view ? view.b.state.doc.toString() : null;
};

send("AskDiffContents");
