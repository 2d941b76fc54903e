// The texts that depend on the desktop the page runs on: the shortcut's keys, where the tray icon
// sits, and what the access permission is about. The host names its platform before the page's
// script runs; a page without one keeps the texts written for the other desktops.

declare global {
  interface Window {
    // Set by the host before the page loads, for example "linux".
    __tavroPlatform?: string;
  }
}

export interface ShortcutRow {
  label: string;
  keys: string[];
}

export interface PlatformTexts {
  shortcutRows: ShortcutRow[];
  // Onboarding step 1: where the icon is found.
  trayNote: string;
  // Onboarding step 2: what Tavro needs access to.
  accessIntro: string;
  // Onboarding step 3: the box's title and the note with the shortcut.
  findTrayTitle: string;
  shortcutNote: string;
}

const CTRL_SHIFT_R = ["Ctrl", "Shift", "R"];

// Linux desktops show the icon in their panel, and the shortcut is the same on all of them.
const LINUX: PlatformTexts = {
  shortcutRows: [{ label: "Linux", keys: CTRL_SHIFT_R }],
  trayNote: "Tavro kører i baggrunden og kan findes via papegøjeikonet i panelet.",
  accessIntro:
    "Tavro skal have adgang til tastaturet og udklipsholderen for at kunne hente og indsætte den tekst, du markerer.",
  findTrayTitle: "Find Tavro i panelet",
  shortcutNote: "Markér tekst og brug Ctrl + Shift + R.",
};

const OTHER: PlatformTexts = {
  shortcutRows: [
    { label: "Mac", keys: ["⌘", "Shift", "R"] },
    { label: "Windows", keys: CTRL_SHIFT_R },
  ],
  trayNote: "Tavro kører i baggrunden og kan findes via papegøjeikonet i menulinjen.",
  accessIntro:
    "Tavro skal have adgang til Tilgængelighed på din Mac for at kunne hente og indsætte den tekst, du markerer.",
  findTrayTitle: "Find Tavro i menulinjen",
  shortcutNote: "Markér tekst og brug ⌘ + Shift + R på Mac eller Ctrl + Shift + R på Windows.",
};

// The texts for the platform that the host named.
export function platformTexts(): PlatformTexts {
  return window.__tavroPlatform === "linux" ? LINUX : OTHER;
}
