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

    // An error's text, where the words naming the AI page of Preferences open that page.
    function errorText(p, text) {
        var place = tr("ai_preferences_page", "the AI page of Preferences");
        var at = text.indexOf(place);
        if (at < 0) { p.textContent = text; return; }
        p.appendChild(document.createTextNode(text.substring(0, at)));
        var a = document.createElement("a");
        a.href = "#ai-preferences";
        a.className = "preferences-link";
        a.textContent = place;
        a.addEventListener("click", function (ev) {
            ev.preventDefault();
            send("OpenPreferences", "AI");
        });
        p.appendChild(a);
        p.appendChild(document.createTextNode(text.substring(at + place.length)));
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

    // The answer being streamed is over (answered, failed or aborted): what comes next, a thought
    // included, goes into boxes of its own.
    function endAnswer() {
        if (partialThought) {
            var label = partialThought.querySelector(".thought-label");
            if (label) label.textContent = tr("thought", "Thought");
        }
        partialAnswer = partialThought = null;
    }

    function addQuestion(text, editable) {
        endAnswer();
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
        rounds.clear();
        questionCount = 0;
        partialAnswer = partialThought = null;
        $id("usage").hidden = true;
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
        $id("new-chat").textContent = tr("new_chat", "New Chat");
        $id("home-models-title").textContent = tr("translate_select_ai_model", "Select AI Model");
    }

    // The tokens of the last answer, "in|out" (-1 where the endpoint gave no number).
    function showUsage(data) {
        var parts = String(data).split("|");
        var used = $id("usage");
        var count = function (v) { var n = parseInt(v, 10); return n >= 0 ? String(n) : "?"; };
        if (!data || (count(parts[0]) === "?" && count(parts[1]) === "?")) {
            used.hidden = true;
            return;
        }
        used.textContent = fill(tr("usage", "Last answer: %d tokens in, %d out"),
                                count(parts[0]), count(parts[1]));
        used.hidden = false;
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

    // ---- tool rounds ----
    // One block per round, found again by the round's id: a second "round_show" with the same id
    // redraws the block where it stands. The block keeps what the host last said of every slot,
    // so an update redraws only that slot's state and buttons. A round drawn while the history is
    // replayed is a record: it never gets buttons, and when the replay ends without its
    // "round_close" the session that ran it ended first, which its header says.
    var rounds = new Map();
    var FINAL_STATES = ["done", "denied", "denied_replied", "error", "stopped", "cancelled"];
    var FILE_LINK = /<file_link(?:\s+line\s*=\s*"(\d*)")?\s*>([\s\S]*?)<\/file_link>/g;

    function str(v) { return v === undefined || v === null ? "" : String(v); }
    function isFinal(state) { return FINAL_STATES.indexOf(state) >= 0; }

    // A translated text with its "%d" filled in order.
    function fill(text) {
        var values = Array.prototype.slice.call(arguments, 1), i = 0;
        return String(text).replace(/%d/g, function (m) {
            return i < values.length ? String(values[i++]) : m;
        });
    }

    function parseObject(data) {
        try {
            var v = JSON.parse(data);
            return v && typeof v === "object" && !Array.isArray(v) ? v : null;
        } catch (e) { return null; }
    }

    // Titles and messages come from the model: text, except the host's file markers, which
    // become links that open the file like the answer's file buttons do.
    function fillWithFileLinks(el, value) {
        el.textContent = "";
        var s = str(value), last = 0, m;
        FILE_LINK.lastIndex = 0;
        while ((m = FILE_LINK.exec(s)) !== null) {
            if (m.index > last) el.appendChild(document.createTextNode(s.substring(last, m.index)));
            if (m[2]) el.appendChild(fileLink(m[2], m[1]));
            last = FILE_LINK.lastIndex;
        }
        if (last < s.length) el.appendChild(document.createTextNode(s.substring(last)));
    }

    function fileLink(name, line) {
        var a = document.createElement("a");
        a.href = "#";
        a.className = "file-link";
        a.textContent = name;
        a.addEventListener("click", function (ev) {
            ev.preventDefault();
            send("ShowFileToUser", name + "|" + (line || "1"));
        });
        return a;
    }

    function findRound(id) {
        var round = rounds.get(id);
        if (round && !round.el.isConnected) { rounds.delete(id); round = undefined; }
        return round;
    }

    function slotById(round, id) {
        for (var i = 0; i < round.slots.length; i++)
            if (round.slots[i].id === id) return round.slots[i];
        return null;
    }

    function countSlots(round, test) {
        var n = 0;
        round.slots.forEach(function (s) { if (test(s)) n++; });
        return n;
    }

    function live(round) { return !round.closed && !round.record; }

    function roundAction(round, slotId, action) {
        send("RoundAction", "", { id: round.id, slot: slotId, action: action });
    }

    function stateClass(state) { return /^[a-z_]+$/.test(state) ? " state-" + state : ""; }

    function defaultStatus(state) {
        switch (state) {
        case "done": return tr("task_status_finished", "Finished");
        case "denied": return tr("request_denied", "Request denied");
        case "denied_replied": return tr("denied_replied_instead", "Denied, you replied instead");
        case "error": return tr("task_status_error", "Error");
        case "stopped": return tr("stopped_partial", "Stopped, partial result");
        case "cancelled": return tr("cancelled", "Cancelled");
        default: return "";
        }
    }

    // The text of a diff's "diff_blocks": an array, or the array sent as JSON text (models do),
    // at times with a stray closing tag behind it.
    function diffBlocks(value) {
        if (typeof value === "string") {
            var s = value.trim();
            if (s.endsWith("</invoke>")) s = s.substring(0, s.length - 9).trim();
            try { value = JSON.parse(s); } catch (e) { return null; }
        }
        return Array.isArray(value) ? value : null;
    }

    function previewPre(cls) {
        var pre = document.createElement("pre");
        pre.className = cls;
        return pre;
    }

    // What a file tool is about to write, as text.
    function buildPreview(slot) {
        var div = document.createElement("div");
        div.className = "card-preview";
        var args = typeof slot.args === "string" ? parseObject(slot.args) : slot.args;
        var blocks = args && slot.fn === "apply_diff" ? diffBlocks(args.diff_blocks) : null;
        if (args && slot.fn === "write_entire_file") {
            var pre = previewPre("preview-content");
            pre.textContent = str(args.content);
            div.appendChild(pre);
        } else if (blocks) {
            blocks.forEach(function (b) {
                var block = previewPre("diff-block");
                var search = document.createElement("span");
                search.className = "diff-search";
                search.textContent = str(b && b.search_content);
                var replace = document.createElement("span");
                replace.className = "diff-replace";
                replace.textContent = str(b && b.replace_content);
                block.appendChild(search);
                block.appendChild(replace);
                div.appendChild(block);
            });
        } else {
            var raw = previewPre("preview-content");
            raw.textContent = typeof slot.args === "string" ? slot.args : JSON.stringify(slot.args);
            div.appendChild(raw);
        }
        return div;
    }

    function drawPreview(slot) {
        var card = slot.card;
        var old = card.querySelector(".card-preview");
        if (old) card.removeChild(old);
        var toggle = card.querySelector(".preview-toggle");
        if (!toggle) return;
        toggle.textContent = slot.previewOpen ? tr("hide", "Hide")
            : slot.fn === "apply_diff" ? tr("show_changes", "Show changes")
            : tr("preview_content", "Preview content");
        if (slot.previewOpen) card.appendChild(buildPreview(slot));
    }

    function buildCard(round, slot) {
        var card = document.createElement("div");
        card.setAttribute("data-slot", slot.id);
        slot.card = card;
        var title = document.createElement("div");
        title.className = "card-title";
        fillWithFileLinks(title, slot.title);
        card.appendChild(title);
        if (slot.message && slot.message !== slot.title) {
            var message = document.createElement("div");
            message.className = "card-message";
            fillWithFileLinks(message, slot.message);
            card.appendChild(message);
        }
        var footer = document.createElement("div");
        footer.className = "card-footer";
        var state = document.createElement("span");
        state.className = "card-state";
        footer.appendChild(state);
        var buttons = document.createElement("span");
        buttons.className = "card-buttons";
        footer.appendChild(buttons);
        if (slot.args !== null && (slot.fn === "write_entire_file" || slot.fn === "apply_diff")) {
            var toggle = document.createElement("a");
            toggle.href = "#";
            toggle.className = "preview-toggle";
            toggle.addEventListener("click", function (ev) {
                ev.preventDefault();
                slot.previewOpen = !slot.previewOpen;
                drawPreview(slot);
            });
            footer.appendChild(toggle);
        }
        card.appendChild(footer);
        drawSlot(round, slot);
        drawPreview(slot);
        return card;
    }

    function drawSlot(round, slot) {
        var card = slot.card;
        card.className = "tool-card" + stateClass(slot.state);
        card.setAttribute("data-state", slot.state);
        var state = card.querySelector(".card-state");
        var buttons = card.querySelector(".card-buttons");
        buttons.textContent = "";
        var text = "";
        if (isFinal(slot.state))
            text = slot.status || defaultStatus(slot.state);
        else if (slot.state === "running" && !round.closed && !round.unresolved &&
                 !(live(round) && slot.stoppable))
            text = tr("executing", "Executing...");
        // A status names its file with the host's marker, as titles do.
        fillWithFileLinks(state, text);
        if (!live(round)) return;
        if (slot.state === "pending" && slot.consent === "ask") {
            buttons.appendChild(button(tr("allow", "Allow"), function () {
                roundAction(round, slot.id, "allow");
            }, "allow"));
            buttons.appendChild(button(tr("deny", "Deny"), function () {
                roundAction(round, slot.id, "deny");
            }, "deny"));
            buttons.appendChild(button(tr("deny_with_message", "Deny with message"), function () {
                roundAction(round, slot.id, "deny_msg");
            }, "deny-msg"));
        } else if (slot.state === "pending" && slot.consent === "choice") {
            slot.options.forEach(function (option, index) {
                buttons.appendChild(button(option, function () {
                    roundAction(round, slot.id, "choice_" + index);
                }, "choice"));
            });
            buttons.appendChild(button(tr("deny", "Deny"), function () {
                roundAction(round, slot.id, "deny");
            }, "deny"));
        } else if (slot.state === "running" && slot.stoppable) {
            var stop = button(slot.stopping ? tr("stopping", "Stopping...") : tr("stop", "Stop"),
                function () {
                    if (slot.stopping) return;
                    slot.stopping = true;
                    send("StopSearch", "", { toolCallId: slot.id });
                    drawSlot(round, slot);
                }, "stop");
            stop.disabled = !!slot.stopping;
            buttons.appendChild(stop);
        }
    }

    function drawHeader(round) {
        var header = round.el.querySelector(".round-header");
        var total = round.slots.length;
        var text = "";
        var busy = false;
        if (round.closed) {
            text = round.reason === "aborted" ? tr("cancelled", "Cancelled")
                : fill(tr("of_done", "%d of %d done"),
                       countSlots(round, function (s) { return s.state === "done"; }), total);
        } else if (round.unresolved) {
            text = tr("unresolved_note", "Session ended before the requests were answered");
        } else if (round.phase === "deciding") {
            text = fill(tr("waiting_for_decisions_header", "AI is waiting for %d decision(s)"),
                        countSlots(round, function (s) { return s.state === "pending"; }));
        } else if (round.phase === "executing") {
            text = fill(tr("running_tools_header", "Running tools, %d of %d done"),
                        countSlots(round, function (s) { return isFinal(s.state); }), total);
            busy = !round.record;
        } else if (round.phase === "sending") {
            text = tr("sending_results", "Sending results to the AI...");
            busy = !round.record;
        }
        header.textContent = "";
        if (busy) {
            var spinner = document.createElement("span");
            spinner.className = "spinner";
            header.appendChild(spinner);
        }
        header.appendChild(document.createTextNode(text));
        var reply = round.el.querySelector(".round-reply");
        reply.textContent = tr("reply_queued", "Your reply is queued");
        reply.hidden = !round.replyQueued || round.closed || round.unresolved;
    }

    function drawRoundButtons(round) {
        var bar = round.el.querySelector(".round-buttons");
        bar.textContent = "";
        bar.hidden = true;
        if (!live(round) || round.phase !== "deciding") return;
        var pending = countSlots(round, function (s) { return s.state === "pending"; });
        var allowable = countSlots(round, function (s) {
            return s.state === "pending" && s.consent !== "choice";
        });
        var add = function (label, action, cls) {
            bar.appendChild(button(label, function () { roundAction(round, "", action); }, cls));
        };
        if (pending > 1 && allowable > 0)
            add(fill(tr("allow_all", "Allow all (%d)"), allowable), "allow_all", "allow-all");
        if (pending > 1) {
            add(tr("deny_all", "Deny all"), "deny_all", "deny-all");
            add(tr("deny_with_message", "Deny with message"), "deny_all_msg", "deny-all-msg");
        }
        add(tr("reply", "Reply..."), "reply", "reply");
        add(tr("round_cancel", "Cancel"), "abort", "round-cancel");
        bar.hidden = false;
    }

    function drawRound(round) {
        var el = round.el;
        el.textContent = "";
        el.className = "box round" + (round.closed ? " closed" : "") + (round.record ? " record" : "");
        el.setAttribute("data-round", round.id);
        ["round-header", "round-reply", "round-cards", "round-buttons"].forEach(function (cls) {
            var div = document.createElement("div");
            div.className = cls;
            el.appendChild(div);
        });
        var cards = el.querySelector(".round-cards");
        round.slots.forEach(function (slot) { cards.appendChild(buildCard(round, slot)); });
        drawHeader(round);
        drawRoundButtons(round);
    }

    function slotFrom(s) {
        var args = null;
        if (typeof s.args === "string" || (s.args && typeof s.args === "object")) args = s.args;
        return {
            id: str(s.id), fn: str(s.fn), title: str(s.title), message: str(s.message),
            consent: str(s.consent),
            options: Array.isArray(s.options) ? s.options.map(str) : [],
            stoppable: s.stoppable === true, args: args,
            state: str(s.state) || "pending", status: str(s.status),
            stopping: false, previewOpen: false, card: null
        };
    }

    // A brief slot object: the slot's state, and its status (absent when it has none).
    function applyBrief(round, s) {
        var slot = s && typeof s === "object" ? slotById(round, str(s.id)) : null;
        if (!slot) return null;
        var state = str(s.state) || slot.state;
        if (state !== slot.state) slot.stopping = false;
        slot.state = state;
        slot.status = str(s.status);
        return slot;
    }

    function roundShow(data) {
        var info = parseObject(data);
        if (!info || info.id === undefined || info.id === null) return;
        var id = str(info.id);
        var old = findRound(id);
        var round = {
            id: id, el: null, record: restoring || info.dontSendResponse === true,
            closed: false, unresolved: false, reason: "", phase: str(info.phase),
            replyQueued: info.reply_queued === true, slots: []
        };
        (Array.isArray(info.slots) ? info.slots : []).forEach(function (s) {
            if (!s || typeof s !== "object") return;
            var slot = slotFrom(s);
            var before = old ? slotById(old, slot.id) : null;
            if (before) {
                slot.previewOpen = before.previewOpen;
                slot.stopping = before.stopping && slot.state === "running";
            }
            round.slots.push(slot);
        });
        round.el = old ? old.el : box("round");
        rounds.set(id, round);
        drawRound(round);
        if (!old) scrollDown();
    }

    function roundUpdate(data) {
        var info = parseObject(data);
        var round = info ? findRound(str(info.id)) : undefined;
        if (!round || round.closed) return;
        if (info.phase !== undefined) round.phase = str(info.phase);
        if (info.reply_queued !== undefined) round.replyQueued = info.reply_queued === true;
        (Array.isArray(info.slots) ? info.slots : []).forEach(function (s) {
            var slot = applyBrief(round, s);
            if (slot) drawSlot(round, slot);
        });
        drawHeader(round);
        drawRoundButtons(round);
    }

    function roundClose(data) {
        var info = parseObject(data);
        var round = info ? findRound(str(info.id)) : undefined;
        if (!round) return;
        (Array.isArray(info.slots) ? info.slots : []).forEach(function (s) { applyBrief(round, s); });
        round.closed = true;
        round.reason = str(info.reason);
        drawRound(round);
    }

    // The replay is over: a replayed round still open belonged to a session that ended.
    function roundsAfterReplay() {
        rounds.forEach(function (round) {
            if (!round.record || round.closed || !round.el.isConnected) return;
            round.unresolved = true;
            drawRound(round);
        });
    }

    // The host's messages; the data of a replayed one may be a JSON object that carries
    // "dontSendResponse", in which case nothing is sent back for it.
    window.Larkwell_OnData = function (name, data) {
        data = data === undefined || data === null ? "" : String(data);
        switch (name) {
        case "clear": clearAll(data); break;
        case "clear_from_message": clearFrom(parseInt(data, 10) || 0); break;
        case "set_restoring": {
            var was = restoring;
            restoring = data === "1";
            if (was && !restoring) roundsAfterReplay();
            break;
        }
        case "add_question": addQuestion(data, true); break;
        case "add_question_readonly": addQuestion(data, false); break;
        case "add_code": { var c = box("code-shown"); c.textContent = data; scrollDown(); break; }
        case "add_partial_response":
            // An answer that is only tool calls says nothing: no box until it has text.
            if (!partialAnswer && !data.trim()) break;
            if (!partialAnswer) { partialAnswer = box("answer partial"); }
            fillAnswer(partialAnswer, data); scrollDown(); break;
        case "add_response": {
            var a = partialAnswer;
            endAnswer();
            if (data.trim()) {
                if (!a) a = box("answer");
                a.classList.remove("partial");
                fillAnswer(a, data);
            } else if (a) {
                a.remove();
            }
            setWaiting(false); scrollDown(); break;
        }
        case "add_partial_thought":
        case "add_thought": {
            if (!partialThought) {
                partialThought = box("thought");
                var d = document.createElement("details");
                var s = document.createElement("summary");
                s.className = "thought-label";
                d.appendChild(s);
                var t = document.createElement("div");
                t.className = "thought-text";
                d.appendChild(t);
                partialThought.appendChild(d);
            }
            partialThought.querySelector(".thought-label").textContent =
                name === "add_thought" ? tr("thought", "Thought")
                                       : tr("thinking", "Thinking...");
            partialThought.querySelector(".thought-text").textContent = data;
            if (name === "add_thought") partialThought = null;
            scrollDown(); break;
        }
        case "add_error":
        case "add_error_with_compression": {
            var e = box("error");
            var p = document.createElement("p");
            errorText(p, htmlToText(data));
            e.appendChild(p);
            if (name === "add_error_with_compression")
                e.appendChild(button(tr("summarize_continue", "Summarize & Continue"), function () {
                    send("CompressConversation", "");
                }, "summarize"));
            endAnswer();
            setWaiting(false); scrollDown(); break;
        }
        case "add_tools_status": { var s2 = box("tools-status"); s2.className = "tools-status"; s2.textContent = data; break; }
        case "add_sent_files": { var f = box("sent-files"); f.className = "sent-files"; f.textContent = data.split("|").join(", "); break; }
        case "file_sent": { var f2 = box("sent-files"); f2.className = "sent-files"; f2.textContent = data; break; }
        case "file_validation_result": fileValidation(data); break;
        case "show_abort_button": if (!restoring) { setWaiting(true); scheduleHint(data); } break;
        case "add_timeout_hint": if (!restoring) scheduleHint(data); break;
        case "show_long_warning": longWarning(data); break;
        case "set_usage": showUsage(data); break;
        case "set_selection_status": {
            var st = $id("selection-status");
            st.hidden = data !== "1";
            st.textContent = tr("selected", "Selected:") + " \u2713";
            break;
        }
        case "home_init": homeInit(data); break;
        case "set_translations": applyTranslations(data); break;
        case "round_show": roundShow(data); break;
        case "round_update": roundUpdate(data); break;
        case "round_close": roundClose(data); break;
        default: break;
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
        $id("new-chat").addEventListener("click", function () { send("NewChat", ""); });
        $id("input").addEventListener("keydown", function (ev) {
            if (ev.key === "Enter" && !ev.shiftKey) { ev.preventDefault(); sendInput(); }
        });
    });
})();
