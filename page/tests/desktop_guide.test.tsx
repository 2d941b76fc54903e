import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { parseDesktopAccess, type DesktopAccess } from "../src/desktop_access";
import { PANEL_ITEM_NOTE } from "../src/consent_step";
import {
  CANNOT_WORK,
  GNOME_TRAY,
  NO_TRAY,
  HYPRLAND_CONF_LINE,
  HYPRLAND_LUA_LINE,
  SWAY_LINE,
  TRIGGER_COMMAND,
  desktopGuide,
  type DesktopGuide,
} from "../src/desktop_guide";
import { COPY_FAILED } from "../src/desktop_guide_view";
import { MainView } from "../src/main_view";
import { CONSENT_NOT_ASKED, GNOME_SHORTCUT_NOT_ADDED } from "../src/use_desktop_access";
import { X11_ACCESS, settle, useScreenHostPerTest } from "./fake_screen_host";

// What each desktop reports, as the host's desktop_access answers it.
const X11: DesktopAccess = X11_ACCESS;
const WLROOTS = { session: "wayland", keys: "virtual-keyboard", clipboard: "data-control", shortcut: "command-only" };
const SWAY: DesktopAccess = { ...X11, ...WLROOTS, desktop: "sway", desktop_version: "" } as DesktopAccess;
const HYPRLAND: DesktopAccess = { ...SWAY, desktop: "hyprland", shortcut: "portal" };
const RIVER: DesktopAccess = { ...SWAY, desktop: "other" };
const PORTALS = { session: "wayland", keys: "portal", clipboard: "portal" } as const;
const GNOME_46: DesktopAccess = {
  ...X11,
  ...PORTALS,
  shortcut: "command-only",
  consent: "needed",
  gnome_shortcut: "absent",
};
const GNOME_48: DesktopAccess = { ...GNOME_46, desktop_version: "48", shortcut: "portal", consent: "granted" };
const KDE: DesktopAccess = { ...GNOME_48, desktop: "kde", desktop_version: "6", consent: "refused" };
// Plasma 5.27 grants at once with an item in its panel; its portal may also leave the shortcut unbound.
const KDE_5: DesktopAccess = { ...KDE, desktop_version: "5", consent: "needed", consent_prompt: "panel-item" };
const KDE_UNBOUND: DesktopAccess = { ...KDE_5, shortcut: "command-only" };
const NO_CLIPBOARD = "GNOME 43 giver ikke adgang til udklipsholderen.";
const GNOME_43: DesktopAccess = { ...GNOME_46, desktop_version: "43", clipboard: "none", missing: [NO_CLIPBOARD] };
const NO_KEYS = "Skrivebordet kan ikke trykke taster for Tavro.";
const WESTON: DesktopAccess = { ...RIVER, keys: "none", missing: [NO_KEYS] };

// A guide reduced to what the user reads and does.
function outline(guide: DesktopGuide) {
  const texts = guide.lines.flatMap((line) =>
    line.kind === "text" ? [line.text] : line.kind === "steps" ? line.steps : [],
  );
  return {
    summary: guide.summary,
    copies: guide.lines.flatMap((line) => (line.kind === "copy" ? [line.text] : [])),
    offersGnomeShortcut: guide.lines.some((line) => line.kind === "add-gnome-shortcut"),
    asksConsent: guide.asksConsent,
    userActs: guide.userActs,
    all: texts.join(" "),
  };
}

describe("what the user has to do on each desktop", () => {
  const cases = [
    { what: "GNOME on X11", access: X11, summary: "Du bruger GNOME 46 med X11.", copies: [], offers: false, consent: false, acts: false, says: "Du skal ikke gøre noget" },
    { what: "sway", access: SWAY, summary: "Du bruger sway med Wayland.", copies: [SWAY_LINE], offers: false, consent: false, acts: true, says: "~/.config/sway/config" },
    { what: "Hyprland, even with its shortcut portal", access: HYPRLAND, summary: "Du bruger Hyprland med Wayland.", copies: [HYPRLAND_LUA_LINE, HYPRLAND_CONF_LINE], offers: false, consent: false, acts: true, says: "hyprland.conf" },
    { what: "another wlroots desktop", access: RIVER, summary: "Du bruger Wayland.", copies: [TRIGGER_COMMAND], offers: false, consent: false, acts: true, says: "Ctrl + Shift + R" },
    { what: "GNOME 46 without the shortcut", access: GNOME_46, summary: "Du bruger GNOME 46 med Wayland.", copies: [TRIGGER_COMMAND], offers: true, consent: true, acts: true, says: "Tavro kan lave den for dig." },
    { what: "GNOME 46 with the shortcut", access: { ...GNOME_46, gnome_shortcut: "present" }, summary: "Du bruger GNOME 46 med Wayland.", copies: [], offers: false, consent: true, acts: false, says: "Genvejen er lagt ind i GNOME." },
    { what: "GNOME 46 without its schemas", access: { ...GNOME_46, gnome_shortcut: "not-applicable" }, summary: "Du bruger GNOME 46 med Wayland.", copies: [TRIGGER_COMMAND], offers: false, consent: true, acts: true, says: "Lav den selv." },
    { what: "GNOME 48", access: GNOME_48, summary: "Du bruger GNOME 48 med Wayland.", copies: [], offers: false, consent: true, acts: false, says: "Sig ja." },
    { what: "KDE Plasma", access: KDE, summary: "Du bruger KDE Plasma med Wayland.", copies: [], offers: false, consent: true, acts: false, says: "Sig ja." },
    { what: "KDE Plasma that did not bind the shortcut", access: KDE_UNBOUND, summary: "Du bruger KDE Plasma med Wayland.", copies: [TRIGGER_COMMAND], offers: false, consent: true, acts: true, says: "Åbn Systemindstillinger, og vælg Genveje." },
    { what: "GNOME 43 (no clipboard)", access: GNOME_43, summary: "Du bruger GNOME 43 med Wayland.", copies: [], offers: false, consent: false, acts: true, says: "“GNOME on Xorg”" },
    { what: "weston (no keys)", access: WESTON, summary: "Du bruger Wayland.", copies: [], offers: false, consent: false, acts: true, says: "Brug X11 i stedet" },
  ] satisfies { what: string; access: DesktopAccess; summary: string; copies: string[]; offers: boolean; consent: boolean; acts: boolean; says: string }[];

  it.each(cases)("$what", ({ access, summary, copies, offers, consent, acts, says }) => {
    const guide = outline(desktopGuide(access)!);
    expect(guide).toMatchObject({ summary, copies, offersGnomeShortcut: offers, asksConsent: consent, userActs: acts });
    expect(guide.all).toContain(says);
  });

  it("names what is missing where nothing works, and gives no guide when the host cannot say", () => {
    expect(desktopGuide(GNOME_43)?.missing).toEqual([NO_CLIPBOARD]);
    expect(desktopGuide(GNOME_43)?.unusable).toBe(true);
    expect(desktopGuide(WESTON)?.unusable).toBe(true);
    expect(desktopGuide(KDE_UNBOUND)?.unusable).toBe(false);
    // Where the steps fix it, the host's line about the missing shortcut would contradict them.
    const shortcutMissing = "Du skal lave genvejen i skrivebordets indstillinger.";
    expect(desktopGuide({ ...GNOME_46, gnome_shortcut: "present", missing: [shortcutMissing] })?.missing).toEqual([]);
    expect(desktopGuide(null)).toBeNull();
  });

  it("binds the key's release to the command trigger in every configuration line", () => {
    expect(SWAY_LINE).toBe("bindsym --release Ctrl+Shift+r exec tavro --correct-selection");
    expect(HYPRLAND_CONF_LINE).toBe("bindr = CTRL SHIFT, R, exec, tavro --correct-selection");
    expect(HYPRLAND_LUA_LINE).toBe(
      'hl.bind("CTRL + SHIFT + R", hl.dsp.exec_cmd("tavro --correct-selection"), { release = true })',
    );
  });
});

describe("the host's desktop_access answer", () => {
  it.each([
    { what: "null", answer: null },
    { what: "a string", answer: "wayland" },
    { what: "an unknown session", answer: { ...SWAY, session: "mir" } },
    { what: "a missing field", answer: { ...SWAY, consent: undefined } },
    { what: "an unknown consent", answer: { ...SWAY, consent: "maybe" } },
  ])("is refused when it holds $what", ({ answer }) => {
    expect(parseDesktopAccess(answer)).toBeNull();
  });

  it("takes a dialog for granted where an older host does not say how the desktop asks", () => {
    const { consent_prompt: _, ...older } = KDE_5;
    expect(parseDesktopAccess(older)?.consent_prompt).toBe("dialog");
    expect(parseDesktopAccess(KDE_5)?.consent_prompt).toBe("panel-item");
  });

  it("keeps only the text lines of missing and an empty version where none is given", () => {
    const parsed = parseDesktopAccess({ ...GNOME_43, desktop_version: 43, missing: [NO_CLIPBOARD, 7, ""] });
    expect(parsed).toMatchObject({ desktop_version: "", missing: [NO_CLIPBOARD] });
  });
});

const context = useScreenHostPerTest();

async function mount(access: DesktopAccess | null) {
  if (access) context.host.answer("desktop_access", access);
  render(<MainView startPipelineController={() => ({ stop: () => undefined })} />);
  await settle();
}

async function showSettings(access: DesktopAccess | null) {
  await mount(access);
  await context.host.emit("navigate", "settings");
}

async function showConsentStep(access: DesktopAccess | null) {
  await mount(access);
  await click(/Fortsæt/);
  // On X11 every program may copy and paste: step 2 says that nothing is needed.
  expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(
    access?.session === "x11" ? "Intet at gøre her" : "Giv Tavro adgang",
  );
}

const click = async (name: string | RegExp) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await settle();
};

const section = (title: string) =>
  (screen.queryByRole("heading", { level: 2, name: title })?.closest<HTMLElement>(".settings-section") ?? null);

describe("settings for the desktop in use", () => {
  it("keeps the general texts and shows no error when the host does not know desktop_access", async () => {
    await showSettings(null);
    expect(context.host.count("desktop_access")).toBe(2);
    expect(section("Dit skrivebord")).toBeNull();
    expect(section("Tilgængelighed")?.textContent).toContain("Tavro har adgang");
    expect(document.body.textContent).not.toContain("not found");
  });

  it("shows the desktop's steps and copies each line exactly", async () => {
    await showSettings(HYPRLAND);
    const guide = section("Dit skrivebord")!;
    expect(guide.textContent).toContain("Du bruger Hyprland med Wayland.");
    const buttons = [...guide.querySelectorAll<HTMLButtonElement>(".copy-button")];
    expect(buttons.map((button) => button.previousElementSibling?.textContent)).toEqual([
      HYPRLAND_LUA_LINE,
      HYPRLAND_CONF_LINE,
    ]);
    fireEvent.click(buttons[1]);
    await settle();
    expect(context.host.calls.filter((call) => call.cmd === "shell:clipboard.write_text").map((call) => call.args.text)).toEqual([
      HYPRLAND_CONF_LINE,
    ]);
    expect(buttons.map((button) => button.textContent)).toEqual(["Kopiér", "✓ Kopieret"]);
  });

  it("tells the user to copy by hand when the copy fails", async () => {
    context.host.fail("shell:clipboard.write_text", "ingen udklipsholder");
    await showSettings(SWAY);
    await click("Kopiér");
    expect(screen.getByRole("alert").textContent).toBe(COPY_FAILED);
    expect(screen.getByRole("button", { name: "Kopiér" })).toBeTruthy();
  });

  it("lists what the desktop lacks beside the way to X11", async () => {
    await showSettings(GNOME_43);
    const guide = section("Dit skrivebord")!;
    expect([...guide.querySelectorAll(".desktop-missing li")].map((item) => item.textContent)).toEqual([NO_CLIPBOARD]);
    expect(guide.querySelector(".guide-steps")?.textContent).toContain("Xorg");
  });
});

describe("onboarding's last step", () => {
  it.each([
    { what: "sway", access: SWAY, line: SWAY_LINE },
    { what: "GNOME 46 without the shortcut", access: GNOME_46, line: TRIGGER_COMMAND },
    { what: "GNOME 46 with the shortcut", access: { ...GNOME_46, gnome_shortcut: "present" as const }, line: null },
    { what: "GNOME 48", access: GNOME_48, line: null },
    { what: "X11", access: X11, line: null },
  ])("says what is still to do before the shortcut works on $what", async ({ access, line }) => {
    context.host.answer("request_input_access", { consent: "granted" });
    await showConsentStep(access);
    if (screen.queryByRole("button", { name: /Giv Tavro lov/ })) await click(/Giv Tavro lov/);
    await click(/Kom i gang/);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tavro er klar");
    const guide = section("Før genvejen virker");
    expect(guide?.querySelector(".copy-line code")?.textContent ?? null).toBe(line);
  });
});

describe("GNOME's custom shortcut", () => {
  it("is added only on the user's click, and the settings then say it is there", async () => {
    await showSettings(GNOME_46);
    expect(context.host.count("add_gnome_shortcut")).toBe(0);
    const adding = context.host.hold("add_gnome_shortcut");
    await click(/Lav genvejen for mig/);
    const busy = screen.getByRole("button", { name: /Laver genvejen/ }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    adding.resolve({ gnome_shortcut: "present" });
    await settle();
    expect(context.host.count("add_gnome_shortcut")).toBe(1);
    expect(section("Dit skrivebord")?.textContent).toContain("Genvejen er lagt ind i GNOME.");
    expect(screen.queryByRole("button", { name: /Lav genvejen/ })).toBeNull();
  });

  it.each([
    { error: "Tavro kan ikke finde GNOME's indstillinger for tastaturgenveje.", shown: "Tavro kan ikke finde GNOME's indstillinger for tastaturgenveje." },
    { error: "command add_gnome_shortcut not found", shown: GNOME_SHORTCUT_NOT_ADDED },
  ])("shows $shown when adding fails and lets the user try again", async ({ error, shown }) => {
    context.host.fail("add_gnome_shortcut", error);
    await showSettings(GNOME_46);
    await click(/Lav genvejen for mig/);
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(section("Dit skrivebord")?.textContent).not.toContain("Genvejen er lagt ind");
    await click(/Lav genvejen for mig/);
    expect(context.host.count("add_gnome_shortcut")).toBe(2);
  });
});

describe("the desktop's consent", () => {
  const consentBox = () => document.querySelector(".permission-box");
  const boxTitle = () => consentBox()?.querySelector("h2")?.textContent;

  it.each([
    { answer: "granted", title: "Tavro har lov", buttons: ["Kom i gang"] },
    { answer: "refused", title: "Du sagde nej", buttons: ["Prøv igen", "Fortsæt uden lov"] },
    { answer: "not-needed", title: "Tavro behøver ikke lov", buttons: ["Kom i gang"] },
  ])("onboarding shows the answer $answer and the ways on", async ({ answer, title, buttons }) => {
    await showConsentStep(GNOME_46);
    expect(document.querySelector(".intro")?.textContent).toContain("trykke Ctrl + C og Ctrl + V for dig");
    expect(boxTitle()).toBe("Hvorfor skal Tavro have lov?");
    const asking = context.host.hold("request_input_access");
    await click(/Giv Tavro lov/);
    expect(document.querySelector(".permission-box-checking")?.textContent).toContain("Venter på dit svar");
    expect(screen.queryByRole("button", { name: /Giv Tavro lov|Kom i gang/ })).toBeNull();

    asking.resolve({ consent: answer });
    await settle();
    expect(boxTitle()).toBe(title);
    const shown = screen.getAllByRole("button").map((button) => button.textContent?.replace("→", "").trim());
    expect(shown).toEqual(buttons);
    // The last button goes on to the last step, with or without the consent.
    await click(new RegExp(buttons.at(-1)!));
    expect(context.host.count("complete_onboarding")).toBe(1);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tavro er klar");
  });

  it("asks again after a refusal", async () => {
    context.host.answer("request_input_access", { consent: "refused" });
    await showConsentStep(KDE);
    expect(boxTitle()).toBe("Du sagde nej");
    context.host.answer("request_input_access", { consent: "granted" });
    await click(/Prøv igen/);
    expect(context.host.count("request_input_access")).toBe(1);
    expect(boxTitle()).toBe("Tavro har lov");
  });

  it.each([
    { error: "Skrivebordet svarede ikke i tide.", shown: "Skrivebordet svarede ikke i tide." },
    { error: "command request_input_access not found", shown: CONSENT_NOT_ASKED },
  ])("shows $shown when the desktop cannot be asked", async ({ error, shown }) => {
    context.host.fail("request_input_access", error);
    await showConsentStep(GNOME_46);
    await click(/Giv Tavro lov/);
    expect(boxTitle()).toBe("Tavro kunne ikke spørge");
    expect(consentBox()?.querySelector("p")?.textContent).toBe(shown);
    expect(screen.getByRole("button", { name: /Prøv igen/ })).toBeTruthy();
  });

  it.each([
    { what: "sway", access: SWAY, title: "Tavro behøver ikke lov" },
    { what: "a remembered grant", access: GNOME_48, title: "Tavro har lov" },
    { what: "X11", access: X11, title: "Tavro har adgang" },
    { what: "an older host", access: null, title: "Tavro har adgang" },
  ])("onboarding asks nothing on $what", async ({ access, title }) => {
    await showConsentStep(access);
    expect(boxTitle()).toBe(title);
    expect(context.host.count("request_input_access")).toBe(0);
  });

  it("settings show the consent and ask for it where the desktop needs it", async () => {
    context.host.answer("request_input_access", { consent: "granted" });
    await showSettings(GNOME_46);
    const access = () => section("Tilgængelighed")!;
    expect(access().textContent).toContain("Tavro mangler lov til at trykke Ctrl + C og Ctrl + V");
    await click(/Giv Tavro lov/);
    expect(access().querySelector(".status-dot")?.className).toBe("status-dot active");
    expect(access().textContent).toContain("Tavro har lov til at trykke Ctrl + C og Ctrl + V");
    expect(access().querySelector("button")).toBeNull();
  });
});

// Where Tavro cannot work (GNOME 43 on Wayland), every screen says that one thing: no consent is
// asked, nothing says "klar", and nothing is green.
describe("a desktop where Tavro cannot work", () => {
  it("onboarding asks no consent and never says ready", async () => {
    await mount(GNOME_43);
    await click(/Fortsæt/);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tavro virker ikke her");
    expect(screen.queryByRole("button", { name: /Giv Tavro lov/ })).toBeNull();
    expect(document.body.textContent).toContain("“GNOME on Xorg”");
    await click(/Fortsæt/);
    expect(context.host.count("request_input_access")).toBe(0);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tavro virker ikke her");
    expect(document.body.textContent).not.toMatch(/klar/i);
    expect(document.body.textContent).not.toContain("Ctrl + Shift + R og denne kommando");
  });

  it("settings show no access as granted", async () => {
    await showSettings(GNOME_43);
    const access = section("Tilgængelighed")!;
    expect(access.querySelector(".access-status")?.textContent).toBe(CANNOT_WORK);
    expect(access.querySelector(".status-dot.active")).toBeNull();
    expect(access.querySelector("button")).toBeNull();
    expect(section("Dit skrivebord")?.textContent).toContain("“GNOME on Xorg”");
  });
});

describe("KDE Plasma 5.27, which grants without a dialog", () => {
  it("says what the desktop shows instead of a window", async () => {
    context.host.answer("request_input_access", { consent: "granted" });
    await showConsentStep(KDE_5);
    const box = document.querySelector(".permission-box")!;
    expect(box.textContent).toContain(PANEL_ITEM_NOTE);
    expect(box.textContent).not.toContain("kommer der et vindue");
  });

  it("onboarding's last step tells how to bind the shortcut the portal left unbound", async () => {
    context.host.answer("request_input_access", { consent: "granted" });
    await showConsentStep(KDE_UNBOUND);
    await click(/Giv Tavro lov/);
    await click(/Kom i gang/);
    const guide = section("Før genvejen virker")!;
    expect(guide.textContent).toContain("Systemindstillinger");
    expect(guide.querySelector(".copy-line code")?.textContent).toBe(TRIGGER_COMMAND);
  });
});

// Stock GNOME shows no tray icons: the screens say how to open Tavro again and how to get a tray.
describe("a desktop without a tray", () => {
  it.each([
    { what: "GNOME 46", access: { ...GNOME_46, tray: "absent" as const }, lines: [NO_TRAY, GNOME_TRAY] },
    { what: "GNOME on Xorg", access: { ...X11, tray: "absent" as const }, lines: [NO_TRAY, GNOME_TRAY] },
    { what: "sway without a bar", access: { ...SWAY, tray: "absent" as const }, lines: [NO_TRAY] },
    { what: "KDE Plasma", access: KDE, lines: [] },
  ])("on $what the guide says $lines.length lines about it", ({ access, lines }) => {
    expect(desktopGuide(access)?.noTray).toEqual(lines);
  });

  it("settings and onboarding's last step say where Tavro is opened again", async () => {
    const access: DesktopAccess = { ...X11, tray: "absent" };
    await showConsentStep(access);
    await click(/Kom i gang/);
    expect(document.body.textContent).toContain(NO_TRAY);
    expect(document.body.textContent).not.toContain("Papegøjeikonet viser");
    await context.host.emit("navigate", "settings");
    await settle();
    expect(section("Dit skrivebord")?.textContent).toContain(GNOME_TRAY);
  });

  it("takes a tray for granted where an older host does not say", () => {
    const { tray: _, ...older } = X11;
    expect(parseDesktopAccess(older)?.tray).toBe("present");
  });
});
