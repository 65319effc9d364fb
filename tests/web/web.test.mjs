// The page that `readmec web` writes, in Chromium: the same screens as the terminal viewer (run
// in tmux beside it and given the same keys), every key of the topic viewer, printing, MMMODE,
// and no request for anything but the page itself. Also takes the page's figures (size, first
// frame, key to drawn frame) and writes them to $README_WEB_FIGURES when that is set.
//
// Environment: README_BUILD (the build folder with readmec and readme-web/), CHROMIUM (default
// /usr/bin/chromium).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.env.README_BUILD || path.join(here, "../../build/default"));
const readmec = path.join(build, "readmec");
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium";

let tmp, server, port, context, page;
const served = [];       // requests the server answered as the page's server
const proxied = [];      // requests that came to it as the browser's proxy
const pageRequests = []; // every request the page made, as the browser reports it
let pageHtml, pageNoFontSize = 0;
const figures = { firstFrames: [], fromResponse: [], keyFrames: [] };

// --- The terminal viewer in tmux ----------------------------------------------------------------
let tmuxSocket;
const tmux = (...args) => execFileSync("tmux", ["-S", tmuxSocket, "-f", "/dev/null", ...args],
  { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
function startTerminal(program, extraEnv = []) {
  try { tmux("kill-server"); } catch { /* none yet */ }
  tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
    `env -u README_LPT1 LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color README_LPT1=/dev/null ${extraEnv.join(" ")} '${program}'; sleep 60`);
  try { tmux("set", "-g", "xterm-keys", "on"); } catch { /* older tmux */ }
}
const terminalScreen = () => tmux("capture-pane", "-p", "-t", "t").split("\n").slice(0, 25)
  .map(l => l.replace(/\s+$/, ""));

// The browser's keys and what tmux sends for the same key.
const tmuxKey = {
  Enter: "Enter", Escape: "Escape", ArrowDown: "Down", ArrowUp: "Up", ArrowLeft: "Left",
  ArrowRight: "Right", PageDown: "NPage", PageUp: "PPage", Home: "Home", End: "End",
  "Control+PageDown": "C-NPage", "Control+PageUp": "C-PPage", "Control+w": "C-w",
  "Control+z": "C-z", "Control+Enter": "C-j", "Control+f": "C-f", F1: "F1", F3: "F3",
  "Shift+F3": "S-F3", Space: "Space", "/": "/", n: "n", "Shift+N": "N", q: "q", b: "b",
  p: "p", "Shift+P": "P",
};

// --- The page --------------------------------------------------------------------------------------
const pageScreen = () => page.evaluate(() =>
  [...document.querySelectorAll("#screen > .row")].map(row =>
    [...row.children].map(cell => cell.textContent).join("").replace(/\s+$/, "")));
const pageAttr = (column, row) => page.evaluate(([c, r]) =>
  Number(document.querySelectorAll("#screen > .row")[r].children[c].className.slice(1)), [column, row]);

async function until(what, condition, ms = 5000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await condition();
    if (last.ok) return last;
    if (Date.now() > end) assert.fail(`${what}\n${last.message || ""}`);
    await new Promise(r => setTimeout(r, 30));
  }
}

// Waits until the page and the terminal show the same screen, and returns it.
async function sameScreens(what) {
  const result = await until(`${what}: the page and the terminal differ`, async () => {
    const web = await pageScreen(), term = terminalScreen();
    const ok = web.join("\n") === term.join("\n");
    return { ok, web, message: `--- page:\n${web.join("\n")}\n--- terminal:\n${term.join("\n")}` };
  });
  return result.web;
}

async function press(key, terminalKey = key) {
  await page.keyboard.press(key);
  tmux("send-keys", "-t", "t", tmuxKey[terminalKey] ?? terminalKey);
  // A terminal tells Esc from the start of a key's sequence by the pause behind it (ESCDELAY,
  // 100 ms): the next key waits that long.
  if (terminalKey === "Escape") await new Promise(r => setTimeout(r, 250));
}

async function screenHas(text) {
  await until(`the page never shows '${text}'`, async () => {
    const s = await pageScreen();
    return { ok: s.some(l => l.includes(text)), message: s.join("\n") };
  });
}

async function openPage(query = "") {
  await page.goto(`http://127.0.0.1:${port}/help.html${query}`);
  await page.waitForFunction(() => window.readmeStats && window.readmeStats.firstFrame > 0);
  const [frame, response] = await page.evaluate(() => [window.readmeStats.firstFrame,
    performance.getEntriesByType("navigation")[0].responseEnd]);
  figures.firstFrames.push(frame);
  figures.fromResponse.push(frame - response);
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "readme-web-test-"));
  tmuxSocket = path.join(tmp, "tmux.sock");
  const pagePath = path.join(tmp, "help.html");
  const program = path.join(tmp, "readme-fixture");
  execFileSync(readmec, ["web", path.join(here, "fixture.rdm"), "-o", pagePath]);
  execFileSync(readmec, ["bundle", path.join(here, "fixture.rdm"), "-o", program]);
  pageHtml = fs.readFileSync(pagePath);
  const noFont = pageHtml.toString("latin1").replace(/url\(data:font\/ttf;base64,[^)]*\)/, "url()");
  pageNoFontSize = zlib.gzipSync(Buffer.from(noFont, "latin1"), { level: 9 }).length;

  // One loopback server is both the page's server and the browser's proxy: a request in
  // proxy form (an absolute address, or CONNECT) is the browser reaching for the outside.
  server = http.createServer((req, res) => {
    if (/^[a-z]+:\/\//i.test(req.url)) {
      proxied.push(`${req.method} ${req.url}`);
      res.writeHead(403).end();
      return;
    }
    served.push(`${req.method} ${req.url}`);
    if (req.url.split("?")[0] === "/help.html") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(pageHtml);
    } else {
      res.writeHead(404).end();
    }
  });
  server.on("connect", (req, socket) => {
    proxied.push(`CONNECT ${req.url}`);
    socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
  });
  await new Promise(r => server.listen(0, "127.0.0.1", r));
  port = server.address().port;

  context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1024, height: 640 },
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      // No name resolves but the loopback address, and anything else goes to our server.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      `--proxy-server=http://127.0.0.1:${port}`,
    ],
  });
  page = context.pages()[0] || await context.newPage();
  page.on("request", r => pageRequests.push(r.url()));
  // The print dialog itself cannot be driven headless: the page's call of it is noted instead.
  await page.addInitScript(() => {
    window.printCalls = 0;
    window.print = () => { window.printCalls++; };
  });
  startTerminal(program);
  await openPage();
});

after(async () => {
  if (context) await context.close();
  if (server) await new Promise(r => server.close(r));
  try { tmux("kill-server"); } catch { /* gone */ }
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  writeFigures();
});

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
}

function writeFigures() {
  const frames = figures.keyFrames;
  const lines = [
    `page size: ${pageHtml ? pageHtml.length : 0} bytes, ${pageHtml ? zlib.gzipSync(pageHtml, { level: 9 }).length : 0} gzipped; without the font ${pageNoFontSize} gzipped (goal < 153600)`,
    `first frame after load: median ${median(figures.firstFrames).toFixed(1)} ms of ${figures.firstFrames.length} loads, range ${Math.min(...figures.firstFrames).toFixed(1)}-${Math.max(...figures.firstFrames).toFixed(1)} (goal < 150); from the end of the response: median ${median(figures.fromResponse).toFixed(1)} ms`,
    `key to drawn frame: median ${median(frames.map(f => f.frame)).toFixed(1)} ms of ${frames.length} keys, 90th percentile ${[...frames.map(f => f.frame)].sort((a, b) => a - b)[Math.floor(frames.length * 0.9)]?.toFixed(1)} (goal < 16); key to cells updated: median ${median(frames.map(f => f.drawn)).toFixed(1)} ms`,
  ];
  for (const l of lines) console.log(`# ${l}`);
  if (process.env.README_WEB_FIGURES) fs.writeFileSync(process.env.README_WEB_FIGURES, lines.join("\n") + "\n");
}

async function collectKeyFrames() {
  const keys = await page.evaluate(() => { const k = window.readmeStats.keys; window.readmeStats.keys = []; return k; });
  figures.keyFrames.push(...keys);
}

// --- The tests ------------------------------------------------------------------------------------

test("title screen and root menu as in the terminal, with the help's title", async () => {
  assert.equal(await page.title(), "Web page test help");
  const screen = await sameScreens("start");
  assert.match(screen[0], /Web page test help/);
  assert.match(screen[5], /Short topic/);
  assert.equal(await pageAttr(0, 0), 0x1e, "the title line is yellow on blue");
  assert.equal(await pageAttr(0, 1), 0x07, "the shade is light grey on black");
});

test("a sub-menu and a topic in it as in the terminal", async () => {
  await press("ArrowDown");
  await press("ArrowDown");
  await sameScreens("the bar on the sub-menu");
  await press("Enter");
  const menu = await sameScreens("the sub-menu");
  assert.ok(menu.some(l => l.includes("Nested topic")));
  await press("Enter");
  const topic = await sameScreens("the nested topic");
  assert.ok(topic.some(l => l.includes("A topic inside the sub-menu.")));
  await press("Escape");
  await press("ArrowDown");
  await press("Enter");
  await sameScreens("the blinking topic");
  const blinking = await page.evaluate(() => document.querySelectorAll("#screen span.a206").length);
  assert.ok(blinking > 20, `blinking yellow on red cells: ${blinking}`);
  const phases = new Set();
  for (let i = 0; i < 20 && phases.size < 2; i++) {
    phases.add(await page.evaluate(() => document.getElementById("screen").classList.contains("blink-off")));
    await new Promise(r => setTimeout(r, 60));
  }
  assert.equal(phases.size, 2, "blinking text goes off and on again");
  await press("Escape");
  await press("Escape");
  await sameScreens("back in the root menu");
  await collectKeyFrames();
});

test("every key of the topic viewer as in the terminal", async () => {
  await press("ArrowUp");
  await press("Enter");
  await screenHas("Line 1 of 61");
  await sameScreens("the long topic");
  const keys = ["ArrowDown", "ArrowDown", "PageDown", "PageDown", "ArrowUp", "PageUp", "PageUp",
    "End", "Home", "Control+PageDown", "Control+PageUp", "Control+z", "Control+z", "Control+w",
    "PageDown", "Control+w", "ArrowLeft", "ArrowRight"];
  for (const key of keys) {
    await press(key);
    await sameScreens(`after ${key}`);
  }
  await collectKeyFrames();
  // The browser keeps Ctrl-PgUp, Ctrl-PgDn and Ctrl-W; their stand-ins do the same.
  const standIns = [["Control+End", "Control+PageDown"], ["Control+Home", "Control+PageUp"],
    ["Control+ArrowDown", "Control+z"], ["Control+ArrowDown", "Control+z"],
    ["Control+ArrowUp", "Control+w"]];
  for (const [key, terminalKey] of standIns) {
    await press(key, terminalKey);
    await sameScreens(`after ${key}, the stand-in for ${terminalKey}`);
  }
  // The keys of the reader's additions: whatever they do in the terminal, they do here.
  for (const key of ["/", "Control+f", "n", "Shift+N", "F3", "Shift+F3", "F1", "Space", "b"]) {
    await press(key);
    await sameScreens(`after ${key}`);
    await press("Escape");
    await sameScreens(`after ${key} and Esc`);
    const s = await pageScreen();
    if (!s.some(l => l.includes(" of 61"))) {
      await press("Enter");
      await screenHas("of 61");
    }
  }
  await press("Control+Enter");
  await sameScreens("Ctrl-Enter closed the topic");
  await press("Enter");
  await press("Enter");
  await sameScreens("Enter closed the topic");
});

test("P prints the topic's pages through the print dialog; Esc at the prompt prints nothing", async () => {
  await press("ArrowUp");
  await press("Enter");
  await screenHas("Line 1 of 5");
  await press("p");
  await screenHas("Ready printer and press a key (ESC to cancel)");
  await sameScreens("the print prompt");
  await press("Escape");
  await sameScreens("the prompt gone");
  await new Promise(r => setTimeout(r, 200));
  assert.equal(await page.evaluate(() => window.readmeStats.prints), 0, "Esc sends nothing");
  assert.equal(await page.evaluate(() => window.printCalls), 0);

  await press("Shift+P");
  await screenHas("Ready printer and press a key (ESC to cancel)");
  await press("Enter");
  await until("the print dialog never opened", async () =>
    ({ ok: await page.evaluate(() => window.printCalls) === 1 }));
  await sameScreens("back in the topic after printing");
  const pages = await page.evaluate(() => [...document.querySelectorAll("#printout pre")].map(p => p.textContent));
  // As a printer puts the bytes on paper: the line feeds of the top margin leave the head
  // behind the margin spaces of the job and the page, the highlighting bytes and the club
  // (byte 5, a control byte to a printer) print nothing.
  assert.deepEqual(pages, ["\n\n      Plain line of the short topic\n   Bright words then reverse words end\n" +
    "   Glyphs: é ü Ç ñ £ ░▒▓█ ┌─┐ ╔═╗  ≡ ± ½\n   Last line\n\n"]);
  // On paper only the job shows, in the page's monospaced font.
  await page.emulateMedia({ media: "print" });
  const shown = await page.evaluate(() => [getComputedStyle(document.getElementById("screen")).display,
    getComputedStyle(document.querySelector("#printout pre")).fontFamily]);
  await page.emulateMedia({ media: "screen" });
  assert.equal(shown[0], "none");
  assert.match(shown[1], /ReadmePC/);
  await press("Escape");
  await sameScreens("back in the root menu");
});

test("leaving the first menu ends the help; Enter reads it again", async () => {
  await press("Escape");
  await screenHas("");
  await until("no closing note", async () => ({ ok: await page.evaluate(() =>
    (document.getElementById("note") || {}).textContent === "End of help. Press Enter to read it again.") }));
  assert.ok((await pageScreen()).every(l => l === ""), "the screen is cleared");
  await page.keyboard.press("Enter");
  await screenHas("Web page test help");
});

test("MMMODE=M as a page parameter: monochrome colours", async () => {
  startTerminal(path.join(tmp, "readme-fixture"), ["MMMODE=M"]);
  await openPage("?MMMODE=M");
  await sameScreens("monochrome start");
  assert.equal(await pageAttr(0, 0), 0x70, "the title line in reverse video");
  const attrs = await page.evaluate(() => [...document.querySelectorAll("#screen span")]
    .map(c => Number(c.className.slice(1))));
  const odd = attrs.filter(a => ![0, 7].includes(a & 7) || ![0, 0x70].includes(a & 0x70));
  assert.deepEqual(odd, [], "every colour is white or black");
  await press("Enter");
  await sameScreens("monochrome topic");
  await collectKeyFrames();
  for (let i = 0; i < 3; i++) await openPage();  // more first frames for the figures
});

test("the page asks for nothing but itself", t => {
  // Chromium's own attempts (updates, accounts) came to the proxy and were refused.
  for (const r of proxied) t.diagnostic(`refused for the browser itself: ${r}`);
  assert.ok(served.length > 0 && served.every(r => /^GET \/help\.html(\?MMMODE=M)?$/.test(r)),
    `requests to the server: ${served.join(", ")}`);
  const others = pageRequests.filter(u => !u.startsWith(`http://127.0.0.1:${port}/help.html`) &&
    !u.startsWith("data:"));
  assert.deepEqual(others, []);
  assert.ok(pageNoFontSize < 150 * 1024, `the page without its font is ${pageNoFontSize} bytes gzipped`);
});
