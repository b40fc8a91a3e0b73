// The MCP client of the tests and the benchmark of a Codex session's server: the SDK's Client over
// its Streamable HTTP transport, the token in "x-ide-auth".
//
//   node codexhttpclient.mjs URL TOKEN calls '[{"name": "...", "arguments": {...}}, ...]'
//     prints one JSON line {"server": serverVersion, "tools": [names], "results": [tool results]}
//   node codexhttpclient.mjs URL TOKEN bench COUNT
//     calls getWorkspaceFolders COUNT times and prints {"count", "medianMs", "p99Ms", "failed"}
import { Client } from '../oracle/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js';
import { StreamableHTTPClientTransport } from '../oracle/node_modules/@modelcontextprotocol/sdk/dist/esm/client/streamableHttp.js';

const [url, token, mode, arg] = process.argv.slice(2);

async function main() {
    const transport = new StreamableHTTPClientTransport(new URL(url), {
        requestInit: { headers: { 'x-ide-auth': token } },
    });
    const client = new Client({ name: 'corvel-tests', version: '1.0.0' });
    await client.connect(transport);
    if (mode === 'calls') {
        const listed = await client.listTools();
        const results = [];
        for (const call of JSON.parse(arg || '[]'))
            results.push(await client.callTool({ name: call.name, arguments: call.arguments || {} }));
        console.log(JSON.stringify({
            server: client.getServerVersion(),
            tools: listed.tools.map((t) => t.name),
            descriptions: Object.fromEntries(listed.tools.map((t) => [t.name, t.description])),
            results,
        }));
    } else if (mode === 'bench') {
        const count = Number(arg || 1000);
        const times = [];
        let failed = 0;
        // A few calls first, so the connection set-up is not measured.
        for (let i = 0; i < 10; ++i)
            await client.callTool({ name: 'getWorkspaceFolders', arguments: {} });
        for (let i = 0; i < count; ++i) {
            const t0 = process.hrtime.bigint();
            const r = await client.callTool({ name: 'getWorkspaceFolders', arguments: {} });
            times.push(Number(process.hrtime.bigint() - t0) / 1e6);
            if (r.isError)
                ++failed;
        }
        times.sort((a, b) => a - b);
        const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
        console.log(JSON.stringify({ count, medianMs: at(0.5), p99Ms: at(0.99), failed }));
    }
    await client.close();
}

main().catch((e) => {
    console.error(String(e && e.stack || e));
    process.exit(1);
});
