import { launchBrowser, serveSite } from '/work/wt-web/tests/web/site.mjs';
const server = await serveSite();
const browser = await launchBrowser();
for (let i = 0; i < 3; ++i) {
const ctx = await browser.newContext();
const page = await ctx.newPage();
await page.addInitScript(() => { window.marks = []; const orig = window.performance; });
await page.goto(server.url);
await page.waitForFunction(() => window.taviqPage && window.taviqPage.firstPictureMs);
console.log(await page.evaluate(() => JSON.stringify({first: taviqPage.firstPictureMs, nav: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd, res: performance.getEntriesByType('resource').map(r => [r.name.split('/').pop(), Math.round(r.startTime), Math.round(r.responseEnd)]), readyAt: window.readyAt})));
await ctx.close();
}
await browser.close(); await server.close();
