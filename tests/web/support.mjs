// What brenk-web's tests share: the server started as a user starts it (its one line read
// for the address), requests made by hand, Debian's Chromium through puppeteer-core, the
// command-line tools run on their own for the expected bytes.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, readdirSync, existsSync, writeFileSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import net from "node:net";
import { fileURLToPath } from "node:url";

export const here = path.dirname(fileURLToPath(import.meta.url));
export const top = path.resolve(here, "..", "..");
export const build = process.env.BRENK_BUILD_DIR ? path.resolve(process.env.BRENK_BUILD_DIR) : path.join(top, "build", "debug");
export const program = (name) => path.join(build, name);
export const screenshots = path.join(process.env.BRENK_SCREENSHOTS || path.join(build, "tests", "web-screenshots"));
export const CLOCK = "2026-03-01 09:05:07.49";

export function tempDir(prefix = "brenk-web-test.") {
  return mkdtempSync(path.join(process.env.BRENK_TEST_TMP || tmpdir(), prefix));
}

// Starts brenk-web with ARGS, its scratch directory in SCRATCH; resolves once it printed the
// address.
export async function startServer(args = [], { scratch = tempDir(), env = {} } = {}) {
  // A variable given as null is left out.
  const environment = Object.fromEntries(Object.entries({ ...process.env, TMPDIR: scratch, ...env }).filter(([, v]) => v !== null));
  const child = spawn(program("brenk-web"), args, {
    env: environment,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const line = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`brenk-web printed no address: ${err}`)), 10000);
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve(out.split("\n")[0]);
      }
    });
    child.on("exit", () => reject(new Error(`brenk-web ended: ${err}`)));
  });
  const url = new URL(line);
  return {
    child, line, url, exited, scratch,
    port: Number(url.port),
    origin: url.origin,
    token: url.searchParams.get("token"),
    stderr: () => err,
    // SIGTERM, then the files the server left in its scratch directory (none, when it ended
    // as it should), which is then removed.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const end = await exited;
      const left = leftFiles(scratch);
      rmSync(scratch, { recursive: true, force: true });
      return { ...end, left };
    },
  };
}

// One HTTP request, written by hand so that every header is the test's own. Resolves with the
// status, the headers (lower-case names) and the body.
// With tolerateReset, a connection the server ended while the client still wrote resolves with
// status 0 and reset true (the answer may be lost with it).
export function request(port, { method = "GET", target = "/", headers = {}, body = null, chunks = null, tolerateReset = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    let data = Buffer.alloc(0);
    socket.on("data", (d) => (data = Buffer.concat([data, d])));
    socket.on("error", (e) => {
      if (data.length) finish();
      else if (tolerateReset && ["EPIPE", "ECONNRESET"].includes(e.code)) resolve({ status: 0, reset: true, headers: {}, body: "" });
      else reject(e);
    });
    socket.on("close", finish);
    function finish() {
      const text = data.toString("latin1");
      const end = text.indexOf("\r\n\r\n");
      if (end < 0) return resolve({ status: 0, headers: {}, body: "" , raw: text});
      const [first, ...lines] = text.slice(0, end).split("\r\n");
      const headersOut = {};
      for (const l of lines) {
        const c = l.indexOf(":");
        const name = l.slice(0, c).trim().toLowerCase();
        headersOut[name] = headersOut[name] ? `${headersOut[name]}\n${l.slice(c + 1).trim()}` : l.slice(c + 1).trim();
      }
      resolve({ status: Number(first.split(" ")[1]), headers: headersOut, body: data.subarray(end + 4).toString("utf8") });
    }
    socket.on("connect", async () => {
      let head = `${method} ${target} HTTP/1.1\r\n`;
      for (const [k, v] of Object.entries(headers)) if (v !== undefined && v !== null) head += `${k}: ${v}\r\n`;
      if (body !== null) head += `Content-Length: ${Buffer.byteLength(body)}\r\n`;
      socket.write(`${head}\r\n`);
      if (body !== null) socket.write(body);
      if (chunks) await chunks(socket);
    });
  });
}

// The headers of a request from this server's own page.
export function pageHeaders(server, more = {}) {
  return { Host: `127.0.0.1:${server.port}`, Cookie: `brenk_web_token_${server.port}=${server.token}`, Origin: server.origin, ...more };
}

export async function newSession(server) {
  const r = await request(server.port, { method: "POST", target: "/api/sessions", headers: pageHeaders(server), body: "" });
  if (r.status !== 200) throw new Error(`no session: ${r.status} ${r.body}`);
  return JSON.parse(r.body).session;
}

// The files left in the server's private directories under SCRATCH.
export function leftFiles(scratch) {
  const out = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      out.push(p);
      if (e.isDirectory()) walk(p);
    }
  };
  if (existsSync(scratch)) walk(scratch);
  return out;
}

// What the command-line tools make of a CSV, in a directory of their own: the score file and
// the report's PDF with the same clock, for the bytes the page must give.
export function cliReport(csv, { importArgs = [], reportArgs = [] } = {}) {
  const dir = tempDir("brenk-web-cli.");
  try {
    const input = path.join(dir, path.basename(csv));
    writeFileSync(input, readFileSync(csv));
    execFileSync(program("brenk-scores"), ["import", ...importArgs, input, "SCORES.DAT"], { cwd: dir, stdio: "pipe" });
    execFileSync(program("brenk-report"), ["--printer", `pdf:${path.join(dir, "report.pdf")}`, `--clock=${CLOCK}`, ...reportArgs, "SCORES.DAT"],
      { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
    return readFileSync(path.join(dir, "report.pdf"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Debian's Chromium, headless, a profile of its own; nothing downloaded.
export async function launchBrowser() {
  const { default: puppeteer } = await import("puppeteer-core");
  const profile = tempDir("brenk-web-chromium.");
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args, userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

export async function shot(page, name) {
  mkdirSync(screenshots, { recursive: true });
  const file = path.join(screenshots, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

export function haveBrowser() {
  return existsSync("/usr/bin/chromium") && existsSync(path.join(here, "node_modules", "puppeteer-core"));
}
