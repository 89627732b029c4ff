// Tests of the web version in Debian's headless Chromium (playwright-core,
// no browser download): the pages are served on 127.0.0.1 on a free port, and
// the native programs, run headless, are the reference for the key scripts.
//
//   node tests/web/run.mjs --site build/web --vellumix BIN --tumblorb2 BIN [--only TEXT]
//
// Prints one line per test and closes with "N passed, N failed"; exits 1 when
// a test failed. The server and the browser it starts are stopped at the end.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { chromium } from "playwright-core";

import { serveFolder as serveWeb } from "../../tools/serve_web.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

function option(name) {
    const i = process.argv.indexOf(name);
    if (i < 0 || i + 1 >= process.argv.length) {
        console.error(`run.mjs: ${name} is missing (usage: node run.mjs --site DIR --vellumix BIN --tumblorb2 BIN)`);
        process.exit(2);
    }
    return path.resolve(process.argv[i + 1]);
}
const SITE = option("--site");
const NATIVE = { vellumix: option("--vellumix"), tumblorb2: option("--tumblorb2") };
const TIMEOUT_MS = 120000;
// --only TEXT: only the tests whose names hold TEXT.
const ONLY = process.argv.includes("--only") ? process.argv[process.argv.indexOf("--only") + 1] : null;

// ---------------------------------------------------------------------------
// Helpers

class Failure extends Error {}
function check(ok, what) {
    if (!ok) throw new Failure(what);
}
function sha(bytes) {
    return createHash("sha256").update(bytes).digest("hex");
}
function sameBytes(a, b) {
    return Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
}
const repeat = (s, n) => s.repeat(n);

function onPath(tool) {
    for (const dir of (process.env.PATH || "/usr/bin:/bin").split(":")) {
        const p = path.join(dir, tool);
        try {
            fs.accessSync(p, fs.constants.X_OK);
            return p;
        } catch {}
    }
    return null;
}

let tempRoot;
function tempDir(name) {
    const d = path.join(tempRoot, name.replace(/[^A-Za-z0-9]+/g, "_"));
    fs.rmSync(d, { recursive: true, force: true });
    fs.mkdirSync(d, { recursive: true });
    return d;
}

// The native program headless in dir: { status, stderr, files } (files: every
// file in dir afterwards but the script).
function native(program, script, { clock = 0, memory = "memory.img", dir }) {
    fs.writeFileSync(path.join(dir, "script.keys"), script);
    const args = ["--headless", "--script", "script.keys", "--clock", String(clock)];
    if (memory) args.push("--memory", memory);
    const r = spawnSync(NATIVE[program], args, {
        cwd: dir,
        env: { ...process.env, XDG_DATA_HOME: path.join(dir, "xdg") },
        encoding: "buffer",
        timeout: TIMEOUT_MS,
    });
    const files = {};
    for (const f of fs.readdirSync(dir)) {
        const p = path.join(dir, f);
        if (f !== "script.keys" && fs.statSync(p).isFile()) files[f] = fs.readFileSync(p);
    }
    return { status: r.status, stderr: r.stderr.toString().trim(), files };
}

// The pixels of an 8-bit RGB PNG (what both the native and the web build
// write), or of an RGBA one (the icons): { w, h, rgb, channels }.
function decodePng(buf) {
    check(buf.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), "not a PNG");
    let at = 8, w = 0, h = 0, channels = 3;
    const idat = [];
    while (at < buf.length) {
        const n = buf.readUInt32BE(at), type = buf.toString("latin1", at + 4, at + 8);
        const data = buf.subarray(at + 8, at + 8 + n);
        if (type === "IHDR") {
            w = data.readUInt32BE(0);
            h = data.readUInt32BE(4);
            check(data[8] === 8 && (data[9] === 2 || data[9] === 6) && data[12] === 0,
                "not an 8-bit RGB or RGBA PNG without interlace");
            channels = data[9] === 6 ? 4 : 3;
        }
        if (type === "IDAT") idat.push(data);
        at += 12 + n;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const n = channels, stride = w * n, rgb = Buffer.alloc(stride * h);
    for (let y = 0; y < h; y++) {
        const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; x++) {
            const a = x >= n ? rgb[y * stride + x - n] : 0, b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
            const c = x >= n && y > 0 ? rgb[(y - 1) * stride + x - n] : 0;
            let v = line[x];
            if (f === 1) v += a;
            else if (f === 2) v += b;
            else if (f === 3) v += (a + b) >> 1;
            else if (f === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            rgb[y * stride + x] = v & 0xff;
        }
    }
    return { w, h, rgb, channels };
}

// An 8-bit RGB PNG of w x h pixels from pixel(x, y) -> [r, g, b].
function encodePng(w, h, pixel) {
    const raw = Buffer.alloc((w * 3 + 1) * h);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
            const [r, g, b] = pixel(x, y);
            raw.set([r, g, b], y * (w * 3 + 1) + 1 + 3 * x);
        }
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (b) => {
        let c = 0xffffffff;
        for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(data.length);
        const td = Buffer.concat([Buffer.from(type, "latin1"), data]);
        const c = Buffer.alloc(4);
        c.writeUInt32BE(crc(td));
        return Buffer.concat([len, td, c]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(w, 0);
    ihdr.writeUInt32BE(h, 4);
    ihdr.set([8, 2, 0, 0, 0], 8);
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr),
        chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// Every file the web run wrote equals the native run's: .txt screens and
// memory dumps byte for byte, .png screens pixel for pixel.
function sameFiles(web, nat, names) {
    for (const name of names) {
        check(web[name], `the web run wrote no ${name}`);
        check(nat[name], `the native run wrote no ${name}`);
        if (name.endsWith(".png")) {
            const a = decodePng(web[name]), b = decodePng(nat[name]);
            check(a.w === b.w && a.h === b.h && a.rgb.equals(b.rgb), `${name}: the pixels differ from the native run's`);
        } else {
            check(sameBytes(web[name], nat[name]), `${name} differs from the native run's`);
        }
    }
}

// ---------------------------------------------------------------------------
// The server, the browser, the pages

let server, browser, origin;
const outside = [];  // requests that left the page's server
const ours = [];     // the origins of the test's servers

// serve_web.py on folder: resolves to { process, origin } once it listens.
async function serveFolder(folder) {
    const s = await serveWeb(folder);
    ours.push(s.origin);
    return s;
}

async function startServer() {
    const s = await serveFolder(SITE);
    server = s.process;
    return s.origin;
}

// Stops a server of serveFolder and waits until it is gone.
function stopServer(p) {
    if (p.exitCode !== null || p.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
        p.once("exit", resolve);
        p.kill("SIGTERM");
    });
}

async function newContext(opts = {}) {
    const ctx = await browser.newContext({ viewport: { width: 900, height: 1100 }, acceptDownloads: true, ...opts });
    ctx.on("request", (r) => {
        if (!ours.some((o) => r.url().startsWith(o)) && !r.url().startsWith("data:") && !r.url().startsWith("blob:"))
            outside.push(r.url());
    });
    return ctx;
}

async function openPage(ctx, file, at = origin) {
    const page = await ctx.newPage();
    await page.addInitScript(B64);
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.errors = errors;
    await page.goto(at + file);
    await page.waitForSelector("body.ready, body.refused", { timeout: TIMEOUT_MS });
    return page;
}

// Bytes cross between the test and the page as base64.
const B64 = `
    window.toB64 = (bytes) => {
        let s = "";
        for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(s);
    };
    window.fromB64 = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
`;
const fromB64 = (files) => Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v, "base64")]));

// A key script through the page's JavaScript call.
async function webScript(page, script, opts = {}) {
    const r = await page.evaluate(async ([script, opts]) => {
        if (opts.memory) opts.memory = fromB64(opts.memory);
        const r = await calcPage.runScript(script, opts);
        const files = {};
        for (const [k, v] of Object.entries(r.files)) files[k] = toB64(v);
        return { status: r.status, message: r.message, files, memory: r.memory && toB64(r.memory), timeline: r.timeline };
    }, [script, { ...opts, memory: opts.memory && Buffer.from(opts.memory).toString("base64") }]);
    return { ...r, files: fromB64(r.files), memory: r.memory && Buffer.from(r.memory, "base64") };
}

// The program run on the page with a script whose keys join the page's.
async function webStart(page, script, opts = {}) {
    const r = await page.evaluate(async ([script, opts]) => {
        const r = await calcPage.start({ script, ...opts });
        const files = {};
        for (const [k, v] of Object.entries(r.files)) files[k] = toB64(v);
        return { status: r.status, message: r.message, files };
    }, [script, opts]);
    return { ...r, files: fromB64(r.files) };
}

const storedImage = async (page) =>
    Buffer.from(await page.evaluate(async () => { const b = await calcPage.storedImage(); return b && toB64(b); }), "base64");

const screenRows = (text) => text.split("\n").slice(0, 64);
const screenOf = (page) => page.evaluate(() => calcPage.screenText()).then(screenRows);
const storedHash = (page) => page.evaluate(async () => {
    const b = await calcPage.storedImage();
    if (!b) return null;
    return Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", b))).map((x) => x.toString(16).padStart(2, "0")).join("");
});

// Waits (in real time) until the page's screen satisfies test(rows).
async function screenUntil(page, test, what) {
    const end = Date.now() + 20000;
    for (;;) {
        const rows = await screenOf(page);
        if (rows.length === 64 && test(rows)) return rows;
        if (Date.now() > end) throw new Failure(`the screen never showed ${what}`);
        await page.waitForTimeout(50);
    }
}

// ---------------------------------------------------------------------------
// Scripts (as the native tests drive the programs)

const DIAGONAL = `# the README's example
sync
down SHIFT RIGHT DOWN
wait 300ms
up all
sync
screen diagonal.txt
screen diagonal.png
tap F6
sync
tap F5
sync
tap F1
ended
memory end.bin
`;

// From start-up: a black line right to (70, 30), a grey one down to (70, 38),
// INV, then menu page 3.
const DRAW = "wait 100ms\ndown SHIFT\n" + repeat("tap RIGHT\n", 10) + "up SHIFT\ntap F2\ntap F2\ntap F6\n" +
    "down SHIFT\n" + repeat("tap DOWN\n", 8) + "up SHIFT\ntap F3\ntap F6\nwait 200ms\n";
const saveNew = (name) => `tap F3\nwait 200ms\ntap F2\ntype ${name}\ncode 28\ntap EXE\nwait 200ms\ntap F1\nwait 200ms\n`;
// LOAD of the entry the browser opens on, on page 3.
const LOAD = "tap F4\nwait 200ms\ntap F1\nwait 200ms\n";
const SAVE_LOAD = DRAW + "screen before.txt\n" + saveNew("PIC") + "screen saved.txt\n" +
    repeat("tap LEFT\n", 5) + repeat("tap UP\n", 3) + "tap F6\ntap F4\ntap F1\ntap F6\nwait 200ms\n" +
    "screen cleared.txt\n" + LOAD + "sync\nscreen loaded.txt\nmemory end.bin\n";

// A stroke, CLEA and YES taken back and given again by undo and redo steps.
const UNDOING = "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\ntap F4\nwait 200ms\ntap F1\nwait 300ms\n" +
    "undo\nundo\nwait 100ms\nscreen undone.txt\nmemory undone.bin\nredo\nredo\nwait 100ms\nscreen redone.txt\n";

const GAME = "tap F1\nscreen title.txt\ntap DOWN\nscreen help.txt\ndown F6\nwait 400ms\nscreen play1.txt\n" +
    "up F6\ndown F1\nwait 400ms\nscreen play2.txt\nup F1\ntap ESC\nscreen end.txt\nsync\nsync\n" +
    "screen again.txt\ndown F6\nended\nscreen closed.txt\nmemory memory.bin\n";

// ---------------------------------------------------------------------------
// The tests

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

let shared;  // one context for the key-script tests

test("key scripts through the page give the native headless run's files, byte for byte", async () => {
    const cases = [
        { program: "vellumix", script: DIAGONAL, clock: 0, files: ["diagonal.txt", "diagonal.png", "end.bin"] },
        { program: "vellumix", script: SAVE_LOAD, clock: 0,
          files: ["before.txt", "saved.txt", "cleared.txt", "loaded.txt", "end.bin"] },
        { program: "vellumix", script: UNDOING, clock: 0, files: ["undone.txt", "undone.bin", "redone.txt"] },
        { program: "tumblorb2", script: GAME, clock: 1700000000,
          files: ["title.txt", "help.txt", "play1.txt", "play2.txt", "end.txt", "again.txt", "closed.txt",
              "memory.bin"] },
    ];
    for (const c of cases) {
        const page = await openPage(shared, c.program + ".html?start=no");
        let t0 = Date.now();
        const web = await webScript(page, c.script, { clock: c.clock });
        if (process.env.WEB_TEST_TIMES) console.log(c.program, c.files[0], "web", Date.now() - t0);
        t0 = Date.now();
        const nat = native(c.program, c.script, { clock: c.clock, dir: tempDir(c.program + c.files[0]) });
        check(nat.status === 0, `${c.program}: the native run failed: ${nat.stderr}`);
        check(web.status === 0, `${c.program}: the web run failed (${web.status}): ${web.message}`);
        sameFiles(web.files, nat.files, c.files);
        await page.close();
    }
    // The SAVE and LOAD run really loaded the picture it saved.
    const page = await openPage(shared, "vellumix.html");
    const r = await webScript(page, SAVE_LOAD);
    const text = (n) => r.files[n].toString("latin1");
    check(text("loaded.txt") !== text("cleared.txt"), "LOAD changed nothing on the cleared screen");
    await page.close();
});

test("a failing script step and a refused image end as in the native run", async () => {
    const page = await openPage(shared, "vellumix.html");
    // A step after the end, and a script line that is not understood.
    for (const [script, status] of [["sync\ntap F6\nsync\ntap F5\nsync\ntap F1\nended\ntap F1\n", 1],
        ["sync\nwobble 3\n", 2]]) {
        const web = await webScript(page, script, { name: "script.keys" });
        const nat = native("vellumix", script, { dir: tempDir("fail" + status) });
        check(nat.status === status, `the native run ended with ${nat.status}, not ${status}: ${nat.stderr}`);
        check(web.status === status && web.message === nat.stderr,
            `the web run ended with ${web.status} "${web.message}", the native with ${nat.status} "${nat.stderr}"`);
    }
    // An image of the wrong size.
    const dir = tempDir("refused");
    fs.writeFileSync(path.join(dir, "memory.img"), Buffer.alloc(1000));
    const nat = native("vellumix", "sync\n", { dir });
    const web = await webScript(page, "sync\n", { memory: Buffer.alloc(1000) });
    check(nat.status === 3 && web.status === 3 && web.message === nat.stderr,
        `refused image: web ${web.status} "${web.message}", native ${nat.status} "${nat.stderr}"`);
    await page.close();
});

test("real key events move the editor's cursor and paint", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    page.evaluate(() => { window.run = calcPage.start(); });
    // The cursor's four marks around (60, 30) on the white picture.
    await screenUntil(page, (s) => s[30][58] === "#" && s[30][62] === "#" && s[28][60] === "#" && s[32][60] === "#",
        "the cursor at (60, 30)");
    await page.keyboard.down("Shift");
    await page.keyboard.down("ArrowRight");
    // Each pass of the main loop (about 30 ms) moves the cursor one pixel and
    // stamps pen 1 in black at its centre.
    const rows = await screenUntil(page, (s) => s[30][61] === "#" && s[30][62] === "#" && s[30][63] === "#" &&
        s[30][64] === "#" && s[30][65] === "#", "a line painted to the right of (60, 30)");
    await page.keyboard.up("ArrowRight");
    await page.keyboard.up("Shift");
    check(rows[28][60] === "." && rows[32][60] === ".", "the cursor did not leave (60, 30)");
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

// The native program's --print-keys with the arguments given, and no key
// file of the user's.
function nativeKeys(program, args, dir) {
    const r = spawnSync(NATIVE[program], ["--print-keys", ...args], {
        cwd: dir,
        env: { ...process.env, XDG_CONFIG_HOME: path.join(dir, "config") },
        encoding: "utf8",
        timeout: TIMEOUT_MS,
    });
    check(r.status === 0, `${program} --print-keys: ${r.stderr}`);
    return r.stdout;
}

test("a key file opened on the page swaps Left and Right: kept, shown, and driving the editor; a bad one is refused", async () => {
    const dir = tempDir("key file");
    const swapped = nativeKeys("vellumix", [], dir).replace("\nLeft = LEFT\n", "\nLeft = RIGHT\n")
        .replace("\nRight = RIGHT\n", "\nRight = LEFT\n") + "Tab = SHIFT\n";
    fs.writeFileSync(path.join(dir, "swapped.conf"), swapped);
    const ctx = await newContext();
    let page = await openPage(ctx, "vellumix.html");
    check((await page.textContent("#keymap-source")) === "the built-in table", "the built-in table is not shown");
    check((await page.textContent("#keymap")) === nativeKeys("vellumix", [], dir), "the page's built-in map is not the native one");

    // Refused as at a native start, with its line; the keys in use are kept.
    const file = (name, text) => ({ name, mimeType: "text/plain", buffer: Buffer.from(text) });
    await page.setInputFiles("#keys-file", file("bad.conf", "Left = RIGHT\nleft = LEFT\n"));
    await page.waitForFunction(() => document.getElementById("message").textContent.includes("bad.conf:2: "));
    const said = await page.textContent("#message");
    check(said.startsWith("bad.conf:2: Left is bound already on line 1"), "said: " + said);
    check((await page.textContent("#keymap-source")) === "the built-in table", "a refused file took the place of the map");

    await page.setInputFiles("#keys-file", file("swapped.conf", swapped));
    await page.waitForFunction(() => document.getElementById("keymap-source").textContent === "from swapped.conf");
    // The map the page shows is the one the native program reads from the file.
    const shown = await page.textContent("#keymap");
    check(shown === nativeKeys("vellumix", ["--keys", "swapped.conf"], dir), "the page shows another map:\n" + shown);

    // Kept across a reload; the editor started with it paints to the right
    // with Shift and Left held.
    await page.close();
    page = await openPage(ctx, "vellumix.html");
    check((await page.textContent("#keymap")) === shown, "the key file was not kept");
    page.evaluate(() => { window.run = calcPage.start(); });
    await screenUntil(page, (s) => s[30][58] === "#" && s[30][62] === "#" && s[28][60] === "#" && s[32][60] === "#",
        "the cursor at (60, 30)");
    await page.keyboard.down("Shift");
    await page.keyboard.down("ArrowLeft");
    const rows = await screenUntil(page, (s) => s[30][61] === "#" && s[30][62] === "#" && s[30][63] === "#" &&
        s[30][64] === "#" && s[30][65] === "#", "a line painted to the right of (60, 30) with Left held");
    await page.keyboard.up("ArrowLeft");
    await page.keyboard.up("Shift");
    check(!rows[30].slice(0, 58).includes("#"), "painted to the left");
    // A key the file binds is kept from the browser (Tab, SHIFT here), one it
    // leaves unbound is not (PageDown).
    const kept = (code) => page.evaluate((code) => {
        const event = (type) => new KeyboardEvent(type, { code, key: code, cancelable: true, bubbles: true });
        const down = !document.getElementById("screen").dispatchEvent(event("keydown"));
        document.getElementById("screen").dispatchEvent(event("keyup"));
        return down;
    }, code);
    check(await kept("Tab"), "Tab, which the file binds, reached the browser");
    check(!(await kept("PageDown")), "PageDown, which the file leaves unbound, was kept from the browser");

    // Back to the built-in table.
    await page.evaluate(() => { document.getElementById("keys").open = true; });
    await page.click("#keys-builtin");
    await page.waitForFunction(() => document.getElementById("keymap-source").textContent === "the built-in table");
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("the bezel shows the title's notice while it lasts; a key tapped during a pause does not act after it", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    page.evaluate(() => { window.run = calcPage.start(); });
    await screenUntil(page, (s) => s[30][58] === "#" && s[30][62] === "#", "the cursor at (60, 30)");
    // The canvas's pixels in the notices' colour (nothing else has it).
    const noticePixels = () => page.evaluate(() => {
        const c = document.getElementById("screen");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) n += d[i] === 236 && d[i + 1] === 222 && d[i + 2] === 160;
        return n;
    });
    check(await noticePixels() === 0, "a notice shows before any");
    await page.keyboard.down("F8");
    await page.waitForFunction(() => document.title.includes("fast-forward"));
    const until = async (test, what) => {
        for (const end = Date.now() + 5000; ;) {
            if (test(await noticePixels())) return;
            if (Date.now() > end) throw new Failure(what);
            await page.waitForTimeout(50);
        }
    };
    await until((n) => n > 0, "fast-forward is in the title but not in the bezel");
    await page.keyboard.up("F8");
    await page.waitForFunction(() => !document.title.includes("fast-forward"));
    await until((n) => n === 0, "the notice stayed in the bezel");

    // Paused, Right tapped: the cursor stays where it was once the pause ends.
    await page.keyboard.press("Pause");
    await page.waitForFunction(() => document.title.includes("PAUSED"));
    await page.keyboard.press("ArrowRight", { delay: 50 });
    await page.waitForTimeout(200);
    await page.keyboard.press("Pause");
    await page.waitForFunction(() => !document.title.includes("PAUSED"));
    await page.waitForTimeout(500);
    const s = await screenOf(page);
    check(s[30][58] === "#" && s[30][62] === "#" && s[28][60] === "#", "the Right tapped during the pause moved the cursor");
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("a click and a touch on the keypad's F6 change the menu page; two fingers hold SHIFT and an arrow", async () => {
    const ctx = await newContext({ hasTouch: true });
    const page = await openPage(ctx, "vellumix.html");
    // The menu bar rows of page 0 and page 3, from key scripts.
    const bars = await webScript(page, "sync\nscreen p0.txt\ntap F6\nsync\nscreen p3.txt\n");
    const bar = (rows) => rows.slice(57, 64).join("\n");
    const page0 = bar(screenRows(bars.files["p0.txt"].toString("latin1")));
    const page3 = bar(screenRows(bars.files["p3.txt"].toString("latin1")));
    check(page0 !== page3, "pages 0 and 3 show the same menu bar");

    page.evaluate(() => { window.run = calcPage.start(); });
    await screenUntil(page, (s) => bar(s) === page0, "menu page 0");
    const at = async (row, col) => {
        const r = await page.evaluate(([row, col]) => calcPage.keyRect(row, col), [row, col]);
        check(r, `no keypad key at row ${row} column ${col}`);
        return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
    };
    // A click and a touch as a person makes them, about 0.1 s long: a press
    // let go sooner is seen only if the program reads its row within 50 ms,
    // and the editor may be in the wait after a command then.
    const f6 = await at(10, 6);
    await page.mouse.click(f6.x, f6.y, { delay: 100 });
    await screenUntil(page, (s) => bar(s) === page3, "menu page 3 after a click on F6");
    const cdp = await ctx.newCDPSession(page);
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    await touch("touchStart", [{ x: f6.x, y: f6.y, id: 1 }]);
    await page.waitForTimeout(100);
    await touch("touchEnd", []);
    await screenUntil(page, (s) => bar(s) === page0, "menu page 0 after a touch on F6");

    // Two fingers at once: SHIFT held by one, RIGHT by the other, paint.
    const shift = await at(8, 1), right = await at(9, 4);
    await touch("touchStart", [{ x: shift.x, y: shift.y, id: 1 }]);
    await touch("touchStart", [{ x: shift.x, y: shift.y, id: 1 }, { x: right.x, y: right.y, id: 2 }]);
    await screenUntil(page, (s) => s[30][61] === "#" && s[30][62] === "#" && s[30][63] === "#" && s[30][64] === "#",
        "a line painted with SHIFT and RIGHT held by two fingers");
    await touch("touchEnd", []);
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("a picture saved is kept across a reload and opened again with LOAD; the downloaded image is the stored one", async () => {
    const ctx = await newContext();
    let page = await openPage(ctx, "vellumix.html");
    const CLOCK = 1600000000;
    const save = DRAW + "screen before.txt\n" + saveNew("PIC");
    const load = "sync\ntap F6\nwait 200ms\n" + LOAD + "sync\nscreen loaded.txt\n";
    const r1 = await webStart(page, save, { clock: CLOCK });
    check(r1.status === 0, `the run that saves ended with ${r1.status}: ${r1.message}`);

    // The same two runs natively, on one image file.
    const dir = tempDir("persist");
    const n1 = native("vellumix", save, { clock: CLOCK, dir });
    const imageAfterSave = fs.readFileSync(path.join(dir, "memory.img"));
    const n2 = native("vellumix", load, { clock: CLOCK, dir });
    check(n1.status === 0 && n2.status === 0, "the native runs failed: " + n1.stderr + n2.stderr);

    await page.reload();
    await page.waitForSelector("body.ready");
    await page.waitForSelector('#picture-list li[data-name="PIC"] img');
    check(await storedHash(page) === sha(imageAfterSave), "the stored image is not the native run's image after SAVE");

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
    const got = fs.readFileSync(await download.path());
    check(sha(got) === await storedHash(page), "the downloaded image differs from the stored bytes");

    const r2 = await webStart(page, load, { clock: CLOCK });
    check(r2.status === 0, `the run that loads ended with ${r2.status}: ${r2.message}`);
    sameFiles(r2.files, n2.files, ["loaded.txt"]);
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("an image opened from disk is checked as at a start: a damaged one is refused and the stored one kept", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    const r = await webStart(page, "sync\n");  // a blank image is stored at the end
    check(r.status === 0, "the first run failed: " + r.message);
    const kept = await storedHash(page);
    check(kept, "no image was stored");
    const blank = await storedImage(page);

    // Damage: the directory's place, and zone 1's file count.
    const base = ((blank[0x4e0] | (blank[0x4e1] << 8)) + 0x1d2) * 16;
    const wrongCount = Buffer.from(blank);
    wrongCount[base + 8] = 3;
    const cases = [["short.img", Buffer.alloc(4096)], ["count.img", wrongCount]];
    for (const [name, bytes] of cases) {
        const dir = tempDir("open" + name);
        fs.writeFileSync(path.join(dir, name), bytes);
        const nat = native("vellumix", "sync\n", { dir, memory: name });
        check(nat.status === 3, `${name}: the native run took it (status ${nat.status})`);
        await page.setInputFiles("#open", { name, mimeType: "application/octet-stream", buffer: bytes });
        await page.waitForFunction((line) => document.getElementById("message").textContent.startsWith(line),
            nat.stderr, { timeout: 20000 }).catch(() => {});
        const shown = await page.textContent("#message");
        check(shown.startsWith(nat.stderr), `${name}: the page says "${shown}", the native run "${nat.stderr}"`);
        check(await storedHash(page) === kept, `${name}: the stored image changed`);
    }
    // A sound image is taken in its place.
    const other = Buffer.from(blank);
    other[0x4e5] = 30;  // another contrast byte: still a sound image
    await page.setInputFiles("#open", { name: "other.img", mimeType: "application/octet-stream", buffer: other });
    await page.waitForFunction(() => /is now the stored memory image/.test(document.getElementById("message").textContent));
    check(await storedHash(page) === sha(other), "the opened image is not what is stored now");
    await ctx.close();
});

test("a second tab is refused while the first holds the image", async () => {
    const ctx = await newContext();
    const first = await openPage(ctx, "vellumix.html");
    first.evaluate(() => { window.run = calcPage.start(); });
    const second = await openPage(ctx, "vellumix.html");
    check(await second.evaluate(() => document.body.classList.contains("refused")), "the second tab was not refused");
    const said = await second.textContent("#message");
    check(/in use/.test(said), `the second tab says "${said}"`);
    check(await second.evaluate(() => !document.getElementById("idle").offsetParent),
        "the second tab offers to start");
    // Once the first tab is gone, the image is free again: the browser lets
    // go of a closed tab's lock in its own time, so the second tab looks again
    // for a few seconds.
    await first.close();
    let free = false;
    for (const end = Date.now() + 10000; !free && Date.now() < end;) {
        await second.reload();
        await second.waitForSelector("body.ready, body.refused");
        free = await second.evaluate(() => document.body.classList.contains("ready"));
        if (!free) await second.waitForTimeout(250);
    }
    check(free, "the image stayed held");
    await ctx.close();
});

test("a PNG imported on the editor's page becomes a picture file that LOAD shows", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    // Black from (10, 5) to (59, 29), white elsewhere, over the whole screen.
    const png = encodePng(128, 64, (x, y) => (x >= 10 && x < 60 && y >= 5 && y < 30 ? [0, 0, 0] : [255, 255, 255]));
    await page.fill("#import-name", "logo");
    await page.setInputFiles("#import-file", { name: "logo.png", mimeType: "image/png", buffer: png });
    await page.waitForSelector('#picture-list li[data-name="LOGO"] img');
    const stored = await storedImage(page);
    const r = await webScript(page, "sync\ntap F6\nwait 200ms\n" + LOAD + "sync\nscreen l.txt\n", { memory: stored });
    check(r.status === 0, "the LOAD run failed: " + r.message);
    const s = screenRows(r.files["l.txt"].toString("latin1"));
    for (const [x, y, want] of [[10, 5, "#"], [59, 29, "#"], [9, 5, "."], [60, 29, "."], [10, 30, "."], [100, 50, "."]])
        check(s[y][x] === want, `(${x}, ${y}) is '${s[y][x]}' after LOAD, not '${want}'`);
    await ctx.close();
});

test("the game's page starts by itself on a blank memory and keeps no image", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "tumblorb2.html");
    await page.waitForFunction(() => calcPage.running);
    await page.waitForFunction(() => /^tumblorb2/.test(document.title));
    check(!(await page.evaluate(() => document.body.classList.contains("keeps-image"))), "the game keeps an image");
    // The editor's tab takes the image while the game runs.
    const editor = await openPage(ctx, "vellumix.html");
    check(await editor.evaluate(() => document.body.classList.contains("ready")), "the game held the image");
    await ctx.close();
});

test("a page left waiting on the title menu wakes seldom, and the game sees the same frames as the native run", async () => {
    const ctx = await newContext();
    const page = await ctx.newPage();
    // Every timer the page sets, by the page's clock.
    await page.addInitScript(() => {
        window.timerTimes = [];
        const set = window.setTimeout;
        window.setTimeout = function (...a) {
            window.timerTimes.push(performance.now());
            return set.apply(this, a);
        };
    });
    await page.addInitScript(B64);
    await page.goto(origin + "tumblorb2.html?start=no");
    await page.waitForSelector("body.ready");
    // Eight seconds on the title menu (it fades in for a few), then a game.
    const script = "wait 8s\nscreen title.txt\ndown F1\nwait 200ms\nup F1\nsync\nscreen help.txt\ntap DOWN\n" +
        "down F6\nwait 400ms\nscreen play1.txt\nup F6\ndown F1\nwait 400ms\nscreen play2.txt\nup F1\n";
    const t0 = await page.evaluate(() => performance.now());
    const web = await webStart(page, script, { clock: 1700000000 });
    const nat = native("tumblorb2", script, { clock: 1700000000, dir: tempDir("idle-game") });
    check(web.status === 0 && nat.status === 0, `the runs failed: ${web.message} ${nat.stderr}`);
    sameFiles(web.files, nat.files, ["title.txt", "help.txt", "play1.txt", "play2.txt"]);
    check(!sameBytes(web.files["play1.txt"], web.files["play2.txt"]), "the game did not move");
    // From 5 to 7.5 s the menu stood still: the module slept through frames
    // (a wake-up every frame would be 60 a second).
    const wakes = await page.evaluate(([a, b]) => timerTimes.filter((t) => t >= a && t < b).length, [t0 + 5000, t0 + 7500]);
    check(wakes < 2.5 * 30, `${wakes} timers in 2.5 s of a still menu`);
    check(wakes > 0, "no timer at all while the menu waited");
    await ctx.close();
});

// ---------------------------------------------------------------------------
// The site as an installable app that works offline, and its gzip copies

// A GET as it crosses the wire (no decoding): { status, headers, body }.
function httpGet(url, headers = {}) {
    return new Promise((resolve, reject) => {
        http.get(url, { headers }, (res) => {
            const chunks = [];
            res.on("data", (c) => chunks.push(c));
            res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        }).on("error", reject);
    });
}

// The service worker's list of the site's files, from the built sw.js.
function siteFiles(dir) {
    const m = fs.readFileSync(path.join(dir, "sw.js"), "utf8").match(/^const FILES = (\[.*\]);$/m);
    check(m, "sw.js has no FILES list");
    return JSON.parse(m[1]);
}
const siteVersion = (dir) => fs.readFileSync(path.join(dir, "sw.js"), "utf8").match(/^const VERSION = "(\w+)";$/m)[1];

// A copy of the site in a folder of its own, served by a server of its own
// (another origin: its own service worker and storage).
async function siteCopy(name) {
    const dir = tempDir(name);
    fs.cpSync(SITE, dir, { recursive: true });
    const s = await serveFolder(dir);
    return { dir, server: s.process, at: s.origin };
}

// Resolves once the page's service worker is active.
const workerActive = (page) => page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    const w = reg.active;
    if (w.state !== "activated")
        await new Promise((r) => w.addEventListener("statechange", () => w.state === "activated" && r()));
    return w.state;
});

test("the server sends the gzip copy to a browser that takes gzip, the file itself to one that does not", async () => {
    const files = [["", "text/html"], ["index.html", "text/html"], ["vellumix.html", "text/html"],
        ["page.js", "text/javascript"], ["sw.js", "text/javascript"], ["page.css", "text/css"],
        ["vellumix.wasm", "application/wasm"], ["tumblorb2.wasm", "application/wasm"],
        ["tumblorb2.webmanifest", "application/manifest+json"]];
    const accepts = [["gzip, deflate, br", true], ["br;q=1.0, gzip;q=0.5", true], ["x-gzip", true], ["*", true],
        ["deflate, br", false], ["identity", false], ["gzip;q=0", false], ["*, gzip;q=0", false], [null, false]];
    for (const [file, type] of files) {
        const plain = fs.readFileSync(path.join(SITE, file || "index.html"));
        for (const [accept, gz] of accepts) {
            const r = await httpGet(origin + file, accept === null ? {} : { "Accept-Encoding": accept });
            const what = `/${file} with Accept-Encoding: ${accept}`;
            check(r.status === 200, `${what}: status ${r.status}`);
            check(r.headers["content-type"] === type, `${what}: Content-Type ${r.headers["content-type"]}, not ${type}`);
            check(/(^|,\s*)accept-encoding\b/i.test(r.headers.vary || ""), `${what}: no Vary: Accept-Encoding`);
            check((r.headers["content-encoding"] || "") === (gz ? "gzip" : ""),
                `${what}: Content-Encoding "${r.headers["content-encoding"] || ""}"`);
            check(Number(r.headers["content-length"]) === r.body.length, `${what}: a wrong Content-Length`);
            const body = gz ? zlib.gunzipSync(r.body) : r.body;
            check(sameBytes(body, plain), `${what}: the bytes are not the file's`);
            if (gz) check(r.body.length < plain.length, `${what}: the gzip copy is not smaller`);
        }
    }
    // The icons have no copy: sent as they are.
    const icon = await httpGet(origin + "icons/vellumix-192.png", { "Accept-Encoding": "gzip" });
    check(icon.headers["content-type"] === "image/png" && !icon.headers["content-encoding"] && !icon.headers.vary,
        "the icon was not sent as itself");

    // A copy older than its file (a file changed by hand after the build) is
    // never sent.
    const { dir, server: srv, at } = await siteCopy("stale-copy");
    try {
        const later = new Date(Date.now() + 60000);
        fs.appendFileSync(path.join(dir, "page.js"), "\n// changed after the build\n");
        fs.utimesSync(path.join(dir, "page.js"), later, later);
        const r = await httpGet(at + "page.js", { "Accept-Encoding": "gzip" });
        check(!r.headers["content-encoding"] && sameBytes(r.body, fs.readFileSync(path.join(dir, "page.js"))),
            "the stale gzip copy of page.js was sent");
    } finally {
        await stopServer(srv);
    }

    // Chromium takes the copies and the programs run from them.
    const ctx = await newContext({ serviceWorkers: "block" });
    const page = await ctx.newPage();
    const encodings = {};
    page.on("response", async (r) => { encodings[new URL(r.url()).pathname] = await r.headerValue("content-encoding"); });
    await page.goto(origin + "tumblorb2.html");
    await page.waitForFunction(() => window.calcPage && calcPage.running);
    for (const f of ["/tumblorb2.html", "/page.js", "/page.css", "/tumblorb2.js", "/tumblorb2.wasm"])
        check(encodings[f] === "gzip", `${f} came as "${encodings[f]}", not gzip`);
    await ctx.close();
});

test("each program's page meets the browser's install criteria: its manifest, its icons from the art, its service worker", async () => {
    // The install criteria are not checked in an incognito-like context: a
    // browser with a profile of its own.
    const exe = onPath("chromium");
    const ctx = await chromium.launchPersistentContext(tempDir("profile"), {
        executablePath: exe, headless: true, args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
    });
    try {
        for (const program of ["vellumix", "tumblorb2"]) {
            const page = await ctx.newPage();
            await page.goto(origin + program + ".html?start=no");
            await page.waitForSelector("body.ready");
            check(await workerActive(page) === "activated", `${program}: the service worker is not active`);
            const cdp = await ctx.newCDPSession(page);
            const m = await cdp.send("Page.getAppManifest");
            check(m.url === origin + program + ".webmanifest", `${program}: the manifest is ${m.url}`);
            check(m.errors.length === 0, `${program}: the manifest's errors: ${JSON.stringify(m.errors)}`);
            const man = JSON.parse(m.data);
            check(man.name === program && man.short_name === program, `${program}: the manifest names ${man.name}`);
            check(/^#[0-9a-f]{6}$/.test(man.theme_color) && /^#[0-9a-f]{6}$/.test(man.background_color),
                `${program}: no theme and background colours`);
            const meta = await page.getAttribute('meta[name="theme-color"]', "content");
            check(meta === man.theme_color, `${program}: the page's theme colour ${meta} is not the manifest's`);
            let errors;
            for (const end = Date.now() + 10000; ;) {
                errors = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors;
                if (errors.length === 0 || Date.now() > end) break;
                await page.waitForTimeout(200);
            }
            check(errors.length === 0, `${program}: not installable: ${JSON.stringify(errors)}`);

            // The icons load in the page, at their sizes, and are the art.
            const art = fs.readFileSync(path.join(root, "tools/icons", program + ".txt"), "latin1").split("\n").slice(0, 16);
            for (const size of [192, 512]) {
                const icon = man.icons.find((i) => i.sizes === `${size}x${size}`);
                check(icon && icon.type === "image/png", `${program}: no ${size} px PNG icon in the manifest`);
                const shown = await page.evaluate(async (src) => {
                    const b = await createImageBitmap(await (await fetch(src)).blob());
                    return [b.width, b.height];
                }, icon.src);
                check(shown[0] === size && shown[1] === size, `${program}: ${icon.src} shows ${shown.join(" x ")}`);
                const png = decodePng((await httpGet(origin + icon.src)).body);
                check(png.w === size && png.h === size && png.channels === 4, `${program}: ${icon.src} is not ${size} px RGBA`);
                const k = size / 16, colours = new Map();
                for (let y = 0; y < size; y++)
                    for (let x = 0; x < size; x++) {
                        const ch = art[Math.floor(y / k)][Math.floor(x / k)];
                        const px = png.rgb.subarray(4 * (y * size + x), 4 * (y * size + x) + 4).join(",");
                        if (!colours.has(ch)) colours.set(ch, px);
                        check(colours.get(ch) === px, `${program}: ${icon.src} at (${x}, ${y}) is ${px}, not the art's '${ch}'`);
                    }
                check(colours.get(" ").endsWith(",0") && colours.get("o") === "54,60,70,255",
                    `${program}: ${icon.src}: the clear corners or the bezel are wrong`);
                check(new Set(colours.values()).size === colours.size, `${program}: ${icon.src}: two shades of the art look alike`);
            }
            await page.close();
        }
    } finally {
        await ctx.close();
    }
});

test("after one visit both pages load with the network gone: the editor with its stored image, and the game plays", async () => {
    const { dir, server: srv, at } = await siteCopy("offline-site");
    const ctx = await newContext();
    try {
        // One visit, of the list of programs: every file of the site is kept.
        const first = await ctx.newPage();
        await first.goto(at);
        await workerActive(first);
        const kept = await first.evaluate(async () => {
            const keys = await caches.keys();
            return Promise.all(keys.map(async (k) => [k, (await (await caches.open(k)).keys()).map((r) => r.url)]));
        });
        check(kept.length === 1 && kept[0][0] === "vellumix-site-" + siteVersion(dir),
            "the caches: " + kept.map((k) => k[0]).join(", "));
        const want = siteFiles(dir).map((f) => at + f).sort();
        check(JSON.stringify(kept[0][1].sort()) === JSON.stringify(want), "the cache does not hold every file of the site");
        await first.close();

        // The editor saves a picture while the server is there.
        const CLOCK = 1600000000;
        const save = DRAW + saveNew("PIC");
        const load = "sync\ntap F6\nwait 200ms\n" + LOAD + "sync\nscreen loaded.txt\n";
        const editor = await openPage(ctx, "vellumix.html", at);
        const r1 = await webStart(editor, save, { clock: CLOCK });
        check(r1.status === 0, `the run that saves ended with ${r1.status}: ${r1.message}`);
        const stored = await storedHash(editor);
        const nat = tempDir("offline-native");
        native("vellumix", save, { clock: CLOCK, dir: nat });
        const n2 = native("vellumix", load, { clock: CLOCK, dir: nat });

        // The network goes: the server ends and the browser is offline.
        await stopServer(srv);
        await ctx.setOffline(true);
        const gone = await editor.evaluate(() => fetch("not-a-file-of-the-site").then(() => "answered", () => "failed"));
        check(gone === "failed", "the network still answers");

        await editor.reload();
        await editor.waitForSelector("body.ready", { timeout: TIMEOUT_MS });
        await editor.waitForSelector('#picture-list li[data-name="PIC"] img');
        check(await storedHash(editor) === stored, "the stored image changed");
        const r2 = await webStart(editor, load, { clock: CLOCK });
        check(r2.status === 0, `the run that loads ended with ${r2.status}: ${r2.message}`);
        sameFiles(r2.files, n2.files, ["loaded.txt"]);
        check(editor.errors.length === 0, "editor page errors: " + editor.errors.join("; "));

        // The game plays: a key script on the page, and the page on its own.
        const game = await openPage(ctx, "tumblorb2.html?start=no", at);
        const screens = ["title.txt", "help.txt", "play1.txt", "play2.txt", "end.txt"];
        const g = await webStart(game, GAME, { clock: 1700000000 });
        const ng = native("tumblorb2", GAME, { clock: 1700000000, dir: tempDir("offline-game") });
        check(g.status === 0, `the game ended with ${g.status}: ${g.message}`);
        sameFiles(g.files, ng.files, screens);
        await game.goto(at + "tumblorb2.html");
        await game.waitForFunction(() => window.calcPage && calcPage.running, null, { timeout: TIMEOUT_MS });
        check(game.errors.length === 0, "game page errors: " + game.errors.join("; "));

        // The list of programs, by its file and by its folder.
        for (const address of [at, at + "index.html"]) {
            const p = await ctx.newPage();
            await p.goto(address);
            check(await p.locator("#pick-vellumix").count() === 1, `${address} did not load offline`);
            await p.close();
        }
    } finally {
        await ctx.close();
        await stopServer(srv);
    }
});

test("a changed build is picked up at the next visit: the page says so, and Reload brings it", async () => {
    const { dir, server: srv, at } = await siteCopy("update-site");
    const ctx = await newContext();
    try {
        const old = await openPage(ctx, "tumblorb2.html?start=no", at);
        await workerActive(old);
        const v1 = siteVersion(dir);

        // A new build: one file changes, and the build's last step runs again.
        fs.appendFileSync(path.join(dir, "page.css"), "\n/* the second build */\n");
        const r = spawnSync("cmake", ["-DSITE=" + dir, "-DFILES=" + siteFiles(dir).join(","),
            "-DWORKER=" + path.join(root, "calc/front/web/sw.js.in"), "-P", path.join(root, "calc/front/web/site.cmake")],
        { encoding: "utf8" });
        check(r.status === 0, "site.cmake failed: " + r.stderr);
        const v2 = siteVersion(dir);
        check(v2 !== v1, "the version did not change with the file");

        // The next visit: the old version shows, and says a new one is ready.
        const next = await openPage(ctx, "tumblorb2.html?start=no", at);
        await next.waitForSelector("#new-version", { timeout: 20000 });
        check(/new version of this page is ready/.test(await next.textContent("#new-version")),
            "the page says: " + await next.textContent("#new-version"));
        const css = (p) => p.evaluate(() => fetch("page.css").then((r) => r.text()));
        check(!(await css(next)).includes("the second build"), "the new version came before it was asked for");

        await Promise.all([next.waitForNavigation(), next.click("#new-version button")]);
        await next.waitForSelector("body.ready");
        check((await css(next)).includes("the second build"), "after Reload the page has the old files");
        check(await next.locator("#new-version").count() === 0, "after Reload the page still offers a new version");
        const caches = await next.evaluate(() => caches.keys());
        check(caches.length === 1 && caches[0] === "vellumix-site-" + v2, "the caches after Reload: " + caches.join(", "));

        // The tab of the old version says it is out of date, and still runs.
        await old.waitForFunction(() => /taken over in another tab/.test(document.getElementById("new-version").textContent),
            null, { timeout: 20000 }).catch(() => {});
        check(/taken over in another tab/.test(await old.textContent("#new-version")), "the old tab says: " +
            await old.textContent("#new-version"));
        const run = await webScript(old, "sync\nscreen a.txt\n");
        check(run.status === 0 && run.files["a.txt"], `the old tab's run failed: ${run.message}`);
        check(old.errors.length === 0 && next.errors.length === 0, "page errors: " + old.errors.concat(next.errors).join("; "));
    } finally {
        await ctx.close();
        await stopServer(srv);
    }
});

// Seeded scripts of time travel: strokes or steering, waits that cross the
// checkpoints, undo, redo and session steps, a screen and a memory dump after
// each move. The page's run and the native run of the same script write the
// same screens and memory, byte for byte (the session files themselves may
// deflate differently: their own test resumes them across).
function timeTravelScript(program, seed) {
    let s = seed >>> 0;
    const r = (n) => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0), s % n);
    const moves = program === "vellumix"
        ? () => {
            const a = ["RIGHT", "LEFT", "UP", "DOWN"][r(4)];
            return `down SHIFT\ndown ${a}\nwait ${100 + r(500)}ms\nup ${a}\nup SHIFT\n`;
        }
        : () => {
            const k = ["0", "POINT", "MINUS", "EXE"][r(4)];
            return `down ${k}\nwait ${100 + r(600)}ms\nup ${k}\n`;
        };
    let out = program === "vellumix" ? "sync\n"
        : "down F2\nwait 100ms\nup F2\nwait 1500ms\ndown X10X\nwait 100ms\nup X10X\nwait 500ms\n";
    let n = 0;
    for (let i = 0; i < 14; i++) {
        out += moves() + `wait ${100 + r(2500)}ms\n`;
        const step = r(6);
        if (step === 0 || step === 1) out += "undo\n";
        else if (step === 2) out += "redo\n";
        else if (step === 3) out += `session s${i}.session\n`;
        if (step <= 3) {
            out += `wait ${r(400)}ms\nscreen a${n}.txt\nmemory a${n}.bin\n`;
            n++;
        }
    }
    return out + "undo\nundo\nwait 300ms\nscreen end.txt\nmemory end.bin\n";
}

test("time travel in the page writes the native run's screens and memory, rebuilt from checkpoints", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html?start=no");
    for (const [program, seed] of [["vellumix", 3], ["vellumix", 8], ["tumblorb2", 5], ["tumblorb2", 12]]) {
        const script = timeTravelScript(program, seed);
        const dir = tempDir(`time travel ${program} ${seed}`);
        fs.writeFileSync(path.join(dir, "time-travel.keys"), script);
        const nat = native(program, script, { clock: 1700000000, memory: "", dir });
        check(nat.status === 0, `${program} seed ${seed}: the native run failed: ${nat.stderr}`);
        const p = program === "vellumix" ? page : await openPage(ctx, "tumblorb2.html?start=no");
        const web = await webScript(p, script, { clock: 1700000000 });
        check(web.status === 0, `${program} seed ${seed}: the page's run failed: ${web.message}`);
        const names = Object.keys(nat.files).filter((f) => f.endsWith(".txt") || f.endsWith(".bin")).sort();
        check(names.includes("end.txt") && names.length >= 4, `${program} seed ${seed}: too few files (${names})`);
        for (const f of names)
            check(web.files[f] && sameBytes(web.files[f], nat.files[f]),
                `${program} seed ${seed}: ${f} differs between the page and the native run (script in ${dir})`);
        check(web.timeline.fromCheckpoint > 0, `${program} seed ${seed}: no move was rebuilt from a checkpoint`);
        if (p !== page) await p.close();
    }
    await ctx.close();
});

// After an undo the program runs live at once, however long the page stood
// idle before it: F6 (the menu's ">>") ten seconds before Ctrl+Z is taken
// back, and F6 pressed a second after the undo turns the menu page within a
// few frames (it used to wait for the ten seconds undone).
test("a key pressed a second after an undo acts at once", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    page.evaluate(() => { window.run = calcPage.start(); });
    await screenUntil(page, (s) => s[30][58] === "#" && s[30][62] === "#", "the cursor at (60, 30)");
    await page.waitForTimeout(300);
    const page0 = (await screenOf(page)).join("\n");
    await page.keyboard.press("F6");
    await screenUntil(page, (s) => s.join("\n") !== page0, "the menu's page 3");
    const page3 = (await screenOf(page)).join("\n");
    await page.waitForTimeout(10000);
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => document.getElementById("where").textContent === "undo 1");
    await screenUntil(page, (s) => s.join("\n") === page0, "the menu's page 0 again");
    await page.waitForTimeout(1000);
    await page.keyboard.press("F6");
    // Well within the ten seconds undone: the page's status, then its screen.
    await page.waitForFunction(() => document.getElementById("where").textContent === "", null, { timeout: 5000 });
    await screenUntil(page, (s) => s.join("\n") === page3, "the menu's page 3 after the undo");
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("undo by real keys: paint, CLEA and YES, Ctrl+Z twice gives the painted picture back", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "vellumix.html");
    page.evaluate(() => { window.run = calcPage.start(); });
    await screenUntil(page, (s) => s[30][58] === "#" && s[30][62] === "#", "the cursor at (60, 30)");
    await page.keyboard.down("Shift");
    await page.keyboard.down("ArrowRight");
    await screenUntil(page, (s) => s[30][64] === "#" && s[30][65] === "#", "a line painted to the right");
    await page.keyboard.up("ArrowRight");
    await page.keyboard.up("Shift");
    await page.waitForTimeout(300);
    const painted = (await screenOf(page)).join("\n");
    await page.keyboard.press("F4");
    await screenUntil(page, (s) => s.join("\n") !== painted, "CLEA's question");
    await page.waitForTimeout(300);
    await page.keyboard.press("F1");
    // CLEA fills the picture with the colour in use: black.
    await screenUntil(page, (s) => s[10][10] === "#" && s[45][100] === "#", "the picture cleared");
    await page.waitForTimeout(300);
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => document.getElementById("where").textContent === "undo 1");
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => document.getElementById("where").textContent === "undo 2");
    check(/ \u2014 undo 2/.test(await page.title()), "the title does not say undo 2: " + (await page.title()));
    await screenUntil(page, (s) => s.join("\n") === painted, "the painted picture back");
    // Redo twice: the cleared picture again, and the run stands at now.
    await page.keyboard.press("Control+y");
    await page.waitForFunction(() => document.getElementById("where").textContent === "undo 1");
    await page.keyboard.press("Control+Shift+z");
    await page.waitForFunction(() => document.getElementById("where").textContent === "");
    await screenUntil(page, (s) => s[10][10] === "#" && s[45][100] === "#", "the cleared picture again");
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("a session saved in the page resumes natively to the same screen, and a native one in the page", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "tumblorb2.html?start=no");
    page.evaluate(() => { window.run = calcPage.start({ clock: 424242 }); });
    await page.waitForFunction(() => calcPage.running);
    await page.waitForTimeout(1500);
    await page.keyboard.down("F1");
    await page.waitForTimeout(300);
    await page.keyboard.up("F1");
    await page.waitForTimeout(1500);
    await page.keyboard.down("ArrowDown");
    await page.waitForTimeout(200);
    await page.keyboard.up("ArrowDown");
    await page.waitForTimeout(1000);
    await page.click("#pause");
    await page.waitForFunction(() => / \u2014 PAUSED/.test(document.title));
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-session")]);
    check(/^tumblorb2-\d{8}-\d{6}\.session$/.test(download.suggestedFilename()),
        "the download is named " + download.suggestedFilename());
    const dir = tempDir("web-session");
    const file = path.join(dir, "web.session");
    await download.saveAs(file);
    const shown = (await screenOf(page)).join("\n");
    const nat = spawnSync(NATIVE.tumblorb2, ["--headless", "--resume", file, "--script", "-"],
        { cwd: dir, input: Buffer.from("screen n.txt\n"), timeout: TIMEOUT_MS });
    check(nat.status === 0, "the native resume failed: " + nat.stderr.toString());
    const natScreen = screenRows(fs.readFileSync(path.join(dir, "n.txt"), "latin1")).join("\n");
    check(natScreen === shown, "the native resumed screen differs from the page's");
    await ctx.close();

    // The other way: a session written natively, opened in the page with a
    // script that goes on as the native run went on.
    const nd = tempDir("native-session");
    const made = native("tumblorb2", "tap F1\ntap DOWN\ndown F6\nwait 900ms\nup F6\nsession n.session\n" +
        "down F1\nwait 400ms\nup F1\nwait 1s\nscreen after.txt\n", { clock: 77, memory: "", dir: nd });
    check(made.status === 0, "the native run failed: " + made.stderr);
    const ctx2 = await newContext();
    const page2 = await openPage(ctx2, "tumblorb2.html?start=no");
    const r = await page2.evaluate(async (b64) => {
        const r = await calcPage.start({ resume: fromB64(b64), script: "down F1\nwait 400ms\nup F1\nwait 1s\nscreen after.txt\n" });
        return { status: r.status, message: r.message, after: r.files["after.txt"] && toB64(r.files["after.txt"]) };
    }, made.files["n.session"].toString("base64"));
    check(r.status === 0, "the page's resumed run failed: " + r.message);
    check(r.after && sameBytes(Buffer.from(r.after, "base64"), made.files["after.txt"]),
        "the page's screen after the resumed session differs from the native one");
    await ctx2.close();
});

test("the Rewind button held in a game runs the display backwards; let go, the game goes on from there", async () => {
    const ctx = await newContext();
    const page = await openPage(ctx, "tumblorb2.html?start=no");
    // Into a one-player game by a script (its keys join the page's); the
    // ball falls and the platforms rise while nothing is held.
    page.evaluate(() => { window.run = calcPage.start({ clock: 5, script: "tap F1\ntap DOWN\nwait 60s\n" }); });
    await page.waitForFunction(() => calcPage.running);
    await page.waitForTimeout(4000);
    const box = await page.locator("#rewind").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForFunction(() => document.getElementById("where").textContent === "rewinding");
    // Four times real time: the canvas shows one earlier moment after
    // another (the fall, the help screen, the title's fades).
    const pictures = new Set();
    for (let i = 0; i < 12; i++) {
        pictures.add(await page.evaluate(() => document.getElementById("screen").toDataURL()));
        await page.waitForTimeout(100);
    }
    check(pictures.size >= 3, `the canvas showed ${pictures.size} pictures while rewinding`);
    await page.mouse.up();
    // Let go: the run goes on from the moment shown ("undo 1", or now again
    // when a key held there was let go, which starts a new timeline).
    await page.waitForFunction(() => document.getElementById("where").textContent !== "rewinding");
    await page.waitForTimeout(100);
    check(["undo 1", ""].includes(await page.evaluate(() => document.getElementById("where").textContent)),
        "the status line says " + (await page.evaluate(() => document.getElementById("where").textContent)));
    check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
    await ctx.close();
});

test("every request of the pages went to their own server", async () => {
    const ctx = await newContext();
    const page = await ctx.newPage();
    await page.goto(origin + "index.html");
    await Promise.all([page.waitForURL(/tumblorb2\.html$/), page.click("#pick-tumblorb2")]);
    await page.waitForSelector("body.ready");
    await page.waitForFunction(() => calcPage.running);
    await ctx.close();
    check(outside.length === 0, "requests elsewhere: " + outside.join(", "));
});

// ---------------------------------------------------------------------------

async function main() {
    const exe = onPath("chromium");
    if (!exe) {
        console.error("run.mjs: no chromium on PATH (Debian's package chromium)");
        process.exit(2);
    }
    for (const [p, bin] of Object.entries(NATIVE))
        if (!fs.existsSync(bin)) {
            console.error(`run.mjs: no native ${p} at ${bin}`);
            process.exit(2);
        }
    tempRoot = fs.mkdtempSync(path.join(os.tmpdir(), "vx-web-tests-"));
    let passed = 0, failed = 0;
    try {
        origin = await startServer();
        const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
        browser = await chromium.launch({ executablePath: exe, headless: true, args });
        shared = await newContext();
        for (const t of tests) {
            if (ONLY && !t.name.includes(ONLY)) continue;
            const t0 = Date.now();
            try {
                let timer;
                await Promise.race([t.fn(), new Promise((_, reject) => {
                    timer = setTimeout(() => reject(new Failure(`not done within ${TIMEOUT_MS / 1000} s`)), TIMEOUT_MS);
                })]).finally(() => clearTimeout(timer));
                passed++;
                console.log(`PASS  ${t.name} (${Date.now() - t0} ms)`);
            } catch (e) {
                failed++;
                console.log(`FAIL  ${t.name}: ${e instanceof Failure ? e.message : e && e.stack ? e.stack : e}`);
            }
        }
    } finally {
        if (browser) await browser.close().catch(() => {});
        if (server) server.kill("SIGTERM");
    }
    if (failed === 0) fs.rmSync(tempRoot, { recursive: true, force: true });
    else console.log(`(the runs' files are kept in ${tempRoot})`);
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
    console.error("run.mjs:", e && e.stack ? e.stack : e);
    if (browser) browser.close().catch(() => {});
    if (server) server.kill("SIGTERM");
    console.log("0 passed, 1 failed");
    process.exit(1);
});
