// Renders the built page in Chromium with a scripted host behind the bridge, checks the computed
// look of the key elements and saves a screenshot of every screen for a person to look at.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { singlePixelColour } from "./png_pixel";
import { serveDirectory, type StaticServer } from "./static_server";

const DIST = resolve(process.env.TAVRO_PAGE_DIST ?? "dist");
const SCREENS = resolve(process.env.TAVRO_SCREENS_DIR ?? "screens");
const VIEWPORT = { width: 660, height: 900 };

const ACCENT = "rgb(217, 56, 60)";
const ACCENT_HOVER = "rgb(185, 43, 47)";
const WHITE = "rgb(255, 255, 255)";
const FONT_STACK = 'Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

type Answers = Record<string, unknown>;

const BASE_ANSWERS: Answers = {
  "shell:event.listen": null,
  "shell:event.unlisten": null,
  "shell:app.version": "0.1.17",
  "shell:autostart.is_enabled": true,
  "shell:updater.check": null,
  "shell:global_shortcut.register": null,
  "shell:global_shortcut.unregister_all": null,
  set_tray_status: null,
  check_accessibility_access: true,
  complete_onboarding: null,
  write_diagnostic_log: null,
  show_main_window: null,
  hide_main_window: null,
};

let server: StaticServer;
let context: BrowserContext;
let profile: string;

beforeAll(async () => {
  mkdirSync(SCREENS, { recursive: true });
  server = await serveDirectory(DIST);
  profile = mkdtempSync(join(tmpdir(), "tavro-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.TAVRO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    viewport: VIEWPORT,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Opens the page with a host that answers every command from <answers>.
async function openPage(answers: Answers = {}): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript((table: Answers) => {
    window.webkit = {
      messageHandlers: {
        tavro: {
          postMessage: async (message: unknown) => {
            const { cmd } = message as { cmd: string };
            return cmd in table ? { ok: true, value: table[cmd] } : { ok: false, error: `unknown command ${cmd}` };
          },
        },
      },
    };
  }, { ...BASE_ANSWERS, ...answers });
  await page.goto(server.url);
  await page.getByText("Tavro version 0.1.17").waitFor();
  return page;
}

async function styleOf(page: Page, selector: string, properties: string[]): Promise<Record<string, string>> {
  return page.locator(selector).first().evaluate((element, names) => {
    const style = getComputedStyle(element);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
  }, properties);
}

async function boxOf(page: Page, selector: string) {
  return page.locator(selector).first().evaluate((element) => {
    const rect = element.getBoundingClientRect();
    return {
      left: rect.left,
      top: rect.top,
      width: rect.width,
      height: rect.height,
      // The padding box, against which absolutely placed children are laid out.
      paddingRight: rect.left + element.clientLeft + element.clientWidth,
      paddingBottom: rect.top + element.clientTop + element.clientHeight,
    };
  });
}

async function colourAt(page: Page, x: number, y: number): Promise<string> {
  return singlePixelColour(await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } }));
}

async function saveScreenshot(page: Page, name: string, fullPage = false) {
  await page.mouse.move(0, 0);
  await page.waitForTimeout(250);
  await page.screenshot({ path: join(SCREENS, name), fullPage });
}

describe("onboarding step 1", () => {
  let page: Page;
  beforeAll(async () => {
    page = await openPage();
  });

  it("lays out the card and the type", async () => {
    expect(await styleOf(page, "body", ["font-family", "font-synthesis-weight", "font-synthesis-style"])).toEqual({
      "font-family": FONT_STACK,
      "font-synthesis-weight": "none",
      "font-synthesis-style": "none",
    });
    expect(await styleOf(page, "button", ["font-family"])).toEqual({ "font-family": FONT_STACK });
    expect(
      await styleOf(page, ".onboarding-card", [
        "max-width",
        "border-radius",
        "box-shadow",
        "padding",
        "overflow",
        "box-sizing",
        "background-color",
      ]),
    ).toEqual({
      "max-width": "650px",
      "border-radius": "32px",
      "box-shadow": "rgba(28, 34, 38, 0.1) 0px 24px 70px 0px",
      padding: "42px 46px 34px",
      overflow: "hidden",
      "box-sizing": "border-box",
      "background-color": WHITE,
    });
    // The 36 px padding of the page leaves 588 px for the card in a 660 px window.
    expect((await boxOf(page, ".onboarding-card")).width).toBe(VIEWPORT.width - 2 * 36);
    expect((await boxOf(page, ".onboarding-logo")).width).toBe(110);
    const logo = await page.locator(".onboarding-logo").evaluate((image: HTMLImageElement) => ({
      src: new URL(image.src).pathname,
      loaded: image.complete && image.naturalWidth > 0,
    }));
    expect(logo).toEqual({ src: expect.stringMatching(/^\/assets\/logo-[\w-]+\.svg$/), loaded: true });
    expect(await styleOf(page, ".onboarding", ["background-color"])).toEqual({
      "background-color": "rgb(245, 246, 246)",
    });
  });

  it("colours the eyebrow, the accent word and the step numbers with the accent", async () => {
    for (const selector of [".eyebrow", "h1 .accent", ".step-number"]) {
      expect((await styleOf(page, selector, ["color"])).color).toBe(ACCENT);
    }
    expect(await styleOf(page, "h1", ["font-size", "font-weight", "letter-spacing"])).toEqual({
      "font-size": "44.8px",
      "font-weight": "850",
      "letter-spacing": "-2.464px",
    });
  });

  it("draws the key caps", async () => {
    expect(
      await styleOf(page, "kbd", [
        "min-width",
        "padding",
        "border-top-width",
        "border-bottom-width",
        "border-top-color",
        "border-radius",
        "font-size",
        "font-weight",
        "background-color",
        "color",
      ]),
    ).toEqual({
      "min-width": "28px",
      padding: "4px 7px",
      "border-top-width": "1px",
      "border-bottom-width": "2px",
      "border-top-color": "rgb(217, 220, 222)",
      "border-radius": "7px",
      "font-size": "11.2px",
      "font-weight": "700",
      "background-color": WHITE,
      color: "rgb(47, 52, 56)",
    });
    expect((await page.locator(".shortcuts").first().textContent())?.replace(/\s/g, "")).toBe("Mac⌘+Shift+R");
  });

  it("draws the primary button as a pill that darkens and lifts on hover", async () => {
    const button = page.getByRole("button", { name: "Fortsæt" });
    expect(
      await styleOf(page, ".primary-button", ["background-color", "color", "border-radius", "font-weight", "column-gap"]),
    ).toEqual({
      "background-color": ACCENT,
      color: WHITE,
      "border-radius": "999px",
      "font-weight": "750",
      "column-gap": "12px",
    });
    expect((await boxOf(page, ".primary-button")).height).toBe(52);
    await button.hover();
    await page.waitForTimeout(400);
    expect(await styleOf(page, ".primary-button", ["background-color", "transform"])).toEqual({
      "background-color": ACCENT_HOVER,
      transform: "matrix(1, 0, 0, 1, 0, -1)",
    });
    await page.mouse.move(0, 0);
  });

  it("places the red accent at the lower right corner, clipped by the card", async () => {
    const card = await boxOf(page, ".onboarding-card");
    const accent = await boxOf(page, ".red-accent");
    expect(accent.width).toBe(160);
    expect(accent.height).toBe(160);
    expect(accent.left + accent.width - card.paddingRight).toBeCloseTo(80, 0);
    expect(accent.top + accent.height - card.paddingBottom).toBeCloseTo(90, 0);
    expect(await styleOf(page, ".red-accent", ["pointer-events", "background-color", "z-index"])).toEqual({
      "pointer-events": "none",
      "background-color": ACCENT,
      "z-index": "auto",
    });
    await page.mouse.move(0, 0);
    await page.waitForTimeout(250);
    expect(await colourAt(page, card.paddingRight - 20, card.paddingBottom - 20)).toBe("#d9383c");
    // Outside the card the circle is clipped: the same shadowed grey as at the mirrored point left of it.
    const outside = await colourAt(page, card.paddingRight + 10, card.paddingBottom - 30);
    expect(outside).toBe(await colourAt(page, card.left - 9, card.paddingBottom - 30));
    expect(outside).not.toBe("#d9383c");
  });

  it("stacks the button and the note above the red accent and the step rows beneath it", async () => {
    for (const selector of [".primary-button", ".tray-note"]) {
      expect(await styleOf(page, selector, ["position", "z-index"])).toEqual({ position: "relative", "z-index": "1" });
    }
    expect((await styleOf(page, ".steps", ["position"])).position).toBe("static");
  });

  it("hides the arrow from screen readers", async () => {
    expect(await page.locator(".primary-button .button-arrow").getAttribute("aria-hidden")).toBe("true");
    await saveScreenshot(page, "step1.png");
  });
});

describe("onboarding steps 2 and 3", () => {
  it("shows the granted access, then the ready screen", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Fortsæt" }).click();
    await page.getByText("Tavro har adgang").waitFor();
    expect(await styleOf(page, ".permission-screen", ["position", "z-index"])).toEqual({
      position: "relative",
      "z-index": "1",
    });
    expect(
      await styleOf(page, ".permission-box", ["grid-template-columns", "border-radius", "padding", "background-color"]),
    ).toMatchObject({ "border-radius": "20px", padding: "20px", "background-color": "rgb(245, 246, 246)" });
    expect(await styleOf(page, ".permission-icon", ["width", "height", "border-radius", "background-color", "color"])).toEqual({
      width: "34px",
      height: "34px",
      "border-radius": "50%",
      "background-color": ACCENT,
      color: WHITE,
    });
    await saveScreenshot(page, "step2-granted.png");

    await page.getByRole("button", { name: "Kom i gang" }).click();
    await page.getByText("Find Tavro i menulinjen").waitFor();
    await saveScreenshot(page, "step3.png");
    await page.close();
  });
});

describe("onboarding step 2 without access", () => {
  it("explains the permission and offers the request", async () => {
    const page = await openPage({ check_accessibility_access: false });
    await page.getByRole("button", { name: "Fortsæt" }).click();
    await page.getByText("Hvorfor skal Tavro have adgang?").waitFor();
    expect(await styleOf(page, ".privacy-note", ["margin-bottom", "color"])).toEqual({
      "margin-bottom": "26px",
      color: "rgb(139, 144, 148)",
    });
    await saveScreenshot(page, "step2-not-granted.png");
    await page.close();
  });
});

describe("settings", () => {
  it("marks the chosen language and start at login, and shows the access as granted", async () => {
    const page = await openPage();
    await page.evaluate(() => window.__tavroEvent?.("navigate", "settings"));
    await page.getByText("Tilpas").waitFor();
    await page.getByText("Tavro har adgang").waitFor();
    await page.getByText("Start Tavro ved login").waitFor();

    const selected = page.locator(".language-option.selected");
    expect(await selected.count()).toBe(2);
    expect(await styleOf(page, ".language-option.selected", ["border-top-color", "border-radius", "padding"])).toEqual({
      "border-top-color": ACCENT,
      "border-radius": "14px",
      padding: "13px 15px",
    });
    expect(await styleOf(page, ".language-check", ["width", "height", "background-color", "font-weight"])).toEqual({
      width: "26px",
      height: "26px",
      "background-color": ACCENT,
      "font-weight": "800",
    });
    expect(await styleOf(page, ".status-dot", ["width", "height", "background-color"])).toEqual({
      width: "9px",
      height: "9px",
      "background-color": "rgb(46, 155, 95)",
    });
    expect(await styleOf(page, ".settings-section", ["margin-top", "padding", "border-radius"])).toEqual({
      "margin-top": "18px",
      padding: "20px",
      "border-radius": "20px",
    });
    expect(await styleOf(page, ".settings-screen", ["position", "z-index"])).toEqual({
      position: "relative",
      "z-index": "1",
    });
    await saveScreenshot(page, "settings.png");
    await saveScreenshot(page, "settings-full.png", true);
    await page.close();
  });
});

describe("update prompt", () => {
  it("lays the dialog over everything", async () => {
    const page = await openPage({ "shell:updater.check": { version: "0.2.0", notes: "", date: "" } });
    await page.getByRole("dialog").waitFor();
    expect(await styleOf(page, ".update-overlay", ["position", "background-color", "z-index"])).toEqual({
      position: "fixed",
      "background-color": "rgba(0, 0, 0, 0.38)",
      "z-index": "100",
    });
    expect(await styleOf(page, ".update-dialog", ["max-width", "border-radius", "padding", "box-shadow"])).toEqual({
      "max-width": "430px",
      "border-radius": "22px",
      padding: "34px",
      "box-shadow": "rgba(0, 0, 0, 0.22) 0px 24px 70px 0px",
    });
    const logo = await boxOf(page, ".update-logo");
    expect([logo.width, logo.height]).toEqual([70, 70]);
    await saveScreenshot(page, "update-prompt.png");
    await page.close();
  });
});
