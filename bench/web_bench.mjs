// What the browser benchmarks share: their options, the site's server and
// Debian's headless Chromium (through playwright-core as tests/web installs
// it), and the seeded sessions of the programs that they play.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { serveFolder } from "../tools/serve_web.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const { chromium } = createRequire(path.join(root, "tests/web/package.json"))("playwright-core");

// The value after option `name` on the command line, or null.
export function arg(name) {
    const i = process.argv.indexOf(name);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : null;
}

// The site folder of --site, or an exit with one line naming the script.
export function siteFromArgs(script) {
    const site = arg("--site") && path.resolve(arg("--site"));
    if (!site || !fs.existsSync(path.join(site, "index.html"))) {
        console.error(`${script}: --site DIR is missing or holds no index.html (build it with ./run web)`);
        process.exit(2);
    }
    return site;
}

// Serves the site and starts the browser; run(browser, origin, serverPid),
// then both are ended.
export async function withBrowser(site, run) {
    const { process: server, origin } = await serveFolder(site);
    const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
    const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
    try {
        return await run(browser, origin, server.pid);
    } finally {
        await browser.close();
        server.kill();
    }
}

// A small seeded generator: the same sessions every run.
export function generator(seed) {
    let s = seed >>> 0;
    return (n) => {
        s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
        return s % n;
    };
}

// The editor for `hours`: a stroke about every 9 s.
export function editorSession(hours) {
    const r = generator(7), arrows = ["RIGHT", "LEFT", "UP", "DOWN"];
    let s = "sync\n", t = 0;
    while (t < hours * 3600) {
        const a = arrows[r(4)], held = 100 + r(700), gap = 4000 + r(10000);
        s += `down SHIFT\nwait 50ms\ndown ${a}\nwait ${held}ms\nup ${a}\nup SHIFT\nwait ${gap}ms\n`;
        t += (held + gap + 400) / 1000;
    }
    return s;
}

// Two players together: F2 held a moment (the title menu reads one key at a
// time), the help screen's X10X pressed and let go.
export const START2 = "down F2\nwait 100ms\nup F2\nwait 1500ms\ndown X10X\nwait 100ms\nup X10X\nwait 500ms\n";

// The game for `minutes` of two-player play: both players steer, ESC held for
// the title menu again.
export function gameSession(minutes) {
    const r = generator(11), keys = ["0", "POINT", "MINUS", "EXE"];
    let s = "", t = 0;
    while (t < minutes * 60) {
        s += START2;
        for (let i = 0; i < 16; i++) {
            const k = keys[r(4)], held = 150 + r(750), gap = 100 + r(500);
            s += `down ${k}\nwait ${held}ms\nup ${k}\nwait ${gap}ms\n`;
            t += (held + gap) / 1000;
        }
        s += "down ESC\nwait 20s\nup ESC\nwait 500ms\n";
        t += 22.7;
    }
    return s;
}
