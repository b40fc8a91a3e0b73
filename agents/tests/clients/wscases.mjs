// The WebSocket server's handshake and framing, driven as agents' clients drive it: npm `ws` for
// the handshake cases, raw sockets where the bytes on the wire are what is checked.
// Usage: node wscases.mjs <port> <token> <case>...   Prints one JSON object: case -> result.
import { createRequire } from 'node:module';
import net from 'node:net';
import crypto from 'node:crypto';

const require = createRequire(new URL('../oracle/package.json', import.meta.url));
const WebSocket = require('ws');

const [port, token, ...names] = process.argv.slice(2);
const url = `ws://127.0.0.1:${port}/`;
const TOKEN_HEADER = 'x-claude-code-ide-authorization';

function withTimeout(promise, ms, what) {
    return Promise.race([promise, new Promise((_, reject) =>
        setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);
}

// The handshake outcome of npm `ws` with these headers and subprotocols.
function wsOpen(headers, protocols) {
    return new Promise((resolve) => {
        const ws = new WebSocket(url, protocols, { headers });
        ws.on('open', () => { resolve({ opened: true, protocol: ws.protocol, ws }); });
        ws.on('unexpected-response', (req, res) => {
            resolve({ opened: false, status: res.statusCode });
            req.destroy();
        });
        ws.on('error', (e) => resolve({ opened: false, error: String(e.message) }));
    });
}

// A raw connection: the bytes as they arrive, whether the server closed it.
class Raw {
    constructor() {
        this.data = Buffer.alloc(0);
        this.closed = false;
        this.waiters = [];
    }
    connect() {
        return new Promise((resolve, reject) => {
            this.sock = net.connect(Number(port), '127.0.0.1', resolve);
            this.sock.on('error', (e) => { if (!this.closed) this.error = e; });
            this.sock.on('data', (d) => { this.data = Buffer.concat([this.data, d]); this.poke(); });
            this.sock.on('close', () => { this.closed = true; this.poke(); });
            this.sock.once('error', reject);
        });
    }
    poke() { for (const w of this.waiters.splice(0)) w(); }
    until(test, ms, what) {
        return withTimeout(new Promise((resolve) => {
            const check = () => { if (test()) resolve(); else this.waiters.push(check); };
            check();
        }), ms, what);
    }
    write(bytes) { return new Promise((resolve) => this.sock.write(bytes, resolve)); }
    async handshake(extra = '') {
        const key = crypto.randomBytes(16).toString('base64');
        await this.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
            `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
            `${TOKEN_HEADER}: ${token}\r\n${extra}\r\n`);
        await this.until(() => this.data.indexOf('\r\n\r\n') >= 0, 10000, 'handshake answer');
        const end = this.data.indexOf('\r\n\r\n') + 4;
        const head = this.data.subarray(0, end).toString();
        this.data = this.data.subarray(end);
        return head;
    }
    // The next whole frame from the server: {fin, opcode, lengthForm, payload}.
    async frame(ms = 20000) {
        const parse = () => {
            const d = this.data;
            if (d.length < 2) return null;
            let len = d[1] & 0x7f, head = 2;
            const lengthForm = len;
            if (len === 126) { if (d.length < 4) return null; len = d.readUInt16BE(2); head = 4; }
            else if (len === 127) {
                if (d.length < 10) return null;
                len = Number(d.readBigUInt64BE(2)); head = 10;
            }
            if (d.length < head + len) return null;
            const f = { fin: (d[0] & 0x80) !== 0, opcode: d[0] & 0x0f, lengthForm,
                        header: [...d.subarray(0, head)], payload: d.subarray(head, head + len) };
            this.data = d.subarray(head + len);
            return f;
        };
        let f = null;
        await this.until(() => (f = parse()) !== null || this.closed, ms, 'a frame');
        if (!f) throw new Error('closed before a frame');
        return f;
    }
    close() { this.sock.destroy(); }
}

// A client frame: masked, as RFC 6455 asks of clients.
function clientFrame(opcode, payload, fin = true, lengthOverride) {
    const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
    const len = lengthOverride ?? body.length;
    let head;
    if (len <= 125) head = Buffer.from([0, 0x80 | len]);
    else if (len <= 0xffff) { head = Buffer.alloc(4); head[1] = 0x80 | 126; head.writeUInt16BE(len, 2); }
    else { head = Buffer.alloc(10); head[1] = 0x80 | 127; head.writeBigUInt64BE(BigInt(len), 2); }
    head[0] = (fin ? 0x80 : 0) | opcode;
    const mask = crypto.randomBytes(4);
    const masked = Buffer.alloc(body.length);
    for (let i = 0; i < body.length; i++) masked[i] = body[i] ^ mask[i & 3];
    return Buffer.concat([head, mask, masked]);
}

const rpc = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) });

const cases = {
    async noToken() {
        const r = await wsOpen({}, undefined);
        return { opened: r.opened, status: r.status };
    },
    async tokenOtherCase() {
        const r = await wsOpen({ [TOKEN_HEADER]: token.toUpperCase() }, undefined);
        if (!r.opened) return r;
        const reply = await withTimeout(new Promise((resolve) => {
            r.ws.on('message', (m) => resolve(JSON.parse(String(m))));
            r.ws.send(rpc(1, 'ping'));
        }), 10000, 'ping answer');
        r.ws.close();
        return { opened: true, reply };
    },
    async postUpgrade() {
        const raw = new Raw();
        await raw.connect();
        await raw.write(`POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n` +
            `Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n` +
            `Sec-WebSocket-Version: 13\r\n${TOKEN_HEADER}: ${token}\r\n\r\n`);
        await raw.until(() => raw.closed, 10000, 'the server closing');
        return { answer: raw.data.toString(), closed: raw.closed };
    },
    async subprotocols() {
        const r = await wsOpen({ [TOKEN_HEADER]: token }, ['mcp', 'x']);
        if (r.ws) r.ws.close();
        return { opened: r.opened, protocol: r.protocol };
    },
    async fragments() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        const text = rpc(41, 'ping');
        const a = text.slice(0, 10), b = text.slice(10, 20), c = text.slice(20);
        await raw.write(Buffer.concat([clientFrame(1, a, false), clientFrame(0, b, false),
                                       clientFrame(0, c, true)]));
        // A second request after the fragments: the replies arrive in order, so anything the
        // fragments caused shows up before its answer.
        await raw.write(clientFrame(1, rpc(42, 'ping')));
        const replies = [];
        for (;;) {
            const f = await raw.frame();
            const msg = JSON.parse(f.payload.toString());
            replies.push(msg.id ?? null);
            if (msg.id === 42) break;
        }
        raw.close();
        return { replies };
    },
    async ping3() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        await raw.write(clientFrame(9, Buffer.from([1, 2, 3])));
        const f = await raw.frame();
        raw.close();
        return { header: f.header, payload: [...f.payload] };
    },
    async tooLarge() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        // The head of a frame one byte over the limit and no payload at all: the server must
        // judge by the length and close without waiting for the bytes.
        const head = Buffer.alloc(14);
        head[0] = 0x81; head[1] = 0x80 | 127;
        head.writeBigUInt64BE(BigInt(104857601), 2);
        await raw.write(head);
        await raw.until(() => raw.closed, 20000, 'the server closing');
        return { closed: raw.closed, received: raw.data.length };
    },
    async exactLimit() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        const prefix = '{"jsonrpc":"2.0","id":77,"method":"ping","params":{"pad":"';
        const suffix = '"}}';
        const total = 104857600;
        const body = Buffer.alloc(total, 0x61);
        body.write(prefix, 0);
        body.write(suffix, total - suffix.length);
        await raw.write(clientFrame(1, body));
        const f = await raw.frame(120000);
        raw.close();
        return { reply: JSON.parse(f.payload.toString()) };
    },
    async lengthForms() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        // The answer names the method: its length sets the reply's.
        const out = {};
        for (const [name, size] of [['small', 200], ['large', 70000]]) {
            await raw.write(clientFrame(1, rpc(name, 'm'.repeat(size))));
            const f = await raw.frame();
            const msg = JSON.parse(f.payload.toString());
            out[name] = { lengthForm: f.lengthForm, bytes: f.payload.length, id: msg.id,
                          code: msg.error?.code };
        }
        raw.close();
        return out;
    },
    async closeFrame() {
        const raw = new Raw();
        await raw.connect();
        await raw.handshake();
        await raw.write(clientFrame(8, Buffer.alloc(0)));
        const f = await raw.frame();
        await raw.until(() => raw.closed, 10000, 'the server closing');
        return { header: f.header, closed: raw.closed };
    },
};

const results = {};
for (const name of names) {
    try {
        results[name] = await withTimeout(cases[name](), 180000, name);
    } catch (e) {
        results[name] = { failed: String(e.message) };
    }
}
process.stdout.write(JSON.stringify(results) + '\n');
process.exit(0);
