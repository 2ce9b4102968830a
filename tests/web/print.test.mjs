// Print from the page, to the queues of a private print server: the queues listed with the
// default first, the job found on the server with the document the command line's PDF, a
// refusal shown with its reason.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { rmSync } from "node:fs";
import { startServer, launchBrowser, shot, top, cliReport, CLOCK } from "./support.mjs";
import { startCups, cupsCannotRunHere, deviceBytes } from "./cups.mjs";

const sample = path.join(top, "samples", "class.csv");

test("the queues, default first; a job with copies and sides; a refusal", { skip: cupsCannotRunHere() || false }, async () => {
  const cups = await startCups([{ name: "Lab" }, { name: "Office" }, { name: "Closed", accepting: false }], "Office");
  const server = await startServer([`--clock=${CLOCK}`], { env: cups.env });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(server.line);
    await page.waitForSelector("body[data-ready='1']");
    const queues = await page.$$eval("#queue option", (o) => o.map((e) => [e.value, e.textContent]));
    assert.deepEqual(queues[0], ["Office", "Office (default)"]);
    assert.deepEqual(queues.map((q) => q[0]).sort(), ["Closed", "Lab", "Office"]);

    await (await page.$("#file")).uploadFile(sample);
    await page.waitForFunction(() => / written/.test(document.querySelector("#import-status").textContent));
    await page.waitForFunction(() => /sheet/.test(document.querySelector("#report-status").textContent));
    await page.click("#copies", { clickCount: 3 });
    await page.type("#copies", "2");
    await page.select("#sides", "two-sided-long-edge");
    await page.click("#print");
    await page.waitForFunction(() => /request id|Not printed/.test(document.querySelector("#print-status").textContent));
    const said = await page.$eval("#print-status", (e) => e.textContent);
    await shot(page, "print-1-sent");
    const id = /request id is (Office-\d+)/.exec(said);
    assert.ok(id, said);
    // The job is on the server, and its document is the PDF the command line makes.
    const document = await deviceBytes(cups, "Office");
    assert.ok(document.equals(cliReport(sample, { reportArgs: ["--paper=a4"] })), `the job's document: ${document.length} bytes`);
    assert.match(cups.lpstat("-W", "all", "-o", "Office"), new RegExp(`^${id[1]} `, "m"));
    const log = (await import("node:fs")).readFileSync(path.join(cups.dir, "log", "access_log"), "utf8");
    assert.match(log, /Create-Job|Print-Job/);

    // A queue that takes no jobs: the reason, and no job.
    await page.select("#queue", "Closed");
    await page.click("#print");
    await page.waitForFunction(() => /Not printed/.test(document.querySelector("#print-status").textContent));
    assert.match(await page.$eval("#print-status", (e) => e.textContent), /Closed/);
    await shot(page, "print-2-refused");
    assert.equal(cups.lpstat("-W", "all", "-o", "Closed").trim(), "");
    await page.close();
  } finally {
    await browser.close();
    assert.deepEqual((await server.stop()).left, []);
    await cups.stop();
  }
});
