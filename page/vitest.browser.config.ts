// Runs the page's browser checks: the built page in Debian's Chromium, driven by playwright-core.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.browser.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
