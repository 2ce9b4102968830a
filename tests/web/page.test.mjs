// The page in Debian's Chromium, as a person uses it: the file chosen in the page's own file
// input, the page's own controls clicked, the PDF downloaded and held against the one the
// command-line tools make of the same file with the same clock, a screenshot at every step.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, existsSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { startServer, launchBrowser, shot, tempDir, top, program, cliReport, leftFiles, CLOCK } from "./support.mjs";

const data = path.join(top, "tests", "scores", "data");
const files = tempDir("brenk-web-files.");
let server;
let browser;

// The kinds of spreadsheet the command-line tool's tests use, and a score file.
const sample = path.join(top, "samples", "class.csv");
const semicolons = path.join(files, "class-semicolons.csv");
const troubled = path.join(files, "class-troubled.csv");
const scoreFile = path.join(files, "CLASS4B.DAT");
const cp437 = path.join(files, "class-cp437.csv");

before(async () => {
  // The sample with semicolons between the cells and a byte-order mark, as a spreadsheet of a
  // country with decimal commas saves it.
  const rows = readFileSync(sample, "utf8").trimEnd().split("\n").map((line) => {
    const cells = [];
    line.replace(/("([^"]|"")*"|[^,]*)(,|$)/g, (m, cell, _q, end) => {
      if (m !== "") cells.push(cell);
      return "";
    });
    return cells.join(";");
  });
  writeFileSync(semicolons, "\uFEFF" + rows.join("\r\n") + "\r\n");
  // A name too long for its field, an empty score and an "Average" column past the layout.
  writeFileSync(troubled, [
    "Name,Detail 1,Detail 2,Detail 3,T0,T1,T2,T3,T4,T5,T6,T7,T8,T9,Average",
    "\"MONTGOMERY-FITZWILLIAM, ALEXANDRA\",GRADE 9,ROOM 1,PERIOD 4,80,81,,83,84,85,86,87,88,89,84",
    "\"BAKER, ANN\",ALPHA,BRAVO,CHARLIE,85,92,7,100,0,64,78,99,50,3,57.8",
  ].join("\n") + "\n");
  // Code page 437, as an old program saves it: ü is 0x81, ö 0x94, Ä 0x8E, Å 0x8F.
  writeFileSync(cp437, Buffer.from('"M\x81LLER, J\x94RG",9A,R 12,PERIOD 3,85,92,77,100,0,64,78,99,50,3\r\n' +
    '"B\x8eR, \x8fSA",9A,R 12,PERIOD 3,71,68,80,77,90,84,66,73,88,79\r\n', "latin1"));
  execFileSync(program("brenk-scores"), ["import", sample, scoreFile], { stdio: "pipe" });
  server = await startServer([`--clock=${CLOCK}`]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) assert.deepEqual((await server.stop()).left, []);
  rmSync(files, { recursive: true, force: true });
});

async function openPage({ width = 1280, height = 720 } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("requestfailed", (r) => problems.push(`${r.url()} failed`));
  page.on("response", (r) => r.status() >= 400 && problems.push(`${r.url()}: ${r.status()}`));
  await page.goto(server.line);
  await page.waitForSelector("body[data-ready='1']");
  assert.equal(new URL(page.url()).search, "", "the token is gone from the address");
  const downloads = tempDir("brenk-web-downloads.");
  const cdp = await page.createCDPSession();
  await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  return { page, problems, downloads };
}

async function choose(page, file) {
  const input = await page.$("#file");
  const before = await page.$eval("#import-status", (e) => e.textContent);
  await input.uploadFile(file);
  await page.waitForFunction((b) => {
    const t = document.querySelector("#import-status").textContent;
    return t !== b && !t.startsWith("Reading");
  }, {}, before);
}

async function waitForReport(page) {
  await page.waitForFunction(() => /sheet/.test(document.querySelector("#report-status").textContent) ||
    document.querySelector("#report-status").className === "bad");
  const [text, kind] = await page.$eval("#report-status", (e) => [e.textContent, e.className]);
  assert.notEqual(kind, "bad", `the report: ${text}`);
  assert.match(text, /^[1-9]\d* sheets?/, `the report: ${text}`);
  await page.waitForFunction(() => [...document.querySelectorAll("#preview img")].every((i) => i.complete && i.naturalWidth > 0));
}

async function download(page, downloads, selector, name) {
  const file = path.join(downloads, name);
  rmSync(file, { force: true });
  await page.waitForSelector(selector, { visible: true });
  await page.click(selector);
  for (let i = 0; i < 200 && !(existsSync(file) && !readdirSync(downloads).some((f) => f.endsWith(".crdownload"))); i++)
    await new Promise((r) => setTimeout(r, 50));
  return readFileSync(file);
}

// What the page marks: the class of the cell at ROW and COLUMN (1-based, as the spreadsheet's).
const cellClass = (page, row, column) =>
  page.$eval(`td[data-row="${row}"][data-column="${column}"]`, (td) => td.className);

test("each kind of spreadsheet: its problems marked, a fix chosen, the same PDF as the command line", async () => {
  const cases = [
    { name: "utf8", file: sample, ok: true, cli: [] },
    { name: "semicolons-bom", file: semicolons, ok: true, cli: [] },
    {
      name: "utf16", file: path.join(data, "class-utf16.csv"), ok: false, marked: [2, 1, "error"],
      message: /not in code page 437/, fix: async (page) => page.click("#transliterate"),
      suggested: "#transliterate-suggested", after: [2, 1, "warning"], cli: ["--transliterate"],
    },
    {
      name: "windows-1252", file: path.join(data, "class-windows-1252.csv"), ok: false, marked: [1, 1, "error"],
      message: /looks like Windows-1252/, fix: async (page) => page.select("#encoding", "windows-1252"),
      suggested: "#encoding-suggested", after: null, cli: ["--encoding", "windows-1252"],
    },
    {
      name: "cp437", file: cp437, ok: false, marked: [1, 1, "error"], message: /looks like code page 437/,
      fix: async (page) => page.select("#encoding", "cp437"), suggested: "#encoding-suggested",
      after: null, shows: [2, 1, "BÄR, ÅSA"], cli: ["--encoding", "cp437"],
    },
    {
      name: "troubled", file: troubled, ok: false, marked: [2, 1, "error"], message: /longer than the field/,
      fix: async (page) => {
        await page.click("#truncate");
        await page.waitForFunction(() => document.querySelector("#truncate").checked && !/^Reading/.test(document.querySelector("#import-status").textContent));
        await page.click("#ignore-extra-columns");
      },
      suggested: "#truncate-suggested", after: [2, 1, "warning"], alsoMarked: [2, 7, "warning"],
      cli: ["--truncate", "--ignore-extra-columns"],
    },
  ];
  const { page, problems, downloads } = await openPage();
  try {
    for (const c of cases) {
      await choose(page, c.file);
      const status = await page.$eval("#import-status", (e) => e.textContent);
      await shot(page, `page-${c.name}-1-chosen`);
      if (!c.ok) {
        assert.match(status, /not written/, c.name);
        const [row, column, kind] = c.marked;
        assert.equal(await cellClass(page, row, column), kind, `${c.name}: the cell of row ${row}, column ${column}`);
        const listed = await page.$$eval("#problems li", (l) => l.map((e) => e.textContent));
        assert.ok(listed.some((t) => c.message.test(t)), `${c.name}: ${listed.join(" | ")}`);
        assert.notEqual(await page.$eval(c.suggested, (e) => e.textContent), "", `${c.name}: the fix is offered`);
        assert.equal(await page.$eval("#make-report", (b) => b.disabled), true);
        const before = status;
        await c.fix(page);
        await page.waitForFunction((b) => {
          const t = document.querySelector("#import-status").textContent;
          return t !== b && !t.startsWith("Reading") && / written/.test(t);
        }, {}, before);
        await shot(page, `page-${c.name}-2-fixed`);
        if (c.after) assert.equal(await cellClass(page, c.after[0], c.after[1]), c.after[2], `${c.name} after the fix`);
        if (c.alsoMarked) assert.equal(await cellClass(page, c.alsoMarked[0], c.alsoMarked[1]), c.alsoMarked[2]);
        if (c.shows) {
          const text = await page.$eval(`td[data-row="${c.shows[0]}"][data-column="${c.shows[1]}"]`, (td) => td.textContent);
          assert.equal(text, c.shows[2], `${c.name}: the cell as the import reads it`);
        }
      }
      assert.match(await page.$eval("#import-status", (e) => e.textContent), /SCORES\.DAT written/, c.name);
      await waitForReport(page);
      await shot(page, `page-${c.name}-3-report`);
      const pdf = await download(page, downloads, "#download-pdf", "report.pdf");
      const expected = cliReport(c.file, { importArgs: c.cli, reportArgs: ["--paper=a4"] });
      assert.ok(pdf.equals(expected), `${c.name}: the downloaded PDF is the command line's (${pdf.length} and ${expected.length} bytes)`);
    }
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
    rmSync(downloads, { recursive: true, force: true });
  }
});

test("a score file, a page label and another paper give the command line's PDF; the summary", async () => {
  const { page, problems, downloads } = await openPage();
  try {
    await choose(page, scoreFile);
    assert.match(await page.$eval("#import-status", (e) => e.textContent), /CLASS4B\.DAT/);
    assert.equal(await page.$eval("#choices", (f) => f.disabled), true);
    // The table shows the records as brenk-scores export writes them.
    assert.equal(await page.$eval('td[data-row="2"][data-column="1"]', (td) => td.textContent), "BAKER, ANN");
    await waitForReport(page);
    await page.type("#label", "Class 4B");
    await page.select("#paper", "legal");
    await page.waitForFunction(() => /sheet/.test(document.querySelector("#report-status").textContent) && !/Making/.test(document.querySelector("#report-status").textContent));
    await page.click("#make-report");
    await page.waitForFunction(() => /sheet/.test(document.querySelector("#report-status").textContent));
    await waitForReport(page);
    const sheets = await page.$$eval("#preview img", (imgs) => imgs.map((i) => [i.naturalWidth, i.naturalHeight, i.alt]));
    assert.equal(sheets.length, 2);
    // Legal at 60 dots an inch: 8.5 x 14 inches.
    assert.deepEqual(sheets[0], [510, 840, "Sheet 1 of the report"]);
    await shot(page, "page-score-file-legal-label");
    const pdf = await download(page, downloads, "#download-pdf", "report.pdf");
    const dir = tempDir("brenk-web-cli.");
    try {
      execFileSync(program("brenk-report"), ["--printer", `pdf:${path.join(dir, "r.pdf")}`, `--clock=${CLOCK}`, "--paper=legal",
        "--page-label=Class 4B", "--drive", `A=${files}`, "A:CLASS4B.DAT"], { stdio: ["ignore", "pipe", "pipe"] });
      assert.ok(pdf.equals(readFileSync(path.join(dir, "r.pdf"))), "the PDF of the score file is the command line's");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }

    await page.click("#make-summary");
    await page.waitForSelector("#summary:not([hidden])");
    await page.waitForFunction(() => document.querySelector("#summary-chart").complete && document.querySelector("#summary-chart").naturalWidth > 0);
    const table = await page.$eval("#summary-table", (e) => e.textContent);
    const cli = execFileSync(program("brenk-scores"), ["summary", scoreFile]).toString().replaceAll(scoreFile, "SCORES.DAT");
    assert.equal(table, cli);
    await shot(page, "page-summary");
    const png = await download(page, downloads, "#summary-png", "summary.png");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    const summaryPdf = await download(page, downloads, "#summary-pdf", "summary.pdf");
    assert.equal(summaryPdf.subarray(0, 5).toString(), "%PDF-");
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
    rmSync(downloads, { recursive: true, force: true });
  }
});

test("the keyboard alone: labels, focus order, a problem's button takes the focus to its cell", async () => {
  const { page, problems } = await openPage();
  try {
    // Every control has a label a screen reader reads.
    const unlabelled = await page.$$eval("input, select, button", (els) =>
      els.filter((e) => !(e.labels && e.labels.length) && !e.textContent.trim() && !e.getAttribute("aria-label")).map((e) => e.id));
    assert.deepEqual(unlabelled, []);
    // Tab from the start reaches the skip link, then the file input first.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "skip");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "file");
    await choose(page, path.join(data, "class-utf16.csv"));
    // Through the fixes, to the first problem; Enter on it focuses its cell.
    const order = [];
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
      if (order.at(-1) === "BUTTON") break;
    }
    assert.deepEqual(order, ["encoding", "transliterate", "truncate", "ignore-extra-columns", "BUTTON"]);
    await page.keyboard.press("Enter");
    assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.row, document.activeElement.dataset.column]), ["2", "1"]);
    await shot(page, "page-keyboard-focus");
    // The space bar ticks the fix its hint names, from the keyboard.
    await page.focus("#transliterate");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => / written/.test(document.querySelector("#import-status").textContent));
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test("at a phone's width nothing is cut off", async () => {
  const { page, problems } = await openPage({ width: 390, height: 844 });
  try {
    await choose(page, sample);
    await waitForReport(page);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 390, `the page is ${wide} pixels wide`);
    await shot(page, "page-phone");
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
