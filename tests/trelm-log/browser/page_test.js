// The page trelm-log --html writes, in a real browser: lanes, counts and
// marks; the text filter and the toggles change the table and the timeline;
// a click on a tick shows its record; zooming narrows both; a hostile
// message is text and runs nothing; no console error and no request.
// Usage: node page_test.js TRELM_LOG WORKDIR [RUNNER]
// Exit 77 (skipped) only when chromium or puppeteer-core is not installed.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { findChromium, loadPuppeteer, launch } = require('./browser');

const SKIPPED = 77;
const [program, work, runner] = process.argv.slice(2);

const HOSTILE = '</script><script>window.__pwned=1</script><img src=x onerror="window.__pwned=2">' +
  '\';window.__pwned=3;//"\u2028<!--';
const HOSTILE_COMPONENT = '<svg onload="window.__pwned=4">';
const BACKUP = 'Trelm 12-22-2026 09-00-00.log';
const FOREIGN = 'Trelm 12-21-2026 09-00-00.log';

function record(time, level, pid, tid, channel, component, message) {
  return ['12/22/26 ' + time, '[' + level + ']', pid, 'QEL', channel, component, '', '', tid, message].join(' | ');
}
function logFile(lines) {
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(lines.map((l) => l + '\r\n').join(''), 'utf16le')]);
}

const entry = 'halvexEventDispatcher';
const sender = 'Halvex5EventHandler';
function writeFixture(folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, BACKUP), logFile([
    record('09:00:00:000', 'INFO', '4120', '4124', entry, '', 'Build Version - 10.0.0.362'),
    record('09:00:00:100', 'INFO', '4120', '4124', sender, sender, 'Logging Level verbosity Set  to 4'),
    record('09:00:01:000', 'WARN', '5012', '5020', sender, '', 'Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3'),
    record('09:00:02:000', 'TRACE', '4120', '4128', entry, '', 'Sent com.ormik.qxr.QXRKSVStatus payload <KSVStatus><status>abc</status></KSVStatus>'),
  ]));
  fs.writeFileSync(path.join(folder, 'Trelm.log'), logFile([
    record('09:00:03:000', 'INFO', '6720', '6724', entry, '', 'Build Version - 10.0.0.362'),
    'a stray line that is not a record',
    record('09:00:04:000', 'WARN', '6720', '6724', '', '', 'The log file was busy: 12 records of this process were dropped.'),
    record('09:00:05:000', 'ERROR', '5012', '5020', sender, '', 'OrmikIPCBroker is not installed; the sign-in status is not sent'),
    record('09:00:06:000', 'INFO', '5012', '5020', entry, HOSTILE_COMPONENT, HOSTILE),
    record('09:00:07:000', 'DEBUG', '4120', '4124', sender, '', 'Dispatcher ready after 3 polls of 50 ms'),
  ]));
  fs.writeFileSync(path.join(folder, FOREIGN), Buffer.from('no log here'));
}

function makePage(folder, page, extra) {
  const args = ['--html', page, ...extra, folder];
  const command = runner ? [runner, program, ...args] : [program, ...args];
  try {
    execFileSync(command[0], command.slice(1), { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    // The foreign file makes exit code 1: the page is still written.
    if (e.status !== 1) throw e;
  }
}

let passed = 0;
let failed = 0;
async function check(name, body) {
  try {
    await body();
    passed++;
    console.log('ok   ' + name);
  } catch (e) {
    failed++;
    console.log('FAIL ' + name + '\n     ' + (e.stack || e).toString().split('\n').slice(0, 3).join('\n     '));
  }
}

// Opens a page and watches for anything it should not do.
async function open(browser, file) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 1000 });
  const watch = { errors: [], requests: [], dialogs: 0 };
  tab.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') watch.errors.push(m.text()); });
  tab.on('pageerror', (e) => watch.errors.push(String(e)));
  tab.on('dialog', async (d) => { watch.dialogs++; await d.dismiss(); });
  tab.on('request', (r) => watch.requests.push(r.url()));
  const url = 'file://' + path.resolve(file);
  await tab.goto(url, { waitUntil: 'load' });
  await tab.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
  watch.url = url;
  return { tab, watch };
}

const drawn = (tab) => tab.$eval('#timeline', (c) => JSON.parse(c.dataset.drawn));
const shownRows = (tab) => tab.$$eval('#table-rows .row', (rows) => rows.length);
const status = (tab) => tab.$eval('#table-status', (e) => e.textContent);
const messages = (tab) => tab.$$eval('#table-rows .row .msg', (m) => m.map((e) => e.textContent));
async function setFilter(tab, text) {
  await tab.$eval('#text-filter', (e) => { e.value = ''; });
  if (text) await tab.type('#text-filter', text);
  else await tab.$eval('#text-filter', (e) => e.dispatchEvent(new Event('input')));
  await new Promise((resolve) => setTimeout(resolve, 400));
}
async function toggle(tab, selector) {
  await tab.click(selector);
  await new Promise((resolve) => setTimeout(resolve, 50));
}
// Where a time and lane lie on the timeline, in the page's coordinates.
async function timelinePoint(tab, time, lane) {
  return tab.$eval('#timeline', (c, t, l) => {
    c.scrollIntoView({ block: 'center' });
    const rect = c.getBoundingClientRect();
    const start = Number(c.dataset.viewStart), end = Number(c.dataset.viewEnd);
    return { x: rect.left + (t - start) / (end - start) * rect.width, y: rect.top + (l + 1) * 20 + 10 };
  }, time, lane);
}
const at = (h, m, s, ms) => Date.UTC(2026, 11, 22, h, m, s, ms);

async function main() {
  const puppeteer = loadPuppeteer();
  const chromium = findChromium();
  if (!puppeteer || !chromium) {
    console.log('SKIPPED: the browser tests need ' + [!chromium && 'chromium (Debian package chromium)',
      !puppeteer && 'puppeteer-core (npm)'].filter(Boolean).join(' and ') + '; scripts/install-deps installs both');
    process.exit(SKIPPED);
  }
  fs.mkdirSync(work, { recursive: true });
  const folder = path.join(work, 'case');
  writeFixture(folder);
  const page = path.join(work, 'case.html');
  const bounded = path.join(work, 'bounded.html');
  makePage(folder, page, []);
  makePage(folder, bounded, ['--html-rows', '4']);
  // A process id used again: its id was another process's thread id in between.
  const reusedFolder = path.join(work, 'reused');
  fs.rmSync(reusedFolder, { recursive: true, force: true });
  fs.mkdirSync(reusedFolder, { recursive: true });
  fs.writeFileSync(path.join(reusedFolder, 'Trelm.log'), logFile([
    record('09:00:00:000', 'INFO', '32', '36', entry, '', 'Build Version - 10.0.0.362'),
    record('09:00:01:000', 'INFO', '40', '32', entry, '', 'Build Version - 10.0.0.362'),
    record('09:00:02:000', 'INFO', '32', '36', entry, '', 'Build Version - 10.0.0.363'),
  ]));
  const reused = path.join(work, 'reused.html');
  makePage(reusedFolder, reused, []);
  // A log across midnight.
  const daysFolder = path.join(work, 'days');
  fs.rmSync(daysFolder, { recursive: true, force: true });
  fs.mkdirSync(daysFolder, { recursive: true });
  fs.writeFileSync(path.join(daysFolder, 'Trelm.log'), logFile([
    record('22:00:00:000', 'INFO', '32', '36', entry, '', 'evening'),
    record('02:59:00:000', 'INFO', '32', '36', entry, '', 'late').replace('12/22/26', '12/23/26'),
  ]));
  const days = path.join(work, 'days.html');
  makePage(daysFolder, days, []);

  const browser = await launch(puppeteer, chromium);
  try {
    const { tab, watch } = await open(browser, page);

    await check('one lane per process, in the order they appear, with their channels', async () => {
      const lanes = await tab.$$eval('#lanes .lane[data-pid]', (l) => l.map((e) => e.dataset.pid + ':' + e.querySelector('.channels').textContent));
      assert.deepStrictEqual(lanes, ['4120:halvexEventDispatcher, Halvex5EventHandler', '5012:Halvex5EventHandler, halvexEventDispatcher, ' + HOSTILE_COMPONENT, '6720:halvexEventDispatcher']);
    });
    await check('the summary counts by level and process and names the files in order and the skipped one', async () => {
      const levels = await tab.$$eval('#summary-levels tr[data-level]', (r) => Object.fromEntries(r.map((e) => [e.dataset.level, e.cells[1].textContent])));
      assert.deepStrictEqual(levels, { TRACE: '1', DEBUG: '1', INFO: '4', WARN: '2', ERROR: '1' });
      const processes = await tab.$$eval('#summary-processes tbody tr', (r) => r.map((e) => e.cells[0].textContent + '=' + e.cells[1].textContent));
      assert.deepStrictEqual(processes, ['4120=4', '5012=3', '6720=2']);
      const files = await tab.$$eval('#summary-files tbody tr', (r) => r.map((e) => e.cells[0].textContent));
      assert.deepStrictEqual(files, [BACKUP, 'Trelm.log']);
      const skipped = await tab.$$eval('#summary-skipped li', (l) => l.map((e) => e.dataset.kind + ': ' + e.textContent));
      assert.ok(skipped.some((s) => s.startsWith('file: ') && s.includes(FOREIGN) && s.includes('not a UTF-16LE log')), skipped.join('\n'));
      assert.ok(skipped.some((s) => s.startsWith('other: 1 line is not a record')), skipped.join('\n'));
      assert.ok(skipped.some((s) => s.startsWith('dropped: 1 record says') && s.includes('dropped 12 records')), skipped.join('\n'));
      assert.ok(!skipped.some((s) => s.startsWith('bound')), skipped.join('\n'));
    });
    await check('the timeline shows every record, the drop, the stray line and the rotation', async () => {
      assert.deepStrictEqual(await drawn(tab), { ticks: 9, binned: 0, otherMarks: 1, droppedMarks: 1, boundaries: 1, lanesShown: 3 });
      assert.strictEqual(await tab.$eval('#histogram', (c) => c.dataset.total), '9');
      assert.strictEqual(await shownRows(tab), 10);
      assert.match(await status(tab), /^10 of 10 rows shown/);
    });
    await check('a hostile message is shown as its text and runs nothing', async () => {
      const texts = await messages(tab);
      assert.ok(texts.includes(HOSTILE), 'the hostile message is not in the table as text');
      assert.strictEqual(await tab.evaluate(() => window.__pwned), undefined);
      assert.strictEqual(await tab.$$eval('img, svg', (i) => i.length), 0);
      const channels = await tab.$$eval('#table-rows .row .chan', (c) => c.map((e) => e.textContent));
      assert.ok(channels.includes('halvexEventDispatcher / ' + HOSTILE_COMPONENT), channels.join('\n'));
      assert.strictEqual(await tab.$$eval('script', (s) => s.length), 3);
      assert.strictEqual(watch.dialogs, 0);
    });
    await check('the text filter narrows the table and the timeline', async () => {
      await setFilter(tab, 'ORMIK');
      assert.deepStrictEqual((await messages(tab)).map((m) => m.slice(0, 14)), ['Sent com.ormik', 'OrmikIPCBroker']);
      const d = await drawn(tab);
      assert.strictEqual(d.ticks, 2);
      assert.strictEqual(d.otherMarks, 0);
      assert.strictEqual(await tab.$eval('#histogram', (c) => c.dataset.total), '2');
      await setFilter(tab, '');
      assert.strictEqual(await shownRows(tab), 10);
    });
    await check('level toggles take their records out of the table, timeline and histogram', async () => {
      await toggle(tab, '#level-toggles input[data-level="ERROR"]');
      await toggle(tab, '#other-toggle');
      assert.strictEqual(await shownRows(tab), 8);
      assert.strictEqual((await drawn(tab)).ticks, 8);
      assert.strictEqual((await drawn(tab)).otherMarks, 0);
      assert.strictEqual(await tab.$eval('#histogram', (c) => c.dataset.total), '8');
      await toggle(tab, '#level-toggles input[data-level="ERROR"]');
      await toggle(tab, '#other-toggle');
      assert.strictEqual(await shownRows(tab), 10);
    });
    await check('process toggles take a lane out of the table and the timeline', async () => {
      await toggle(tab, '#lanes .lane[data-pid="5012"] input');
      assert.strictEqual(await shownRows(tab), 7);
      const d = await drawn(tab);
      assert.strictEqual(d.ticks, 6);
      assert.strictEqual(d.lanesShown, 2);
      assert.ok(!(await messages(tab)).includes(HOSTILE));
      await toggle(tab, '#lanes-all');
      assert.strictEqual(await shownRows(tab), 10);
    });
    await check('a tick tells its record under the pointer, and a click shows it in the table', async () => {
      const p = await timelinePoint(tab, at(9, 0, 5, 0), 1);
      await tab.mouse.move(p.x, p.y);
      assert.match(await tab.$eval('#cursor', (c) => (c.hidden ? '' : c.textContent)), /^12\/22\/26 09:00:0[45]:/);
      assert.strictEqual(await tab.$eval('#timeline', (c) => c.title),
        '12/22/26 09:00:05:000 ERROR 5012: OrmikIPCBroker is not installed; the sign-in status is not sent');
      await tab.mouse.click(p.x, p.y);
      const selected = await tab.$$eval('#table-rows .row.selected .msg', (m) => m.map((e) => e.textContent));
      assert.deepStrictEqual(selected, ['OrmikIPCBroker is not installed; the sign-in status is not sent']);
      const detail = await tab.$eval('#detail', (e) => (e.hidden ? '' : e.textContent));
      assert.match(detail, /level +ERROR/);
      assert.match(detail, /pid +5012/);
    });
    await check('dragging over the histogram zooms the timeline and the table', async () => {
      const box = await tab.$eval('#histogram', (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
      // From the middle leftwards, ending past the canvas's edge: the span's start.
      await tab.mouse.move(box.x + box.w / 2, box.y + box.h / 2);
      await tab.mouse.down();
      await tab.mouse.move(box.x + box.w / 4, box.y + box.h / 2, { steps: 4 });
      await tab.mouse.move(box.x - 20, box.y + box.h / 2, { steps: 4 });
      await tab.mouse.up();
      assert.strictEqual(await shownRows(tab), 6);
      const d = await drawn(tab);
      assert.strictEqual(d.ticks, 5);
      assert.strictEqual(d.boundaries, 1);
      assert.match(await status(tab), /^6 of 10 rows shown \(in the zoomed span\)/);
      await tab.click('#zoom-reset');
      assert.strictEqual(await shownRows(tab), 10);
    });
    await check('the page made no request and logged no error', async () => {
      assert.deepStrictEqual(watch.errors, []);
      assert.deepStrictEqual(watch.requests, [watch.url]);
    });

    await check('what happened: kinds of message, WARN and above first, each a click away from its rows', async () => {
      const kinds = await tab.$$eval('#kinds-table tbody tr', (r) => r.map((e) => e.cells[0].textContent + ' ' + e.cells[1].textContent + ' ' + e.cells[2].textContent + ' ' + e.cells[3].textContent));
      assert.deepStrictEqual(kinds.slice(0, 3), [
        '1 ERROR OrmikIPCBroker is not installed; the sign-in status is not sent ',
        '1 WARN Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3 #send-failed',
        '1 WARN The log file was busy: # records of this process were dropped. #records-dropped',
      ]);
      assert.ok(kinds.includes('2 INFO Build Version - #.#.#.# #build-version'), kinds.join('\n'));
      assert.strictEqual(await tab.$eval('#kinds-table tbody tr:nth-child(2) td.entry', (e) => e.title),
        'what it means and what to check: docs/messages.md#send-failed');
      await tab.click('#kinds-table tbody tr:nth-child(2)');
      await new Promise((resolve) => setTimeout(resolve, 50));
      assert.deepStrictEqual(await messages(tab), ['Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3']);
      assert.strictEqual((await drawn(tab)).ticks, 1);
      assert.match(await tab.$eval('#kind-chip', (e) => (e.hidden ? '' : e.textContent)), /^kind [0-9a-f]{8}: Failed to send/);
      await tab.click('#kind-clear');
      assert.strictEqual(await shownRows(tab), 10);
    });
    await check('the banner toggle and the exclude box hide rows; text with runs of spaces is found and shown as written', async () => {
      await toggle(tab, '#banner-toggle');
      assert.strictEqual(await shownRows(tab), 7);
      assert.ok(!(await messages(tab)).some((m) => m.startsWith('Build Version') || m.startsWith('Logging Level')));
      await toggle(tab, '#banner-toggle');
      await tab.type('#exclude-filter', 'ormik');
      await new Promise((resolve) => setTimeout(resolve, 400));
      assert.strictEqual(await shownRows(tab), 8);
      await tab.$eval('#exclude-filter', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
      await new Promise((resolve) => setTimeout(resolve, 400));
      await setFilter(tab, 'set  to 4');
      assert.deepStrictEqual(await messages(tab), ['Logging Level verbosity Set  to 4']);
      const width = await tab.$eval('#table-rows .row .msg', (e) => { const r = document.createRange(); r.selectNodeContents(e); return r.getBoundingClientRect().width; });
      const single = await tab.evaluate(() => { const s = document.createElement('span'); s.className = 'msg'; s.style.whiteSpace = 'nowrap'; s.textContent = 'Logging Level verbosity Set  to 4'; document.querySelector('#table-rows .row').appendChild(s); const w = s.getBoundingClientRect().width; s.remove(); return w; });
      assert.ok(width > single, 'the two spaces show as two: ' + width + ' vs ' + single);
      await setFilter(tab, '');
      assert.strictEqual(await shownRows(tab), 10);
      assert.deepStrictEqual(watch.errors, []);
    });

    const second = await open(browser, bounded);
    await check('a table past its bound keeps the first rows, every WARN and above, and the newest, says so, and bins the rest', async () => {
      const t = second.tab;
      assert.match(await status(t), /^6 of 6 rows shown; the table carries 6 of 10 rows read: the first, the WARN-and-above and the newest 1; from 12\/22\/26 09:00:02:000 to 12\/22\/26 09:00:06:000 only WARN and above/);
      const shown = await messages(t);
      assert.deepStrictEqual(shown.map((m) => m.slice(0, 20)), ['Build Version - 10.0', 'Logging Level verbos', 'Failed to send Halve',
        'The log file was bus', 'OrmikIPCBroker is no', 'Dispatcher ready aft']);
      const skipped = await t.$$eval('#summary-skipped li[data-kind="bound"]', (l) => l.map((e) => e.textContent));
      assert.strictEqual(skipped.length, 1);
      assert.match(skipped[0], /carries 6 of 10 rows .*every WARN-and-above row \(2 after them\) and the newest 1 row\. The 4 rows left out, from 12\/22\/26 09:00:02:000 to 12\/22\/26 09:00:06:000/);
      const d = await drawn(t);
      assert.strictEqual(d.ticks, 4);
      assert.strictEqual(d.binned, 5);
      assert.strictEqual(d.otherMarks, 1);
      assert.strictEqual(d.droppedMarks, 1);
      assert.strictEqual(await t.$eval('#histogram', (c) => c.dataset.total), '9');
      const p = await timelinePoint(t, at(9, 0, 5, 0), 1);
      await t.mouse.click(p.x, p.y);
      const note = await t.$eval('#chart-note', (e) => e.textContent);
      assert.match(note, /^The records here are past the table\. To see them in one: trelm-log --html \S*bounded-12-22-26-09-00-05\.html --html-rows 4 \S+ --since (?<q>['"])12\/22\/26 09:00:05\k<q> --until \k<q>12\/22\/26 09:00:05\k<q>$/);
      assert.ok(!note.includes('bounded.html'), 'the command would overwrite the page: ' + note);
      assert.match(await t.$eval('#timeline', (c) => c.title), /^12\/22\/26 09:00:05:000 \+ 10 ms, 5012: 1 ERROR$/);
      assert.deepStrictEqual(second.watch.errors, []);
      assert.deepStrictEqual(second.watch.requests, [second.watch.url]);
    });
    const third = await open(browser, reused);
    await check('a reused process id is a lane of its own, said how it was told apart; the versions are listed', async () => {
      const t = third.tab;
      const lanes = await t.$$eval('#lanes .lane[data-pid] .pid', (l) => l.map((e) => e.textContent));
      assert.deepStrictEqual(lanes, ['32', '40', '32 #2']);
      const skipped = await t.$$eval('#summary-skipped li[data-kind="instances"]', (l) => l.map((e) => e.textContent));
      assert.strictEqual(skipped.length, 1);
      assert.match(skipped[0], /^1 lane is a process that came under the id of an earlier one .*cannot be told apart$/);
      assert.strictEqual(await t.$eval('#summary-versions', (e) => e.textContent),
        'DLL versions (from the Build Version banners): 10.0.0.362 (2 processes: 32, 40); 10.0.0.363 (1 process: 32#2)');
      assert.deepStrictEqual(third.watch.errors, []);
    });
    const fourth = await open(browser, days);
    await check('the axis names the day where a span crosses midnight; the cursor label and a row\'s detail stay on screen', async () => {
      const t = fourth.tab;
      const labels = await t.$eval('#histogram', (c) => JSON.parse(c.dataset.axis));
      assert.ok(labels.length >= 2, labels.join(' | '));
      assert.match(labels[0], /^12\/22 \d\d:\d\d$/, labels.join(' | '));
      assert.ok(labels.some((l) => /^12\/23 \d\d:\d\d$/.test(l)), labels.join(' | '));
      // The pointer at the right edge: its label inside the charts.
      const box = await t.$eval('#timeline', (c) => { c.scrollIntoView({ block: 'center' }); const r = c.getBoundingClientRect(); return { x: r.right - 3, y: r.top + 30 }; });
      await t.mouse.move(box.x, box.y);
      const inside = await t.evaluate(() => {
        const label = document.getElementById('cursor-time').getBoundingClientRect();
        const charts = document.getElementById('charts').getBoundingClientRect();
        return label.right <= charts.right && label.top >= charts.top && label.width > 0;
      });
      assert.ok(inside, 'the cursor label runs out of the charts');
      // At 900 pixels high, a row's detail shows whole.
      await t.setViewport({ width: 1280, height: 900 });
      await t.$eval('#table-rows .row', (r) => r.scrollIntoView({ block: 'center' }));
      await t.click('#table-rows .row');
      const detail = await t.$eval('#detail', (d) => { const r = d.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; });
      assert.ok(detail.top >= 0 && detail.bottom <= 900, JSON.stringify(detail));
      assert.deepStrictEqual(fourth.watch.errors, []);
    });
  } finally {
    await browser.close();
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log('FAIL ' + (e.stack || e)); process.exit(1); });
