// A scripted host behind the page's bridge for the screen tests: answers each command from a
// table, records every call, can hold an answer back, and delivers host events.
import { act, cleanup } from "@testing-library/preact";
import { afterEach, beforeEach, vi, type MockInstance } from "vitest";
import type { DesktopAccess } from "../src/desktop_access";
import type { HostAnswer, HostCommand } from "../src/host";

// What an X11 session reports, as the host's desktop_access answers it: every program may read
// the clipboard and send keys.
export const X11_ACCESS: DesktopAccess = {
  session: "x11",
  desktop: "gnome",
  desktop_version: "46",
  shortcut: "x11-grab",
  keys: "xtest",
  clipboard: "x11",
  consent: "not-needed",
  consent_prompt: "dialog",
  missing: [],
  gnome_shortcut: "not-applicable",
  tray: "present",
};

type Reply = { ok: true; value: unknown } | { ok: false; error: string };
type Handler = (args: Record<string, unknown>) => Reply | Promise<Reply>;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface HeldAnswer {
  resolve(value?: unknown): void;
  reject(error: string): void;
}

// The host commands' answers, typed by the page's declaration of them, then the shell services'.
const HOST_ANSWERS = {
  check_accessibility_access: true,
  request_accessibility_access: true,
  complete_onboarding: null,
  hide_main_window: null,
  show_main_window: null,
  export_diagnostic_report: "/home/bruger/Downloads/Tavro-fejlrapport.txt",
  report_folder: "/home/bruger/Downloads",
  write_diagnostic_lines: null,
} satisfies { [K in HostCommand]?: HostAnswer<K> };

const DEFAULT_ANSWERS: Record<string, unknown> = {
  ...HOST_ANSWERS,
  "shell:event.listen": null,
  "shell:event.unlisten": null,
  "shell:app.version": "9.9.9",
  "shell:clipboard.write_text": null,
  "shell:autostart.is_enabled": false,
  "shell:autostart.enable": null,
  "shell:autostart.disable": null,
  "shell:updater.check": null,
  "shell:updater.download_and_install": null,
  "shell:updater.take_installed_version": null,
  "shell:process.restart": null,
};

export class FakeScreenHost {
  readonly calls: Call[] = [];
  private readonly handlers = new Map<string, Handler>();

  constructor() {
    for (const [cmd, value] of Object.entries(DEFAULT_ANSWERS)) this.answer(cmd, value);
    window.webkit = {
      messageHandlers: {
        tavro: {
          postMessage: async (message: unknown) => {
            const { cmd, args } = message as Call;
            this.calls.push({ cmd, args });
            const handler = this.handlers.get(cmd);
            return handler ? handler(args) : { ok: false, error: `unknown command ${cmd}` };
          },
        },
      },
    };
  }

  // Every later call of <cmd> answers <value>.
  answer(cmd: string, value: unknown): void {
    this.handlers.set(cmd, () => ({ ok: true, value }));
  }

  // Every later call of <cmd> fails with <error>.
  fail(cmd: string, error: string): void {
    this.handlers.set(cmd, () => ({ ok: false, error }));
  }

  // The next call of <cmd> waits until the test settles it; later calls answer as before.
  hold(cmd: string): HeldAnswer {
    const previous = this.handlers.get(cmd);
    let settle!: (reply: Reply) => void;
    const reply = new Promise<Reply>((resolve) => (settle = resolve));
    this.handlers.set(cmd, () => {
      if (previous) this.handlers.set(cmd, previous);
      return reply;
    });
    return {
      resolve: (value: unknown = null) => settle({ ok: true, value }),
      reject: (error: string) => settle({ ok: false, error }),
    };
  }

  // The commands called so far, in order.
  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  count(cmd: string): number {
    return this.calls.filter((call) => call.cmd === cmd).length;
  }

  // The messages written to the diagnostic log so far.
  logLines(): unknown[] {
    return this.calls
      .filter((call) => call.cmd === "write_diagnostic_lines")
      .flatMap((call) => call.args.messages as unknown[]);
  }

  // Delivers a host event to the page, as the host's event service does.
  async emit(event: string, payload: unknown): Promise<void> {
    await act(() => window.__tavroEvent?.(event, payload));
    await settle();
  }

  remove(): void {
    delete window.webkit;
  }
}

export interface ScreenTestContext {
  host: FakeScreenHost;
  consoleError: MockInstance;
}

// A fresh host, fake timers, empty storage and a silenced console.error for every test of the
// calling file; the returned context holds the current test's host and console spy.
export function useScreenHostPerTest(): ScreenTestContext {
  const context = {} as ScreenTestContext;
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    context.host = new FakeScreenHost();
    context.consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(async () => {
    cleanup();
    await settle(100);
    context.host.remove();
    context.consoleError.mockRestore();
    vi.useRealTimers();
  });
  return context;
}

// Lets every pending answer and render through; with <ms>, first moves the fake clock on.
export async function settle(ms = 0): Promise<void> {
  await act(async () => {
    if (ms > 0) await vi.advanceTimersByTimeAsync(ms);
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
