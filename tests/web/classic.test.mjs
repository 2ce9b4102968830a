// The classic screen in the page: brenk-report's own run in the terminal emulator, the name
// typed at its prompt with the page's keyboard, the report it printed offered for download and
// the same PDF as the command line's.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { startServer, launchBrowser, shot, top, cliReport, tempDir, leftFiles, CLOCK } from "./support.mjs";

const sample = path.join(top, "samples", "class.csv");
const screen = (page) => page.$eval(".xterm-rows", (e) => [...e.children].map((r) => r.textContent.replace(/\u00a0/g, " ").trimEnd()));

test("type a name at the classic screen and get the command line's PDF", async () => {
  const server = await startServer([`--clock=${CLOCK}`]);
  const browser = await launchBrowser();
  const downloads = tempDir("brenk-web-downloads.");
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
    await page.goto(server.line);
    await page.waitForSelector("body[data-ready='1']");
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await (await page.$("#file")).uploadFile(sample);
    await page.waitForFunction(() => / written/.test(document.querySelector("#import-status").textContent));

    await page.click("#tones");
    await page.click("#classic-start");
    try {
      await page.waitForFunction(() => /Enter name of Score file to print\?/.test(document.querySelector(".xterm-rows")?.textContent.replace(/\u00a0/g, " ") ?? ""));
    } catch (e) {
      await shot(page, "classic-0-no-prompt");
      throw new Error(`no prompt: ${await page.$eval("#classic-status", (el) => el.textContent)} ${server.stderr()}`);
    }
    await shot(page, "classic-1-prompt");
    const rows = await screen(page);
    assert.equal(rows.length, 25);
    // A key the line editor refuses sounds the warning: the page's sound.
    await page.keyboard.press("ArrowUp");
    await page.waitForFunction(() => Number(document.querySelector("#terminal").dataset.bells || 0) > 0);
    await page.keyboard.type("SCORSE.DAT");
    // The line editor: back over the typo, and on.
    for (let i = 0; i < 6; i++) await page.keyboard.press("Backspace");
    await page.keyboard.type("ES.DAT");
    await shot(page, "classic-2-typed");
    assert.ok((await screen(page)).some((r) => r.includes("Enter name of Score file to print? SCORES.DAT")));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /The program ended/.test(document.querySelector("#classic-status").textContent), { timeout: 20000 });
    await shot(page, "classic-3-finished");
    assert.ok((await screen(page)).some((r) => r.includes("REPORT FINISHED")));
    assert.match(await page.$eval("#classic-status", (e) => e.textContent), /status 0\)\. It printed a report/);
    // The connection is closed once the run has ended: the page is still.
    await page.waitForFunction(() => !document.querySelector("#classic-start").disabled);
    assert.equal(await page.evaluate(() => document.activeElement.id), "classic-pdf", "the focus is on the download");
    await page.click("#classic-pdf");
    const file = path.join(downloads, "classic-report.pdf");
    for (let i = 0; i < 200 && !(existsSync(file) && !readdirSync(downloads).some((f) => f.endsWith(".crdownload"))); i++)
      await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(file), `downloaded: ${readdirSync(downloads).join(", ")}; ${await page.$eval("#classic-pdf", (a) => a.href)}`);
    assert.ok(readFileSync(file).equals(cliReport(sample)), "the classic screen's PDF is the command line's");
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    await browser.close();
    assert.deepEqual((await server.stop()).left, []);
    rmSync(downloads, { recursive: true, force: true });
  }
});

test("a page that goes away ends its run; SIGTERM ends one that still runs", async () => {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    for (const end of ["close the page", "SIGTERM"]) {
      const page = await browser.newPage();
      await page.goto(server.line);
      await page.waitForSelector("body[data-ready='1']");
      await page.click("#classic-start");
      await page.waitForFunction(() => /Enter name/.test(document.querySelector(".xterm-rows")?.textContent.replace(/\u00a0/g, " ") ?? ""));
      const running = () => readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((p) => {
        try {
          return readFileSync(`/proc/${p}/stat`, "utf8").split(") ")[1].split(" ")[1] === String(server.child.pid);
        } catch {
          return false;
        }
      });
      assert.equal(running().length, 1, "the run is a child of the server");
      if (end === "close the page") {
        await page.close();
        for (let i = 0; i < 100 && running().length > 0; i++) await new Promise((r) => setTimeout(r, 50));
        assert.equal(running().length, 0, "the run ended with its page");
      } else {
        server.child.kill("SIGTERM");
        assert.deepEqual(await server.exited, { code: 0, signal: null });
        assert.equal(running().length, 0);
        assert.deepEqual(leftFiles(server.scratch), []);
      }
    }
  } finally {
    await browser.close();
    assert.deepEqual((await server.stop()).left, []);
  }
});
