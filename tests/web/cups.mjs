// A private print server for a test, as tests/support/cups_server.hpp makes one: cupsd in the
// foreground in a directory of its own, listening only on a Unix socket there, each queue's
// device a file that receives the job's bytes unchanged (a filter that copies them), stopped by
// its process id.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, chmodSync, readFileSync, existsSync, rmSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const cupsd = "/usr/sbin/cupsd";

function ppd() {
  return [
    '*PPD-Adobe: "4.3"', '*FormatVersion: "4.3"', '*FileVersion: "1.0"', "*LanguageVersion: English",
    "*LanguageEncoding: ISOLatin1", '*PCFileName: "BRENKPAS.PPD"', '*Manufacturer: "Brenk"', '*Product: "(Pass-through)"',
    '*ModelName: "Brenk pass-through"', '*ShortNickName: "Brenk pass-through"', '*NickName: "Brenk pass-through"',
    '*PSVersion: "(3010.000) 0"', '*LanguageLevel: "3"', "*ColorDevice: False", "*DefaultColorSpace: Gray",
    "*FileSystem: False", '*Throughput: "1"', "*LandscapeOrientation: Plus90", "*TTRasterizer: Type42",
    '*cupsFilter: "application/pdf 0 brenk-pass"', '*cupsFilter: "application/vnd.cups-raw 0 brenk-pass"',
    "*OpenUI *PageSize: PickOne", "*OrderDependency: 10 AnySetup *PageSize", "*DefaultPageSize: A4",
    '*PageSize A4: "<</PageSize[595 842]>>setpagedevice"', '*PageSize Letter: "<</PageSize[612 792]>>setpagedevice"',
    "*CloseUI: *PageSize", "*OpenUI *Duplex: PickOne", "*OrderDependency: 20 AnySetup *Duplex", "*DefaultDuplex: None",
    '*Duplex None: "<</Duplex false>>setpagedevice"', '*Duplex DuplexNoTumble: "<</Duplex true/Tumble false>>setpagedevice"',
    '*Duplex DuplexTumble: "<</Duplex true/Tumble true>>setpagedevice"', "*CloseUI: *Duplex",
    "*DefaultImageableArea: A4", '*ImageableArea A4: "0 0 595 842"', '*ImageableArea Letter: "0 0 612 792"',
    "*DefaultPaperDimension: A4", '*PaperDimension A4: "595 842"', '*PaperDimension Letter: "612 792"', "",
  ].join("\n");
}

export function cupsCannotRunHere() {
  if (!existsSync(cupsd)) return `${cupsd} is missing (cups-daemon)`;
  if (process.getuid() === 0) {
    try {
      execFileSync("getent", ["passwd", "lp"], { stdio: "pipe" });
    } catch {
      return "running as root, cupsd needs the user lp for its filters";
    }
  }
  return "";
}

// QUEUES: [{ name, accepting = true }]; DEFAULT the server's default destination.
export async function startCups(queues, defaultQueue) {
  const dir = mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "brenk-cupsd-"));
  chmodSync(dir, 0o755);
  for (const sub of ["conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "bin", "bin/filter",
    "bin/backend", "bin/daemon", "data", "data/mime", "data/banners", "home", "client"]) {
    mkdirSync(path.join(dir, sub), { recursive: true, mode: 0o755 });
    chmodSync(path.join(dir, sub), 0o755);
  }
  const socket = path.join(dir, "cups.sock");
  let files = `ServerRoot ${dir}/conf\nRequestRoot ${dir}/spool\nTempDir ${dir}/spool/tmp\nCacheDir ${dir}/cache\n` +
    `StateDir ${dir}/state\nServerBin ${dir}/bin\nDataDir ${dir}/data\nErrorLog ${dir}/log/error_log\n` +
    `AccessLog ${dir}/log/access_log\nPageLog ${dir}/log/page_log\nPrintcap ${dir}/printcap\nFileDevice Yes\n`;
  if (process.getuid() === 0) files += "User lp\nGroup lp\nSystemGroup root\n";
  writeFileSync(path.join(dir, "conf", "cups-files.conf"), files);
  writeFileSync(path.join(dir, "conf", "cupsd.conf"),
    `Listen ${socket}\nBrowsing Off\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\nDefaultAuthType None\n` +
    "LogLevel info\nMaxLogSize 0\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
    "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n  SubscriptionPrivateAccess all\n" +
    "  SubscriptionPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  symlinkSync("/usr/share/cups/mime/mime.types", path.join(dir, "data", "mime", "mime.types"));
  symlinkSync("/usr/lib/cups/daemon/cups-exec", path.join(dir, "bin", "daemon", "cups-exec"));
  writeFileSync(path.join(dir, "bin", "filter", "brenk-pass"), '#!/bin/sh\nexec cat "${6:--}"\n', { mode: 0o755 });
  let printers = "";
  for (const q of queues) {
    writeFileSync(path.join(dir, "conf", "ppd", `${q.name}.ppd`), ppd());
    printers += `${q.name === defaultQueue ? "<DefaultPrinter " : "<Printer "}${q.name}>\nInfo ${q.name}\n` +
      `DeviceURI file://${path.join(dir, "out", `${q.name}.out`)}\nState Idle\nAccepting ${q.accepting === false ? "No" : "Yes"}\nShared No\n</Printer>\n`;
  }
  writeFileSync(path.join(dir, "conf", "printers.conf"), printers, { mode: 0o600 });
  const env = { CUPS_SERVER: socket, HOME: path.join(dir, "home"), CUPS_SERVERROOT: path.join(dir, "client"), LPDEST: null, PRINTER: null };
  const child = spawn(cupsd, ["-f", "-c", path.join(dir, "conf", "cupsd.conf"), "-s", path.join(dir, "conf", "cups-files.conf")], {
    env: { PATH: "/usr/sbin:/usr/bin:/sbin:/bin", LANG: "C", HOME: env.HOME, CUPS_SERVERROOT: env.CUPS_SERVERROOT },
    stdio: "ignore", detached: true,
  });
  const exited = new Promise((r) => child.on("exit", r));
  const server = {
    dir, env, child,
    device: (queue) => path.join(dir, "out", `${queue}.out`),
    lpstat: (...args) => execFileSync("/usr/bin/lpstat", args, {
      env: Object.fromEntries(Object.entries({ ...process.env, ...env }).filter(([, v]) => v !== null)), stdio: ["ignore", "pipe", "pipe"],
    }).toString(),
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  // Up to 30 seconds: on a loaded machine cupsd takes its time.
  for (let i = 0; i < 600; i++) {
    try {
      if (/scheduler is running/.test(server.lpstat("-r"))) return server;
    } catch {
      // not yet
    }
    if (child.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const log = existsSync(path.join(dir, "log", "error_log")) ? readFileSync(path.join(dir, "log", "error_log"), "utf8") : "";
  await server.stop();
  throw new Error(`cupsd did not start:\n${log}`);
}

// Waits until the device file of QUEUE holds a whole PDF, and returns it.
export async function deviceBytes(server, queue, limitMs = 20000) {
  const file = server.device(queue);
  for (let waited = 0; waited < limitMs; waited += 50) {
    if (existsSync(file) && statSync(file).size > 0) {
      const bytes = readFileSync(file);
      if (bytes.includes("%%EOF")) return bytes;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return existsSync(file) ? readFileSync(file) : Buffer.alloc(0);
}
