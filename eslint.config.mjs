// ESLint for the page and the JavaScript around it: the recommended rules, with
// the globals each folder really runs with. CI runs it (tools/style-check.sh eslint).
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/**', 'node_modules/**', 'test-results/**', 'playwright-report/**'] },
  js.configs.recommended,
  {
    rules: {
      // `catch {}` marks a failure that does not matter (a process already gone,
      // a file already removed); an empty block anywhere else is still an error.
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    // The board page: ES modules in the browser (Chromium, or the window's WebKit).
    files: ['page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    // Scripts the window injects into the page before any of its own run.
    files: ['host/shell/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    // Node programs that drive a browser: the functions they hand to
    // page.evaluate run in the page, so the browser's globals are theirs too.
    files: ['tests/**/*.{js,mjs}', 'bench/**/*.{js,mjs}', 'tools/**/*.{js,mjs}'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Playwright reads a fixture's dependencies from its first parameter's
    // destructuring, so a fixture that needs none must write `({}, use)`.
    files: ['tests/page/**/*.mjs'],
    rules: { 'no-empty-pattern': 'off' },
  },
];
