// The correction pipeline: one press of Ctrl+Shift+R becomes one correction. The controller copies
// the selection through a synthesised keystroke, reads it from the clipboard, asks the host what kind
// of selection it was, has the text corrected and puts the result back, reporting every step to the
// tray and the diagnostic log. It holds no UI; a view may observe its published progress.
import { changedWords, storedNotifyChanges, type ChangedWords } from "./changed_words";
import {
  call as callHost,
  COPY_NOTHING_NEW,
  COPY_STOPPED,
  COPY_TAVRO_WINDOW,
  PASTE_CLICKED,
  PASTE_KEY_PRESSED,
  PASTE_STOPPED,
  PASTE_TARGET_MOVED,
  type Call,
} from "./host";
import { correctionLanguage, storedLanguage } from "./language";
import { clipboard, globalShortcut, listen, type ShortcutEvent, type Unlisten } from "./shell";
import { errorText } from "./error_text";
import { lineBatch } from "./log_lines";
import { classifyError, CORRECTION_LIMIT_MS, CorrectionTooSlow, withinCorrectionLimit } from "./run_failure";
import type { Stage } from "./run_failure";
import { CANCEL_EVENT, CancellationMarker, runStop } from "./run_stop";
import { SELECTION_QUESTIONS, selectionKind, uncorrectable } from "./selection_kind";
import type { SelectionAnswers, SelectionKind } from "./selection_kind";

export const SHORTCUT = "CommandOrControl+Shift+R";

// A run has no fixed pauses: the host's copy returns once the shortcut's keys are up and the clipboard
// has its new owner, and the clipboard write once Tavro owns the clipboard, each within a limit of
// its own. What follows goes at once.

// A press this soon after a correction was pasted, that finds nothing new selected, is the user
// pressing again to make sure: the correction stands, and no error replaces it. Each such press
// keeps the moment open, so that a burst of presses never ends in an error.
export const REPEAT_PRESS_MS = 2000;

export interface PipelineProgress {
  message: string;
  selectedText: string;
  correctedText: string;
}

// Everything the controller needs from its host; tests replace any of it.
export interface PipelineDeps {
  call: Call;
  listen: (event: string, handler: () => void) => Promise<Unlisten>;
  registerShortcut: (accelerator: string, handler: (event: ShortcutEvent) => void) => Promise<void>;
  unregisterAllShortcuts: () => Promise<void>;
  readClipboardText: () => Promise<string>;
  writeClipboardText: (text: string) => Promise<void>;
  storedLanguage: () => string | null;
  console: Pick<Console, "error">;
}

const defaultDeps: PipelineDeps = {
  call: callHost,
  listen: (event, handler) => listen(event, () => handler()),
  registerShortcut: (accelerator, handler) => globalShortcut.register(accelerator, handler),
  unregisterAllShortcuts: () => globalShortcut.unregisterAll(),
  readClipboardText: () => clipboard.readText(),
  writeClipboardText: (text) => clipboard.writeText(text),
  storedLanguage,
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

// What the log says when the host left the correction on the clipboard, by what the user did since
// the copy.
const PASTE_SKIPPED: Record<string, string> = {
  [PASTE_TARGET_MOVED]: "the focus moved after the copy",
  [PASTE_KEY_PRESSED]: "a key was pressed after the copy",
  [PASTE_CLICKED]: "a mouse button was clicked after the copy",
};

// Starts the controller: listens for the cancel event, registers the shortcut and reports "ready".
export function startPipelineController(overrides: Partial<PipelineDeps> = {}): PipelineController {
  const deps: PipelineDeps = { ...defaultDeps, ...overrides };
  let progress: PipelineProgress = { message: "Starter...", selectedText: "", correctedText: "" };
  const observers = new Set<(progress: PipelineProgress) => void>();
  const userStop = runStop();
  let currentRun: Promise<void> | null = null;
  let stopped = false;
  // True once start-up has succeeded: before that, and after a failed start-up, presses do nothing.
  let accepting = false;
  let unlistenCancel: Unlisten | null = null;
  // When the last correction was pasted in place, or last stood for a repeated press; null before
  // the first.
  let successShownAt: number | null = null;
  // The words that correction changed, which its status line names (in memory only).
  let successWords: ChangedWords | undefined;

  const publish = (change: Partial<PipelineProgress>) => {
    progress = { ...progress, ...change };
    for (const observer of [...observers]) observer(progress);
  };

  // The run goes on without waiting for its lines: the host writes them in the order they were sent,
  // and a write that fails still reaches the console. A run ends only once its lines are settled.
  const lines = lineBatch(deps.call, (error) => deps.console.error("Kunne ikke skrive diagnostic log:", error));
  const log = lines.log;
  const sendLines = lines.send;

  // A tray status is not worth hurrying: the lines logged before it go out first. "ready" after a
  // correction may name the words it changed.
  const setTray = (value: string, words?: ChangedWords) => {
    sendLines();
    return deps.call("set_tray_status", words ? { value, ...words } : { value });
  };

  const trayOrConsole = async (value: string) => {
    try {
      await setTray(value);
    } catch (error) {
      deps.console.error("Kunne ikke opdatere tray-status:", error);
    }
  };

  const check = userStop.check;
  // The run's one step helper: awaits <work> unless a stop comes first (see RunStop.step). The lines
  // logged before <work> are sent once <work> is under way.
  const step = <T>(work: Promise<T>) => {
    sendLines();
    return userStop.step(work);
  };

  const host: Call = (cmd, ...args) => step(deps.call(cmd, ...args));

  // Where a run is: a failure is classified by the stage it arose in.
  interface RunState {
    stage: Stage;
  }

  // What the inspection found out about the selection, with a bullet's rich text.
  interface InspectedSelection extends SelectionKind {
    richText: unknown;
  }

  // What the clipboard read brought: the selection, and the selection questions asked with it.
  interface CopiedSelection {
    selection: string;
    answers: Promise<SelectionAnswers>;
  }

  // Why a copy brought nothing to correct; the run ends with what this says.
  class NothingCopied {
    constructor(readonly answer: typeof COPY_NOTHING_NEW | typeof COPY_TAVRO_WINDOW) {}
  }

  // Copy: has the host send the copy keystroke (it waits for the shortcut's keys to go up, and
  // answers once the clipboard has the copied text) and reads the clipboard at once. The selection
  // questions go out with the read: they only look at the clipboard, so asking them before the
  // selection is checked changes nothing, and it saves a turnaround. Their answers count only once
  // the selection has passed the checks.
  const copySelection = async (run: RunState): Promise<CopiedSelection | NothingCopied> => {
    publish({ message: "Henter markeret tekst...", correctedText: "" });
    // A failure to show "working" still ends the run before the copy.
    await step(setTray("working"));
    log("Copy started");
    run.stage = "copy";
    const copied = await host("copy_selected_text");
    if (copied === COPY_STOPPED) throw new CancellationMarker();
    if (copied === COPY_NOTHING_NEW || copied === COPY_TAVRO_WINDOW) return new NothingCopied(copied);
    log("Copy completed");
    run.stage = "clipboard";
    const read = deps.readClipboardText();
    const answers = Promise.allSettled(SELECTION_QUESTIONS.map((question) => deps.call(question)));
    const selection = await step(read);
    if (typeof selection !== "string") throw "Udklipsholderen indeholder ingen tekst";
    return { selection, answers };
  };

  // Ends a run whose copy brought nothing to correct, with a status that says what to do.
  const endWithNothingCopied = async ({ answer }: NothingCopied, pressedAt: number) => {
    if (answer === COPY_TAVRO_WINDOW) {
      log("Copy skipped: the shortcut was pressed in Tavro's own window");
      publish({ message: "Genvejen virker i andre programmer: markér teksten dér og tryk Ctrl+Shift+R" });
      await setTray("tavro-window");
      return;
    }
    if (successShownAt !== null && pressedAt - successShownAt <= REPEAT_PRESS_MS) {
      log("Copy brought nothing new just after a correction: the correction stands");
      publish({ message: "✅ Teksten er rettet og indsat" });
      // The status line still names the correction's words; they were notified once already.
      await setTray("ready", successWords && { ...successWords, notify: false });
      successShownAt = Date.now();
      return;
    }
    log("Copy brought nothing new: nothing was selected");
    publish({ message: "❌ Markér noget tekst og prøv igen" });
    await setTray("error-no-selection");
  };

  // Check: refuses a selection that is too long or holds only white space, with its own status.
  const isCorrectable = async (selection: string): Promise<boolean> => {
    const refusal = uncorrectable(selection);
    if (refusal === null) return true;
    publish({ message: refusal.message });
    if (refusal.line) log(refusal.line);
    await setTray(refusal.tray);
    return false;
  };

  // Inspect: takes the host's answers on what kind of selection was copied (a word list, a paragraph
  // end, a bullet with its rich text) and logs what it found.
  const inspectSelection = async ({ selection, answers }: CopiedSelection): Promise<InspectedSelection> => {
    const { text, wordList, endsWithParagraph, bullet } = selectionKind(selection, await step(answers));
    const richText = bullet ? await host("read_clipboard_rtf") : null;
    log(`Selection is PowerPoint bullet: ${bullet}`);
    log(`Selection is Word list: ${wordList}`);
    log(`Selection ends with paragraph: ${endsWithParagraph}`);
    publish({ selectedText: selection, message: "AI retter teksten..." });
    return { text, wordList, endsWithParagraph, bullet, richText };
  };

  // Correct: sends the text in the stored language and waits, within the limit, for the correction.
  const correct = async (text: string, run: RunState): Promise<string> => {
    const language = correctionLanguage(deps.storedLanguage());
    check();
    log("Correction request started");
    run.stage = "correct";
    // The host logs the request's own lines as it starts it; the page's lines come first.
    sendLines();
    const corrected = String(await step(withinCorrectionLimit(deps.call("correct_text", { text, language }))));
    log("Correction request completed");
    publish({ correctedText: corrected, message: "Indsætter rettet tekst..." });
    check();
    return corrected;
  };

  // A bullet goes back as rewritten rich text; when that fails, as plain text.
  const putBulletOnClipboard = async (richText: string, selection: string, corrected: string) => {
    try {
      const rtf = await host("replace_powerpoint_rtf_text", {
        originalRtf: richText,
        originalText: selection,
        correctedText: corrected,
      });
      await host("write_clipboard_rtf", { rtf, plainText: corrected });
    } catch (error) {
      if (error instanceof CancellationMarker) throw error;
      log(`PowerPoint RTF fallback: ${errorText(error)}`);
      check();
      await step(deps.writeClipboardText(corrected));
    }
  };

  // Insert: puts the correction where the selection was, as rich text, through Word, or through the
  // clipboard and the paste keystroke. Answers false when the correction was left on the clipboard.
  const insert = async (corrected: string, selection: string, kind: InspectedSelection, run: RunState) => {
    if (kind.bullet && typeof kind.richText === "string" && kind.richText !== "") {
      await putBulletOnClipboard(kind.richText, selection, corrected);
    } else if (kind.wordList) {
      log("Word list: replacing selection directly in Word");
      run.stage = "word";
      await host("replace_word_selection", { text: corrected });
      return true;
    } else if (kind.endsWithParagraph) {
      await host("write_corrected_rtf", { text: corrected, paragraphBreak: true });
    } else {
      await step(deps.writeClipboardText(corrected));
    }

    // The write has returned once Tavro owns the clipboard: the paste goes at once.
    log("Paste started");
    run.stage = "paste";
    const pasted = await host("paste_text");
    if (pasted === PASTE_STOPPED) throw new CancellationMarker();
    const skipped = pasted === null ? undefined : PASTE_SKIPPED[pasted];
    if (skipped !== undefined) {
      log(`Paste skipped: ${skipped}`);
      publish({ message: "Teksten blev ikke ændret. Tryk Ctrl+V for at indsætte rettelsen." });
      await setTray("on-clipboard");
      return false;
    }
    log("Paste completed");
    successShownAt = Date.now();
    successWords = undefined;
    return true;
  };

  const run = async () => {
    userStop.reset();
    const pressedAt = Date.now();
    log("Shortcut triggered");
    const state: RunState = { stage: "other" };
    try {
      const copied = await copySelection(state);
      if (copied instanceof NothingCopied) {
        await endWithNothingCopied(copied, pressedAt);
        return;
      }
      const selection = copied.selection;
      if (!(await isCorrectable(selection))) return;
      const kind = await inspectSelection(copied);
      const corrected = await correct(kind.text, state);
      if (!(await insert(corrected, selection, kind, state))) return;
      check();
      publish({ message: "✅ Teksten er rettet og indsat" });
      successWords = changedWords(kind.text, corrected, storedNotifyChanges());
      await setTray("ready", successWords);
    } catch (error) {
      await endFailedRun(error, state.stage);
    }
  };

  const endFailedRun = async (error: unknown, stage: Stage) => {
    if (error instanceof CancellationMarker) {
      log("Correction cancelled by user");
      publish({ message: "Rettelsen blev stoppet" });
      await trayOrConsole("cancelled");
      return;
    }
    if (error instanceof CorrectionTooSlow) {
      log(`Correction request gave up after ${CORRECTION_LIMIT_MS} ms`);
      publish({ message: "❌ Rettelsen tog for lang tid" });
      await trayOrConsole("error-too-slow");
      return;
    }
    const text = errorText(error);
    deps.console.error(error);
    log(`Shortcut error: ${text}`);
    publish({ message: `❌ Fejl: ${text}` });
    const status = classifyError(text, stage);
    log(`Tray error status: ${status}`);
    await trayOrConsole(status);
  };

  // A press while a run is under way is ignored, and leaves the cancel flag alone: a second run would
  // copy the first one's pasted result (or an emptied selection) and paste it a second time, and
  // clearing the flag would swallow a stop the user asked for.
  const onShortcut = (event: ShortcutEvent) => {
    if (event.state !== "Pressed" || !accepting || stopped || currentRun) return;
    currentRun = run()
      .then(() => {
        sendLines();
        return lines.settled();
      })
      .catch((error) => deps.console.error("Kunne ikke afslutte rettelsen:", error))
      .finally(() => {
        currentRun = null;
      });
  };

  const startUp = async () => {
    try {
      unlistenCancel = await deps.listen(CANCEL_EVENT, userStop.request);
      await deps.registerShortcut(SHORTCUT, onShortcut);
      publish({ message: "✅ Klar" });
      await setTray("ready");
      accepting = true;
    } catch (error) {
      const text = errorText(error);
      deps.console.error("Kunne ikke starte Tavro shortcut:", error);
      log(`Shortcut setup error: ${text}`);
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
