// Undo by real keys in the browser after a long game (Debian's headless
// Chromium, through playwright-core as tests/web installs it):
//
//   node bench/web_undo_keys.mjs --site build/web [--minutes 10]
//
// The game's page plays MINUTES of two-player games under a key script whose
// keys join the page's (calcPage.start), with F8 held on the page's keyboard
// (fast-forward: four times real time); then Ctrl+Z is pressed on the page's
// keyboard, and the time until the page says "undo 1" (the state rebuilt and
// shown) is measured, five times, each undo followed by Ctrl+Y.
import { arg, gameSession, siteFromArgs, START2, withBrowser } from "./web_bench.mjs";

const site = siteFromArgs("web_undo_keys.mjs");
const minutes = Number(arg("--minutes") || 10);

async function main() {
    await withBrowser(site, async (browser, origin) => {
        const ctx = await browser.newContext({ viewport: { width: 900, height: 1100 } });
        const page = await ctx.newPage();
        await page.goto(origin + "tumblorb2.html?start=no");
        await page.waitForFunction(() => window.calcPage, null, { timeout: 60000 });
        // A key press to take back at the end, then time to spare for the undos.
        const script = gameSession(minutes) + START2 + "wait 2s\ndown 0\nwait 300ms\nup 0\nwait 600s\n";
        page.evaluate((text) => { window.run = calcPage.start({ script: text, clock: 1700000000 }); }, script);
        await page.waitForFunction(() => calcPage.running, null, { timeout: 60000 });
        await page.locator("#screen").focus();
        await page.keyboard.down("F8");
        const t0 = Date.now();
        // Played through the session (virtual time read from the session the
        // page would save is not at hand: wait for the real time it takes).
        const playMs = (minutes * 60 * 1000) / 4 + 15000;
        await page.waitForTimeout(playMs);
        await page.keyboard.up("F8");
        await page.waitForTimeout(500);
        const took = [];
        for (let i = 0; i < 5; i++) {
            const a = Date.now();
            await page.keyboard.press("Control+z");
            await page.waitForFunction(() => document.getElementById("where").textContent === "undo 1", null,
                { timeout: 60000, polling: 5 });
            took.push(Date.now() - a);
            await page.waitForTimeout(300);
            await page.keyboard.press("Control+y");
            await page.waitForFunction(() => document.getElementById("where").textContent === "", null,
                { timeout: 60000, polling: 5 });
            await page.waitForTimeout(300);
        }
        console.log(`after ${minutes} minutes of the game (played in ${((Date.now() - t0) / 1000).toFixed(0)} s ` +
            `of real time under fast-forward): Ctrl+Z to "undo 1" took ${took.join(", ")} ms`);
        await ctx.close();
    });
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
