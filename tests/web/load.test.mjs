// A load on loopback: 50 clients at once, each a session that uploads the sample class, makes
// its report and fetches the PDF and the first sheet's preview, then ends. Bounded in count and
// in time; no request may fail, the server's memory stays bounded, and every session's files
// are gone at the end. The figures it prints are the README's (a benchmark, not a check of
// speed: the only time bound is the test's own limit).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { startServer, request, pageHeaders, leftFiles, top, CLOCK } from "./support.mjs";

const CLIENTS = 50;
const LIMIT_MS = 240000;
const sample = readFileSync(path.join(top, "samples", "class.csv"));

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? 0);
  return { rss: kib("VmRSS"), peak: kib("VmHWM") };
}

async function client(server) {
  const started = performance.now();
  const headers = pageHeaders(server);
  const steps = [];
  const step = async (what, options) => {
    const r = await request(server.port, { headers, ...options });
    steps.push([what, r.status]);
    if (r.status !== 200) throw new Error(`${what}: ${r.status} ${r.body.slice(0, 200)}`);
    return r;
  };
  const id = JSON.parse((await step("session", { method: "POST", target: "/api/sessions", body: "" })).body).session;
  const imported = JSON.parse((await step("upload", { method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`, body: sample })).body);
  assert.equal(imported.written, true);
  const made = JSON.parse((await step("report", {
    method: "POST", target: `/api/sessions/${id}/report`, headers: { ...headers, "Content-Type": "application/x-www-form-urlencoded" }, body: "paper=a4",
  })).body);
  assert.equal(made.sheets, 2);
  const pdf = await step("pdf", { target: `/api/sessions/${id}/report.pdf` });
  assert.match(pdf.body, /^%PDF-/);
  await step("preview", { target: `/api/sessions/${id}/page?n=1` });
  await step("end", { method: "POST", target: `/api/sessions/${id}/end`, body: "" });
  return performance.now() - started;
}

test(`${CLIENTS} clients at once upload and render a class`, { timeout: LIMIT_MS + 30000 }, async (t) => {
  const server = await startServer([`--clock=${CLOCK}`, "--sessions", String(CLIENTS)]);
  try {
    const idle = memoryOf(server.child.pid);
    let peakSeen = idle.rss;
    const watch = setInterval(() => {
      try {
        peakSeen = Math.max(peakSeen, memoryOf(server.child.pid).rss);
      } catch {
        // the server has ended
      }
    }, 20);
    const started = performance.now();
    const deadline = new Promise((_, reject) => setTimeout(() => reject(new Error(`not done within ${LIMIT_MS} ms`)), LIMIT_MS).unref());
    const results = await Promise.race([Promise.allSettled(Array.from({ length: CLIENTS }, () => client(server))), deadline]);
    const wall = performance.now() - started;
    clearInterval(watch);
    const failures = results.filter((r) => r.status === "rejected").map((r) => String(r.reason));
    assert.deepEqual(failures, []);
    const times = results.map((r) => r.value).sort((a, b) => a - b);
    const memory = memoryOf(server.child.pid);
    const figures = {
      clients: CLIENTS,
      wallMs: Math.round(wall),
      medianClientMs: Math.round(times[Math.floor(times.length / 2)]),
      slowestClientMs: Math.round(times.at(-1)),
      serverIdleRssKiB: idle.rss,
      serverPeakRssKiB: Math.max(memory.peak, peakSeen),
    };
    t.diagnostic(`figures ${JSON.stringify(figures)}`);
    // The server's own memory: the sessions' bytes are on the disk, not in it.
    assert.ok(figures.serverPeakRssKiB < 256 * 1024, `peak ${figures.serverPeakRssKiB} KiB`);
    // Every session ended, and its directory with it.
    assert.deepEqual(leftFiles(server.scratch).filter((f) => f.includes("session-")), []);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});
