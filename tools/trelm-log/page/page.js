(function () {
  'use strict';

  // Everything of the log reaches the page as data: texts go into the
  // document as text nodes (textContent) or onto the canvas, never as markup.

  var LEVEL_COLOURS = { ALL: '#8a939c', TRACE: '#a7b1bb', DEBUG: '#7f8c9a', INFO: '#3b82c4',
    WARN: '#e69500', ERROR: '#d62d20', FATAL: '#7a0000', NONE: '#4a5663' };
  var OTHER_COLOUR = '#8e44ad';
  var DROPPED_COLOUR = '#d62d20';
  var BOUNDARY_COLOUR = '#2c3e50';
  var ROW_HEIGHT = 20;          // table rows and timeline lanes, as in the style
  var AXIS_HEIGHT = 18;
  var TABLE_OVERSCAN = 20;      // rows rendered beyond the visible ones
  var CLICK_SLOP = 4;           // pixels a press may move and still be a click
  var TICK_HIT = 4;             // pixels around a tick that select it
  var MIN_BAR_PIXELS = 3;
  var DENSE_PER_PIXEL = 1;
  var EDGE_ROOM = 0.01;         // of the span, left free before the first and after the last record      // records a pixel column past which a lane shows columns, not ticks
  var FILTER_DELAY_MS = 150;
  var KIND_PIDS_SHOWN = 4;       // a kind's processes named in its row (all in its tooltip)
  var MIN_VIEW_MS = 10;
  var LADDER = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000,
    60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000,
    43200000, 86400000];

  function $(id) { return document.getElementById(id); }
  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function pad(n, width) { var s = String(n); while (s.length < width) s = '0' + s; return s; }
  // The log's times carry no zone: they are shown as written, so the Date's
  // UTC fields are used as the log's own clock.
  function formatTime(ms) {
    var d = new Date(ms);
    return pad(d.getUTCMonth() + 1, 2) + '/' + pad(d.getUTCDate(), 2) + '/' + pad(d.getUTCFullYear() % 100, 2) +
      ' ' + pad(d.getUTCHours(), 2) + ':' + pad(d.getUTCMinutes(), 2) + ':' + pad(d.getUTCSeconds(), 2) +
      ':' + pad(d.getUTCMilliseconds(), 3);
  }
  function formatSecond(ms) { return formatTime(ms).slice(0, 17); }
  function formatDuration(ms) {
    if (ms < 1000) return ms + ' ms';
    var s = ms / 1000;
    if (s < 120) return (Math.round(s * 10) / 10) + ' s';
    var m = s / 60;
    if (m < 120) return (Math.round(m * 10) / 10) + ' min';
    var h = m / 60;
    if (h < 48) return (Math.round(h * 10) / 10) + ' h';
    return (Math.round(h / 24 * 10) / 10) + ' days';
  }
  function formatCount(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
  function plural(n, one, many) { return formatCount(n) + ' ' + (n === 1 ? one : many); }
  function floorTo(t, w) { return Math.floor(t / w) * w; }
  function widthFor(span, bins) {
    for (var i = 0; i < LADDER.length; i++) if (span / LADDER[i] <= bins) return LADDER[i];
    var w = LADDER[LADDER.length - 1];
    while (span / w > bins) w *= 2;
    return w;
  }

  var data, rows, levels, levelIndexOf = {};
  var rowTime, rowLevel, rowLane;
  var view = { start: 0, end: 1 };
  var whole = { start: 0, end: 1 };
  var levelOn = [], laneOn = [], otherOn = true;
  var textFilter = '';
  var searchText = null;        // lower-case text per row, made on the first filter
  var shownRows = [];           // indices of the rows that pass every filter and the view
  var selected = -1;
  // Past its bound the table leaves out rows between two times: in that
  // span (whole bins) the charts draw the bins of every record instead.
  var gapStart = Infinity, gapEnd = -Infinity;
  function inGap(t) { return t >= gapStart && t < gapEnd; }
  var kindFilter = -1;          // the kind whose rows alone are shown, or -1
  var bannerKinds = {};         // numbers of the start-up banners' kinds
  var bannersOn = true;
  var excludeText = '';
  var rowKind;

  function load() {
    data = JSON.parse($('trelm-data').textContent);
    rows = JSON.parse($('trelm-rows').textContent);
    levels = data.levels;
    for (var i = 0; i < levels.length; i++) { levelIndexOf[levels[i][0]] = i; levelOn.push(true); }
    for (var l = 0; l < data.lanes.length; l++) laneOn.push(true);
    var n = rows.length;
    rowTime = new Float64Array(n);
    rowLevel = new Int8Array(n);
    rowLane = new Int32Array(n);
    var first = data.hasTime ? data.first : 0;
    for (var r = 0; r < n; r++) {
      var row = rows[r];
      rowTime[r] = row[0] === null ? first : data.base + row[0];
      rowLevel[r] = row[1] < 0 ? -1 : levelIndexOf[row[1]];
      rowLane[r] = row[2];
    }
    // Rows left out before any record had a time: the gap is the whole span.
    if (data.table.full && data.table.cutTime === null) { gapStart = -Infinity; gapEnd = Infinity; }
    else if (data.table.full) {
      gapStart = floorTo(data.table.cutTime, data.binWidth);
      gapEnd = floorTo(data.table.lastLeftOut, data.binWidth) + data.binWidth;
    }
    rowKind = new Int32Array(n);
    for (var k = 0; k < n; k++) rowKind[k] = rows[k][6];
    data.kinds.forEach(function (kind) { if (kind.banner) bannerKinds[kind.n] = true; });
    // A little room at both ends, so that the first and last ticks show whole.
    var span = data.hasTime ? Math.max(data.last + 1 - data.first, MIN_VIEW_MS) : 1;
    var room = Math.max(1, Math.round(span * EDGE_ROOM));
    whole.start = data.hasTime ? data.first - room : 0;
    whole.end = data.hasTime ? data.first + span + room : 1;
    view.start = whole.start;
    view.end = whole.end;
  }

  function channelName(c) {
    if (typeof c === 'string') return c;
    return c < 0 ? '' : data.table.channels[c];
  }
  function levelName(r) { return rowLevel[r] < 0 ? '' : levels[rowLevel[r]][1]; }
  function laneLabel(i) {
    var lane = data.lanes[i];
    return lane.shared ? 'further processes' : (lane.group ? lane.group + ': ' : '') + lane.pid +
      (lane.instance > 1 ? ' #' + lane.instance : '');
  }
  function rowChannelText(row) {
    var channel = channelName(row[4]), component = channelName(row[5]);
    return component && component !== channel ? (channel ? channel + ' / ' + component : component) : channel;
  }

  // --- Summary -----------------------------------------------------------

  function cell(tr, text, numeric) {
    var td = el('td', numeric ? 'n' : '', text);
    tr.appendChild(td);
    return td;
  }
  function fillSummary() {
    $('summary-command').textContent = 'Made by: ' + data.command;
    document.title = 'trelm-log: ' + (data.files.length ? data.files[data.files.length - 1].name : 'no log');
    var span = data.hasTime ? formatTime(data.first) + ' to ' + formatTime(data.last) + ' (' +
      formatDuration(data.last - data.first) + ')' : 'no records';
    $('summary-span').textContent = 'Span: ' + span + '; ' + formatCount(data.records) + ' records, ' +
      formatCount(data.otherLines) + ' other lines, ' + data.lanes.length + ' lanes';
    $('span-text').textContent = span;

    var files = $('summary-files').tBodies[0];
    data.files.forEach(function (f) {
      var tr = el('tr');
      cell(tr, f.name); cell(tr, formatCount(f.records), true); cell(tr, formatCount(f.otherLines), true);
      cell(tr, f.first !== undefined ? formatTime(f.first) : ''); cell(tr, f.last !== undefined ? formatTime(f.last) : '');
      files.appendChild(tr);
    });
    var lv = $('summary-levels').tBodies[0];
    levels.forEach(function (level, i) {
      if (!data.byLevel[i]) return;
      var tr = el('tr');
      tr.dataset.level = level[1];
      cell(tr, level[1]); cell(tr, formatCount(data.byLevel[i]), true);
      lv.appendChild(tr);
    });
    var pr = $('summary-processes').tBodies[0];
    var warn = levelIndexOf[40], error = levelIndexOf[50], fatal = levelIndexOf[60];
    data.lanes.forEach(function (lane, i) {
      var tr = el('tr');
      tr.dataset.pid = lane.pid;
      cell(tr, laneLabel(i)); cell(tr, formatCount(lane.records), true);
      cell(tr, formatCount(lane.byLevel[warn]), true);
      cell(tr, formatCount(lane.byLevel[error] + lane.byLevel[fatal]), true);
      cell(tr, formatTime(lane.first)); cell(tr, formatTime(lane.last));
      cell(tr, lane.channels.join(', ') + (lane.moreChannels ? ', ...' : '')).className = 'channels';
      pr.appendChild(tr);
    });
    $('summary-versions').textContent = data.versions.length ? 'DLL versions (from the Build Version banners): ' +
      data.versions.map(function (v) {
        return v.version + ' (' + plural(v.processes.length, 'process', 'processes') + (v.moreProcesses ? ' and more' : '') +
          ': ' + v.processes.join(', ') + (v.moreProcesses ? ', ...' : '') + ')';
      }).join('; ') : 'DLL versions: no Build Version banner read';
    var skipped = $('summary-skipped');
    function item(kind, text) { var li = el('li', '', text); li.dataset.kind = kind; skipped.appendChild(li); }
    data.problems.forEach(function (p) { item('file', p); });
    if (data.moreProblems) item('file', formatCount(data.moreProblems) + ' more such messages');
    if (data.otherLines) {
      item('other', plural(data.otherLines, 'line is not a record', 'lines are not records') +
        ': marked in the log lane and shown in the table' +
        (data.untimedLines ? ' (' + formatCount(data.untimedLines) + ' before the first record, placed at its time)' : ''));
    }
    if (data.droppedLines) {
      item('dropped', plural(data.droppedLines, 'record says that its process', 'records say that their processes') +
        ' dropped ' + plural(data.droppedRecords, 'record', 'records') + ' while the log file was busy');
    }
    if (data.filteredRecords || data.filteredLines) {
      item('filtered', plural(data.filteredRecords, 'record', 'records') + ' and ' +
        plural(data.filteredLines, 'other line', 'other lines') + ' left out by the filters of the command line');
    }
    if (data.table.full) {
      var t = data.table;
      item('bound', 'The table carries ' + formatCount(t.rows) + ' of ' + formatCount(t.rows + t.leftOut) +
        ' rows (its bound: ' + formatCount(t.rowLimit) + ' rows and ' + formatCount(Math.round(t.byteLimit / 1048576)) +
        ' MiB of text): the first ones, ' + (t.severeLeftOut ? 'the first ' + plural(t.severeKept, 'WARN-and-above row', 'WARN-and-above rows') +
        ' after them (' + formatCount(t.severeLeftOut) + ' more are left out)' : 'every WARN-and-above row (' + formatCount(t.severeKept) + ' after them)') +
        ' and the newest ' + plural(t.newestRows, 'row', 'rows') + '. The ' + plural(t.leftOut, 'row', 'rows') +
        ' left out, from ' + formatTime(t.cutTime) + ' to ' + formatTime(t.lastLeftOut) +
        ', are counted in the histogram and timeline only. Click there for the command that shows them.');
    }
    if (data.table.cutMessages) {
      item('cut', plural(data.table.cutMessages, 'message is', 'messages are') + ' cut to ' + formatCount(data.table.messageBytes) +
        ' bytes in the table (trelm-log --raw shows them whole)');
    }
    data.lanes.forEach(function (lane) {
      if (lane.shared) {
        item('lanes', 'Past ' + formatCount(data.lanes.length - 1) + ' processes, the records of ' +
          (data.furtherProcessesAtLeast ? 'at least ' : '') + plural(data.furtherProcesses, 'further process', 'further processes') +
          ' share one lane');
      }
    });
    var again = data.lanes.filter(function (lane) { return lane.instance > 1; }).length;
    if (again) {
      item('instances', plural(again, 'lane is a process', 'lanes are processes') + ' that came under the id of an earlier one ' +
        '(marked #2 and on). A pid is taken as a new process when its id was another process\'s thread id in between ' +
        '(ids are unique among the running processes and threads, so the first had ended) or when its banner names ' +
        'another DLL version; one process right after another under one id, with neither, cannot be told apart');
    }
    if (!skipped.children.length) item('none', 'nothing');
  }

  // --- What happened: the kinds of message ------------------------------

  function kindLevels(kind) {
    var parts = [];
    for (var i = levels.length - 1; i >= 0; i--) if (kind.byLevel[i]) parts.push(levels[i][1]);
    return parts.join(',');
  }
  function fillKinds() {
    var body = $('kinds-table').tBodies[0];
    var inTable = {};
    for (var r = 0; r < rows.length; r++) inTable[rowKind[r]] = (inTable[rowKind[r]] || 0) + 1;
    data.kinds.forEach(function (kind) {
      var tr = el('tr');
      tr.dataset.kind = kind.id;
      var highest = levels[levelIndexOf[kind.highest]] ? levels[levelIndexOf[kind.highest]][1] : '';
      tr.className = 'kind level-' + highest;
      cell(tr, formatCount(kind.count), true);
      cell(tr, kindLevels(kind)).className = 'lvl';
      var message = cell(tr, kind.message);
      message.className = 'msg';
      message.title = kind.message;
      var entry = cell(tr, kind.entry ? kind.entry.slice(kind.entry.indexOf('#')) : '');
      entry.className = 'entry';
      if (kind.entry) entry.title = 'what it means and what to check: ' + kind.entry;
      cell(tr, formatTime(kind.first)); cell(tr, formatTime(kind.last));
      var pids = cell(tr, kind.pids.slice(0, KIND_PIDS_SHOWN).join(', ') +
        (kind.pids.length > KIND_PIDS_SHOWN || kind.morePids ? ' (' + (kind.morePids ? 'more than ' : '') +
          formatCount(kind.pids.length) + ')' : ''));
      pids.className = 'pids';
      pids.title = kind.pids.join(', ') + (kind.morePids ? ', ...' : '');
      cell(tr, kind.id);
      tr.title = 'click: show its ' + formatCount(inTable[kind.n] || 0) + ' rows in the table' +
        (inTable[kind.n] !== kind.count ? ' (of ' + formatCount(kind.count) + '; the rest are past the table: trelm-log --kind ' + kind.id + ')' : '');
      tr.addEventListener('click', function () { showKind(kindFilter === kind.n ? -1 : kind.n); });
      body.appendChild(tr);
    });
    var listed = data.kinds.length;
    $('kinds-note').textContent = formatCount(data.kindCount) + ' kinds of message (records whose messages differ only in ' +
      'numbers, ids, paths, quoted texts and payloads are one kind), WARN and above first' +
      (listed < data.kindCount ? '; the first ' + formatCount(listed) + ' listed' : '') +
      (data.ungroupedRecords ? '; ' + plural(data.ungroupedRecords, 'record', 'records') + ' of further kinds not grouped' : '') +
      '. Click a kind for its records; trelm-log --top and --kind ID show them on the command line.';
    if (!data.kinds.length) $('kinds').hidden = true;
  }
  function showKind(n) {
    kindFilter = n;
    var rowsOf = $('kinds-table').tBodies[0].rows;
    var chosen = null;
    data.kinds.forEach(function (kind, i) {
      rowsOf[i].classList.toggle('selected', kind.n === n);
      if (kind.n === n) chosen = kind;
    });
    $('kind-chip').hidden = n < 0;
    if (chosen) $('kind-chip-text').textContent = 'kind ' + chosen.id + ': ' + chosen.message;
    refilter();
    if (n >= 0) $('records').scrollIntoView({ block: 'start' });
  }

  // A command for the records of a span, writing a page of its own: the
  // page's command (quoted for its shell by trelm-log) naming another file,
  // with --since and --until added. The added values are digits, slashes,
  // colons and a space: quoted alike by both shells.
  function spanCommand(from, to) {
    var quote = data.shell === 'cmd' ? function (v) { return '"' + v + '"'; } : function (v) { return "'" + v + "'"; };
    var stamp = formatSecond(from).replace(/[\/: ]/g, '-');
    return data.spanCommand[0] + (data.spanCommand[1] ? stamp + data.spanCommand[1] : '') + ' --since ' + quote(formatSecond(from)) +
      ' --until ' + quote(formatSecond(to));
  }

  // --- Controls ----------------------------------------------------------

  function makeControls() {
    var toggles = $('level-toggles');
    levels.forEach(function (level, i) {
      if (!data.byLevel[i]) return;
      var label = el('label');
      var box = el('input');
      box.type = 'checkbox';
      box.checked = true;
      box.dataset.level = level[1];
      box.addEventListener('change', function () { levelOn[i] = box.checked; refilter(); });
      var swatch = el('span', 'swatch');
      swatch.style.background = LEVEL_COLOURS[level[1]];
      label.appendChild(box); label.appendChild(swatch);
      label.appendChild(document.createTextNode(level[1] + ' (' + formatCount(data.byLevel[i]) + ')'));
      toggles.appendChild(label);
    });
    $('other-toggle').addEventListener('change', function () { otherOn = $('other-toggle').checked; refilter(); });
    if (!data.otherLines) $('other-toggle-label').hidden = true;
    var timer = 0;
    $('text-filter').addEventListener('input', function () {
      clearTimeout(timer);
      timer = setTimeout(function () { textFilter = $('text-filter').value.toLowerCase(); refilter(); }, FILTER_DELAY_MS);
    });
    var excludeTimer = 0;
    $('exclude-filter').addEventListener('input', function () {
      clearTimeout(excludeTimer);
      excludeTimer = setTimeout(function () { excludeText = $('exclude-filter').value.toLowerCase(); refilter(); }, FILTER_DELAY_MS);
    });
    $('banner-toggle').addEventListener('change', function () { bannersOn = $('banner-toggle').checked; refilter(); });
    if (!Object.keys(bannerKinds).length) $('banner-toggle-label').hidden = true;
    $('kind-clear').addEventListener('click', function () { showKind(-1); });
    $('lanes-all').addEventListener('click', function () { setAllLanes(true); });
    $('lanes-none').addEventListener('click', function () { setAllLanes(false); });
    $('zoom-out').addEventListener('click', function () {
      var mid = (view.start + view.end) / 2, half = view.end - view.start;
      setView(mid - half, mid + half);
    });
    $('zoom-reset').addEventListener('click', function () { setView(whole.start, whole.end); });

    var lanes = $('lanes');
    var logLane = el('div', 'lane log-lane', 'the log: files, drops, other lines');
    lanes.appendChild(logLane);
    data.lanes.forEach(function (lane, i) {
      var div = el('div', 'lane');
      div.dataset.pid = lane.pid;
      div.dataset.instance = String(lane.instance);
      div.title = laneLabel(i) + ': ' + lane.channels.join(', ') + (lane.moreChannels ? ', ...' : '') + ' (' +
        formatCount(lane.records) + ' records)';
      var box = el('input');
      box.type = 'checkbox';
      box.checked = true;
      box.addEventListener('change', function () { laneOn[i] = box.checked; div.classList.toggle('off', !box.checked); refilter(); });
      div.appendChild(box);
      div.appendChild(el('span', 'pid', laneLabel(i)));
      div.appendChild(el('span', 'channels', lane.channels.join(', ') + (lane.moreChannels ? ', ...' : '')));
      lanes.appendChild(div);
    });
  }

  function setAllLanes(on) {
    var boxes = $('lanes').querySelectorAll('.lane input');
    for (var i = 0; i < boxes.length; i++) {
      boxes[i].checked = on;
      boxes[i].parentNode.classList.toggle('off', !on);
      laneOn[i] = on;
    }
    refilter();
  }

  // --- Filtering ---------------------------------------------------------

  function passesText(r) {
    if (!textFilter) return true;
    return rowText(r).indexOf(textFilter) >= 0;
  }
  // Level, process and text: what the timeline's ticks and the table share.
  function rowText(r) {
    if (!searchText) searchText = new Array(rows.length);
    var s = searchText[r];
    if (s === undefined) {
      var row = rows[r];
      s = (row[7] + '\n' + rowChannelText(row) + '\n' + (row[2] >= 0 ? data.lanes[row[2]].pid : '') + '\n' + row[3]).toLowerCase();
      searchText[r] = s;
    }
    return s;
  }
  function passes(r) {
    if (rowLevel[r] < 0) { if (!otherOn || kindFilter >= 0) return false; }
    else if (!levelOn[rowLevel[r]] || !laneOn[rowLane[r]]) return false;
    if (kindFilter >= 0 && rowKind[r] !== kindFilter) return false;
    if (!bannersOn && bannerKinds[rowKind[r]]) return false;
    if (excludeText && rowText(r).indexOf(excludeText) >= 0) return false;
    return passesText(r);
  }

  function refilter() {
    shownRows = [];
    for (var r = 0; r < rows.length; r++) {
      if (rowTime[r] >= view.start && rowTime[r] < view.end && passes(r)) shownRows.push(r);
    }
    drawCharts();
    renderTable(true);
  }

  function setView(start, end) {
    start = Math.max(start, whole.start);
    end = Math.min(end, whole.end);
    if (end - start < MIN_VIEW_MS) { var mid = (start + end) / 2; start = mid - MIN_VIEW_MS / 2; end = mid + MIN_VIEW_MS / 2; }
    view.start = start;
    view.end = end;
    refilter();
  }

  // --- Charts ------------------------------------------------------------

  function prepareCanvas(canvas, height) {
    var ratio = window.devicePixelRatio || 1;
    var width = canvas.clientWidth || 600;
    canvas.style.height = height + 'px';
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    var g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, width, height);
    return { g: g, width: width, height: height };
  }
  function xOf(t, width) { return (t - view.start) / (view.end - view.start) * width; }
  function tOf(x, width) { return view.start + x / width * (view.end - view.start); }

  // Counts per bin of the visible span, from the rows where the table has
  // them all, else from the bins of every record.
  function histogramBins(width) {
    var maxBars = Math.max(1, Math.floor(width / MIN_BAR_PIXELS));
    var fromRows = !(view.start < gapEnd && view.end > gapStart);
    var w = widthFor(view.end - view.start, maxBars);
    if (!fromRows) w = Math.max(w, data.binWidth);
    if (!fromRows && w % data.binWidth !== 0) w = Math.ceil(w / data.binWidth) * data.binWidth;
    var bins = {};
    function add(t, level, count) {
      var b = floorTo(t, w);
      var counts = bins[b];
      if (!counts) { counts = bins[b] = new Array(levels.length).fill(0); }
      counts[level] += count;
    }
    if (fromRows) {
      // Records only: lines that are not records are marks on the timeline.
      for (var k = 0; k < shownRows.length; k++) {
        var r = shownRows[k];
        if (rowLevel[r] >= 0) add(rowTime[r], rowLevel[r], 1);
      }
    } else {
      data.lanes.forEach(function (lane, i) {
        if (!laneOn[i]) return;
        lane.bins.forEach(function (bin) {
          var t = bin[0] * data.binWidth;
          if (t + data.binWidth <= view.start || t >= view.end) return;
          for (var level = 0; level < levels.length; level++) if (bin[level + 1] && levelOn[level]) add(t, level, bin[level + 1]);
        });
      });
    }
    return { width: w, bins: bins, fromRows: fromRows };
  }

  // Labels at round times; a span that crosses midnight names the day at
  // the first label and wherever the day changes.
  function drawAxis(g, width, y, canvas) {
    var step = widthFor(view.end - view.start, Math.max(2, Math.floor(width / 130)));
    var days = Math.floor(view.start / 86400000) !== Math.floor((view.end - 1) / 86400000);
    g.fillStyle = '#4a5663';
    g.strokeStyle = '#d5d9df';
    g.font = '11px sans-serif';
    g.textBaseline = 'top';
    var labels = [], lastDay = null;
    for (var t = Math.ceil(view.start / step) * step; t < view.end; t += step) {
      var x = xOf(t, width);
      g.beginPath(); g.moveTo(x + 0.5, y); g.lineTo(x + 0.5, y + 4); g.stroke();
      var full = formatTime(t);
      var text = step >= 86400000 ? full.slice(0, 8) : step >= 60000 ? full.slice(9, 14) : step >= 1000 ? full.slice(9, 17) : full.slice(9);
      var day = full.slice(0, 8);
      if (days && step < 86400000 && day !== lastDay) text = full.slice(0, 5) + ' ' + text;
      lastDay = day;
      if (x + 2 + g.measureText(text).width <= width) { g.fillText(text, x + 2, y + 4); labels.push(text); }
    }
    if (canvas) canvas.dataset.axis = JSON.stringify(labels);
  }

  // Least severe first: what is drawn later stays on top.
  function levelsBySeverity() {
    return levels.map(function (_, i) { return i; }).sort(function (p, q) { return levels[p][0] - levels[q][0]; });
  }

  function drawHistogram() {
    var levelOrder = levelsBySeverity();
    var canvas = $('histogram');
    var c = prepareCanvas(canvas, 120);
    var g = c.g, plot = c.height - AXIS_HEIGHT;
    var h = histogramBins(c.width);
    var max = 0, keys = Object.keys(h.bins);
    keys.forEach(function (k) { var s = h.bins[k].reduce(function (a, b) { return a + b; }, 0); if (s > max) max = s; });
    $('histogram-max').textContent = max ? formatCount(max) + ' per ' + formatDuration(h.width) : '';
    var total = 0;
    keys.forEach(function (k) {
      var t = Number(k), counts = h.bins[k];
      var x0 = xOf(t, c.width), x1 = xOf(t + h.width, c.width);
      var y = plot;
      // Most severe on top: drawn last, above the rest.
      levelOrder.forEach(function (level) {
        var n = counts[level];
        if (!n) return;
        total += n;
        var bar = n / max * (plot - 4);
        g.fillStyle = LEVEL_COLOURS[levels[level][1]];
        g.fillRect(x0, y - bar, Math.max(1, x1 - x0 - 1), bar);
        y -= bar;
      });
    });
    drawAxis(g, c.width, plot, canvas);
    canvas.dataset.total = String(total);
    canvas.dataset.binWidth = String(h.width);
    canvas.dataset.fromRows = String(h.fromRows);
  }

  function levelTickHeight(levelIndex) {
    var value = levels[levelIndex][0];
    return value >= 50 ? 1 : value >= 40 ? 0.8 : 0.55;
  }

  function drawTimeline() {
    var canvas = $('timeline');
    var laneCount = data.lanes.length + 1;
    var c = prepareCanvas(canvas, laneCount * ROW_HEIGHT + AXIS_HEIGHT);
    var g = c.g, width = c.width;
    var counts = { ticks: 0, binned: 0, otherMarks: 0, droppedMarks: 0, boundaries: 0, lanesShown: 0 };
    var laneTop = function (lane) { return (lane + 1) * ROW_HEIGHT; };

    // Lanes: a band each, and the span in which the process wrote.
    for (var i = 0; i < data.lanes.length; i++) {
      var top = laneTop(i);
      g.fillStyle = i % 2 ? '#fafbfc' : '#ffffff';
      g.fillRect(0, top, width, ROW_HEIGHT);
      if (!laneOn[i]) continue;
      counts.lanesShown++;
      var lane = data.lanes[i];
      var a = Math.max(0, xOf(lane.first, width)), b = Math.min(width, xOf(lane.last, width));
      if (b >= a) { g.fillStyle = '#e4e7eb'; g.fillRect(a, top + ROW_HEIGHT / 2 - 1, Math.max(1, b - a), 2); }
    }
    g.fillStyle = '#f3f0f7';
    g.fillRect(0, 0, width, ROW_HEIGHT);

    // Where records are dense, each pixel column of a lane shows its
    // records as one bar: ERROR/FATAL on top, then WARN, each at least a
    // sliver whenever there is one, then the rest; taller where busier.
    // Past the table's cover the columns come from the bins of every record.
    var columns = new Columns(width);
    var binStartVisible = Math.max(view.start, gapStart), binEndVisible = Math.min(view.end, gapEnd);
    if (binStartVisible < binEndVisible) {
      data.lanes.forEach(function (lane, i) {
        if (!laneOn[i]) return;
        lane.bins.forEach(function (bin) {
          var t = bin[0] * data.binWidth;
          if (!inGap(t) || t + data.binWidth <= view.start || t >= view.end) return;
          var x0 = xOf(t, width), x1 = xOf(t + data.binWidth, width);
          for (var level = 0; level < levels.length; level++) {
            if (bin[level + 1] && levelOn[level]) { columns.add(i, x0, x1, level, bin[level + 1]); counts.binned += bin[level + 1]; }
          }
        });
      });
      data.events.forEach(function (e) {
        var t = e[0] * data.binWidth;
        if (!inGap(t) || t + data.binWidth <= view.start || t >= view.end) return;
        var x = xOf(t, width);
        if (e[1] && otherOn) { g.fillStyle = OTHER_COLOUR; g.globalAlpha = 0.5; g.fillRect(x, 3, Math.max(2, xOf(t + data.binWidth, width) - x), 5); g.globalAlpha = 1; counts.otherMarks += e[1]; }
        if (e[2]) { drawDropped(g, x, 0); counts.droppedMarks += e[2]; }
      });
    }

    // Single records, least severe first so that WARN and ERROR stay on top;
    // in columns where there are more than a few a pixel.
    var byLevel = levels.map(function () { return []; });
    var inCover = 0;
    for (var k = 0; k < shownRows.length; k++) {
      var r = shownRows[k];
      if (inGap(rowTime[r])) continue;
      if (rowLevel[r] < 0) {
        var xo = xOf(rowTime[r], width);
        g.fillStyle = OTHER_COLOUR;
        g.fillRect(xo - 1, 3, 3, 6);
        counts.otherMarks++;
        continue;
      }
      inCover++;
      byLevel[rowLevel[r]].push(r);
    }
    var coverWidth = Math.max(1, width - Math.max(0, xOf(binEndVisible, width) - xOf(binStartVisible, width)));
    var dense = inCover / coverWidth > DENSE_PER_PIXEL;
    levelsBySeverity().forEach(function (level) {
      var list = byLevel[level];
      if (!list.length) return;
      var height = ROW_HEIGHT * levelTickHeight(level) - 2;
      var w = levels[level][0] >= 40 ? 3 : 2;
      g.fillStyle = LEVEL_COLOURS[levels[level][1]];
      for (var j = 0; j < list.length; j++) {
        var rr = list[j];
        var x = Math.floor(xOf(rowTime[rr], width));
        counts.ticks++;
        if (dense) columns.add(rowLane[rr], x, x, level, 1);
        else g.fillRect(x - Math.floor(w / 2), laneTop(rowLane[rr]) + (ROW_HEIGHT - height) / 2, w, height);
        var extra = rows[rr][8];
        if (extra && extra.dropped !== undefined) {
          drawDropped(g, x, 0);
          drawDropped(g, x, laneTop(rowLane[rr]));
          counts.droppedMarks++;
        }
      }
    });
    columns.draw(g, laneTop, textFilter ? 0.3 : 1);
    if (binStartVisible < binEndVisible) {
      g.fillStyle = 'rgba(195, 201, 208, 0.25)';
      g.fillRect(xOf(binStartVisible, width), 0, xOf(binEndVisible, width) - xOf(binStartVisible, width), ROW_HEIGHT);
    }

    // Boundaries between files: where the next file's records begin.
    g.strokeStyle = BOUNDARY_COLOUR;
    g.setLineDash([4, 3]);
    g.font = '11px sans-serif';
    g.textBaseline = 'top';
    var labelEnd = -Infinity;
    for (var f = 1; f < data.files.length; f++) {
      var file = data.files[f];
      if (file.first === undefined || file.first < view.start || file.first >= view.end) continue;
      var bx = Math.floor(xOf(file.first, width)) + 0.5;
      g.beginPath(); g.moveTo(bx, 0); g.lineTo(bx, laneCount * ROW_HEIGHT); g.stroke();
      g.fillStyle = BOUNDARY_COLOUR;
      // A name that would run into the one before it is left to the summary.
      if (bx + 3 > labelEnd) { g.fillText(file.name, bx + 3, 10); labelEnd = bx + 3 + g.measureText(file.name).width + 6; }
      counts.boundaries++;
    }
    g.setLineDash([]);
    if (selected >= 0 && rowTime[selected] >= view.start && rowTime[selected] < view.end) {
      var sx = xOf(rowTime[selected], width);
      g.strokeStyle = '#111';
      g.strokeRect(sx - 3, (rowLane[selected] >= 0 ? laneTop(rowLane[selected]) : 0) + 1, 7, ROW_HEIGHT - 2);
    }
    drawAxis(g, width, laneCount * ROW_HEIGHT, canvas);

    canvas.dataset.drawn = JSON.stringify(counts);
    canvas.dataset.viewStart = String(view.start);
    canvas.dataset.viewEnd = String(view.end);
  }

  // Counts by lane, pixel column and level, for the dense parts of the timeline.
  function Columns(width) {
    this.width = Math.max(1, Math.ceil(width));
    this.lanes = {};
  }
  Columns.prototype.add = function (lane, x0, x1, level, count) {
    var a = Math.max(0, Math.floor(x0)), b = Math.min(this.width - 1, Math.max(a, Math.ceil(x1) - 1));
    if (a > this.width - 1 || x1 < 0) return;
    var cells = this.lanes[lane];
    if (!cells) cells = this.lanes[lane] = new Float64Array(this.width * levels.length);
    var share = count / (b - a + 1);
    for (var x = a; x <= b; x++) cells[x * levels.length + level] += share;
  };
  Columns.prototype.draw = function (g, laneTop, alpha) {
    var L = levels.length, self = this, most = 0;
    Object.keys(this.lanes).forEach(function (lane) {
      var cells = self.lanes[lane];
      for (var x = 0; x < self.width; x++) {
        var total = 0;
        for (var l = 0; l < L; l++) total += cells[x * L + l];
        if (total > most) most = total;
      }
    });
    g.globalAlpha = alpha;
    Object.keys(this.lanes).forEach(function (lane) {
      var cells = self.lanes[lane], top = laneTop(Number(lane));
      for (var x = 0; x < self.width; x++) {
        var total = 0, severe = 0, warn = 0, restLevel = -1, restMost = 0;
        for (var l = 0; l < L; l++) {
          var n = cells[x * L + l];
          if (!n) continue;
          total += n;
          if (levels[l][0] >= 50) severe += n;
          else if (levels[l][0] >= 40) warn += n;
          else if (n > restMost) { restMost = n; restLevel = l; }
        }
        if (!total) continue;
        var h = (ROW_HEIGHT - 4) * (0.35 + 0.65 * Math.log(1 + total) / Math.log(1 + most));
        var y = top + (ROW_HEIGHT - h) / 2;
        var hs = severe ? Math.max(2, h * severe / total) : 0;
        var hw = warn ? Math.min(h - hs, Math.max(2, h * warn / total)) : 0;
        if (hs) { g.fillStyle = LEVEL_COLOURS.ERROR; g.fillRect(x, y, 1, hs); }
        if (hw) { g.fillStyle = LEVEL_COLOURS.WARN; g.fillRect(x, y + hs, 1, hw); }
        if (restLevel >= 0 && h - hs - hw > 0) { g.fillStyle = LEVEL_COLOURS[levels[restLevel][1]]; g.fillRect(x, y + hs + hw, 1, h - hs - hw); }
      }
    });
    g.globalAlpha = 1;
  };

  function drawDropped(g, x, top) {
    g.fillStyle = DROPPED_COLOUR;
    g.beginPath();
    g.moveTo(x - 5, top + 2); g.lineTo(x + 5, top + 2); g.lineTo(x, top + 11);
    g.closePath();
    g.fill();
  }

  function drawCharts() {
    drawHistogram();
    drawTimeline();
    $('view-text').textContent = 'Showing ' + formatTime(view.start) + ' to ' + formatTime(view.end) +
      ' (' + formatDuration(Math.round(view.end - view.start)) + ')';
    var notes = [];
    if (view.start < gapEnd && view.end > gapStart) {
      notes.push('From ' + formatTime(gapStart) + ' to ' + formatTime(gapEnd) + ', where the table carries only its ' +
        'WARN-and-above rows, records are drawn as bins of ' + formatDuration(data.binWidth) +
        (textFilter || excludeText || kindFilter >= 0 || !bannersOn ? '; the table\'s filters apply only to the table\'s records' : ''));
    }
    $('chart-note').textContent = notes.join('. ');
  }

  // A line through the histogram and the timeline at the pointer, with its
  // time: which processes were alive then is read straight down.
  function showCursor(canvas, x) {
    var section = $('charts').getBoundingClientRect();
    var rect = canvas.getBoundingClientRect();
    var top = $('histogram').getBoundingClientRect().top;
    var scroll = $('timeline-scroll').getBoundingClientRect();
    var cursor = $('cursor');
    cursor.style.left = (rect.left - section.left + x) + 'px';
    cursor.style.top = (top - section.top) + 'px';
    cursor.style.height = (scroll.bottom - top) + 'px';
    var label = $('cursor-time');
    label.textContent = formatTime(Math.round(tOf(x, canvas.clientWidth)));
    cursor.hidden = false;
    // The label stays within the charts: on the line's left near the right edge.
    var room = section.right - (rect.left + x);
    label.style.left = room < label.offsetWidth + 12 ? (-label.offsetWidth - 4) + 'px' : '4px';
  }

  // Drag to zoom (histogram and timeline alike); a click on the timeline selects a record.
  function attachPointer(canvas, onClick, onHover) {
    var startX = null, overlay = null;
    canvas.addEventListener('mousedown', function (e) {
      startX = e.offsetX;
      e.preventDefault();
    });
    canvas.addEventListener('mousemove', function (e) {
      showCursor(canvas, e.offsetX);
      if (startX === null) {
        if (onHover) onHover(e.offsetX, e.offsetY, canvas.clientWidth);
        return;
      }
      var g = canvas.getContext('2d');
      if (!overlay) overlay = g.getImageData(0, 0, canvas.width, canvas.height);
      g.putImageData(overlay, 0, 0);
      g.fillStyle = 'rgba(59, 130, 196, 0.2)';
      g.fillRect(Math.min(startX, e.offsetX), 0, Math.abs(e.offsetX - startX), canvas.clientHeight);
    });
    window.addEventListener('mouseup', function (e) {
      if (startX === null) return;
      var rect = canvas.getBoundingClientRect();
      var endX = e.clientX - rect.left;
      var width = canvas.clientWidth;
      var from = startX;
      startX = null;
      overlay = null;
      if (Math.abs(endX - from) <= CLICK_SLOP) {
        drawCharts();
        if (onClick) onClick(from, e.clientY - rect.top, width);
        return;
      }
      var a = tOf(Math.max(0, Math.min(from, endX)), width), b = tOf(Math.min(width, Math.max(from, endX)), width);
      setView(a, b);
    });
    canvas.addEventListener('mouseleave', function () { $('cursor').hidden = true; });
    canvas.addEventListener('dblclick', function () { setView(whole.start, whole.end); });
  }

  // The shown record nearest to x in a lane, within a few pixels, or -1;
  // the more severe one where two are as near.
  function nearestRow(laneIndex, x, width) {
    var best = -1, bestDistance = TICK_HIT + 1;
    for (var k = 0; k < shownRows.length; k++) {
      var r = shownRows[k];
      if (rowLane[r] !== laneIndex || inGap(rowTime[r])) continue;
      var d = Math.abs(xOf(rowTime[r], width) - x);
      if (d < bestDistance || (d === bestDistance && best >= 0 && rowLevel[r] > rowLevel[best])) { best = r; bestDistance = d; }
    }
    return best;
  }

  // What lies under the pointer, as the canvas's tooltip (plain text).
  function hoverTimeline(x, y, width) {
    var laneIndex = Math.floor(y / ROW_HEIGHT) - 1;
    var t = tOf(x, width), text = '';
    if (laneIndex >= 0 && laneIndex < data.lanes.length) {
      if (inGap(t)) {
        var bin = floorTo(t, data.binWidth) / data.binWidth;
        data.lanes[laneIndex].bins.forEach(function (b) {
          if (b[0] !== bin) return;
          var parts = [];
          for (var level = 0; level < levels.length; level++) if (b[level + 1]) parts.push(formatCount(b[level + 1]) + ' ' + levels[level][1]);
          text = formatTime(bin * data.binWidth) + ' + ' + formatDuration(data.binWidth) + ', ' + laneLabel(laneIndex) + ': ' + parts.join(', ');
        });
      } else {
        var r = nearestRow(laneIndex, x, width);
        if (r >= 0) text = formatTime(rowTime[r]) + ' ' + levelName(r) + ' ' + laneLabel(laneIndex) + ': ' + rows[r][7].slice(0, 200);
      }
    }
    $('timeline').title = text;
  }

  function clickTimeline(x, y, width) {
    var laneIndex = Math.floor(y / ROW_HEIGHT) - 1;
    var t = tOf(x, width);
    if (inGap(t)) {
      var bin = floorTo(t, data.binWidth);
      $('chart-note').textContent = 'The records here are past the table. To see them in one: ' +
        spanCommand(bin, bin + data.binWidth);
      return;
    }
    var best = nearestRow(laneIndex, x, width);
    if (best >= 0) select(best, true);
  }

  // --- Table -------------------------------------------------------------

  function renderTable(reset) {
    var scroll = $('table-scroll');
    $('table-spacer').style.height = (shownRows.length * ROW_HEIGHT) + 'px';
    if (reset) {
      var status = formatCount(shownRows.length) + ' of ' + formatCount(rows.length) + ' rows shown';
      if (view.start > whole.start || view.end < whole.end) status += ' (in the zoomed span)';
      if (data.table.full) {
        status += '; the table carries ' + formatCount(data.table.rows) + ' of ' +
          formatCount(data.table.rows + data.table.leftOut) + ' rows read: the first, the WARN-and-above and the newest ' +
          formatCount(data.table.newestRows) + '; from ' + formatTime(data.table.cutTime) + ' to ' +
          formatTime(data.table.lastLeftOut) + ' only WARN and above, see the summary';
      }
      if (kindFilter >= 0) status += '; one kind of message';
      $('table-status').textContent = status;
    }
    var first = Math.max(0, Math.floor(scroll.scrollTop / ROW_HEIGHT) - TABLE_OVERSCAN);
    var last = Math.min(shownRows.length, Math.ceil((scroll.scrollTop + scroll.clientHeight) / ROW_HEIGHT) + TABLE_OVERSCAN);
    var box = $('table-rows');
    box.style.top = (first * ROW_HEIGHT) + 'px';
    box.textContent = '';
    var fragment = document.createDocumentFragment();
    for (var k = first; k < last; k++) fragment.appendChild(rowElement(shownRows[k]));
    box.appendChild(fragment);
  }

  function rowElement(r) {
    var row = rows[r];
    var level = levelName(r);
    var div = el('div', 'row grid-row' + (level ? ' level-' + level : ' other') + (r === selected ? ' selected' : ''));
    div.dataset.row = String(r);
    div.appendChild(el('span', 'time', formatTime(rowTime[r])));
    div.appendChild(el('span', 'lvl', level || 'line'));
    div.appendChild(el('span', 'pid', row[2] >= 0 ? data.lanes[row[2]].pid : ''));
    div.appendChild(el('span', 'tid', row[3]));
    div.appendChild(el('span', 'chan', rowChannelText(row)));
    var msg = el('span', 'msg', row[7]);
    if (row[8] && row[8].cut) msg.appendChild(el('span', 'cut', ' [' + formatCount(row[8].cut) + ' more bytes]'));
    div.appendChild(msg);
    return div;
  }

  function select(r, scrollTo) {
    selected = r;
    var position = shownRows.indexOf(r);
    var scroll = $('table-scroll');
    if (scrollTo && position >= 0) {
      var top = position * ROW_HEIGHT;
      if (top < scroll.scrollTop || top + ROW_HEIGHT > scroll.scrollTop + scroll.clientHeight) {
        scroll.scrollTop = Math.max(0, top - scroll.clientHeight / 2);
      }
    }
    renderTable(false);
    drawTimeline();
    showDetail(r);
  }

  function showDetail(r) {
    var row = rows[r], extra = row[8] || {};
    var detail = $('detail');
    var lines = [
      'time       ' + formatTime(rowTime[r]),
      'level      ' + (levelName(r) || '(a line that is not a record)')
    ];
    if (row[2] >= 0) {
      lines.push('pid        ' + data.lanes[row[2]].pid, 'tid        ' + row[3],
        'tag        ' + (extra.tag !== undefined ? extra.tag : 'QEL'),
        'channel    ' + channelName(row[4]), 'component  ' + channelName(row[5]));
      if (extra.text5 || extra.text6) lines.push('text5      ' + extra.text5, 'text6      ' + extra.text6);
    }
    if (extra.dropped !== undefined) lines.push('dropped    ' + formatCount(extra.dropped) + ' records');
    lines.push('message    ' + row[7] + (extra.cut ? ' [' + formatCount(extra.cut) + ' more bytes]' : ''));
    detail.textContent = lines.join('\n');
    detail.hidden = false;
    // Whole on screen, whatever the window's height.
    detail.scrollIntoView({ block: 'nearest' });
  }

  function start() {
    try {
      load();
    } catch (e) {
      $('page-error').hidden = false;
      $('page-error').textContent = 'This page is damaged: ' + e.message;
      return;
    }
    fillKinds();
    fillSummary();
    makeControls();
    attachPointer($('histogram'), null);
    attachPointer($('timeline'), clickTimeline, hoverTimeline);
    $('table-scroll').addEventListener('scroll', function () { renderTable(false); });
    $('table-rows').addEventListener('click', function (e) {
      var target = e.target;
      while (target && target.dataset && target.dataset.row === undefined) target = target.parentNode;
      if (target && target.dataset && target.dataset.row !== undefined) select(Number(target.dataset.row), false);
    });
    window.addEventListener('resize', drawCharts);
    refilter();
    document.body.dataset.ready = 'true';
  }

  start();
})();
