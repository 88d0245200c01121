// node screenshot.js PAGE.html OUT.png [WIDTH HEIGHT]: a picture of a page
// that trelm-log --html made, as a browser shows it.
'use strict';

const path = require('path');
const { findChromium, loadPuppeteer, launch } = require('./browser');

async function main() {
  const [page, out, width = '1280', height = '1100'] = process.argv.slice(2);
  const puppeteer = loadPuppeteer();
  const chromium = findChromium();
  if (!puppeteer || !chromium) throw new Error('needs puppeteer-core and chromium (scripts/install-deps)');
  const browser = await launch(puppeteer, chromium);
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: Number(width), height: Number(height) });
    await tab.goto('file://' + path.resolve(page));
    await tab.waitForSelector('body[data-ready="true"]');
    await tab.screenshot({ path: out });
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error('screenshot: ' + e.message); process.exit(1); });
