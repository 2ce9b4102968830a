// The guard and the bounds of brenk-web, at the HTTP level: each refusal on its own, made by
// hand so that every header is the test's.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, chmodSync, existsSync, readdirSync } from "node:fs";
import { execFile } from "node:child_process";
import net from "node:net";
import path from "node:path";
import { startServer, request, pageHeaders, newSession, leftFiles, tempDir, top, program } from "./support.mjs";

const sample = readFileSync(path.join(top, "samples", "class.csv"));

function assertGuarded(r) {
  assert.match(r.headers["content-security-policy"] ?? "", /default-src 'none'/);
  assert.match(r.headers["content-security-policy"], /script-src 'self'(;|$)/);
  assert.match(r.headers["content-security-policy"], /frame-ancestors 'none'/);
  assert.equal(r.headers["x-frame-options"], "DENY");
  assert.equal(r.headers["referrer-policy"], "no-referrer");
}

test("the first visit turns the token into a cookie; nothing passes without it", async () => {
  const server = await startServer();
  try {
    assert.match(server.line, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{48}$/);
    const host = `127.0.0.1:${server.port}`;
    const first = await request(server.port, { target: `/?token=${server.token}`, headers: { Host: host } });
    assert.equal(first.status, 303);
    assert.equal(first.headers.location, "/");
    assertGuarded(first);
    const cookie = first.headers["set-cookie"];
    assert.match(cookie, new RegExp(`^brenk_web_token_${server.port}=${server.token};`));
    assert.match(cookie, /HttpOnly/);
    assert.match(cookie, /SameSite=Strict/);
    const page = await request(server.port, { headers: { Host: host, Cookie: `brenk_web_token_${server.port}=${server.token}` } });
    assert.equal(page.status, 200);
    assert.match(page.body, /<title>Class report<\/title>/);
    assertGuarded(page);

    const wrong = server.token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    const refused = [
      ["no token", "/", {}],
      ["a wrong token in the cookie", "/", { Cookie: `brenk_web_token_${server.port}=${wrong}` }],
      ["a wrong token in the address", `/?token=${wrong}`, {}],
      ["the token's first half", `/?token=${server.token.slice(0, 24)}`, {}],
      ["the token in the address of anything but the page", `/api/papers?token=${server.token}`, {}],
      ["an asset without the token", "/assets/app.js", {}],
      ["the token in another cookie's name", "/", { Cookie: `other=${server.token}` }],
      ["the cookie of a server on another port", "/", { Cookie: `brenk_web_token_${server.port + 1}=${server.token}` }],
    ];
    for (const [what, target, headers] of refused) {
      const r = await request(server.port, { target, headers: { Host: host, ...headers } });
      assert.equal(r.status, 403, what);
      assert.equal(r.headers["set-cookie"], undefined, what);
      assert.doesNotMatch(r.body, /Class report/, what);
      assertGuarded(r);
    }
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
  // The token is never in what the server says on standard error.
  assert.doesNotMatch(server.stderr(), new RegExp(server.token));
});

test("a Host header that does not name this server is refused (DNS rebinding)", async () => {
  const server = await startServer();
  try {
    const hosts = ["evil.example", `evil.example:${server.port}`, `127.0.0.1:${server.port + 1}`, `127.0.0.1`,
      `localhost.evil.example:${server.port}`, `127.0.0.2:${server.port}`, undefined];
    for (const host of hosts) {
      for (const target of ["/", `/?token=${server.token}`, "/api/papers"]) {
        const r = await request(server.port, { target, headers: { Host: host, Cookie: `brenk_web_token_${server.port}=${server.token}` } });
        assert.equal(r.status, 403, `${host} ${target}`);
        assert.equal(r.headers["set-cookie"], undefined);
      }
    }
    for (const host of [`127.0.0.1:${server.port}`, `localhost:${server.port}`, `LOCALHOST:${server.port}`]) {
      const r = await request(server.port, { target: "/api/papers", headers: { Host: host, Cookie: `brenk_web_token_${server.port}=${server.token}` } });
      assert.equal(r.status, 200, host);
    }
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("a request that changes something needs this server's Origin (CSRF)", async () => {
  const server = await startServer();
  try {
    const origins = ["http://evil.example", `http://127.0.0.1:${server.port + 1}`, `https://127.0.0.1:${server.port}`, "null", undefined];
    for (const origin of origins) {
      const r = await request(server.port, { method: "POST", target: "/api/sessions", headers: pageHeaders(server, { Origin: origin }), body: "" });
      assert.equal(r.status, 403, String(origin));
      assertGuarded(r);
    }
    const id = await newSession(server);
    const upload = await request(server.port, {
      method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`,
      headers: pageHeaders(server, { Origin: "http://evil.example" }), body: sample,
    });
    assert.equal(upload.status, 403);
    assert.deepEqual(leftFiles(server.scratch).filter((f) => f.endsWith("upload.csv")), []);
    const own = await request(server.port, { method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`, headers: pageHeaders(server), body: sample });
    assert.equal(own.status, 200);
    assert.equal(JSON.parse(own.body).written, true);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("an upload past the limit is refused before it is read to the end", async () => {
  const server = await startServer();
  try {
    const id = await newSession(server);
    const target = `/api/sessions/${id}/upload?name=big.csv`;
    // A declared length past the limit: refused on the headers alone, no byte of the body sent.
    const declared = await request(server.port, { method: "POST", target, headers: pageHeaders(server, { "Content-Length": String(64 << 20) }) });
    assert.equal(declared.status, 413);
    // An endless chunked body: refused once it passes the limit, while the client still sends.
    let sent = 0;
    const endless = await request(server.port, {
      method: "POST", target, headers: pageHeaders(server, { "Transfer-Encoding": "chunked" }), tolerateReset: true,
      chunks: async (socket) => {
        const chunk = Buffer.concat([Buffer.from("10000\r\n"), Buffer.alloc(0x10000, 0x41), Buffer.from("\r\n")]);
        while (!socket.destroyed && sent < (1 << 30)) {
          sent += 0x10000;
          if (!socket.write(chunk)) await new Promise((r) => { socket.once("drain", r); socket.once("close", r); });
        }
      },
    });
    // The refusal, or the connection ended under the client's feet before it read the
    // refusal: either way the server stopped reading.
    assert.ok(endless.status === 413 || endless.reset, `the answer: ${endless.status}`);
    assert.ok(sent < 64 << 20, `the client sent ${sent} bytes`);
    // The server goes on serving.
    assert.equal((await request(server.port, { target: "/api/papers", headers: pageHeaders(server) })).status, 200);
    assert.deepEqual(leftFiles(server.scratch).filter((f) => f.endsWith("upload.csv")), []);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("a file's name is only a name: a path in it is refused", async () => {
  const server = await startServer();
  try {
    const id = await newSession(server);
    const names = ["../class.csv", "a/b.csv", "..\\class.csv", "/etc/passwd", "", ".", "..", "a\u0001.csv", "x".repeat(256)];
    for (const name of names) {
      const r = await request(server.port, {
        method: "POST", target: `/api/sessions/${id}/upload?name=${encodeURIComponent(name)}`, headers: pageHeaders(server), body: sample,
      });
      assert.equal(r.status, 400, JSON.stringify(name));
    }
    assert.deepEqual(readdirSync(server.scratch).length, 1);  // the private directory alone
    assert.deepEqual(leftFiles(server.scratch).filter((f) => !f.includes("session-")).length, 1);
    // A session is named by its id; anything else is no session.
    for (const target of [`/api/sessions/../../etc/report.pdf`, `/api/sessions/session-1/report.pdf`, `/api/sessions/${id.slice(1)}/report.pdf`]) {
      const r = await request(server.port, { target, headers: pageHeaders(server) });
      assert.equal(r.status, 404, target);
    }
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

// A WebSocket handshake by hand; resolves with the status line's code.
function webSocket(server, { origin = server.origin, cookie = `brenk_web_token_${server.port}=${server.token}`, session = "x" } = {}) {
  return request(server.port, {
    target: `/classic?session=${session}`,
    headers: { Host: `127.0.0.1:${server.port}`, Cookie: cookie, Origin: origin, Upgrade: "websocket", Connection: "Upgrade",
      "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13" },
    chunks: async (socket) => setTimeout(() => socket.end(), 1500),
  });
}

test("a WebSocket from another page, or without the token, is refused", async () => {
  const server = await startServer();
  try {
    const id = await newSession(server);
    assert.equal((await webSocket(server, { origin: "http://evil.example", session: id })).status, 403);
    assert.equal((await webSocket(server, { origin: null, session: id })).status, 403);
    assert.equal((await webSocket(server, { cookie: null, session: id })).status, 403);
    assert.notEqual((await webSocket(server, { session: "0".repeat(32) })).status, 101);
    assert.equal((await webSocket(server, { session: id })).status, 101);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("sessions are bounded, one run each at a time, and expire when idle", async () => {
  const server = await startServer(["--idle-time", "2"]);
  try {
    const ids = [];
    for (let i = 0; i < 32; i++) ids.push(await newSession(server));
    const over = await request(server.port, { method: "POST", target: "/api/sessions", headers: pageHeaders(server), body: "" });
    assert.equal(over.status, 503);
    assert.match(JSON.parse(over.body).error, /32 sessions/);
    const end = await request(server.port, { method: "POST", target: `/api/sessions/${ids.pop()}/end`, headers: pageHeaders(server), body: "" });
    assert.equal(end.status, 200);
    ids.push(await newSession(server));

    // An upload whose body is still on its way holds the session's run: another is refused.
    const id = ids[0];
    let release;
    const slow = request(server.port, {
      method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`, headers: pageHeaders(server, { "Content-Length": String(sample.length) }),
      chunks: async (socket) => {
        socket.write(sample.subarray(0, 10));
        await new Promise((r) => (release = r));
        socket.write(sample.subarray(10));
      },
    });
    await new Promise((r) => setTimeout(r, 300));
    const second = await request(server.port, { method: "POST", target: `/api/sessions/${id}/report`, headers: pageHeaders(server), body: "" });
    assert.equal(second.status, 409);
    release();
    assert.equal((await slow).status, 200);

    // Idle for longer than --idle-time: every session and its files are gone.
    assert.ok(leftFiles(server.scratch).some((f) => f.endsWith("upload.csv")));
    await new Promise((r) => setTimeout(r, 4500));
    assert.deepEqual(leftFiles(server.scratch).filter((f) => f.includes("session-")), []);
    const gone = await request(server.port, { target: `/api/sessions/${id}/SCORES.DAT`, headers: pageHeaders(server) });
    assert.equal(gone.status, 404);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("a run that does not end is ended after the run time", async () => {
  // A print server that takes the connection and never answers.
  const silent = net.createServer(() => {});
  await new Promise((r) => silent.listen(0, "127.0.0.1", r));
  const server = await startServer(["--run-time", "2"], { env: { CUPS_SERVER: `127.0.0.1:${silent.address().port}` } });
  try {
    const id = await newSession(server);
    await request(server.port, { method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`, headers: pageHeaders(server), body: sample });
    const started = Date.now();
    const r = await request(server.port, { method: "POST", target: `/api/sessions/${id}/print`, headers: pageHeaders(server, { "Content-Type": "application/x-www-form-urlencoded" }), body: "queue=Office&copies=1" });
    assert.equal(r.status, 504);
    assert.ok(Date.now() - started < 20000);
    // The session is free again.
    const again = await request(server.port, { method: "POST", target: `/api/sessions/${id}/report`, headers: pageHeaders(server), body: "" });
    assert.equal(again.status, 200);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
    silent.close();
  }
});

test("SIGTERM ends the server with nothing left behind", async () => {
  const server = await startServer();
  const id = await newSession(server);
  await request(server.port, { method: "POST", target: `/api/sessions/${id}/upload?name=class.csv`, headers: pageHeaders(server), body: sample });
  await request(server.port, { method: "POST", target: `/api/sessions/${id}/report`, headers: pageHeaders(server), body: "" });
  assert.ok(leftFiles(server.scratch).some((f) => f.endsWith("report.pdf")));
  server.child.kill("SIGTERM");
  const end = await server.exited;
  assert.deepEqual(end, { code: 0, signal: null });
  assert.deepEqual(leftFiles(server.scratch), []);
  assert.deepEqual((await server.stop()).left, []);
});

function run(args) {
  return new Promise((resolve) => {
    execFile(program("brenk-web"), args, { timeout: 5000 }, (error, stdout, stderr) =>
      resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

test("beyond the loopback interface only with a token file only its owner may read", async () => {
  const dir = tempDir();
  const tokenFile = path.join(dir, "token");
  writeFileSync(tokenFile, "t".repeat(40) + "\n");
  chmodSync(tokenFile, 0o644);
  const cases = [
    [["--listen", "0.0.0.0:0"], /--token-file/],
    [["--listen", "0.0.0.0:0", "--token-file", tokenFile], /readable by no one else/],
    [["--listen", "0.0.0.0:0", "--token-file", path.join(dir, "missing")], /No such file/],
    [["--listen", "nonsense"], /ADDR:PORT/],
    [["--port", "0"], /--port/],
    [["--origin", "evil.example"], /--origin/],
  ];
  for (const [args, message] of cases) {
    const r = await run(args);
    assert.equal(r.code, 2, args.join(" "));
    assert.match(r.stderr, message, args.join(" "));
  }
  chmodSync(tokenFile, 0o600);
  const short = path.join(dir, "short");
  writeFileSync(short, "abc\n", { mode: 0o600 });
  assert.match((await run(["--listen", "0.0.0.0:0", "--token-file", short])).stderr, /at least 32/);
  const server = await startServer(["--listen", "0.0.0.0:0", "--token-file", tokenFile]);
  try {
    assert.match(server.line, /^http:\/\/0\.0\.0\.0:\d+\/$/);
    assert.doesNotMatch(server.line, /token/);
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});

test("--open hands the browser a private page that leads to the address, not the token itself", async () => {
  const dir = tempDir();
  const seen = path.join(dir, "seen");
  // A stand-in for xdg-open: what it was given, and what the file it was given holds.
  writeFileSync(path.join(dir, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" > "${seen}.args"\nf=\${1#file://}\nstat -c %a "$f" > "${seen}.mode"\ncat "$f" > "${seen}.page"\n`, { mode: 0o755 });
  const server = await startServer(["--open"], { env: { PATH: `${dir}:${process.env.PATH}` } });
  try {
    for (let i = 0; i < 100 && !existsSync(`${seen}.page`); i++) await new Promise((r) => setTimeout(r, 50));
    const args = readFileSync(`${seen}.args`, "utf8");
    assert.match(args, /^file:\/\/\/.*\/open\.html\n$/);
    assert.doesNotMatch(args, new RegExp(server.token));
    assert.equal(readFileSync(`${seen}.mode`, "utf8").trim(), "600");
    assert.ok(readFileSync(`${seen}.page`, "utf8").includes(`url=${server.line}"`));
  } finally {
    assert.deepEqual((await server.stop()).left, []);
  }
});
