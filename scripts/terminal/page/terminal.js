// The terminal page: one xterm.js terminal talking to its host through the page bridge.
// Host to page: Larkwell_OnData(command, data) with "init", "term_data" (Base64 of one output
// chunk), "session_started", "session_exited", "status", "focus", "paste" and
// "copy_selection". Page to host: JSON objects on the channel "Terminal Channel": "Loaded",
// "Ready", "Ack" (running totals since "Loaded"), "Input", "Resize", "Restart", "Copy",
// "OpenFile", "Drop", "PasteSpecial", "Title" and "Diag".
(function () {
    'use strict';
    var channel = 'Terminal Channel';
    var light = /[?&]light=1(&|$)/.test(window.location.search);
    var term = null;
    var fit = null;
    var ackBytes = 0;      // bytes written since "Loaded"
    var ackSum = 0;        // their byte values' sum, modulo 2^32
    var exited = false;    // the program ended: Enter asks for a new run
    var lastCols = 0, lastRows = 0;

    var darkTheme = {background: '#1e1e1e', foreground: '#cccccc', cursor: '#ffffff',
                     selectionBackground: '#264f78'};
    var lightTheme = {background: '#ffffff', foreground: '#333333', cursor: '#000000',
                      selectionBackground: '#add6ff'};

    // While output streams in, the terminal is drawn at most once every floodFrameMs: without a
    // graphics processor each frame (the rows built anew, laid out, painted and handed to the
    // host) costs far more than parsing the output of that time, and drawing at the display's
    // rate would leave the emulator little time for the output and the keys' echoes. The
    // emulator asks for its frames through requestAnimationFrame; a frame asked for in a quiet
    // moment comes at once.
    var floodFrameMs = 80;
    var lastDataAt = -1e9;   // when the last output chunk came
    var lastFrameAt = -1e9;  // when the last frame was drawn
    var frameRequests = {};  // our id -> {timer, frame}
    var nextFrameRequest = 1;
    var nativeRequestFrame = window.requestAnimationFrame.bind(window);
    var nativeCancelFrame = window.cancelAnimationFrame.bind(window);
    window.requestAnimationFrame = function (callback) {
        var id = nextFrameRequest++;
        var request = {timer: 0, frame: 0};
        frameRequests[id] = request;
        var draw = function () {
            request.timer = 0;
            request.frame = nativeRequestFrame(function (at) {
                delete frameRequests[id];
                lastFrameAt = performance.now();
                callback(at);
            });
        };
        var now = performance.now();
        var wait = now - lastDataAt < floodFrameMs ? lastFrameAt + floodFrameMs - now : 0;
        if (wait > 0) request.timer = setTimeout(draw, wait); else draw();
        return id;
    };
    window.cancelAnimationFrame = function (id) {
        var request = frameRequests[id];
        if (!request) return;
        delete frameRequests[id];
        if (request.timer) clearTimeout(request.timer);
        if (request.frame) nativeCancelFrame(request.frame);
    };

    function post(command, members) {
        var o = {command: command};
        if (members)
            for (var k in members) o[k] = members[k];
        try {
            window.LarkwellData.Send(channel, JSON.stringify(o));
        } catch (e) {
            // Without the bridge (the page opened on its own) there is nobody to tell.
        }
    }

    function diag(text) { post('Diag', {text: String(text)}); }

    window.addEventListener('error', function (e) {
        diag('script error: ' + e.message + ' at ' + e.filename + ':' + e.lineno);
    });

    function setLight(on) {
        light = on;
        document.body.classList.toggle('light', on);
    }

    // "path:line" in the output: a run of path characters holding a "/" or a ".", a colon and a
    // line number.
    var linkPattern = /(?:[A-Za-z0-9_.~\-]*[/.][A-Za-z0-9_.~\-/]*):[0-9]+/g;

    function provideLinks(y, callback) {
        var line = term.buffer.active.getLine(y - 1);
        if (!line) { callback(undefined); return; }
        var text = line.translateToString(true);
        var links = [];
        var m;
        linkPattern.lastIndex = 0;
        while ((m = linkPattern.exec(text)) !== null) {
            var found = m[0];
            links.push({
                range: {start: {x: m.index + 1, y: y}, end: {x: m.index + found.length, y: y}},
                text: found,
                decorations: {pointerCursor: true, underline: true},
                activate: function (event, t) { post('OpenFile', {text: t}); }
            });
        }
        callback(links.length ? links : undefined);
    }

    function reportSize() {
        if (!term) return;
        if (term.cols === lastCols && term.rows === lastRows) return;
        lastCols = term.cols;
        lastRows = term.rows;
        post('Resize', {cols: term.cols, rows: term.rows});
    }

    function refit() {
        if (!fit) return;
        try { fit.fit(); } catch (e) { diag('fit: ' + e.message); }
    }

    // The emulator brings its scroll bar up to date at every line that scrolls, in the middle of
    // parsing: a flood of short lines spent a fifth of the page's time on a bar that is drawn
    // once a frame. The bar is brought up to date with the frame instead (the pinned emulator
    // version names the member; without it nothing changes and the page says so).
    function deferScrollbarSync() {
        var core = term._core;
        var viewport = core && core._viewport;
        if (!viewport || typeof viewport._sync !== 'function') {
            diag('scroll bar sync not deferred');
            return;
        }
        var sync = viewport._sync.bind(viewport);
        var queued = false;
        viewport._sync = function (y) {
            // A sync asked for a given line (the emulator's own queued one) goes as it was.
            if (arguments.length) return sync(y);
            if (queued) return;
            queued = true;
            window.requestAnimationFrame(function () {
                queued = false;
                sync();
            });
        };
    }

    function createTerminal(init) {
        var theme = init.theme || (light ? lightTheme : darkTheme);
        term = new Terminal({
            theme: theme,
            fontFamily: init.fontFamily ? "'" + init.fontFamily + "', monospace" : 'monospace',
            fontSize: init.fontSize || 13,
            cursorBlink: true,
            scrollback: 5000,
            allowProposedApi: true
        });
        fit = new FitAddon.FitAddon();
        term.loadAddon(fit);
        term.open(document.getElementById('terminal'));
        deferScrollbarSync();
        refit();
        term.onData(function (d) {
            if (exited && d === '\r') {
                exited = false;
                post('Restart');
                return;
            }
            post('Input', {text: d});
        });
        term.onBinary(function (d) { post('Input', {text: d}); });
        term.onResize(function () { reportSize(); });
        term.onTitleChange(function (t) {
            // Titles starting with "lw-" are diagnostics of the page itself, not captions.
            if (t.indexOf('lw-') === 0) diag('title ' + t); else post('Title', {text: t});
        });
        term.registerLinkProvider({provideLinks: provideLinks});
        term.attachCustomKeyEventHandler(function (e) {
            if (e.type !== 'keydown' || !e.ctrlKey || !e.shiftKey) {
                if (init.shiftEnterNewline && e.type === 'keydown' && e.key === 'Enter' &&
                    e.shiftKey && !e.ctrlKey && !e.altKey) {
                    post('Input', {text: '\n'});
                    return false;
                }
                return true;
            }
            if (e.code === 'KeyC') {
                post('Copy', {text: term.getSelection()});
                return false;
            }
            if (e.code === 'KeyV') {
                post('PasteSpecial');
                return false;
            }
            return true;
        });
        window.addEventListener('resize', refit);
        lastCols = term.cols;
        lastRows = term.rows;
    }

    function applyInit(data) {
        var init = {};
        try { init = JSON.parse(data) || {}; } catch (e) { diag('init: ' + e.message); }
        setLight(init.dark === false);
        if (!term) {
            createTerminal(init);
        } else {
            if (init.theme) term.options.theme = init.theme;
            if (init.fontFamily) term.options.fontFamily = "'" + init.fontFamily + "', monospace";
            if (init.fontSize) term.options.fontSize = init.fontSize;
            refit();
        }
        post('Ready', {cols: term.cols, rows: term.rows});
    }

    function decode(b64) {
        var s = atob(b64);
        var bytes = new Uint8Array(s.length);
        for (var i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
        return bytes;
    }

    function writeChunk(b64) {
        lastDataAt = performance.now();
        var bytes = decode(b64);
        var sum = ackSum;
        for (var i = 0; i < bytes.length; ++i) sum = (sum + bytes[i]) >>> 0;
        ackSum = sum;
        ackBytes += bytes.length;
        var n = ackBytes, c = ackSum;
        // The answer goes once the emulator has taken the bytes in: the host sends no more
        // until then.
        term.write(bytes, function () { post('Ack', {n: n, c: c}); });
    }

    function writeNotice(text, colour) {
        if (!term) return;
        term.write('\r\n\x1b[' + colour + 'm' + text + '\x1b[0m\r\n');
    }

    function parseObject(data) {
        try {
            var o = JSON.parse(data);
            return o && typeof o === 'object' ? o : {};
        } catch (e) {
            return {};
        }
    }

    window.Larkwell_OnData = function (command, data) {
        switch (command) {
        case 'init':
            applyInit(data);
            break;
        case 'term_data':
            if (term) writeChunk(data); else post('Ack', {n: -1, c: -1});
            break;
        case 'session_started':
            exited = false;
            break;
        case 'session_exited': {
            var o = parseObject(data);
            exited = true;
            writeNotice('[The program ended with exit code ' + o.code +
                        '. Press Enter to run it again.]', light ? '90' : '37');
            break;
        }
        case 'status':
            writeNotice(parseObject(data).text || '', '31');
            break;
        case 'focus':
            if (term) term.focus();
            break;
        case 'paste':
            if (term && data) term.paste(data);
            break;
        case 'copy_selection':
            post('Copy', {text: term ? term.getSelection() : ''});
            break;
        default:
            diag('unknown host message ' + command);
        }
    };

    // What the screen shows: the visible lines of the active buffer, right-trimmed, without the
    // empty lines at the bottom.
    window.Larkwell_TerminalText = function () {
        if (!term) return '';
        var buffer = term.buffer.active;
        var lines = [];
        for (var y = 0; y < term.rows; ++y) {
            var line = buffer.getLine(buffer.viewportY + y);
            lines.push(line ? line.translateToString(true) : '');
        }
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        return lines.join('\n');
    };

    // Text dropped on the page goes to the host, which types it in; files are the host's own
    // drop (it knows their paths).
    document.addEventListener('dragover', function (e) { e.preventDefault(); });
    document.addEventListener('drop', function (e) {
        e.preventDefault();
        var text = e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
        if (text) post('Drop', {text: text});
    });

    setLight(light);
    post('Loaded');
})();
