// The page of one program: its module on a canvas, the host keys, the
// on-screen keypad (mouse and touch), pause, fast-forward, screenshots, and
// the memory image kept in the browser's own storage (IndexedDB), held by one
// tab at a time (navigator.locks).
//
// The page's body names the program: <body data-program="vellumix">. Everything
// the page loads comes from its own server.
//
// For tests and for people who script: window.calcPage.runScript(text, opts)
// runs a key script exactly as `PROGRAM --headless --script` does, in a fresh
// instance of the module that shares nothing with the one on the page.
"use strict";

const PROGRAM = document.body.dataset.program;
const KEEPS_IMAGE_BY_DEFAULT = PROGRAM === "vellumix";
const IMAGE_SIZE = 1 << 20;
const DB_NAME = "vellumix";
const DB_STORE = "images";
const IMAGE_KEY = "memory.img";
const LOCK_NAME = "vellumix memory.img";
const GAME_USES_IMAGE = "tumblorb2 uses the stored memory image";

// Events for the module's driver: [kind, a, b, c, text].
const EV_KEY_DOWN = 1, EV_KEY_UP = 2, EV_POINTER_DOWN = 3, EV_POINTER_MOVE = 4, EV_POINTER_UP = 5,
    EV_BLUR = 6, EV_PAUSE = 7, EV_FAST = 8, EV_RESIZE = 9, EV_NOTICE = 10, EV_POWER_OFF = 11, EV_REWIND = 12,
    EV_UNDO = 13, EV_REDO = 14, EV_SAVE_SESSION = 15;

const $ = (id) => document.getElementById(id);

function say(text, isError) {
    const m = $("message");
    m.textContent = text;
    m.classList.toggle("error", !!isError);
}

// ---------------------------------------------------------------------------
// The module of the program: PROGRAM.js defines createVellumix or
// createTumblorb2.

function moduleFactory() {
    const name = "create" + PROGRAM[0].toUpperCase() + PROGRAM.slice(1);
    return window[name];
}

function loadScript(src) {
    return new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = src;
        s.onload = resolve;
        s.onerror = () => reject(new Error("cannot load " + src));
        document.head.appendChild(s);
    });
}

// The program's code, fetched and compiled once for all the page's instances
// (so a page stays whole when a new version of the site takes over while it
// is open).
let compiled = null;
function compiledCode() {
    if (!compiled) compiled = WebAssembly.compileStreaming(fetch(PROGRAM + ".wasm"));
    return compiled;
}

// A fresh instance of the module. `web` is what its C++ side calls.
async function instance(web) {
    const out = [];
    const code = await compiledCode();
    const mod = await moduleFactory()({
        web,
        print: (t) => out.push(t),
        printErr: (t) => out.push(t),
        instantiateWasm(imports, done) {
            WebAssembly.instantiate(code, imports).then((inst) => done(inst, code),
                (e) => say("The page could not start: " + (e && e.message ? e.message : e), true));
            return {};
        },
    });
    mod.output = out;
    return mod;
}

// ---------------------------------------------------------------------------
// The browser's storage of the image.

function openDb() {
    return new Promise((resolve, reject) => {
        const req = indexedDB.open(DB_NAME, 1);
        req.onupgradeneeded = () => req.result.createObjectStore(DB_STORE);
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
    });
}

async function storedImage() {
    const db = await openDb();
    try {
        return await new Promise((resolve, reject) => {
            const req = db.transaction(DB_STORE, "readonly").objectStore(DB_STORE).get(IMAGE_KEY);
            req.onsuccess = () => resolve(req.result ? new Uint8Array(req.result) : null);
            req.onerror = () => reject(req.error);
        });
    } finally {
        db.close();
    }
}

// Resolves to "" once the bytes are stored for good, or to why not.
async function storeImage(bytes) {
    let db;
    try {
        db = await openDb();
        await new Promise((resolve, reject) => {
            const tx = db.transaction(DB_STORE, "readwrite", { durability: "strict" });
            tx.objectStore(DB_STORE).put(bytes, IMAGE_KEY);
            tx.oncomplete = resolve;
            tx.onerror = () => reject(tx.error);
            tx.onabort = () => reject(tx.error || new Error("the write was aborted"));
        });
        return "";
    } catch (e) {
        return "the browser's storage refused it (" + (e && e.name ? e.name : e) + ")";
    } finally {
        if (db) db.close();
    }
}

function usesImage() {
    return KEEPS_IMAGE_BY_DEFAULT || localStorage.getItem(GAME_USES_IMAGE) === "yes";
}

// The lock on the stored image, held for as long as the page lives. Resolves
// to true when this tab has it, false when another tab holds it.
function takeImageLock() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
        navigator.locks.request(LOCK_NAME, { ifAvailable: true }, (lock) => {
            resolve(!!lock);
            if (!lock) return undefined;
            return new Promise(() => {});  // never let go while the page lives
        });
    });
}

// ---------------------------------------------------------------------------
// Downloads.

function download(bytes, name, type) {
    const url = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function stamp(d) {
    const p = (n) => String(n).padStart(2, "0");
    return d.getFullYear() + p(d.getMonth() + 1) + p(d.getDate()) + "-" + p(d.getHours()) + p(d.getMinutes()) +
        p(d.getSeconds());
}

// ---------------------------------------------------------------------------
// Key scripts, exactly as headless: a fresh instance of the module, the
// script and the image in its file system, the program's main with the
// options of a headless run. Resolves to { status, message, files, memory }:
// files maps each file the script wrote (screens, memory dumps) to its bytes;
// memory is the image after the run when one was given; timeline says what
// the run's undos and redos cost.

async function runScript(text, opts = {}) {
    const clock = opts.clock === undefined ? 0 : opts.clock;
    const name = opts.name || "script.keys";
    let ended = null, endedNow = null;
    const endedThen = new Promise((resolve) => { endedNow = resolve; });
    const mod = await instance({ ended: (status, message) => { ended = { status, message }; endedNow(); } });
    const FS = mod.FS;
    FS.mkdir("/run");
    FS.chdir("/run");
    FS.writeFile(name, text);
    const args = ["--headless", "--script", name, "--clock", String(clock)];
    if (opts.memory) {
        FS.writeFile("memory.img", opts.memory);
        args.push("--memory", "memory.img");
    }
    const before = new Set(FS.readdir("/run"));
    mod.callMain(args);
    // A run that writes a session waits for the browser's deflate stream, and
    // goes on after callMain has returned.
    if (!ended) await endedThen;
    const files = {};
    for (const f of FS.readdir("/run")) {
        if (f === "." || f === ".." || before.has(f) || f.includes(".tmp.")) continue;
        files[f] = FS.readFile(f);
    }
    const memory = opts.memory ? FS.readFile("memory.img") : null;
    // What the run's timeline did (a script with undo, redo or session
    // steps keeps one): its slowest move in ns, the most it held in bytes,
    // its checkpoints, and its rebuilds from a checkpoint and from power-on.
    const [slowestMoveNs, timelineBytes, checkpoints, fromCheckpoint, fromPowerOn] =
        mod.ccall("web_timeline_stats", "string", [], []).split(" ").map(Number);
    const timeline = { slowestMoveNs, timelineBytes, checkpoints, fromCheckpoint, fromPowerOn };
    return { status: ended.status, message: ended.message, files, memory, timeline };
}

// The check of an image as at a program's start: "" or the one line that
// refuses it, naming the file.
async function checkImage(bytes, fileName) {
    const mod = await instance({});
    const FS = mod.FS;
    let name = String(fileName || "memory.img");
    if (!name || name.includes("/") || name === "." || name === "..") name = "memory.img";
    FS.mkdir("/check");
    FS.chdir("/check");
    FS.writeFile(name, bytes);
    return mod.ccall("web_check_image", "string", ["string"], [name]);
}

// ---------------------------------------------------------------------------
// The program on the page.

const page = {
    mod: null,
    running: false,
    events: [],
    lastRgb: null,     // the LCD as it shows now (128 x 64 RGB)
    endedWaiters: [],
    scale: 1,
    keysBound: new Set(),  // the codes that the key map in use binds
    wake: null,        // ends the module's sleep early
};

function queue(kind, a = 0, b = 0, c = 0, text = "") {
    page.events.push([kind, a, b, c, text]);
    if (page.wake) page.wake();  // the module takes it now, not at the end of its sleep
}

const web = {
    nextEvent: () => page.events.shift() || null,
    // The module's sleep between frames: ms milliseconds, or until an event
    // is queued.
    sleep: (ms) => new Promise((resolve) => {
        const done = () => {
            clearTimeout(timer);
            page.wake = null;
            resolve();
        };
        const timer = setTimeout(done, ms);
        page.wake = done;
    }),
    // The whole frame (bezel, LCD, keypad) as RGBA pixels of the canvas.
    drawFrame(rgba, w, h, dx, dy, dw, dh) {
        const canvas = $("screen");
        if (canvas.width !== w || canvas.height !== h) return;
        canvas.getContext("2d").putImageData(new ImageData(rgba, w, h), 0, 0, dx, dy, dw, dh);
    },
    action(what) {
        if (what === "screenshot") screenshot();
        if (what === "full-screen") {
            if (document.fullscreenElement) document.exitFullscreen();
            else $("stage").requestFullscreen().catch(() => {});
        }
    },
    lcd(rgb, scale) {
        page.lastRgb = new Uint8Array(rgb);
        page.scale = scale;
    },
    title(text) {
        document.title = text;
        $("pause").textContent = text.includes(" \u2014 PAUSED") ? "Go on" : "Pause";
        // Where the run stands while it is not "now": "undo 3", "rewinding".
        const where = text.match(/ \u2014 (undo \d+|rewinding)/);
        const w = $("where");
        if (w) w.textContent = where ? where[1] : "";
    },
    // A session saved (Ctrl+S, or the button): offered as a download.
    session(bytes, name) {
        page.lastSession = { bytes: new Uint8Array(bytes), name };
        download(bytes, name, "application/octet-stream");
    },
    keepImage: (bytes) => storeImage(bytes),
    keysBound(codes) {
        page.keysBound = new Set(codes.split(" "));
    },
    ended(status, message) {
        page.running = false;
        document.body.classList.remove("running");
        if (message) say(message, status !== 0);
        else say(PROGRAM + " has ended.", false);
        const waiters = page.endedWaiters;
        page.endedWaiters = [];
        for (const w of waiters) w({ status, message });
        afterRun();
    },
};

function canvasSize() {
    const canvas = $("screen");
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(144, Math.floor(canvas.clientWidth * dpr));
    const h = Math.max(158, Math.floor(canvas.clientHeight * dpr));
    return [w, h];
}

function resize() {
    const canvas = $("screen");
    const [w, h] = canvasSize();
    if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
    }
    queue(EV_RESIZE, w, h);
}

// Starts the program on the page. opts.script: a key script whose keys join
// the page's (the calculator is switched off where it ends); opts.clock: the
// calendar clock. Resolves once the program has ended, to { status, message,
// files } (files: what the script wrote).
async function start(opts = {}) {
    if (page.running) throw new Error(PROGRAM + " is running already");
    say("", false);
    const clock = opts.clock === undefined ? Math.floor(Date.now() / 1000) : opts.clock;
    const args = ["--clock", String(clock)];
    if (usesImage()) {
        let bytes;
        try {
            bytes = await storedImage();
        } catch (e) {
            say("The browser's storage cannot be read (" + (e && e.name ? e.name : e) +
                "): the program does not start, so that nothing is lost.", true);
            return;
        }
        const FS = page.mod.FS;
        FS.mkdirTree("/image");
        FS.chdir("/image");
        if (bytes) FS.writeFile(IMAGE_KEY, bytes);
        args.push("--memory", IMAGE_KEY);
    }
    const FS = page.mod.FS;
    FS.mkdirTree("/image");
    FS.chdir("/image");
    if (opts.script !== undefined) {
        FS.writeFile("script.keys", opts.script);
        args.push("--script", "script.keys");
    }
    const keys = storedKeys();
    if (keys) {
        FS.writeFile(keysFileName(keys.name), keys.text);
        args.push("--keys", keysFileName(keys.name));
    }
    if (opts.resume !== undefined) {
        FS.writeFile("resume.session", opts.resume);
        args.push("--resume", "resume.session");
    }
    const before = new Set(FS.readdir("/image"));
    const mod = page.mod;
    const done = new Promise((resolve) => page.endedWaiters.push(resolve));
    page.running = true;
    document.body.classList.add("running");
    page.events = [];
    resize();
    $("screen").focus();
    mod.callMain(args);
    const { status, message } = await done;
    const files = {};
    for (const f of mod.FS.readdir("/image"))
        if (!before.has(f) && f !== IMAGE_KEY && !f.includes(".tmp.")) files[f] = mod.FS.readFile("/image/" + f);
    return { status, message, files };
}

// A fresh module for each run: a program's static state starts as at power-on.
async function fresh() {
    page.mod = await instance(web);
}

function afterRun() {
    page.refreshing = (async () => {
        await fresh();
        await showPictures();
    })();
    return page.refreshing;
}

function stop() {
    if (!page.running) return Promise.resolve();
    return new Promise((resolve) => {
        page.endedWaiters.push(resolve);
        queue(EV_POWER_OFF);
    });
}

// ---------------------------------------------------------------------------
// Host keys. KeyboardEvent.code goes to the driver, which maps it; the keys it
// knows are kept from the browser (F1 would open help, F5 reload).

const PAGE_KEYS = new Set([
    "ArrowLeft", "ArrowUp", "ArrowDown", "ArrowRight", "ShiftLeft", "ShiftRight", "Enter", "NumpadEnter",
    "Escape", "Digit0", "Numpad0", "Period", "NumpadDecimal", "Minus", "NumpadSubtract", "KeyX",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F12", "Pause", "Backspace", "Delete",
    "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6",
]);

function mods(e) {
    return (e.ctrlKey || e.metaKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0);
}

// Ctrl+Z, Ctrl+Y (Ctrl+Shift+Z) and Ctrl+S are the page's: undo, redo, save
// the session.
const CTRL_KEYS = new Set(["KeyP", "KeyZ", "KeyY", "KeyS"]);

function onKey(e, down) {
    if (!page.running) return;
    if (e.target && (e.target.tagName === "INPUT" || e.target.tagName === "BUTTON") && e.target !== $("screen")) {
        if (e.code !== "Escape" && !PAGE_KEYS.has(e.code)) return;
    }
    const printable = e.key && e.key.length === 1 ? e.key.charCodeAt(0) : 0;
    const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
    // The keys of a key file too (Tab, PageDown ...).
    const bound = plain && page.keysBound.has(e.code);
    const ctrl = (e.ctrlKey || e.metaKey) && CTRL_KEYS.has(e.code);
    if ((PAGE_KEYS.has(e.code) && plain) || ctrl || (printable && plain) || bound) e.preventDefault();
    queue(down ? EV_KEY_DOWN : EV_KEY_UP, e.repeat ? 1 : 0, mods(e), printable, e.code);
}

// ---------------------------------------------------------------------------
// The keypad: pointer events on the canvas, in canvas pixels. Each pointer
// (the mouse, each finger) holds its own key.

function canvasPoint(e) {
    const c = $("screen");
    const r = c.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * c.width / r.width), Math.floor((e.clientY - r.top) * c.height / r.height)];
}

function pointerCode(e) {
    // 0 the mouse's left button, 1 its right button (latches), 2 a finger or pen
    if (e.pointerType === "mouse") return e.button === 2 ? 1 : 0;
    return 2;
}

function onPointer(e, kind) {
    if (!page.running) return;
    const [x, y] = canvasPoint(e);
    if (kind === EV_POINTER_DOWN) {
        $("screen").setPointerCapture(e.pointerId);
        $("screen").focus();
    }
    queue(kind, e.pointerId, x, y, String(pointerCode(e)));
    e.preventDefault();
}

// ---------------------------------------------------------------------------
// Screenshot: the LCD as it shows now, at the canvas's current scale.

function screenshot() {
    if (!page.lastRgb) return;
    const s = page.scale;
    const c = document.createElement("canvas");
    c.width = 128 * s;
    c.height = 64 * s;
    const ctx = c.getContext("2d");
    const img = new ImageData(128, 64);
    for (let i = 0; i < 128 * 64; i++) {
        img.data[4 * i] = page.lastRgb[3 * i];
        img.data[4 * i + 1] = page.lastRgb[3 * i + 1];
        img.data[4 * i + 2] = page.lastRgb[3 * i + 2];
        img.data[4 * i + 3] = 255;
    }
    const small = document.createElement("canvas");
    small.width = 128;
    small.height = 64;
    small.getContext("2d").putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(small, 0, 0, c.width, c.height);
    const name = PROGRAM + "-" + stamp(new Date()) + ".png";
    c.toBlob((blob) => {
        download(blob, name, "image/png");
        queue(EV_NOTICE, 0, 0, 0, "screenshot " + name);
    }, "image/png");
}

// ---------------------------------------------------------------------------
// The image: download and open.

async function downloadImage() {
    const bytes = await storedImage();
    if (!bytes) {
        say("No memory image is stored yet: it is made when " + PROGRAM + " first runs.", true);
        return;
    }
    download(bytes, IMAGE_KEY, "application/octet-stream");
}

async function openImage(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const why = await checkImage(bytes, file.name);
    if (why) {
        say(why + " (the stored memory image is kept as it was)", true);
        return;
    }
    const wasRunning = page.running;
    await stop();
    const e = await storeImage(bytes);
    if (e) {
        say(file.name + ": " + e, true);
        return;
    }
    say(file.name + " is now the stored memory image.", false);
    if (wasRunning) start();
    else await showPictures();
}

// ---------------------------------------------------------------------------
// Sessions: saved as a download (Ctrl+S or the button), opened from a file:
// the program starts again from the session's state.

async function openSession(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    await stop();
    if (page.refreshing) await page.refreshing;
    start({ resume: bytes }).catch((e) => say(String(e.message || e), true));
}

// ---------------------------------------------------------------------------
// Pictures of the stored image, before the editor starts (the editor's page
// only; filled in by pictures.js when the module offers it).

async function showPictures() {
    if (typeof window.showPictureList === "function") await window.showPictureList();
}

// ---------------------------------------------------------------------------
// The key file: the format of the desktop programs' keys.conf, chosen with
// the file input and kept in the browser's storage (localStorage), read by
// the program at its start (--keys). The page shows the map in use; a file
// the program would refuse is said and not kept.

const KEYS_KEY = "vellumix key file";  // JSON { name, text }

function storedKeys() {
    try {
        const k = JSON.parse(localStorage.getItem(KEYS_KEY));
        return k && typeof k.name === "string" && typeof k.text === "string" ? k : null;
    } catch (e) {
        return null;
    }
}

// The name the file goes under in the module's file system: its own, unless
// that is no plain name or one the page uses itself.
function keysFileName(name) {
    return !name || name.includes("/") || name === "." || name === ".." || name === IMAGE_KEY ||
        name === "script.keys" ? "keys.conf" : name;
}

// Resolves to { map } (the map as a key file) or { error } (the one line that
// refuses it); with no file, the built-in table.
async function readKeys(file) {
    const mod = await instance({});
    let path = "";
    if (file) {
        mod.FS.mkdir("/keys");
        mod.FS.chdir("/keys");
        path = keysFileName(file.name);
        mod.FS.writeFile(path, file.text);
    }
    const out = mod.ccall("web_read_keys", "string", ["string"], [path]);
    return out.startsWith("error\n") ? { error: out.slice(6) } : { map: out };
}

async function showKeys() {
    const k = storedKeys();
    const r = await readKeys(k);
    $("keymap").textContent = r.error || r.map;
    $("keymap-source").textContent = k ? "from " + k.name : "the built-in table";
}

async function useKeys(file) {
    if (file) {
        const r = await readKeys(file);
        if (r.error) {
            say(r.error + " (the keys in use are kept)", true);
            return;
        }
        localStorage.setItem(KEYS_KEY, JSON.stringify(file));
    } else {
        localStorage.removeItem(KEYS_KEY);
    }
    await showKeys();
    say((file ? file.name : "The built-in table") + " gives the keys" +
        (page.running ? " from the next start of " + PROGRAM + "." : "."), false);
}

// ---------------------------------------------------------------------------

async function main() {
    if (document.readyState === "loading") await new Promise((r) => document.addEventListener("DOMContentLoaded", r));
    window.calcPage = {
        runScript, checkImage, storedImage, start,
        get running() { return page.running; },
        // The last session the page saved: { bytes, name }, or undefined.
        get lastSession() { return page.lastSession; },
        openSession: (bytes) => openSession(new Blob([bytes])),
        // The display as a script's .txt screen shows it ("" when not running).
        screenText: () => (page.running ? page.mod.UTF8ToString(page.mod._web_screen_text()) : ""),
        // A raw snapshot of the running program taken and put back n times:
        // the microseconds of one (-1 when nothing runs).
        snapshotRoundtripUs: (n) => (page.running ? page.mod._web_snapshot_roundtrip_us(n) : -1),
        // Where the keypad's key at matrix row and column is, in the page's
        // CSS pixels: { x, y, w, h }, or null.
        keyRect(row, col) {
            if (!page.running) return null;
            const t = page.mod.UTF8ToString(page.mod._web_key_rect(row, col));
            if (!t) return null;
            const [x, y, w, h] = t.split(" ").map(Number);
            const c = $("screen"), r = c.getBoundingClientRect();
            const sx = r.width / c.width, sy = r.height / c.height;
            return { x: r.left + x * sx, y: r.top + y * sy, w: w * sx, h: h * sy };
        },
    };
    await loadScript(PROGRAM + ".js");
    const canvas = $("screen");
    canvas.addEventListener("pointerdown", (e) => onPointer(e, EV_POINTER_DOWN));
    canvas.addEventListener("pointermove", (e) => onPointer(e, EV_POINTER_MOVE));
    canvas.addEventListener("pointerup", (e) => onPointer(e, EV_POINTER_UP));
    canvas.addEventListener("pointercancel", (e) => onPointer(e, EV_POINTER_UP));
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());
    window.addEventListener("keydown", (e) => onKey(e, true));
    window.addEventListener("keyup", (e) => onKey(e, false));
    window.addEventListener("blur", () => queue(EV_BLUR));
    window.addEventListener("resize", () => page.running && resize());
    document.addEventListener("visibilitychange", () => document.hidden && queue(EV_BLUR));

    const pause = $("pause"), fast = $("fast");
    pause.addEventListener("click", () => queue(EV_PAUSE));
    const fastOn = (e) => { e.preventDefault(); queue(EV_FAST, 1); };
    const fastOff = () => queue(EV_FAST, 0);
    fast.addEventListener("pointerdown", fastOn);
    fast.addEventListener("pointerup", fastOff);
    fast.addEventListener("pointerleave", fastOff);
    fast.addEventListener("pointercancel", fastOff);
    $("shot").addEventListener("click", screenshot);
    const rewind = $("rewind");
    if (rewind) {
        const on = (e) => { e.preventDefault(); queue(EV_REWIND, 1); };
        const off = () => queue(EV_REWIND, 0);
        rewind.addEventListener("pointerdown", on);
        rewind.addEventListener("pointerup", off);
        rewind.addEventListener("pointerleave", off);
        rewind.addEventListener("pointercancel", off);
    }
    if ($("undo")) $("undo").addEventListener("click", () => queue(EV_UNDO));
    if ($("redo")) $("redo").addEventListener("click", () => queue(EV_REDO));
    if ($("save-session")) $("save-session").addEventListener("click", () => queue(EV_SAVE_SESSION));
    if ($("open-session"))
        $("open-session").addEventListener("change", (e) => {
            const f = e.target.files[0];
            e.target.value = "";
            if (f) openSession(f);
        });
    $("start").addEventListener("click", () => start().catch((e) => say(String(e.message || e), true)));
    const gameImage = $("game-image");
    if (gameImage) {
        gameImage.checked = usesImage();
        gameImage.addEventListener("change", () => {
            localStorage.setItem(GAME_USES_IMAGE, gameImage.checked ? "yes" : "no");
            location.reload();
        });
    }

    if (usesImage()) {
        document.body.classList.add("keeps-image");
        if (!(await takeImageLock())) {
            document.body.classList.add("refused");
            say("The memory image is in use by " + PROGRAM + " or another program in another tab or window of " +
                "this browser. Close that one first, then reload this page.", true);
            return;
        }
        $("download").addEventListener("click", downloadImage);
        $("open").addEventListener("change", (e) => {
            const f = e.target.files[0];
            e.target.value = "";
            if (f) openImage(f);
        });
    }
    $("keys-file").addEventListener("change", async (e) => {
        const f = e.target.files[0];
        e.target.value = "";
        if (f) await useKeys({ name: f.name, text: await f.text() });
    });
    $("keys-builtin").addEventListener("click", () => useKeys(null));
    await fresh();
    await showKeys();
    document.body.classList.add("ready");
    await showPictures();
    if (!KEEPS_IMAGE_BY_DEFAULT && new URLSearchParams(location.search).get("start") !== "no") start();
}

main().catch((e) => say("The page could not start: " + (e && e.message ? e.message : e), true));
