// The page's module graph: every import between page files (static, re-export
// and dynamic import('./…') alike) must leave it acyclic, no page module may
// grow past the size that usually means two jobs, and the entry document
// announces (modulepreload) exactly the modules the board script loads, so
// they are fetched at once rather than one import level after another. Exits
// 1 naming each problem; run by CTest as page_import_graph.
//   node tests/page/import-graph.mjs [page dir]
import { readdir, readFile } from 'node:fs/promises';
import { resolve, join, dirname, relative } from 'node:path';

const maxLines = 600;
const root = resolve(process.argv[2] ?? 'page');
const specifier = /\b(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)|\bimport\s+['"]([^'"]+)['"]/g;

async function modules(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...await modules(path));
    else if (entry.name.endsWith('.js')) found.push(path);
  }
  return found;
}

function withoutMarkupComments(text) {
  return text.replace(/<!--[\s\S]*?-->/g, '');
}

// Comments may name imports that are not made.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');
}

const graph = new Map();
const problems = [];
for (const file of await modules(root)) {
  const text = await readFile(file, 'utf8');
  const lines = text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
  if (lines > maxLines) problems.push(`${relative(root, file)}: ${lines} lines (at most ${maxLines})`);
  const targets = [];
  for (const match of withoutComments(text).matchAll(specifier)) {
    const target = match[1] ?? match[2] ?? match[3];
    // The page's own files: relative, or from the page root as the server serves them.
    if (target.startsWith('.')) targets.push(resolve(dirname(file), target));
    else if (target.startsWith('/')) targets.push(join(root, target));
  }
  graph.set(file, targets);
}

// Depth first; a module met again while it is still on the path closes a cycle.
const state = new Map(); // file -> 'open' | 'done'
const path = [];
const cycles = [];
function visit(file) {
  state.set(file, 'open');
  path.push(file);
  for (const target of graph.get(file) ?? []) {
    if (state.get(target) === 'open') cycles.push([...path.slice(path.indexOf(target)), target]);
    else if (!state.has(target)) visit(target);
  }
  path.pop();
  state.set(file, 'done');
}
for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);
for (const cycle of cycles) problems.push('import cycle: ' + cycle.map((file) => relative(root, file)).join(' -> '));

// What app.js loads, itself included, against the entry document's preloads.
const entry = join(root, 'app.js');
const loaded = new Set();
const load = (file) => {
  if (loaded.has(file)) return;
  loaded.add(file);
  for (const target of graph.get(file) ?? []) load(target);
};
if (graph.has(entry)) load(entry);
const documentText = withoutMarkupComments(await readFile(join(root, 'index.html'), 'utf8'));
const preloaded = new Set([...documentText.matchAll(/<link\s+rel="modulepreload"\s+href="([^"]+)"/g)]
  .map((match) => join(root, match[1])));
for (const file of [...loaded].sort()) {
  if (!preloaded.has(file)) problems.push(`index.html: no modulepreload for ${relative(root, file)}`);
}
for (const file of [...preloaded].sort()) {
  if (!loaded.has(file)) problems.push(`index.html: modulepreload for ${relative(root, file)}, which app.js does not load`);
}

if (problems.length) {
  for (const problem of problems) console.error(problem);
  process.exit(1);
}
console.log(`${graph.size} page modules, no import cycle, none over ${maxLines} lines, ${loaded.size} preloaded`);
