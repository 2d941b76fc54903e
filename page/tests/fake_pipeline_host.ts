// A scripted host for the pipeline controller: every command, clipboard and shell call is recorded in
// one timeline with the (fake) time it was made at, and answered from a table that a test can override.
import type { HostAnswer, HostArgs, HostCommand } from "../src/host";
import type { PipelineDeps } from "../src/pipeline_controller";
import type { ShortcutEvent } from "../src/shell";

export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

// A host command's answer in the default table: its declared answer, or a function that yields it.
type HostEntry<K extends HostCommand> =
  | HostAnswer<K>
  | ((args: HostArgs<K>) => HostAnswer<K> | Promise<HostAnswer<K>>)
  | (() => Promise<never>);
type DefaultAnswers = { [K in HostCommand]?: HostEntry<K> };

export interface Call {
  what: string;
  args: Record<string, unknown>;
  at: number;
}

// Wraps an answer that fails with <error> (a host error text unless given otherwise).
export const fails = (error: unknown) => () => Promise.reject(error);

// An answer table entry for set_tray_status that fails with <error> for <value> only.
export const trayFailsFor = (value: string, error: string) => ({
  set_tray_status: (args: Record<string, unknown>) => (args.value === value ? Promise.reject(error) : null),
});

export const SELECTION = "Jeg har en hund og en kat, de er gode venner og lejer hver dag.";
export const CORRECTED = "Jeg har en hund og en kat, de er gode venner og leger hver dag.";

const isLogCall = (call: Call) => call.what === "write_diagnostic_lines";

// The lines that <call> logs: none unless it is a log call.
export function logLines(call: Call): string[] {
  return isLogCall(call) ? (call.args.messages as unknown[]).map(String) : [];
}

export function fakePipelineHost(answers: Record<string, Answer> = {}) {
  const hostAnswers = {
    write_diagnostic_lines: null,
    set_tray_status: null,
    copy_selected_text: null,
    selection_is_word_list: false,
    selection_ends_with_paragraph_break: false,
    selection_is_bullet: false,
    read_clipboard_rtf: fails("RTF clipboard er ikke implementeret på denne platform endnu."),
    correct_text: ({ text }) => text.replace("lejer", "leger"),
    replace_powerpoint_rtf_text: ({ originalRtf }) => `${originalRtf} (rettet)`,
    write_clipboard_rtf: null,
    write_corrected_rtf: null,
    replace_word_selection: null,
    paste_text: null,
  } satisfies DefaultAnswers;
  const table: Record<string, Answer> = {
    ...hostAnswers,
    "clipboard.readText": SELECTION,
    "clipboard.writeText": null,
    listen: null,
    register: null,
    unregisterAll: null,
    ...answers,
  };
  const calls: Call[] = [];
  const consoleErrors: unknown[][] = [];
  let shortcutHandler: ((event: ShortcutEvent) => void) | null = null;
  let cancelHandler: (() => void) | null = null;
  let storedLanguage: string | null = null;
  let unlistened = 0;
  const start = Date.now();

  const answer = async (what: string, args: Record<string, unknown> = {}) => {
    calls.push({ what, args, at: Date.now() - start });
    const entry = table[what];
    return typeof entry === "function" ? await entry(args) : entry;
  };

  const deps: PipelineDeps = {
    call: (cmd, ...args) => answer(cmd, args[0]) as never,
    listen: async (event, handler) => {
      await answer("listen", { event });
      cancelHandler = handler;
      return () => {
        unlistened++;
        cancelHandler = null;
      };
    },
    registerShortcut: async (accelerator, handler) => {
      await answer("register", { accelerator });
      shortcutHandler = handler;
    },
    unregisterAllShortcuts: async () => {
      await answer("unregisterAll");
      shortcutHandler = null;
    },
    readClipboardText: () => answer("clipboard.readText") as Promise<string>,
    writeClipboardText: async (text) => {
      await answer("clipboard.writeText", { text });
    },
    storedLanguage: () => storedLanguage,
    console: { error: (...args: unknown[]) => void consoleErrors.push(args) },
  };

  return {
    deps,
    calls,
    consoleErrors,
    answers: table,
    press: () => shortcutHandler?.({ shortcut: "CommandOrControl+Shift+R", state: "Pressed" }),
    release: () => shortcutHandler?.({ shortcut: "CommandOrControl+Shift+R", state: "Released" }),
    cancel: () => cancelHandler?.(),
    storeLanguage: (value: string | null) => {
      storedLanguage = value;
    },
    get unlistened() {
      return unlistened;
    },
    // The diagnostic lines in the order written, whether one to a call or several.
    logs: () => calls.flatMap((c) => logLines(c)),
    // The tray values in the order sent.
    trays: () => calls.filter((c) => c.what === "set_tray_status").map((c) => String(c.args.value)),
    // Every other call by name, in order.
    steps: () => calls.filter((c) => !isLogCall(c) && c.what !== "set_tray_status").map((c) => c.what),
    called: (what: string) => calls.filter((c) => c.what === what),
  };
}

export type FakePipelineHost = ReturnType<typeof fakePipelineHost>;

// A promise that a test settles by hand.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
