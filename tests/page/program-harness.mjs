// Shared set-up of the page specs that drive the real program: skipped without a
// test build, time allowed for window start-up, and every window a test started
// stopped and its folder removed afterwards, whatever the test's outcome.
import { existsSync } from 'node:fs';
import { test } from './fixtures.mjs';
import { launchDesktop, binaryPath } from '../e2e/webdriver.mjs';

// Call once at the top of a test file; gives the launcher its tests use.
export function desktopSuite() {
  // Run by hand without a build, these are skipped; under CTest the path is
  // always given, so a missing binary fails them.
  test.skip(!process.env.QUILVANE_BINARY && !existsSync(binaryPath()), 'no test build of the program');
  test.describe.configure({ timeout: 120_000 });

  const started = [];
  test.afterEach(async () => {
    // Newest first: a later start may reuse the folder of an earlier one.
    for (const app of started.splice(0).reverse()) await app.cleanup();
  });
  return async (options) => {
    const app = await launchDesktop(options);
    started.push(app);
    return app;
  };
}
