// The AI Chat page. The host sends named messages to Larkwell_OnData(name, data); the page sends
// its commands with LarkwellData.Send("Webkit GPT Channel", JSON text). Everything the host
// sends as text is shown as text; answers arrive as HTML the host rendered from Markdown with
// raw HTML left out, and the special tags in them are empty elements whose data attributes the
// page reads to build buttons (their values only ever become text).
(function () {
    "use strict";

    var T = {};              // the translations, by key
    var restoring = false;   // a replay of the history is under way
    var questionCount = 0;   // questions shown, for "EditMessage"'s index
    var partialAnswer = null;
    var partialThought = null;
    var hintTimer = null;
    var styleRules = {};     // the highlighter classes that have a rule already
    var styleSheet = null;

    function $id(id) { return document.getElementById(id); }
    function tr(key, fallback) { return T[key] || fallback; }

    function send(command, text, extra) {
        var message = { command: command, text: text === undefined ? "" : text };
        if (extra)
            for (var k in extra)
                if (Object.prototype.hasOwnProperty.call(extra, k))
                    message[k] = extra[k];
        try { LarkwellData.Send("Webkit GPT Channel", JSON.stringify(message)); } catch (e) {}
    }

    function conversation() { return $id("conversation"); }
    function scrollDown() { var c = conversation(); c.scrollTop = c.scrollHeight; }
    function hideHome() { $id("home").hidden = true; }

    function box(cls) {
        hideHome();
        var div = document.createElement("div");
        div.className = "box " + cls;
        conversation().appendChild(div);
        return div;
    }

    function button(label, onClick, cls) {
        var b = document.createElement("button");
        b.type = "button";
        b.textContent = label;
        if (cls) b.className = cls;
        b.addEventListener("click", function (ev) { ev.preventDefault(); onClick(b); });
        return b;
    }

    // HTML the host escaped, shown as text: parsed inert (a template runs and loads nothing).
    function htmlToText(html) {
        var t = document.createElement("template");
        t.innerHTML = html;
        return t.content.textContent;
    }

    function setWaiting(on) {
        $id("waiting").hidden = !on;
        if (!on) {
            $id("waiting-hint").hidden = true;
            if (hintTimer) { clearTimeout(hintTimer); hintTimer = null; }
        }
    }

    // "20|text": the hint shows after that many seconds of waiting.
    function scheduleHint(data) {
        if (!data) return;
        var bar = data.indexOf("|");
        var seconds = parseInt(bar >= 0 ? data.substring(0, bar) : "0", 10) || 0;
        var text = bar >= 0 ? data.substring(bar + 1) : data;
        if (hintTimer) clearTimeout(hintTimer);
        hintTimer = setTimeout(function () {
            var hint = $id("waiting-hint");
            hint.textContent = text;
            hint.hidden = $id("waiting").hidden;
        }, restoring ? 0 : seconds * 1000);
    }

    function styleRuleFor(cls) {
        if (styleRules[cls]) return;
        styleRules[cls] = true;
        if (!styleSheet) {
            var el = document.createElement("style");
            document.head.appendChild(el);
            styleSheet = el.sheet;
        }
        var v = "--" + cls.substring(2) + "-";
        var rule = "." + cls + " { color: var(" + v + "text); background: var(" + v +
            "background); font-weight: var(" + v + "bold); font-style: var(" + v +
            "italic); text-decoration-line: var(" + v + "underline); }";
        try { styleSheet.insertRule(rule, styleSheet.cssRules.length); } catch (e) {}
    }

    function codeText(block) {
        var code = block.querySelector("code");
        return code ? code.textContent : "";
    }

    function decorateCodeBlock(block) {
        if (block.querySelector(".code-buttons")) return;
        var bar = document.createElement("div");
        bar.className = "code-buttons";
        var lang = document.createElement("span");
        lang.className = "lang";
        lang.textContent = block.getAttribute("data-lang") || "";
        bar.appendChild(lang);
        bar.appendChild(button(tr("copy", "Copy"), function () { copyText(codeText(block)); }, "copy"));
        bar.appendChild(button(tr("insert", "Insert"), function () { send("InsertText", codeText(block)); }, "insert"));
        bar.appendChild(button(tr("diff", "Diff"), function () { send("DiffText", codeText(block)); }, "diff"));
        var file = block.getAttribute("data-file");
        if (file)
            bar.appendChild(button(tr("open", "Open"), function () { send("ShowFileToUser", file + "|1"); }, "open"));
        block.insertBefore(bar, block.firstChild);
        var spans = block.querySelectorAll("span[class^='t-']");
        for (var i = 0; i < spans.length; i++) styleRuleFor(spans[i].className);
    }

    function copyText(text) {
        var area = document.createElement("textarea");
        area.value = text;
        document.body.appendChild(area);
        area.select();
        try { document.execCommand("copy"); } catch (e) {}
        document.body.removeChild(area);
    }

    function contextRequest(tag, data) {
        var div = document.createElement("div");
        div.className = "context-request";
        var files = [];
        try {
            var parsed = JSON.parse(data);
            if (parsed && Array.isArray(parsed.files)) files = parsed.files;
        } catch (e) {}
        var list = document.createElement("ul");
        var paths = [];
        files.forEach(function (f) {
            if (!f || typeof f.path !== "string") return;
            paths.push(f.path);
            var li = document.createElement("li");
            li.textContent = f.path + (f.reason ? " \u2014 " + tr("reason", "Reason:") + " " + f.reason : "");
            li.setAttribute("data-path", f.path);
            list.appendChild(li);
        });
        div.appendChild(list);
        div.appendChild(button(tr("add_source_code", "Add files"), function () {
            send("Add Files", JSON.stringify({ files: paths.map(function (p) { return { path: p }; }) }));
        }, "add-files"));
        if (!restoring && paths.length) send("ValidateFilePaths", paths.join("|"));
        return div;
    }

    // The special tags of an answer, rebuilt from their attributes.
    function rebuildTags(root) {
        var tags = root.querySelectorAll(".chat-tag");
        for (var i = 0; i < tags.length; i++) {
            var tag = tags[i];
            var kind = tag.getAttribute("data-tag");
            var made = null;
            if (kind === "quick_response") {
                var text = tag.getAttribute("data-text") || "";
                made = button(text, function (b) { send("SendMessage", b.textContent); }, "quick-response");
            } else if (kind === "show_file_to_user_button") {
                var name = tag.getAttribute("data-name") || "";
                var line = tag.getAttribute("data-line") || "";
                made = button(name + (line ? ":" + line : ""), function () {
                    send("ShowFileToUser", name + "|" + (line || "1"));
                }, "file-button");
            } else if (kind === "context_request") {
                made = contextRequest(tag, tag.getAttribute("data-json") || "");
            } else if (kind === "compression_success") {
                made = document.createElement("div");
                made.className = "compression-success";
                made.textContent = tag.getAttribute("data-text") || "";
            }
            if (made) tag.parentNode.replaceChild(made, tag);
            else tag.parentNode.removeChild(tag);
        }
    }

    function fillAnswer(div, html) {
        div.innerHTML = html;
        rebuildTags(div);
        var blocks = div.querySelectorAll(".code-block");
        for (var i = 0; i < blocks.length; i++) decorateCodeBlock(blocks[i]);
    }

    function addQuestion(text, editable) {
        var div = box("question");
        var index = questionCount++;
        div.setAttribute("data-index", String(index));
        var span = document.createElement("span");
        span.className = "question-text";
        span.textContent = text;
        div.appendChild(span);
        if (editable) {
            div.insertBefore(button("\u270E", function () { editQuestion(div, index, span.textContent); }, "edit"), span);
        }
        scrollDown();
    }

    function editQuestion(div, index, text) {
        if (div.querySelector("textarea")) return;
        var area = document.createElement("textarea");
        area.value = text;
        area.rows = 3;
        div.appendChild(area);
        div.appendChild(button("Send", function () {
            send("EditMessage", text, { index: index, files: "", edited: area.value });
        }, "edit-send"));
        area.focus();
    }

    function clearFrom(index) {
        var q = conversation().querySelector(".question[data-index='" + index + "']");
        if (!q) return;
        while (q.nextSibling) q.parentNode.removeChild(q.nextSibling);
        q.parentNode.removeChild(q);
        questionCount = index;
        partialAnswer = partialThought = null;
    }

    function clearAll(dark) {
        conversation().innerHTML = "";
        questionCount = 0;
        partialAnswer = partialThought = null;
        setWaiting(false);
        if (dark === "1") document.body.classList.add("dark-mode");
        else if (dark === "0") document.body.classList.remove("dark-mode");
    }

    function homeInit(data) {
        var info;
        try { info = JSON.parse(data); } catch (e) { return; }
        if (conversation().children.length) return;
        $id("home-title").textContent = info.title || "";
        var buttons = $id("home-buttons");
        buttons.innerHTML = "";
        (info.buttons || []).forEach(function (b) {
            buttons.appendChild(button(String(b.name || ""), function () { send("AIAction", String(b.command || "")); }));
        });
        var models = $id("home-models");
        models.innerHTML = "";
        (info.models || []).forEach(function (m) {
            var li = document.createElement("li");
            var name = document.createElement("span");
            name.className = "model-name";
            name.textContent = String(m.name || "");
            var description = document.createElement("span");
            description.className = "model-description";
            description.textContent = String(m.description || "");
            li.appendChild(name);
            li.appendChild(description);
            if (m.selected === 1) li.classList.add("selected");
            li.addEventListener("click", function () {
                var all = models.querySelectorAll("li");
                for (var i = 0; i < all.length; i++) all[i].classList.remove("selected");
                li.classList.add("selected");
                send("AIModel", String(m.name || ""));
            });
            models.appendChild(li);
        });
        $id("home").hidden = false;
    }

    function applyTranslations(data) {
        try { T = JSON.parse(data) || {}; } catch (e) { return; }
        $id("waiting-text").textContent = tr("waiting_for_response", "Waiting for response...");
        $id("abort").textContent = tr("abort", "Abort");
        $id("home-models-title").textContent = tr("translate_select_ai_model", "Select AI Model");
    }

    function longWarning(data) {
        var parts = String(data).split("|");
        var severe = parts[1] === "2";
        var div = box("warning");
        var p = document.createElement("p");
        p.textContent = severe ? tr("conversation_very_long", "The conversation is very long.")
                               : tr("conversation_getting_long", "The conversation is getting long.");
        div.appendChild(p);
        div.appendChild(button(tr("summarize_continue", "Summarize & Continue"), function () {
            send("CompressConversation", "");
        }, "summarize"));
        scrollDown();
    }

    function fileValidation(data) {
        var valid = data ? String(data).split("|") : [];
        var items = conversation().querySelectorAll(".context-request li[data-path]");
        for (var i = 0; i < items.length; i++) {
            var ok = valid.indexOf(items[i].getAttribute("data-path")) >= 0;
            items[i].classList.toggle("missing", !ok);
        }
    }

    // The host's messages; the data of a replayed one may be a JSON object that carries
    // "dontSendResponse", in which case nothing is sent back for it.
    window.Larkwell_OnData = function (name, data) {
        data = data === undefined || data === null ? "" : String(data);
        switch (name) {
        case "clear": clearAll(data); break;
        case "clear_from_message": clearFrom(parseInt(data, 10) || 0); break;
        case "set_restoring": restoring = data === "1"; break;
        case "add_question": addQuestion(data, true); break;
        case "add_question_readonly": addQuestion(data, false); break;
        case "add_code": { var c = box("code-shown"); c.textContent = data; scrollDown(); break; }
        case "add_partial_response":
            if (!partialAnswer) { partialAnswer = box("answer partial"); }
            fillAnswer(partialAnswer, data); scrollDown(); break;
        case "add_response": {
            var a = partialAnswer || box("answer");
            partialAnswer = null;
            a.classList.remove("partial");
            fillAnswer(a, data); setWaiting(false); scrollDown(); break;
        }
        case "add_partial_thought":
        case "add_thought": {
            if (!partialThought) {
                partialThought = box("thought");
                var d = document.createElement("details");
                var s = document.createElement("summary");
                s.textContent = "\u2026";
                d.appendChild(s);
                var t = document.createElement("div");
                t.className = "thought-text";
                d.appendChild(t);
                partialThought.appendChild(d);
            }
            partialThought.querySelector(".thought-text").textContent = data;
            if (name === "add_thought") partialThought = null;
            scrollDown(); break;
        }
        case "add_error":
        case "add_error_with_compression": {
            var e = box("error");
            var p = document.createElement("p");
            p.textContent = htmlToText(data);
            e.appendChild(p);
            if (name === "add_error_with_compression")
                e.appendChild(button(tr("summarize_continue", "Summarize & Continue"), function () {
                    send("CompressConversation", "");
                }, "summarize"));
            partialAnswer = null;
            setWaiting(false); scrollDown(); break;
        }
        case "add_tools_status": { var s2 = box("tools-status"); s2.className = "tools-status"; s2.textContent = data; break; }
        case "add_sent_files": { var f = box("sent-files"); f.className = "sent-files"; f.textContent = data.split("|").join(", "); break; }
        case "file_sent": { var f2 = box("sent-files"); f2.className = "sent-files"; f2.textContent = data; break; }
        case "file_validation_result": fileValidation(data); break;
        case "show_abort_button": if (!restoring) { setWaiting(true); scheduleHint(data); } break;
        case "add_timeout_hint": if (!restoring) scheduleHint(data); break;
        case "show_long_warning": longWarning(data); break;
        case "set_selection_status": {
            var st = $id("selection-status");
            st.hidden = data !== "1";
            st.textContent = tr("selected", "Selected:") + " \u2713";
            break;
        }
        case "home_init": homeInit(data); break;
        case "set_translations": applyTranslations(data); break;
        default: break; // the tool rounds' cards are not shown by this page
        }
    };

    window.corvelChatFocusInput = function () { $id("input").focus(); };

    function sendInput() {
        var input = $id("input");
        var text = input.value;
        if (!text.trim()) return;
        input.value = "";
        send("SendMessage", text);
    }

    // A link goes to the host, which opens web addresses in the browser; one without an address
    // of its own (a removed unsafe one) or pointing into the page goes nowhere.
    document.addEventListener("click", function (ev) {
        var a = ev.target && ev.target.closest ? ev.target.closest("a") : null;
        if (!a) return;
        var href = a.getAttribute("href") || "";
        if (!href || href.charAt(0) === "#" || a.href.split("#")[0] === location.href.split("#")[0])
            ev.preventDefault();
    }, true);

    document.addEventListener("DOMContentLoaded", function () {
        $id("send").addEventListener("click", sendInput);
        $id("abort").addEventListener("click", function () { send("Abort", ""); setWaiting(false); });
        $id("input").addEventListener("keydown", function (ev) {
            if (ev.key === "Enter" && !ev.shiftKey) { ev.preventDefault(); sendInput(); }
        });
    });
})();
