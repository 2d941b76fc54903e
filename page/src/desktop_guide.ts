// What the user has to do on the desktop in use for the shortcut to work, in short plain
// sentences: the line for the sway or Hyprland configuration, GNOME's custom shortcut, the
// desktop's own consent, or the X11 session where nothing else works.
import type { DesktopAccess } from "./desktop_access";

// The command a desktop's key binding runs.
export const TRIGGER_COMMAND = "tavro --correct-selection";
export const SWAY_LINE = `bindsym --release Ctrl+Shift+r exec ${TRIGGER_COMMAND}`;
// Hyprland reads hyprland.lua from version 0.55 and hyprland.conf before it.
export const HYPRLAND_LUA_LINE = `hl.bind("CTRL + SHIFT + R", hl.dsp.exec_cmd("${TRIGGER_COMMAND}"), { release = true })`;
export const HYPRLAND_CONF_LINE = `bindr = CTRL SHIFT, R, exec, ${TRIGGER_COMMAND}`;

export type GuideLine =
  | { kind: "text"; text: string }
  // A line the user copies into a file or a settings field; shown with a copy button.
  | { kind: "copy"; text: string }
  | { kind: "steps"; steps: string[] }
  // The offer to add GNOME's custom shortcut, a button that acts only on the user's click.
  | { kind: "add-gnome-shortcut" };

export interface DesktopGuide {
  // "Du bruger sway med Wayland."
  summary: string;
  // What the user does for the shortcut, or why nothing works.
  lines: GuideLine[];
  // Whether the desktop asks the user's consent before Tavro may press keys.
  asksConsent: boolean;
  // Whether the shortcut works only once the user has done something (or not at all here).
  userActs: boolean;
  // Whether Tavro cannot work on this desktop at all: every screen then says so, and nothing else.
  unusable: boolean;
  // Where no panel shows Tavro's icon: how to open Tavro again, and how to get a tray.
  noTray: string[];
  // What the desktop lacks, as the host names it, where that leaves Tavro unable to work; elsewhere
  // the steps say what to do instead.
  missing: string[];
}

const text = (value: string): GuideLine => ({ kind: "text", text: value });
const copy = (value: string): GuideLine => ({ kind: "copy", text: value });

export const CANNOT_WORK = "Tavro virker ikke på dette skrivebord.";

const useX11 = (choose: string): GuideLine[] => [
  text(`${CANNOT_WORK} Tavro kan ikke hente og sætte tekst her.`),
  text("Brug X11 i stedet. Sådan gør du:"),
  { kind: "steps", steps: ["Log ud.", "Klik på dit navn på login-skærmen.", choose, "Log ind igen."] },
];

const USE_X11 = useX11("Vælg en session med “Xorg” eller “X11” i navnet. På GNOME finder du valget under tandhjulet.");
// GNOME before 45 lets no program read the clipboard without focus; its own X11 session works.
const USE_GNOME_ON_XORG = useX11("Klik på tandhjulet, og vælg “GNOME on Xorg”.");

const NOTHING_TO_DO: GuideLine[] = [text("Du skal ikke gøre noget. Genvejen virker med det samme.")];

const SWAY: GuideLine[] = [
  text("Tilføj denne linje i filen ~/.config/sway/config:"),
  copy(SWAY_LINE),
  text("Gem filen. Tryk så Super + Shift + C, så sway læser filen igen."),
];

const HYPRLAND: GuideLine[] = [
  text("Tilføj en linje i din fil i mappen ~/.config/hypr."),
  text("Har du filen hyprland.lua, så brug denne linje:"),
  copy(HYPRLAND_LUA_LINE),
  text("Har du filen hyprland.conf, så brug denne linje:"),
  copy(HYPRLAND_CONF_LINE),
  text("Gem filen. Hyprland læser den med det samme."),
];

// GNOME's own way to a custom shortcut, after <first>.
const gnomeOwnShortcut = (first: string): GuideLine[] => [
  text(`${first} Åbn Indstillinger, og vælg Tastatur. Tilføj en ny genvej.`),
  text("Brug tasterne Ctrl + Shift + R og denne kommando:"),
  copy(TRIGGER_COMMAND),
];

const OTHER_COMMAND_ONLY: GuideLine[] = [
  text("Lav en genvej i dit skrivebords indstillinger."),
  text("Brug tasterne Ctrl + Shift + R og denne kommando:"),
  copy(TRIGGER_COMMAND),
];

// KDE Plasma did not take Ctrl + Shift + R from Tavro: the user binds it in System Settings.
const KDE_OWN_SHORTCUT: GuideLine[] = [
  text("KDE har ikke givet Tavro genvejen Ctrl + Shift + R. Lav den selv:"),
  {
    kind: "steps",
    steps: [
      "Åbn Systemindstillinger, og vælg Genveje.",
      "Klik på Tilføj ny, og vælg Kommando eller script.",
      "Brug tasterne Ctrl + Shift + R og kommandoen herunder.",
    ],
  },
  copy(TRIGGER_COMMAND),
];

const PORTAL_SHORTCUT: GuideLine[] = [
  text("Dit skrivebord spørger, om Tavro må bruge genvejen Ctrl + Shift + R. Sig ja."),
  text("Du kan ændre tasterne i skrivebordets indstillinger."),
];

// The guide for <access>; null when the host could not say, so the screens keep their
// general texts.
export function desktopGuide(access: DesktopAccess | null): DesktopGuide | null {
  if (!access) return null;
  const base = {
    summary: summary(access),
    asksConsent: false,
    userActs: true,
    unusable: false,
    noTray: access.tray === "absent" ? noTrayLines(access) : [],
    missing: [],
  };
  if (access.session === "x11") return { ...base, userActs: false, lines: NOTHING_TO_DO };
  if (access.keys === "none" || access.clipboard === "none") {
    const lines = access.desktop === "gnome" ? USE_GNOME_ON_XORG : USE_X11;
    return { ...base, unusable: true, lines, missing: access.missing };
  }
  const asksConsent = access.consent !== "not-needed";
  if (access.desktop === "sway") return { ...base, asksConsent, lines: SWAY };
  if (access.desktop === "hyprland") return { ...base, asksConsent, lines: HYPRLAND };
  // The desktop's own shortcut dialog comes by itself.
  if (access.shortcut === "portal") return { ...base, asksConsent, userActs: false, lines: PORTAL_SHORTCUT };
  if (access.desktop === "gnome") {
    const done = access.gnome_shortcut === "present";
    return { ...base, asksConsent, userActs: !done, lines: gnomeShortcut(access) };
  }
  if (access.desktop === "kde") return { ...base, asksConsent, lines: KDE_OWN_SHORTCUT };
  return { ...base, asksConsent, lines: OTHER_COMMAND_ONLY };
}

function gnomeShortcut(access: DesktopAccess): GuideLine[] {
  if (access.gnome_shortcut === "present") return [text("Genvejen er lagt ind i GNOME. Du skal ikke gøre mere.")];
  const intro = text("GNOME skal have en genvej, der starter Tavro.");
  // Without GNOME's settings schemas Tavro cannot add it: the user makes it in the settings.
  if (access.gnome_shortcut === "not-applicable") return [intro, ...gnomeOwnShortcut("Lav den selv.")];
  return [
    intro,
    text("Tavro kan lave den for dig."),
    { kind: "add-gnome-shortcut" },
    ...gnomeOwnShortcut("Du kan også lave den selv."),
  ];
}

export const NO_TRAY = "Tavro har ikke noget ikon i panelet her. Du åbner Tavro igen fra programmenuen.";
export const GNOME_TRAY =
  "Vil du have ikonet i panelet, så slå udvidelsen “AppIndicator and KStatusNotifierItem Support” til.";

function noTrayLines(access: DesktopAccess): string[] {
  return access.desktop === "gnome" ? [NO_TRAY, GNOME_TRAY] : [NO_TRAY];
}

const DESKTOP_NAMES: Record<DesktopAccess["desktop"], string> = {
  gnome: "GNOME",
  kde: "KDE Plasma",
  sway: "sway",
  hyprland: "Hyprland",
  other: "",
};

function summary(access: DesktopAccess): string {
  const session = access.session === "x11" ? "X11" : "Wayland";
  const name = DESKTOP_NAMES[access.desktop];
  if (!name) return `Du bruger ${session}.`;
  const version = access.desktop === "gnome" && access.desktop_version ? ` ${access.desktop_version}` : "";
  return `Du bruger ${name}${version} med ${session}.`;
}
