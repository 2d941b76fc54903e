// Typed wrappers of the shell's services. Every call goes through the host bridge as
// "shell:<service>.<operation>", where the host checks it against the permission table first.
import { callShell } from "./host";

export type { UpdateInfo } from "./host";

export type EventHandler<T> = (payload: T) => void;
export type Unlisten = () => void;

declare global {
  interface Window {
    // The host delivers every event by calling this function with the event's name and payload.
    __tavroEvent?: (event: string, payload: unknown) => void;
  }
}

const listeners = new Map<string, Set<EventHandler<unknown>>>();

window.__tavroEvent = (event, payload) => {
  for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
};

// Calls <handler> with the payload of every <event> sent by the host; resolves to the unlisten.
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  await callShell("shell:event.listen", { event });
  const set = listeners.get(event) ?? new Set();
  set.add(handler as EventHandler<unknown>);
  listeners.set(event, set);
  return () => {
    set.delete(handler as EventHandler<unknown>);
    void callShell("shell:event.unlisten", { event }).catch(() => undefined);
  };
}

// The internal event that carries global-shortcut transitions from the host.
export const SHORTCUT_EVENT = "tavro://global-shortcut";

export type ShortcutState = "Pressed" | "Released";
export interface ShortcutEvent {
  shortcut: string;
  state: ShortcutState;
}

const shortcutHandlers = new Map<string, (event: ShortcutEvent) => void>();
let shortcutListening: Promise<Unlisten> | null = null;

export const globalShortcut = {
  // Grabs <accelerator> system-wide; <handler> gets one event per key transition.
  async register(accelerator: string, handler: (event: ShortcutEvent) => void): Promise<void> {
    shortcutListening ??= listen<ShortcutEvent>(SHORTCUT_EVENT, (event) =>
      shortcutHandlers.get(event.shortcut)?.(event),
    );
    await shortcutListening;
    await callShell("shell:global_shortcut.register", { accelerator });
    shortcutHandlers.set(accelerator, handler);
  },
  // Releases every shortcut of this page.
  async unregisterAll(): Promise<void> {
    shortcutHandlers.clear();
    await callShell("shell:global_shortcut.unregister_all");
  },
};

export const clipboard = {
  readText: () => callShell("shell:clipboard.read_text"),
  writeText: (text: string) => callShell("shell:clipboard.write_text", { text }).then(() => undefined),
};

export const autostart = {
  isEnabled: () => callShell("shell:autostart.is_enabled"),
  enable: () => callShell("shell:autostart.enable").then(() => undefined),
  disable: () => callShell("shell:autostart.disable").then(() => undefined),
};

export const app = {
  getVersion: () => callShell("shell:app.version"),
};

export const updater = {
  // The newer published version, or null when there is none.
  check: () => callShell("shell:updater.check"),
  // Downloads, verifies and installs the update found by the last check.
  downloadAndInstall: () => callShell("shell:updater.download_and_install").then(() => undefined),
  // The version that an update installed just before this start, once; null at every other start.
  takeInstalledVersion: () => callShell("shell:updater.take_installed_version"),
};

export const processService = {
  restart: () => callShell("shell:process.restart").then(() => undefined),
  exit: (code: number) => callShell("shell:process.exit", { code }).then(() => undefined),
};

export const opener = {
  openUrl: (url: string) => callShell("shell:opener.open_url", { url }).then(() => undefined),
};
