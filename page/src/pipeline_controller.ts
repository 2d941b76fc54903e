// The correction pipeline: one press of Ctrl+Shift+R becomes one correction. The controller copies
// the selection through a synthesised keystroke, reads it from the clipboard, asks the host what kind
// of selection it was, has the text corrected and puts the result back, reporting every step to the
// tray and the diagnostic log. It holds no UI; a view may observe its published progress.
import { invoke } from "./bridge";
import { clipboard, globalShortcut, listen, type ShortcutEvent, type Unlisten } from "./shell";
import { errorText } from "./error_text";

export const SHORTCUT = "CommandOrControl+Shift+R";
export const CANCEL_EVENT = "tavro-cancel-correction";
export const LANGUAGE_KEY = "tavro-language";
export const MAX_SELECTION_UNITS = 3000;

// The fixed pauses of a run: before the copy keystroke, between copy and clipboard read, and between the
// clipboard write and the paste keystroke.
export const WAIT_BEFORE_COPY_MS = 250;
export const WAIT_BEFORE_READ_MS = 150;
export const WAIT_BEFORE_PASTE_MS = 100;
// How long a run waits for the correction. An answer later than this would land wherever the user
// has gone on to since; the request may still finish in the host, but the run no longer takes it.
export const CORRECTION_LIMIT_MS = 10_000;

// What paste_text answers when it did not paste: the user had moved on from the window the text was
// copied from (the corrected text stays on the clipboard), or the run was stopped from the tray first.
export const PASTE_TARGET_MOVED = "moved";
export const PASTE_STOPPED = "stopped";

// Raised by the page itself when it finds the cancel flag set. Only an instance of this class counts
// as a cancellation: a host error text that happens to read "TAVRO_CANCELLED" stays an ordinary error.
export class CancellationMarker extends Error {
  constructor() {
    super("TAVRO_CANCELLED");
    this.name = "CancellationMarker";
  }
}

// Raised by the page itself when the correction has not answered within CORRECTION_LIMIT_MS.
export class CorrectionTooSlow extends Error {
  constructor() {
    super("TAVRO_TOO_SLOW");
    this.name = "CorrectionTooSlow";
  }
}

export type Stage = "other" | "copy" | "clipboard" | "correct" | "word" | "paste";

export type TrayErrorStatus =
  | "error-accessibility"
  | "error-connection"
  | "error-copy"
  | "error-word"
  | "error-paste"
  | "error-generic"
  | "error-too-slow";

// Chooses the tray status for a failed run from the error's text and the stage it failed in; what the
// text says about permissions or the network wins over the stage.
export function classifyError(errorText: string, stage: Stage): TrayErrorStatus {
  const text = errorText.toLowerCase();
  if (text.includes("tilgængelighed") || text.includes("accessibility")) return "error-accessibility";
  if (["kunne ikke kontakte backend", "network", "connection"].some((word) => text.includes(word)))
    return "error-connection";
  if (stage === "copy" || stage === "clipboard") return "error-copy";
  if (stage === "word") return "error-word";
  if (stage === "paste") return "error-paste";
  return "error-generic";
}

// Removes, on every line that holds a tab, everything up to and including its first tab, so that a
// numbered list item "1.\tord" becomes "ord". Lines begin after every CR and every LF; the breaks stay.
export function stripTabPrefixes(text: string): string {
  return text
    .split(/(\r|\n)/)
    .map((part, index) => {
      if (index % 2 === 1) return part;
      const tab = part.indexOf("\t");
      return tab < 0 ? part : part.slice(tab + 1);
    })
    .join("");
}

// The correction language: "en" only when exactly that is stored, "da" otherwise.
export function correctionLanguage(stored: string | null): "da" | "en" {
  return stored === "en" ? "en" : "da";
}

export interface PipelineProgress {
  message: string;
  selectedText: string;
  correctedText: string;
}

// Everything the controller needs from its host; tests replace any of it.
export interface PipelineDeps {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, handler: () => void) => Promise<Unlisten>;
  registerShortcut: (accelerator: string, handler: (event: ShortcutEvent) => void) => Promise<void>;
  unregisterAllShortcuts: () => Promise<void>;
  readClipboardText: () => Promise<string>;
  writeClipboardText: (text: string) => Promise<void>;
  storedLanguage: () => string | null;
  console: Pick<Console, "error">;
}

const defaultDeps: PipelineDeps = {
  invoke: (cmd, args) => invoke(cmd, args),
  listen: (event, handler) => listen(event, () => handler()),
  registerShortcut: (accelerator, handler) => globalShortcut.register(accelerator, handler),
  unregisterAllShortcuts: () => globalShortcut.unregisterAll(),
  readClipboardText: () => clipboard.readText(),
  writeClipboardText: (text) => clipboard.writeText(text),
  storedLanguage: () => window.localStorage.getItem(LANGUAGE_KEY),
  console,
};

export interface PipelineController {
  // Settles once the shortcut is registered and the tray is ready, or once start-up has failed.
  readonly started: Promise<void>;
  // The current progress values.
  progress(): PipelineProgress;
  // Calls <observer> after every change of the progress values; returns the unsubscribe.
  subscribe(observer: (progress: PipelineProgress) => void): () => void;
  // Settles once the run under way, if any, has ended.
  idle(): Promise<void>;
  // Releases every shortcut and stops listening for the cancel event; later presses are ignored.
  stop(): Promise<void>;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Starts the controller: listens for the cancel event, registers the shortcut and reports "ready".
export function startPipelineController(overrides: Partial<PipelineDeps> = {}): PipelineController {
  const deps: PipelineDeps = { ...defaultDeps, ...overrides };
  let progress: PipelineProgress = { message: "Starter...", selectedText: "", correctedText: "" };
  const observers = new Set<(progress: PipelineProgress) => void>();
  let cancelRequested = false;
  let currentRun: Promise<void> | null = null;
  let stopped = false;
  // True once start-up has succeeded: before that, and after a failed start-up, presses do nothing.
  let accepting = false;
  let unlistenCancel: Unlisten | null = null;

  const publish = (change: Partial<PipelineProgress>) => {
    progress = { ...progress, ...change };
    for (const observer of [...observers]) observer(progress);
  };

  const log = async (message: string) => {
    try {
      await deps.invoke("write_diagnostic_log", { message });
    } catch (error) {
      deps.console.error("Kunne ikke skrive diagnostic log:", error);
    }
  };

  const setTray = (value: string) => deps.invoke("set_tray_status", { value });

  const trayOrConsole = async (value: string) => {
    try {
      await setTray(value);
    } catch (error) {
      deps.console.error("Kunne ikke opdatere tray-status:", error);
    }
  };

  const check = () => {
    if (cancelRequested) throw new CancellationMarker();
  };

  // Wakes the run's pending step when a stop arrives; set while a run is under way.
  let wakeOnCancel: (() => void) | null = null;

  // Waits for <work> unless a stop comes first: then the run ends at once with the cancellation
  // marker, whatever the host is still doing (a frozen clipboard owner, a slow request). What <work>
  // yields after that is dropped. The flag is checked again once <work> has settled, so an answer that
  // arrives together with a stop still counts as stopped.
  const unlessCancelled = <T>(work: Promise<T>) =>
    new Promise<T>((resolve, reject) => {
      if (cancelRequested) {
        reject(new CancellationMarker());
        return;
      }
      wakeOnCancel = () => reject(new CancellationMarker());
      work.then(
        (value) => (cancelRequested ? reject(new CancellationMarker()) : resolve(value)),
        (error) => (cancelRequested ? reject(new CancellationMarker()) : reject(error)),
      );
    }).finally(() => {
      wakeOnCancel = null;
    });

  const pause = (ms: number) => unlessCancelled(sleep(ms));
  const host = (cmd: string, args?: Record<string, unknown>) => unlessCancelled(deps.invoke(cmd, args));

  // The correction, bounded by CORRECTION_LIMIT_MS. The request is not aborted: it runs on in the host.
  const correctWithinLimit = (text: string, language: string) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new CorrectionTooSlow()), CORRECTION_LIMIT_MS);
    });
    return unlessCancelled(Promise.race([deps.invoke("correct_text", { text, language }), limit])).finally(
      () => clearTimeout(timer),
    );
  };

  const run = async () => {
    cancelRequested = false;
    await log("Shortcut triggered");
    let stage: Stage = "other";
    try {
      await unlessCancelled(setTray("working"));
      publish({ message: "Henter markeret tekst...", correctedText: "" });
      await pause(WAIT_BEFORE_COPY_MS);

      await log("Copy started");
      stage = "copy";
      await host("copy_selected_text");
      await log("Copy completed");
      await pause(WAIT_BEFORE_READ_MS);

      stage = "clipboard";
      const selection = await unlessCancelled(deps.readClipboardText());
      if (typeof selection !== "string") throw "Udklipsholderen indeholder ingen tekst";
      if (selection.length > MAX_SELECTION_UNITS) {
        publish({ message: "❌ For meget tekst markeret" });
        await log(`Selection too long: ${selection.length} characters`);
        await setTray("error-too-long");
        return;
      }
      if (/^\p{White_Space}*$/u.test(selection)) {
        publish({ message: "❌ Ingen tekst fundet" });
        await setTray("error-no-selection");
        return;
      }

      const wordList = (await host("selection_is_word_list")) === true;
      const textToCorrect = wordList ? stripTabPrefixes(selection) : selection;
      const endsWithParagraph = wordList ? false : (await host("selection_ends_with_paragraph_break")) === true;
      const bullet = wordList ? false : (await host("selection_is_bullet")) === true;
      const richText = bullet ? await host("read_clipboard_rtf") : null;
      await log(`Selection is PowerPoint bullet: ${bullet}`);
      await log(`Selection is Word list: ${wordList}`);
      await log(`Selection ends with paragraph: ${endsWithParagraph}`);
      publish({ selectedText: selection, message: "AI retter teksten..." });

      const language = correctionLanguage(deps.storedLanguage());
      check();
      await log("Correction request started");
      stage = "correct";
      const corrected = String(await correctWithinLimit(textToCorrect, language));
      await log("Correction request completed");
      publish({ correctedText: corrected, message: "Indsætter rettet tekst..." });
      check();

      if (bullet && typeof richText === "string" && richText !== "") {
        try {
          const rtf = await host("replace_powerpoint_rtf_text", {
            originalRtf: richText,
            originalText: selection,
            correctedText: corrected,
          });
          await host("write_clipboard_rtf", { rtf, plainText: corrected });
        } catch (error) {
          if (error instanceof CancellationMarker) throw error;
          await log(`PowerPoint RTF fallback: ${errorText(error)}`);
          check();
          await unlessCancelled(deps.writeClipboardText(corrected));
        }
      } else if (wordList) {
        await log("Word list: replacing selection directly in Word");
        stage = "word";
        await host("replace_word_selection", { text: corrected });
      } else if (endsWithParagraph) {
        await host("write_corrected_rtf", { text: corrected, paragraphBreak: true });
      } else {
        await unlessCancelled(deps.writeClipboardText(corrected));
      }

      if (!wordList) {
        await pause(WAIT_BEFORE_PASTE_MS);
        await log("Paste started");
        stage = "paste";
        const pasted = await host("paste_text");
        if (pasted === PASTE_STOPPED) throw new CancellationMarker();
        if (pasted === PASTE_TARGET_MOVED) {
          await log("Paste skipped: the focus moved after the copy");
          publish({ message: "Rettelsen ligger i udklipsholderen" });
          await setTray("on-clipboard");
          return;
        }
        await log("Paste completed");
      }
      check();
      publish({ message: "✅ Teksten er rettet og indsat" });
      await setTray("ready");
    } catch (error) {
      await endFailedRun(error, stage);
    }
  };

  const endFailedRun = async (error: unknown, stage: Stage) => {
    if (error instanceof CancellationMarker) {
      await log("Correction cancelled by user");
      publish({ message: "Rettelsen blev stoppet" });
      await trayOrConsole("cancelled");
      return;
    }
    if (error instanceof CorrectionTooSlow) {
      await log(`Correction request gave up after ${CORRECTION_LIMIT_MS} ms`);
      publish({ message: "❌ Rettelsen tog for lang tid" });
      await trayOrConsole("error-too-slow");
      return;
    }
    const text = errorText(error);
    deps.console.error(error);
    await log(`Shortcut error: ${text}`);
    publish({ message: `❌ Fejl: ${text}` });
    const status = classifyError(text, stage);
    await log(`Tray error status: ${status}`);
    await trayOrConsole(status);
  };

  // A press while a run is under way is ignored, and leaves the cancel flag alone: a second run would
  // copy the first one's pasted result (or an emptied selection) and paste it a second time, and
  // clearing the flag would swallow a stop the user asked for.
  const onShortcut = (event: ShortcutEvent) => {
    if (event.state !== "Pressed" || !accepting || stopped || currentRun) return;
    currentRun = run()
      .catch((error) => deps.console.error("Kunne ikke afslutte rettelsen:", error))
      .finally(() => {
        currentRun = null;
      });
  };

  const startUp = async () => {
    try {
      unlistenCancel = await deps.listen(CANCEL_EVENT, () => {
        cancelRequested = true;
        wakeOnCancel?.();
      });
      await deps.registerShortcut(SHORTCUT, onShortcut);
      publish({ message: "✅ Klar" });
      await setTray("ready");
      accepting = true;
    } catch (error) {
      const text = errorText(error);
      deps.console.error("Kunne ikke starte Tavro shortcut:", error);
      await log(`Shortcut setup error: ${text}`);
      publish({ message: `❌ Opstartsfejl: ${text}` });
      await trayOrConsole("error-shortcut");
    }
  };

  const started = startUp();

  return {
    started,
    progress: () => progress,
    subscribe(observer) {
      observers.add(observer);
      return () => observers.delete(observer);
    },
    idle: async () => {
      await currentRun;
    },
    async stop() {
      if (stopped) return;
      stopped = true;
      // Tear down only after start-up has settled, so that a registration still in flight is undone too.
      await started;
      try {
        await deps.unregisterAllShortcuts();
      } catch (error) {
        deps.console.error("Kunne ikke afregistrere genvejen:", error);
      }
      unlistenCancel?.();
      unlistenCancel = null;
    },
  };
}
