/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

// The build is embedded in the executable; TAVRO_PAGE_OUT_DIR points it into the build tree.
export default defineConfig({
  plugins: [preact()],
  base: "/",
  build: {
    outDir: process.env.TAVRO_PAGE_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
  },
});
