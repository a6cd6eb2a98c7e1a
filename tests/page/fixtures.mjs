// Shared fixtures for the page specs: a static server over page/ started by
// the test run itself, and helpers that open the board in browser mode with a
// chosen local-storage document (or a storage that refuses every write).
import { test as base, expect } from '@playwright/test';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const pageRoot = resolve(fileURLToPath(new URL('../../page/', import.meta.url)));
export const STORAGE_KEY = 'quilvane-v1';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.jpg': 'image/jpeg',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Serves page/ on 127.0.0.1 with a port the system picks. "/" is index.html.
export async function startPageServer(root = pageRoot) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const type = contentTypes[extname(file)] ?? 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

export const test = base.extend({
  // One server per worker; every test gets its own browser context anyway.
  pageServer: [
    async ({}, use) => {
      const server = await startPageServer();
      await use(server);
      await server.close();
    },
    { scope: 'worker' },
  ],
  // Page errors fail the test that caused them.
  page: async ({ page }, use) => {
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await use(page);
    expect(errors.map(String), 'uncaught page errors').toEqual([]);
  },
});

export { expect };

// Opens the board in browser mode.
//   storage: undefined (empty local storage), a roster document (object, saved
//            as JSON), or a raw string stored as it is under "quilvane-v1";
//   refuse:  'full' makes every localStorage write throw QuotaExceededError,
//            'throwing' makes every local storage access throw (storage disabled).
// The seed is written once per test, so a reload sees what the page saved.
export async function openBoard(page, server, { storage, refuse, path = '/' } = {}) {
  await page.addInitScript(
    ({ key, seed, refuse }) => {
      if (seed !== undefined && !sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        localStorage.setItem(key, seed);
      }
      if (refuse === 'full') {
        Storage.prototype.setItem = function () {
          throw new DOMException('quota', 'QuotaExceededError');
        };
      } else if (refuse === 'throwing') {
        const fail = () => { throw new DOMException('denied', 'SecurityError'); };
        Object.defineProperty(window, 'localStorage', { get: fail, configurable: true });
      }
    },
    {
      key: STORAGE_KEY,
      seed: storage === undefined ? undefined
        : typeof storage === 'string' ? storage : JSON.stringify(storage),
      refuse,
    },
  );
  await page.goto(server.url + path);
  await boardReady(page);
}

// Marks the root as the GTK window does when it paints without a compositor,
// before the page's scripts run (the element may not exist yet at that point).
export async function markPaintedInSoftware(page) {
  await page.addInitScript(() => {
    const mark = () => { if (document.documentElement) document.documentElement.dataset.paint = 'software'; };
    mark();
    document.addEventListener('readystatechange', mark, { once: true });
  });
}

// The board has run its first redraw once the title carries text.
export async function boardReady(page) {
  await expect(page.locator('#title')).not.toBeEmpty();
}

// The document the page saved under "quilvane-v1" (raw text, or null).
export function storedText(page) {
  return page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY);
}

export async function storedDocument(page) {
  const text = await storedText(page);
  return text === null ? null : JSON.parse(text);
}

// Runs fn(appModule, arg) inside the page against the live board module.
export function inApp(page, fn, arg) {
  return page.evaluate(
    async ({ source, arg }) => {
      const app = await import('/app.js');
      return (0, eval)(`(${source})`)(app, arg);
    },
    { source: fn.toString(), arg },
  );
}

// A roster document with one class (or several) built from [name, score] pairs.
export function rosterDoc(classes, extra = {}) {
  const list = Object.entries(classes).map(([name, members], classIndex) => ({
    id: `c${classIndex}`,
    name,
    members: members.map(([memberName, score], index) => ({
      id: `c${classIndex}-m${index}`,
      name: memberName,
      score,
    })),
  }));
  return { classes: list, activeClassId: list[0].id, mode: 'farm', muted: false, ...extra };
}

// A class of n members named 成员1..成员n with the given score function.
export function numberedMembers(n, score = () => 0) {
  return Array.from({ length: n }, (_, i) => [`成员${i + 1}`, score(i)]);
}
