// node reader-page-open.js ROUNDS PAGE...: how long chromium takes to open
// each page that trelm-log --html made, until the page says it is ready
// (data parsed, charts drawn, table filled); the median of ROUNDS, each in a
// fresh tab. The first page given is the anchor the others are compared with.
'use strict';

const path = require('path');
const { findChromium, loadPuppeteer, launch } = require('../tests/trelm-log/browser/browser');

async function openTime(browser, page) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 1000 });
  const start = process.hrtime.bigint();
  await tab.goto('file://' + path.resolve(page), { waitUntil: 'load' });
  await tab.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  await tab.close();
  return ms;
}

async function main() {
  const [rounds, ...pages] = process.argv.slice(2);
  const puppeteer = loadPuppeteer();
  const chromium = findChromium();
  if (!puppeteer || !chromium) {
    console.log('page open time: needs chromium and puppeteer-core (scripts/install-deps)');
    return;
  }
  const browser = await launch(puppeteer, chromium);
  try {
    await openTime(browser, pages[0]);  // warms the browser, not counted
    const medians = [];
    for (const page of pages) {
      const times = [];
      for (let i = 0; i < Number(rounds); i++) times.push(await openTime(browser, page));
      times.sort((a, b) => a - b);
      medians.push(times[Math.floor((times.length - 1) / 2)]);
    }
    console.log('page open time in chromium            ms   / anchor');
    pages.forEach((page, i) => {
      console.log(`${path.basename(page).padEnd(34)} ${medians[i].toFixed(0).padStart(6)} ${(medians[i] / medians[0]).toFixed(2).padStart(8)}`);
    });
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error('page open time: ' + e.message); process.exit(1); });
