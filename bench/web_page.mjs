// What the web version costs a browser (Debian's headless Chromium, through
// playwright-core as tests/web installs it):
//
//   node bench/web_page.mjs --site build/web [--bytes] [--cpu]
//
// --bytes: the bytes sent for each program's page load (headers and bodies of
//   every response, as they crossed the wire), once as a browser that takes
//   gzip asks for them and once as one that does not (Accept-Encoding:
//   identity). The service worker is kept out, so that only the page's own
//   requests count: its first visit also fetches the rest of the site once.
// --cpu: the share of one core that the browser (every one of its processes)
//   and its page's renderer take over 10 s while the game sits on its title
//   menu, once it stands still, read from /proc.
// Without either, both.
import fs from "node:fs";

import { siteFromArgs, withBrowser } from "./web_bench.mjs";

const site = siteFromArgs("web_page.mjs");
let wantBytes = process.argv.includes("--bytes"), wantCpu = process.argv.includes("--cpu");
if (!wantBytes && !wantCpu) wantBytes = wantCpu = true;

// --- bytes ---------------------------------------------------------------

async function pageBytes(browser, origin, file, acceptEncoding) {
    const ctx = await browser.newContext({
        serviceWorkers: "block",
        extraHTTPHeaders: acceptEncoding ? { "Accept-Encoding": acceptEncoding } : {},
    });
    const page = await ctx.newPage();
    const requests = [];
    page.on("requestfinished", (r) => requests.push(r));
    await page.goto(origin + file);
    await page.waitForSelector("body.ready", { timeout: 60000 });
    await page.waitForLoadState("networkidle");
    let total = 0, gzipped = 0;
    for (const r of requests) {
        const s = await r.sizes();
        total += s.responseHeadersSize + s.responseBodySize;
        const resp = await r.response();
        if (resp && (await resp.headerValue("content-encoding")) === "gzip") gzipped++;
    }
    await ctx.close();
    return { total, files: requests.length, gzipped };
}

// --- CPU -----------------------------------------------------------------

const TICK_NS = 1e9 / 100;  // USER_HZ, 100 on Linux

function children() {
    const byParent = new Map();
    for (const d of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(d)) continue;
        try {
            const stat = fs.readFileSync(`/proc/${d}/stat`, "latin1");
            const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            const ppid = Number(f[1]);
            if (!byParent.has(ppid)) byParent.set(ppid, []);
            byParent.get(ppid).push(Number(d));
        } catch {}
    }
    return byParent;
}

// The processes of the browser: every descendant of this process but the
// server.
function browserProcesses(serverPid) {
    const byParent = children(), out = [];
    const walk = (pid) => {
        for (const c of byParent.get(pid) || []) {
            if (c === serverPid) continue;
            out.push(c);
            walk(c);
        }
    };
    walk(process.pid);
    return out;
}

function cpuNs(pid) {
    try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        return (Number(f[11]) + Number(f[12])) * TICK_NS;  // utime, stime
    } catch {
        return 0;
    }
}

const isRenderer = (pid) => {
    try {
        return fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").includes("--type=renderer");
    } catch {
        return false;
    }
};

async function titleMenuCpu(browser, origin, serverPid) {
    const ctx = await browser.newContext({ viewport: { width: 900, height: 1100 } });
    const page = await ctx.newPage();
    await page.goto(origin + "tumblorb2.html");
    await page.waitForFunction(() => window.calcPage && calcPage.running, null, { timeout: 60000 });
    await page.waitForFunction(() => calcPage.screenText().includes("#"));
    // Past the title's fade-in (the contrast steps for a few seconds) and the
    // service worker's first fetches: the menu then stands still.
    await page.waitForTimeout(6000);
    const pids = browserProcesses(serverPid);
    const renderers = pids.filter(isRenderer);
    const sum = (list) => list.reduce((a, p) => a + cpuNs(p), 0);
    const a0 = sum(pids), r0 = sum(renderers), t0 = process.hrtime.bigint();
    await new Promise((r) => setTimeout(r, 10000));
    const a1 = sum(pids), r1 = sum(renderers), t1 = process.hrtime.bigint();
    const running = await page.evaluate(() => calcPage.running);
    await ctx.close();
    const wall = Number(t1 - t0);
    return { all: (100 * (a1 - a0)) / wall, renderer: (100 * (r1 - r0)) / wall, wall: wall / 1e9, running };
}

async function main() {
    await withBrowser(site, async (browser, origin, serverPid) => {
        if (wantBytes) {
            for (const file of ["vellumix.html", "tumblorb2.html"]) {
                const plain = await pageBytes(browser, origin, file, "identity");
                const gz = await pageBytes(browser, origin, file, null);
                console.log(`${file.padEnd(15)} page load: ${plain.total} bytes plain (${plain.files} files), ` +
                    `${gz.total} bytes as the browser asks (${gz.gzipped} of ${gz.files} files gzipped)`);
            }
        }
        if (wantCpu) {
            const c = await titleMenuCpu(browser, origin, serverPid);
            console.log(`${"game, title menu, web page:".padEnd(28)} ${c.all.toFixed(2).padStart(5)} % of one core over ` +
                `${c.wall.toFixed(1)} s (every process of the browser; its page's renderer alone ` +
                `${c.renderer.toFixed(2)} %)` + (c.running ? "" : " (the game had ended: not a measurement)"));
        }
    });
}

main().catch((e) => {
    console.error("web_page.mjs:", e && e.stack ? e.stack : e);
    process.exit(1);
});
