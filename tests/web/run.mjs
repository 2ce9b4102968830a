// Runs one file of brenk-web's tests with node's test runner: SUITE.test.mjs. A suite that needs
// the browser ends with status 77 (skipped) where Chromium or puppeteer-core is missing.
import { spawnSync } from "node:child_process";
import { mkdirSync, existsSync } from "node:fs";
import path from "node:path";
import { here, haveBrowser } from "./support.mjs";

const suite = process.argv[2];
const file = path.join(here, `${suite}.test.mjs`);
if (!existsSync(file)) {
  console.error(`no such suite: ${suite}`);
  process.exit(2);
}
if (suite !== "http" && !haveBrowser()) {
  console.error("skipped: /usr/bin/chromium or tests/web/node_modules/puppeteer-core is missing (scripts/test installs them)");
  process.exit(77);
}
if (process.env.BRENK_TEST_TMP) mkdirSync(process.env.BRENK_TEST_TMP, { recursive: true });
const r = spawnSync(process.execPath, ["--test", "--test-concurrency=1", file], { stdio: "inherit" });
process.exit(r.status ?? 1);
