'use strict';
// A stand-in for the Claude Code agent in the program's scenarios. It says how it was started
// and, when the program gave it the WebSocket server's port, connects with the lock file's token
// as the agent does, proposes STANDIN_DIFF_TEXT for the file STANDIN_DIFF_FILE with openDiff and,
// as the agent does, writes the text the user accepted to the file. Then it waits until its
// terminal ends it.
const fs = require('fs');
const os = require('os');
const path = require('path');
const WebSocket = require(path.join(__dirname, '..', 'oracle', 'node_modules', 'ws'));

function say(text) {
    process.stdout.write(text + '\r\n');
}

// Keeps the program alive, as the agent's prompt does.
setInterval(() => {}, 1 << 30);

say('STANDIN READY ' + (process.argv.length - 2) + ' ARGS');
const port = process.env.CLAUDE_CODE_SSE_PORT;
const file = process.env.STANDIN_DIFF_FILE;
if (!port || !file || process.env.ENABLE_IDE_INTEGRATION !== 'true') {
    say('STANDIN NO IDE');
} else {
    const folder = process.env.CLAUDE_CONFIG_DIR || path.join(os.homedir(), '.claude');
    const lock = JSON.parse(fs.readFileSync(path.join(folder, 'ide', port + '.lock'), 'utf8'));
    const ws = new WebSocket('ws://127.0.0.1:' + port, 'mcp', {
        headers: {'x-claude-code-ide-authorization': lock.authToken},
    });
    let lastId = 0;
    const pending = new Map();
    const call = (method, params) =>
        new Promise((resolve) => {
            const id = ++lastId;
            pending.set(id, resolve);
            ws.send(JSON.stringify({jsonrpc: '2.0', id, method, params}));
        });
    ws.on('message', (data) => {
        const message = JSON.parse(data.toString());
        if (message.id !== undefined && pending.has(message.id)) {
            pending.get(message.id)(message);
            pending.delete(message.id);
        }
    });
    ws.on('error', (e) => say('STANDIN ERROR ' + e.message));
    ws.on('open', async () => {
        await call('initialize', {
            protocolVersion: '2025-03-26',
            capabilities: {},
            clientInfo: {name: 'standin', version: '1'},
        });
        ws.send(JSON.stringify({jsonrpc: '2.0', method: 'notifications/initialized'}));
        say('STANDIN CONNECTED');
        const answer = await call('tools/call', {
            name: 'openDiff',
            arguments: {
                old_file_path: file,
                new_file_path: file,
                new_file_contents: process.env.STANDIN_DIFF_TEXT || '',
                tab_name: 'standin',
            },
        });
        const texts = ((answer.result && answer.result.content) || []).map((c) => c.text);
        say('STANDIN ANSWER ' + texts[0]);
        if (texts[0] === 'FILE_SAVED')
            fs.writeFileSync(file, texts[1]);
        say('STANDIN DONE');
    });
}
