// The MCP SDK's Client against the IDE's servers, as an agent would use it.
// Usage: node sdkclient.mjs ws <port> <token> [calls]     the WebSocket server
//        node sdkclient.mjs http <port> <token> [calls]   the HTTP endpoint ("x-ide-auth")
//        node sdkclient.mjs ws <port> <token> watch       the server's notifications
// Without calls: initialize, tools/list and one tools/call of each listed tool that needs no
// arguments, printed as one JSON object. With calls: that many tools/call of getWorkspaceFolders
// (ws) or ide_info (http), and their median and 99th percentile in milliseconds. With watch:
// {"connected": true} once initialized, then every notification the server sends as one JSON
// line as it arrives, until standard input ends.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../oracle/package.json', import.meta.url));
const WebSocket = require('ws');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { JSONRPCMessageSchema } = require('@modelcontextprotocol/sdk/types.js');

const [kind, port, token, calls] = process.argv.slice(2);

// The SDK's WebSocket transport sends no headers; an agent adds its token.
class TokenWebSocketTransport {
    constructor(url, token) { this.url = url; this.token = token; }
    start() {
        return new Promise((resolve, reject) => {
            this.ws = new WebSocket(this.url, 'mcp',
                { headers: { 'x-claude-code-ide-authorization': this.token } });
            this.ws.on('open', resolve);
            this.ws.on('error', (e) => { reject(e); this.onerror?.(e); });
            this.ws.on('close', () => this.onclose?.());
            this.ws.on('message', (data) => {
                let message;
                try {
                    message = JSONRPCMessageSchema.parse(JSON.parse(String(data)));
                } catch (e) {
                    this.onerror?.(e);
                    return;
                }
                this.onmessage?.(message);
            });
        });
    }
    async send(message) { this.ws.send(JSON.stringify(message)); }
    async close() { this.ws.close(); }
}

const transport = kind === 'ws'
    ? new TokenWebSocketTransport(`ws://127.0.0.1:${port}/`, token)
    : new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`),
        { requestInit: { headers: { 'x-ide-auth': token } } });
const client = new Client({ name: 'corvel-test-agent', version: '1.0' });
if (calls === 'watch') {
    // What the agent hears from the editor unasked ("selection_changed"), as the SDK hands it on.
    client.fallbackNotificationHandler = async (n) => {
        process.stdout.write(JSON.stringify(n) + '\n');
    };
    try {
        await client.connect(transport);
        process.stdout.write(JSON.stringify({ connected: true }) + '\n');
    } catch (e) {
        process.stdout.write(JSON.stringify({ failed: String(e.message ?? e) }) + '\n');
        process.exit(0);
    }
    process.stdin.on('end', async () => {
        await client.close().catch(() => {});
        process.exit(0);
    });
    process.stdin.resume();
    // Nothing below runs: the process ends with its standard input.
    await new Promise(() => {});
}
const out = {};
try {
    await client.connect(transport);
    out.server = client.getServerVersion();
    out.protocolVersion = transport.protocolVersion ?? null;
    if (calls) {
        const tool = kind === 'ws' ? 'getWorkspaceFolders' : 'ide_info';
        const times = [];
        for (let i = 0; i < Number(calls); i++) {
            const t0 = process.hrtime.bigint();
            await client.callTool({ name: tool, arguments: {} });
            times.push(Number(process.hrtime.bigint() - t0) / 1e6);
        }
        times.sort((a, b) => a - b);
        out.median = times[Math.floor(times.length / 2)];
        out.p99 = times[Math.min(times.length - 1, Math.floor(times.length * 0.99))];
    } else {
        const listed = await client.listTools();
        out.tools = listed.tools.map((t) => t.name);
        out.calls = {};
        for (const t of listed.tools) {
            if ((t.inputSchema.required ?? []).length) continue;
            const r = await client.callTool({ name: t.name, arguments: {} });
            out.calls[t.name] = { isError: r.isError ?? false, text: r.content?.[0]?.text ?? null };
        }
        const unknown = await client.callTool({ name: 'noSuchTool', arguments: {} });
        out.unknown = { isError: unknown.isError ?? false, text: unknown.content?.[0]?.text };
        const required = await client.callTool({ name: 'search_php_symbols', arguments: {} });
        out.noSymbol = { isError: required.isError ?? false, text: required.content?.[0]?.text };
    }
} catch (e) {
    out.failed = String(e.message ?? e);
}
await client.close().catch(() => {});
process.stdout.write(JSON.stringify(out) + '\n');
process.exit(0);
