// What the desktop in use lets Tavro do, as the host reports it, and the two requests that change
// it: the desktop's consent to Tavro's keystrokes, and GNOME's custom shortcut.
import { call, type ConsentAnswer, type ConsentPrompt, type DesktopAccess } from "./host";

export type { Consent, ConsentAnswer, ConsentPrompt, DesktopAccess, GnomeShortcut } from "./host";

const CHOICES = {
  session: ["x11", "wayland"],
  desktop: ["gnome", "kde", "sway", "hyprland", "other"],
  shortcut: ["x11-grab", "portal", "command-only"],
  keys: ["xtest", "virtual-keyboard", "portal", "none"],
  clipboard: ["x11", "data-control", "portal", "none"],
  consent: ["not-needed", "needed", "granted", "refused"],
  gnome_shortcut: ["absent", "present", "not-applicable"],
} as const;

// The host's answer when it has every field with a known value; null for anything else, so
// that an older host or a garbled answer gives the screens' general texts.
export function parseDesktopAccess(answer: unknown): DesktopAccess | null {
  if (typeof answer !== "object" || answer === null) return null;
  const fields = answer as Record<string, unknown>;
  for (const [key, allowed] of Object.entries(CHOICES)) {
    if (!(allowed as readonly unknown[]).includes(fields[key])) return null;
  }
  const version = typeof fields.desktop_version === "string" ? fields.desktop_version : "";
  // An older host does not say; its desktops asked with a dialog.
  const prompt: ConsentPrompt = fields.consent_prompt === "panel-item" ? "panel-item" : "dialog";
  const missing = Array.isArray(fields.missing)
    ? fields.missing.filter((line): line is string => typeof line === "string" && line !== "")
    : [];
  // An older host does not say either; it took a tray for granted.
  const tray = fields.tray === "absent" ? "absent" : "present";
  return { ...(fields as unknown as DesktopAccess), desktop_version: version, consent_prompt: prompt, tray, missing };
}

// What the desktop offers; null when the host cannot say.
export async function queryDesktopAccess(): Promise<DesktopAccess | null> {
  try {
    return parseDesktopAccess(await call("desktop_access"));
  } catch (error) {
    console.error("Kunne ikke spørge om skrivebordet:", error);
    return null;
  }
}

// Asks the desktop to let Tavro press keys; the desktop shows its own consent dialog.
// Rejects with the host's error text when the desktop cannot be asked.
export async function requestInputAccess(): Promise<ConsentAnswer> {
  // The host's answer is checked, not trusted: an older or garbled answer must not pass as consent.
  const answer: unknown = await call("request_input_access");
  const consent = (answer as { consent?: unknown } | null)?.consent;
  if (consent === "granted" || consent === "refused" || consent === "not-needed") return consent;
  throw "Tavro fik et svar fra skrivebordet, som den ikke forstår.";
}

// Adds GNOME's custom shortcut that starts Tavro; only called after the user asked for it.
export async function addGnomeShortcut(): Promise<void> {
  await call("add_gnome_shortcut");
}

const UNKNOWN_COMMAND = /^command \S+ not found$/;

// The text to show for a failed request: the host's own Danish text, or <fallback> where the
// host does not know the command at all.
export function requestErrorText(error: unknown, fallback: string): string {
  return typeof error === "string" && error !== "" && !UNKNOWN_COMMAND.test(error) ? error : fallback;
}
