// The page of brenk-web: every step asks the server, which runs the project's programs in this
// page's session; the page only shows what they said.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  let session = null;
  let busy = Promise.resolve();

  // Runs one request after another: the server takes one run of a session at a time.
  function queue(work) {
    const next = busy.then(work, work);
    busy = next.catch(() => {});
    return next;
  }

  async function call(path, options = {}) {
    const response = await fetch(path, { credentials: "same-origin", ...options });
    let body = {};
    try {
      body = await response.json();
    } catch {
      body = {};
    }
    if (!response.ok) throw new Error(body.error || `the server answered ${response.status}`);
    return body;
  }

  function form(fields) {
    return {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(fields).toString(),
    };
  }

  const api = (action) => `/api/sessions/${session}/${action}`;

  function say(id, text, kind = "") {
    const el = $(id);
    el.textContent = text;
    el.className = kind;
  }

  // Column letters as a spreadsheet names them: 1 A, 27 AA.
  function letters(n) {
    let s = "";
    while (n > 0) {
      const r = (n - 1) % 26;
      s = String.fromCharCode(65 + r) + s;
      n = Math.floor((n - 1) / 26);
    }
    return s;
  }

  // ---- 1. The file -------------------------------------------------------------------------

  const fixControls = ["transliterate", "truncate", "ignore-extra-columns"];

  function showImport(result) {
    const problems = result.problems || [];
    const errors = problems.filter((p) => p.severity === "error").length;
    say("import-status", result.closing || (result.written ? `SCORES.DAT written from ${result.file}` : `${result.file}: not read`),
        result.written ? (problems.length ? "warn" : "ok") : "bad");
    $("choices").disabled = result.kind !== "csv";
    const c = result.choices || {};
    $("encoding").value = c.encoding || "";
    for (const name of fixControls) $(name).checked = !!c[name];
    for (const name of ["encoding", ...fixControls]) $(`${name}-suggested`).textContent = "";

    // The problems, each a button that takes the focus to its cell.
    const list = $("problems");
    list.replaceChildren();
    problems.forEach((p, i) => {
      const li = document.createElement("li");
      li.className = p.severity;
      li.id = `problem-${i}`;
      const where = p.row === 0 ? "The file" : p.column === 0 ? `Row ${p.row}` : `Row ${p.row}, column ${letters(p.column)}`;
      const text = `${where}: ${p.severity === "warning" ? "warning: " : ""}${p.message}`;
      if (p.row > 0) {
        const go = document.createElement("button");
        go.type = "button";
        go.className = "link";
        go.textContent = text;
        go.addEventListener("click", () => {
          const cell = document.querySelector(`[data-row="${p.row}"][data-column="${Math.max(p.column, 1)}"]`);
          if (cell) cell.focus();
        });
        li.append(go);
      } else {
        li.textContent = text;
      }
      for (const fix of p.fixes || []) {
        const mark = $(`${fix.option}-suggested`);
        if (mark && !mark.textContent) mark.textContent = `suggested by ${where.replace(/^[RT]/, (c) => c.toLowerCase())}`;
        if (fix.option === "encoding" && fix.value && !$("encoding").value) {
          // A character set the hint names that the list lacks joins it.
          let option = [...$("encoding").options].find((o) => o.value === fix.value.toLowerCase());
          if (!option) {
            option = new Option(fix.value, fix.value.toLowerCase());
            $("encoding").append(option);
          }
          if (option) mark.textContent = `the file looks like ${option.textContent}: choose it above`;
        }
      }
      list.append(li);
    });
    $("problems-box").hidden = problems.length === 0;

    const notes = $("notes");
    notes.replaceChildren();
    for (const n of [...(result.notes || []), ...(result.shownAs ? [`The rows are shown as ${result.shownAs} would read them.`] : [])]) {
      const li = document.createElement("li");
      li.textContent = n;
      notes.append(li);
    }

    // The table: the file's rows, numbered as a spreadsheet numbers them, cells marked.
    const rows = result.rows || [];
    const width = Math.max(0, ...rows.map((r) => r.length));
    const thead = $("data").tHead;
    const tbody = $("data").tBodies[0];
    thead.replaceChildren();
    tbody.replaceChildren();
    const head = document.createElement("tr");
    const corner = document.createElement("th");
    corner.scope = "col";
    corner.textContent = "Row";
    head.append(corner);
    for (let c = 1; c <= width; c++) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = letters(c);
      head.append(th);
    }
    thead.append(head);
    const at = new Map();
    problems.forEach((p, i) => {
      const key = `${p.row}:${Math.max(p.column, 1)}`;
      if (!at.has(key)) at.set(key, []);
      at.get(key).push({ p, i });
    });
    rows.forEach((cells, r) => {
      const tr = document.createElement("tr");
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = String(r + 1);
      tr.append(th);
      for (let c = 1; c <= width; c++) {
        const td = document.createElement("td");
        td.textContent = cells[c - 1] ?? "";
        td.dataset.row = String(r + 1);
        td.dataset.column = String(c);
        const here = at.get(`${r + 1}:${c}`);
        if (here) {
          td.className = here.some((h) => h.p.severity === "error") ? "error" : "warning";
          td.tabIndex = 0;
          td.title = here.map((h) => h.p.message).join("\n");
          td.setAttribute("aria-describedby", here.map((h) => `problem-${h.i}`).join(" "));
        }
        tr.append(td);
      }
      tbody.append(tr);
    });
    $("table-caption").textContent = rows.length < (result.rowsTotal || 0)
      ? `The first ${rows.length} of the file's ${result.rowsTotal} rows` : `The file's ${rows.length} rows`;
    $("table-wrap").hidden = rows.length === 0;

    const ready = !!result.written;
    $("make-report").disabled = !ready;
    $("print").disabled = !ready || $("queue").options.length === 0;
    $("make-summary").disabled = !ready;
    $("download-pdf").hidden = true;
    $("preview").replaceChildren();
    $("summary").hidden = true;
    say("report-status", ready ? "" : "The report needs a file that is read without an error.");
    say("summary-status", "");
    if ($("queue").options.length > 0) say("print-status", "");
    if (ready) makeReport();
  }

  function upload(file) {
    if (!file) return;
    say("import-status", `Reading ${file.name}…`);
    return queue(async () => {
      try {
        showImport(await call(`${api("upload")}?name=${encodeURIComponent(file.name)}`, { method: "POST", body: file }));
      } catch (e) {
        say("import-status", e.message, "bad");
      }
    });
  }

  function reimport() {
    const fields = { encoding: $("encoding").value };
    for (const name of fixControls) fields[name] = $(name).checked ? "1" : "0";
    say("import-status", "Reading the file again…");
    return queue(async () => {
      try {
        showImport(await call(api("import"), form(fields)));
      } catch (e) {
        say("import-status", e.message, "bad");
      }
    });
  }

  // ---- 2. The report -----------------------------------------------------------------------

  function makeReport() {
    say("report-status", "Making the report…");
    return queue(async () => {
      try {
        const r = await call(api("report"), form({ paper: $("paper").value, label: $("label").value }));
        const stamp = Date.now();
        const preview = $("preview");
        preview.replaceChildren();
        for (let n = 1; n <= r.previews; n++) {
          const figure = document.createElement("figure");
          const img = document.createElement("img");
          img.src = `${api("page")}?n=${n}&v=${stamp}`;
          img.alt = `Sheet ${n} of the report`;
          const caption = document.createElement("figcaption");
          caption.textContent = `Sheet ${n}`;
          figure.append(img, caption);
          preview.append(figure);
        }
        const more = r.sheets > r.previews ? ` (the first ${r.previews} shown)` : "";
        say("report-status", `${r.sheets} sheet${r.sheets === 1 ? "" : "s"}${more}. ${r.closing}`, "ok");
        const link = $("download-pdf");
        link.href = `${api("report.pdf")}?v=${stamp}`;
        link.hidden = r.sheets === 0;
      } catch (e) {
        say("report-status", e.message, "bad");
        $("download-pdf").hidden = true;
      }
    });
  }

  async function loadPapers() {
    const r = await call("/api/papers");
    for (const select of [$("paper"), $("media")]) {
      select.replaceChildren();
      if (select.id === "media") select.append(new Option("the report's paper", ""));
      for (const p of r.papers) select.append(new Option(p, p));
    }
    if (r.papers.includes(r.host)) $("paper").value = r.host;
  }

  async function loadQueues() {
    try {
      const r = await call("/api/queues");
      const select = $("queue");
      select.replaceChildren();
      for (const q of r.queues) select.append(new Option(q.default ? `${q.name} (default)` : q.name, q.name));
      if (r.queues.length === 0) say("print-status", r.reason ? `No printer: ${r.reason}` : "The print system has no printer.");
    } catch (e) {
      say("print-status", e.message, "bad");
    }
  }

  function printReport() {
    say("print-status", "Sending the report to the printer…");
    return queue(async () => {
      try {
        const r = await call(api("print"), form({
          queue: $("queue").value, copies: $("copies").value, sides: $("sides").value,
          paper: $("media").value || $("paper").value, label: $("label").value,
        }));
        say("print-status", `Sent: request id is ${r.request}`, "ok");
      } catch (e) {
        say("print-status", `Not printed: ${e.message}`, "bad");
      }
    });
  }

  // ---- 3. The summary ----------------------------------------------------------------------

  function makeSummary() {
    say("summary-status", "Working out the summary…");
    return queue(async () => {
      try {
        const paper = $("paper").value;
        const r = await call(api("summary"), form({ paper: paper === "letter" ? "letter" : "a4" }));
        const stamp = Date.now();
        $("summary-table").textContent = r.table;
        $("summary-chart").src = `${api("summary.png")}?v=${stamp}`;
        $("summary-pdf").href = `${api("summary.pdf")}?v=${stamp}`;
        $("summary-png").href = `${api("summary.png")}?v=${stamp}`;
        $("summary").hidden = false;
        say("summary-status", "");
      } catch (e) {
        say("summary-status", e.message, "bad");
      }
    });
  }

  // ---- 4. The classic screen ---------------------------------------------------------------

  let terminal = null;
  let audio = null;

  // The program's tones (the terminal's bell) as a short sound, when the user allows it; the
  // terminal's element counts them.
  function tone() {
    const el = $("terminal");
    el.dataset.bells = String(Number(el.dataset.bells || 0) + 1);
    if (!$("tones").checked) return;
    audio = audio || new AudioContext();
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.frequency.value = 800;
    gain.gain.value = 0.1;
    osc.connect(gain).connect(audio.destination);
    osc.start();
    osc.stop(audio.currentTime + 0.25);
  }

  function startClassic() {
    if (typeof Terminal === "undefined") {
      say("classic-status", "The terminal emulator is not installed with this server.", "bad");
      return;
    }
    $("classic-start").disabled = true;
    $("classic-pdf").hidden = true;
    if (!terminal) {
      terminal = new Terminal({ cols: 80, rows: 25, convertEol: false, fontFamily: "monospace", fontSize: 15 });
      terminal.open($("terminal"));
      terminal.onBell(tone);
    }
    terminal.reset();
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const socket = new WebSocket(`${scheme}//${location.host}/classic?session=${session}`);
    socket.binaryType = "arraybuffer";
    const encoder = new TextEncoder();
    const keys = terminal.onData((data) => {
      if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
    });
    socket.addEventListener("open", () => {
      say("classic-status", "The program runs: the keys you type go to it.");
      // The emulator draws only while it is in view.
      $("terminal").scrollIntoView({ block: "center" });
      terminal.focus();
    });
    socket.addEventListener("message", (event) => {
      if (typeof event.data === "string") {
        const end = JSON.parse(event.data);
        say("classic-status", `The program ended (status ${end.ended}).${end.pdf ? " It printed a report." : " It printed nothing."}`,
            end.ended === 0 ? "ok" : "warn");
        // The keys go nowhere now: the focus moves to what the run left.
        terminal.blur();
        if (end.pdf) {
          $("classic-pdf").href = `${api("classic.pdf")}?v=${Date.now()}`;
          $("classic-pdf").hidden = false;
          $("classic-pdf").focus();
        } else {
          $("classic-start").focus();
        }
        return;
      }
      terminal.write(new Uint8Array(event.data));
    });
    socket.addEventListener("close", () => {
      keys.dispose();
      $("classic-start").disabled = false;
      $("classic-start").textContent = "Start the classic screen again";
    });
    socket.addEventListener("error", () => say("classic-status", "The connection to the program failed.", "bad"));
  }

  // ---- Start -------------------------------------------------------------------------------

  async function start() {
    try {
      session = (await call("/api/sessions", { method: "POST" })).session;
    } catch (e) {
      say("session-status", e.message, "bad");
      return;
    }
    window.addEventListener("pagehide", () => navigator.sendBeacon(api("end")));
    $("file").addEventListener("change", () => upload($("file").files[0]));
    const drop = $("drop");
    drop.addEventListener("dragover", (e) => {
      e.preventDefault();
      drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (e) => {
      e.preventDefault();
      drop.classList.remove("over");
      upload(e.dataTransfer.files[0]);
    });
    $("encoding").addEventListener("change", reimport);
    for (const name of fixControls) $(name).addEventListener("change", reimport);
    $("report-form").addEventListener("submit", (e) => {
      e.preventDefault();
      makeReport();
    });
    $("paper").addEventListener("change", () => !$("make-report").disabled && makeReport());
    $("print-form").addEventListener("submit", (e) => {
      e.preventDefault();
      printReport();
    });
    $("make-summary").addEventListener("click", makeSummary);
    $("classic-start").addEventListener("click", startClassic);
    await Promise.all([loadPapers(), loadQueues()]);
    document.body.dataset.ready = "1";
  }

  start();
})();
