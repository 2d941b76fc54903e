// The page's side of the host's command table (src/core/commands/command_table.cpp) and, below,
// of its shell operations (shell_services.cpp): each name's arguments and answer, declared once.
// Every caller goes through call() or callShell(), and the test fakes answer from tables typed by
// HostCommands; a test compares HOST_COMMANDS and SHELL_COMMANDS, names and argument keys, with
// the host's own list, so the two sides cannot drift apart.
import { invoke } from "./bridge";
import type { Language } from "./language";

type NoArgs = Record<string, never>;

// What copy_selected_text answers when it copied nothing: the clipboard got nothing new (nothing was
// selected), the focus is in Tavro's own window, or the run was stopped from the tray first.
export const COPY_NOTHING_NEW = "nothing-new";
export const COPY_TAVRO_WINDOW = "tavro-window";
export const COPY_STOPPED = "stopped";

// What paste_text answers when it did not paste: the user had moved on from the window the text was
// copied from, to another window, by a key press or by a click (the corrected text stays on the
// clipboard), or the run was stopped from the tray first.
export const PASTE_TARGET_MOVED = "moved";
export const PASTE_KEY_PRESSED = "typed";
export const PASTE_CLICKED = "clicked";
export const PASTE_STOPPED = "stopped";

export interface HostCommands {
  correct_text: { args: { text: string; language: Language }; answer: string };
  copy_selected_text: {
    args: NoArgs;
    answer: null | typeof COPY_NOTHING_NEW | typeof COPY_TAVRO_WINDOW | typeof COPY_STOPPED;
  };
  paste_text: {
    args: NoArgs;
    answer:
      | null
      | typeof PASTE_TARGET_MOVED
      | typeof PASTE_KEY_PRESSED
      | typeof PASTE_CLICKED
      | typeof PASTE_STOPPED;
  };
  // "ready" may name the words that a correction changed: from[i] became to[i].
  set_tray_status: { args: { value: string; from?: string[]; to?: string[]; notify?: boolean }; answer: null };
  write_diagnostic_log: { args: { message: string }; answer: null };
  write_diagnostic_lines: { args: { messages: string[] }; answer: null };
  export_diagnostic_report: { args: NoArgs; answer: string };
  report_folder: { args: NoArgs; answer: string };
  complete_onboarding: { args: NoArgs; answer: null };
  show_main_window: { args: NoArgs; answer: null };
  hide_main_window: { args: NoArgs; answer: null };
  replace_powerpoint_rtf_text: {
    args: { originalRtf: string; originalText: string; correctedText: string };
    answer: string;
  };
  read_clipboard_rtf: { args: NoArgs; answer: string };
  write_clipboard_rtf: { args: { rtf: string; plainText: string }; answer: null };
  write_corrected_rtf: { args: { text: string; paragraphBreak: boolean }; answer: null };
  replace_word_selection: { args: { text: string }; answer: null };
  selection_is_word_list: { args: NoArgs; answer: boolean };
  selection_ends_with_paragraph_break: { args: NoArgs; answer: boolean };
  selection_is_bullet: { args: NoArgs; answer: boolean };
  check_accessibility_access: { args: NoArgs; answer: boolean };
  request_accessibility_access: { args: NoArgs; answer: boolean };
  add_gnome_shortcut: { args: NoArgs; answer: { gnome_shortcut: "present" } };
  // The page still checks the answer's shape.
  desktop_access: { args: NoArgs; answer: DesktopAccess };
  request_input_access: { args: NoArgs; answer: { consent: ConsentAnswer } };
}

export type HostCommand = keyof HostCommands;
export type HostArgs<K extends HostCommand> = HostCommands[K]["args"];
export type HostAnswer<K extends HostCommand> = HostCommands[K]["answer"];

// The argument keys of <A> as the host lists them: "key", or "key?" for one that may be left out.
type ArgKey<A> = [A] extends [NoArgs]
  ? never
  : { [P in keyof A & string]-?: {} extends Pick<A, P> ? `${P}?` : P }[keyof A & string];

// The argument keys of command <C> ({ args; answer }).
type KeysOf<C> = C extends { args: infer A } ? ArgKey<A> : never;

// For each command of <Commands>, the argument keys that may be listed for it.
type KeyLists<Commands> = { [K in keyof Commands]: readonly KeysOf<Commands[K]>[] };

// The argument keys of <Commands> that <Lists> leaves out; never when every key is listed.
type UnlistedKeys<Commands, Lists extends KeyLists<Commands>> = {
  [K in keyof Commands]: Exclude<KeysOf<Commands[K]>, Lists[K][number]>;
}[keyof Commands];

// True when <Missing> is never; otherwise the missing keys, which true is not.
type NoneMissing<Missing> = [Missing] extends [never] ? true : Missing;

// Every command of HostCommands with its argument keys, in the host table's order; tsc refuses a
// command or a key missing from it, and one that HostCommands does not have.
export const HOST_COMMANDS = {
  correct_text: ["text", "language"],
  copy_selected_text: [],
  paste_text: [],
  set_tray_status: ["value", "from?", "to?", "notify?"],
  write_diagnostic_log: ["message"],
  write_diagnostic_lines: ["messages"],
  export_diagnostic_report: [],
  report_folder: [],
  complete_onboarding: [],
  show_main_window: [],
  hide_main_window: [],
  replace_powerpoint_rtf_text: ["originalRtf", "originalText", "correctedText"],
  read_clipboard_rtf: [],
  write_clipboard_rtf: ["rtf", "plainText"],
  write_corrected_rtf: ["text", "paragraphBreak"],
  replace_word_selection: ["text"],
  selection_is_word_list: [],
  selection_ends_with_paragraph_break: [],
  selection_is_bullet: [],
  check_accessibility_access: [],
  request_accessibility_access: [],
  add_gnome_shortcut: [],
  desktop_access: [],
  request_input_access: [],
} as const satisfies KeyLists<HostCommands>;

const everyHostKeyListed: NoneMissing<UnlistedKeys<HostCommands, typeof HOST_COMMANDS>> = true;
void everyHostKeyListed;

// Arguments <A> as a call's rest parameters, which may be left out when there are none.
type ArgsFor<A> = [A] extends [NoArgs] ? [args?: NoArgs] : [args: A];

// A command without arguments may be called without them.
export type CallArgs<K extends HostCommand> = ArgsFor<HostArgs<K>>;

// Calls host command <cmd>; resolves with its answer or rejects with its error text.
export type Call = <K extends HostCommand>(cmd: K, ...args: CallArgs<K>) => Promise<HostAnswer<K>>;

export const call: Call = (cmd, ...args) => invoke(cmd, args[0] ?? {});

// What the updater's check answers when a newer version is published.
export interface UpdateInfo {
  version: string;
  notes: string;
  date: string;
}

// The shell's operations, which the host checks against its permission table before they run.
export interface ShellCommands {
  "shell:app.version": { args: NoArgs; answer: string };
  "shell:app.identifier": { args: NoArgs; answer: string };
  "shell:event.listen": { args: { event: string }; answer: null };
  "shell:event.unlisten": { args: { event: string }; answer: null };
  "shell:event.emit": { args: { event: string; payload?: unknown }; answer: null };
  "shell:event.emit_to": { args: { event: string; payload?: unknown }; answer: null };
  "shell:clipboard.read_text": { args: NoArgs; answer: string };
  "shell:clipboard.write_text": { args: { text: string }; answer: null };
  "shell:global_shortcut.register": { args: { accelerator: string }; answer: null };
  "shell:global_shortcut.unregister_all": { args: NoArgs; answer: null };
  "shell:autostart.is_enabled": { args: NoArgs; answer: boolean };
  "shell:autostart.enable": { args: NoArgs; answer: null };
  "shell:autostart.disable": { args: NoArgs; answer: null };
  "shell:updater.check": { args: NoArgs; answer: UpdateInfo | null };
  "shell:updater.download_and_install": { args: NoArgs; answer: null };
  "shell:updater.take_installed_version": { args: NoArgs; answer: string | null };
  "shell:process.restart": { args: NoArgs; answer: null };
  "shell:process.exit": { args: { code: number }; answer: null };
  "shell:opener.open_url": { args: { url: string }; answer: null };
}

export type ShellCommand = keyof ShellCommands;

// Every operation of ShellCommands with its argument keys, in the host's order; tsc refuses an
// operation or a key missing from it, and one that ShellCommands does not have.
export const SHELL_COMMANDS = {
  "shell:app.version": [],
  "shell:app.identifier": [],
  "shell:event.listen": ["event"],
  "shell:event.unlisten": ["event"],
  "shell:event.emit": ["event", "payload?"],
  "shell:event.emit_to": ["event", "payload?"],
  "shell:clipboard.read_text": [],
  "shell:clipboard.write_text": ["text"],
  "shell:global_shortcut.register": ["accelerator"],
  "shell:global_shortcut.unregister_all": [],
  "shell:autostart.is_enabled": [],
  "shell:autostart.enable": [],
  "shell:autostart.disable": [],
  "shell:updater.check": [],
  "shell:updater.download_and_install": [],
  "shell:updater.take_installed_version": [],
  "shell:process.restart": [],
  "shell:process.exit": ["code"],
  "shell:opener.open_url": ["url"],
} as const satisfies KeyLists<ShellCommands>;

const everyShellKeyListed: NoneMissing<UnlistedKeys<ShellCommands, typeof SHELL_COMMANDS>> = true;
void everyShellKeyListed;

// Calls shell operation <cmd>; resolves with its answer or rejects with its error text.
export type CallShell = <K extends ShellCommand>(
  cmd: K,
  ...args: ArgsFor<ShellCommands[K]["args"]>
) => Promise<ShellCommands[K]["answer"]>;

export const callShell: CallShell = (cmd, ...args) => invoke(cmd, args[0] ?? {});

// The desktop-access answers (desktop_access and request_input_access); desktop_access.ts reads
// them strictly.
export type Consent = "not-needed" | "needed" | "granted" | "refused";
export type ConsentAnswer = "granted" | "refused" | "not-needed";
export type GnomeShortcut = "absent" | "present" | "not-applicable";
// How the desktop asks: its own dialog, or (KDE Plasma 5) at once, with an item in its panel.
export type ConsentPrompt = "dialog" | "panel-item";

export interface DesktopAccess {
  session: "x11" | "wayland";
  desktop: "gnome" | "kde" | "sway" | "hyprland" | "other";
  // The major version, for example "46"; empty when unknown.
  desktop_version: string;
  shortcut: "x11-grab" | "portal" | "command-only";
  keys: "xtest" | "virtual-keyboard" | "portal" | "none";
  clipboard: "x11" | "data-control" | "portal" | "none";
  consent: Consent;
  consent_prompt: ConsentPrompt;
  // What this desktop lacks, one plain Danish line each.
  missing: string[];
  gnome_shortcut: GnomeShortcut;
  // Whether a panel shows Tavro's icon; stock GNOME has no tray.
  tray: "present" | "absent";
}
