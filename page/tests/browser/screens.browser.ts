// Renders the built page in Chromium with a scripted host behind the bridge, checks the computed
// look of the key elements and saves a screenshot of every screen for a person to look at.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HostAnswer, HostCommand } from "../../src/host";
import { singlePixelColour } from "./png_pixel";
import { serveDirectory, type StaticServer } from "./static_server";

const DIST = resolve(process.env.TAVRO_PAGE_DIST ?? "dist");
const SCREENS = resolve(process.env.TAVRO_SCREENS_DIR ?? "screens");
const VIEWPORT = { width: 660, height: 900 };

const ACCENT = "rgb(217, 56, 60)";
const ACCENT_HOVER = "rgb(185, 43, 47)";
const ACCENT_TEXT = "rgb(206, 53, 57)";
const WHITE = "rgb(255, 255, 255)";
// Only fonts that exist on the desktop: Inter (fonts-inter), then the generic family.
const FONT_STACK = "Inter, sans-serif";

type Answers = Record<string, unknown>;

// The host commands' answers, typed by the page's declaration of them.
const HOST_ANSWERS = {
  set_tray_status: null,
  check_accessibility_access: true,
  complete_onboarding: null,
  write_diagnostic_lines: null,
  show_main_window: null,
  hide_main_window: null,
} satisfies { [K in HostCommand]?: HostAnswer<K> };

const BASE_ANSWERS: Answers = {
  ...HOST_ANSWERS,
  "shell:event.listen": null,
  "shell:event.unlisten": null,
  "shell:app.version": "9.9.9",
  "shell:autostart.is_enabled": true,
  "shell:updater.check": null,
  "shell:updater.take_installed_version": null,
  "shell:global_shortcut.register": null,
  "shell:global_shortcut.unregister_all": null,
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
    // As the Linux host does before the page's own script runs.
    window.__tavroPlatform = "linux";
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
  await page.getByText("Tavro version 9.9.9").waitFor();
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

interface TextIssue {
  text: string;
  fontSize: number;
  contrast: number;
  needed: number;
}

// Every visible text that a reader cannot read comfortably: below 14 px, or below the WCAG 2.2 AA
// contrast against what lies behind it (4.5:1; 3:1 for large text). The colours are composited
// as drawn: the text's colour and its elements' opacity over their backgrounds, from the root.
async function readabilityIssues(page: Page): Promise<TextIssue[]> {
  return page.evaluate(() => {
    type Rgba = [number, number, number, number];
    const parse = (colour: string): Rgba => {
      const parts = colour.match(/[\d.]+/g)!.map(Number);
      return [parts[0], parts[1], parts[2], parts[3] ?? 1];
    };
    const over = (top: Rgba, bottom: Rgba): Rgba => {
      const a = top[3];
      return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1) as Rgba;
    };
    const luminance = ([r, g, b]: Rgba) => {
      const linear = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const issues: TextIssue[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim() ?? "";
      const element = node.parentElement!;
      const range = document.createRange();
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      if (!text || box.width === 0 || box.height === 0) continue;
      // Text under the update prompt's layer is covered, not read.
      const topmost = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (!topmost || !(element.contains(topmost) || topmost.contains(element))) continue;

      const chain: Element[] = [];
      for (let e: Element | null = element; e; e = e.parentElement) chain.unshift(e);
      let behind: Rgba = [255, 255, 255, 1];
      let opacity = 1;
      for (const e of chain) {
        const style = getComputedStyle(e);
        const background = parse(style.backgroundColor);
        opacity *= Number(style.opacity);
        if (background[3] > 0) behind = over([...background.slice(0, 3), background[3] * opacity] as Rgba, behind);
      }
      const style = getComputedStyle(element);
      const colour = parse(style.color);
      const drawn = over([colour[0], colour[1], colour[2], colour[3] * opacity], behind);
      const [light, dark] = [luminance(drawn), luminance(behind)].sort((a, b) => b - a);
      const contrast = (light + 0.05) / (dark + 0.05);
      const fontSize = parseFloat(style.fontSize);
      const large = fontSize >= 24 || (fontSize >= 18.66 && Number(style.fontWeight) >= 700);
      const needed = large ? 3 : 4.5;
      if (fontSize < 14 || contrast < needed) {
        issues.push({ text, fontSize, contrast: Math.round(contrast * 100) / 100, needed });
      }
    }
    return issues;
  });
}

// The font families that Chromium drew each selected element's text with.
async function fontsUsed(page: Page, selectors: string[]): Promise<Record<string, string[]>> {
  const cdp = await context.newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
  const used: Record<string, string[]> = {};
  for (const selector of selectors) {
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    used[selector] = fonts.map((font) => font.familyName);
  }
  await cdp.detach();
  return used;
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
    for (const selector of [".eyebrow", "h1 .accent"]) {
      expect((await styleOf(page, selector, ["color"])).color).toBe(ACCENT);
    }
    // On the grey rows the accent is a shade darker, to stay readable.
    expect((await styleOf(page, ".step-number", ["color"])).color).toBe(ACCENT_TEXT);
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
      "font-size": "14px",
      "font-weight": "700",
      "background-color": WHITE,
      color: "rgb(47, 52, 56)",
    });
    const rows = await page.locator(".shortcuts").allTextContents();
    expect(rows.map((row) => row.replace(/\s/g, ""))).toEqual(["LinuxCtrl+Shift+R"]);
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

  it("draws its text in Inter, readable, and fits the window without scrolling", async () => {
    const used = await fontsUsed(page, ["h1", ".intro", ".step h2", ".step p", "kbd", ".tray-note", ".version-line"]);
    // The installed faces are families of their own per weight: "Inter", "Inter Extra Bold"
    // (fonts-inter 3 on Debian 12), "Inter ExtraBold" (fonts-inter 4 on Debian 13)...
    for (const families of Object.values(used)) {
      expect(families).toHaveLength(1);
      expect(families[0]).toMatch(/^Inter( (Thin|Extra ?Light|Light|Medium|Semi ?Bold|Bold|Extra ?Bold|Black))?$/);
    }
    expect(await readabilityIssues(page)).toEqual([]);
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    expect(height).toBeLessThanOrEqual(VIEWPORT.height);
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
    expect(await readabilityIssues(page)).toEqual([]);
    await saveScreenshot(page, "step2-granted.png");

    await page.getByRole("button", { name: "Kom i gang" }).click();
    await page.getByText("Find Tavro i panelet").waitFor();
    expect(await readabilityIssues(page)).toEqual([]);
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
      color: "rgb(107, 112, 116)",
    });
    expect(await readabilityIssues(page)).toEqual([]);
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
    // The whole screen, also what lies below the fold.
    await page.setViewportSize({ width: VIEWPORT.width, height: 2000 });
    expect(await readabilityIssues(page)).toEqual([]);
    await page.setViewportSize(VIEWPORT);
    await saveScreenshot(page, "settings.png");
    await saveScreenshot(page, "settings-full.png", true);
    await page.close();
  });

  it("draws a hovered option unlike the chosen one", async () => {
    const page = await openPage();
    await page.evaluate(() => window.__tavroEvent?.("navigate", "settings"));
    const english = page.getByRole("button", { name: /English/ });
    await english.waitFor();
    await english.hover();
    const hovered = await english.evaluate((element) => getComputedStyle(element).borderTopColor);
    const chosen = await styleOf(page, ".language-option.selected", ["border-top-color"]);
    expect(hovered).not.toBe(chosen["border-top-color"]);
    expect(hovered).not.toBe(ACCENT);
    expect(await english.locator(".language-check").count()).toBe(0);
    await page.close();
  });
});

describe("the version line", () => {
  it("lines up with the step's texts, well apart from the eyebrow", async () => {
    const page = await openPage();
    await page.getByText("Tavro version 9.9.9").waitFor();
    const box = (selector: string) =>
      page.locator(selector).first().evaluate((element) => {
        const rect = element.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(element);
        return { left: range.getBoundingClientRect().left, top: rect.top, bottom: rect.bottom };
      });
    const version = await box(".version-line");
    const eyebrow = await box(".eyebrow");
    expect(Math.abs(version.left - eyebrow.left)).toBeLessThanOrEqual(1);
    expect(eyebrow.top - version.bottom).toBeGreaterThanOrEqual(16);
    await page.close();
  });
});

// A GNOME 46 session on Wayland as the host reports it: the consent and the custom shortcut are
// still to do.
const GNOME_46_WAYLAND = {
  session: "wayland",
  desktop: "gnome",
  desktop_version: "46",
  shortcut: "command-only",
  keys: "portal",
  clipboard: "portal",
  consent: "needed",
  missing: [],
  gnome_shortcut: "absent",
};

describe("on a Wayland desktop", () => {
  it("settings show the steps, the line to copy and the offer to add the shortcut", async () => {
    const page = await openPage({ desktop_access: GNOME_46_WAYLAND, "shell:clipboard.write_text": null });
    await page.evaluate(() => window.__tavroEvent?.("navigate", "settings"));
    await page.getByText("Du bruger GNOME 46 med Wayland.").waitFor();
    await page.getByRole("button", { name: "Kopiér" }).click();
    await page.getByRole("button", { name: "✓ Kopieret" }).waitFor();
    expect(await styleOf(page, ".copy-line code", ["font-size", "user-select"])).toEqual({
      "font-size": "14px",
      "user-select": "all",
    });
    await page.setViewportSize({ width: VIEWPORT.width, height: 2400 });
    expect(await readabilityIssues(page)).toEqual([]);
    await page.setViewportSize(VIEWPORT);
    await saveScreenshot(page, "settings-gnome-46-wayland.png", true);
    await page.close();
  });

  it("onboarding step 2 asks the desktop's consent and explains a refusal", async () => {
    const page = await openPage({ desktop_access: GNOME_46_WAYLAND, request_input_access: { consent: "refused" } });
    await page.getByRole("button", { name: "Fortsæt" }).click();
    await page.getByText("Hvorfor skal Tavro have lov?").waitFor();
    expect(await readabilityIssues(page)).toEqual([]);
    await saveScreenshot(page, "step2-wayland-consent.png");
    await page.getByRole("button", { name: "Giv Tavro lov" }).click();
    await page.getByText("Du sagde nej").waitFor();
    expect(await readabilityIssues(page)).toEqual([]);
    await saveScreenshot(page, "step2-wayland-refused.png");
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
    expect(await readabilityIssues(page)).toEqual([]);
    await saveScreenshot(page, "update-prompt.png");

    // While installing the button says so, as readable as before.
    await page.evaluate(() => {
      const channel = window.webkit!.messageHandlers!.tavro!;
      const answer = channel.postMessage.bind(channel);
      channel.postMessage = (message: unknown) =>
        (message as { cmd: string }).cmd === "shell:updater.download_and_install" ? new Promise(() => {}) : answer(message);
    });
    await page.getByRole("button", { name: "Opdater Tavro" }).click();
    await page.getByText("Opdaterer Tavro...").waitFor();
    expect(await readabilityIssues(page)).toEqual([]);
    await page.close();
  });

  it("tells the user once which version an update installed", async () => {
    const page = await openPage({ "shell:updater.take_installed_version": "0.1.18" });
    await page.getByRole("heading", { name: "Tavro er opdateret" }).waitFor();
    expect(await readabilityIssues(page)).toEqual([]);
    await saveScreenshot(page, "update-installed.png");
    await page.close();
  });
});
