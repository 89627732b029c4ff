// Time travel in the browser (Debian's headless Chromium, through
// playwright-core as tests/web installs it):
//
//   node bench/web_timeline.mjs --site build/web
//
// undo: the page's own key scripts (calcPage.runScript, as `--headless
//   --script` runs them) of a long session, a key press, then undos and
//   redos; the slowest move (the first undo included) and the most the
//   timeline held, as the page's timeline reports them, after an hour of the
//   editor and ten minutes of the game in two-player play.
// snapshot: a raw snapshot of the running game taken and put back, in the
//   page while the game plays (calcPage.snapshotRoundtripUs), beside a copy
//   of 1 MiB in the page's JavaScript (the ratio).
import { editorSession, gameSession, siteFromArgs, START2, withBrowser } from "./web_bench.mjs";

const site = siteFromArgs("web_timeline.mjs");

async function undoIn(page, program, session, key) {
    let script = session + key;
    for (let i = 0; i < 5; i++) script += "undo\nredo\n";
    script += "undo\n";
    return page.evaluate(async ([text]) => {
        const t0 = performance.now();
        const r = await calcPage.runScript(text, { clock: 1700000000 });
        return { status: r.status, message: r.message, timeline: r.timeline, runMs: performance.now() - t0 };
    }, [script]);
}

async function main() {
    let failed = false;
    await withBrowser(site, async (browser, origin) => {
        const ctx = await browser.newContext();
        const runs = [
            ["vellumix", "editor after 1 hour", editorSession(1), "down RIGHT\nwait 100ms\nup RIGHT\n"],
            ["tumblorb2", "game after 10 minutes (two players)", gameSession(10),
                START2 + "wait 2s\ndown 0\nwait 300ms\nup 0\n"],
        ];
        for (const [program, what, session, key] of runs) {
            const page = await ctx.newPage();
            await page.goto(origin + program + ".html?start=no");
            await page.waitForFunction(() => window.calcPage, null, { timeout: 60000 });
            const r = await undoIn(page, program, session, key);
            if (r.status !== 0) {
                console.log(`undo, ${what}: the run failed: ${r.message}`);
                failed = true;
            } else {
                const t = r.timeline;
                console.log(`undo, ${what}: slowest move ${(t.slowestMoveNs / 1e6).toFixed(2)} ms, ` +
                    `timeline ${(t.timelineBytes / 1048576).toFixed(1)} MiB, ${t.checkpoints} checkpoints, ` +
                    `rebuilds ${t.fromCheckpoint} from a checkpoint and ${t.fromPowerOn} from power-on; ` +
                    `the whole run ${(r.runMs / 1000).toFixed(2)} s`);
            }
            await page.close();
        }
        // A snapshot of the game as it plays on the page.
        const page = await ctx.newPage();
        await page.goto(origin + "tumblorb2.html");
        await page.waitForFunction(() => window.calcPage && calcPage.running, null, { timeout: 60000 });
        await page.waitForTimeout(3000);
        const s = await page.evaluate(() => {
            const us = calcPage.snapshotRoundtripUs(200);
            const a = new Uint8Array(1 << 20), b = new Uint8Array(1 << 20);
            const t0 = performance.now();
            for (let i = 0; i < 200; i++) b.set(a);
            const copyUs = ((performance.now() - t0) * 1000) / 200;
            return { us, copyUs };
        });
        console.log(`snapshot and restore in the page: ${s.us.toFixed(1)} us ` +
            `(a 1 MiB copy in the page's JavaScript: ${s.copyUs.toFixed(1)} us; ratio ${(s.us / s.copyUs).toFixed(1)})`);
        await page.close();
        await ctx.close();
    });
    if (failed) process.exit(1);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
