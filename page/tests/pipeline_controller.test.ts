import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startPipelineController, type PipelineController } from "../src/pipeline_controller";
import { classifyError } from "../src/run_failure";
import { stripTabPrefixes } from "../src/selection_kind";
import {
  CORRECTED,
  SELECTION,
  deferred,
  fails,
  fakePipelineHost,
  logLines,
  trayFailsFor,
  type Answer,
  type FakePipelineHost,
} from "./fake_pipeline_host";

const COMPLETED_RUN_LOG = [
  "Shortcut triggered",
  "Copy started",
  "Copy completed",
  "Selection is PowerPoint bullet: false",
  "Selection is Word list: false",
  "Selection ends with paragraph: false",
  "Correction request started",
  "Correction request completed",
  "Paste started",
  "Paste completed",
];

let host: FakePipelineHost;
let controller: PipelineController;

async function startWith(answers: Record<string, Answer> = {}) {
  host = fakePipelineHost(answers);
  controller = startPipelineController(host.deps);
  await controller.started;
  host.calls.length = 0;
}

// Presses the shortcut and lets the run go to its end.
async function pressAndFinish() {
  host.press();
  await vi.advanceTimersByTimeAsync(1000);
  await controller.idle();
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(async () => {
  await controller?.stop();
  vi.useRealTimers();
});

describe("start-up and tear-down", () => {
  it("listens for the cancel event, registers the shortcut and reports ready", async () => {
    host = fakePipelineHost();
    controller = startPipelineController(host.deps);
    expect(controller.progress().message).toBe("Starter...");
    await controller.started;

    expect(host.calls.map((c) => [c.what, c.args])).toEqual([
      ["listen", { event: "tavro-cancel-correction" }],
      ["register", { accelerator: "CommandOrControl+Shift+R" }],
      ["set_tray_status", { value: "ready" }],
    ]);
    expect(controller.progress()).toEqual({ message: "✅ Klar", selectedText: "", correctedText: "" });
  });

  it.each([
    ["listening", { listen: fails("event-tjenesten svarer ikke") }, "event-tjenesten svarer ikke"],
    ["the shortcut", { register: fails("Genvejen er allerede taget") }, "Genvejen er allerede taget"],
    [
      "the ready status",
      trayFailsFor("ready", "bakke væk"),
      "bakke væk",
    ],
  ])("reports a failure of %s as a start-up error", async (_, answers, error) => {
    await startWithoutReset(answers);

    expect(host.consoleErrors).toContainEqual(["Kunne ikke starte Tavro shortcut:", error]);
    expect(host.logs()).toEqual([`Shortcut setup error: ${error}`]);
    expect(host.trays().at(-1)).toBe("error-shortcut");
    expect(controller.progress().message).toBe(`❌ Opstartsfejl: ${error}`);
  });

  it("writes a failing error-shortcut status to the console", async () => {
    await startWithoutReset({ register: fails("optaget"), set_tray_status: fails("ingen bakke") });
    expect(host.consoleErrors).toContainEqual(["Kunne ikke opdatere tray-status:", "ingen bakke"]);
  });

  it.each([
    ["registration", { register: fails("optaget") }],
    ["ready status", trayFailsFor("ready", "væk")],
  ])("has no working shortcut after a failed %s", async (_, answers) => {
    await startWithoutReset(answers);
    host.calls.length = 0;
    await pressAndFinish();
    expect(host.calls).toEqual([]);
  });

  it("unregisters the shortcuts and stops listening, even when stopped during start-up", async () => {
    const registration = deferred<null>();
    host = fakePipelineHost({ register: () => registration.promise });
    controller = startPipelineController(host.deps);
    const stopping = controller.stop();
    registration.resolve(null);
    await stopping;

    expect(host.steps()).toEqual(["listen", "register", "unregisterAll"]);
    expect(host.unlistened).toBe(1);
  });

  it("writes a failed unregistration to the console and still stops listening", async () => {
    await startWith({ unregisterAll: fails("X-fejl") });
    await controller.stop();
    expect(host.consoleErrors.at(-1)).toContain("X-fejl");
    expect(host.unlistened).toBe(1);
  });
});

async function startWithoutReset(answers: Record<string, Answer>) {
  host = fakePipelineHost(answers);
  controller = startPipelineController(host.deps);
  await controller.started;
}

describe("a completed plain-text run", () => {
  it("names the words it changed with the ready status, and a notification only when chosen", async () => {
    for (const [stored, notify] of [[null, false], ["on", true], ["off", false]] as const) {
      localStorage.clear();
      if (stored) localStorage.setItem("tavro-notify-changes", stored);
      await startWith();
      await pressAndFinish();
      expect(host.called("set_tray_status").map((c) => c.args)).toEqual([
        { value: "working" },
        { value: "ready", from: ["lejer"], to: ["leger"], notify },
      ]);
      expect(JSON.stringify(host.logs())).not.toContain("lejer");
      await controller.stop();
    }
    localStorage.clear();
  });

  it("says only ready when the correction changed no word", async () => {
    await startWith({ correct_text: ({ text }: Record<string, unknown>) => text });
    await pressAndFinish();
    expect(host.called("set_tray_status").at(-1)?.args).toEqual({ value: "ready" });
  });

  it("copies, corrects and pastes with the exact log lines and tray values, without fixed waits", async () => {
    await startWith();
    const messages: string[] = [];
    controller.subscribe((p) => messages.push(p.message));
    await pressAndFinish();

    expect(host.logs()).toEqual(COMPLETED_RUN_LOG);
    expect(host.trays()).toEqual(["working", "ready"]);
    expect(host.steps()).toEqual([
      "copy_selected_text",
      "clipboard.readText",
      "selection_is_word_list",
      "selection_ends_with_paragraph_break",
      "selection_is_bullet",
      "correct_text",
      "clipboard.writeText",
      "paste_text",
    ]);
    expect(host.called("correct_text")[0].args).toEqual({ text: SELECTION, language: "da" });
    expect(host.called("clipboard.writeText")[0].args).toEqual({ text: CORRECTED });

    // Each step goes as soon as the one before has answered: the host's own waits stand for the
    // events (the shortcut's keys up, the clipboard's new owner, Tavro owning the clipboard).
    const at = (what: string) => host.called(what)[0].at;
    expect(at("copy_selected_text")).toBe(0);
    expect(at("clipboard.readText")).toBe(0);
    expect(at("paste_text") - at("clipboard.writeText")).toBe(0);

    expect(messages).toEqual([
      "Henter markeret tekst...",
      "AI retter teksten...",
      "Indsætter rettet tekst...",
      "✅ Teksten er rettet og indsat",
    ]);
    expect(controller.progress()).toMatchObject({ selectedText: SELECTION, correctedText: CORRECTED });
  });

  it("clears the previous corrected text when the next run begins", async () => {
    await startWith();
    await pressAndFinish();
    host.answers.copy_selected_text = () => new Promise(() => undefined);
    host.press();
    await vi.advanceTimersByTimeAsync(10);
    expect(controller.progress()).toMatchObject({ message: "Henter markeret tekst...", correctedText: "" });
    host.cancel();
    await vi.advanceTimersByTimeAsync(1000);
  });

  it("ignores a Released event", async () => {
    await startWith();
    host.release();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.calls).toEqual([]);
  });

  it.each([
    [null, "da"],
    ["en", "en"],
    ["EN", "da"],
    ["en ", "da"],
    ["da", "da"],
  ])("asks for the correction in the stored language %j as %s", async (stored, language) => {
    await startWith();
    host.storeLanguage(stored);
    await pressAndFinish();
    expect(host.called("correct_text")[0].args.language).toBe(language);
  });
});

// The steps up to the clipboard read; the selection questions go out with the read.
const READ_WITH_QUESTIONS = [
  "copy_selected_text",
  "clipboard.readText",
  "selection_is_word_list",
  "selection_ends_with_paragraph_break",
  "selection_is_bullet",
];

describe("selection limits", () => {
  it.each([
    ["3000 letters", "a".repeat(3000)],
    ["1500 characters outside the BMP (3000 code units)", "😀".repeat(1500)],
  ])("sends %s", async (_, selection) => {
    await startWith({ "clipboard.readText": selection });
    await pressAndFinish();
    expect(host.called("correct_text")[0].args.text).toBe(selection);
    expect(host.trays().at(-1)).toBe("ready");
  });

  it.each([
    ["3001 letters", "a".repeat(3001), 3001],
    ["3001 spaces", " ".repeat(3001), 3001],
    ["1501 characters outside the BMP", "😀".repeat(1501), 3002],
  ])("refuses %s as too long without touching the service or the clipboard", async (_, selection, units) => {
    await startWith({ "clipboard.readText": selection });
    await pressAndFinish();

    expect(host.logs()).toEqual([
      "Shortcut triggered",
      "Copy started",
      "Copy completed",
      `Selection too long: ${units} characters`,
    ]);
    expect(host.trays()).toEqual(["working", "error-too-long"]);
    expect(host.steps()).toEqual(READ_WITH_QUESTIONS);
    expect(controller.progress().message).toBe("❌ For meget tekst markeret");
  });

  it.each([
    ["empty", ""],
    ["spaces and line breaks", "  \n\r\n \t "],
    ["Unicode spaces", "\u00a0\u2003\u3000\u2028"],
  ])("refuses an %s selection without a log line", async (_, selection) => {
    await startWith({ "clipboard.readText": selection });
    await pressAndFinish();

    expect(host.logs()).toEqual(["Shortcut triggered", "Copy started", "Copy completed"]);
    expect(host.trays()).toEqual(["working", "error-no-selection"]);
    expect(host.steps()).toEqual(READ_WITH_QUESTIONS);
    expect(controller.progress().message).toBe("❌ Ingen tekst fundet");
  });

  it("sends a selection with surrounding white space untrimmed", async () => {
    await startWith({ "clipboard.readText": "  hunn \n" });
    await pressAndFinish();
    expect(host.called("correct_text")[0].args.text).toBe("  hunn \n");
  });
});

describe("turnarounds", () => {
  it("does not wait for the log writes, and ends the run only once every line is written", async () => {
    const writes: ReturnType<typeof deferred<null>>[] = [];
    const heldWrite = () => {
      const write = deferred<null>();
      writes.push(write);
      return write.promise;
    };
    await startWith({ write_diagnostic_lines: heldWrite });
    let ended = false;
    host.press();
    await vi.advanceTimersByTimeAsync(1000);
    void controller.idle().then(() => (ended = true));

    expect(host.logs()).toEqual(COMPLETED_RUN_LOG);
    expect(host.steps().at(-1)).toBe("paste_text");
    expect(host.called("copy_selected_text")[0].at).toBe(0);
    expect(host.trays()).toEqual(["working", "ready"]);

    writes.slice(1).forEach((write) => write.resolve(null));
    await vi.advanceTimersByTimeAsync(0);
    expect(ended).toBe(false);
    writes[0].reject("Disken er fuld");
    await vi.advanceTimersByTimeAsync(0);
    expect(ended).toBe(true);
    expect(host.consoleErrors).toEqual([["Kunne ikke skrive diagnostic log:", "Disken er fuld"]]);
  });

  // The correction is the exception: the host logs lines of its own while it runs the request, so
  // the lines before it go first, in one call.
  it("sends each step's command before the lines logged just before it, and the lines in order", async () => {
    await startWith();
    await pressAndFinish();
    const timeline = host.calls.map((call) => {
      const lines = logLines(call);
      if (lines.length > 0) return `log: ${lines.join(" | ")}`;
      return call.what === "set_tray_status" ? `tray: ${call.args.value}` : call.what;
    });
    expect(timeline.slice(timeline.indexOf("log: Shortcut triggered"))).toEqual([
      "log: Shortcut triggered",
      "tray: working",
      "copy_selected_text",
      "log: Copy started",
      ...READ_WITH_QUESTIONS.slice(1),
      "log: Copy completed",
      "log: Selection is PowerPoint bullet: false | Selection is Word list: false | " +
        "Selection ends with paragraph: false | Correction request started",
      "correct_text",
      "clipboard.writeText",
      "log: Correction request completed",
      "paste_text",
      "log: Paste started",
      "log: Paste completed",
      "tray: ready",
    ]);
  });

  it("asks the selection questions with the clipboard read, before the read has answered", async () => {
    const read = deferred<string>();
    await startWith({ "clipboard.readText": () => read.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(500);
    expect(host.steps()).toEqual(READ_WITH_QUESTIONS);

    read.resolve(SELECTION);
    await vi.advanceTimersByTimeAsync(1000);
    await controller.idle();
    expect(host.logs()).toEqual(COMPLETED_RUN_LOG);
  });

  it.each([
    ["too long", "a".repeat(3001), "error-too-long"],
    ["empty", " ", "error-no-selection"],
  ])("ends a %s selection as such, whatever the questions answered", async (_, selection, status) => {
    await startWith({
      "clipboard.readText": selection,
      selection_is_word_list: fails("ordliste ukendt"),
      selection_is_bullet: fails("punkt ukendt"),
    });
    await pressAndFinish();
    expect(host.trays()).toEqual(["working", status]);
    expect(host.logs().some((line) => line.startsWith("Shortcut error"))).toBe(false);
    expect(host.consoleErrors).toEqual([]);
  });

  it("asks the three selection questions before any of them has answered", async () => {
    const wordList = deferred<boolean>();
    await startWith({ selection_is_word_list: () => wordList.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(500);

    expect(host.steps().slice(-3)).toEqual([
      "selection_is_word_list",
      "selection_ends_with_paragraph_break",
      "selection_is_bullet",
    ]);
    wordList.resolve(false);
    await vi.advanceTimersByTimeAsync(1000);
    await controller.idle();
    expect(host.logs()).toEqual(COMPLETED_RUN_LOG);
  });

  it.each([
    ["the paragraph question", { selection_ends_with_paragraph_break: fails("ukendt format") }],
    ["the bullet question", { selection_is_bullet: fails("ukendt format") }],
    ["both", { selection_ends_with_paragraph_break: true, selection_is_bullet: true }],
  ])("takes a word list as a word list whatever %s answers", async (_, answers) => {
    await startWith({ selection_is_word_list: true, ...answers });
    await pressAndFinish();

    expect(host.steps().slice(-2)).toEqual(["correct_text", "replace_word_selection"]);
    expect(host.logs().slice(3, 6)).toEqual([
      "Selection is PowerPoint bullet: false",
      "Selection is Word list: true",
      "Selection ends with paragraph: false",
    ]);
    expect(host.trays()).toEqual(["working", "ready"]);
  });

  it("fails on the first question's error when the questions disagree in failing", async () => {
    await startWith({
      selection_is_word_list: fails("ordliste ukendt"),
      selection_is_bullet: fails("punkt ukendt"),
    });
    await pressAndFinish();
    expect(host.logs().slice(-2)).toEqual(["Shortcut error: ordliste ukendt", "Tray error status: error-copy"]);
    expect(host.called("correct_text")).toEqual([]);
  });
});

describe("cancelling", () => {
  const cancelledEnd = () => {
    expect(host.logs().at(-1)).toBe("Correction cancelled by user");
    expect(host.trays().at(-1)).toBe("cancelled");
    expect(controller.progress().message).toBe("Rettelsen blev stoppet");
  };

  it("while the working status is being shown sends no keystroke", async () => {
    const working = deferred<null>();
    await startWith({ set_tray_status: ({ value }: { value: string }) => (value === "working" ? working.promise : null) });
    host.press();
    await vi.advanceTimersByTimeAsync(100);
    host.cancel();
    working.resolve(null);
    await vi.advanceTimersByTimeAsync(1000);

    expect(host.steps()).toEqual([]);
    expect(host.logs()).toEqual(["Shortcut triggered", "Correction cancelled by user"]);
    expect(host.trays()).toEqual(["working", "cancelled"]);
    cancelledEnd();
  });

  it("during the request ends at once, drops the late answer and writes nothing", async () => {
    const answer = deferred<string>();
    await startWith({ correct_text: () => answer.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(500);
    expect(host.called("correct_text")).toHaveLength(1);

    host.cancel();
    await vi.advanceTimersByTimeAsync(0);
    cancelledEnd();
    answer.resolve(CORRECTED);
    await vi.advanceTimersByTimeAsync(1000);

    expect(host.steps().at(-1)).toBe("correct_text");
    expect(host.logs()).not.toContain("Correction request completed");
    expect(host.trays()).toEqual(["working", "cancelled"]);
    expect(controller.progress().correctedText).toBe("");
  });

  it("when the answer arrives right after a cancel", async () => {
    const answer = deferred<string>();
    await startWith({ correct_text: () => answer.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(500);
    host.cancel();
    answer.resolve(CORRECTED);
    await vi.advanceTimersByTimeAsync(1000);

    expect(host.called("clipboard.writeText")).toEqual([]);
    cancelledEnd();
  });

  it("during the paste keystroke ends the run at once; the keystroke under way is not undone", async () => {
    const keystroke = deferred<null>();
    await startWith({ paste_text: () => keystroke.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(1000);
    host.cancel();
    await vi.advanceTimersByTimeAsync(0);

    expect(host.called("clipboard.writeText")[0].args.text).toBe(CORRECTED);
    expect(host.logs().slice(-2)).toEqual(["Paste started", "Correction cancelled by user"]);
    expect(host.trays()).toEqual(["working", "cancelled"]);
    keystroke.resolve(null);
    await controller.idle();
    expect(host.logs()).not.toContain("Paste completed");
  });

  // A stop must end the run at once even while the host has not answered (a frozen clipboard owner,
  // a stalled keystroke), and no paste may follow it.
  const never = () => new Promise(() => {});
  it.each([
    ["while the copy keystroke is still under way", { copy_selected_text: never }, 300, ["copy_selected_text"]],
    ["while the clipboard read hangs", { "clipboard.readText": never }, 2000, READ_WITH_QUESTIONS],
    [
      "while the clipboard write hangs",
      { "clipboard.writeText": never },
      450,
      [
        "copy_selected_text",
        "clipboard.readText",
        "selection_is_word_list",
        "selection_ends_with_paragraph_break",
        "selection_is_bullet",
        "correct_text",
        "clipboard.writeText",
      ],
    ],
  ] as [string, Record<string, Answer>, number, string[]][])(
    "%s ends the run at once, and nothing is pasted",
    async (_, answers, stopAt, stepsBeforeStop) => {
      await startWith(answers);
      host.press();
      await vi.advanceTimersByTimeAsync(stopAt);
      host.cancel();
      await vi.advanceTimersByTimeAsync(0);

      cancelledEnd();
      expect(host.trays()).toEqual(["working", "cancelled"]);
      await vi.advanceTimersByTimeAsync(5000);
      expect(host.steps()).toEqual(stepsBeforeStop);
      expect(host.called("paste_text")).toEqual([]);
    },
  );

  it("treats a paste that the host refused because of a stop as cancelled", async () => {
    await startWith({ paste_text: "stopped" });
    await pressAndFinish();
    expect(host.logs().slice(-2)).toEqual(["Paste started", "Correction cancelled by user"]);
    cancelledEnd();
  });

  it("writes a failing cancelled status to the console", async () => {
    await startWith({
      ...trayFailsFor("cancelled", "væk"),
    });
    host.press();
    host.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.consoleErrors).toContainEqual(["Kunne ikke opdatere tray-status:", "væk"]);
  });

  it.each([
    ["a host error text", "TAVRO_CANCELLED"],
    ["a plain Error", new Error("TAVRO_CANCELLED")],
  ])("does not take %s reading TAVRO_CANCELLED for a cancel", async (_, error) => {
    await startWith({ correct_text: fails(error) });
    await pressAndFinish();

    expect(host.logs().slice(-2)).toEqual(["Shortcut error: TAVRO_CANCELLED", "Tray error status: error-generic"]);
    expect(host.trays().at(-1)).toBe("error-generic");
  });

  it("lets the next press clear a cancel left from before", async () => {
    await startWith();
    host.cancel();
    await pressAndFinish();
    expect(host.trays()).toEqual(["working", "ready"]);
  });
});

describe("a late answer", () => {
  it.each([
    ["another window", "moved", "the focus moved after the copy"],
    ["a key press", "typed", "a key was pressed after the copy"],
    ["a click", "clicked", "a mouse button was clicked after the copy"],
  ])(
    "is left on the clipboard, not pasted, when the user has moved on by %s, and says what to do",
    async (_, answer, reason) => {
      await startWith({ paste_text: answer });
      await pressAndFinish();

      expect(host.called("clipboard.writeText")[0].args.text).toBe(CORRECTED);
      expect(host.logs().slice(-2)).toEqual(["Paste started", `Paste skipped: ${reason}`]);
      expect(host.trays()).toEqual(["working", "on-clipboard"]);
      expect(controller.progress().message).toBe(
        "Teksten blev ikke ændret. Tryk Ctrl+V for at indsætte rettelsen.",
      );
    },
  );

  it("ends the run after the limit with its own status; the answer that comes later is dropped", async () => {
    const answer = deferred<string>();
    await startWith({ correct_text: () => answer.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(host.trays()).toEqual(["working"]);

    await vi.advanceTimersByTimeAsync(1);
    expect(host.trays()).toEqual(["working", "error-too-slow"]);
    expect(host.logs().at(-1)).toBe("Correction request gave up after 10000 ms");
    answer.resolve(CORRECTED);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.steps().at(-1)).toBe("correct_text");
    expect(host.trays()).toEqual(["working", "error-too-slow"]);

    // The shortcut works again at once.
    host.answers.correct_text = CORRECTED;
    await pressAndFinish();
    expect(host.trays().slice(-2)).toEqual(["working", "ready"]);
  });
});

describe("presses during a run", () => {
  it("are ignored, and do not clear a pending cancel", async () => {
    const answer = deferred<string>();
    await startWith({ correct_text: () => answer.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(500);
    host.cancel();
    host.press();
    await vi.advanceTimersByTimeAsync(1000);

    expect(host.called("copy_selected_text")).toHaveLength(1);
    expect(host.trays()).toEqual(["working", "cancelled"]);
  });

  it("start a new run once the previous one has ended", async () => {
    const answer = deferred<string>();
    await startWith({ correct_text: () => answer.promise });
    host.press();
    await vi.advanceTimersByTimeAsync(100);
    host.press();
    answer.resolve(CORRECTED);
    await vi.advanceTimersByTimeAsync(100);
    await controller.idle();
    expect(host.trays()).toEqual(["working", "ready"]);

    host.answers.correct_text = CORRECTED;
    await pressAndFinish();
    expect(host.trays()).toEqual(["working", "ready", "working", "ready"]);
    expect(host.called("copy_selected_text")).toHaveLength(2);
  });
});

describe("a copy that brings nothing to correct", () => {
  it("with nothing selected asks the user to select text", async () => {
    await startWith({ copy_selected_text: "nothing-new" });
    await pressAndFinish();

    expect(host.logs()).toEqual([
      "Shortcut triggered",
      "Copy started",
      "Copy brought nothing new: nothing was selected",
    ]);
    expect(host.trays()).toEqual(["working", "error-no-selection"]);
    expect(host.steps()).toEqual(["copy_selected_text"]);
    expect(controller.progress().message).toBe("❌ Markér noget tekst og prøv igen");
  });

  // A user unsure whether the first press took presses again; the pasted text is no longer selected.
  it.each([
    ["just after a correction was pasted keeps the correction's status", 0, "ready"],
    ["at the end of the repeat window keeps it too", 2000, "ready"],
    ["later is a press with nothing selected", 2001, "error-no-selection"],
  ])("with nothing selected %s", async (_, after, status) => {
    await startWith();
    host.press();
    await vi.advanceTimersByTimeAsync(0);
    await controller.idle();
    host.answers.copy_selected_text = "nothing-new";
    // The run took no (fake) time: the correction was pasted now.
    vi.setSystemTime(Date.now() + after);
    host.press();
    await vi.advanceTimersByTimeAsync(0);
    await controller.idle();

    expect(host.trays()).toEqual(["working", "ready", "working", status]);
    expect(host.called("correct_text")).toHaveLength(1);
    expect(host.called("paste_text")).toHaveLength(1);
    expect(host.logs().some((line) => line.startsWith("Shortcut error"))).toBe(false);
  });

  it("with nothing selected just after a correction keeps the words it named, without a second notification", async () => {
    localStorage.setItem("tavro-notify-changes", "on");
    await startWith();
    await pressAndFinish();
    host.answers.copy_selected_text = "nothing-new";
    await pressAndFinish();
    await pressAndFinish();
    localStorage.clear();

    expect(host.called("set_tray_status").map((c) => c.args)).toEqual([
      { value: "working" },
      { value: "ready", from: ["lejer"], to: ["leger"], notify: true },
      ...Array(2).fill([{ value: "working" }, { value: "ready", from: ["lejer"], to: ["leger"], notify: false }]).flat(),
    ]);
  });

  it("with nothing selected just after a correction that changed no word says only ready", async () => {
    await startWith({ correct_text: ({ text }: Record<string, unknown>) => text });
    await pressAndFinish();
    host.answers.copy_selected_text = "nothing-new";
    await pressAndFinish();

    expect(host.called("set_tray_status").map((c) => c.args).at(-1)).toEqual({ value: "ready" });
  });

  // Twenty quick presses: each finds nothing new, and each takes the host's copy limit to say so.
  it("with nothing selected in a burst of presses keeps the correction's status to the end", async () => {
    await startWith();
    host.press();
    await vi.advanceTimersByTimeAsync(0);
    await controller.idle();
    host.answers.copy_selected_text = () => new Promise((resolve) => setTimeout(() => resolve("nothing-new"), 1000));
    for (let press = 0; press < 4; press++) {
      vi.setSystemTime(Date.now() + 1500);
      host.press();
      await vi.advanceTimersByTimeAsync(1000);
      await controller.idle();
    }
    expect(host.trays()).toEqual(["working", "ready", ...Array(4).fill(["working", "ready"]).flat()]);
  });

  it.each([
    ["left on the clipboard", { paste_text: "moved" }],
    ["stopped", { paste_text: "stopped" }],
    ["failed", { paste_text: fails("X11 sendte kun 0 af 4 tastetryk") }],
  ])("with nothing selected right after a correction %s is a press with nothing selected", async (_, answers) => {
    await startWith(answers);
    await pressAndFinish();
    host.answers.copy_selected_text = "nothing-new";
    await pressAndFinish();
    expect(host.trays().at(-1)).toBe("error-no-selection");
  });

  it("in Tavro's own window says the shortcut works in other programs", async () => {
    await startWith({ copy_selected_text: "tavro-window" });
    await pressAndFinish();

    expect(host.logs().at(-1)).toBe("Copy skipped: the shortcut was pressed in Tavro's own window");
    expect(host.trays()).toEqual(["working", "tavro-window"]);
    expect(host.steps()).toEqual(["copy_selected_text"]);
    expect(controller.progress().message).toBe(
      "Genvejen virker i andre programmer: markér teksten dér og tryk Ctrl+Shift+R",
    );
  });

  it("because the host saw the stop first ends as stopped", async () => {
    await startWith({ copy_selected_text: "stopped" });
    await pressAndFinish();
    expect(host.logs().at(-1)).toBe("Correction cancelled by user");
    expect(host.trays()).toEqual(["working", "cancelled"]);
  });
});

describe("insertion branches", () => {
  const RTF = "{\\rtf1\\ansi {\\pntext \\'95\\tab}Jeg har en hund\\par}";

  it("sends a word list without its markers, replaces it in the document and does not paste", async () => {
    const list = "1.\tJeg har en hund\r\n2.\tog en kat, de lejer\ruden nummer\n\tindrykket";
    await startWith({ "clipboard.readText": list, selection_is_word_list: true });
    await pressAndFinish();

    const sent = "Jeg har en hund\r\nog en kat, de lejer\ruden nummer\nindrykket";
    expect(host.called("correct_text")[0].args.text).toBe(sent);
    expect(host.called("replace_word_selection")[0].args).toEqual({ text: sent.replace("lejer", "leger") });
    expect(host.steps()).toEqual([
      "copy_selected_text",
      "clipboard.readText",
      "selection_is_word_list",
      "selection_ends_with_paragraph_break",
      "selection_is_bullet",
      "correct_text",
      "replace_word_selection",
    ]);
    expect(host.logs()).toEqual([
      "Shortcut triggered",
      "Copy started",
      "Copy completed",
      "Selection is PowerPoint bullet: false",
      "Selection is Word list: true",
      "Selection ends with paragraph: false",
      "Correction request started",
      "Correction request completed",
      "Word list: replacing selection directly in Word",
    ]);
    expect(host.trays()).toEqual(["working", "ready"]);
    expect(controller.progress().selectedText).toBe(list);
  });

  it("writes a selection that ends with a paragraph break as rich text and pastes it", async () => {
    await startWith({ selection_ends_with_paragraph_break: true });
    await pressAndFinish();

    expect(host.called("write_corrected_rtf")[0].args).toEqual({ text: CORRECTED, paragraphBreak: true });
    expect(host.called("clipboard.writeText")).toEqual([]);
    expect(host.steps().slice(-2)).toEqual(["write_corrected_rtf", "paste_text"]);
    expect(host.logs()).toContain("Selection ends with paragraph: true");
  });

  it("rewrites a bullet's rich text and pastes it", async () => {
    await startWith({ selection_is_bullet: true, read_clipboard_rtf: RTF });
    await pressAndFinish();

    expect(host.called("replace_powerpoint_rtf_text")[0].args).toEqual({
      originalRtf: RTF,
      originalText: SELECTION,
      correctedText: CORRECTED,
    });
    expect(host.called("write_clipboard_rtf")[0].args).toEqual({ rtf: `${RTF} (rettet)`, plainText: CORRECTED });
    expect(host.steps().slice(-3)).toEqual(["replace_powerpoint_rtf_text", "write_clipboard_rtf", "paste_text"]);
    expect(host.logs()).toContain("Selection is PowerPoint bullet: true");
    expect(host.trays()).toEqual(["working", "ready"]);
  });

  it.each([
    ["the rewrite", { replace_powerpoint_rtf_text: fails("Fandt ikke teksten i RTF") }, "Fandt ikke teksten i RTF"],
    ["the rich-text write", { write_clipboard_rtf: fails("Udklipsholderen er optaget") }, "Udklipsholderen er optaget"],
  ])("inserts a bullet as plain text when %s fails", async (_, answers, error) => {
    await startWith({ selection_is_bullet: true, read_clipboard_rtf: RTF, ...answers });
    await pressAndFinish();

    expect(host.logs()).toContain(`PowerPoint RTF fallback: ${error}`);
    expect(host.called("clipboard.writeText")[0].args.text).toBe(CORRECTED);
    expect(host.logs().slice(-2)).toEqual(["Paste started", "Paste completed"]);
    expect(host.trays()).toEqual(["working", "ready"]);
  });

  it("ends a bullet rewrite that sees a cancel as cancelled, without the fallback", async () => {
    await startWith({
      selection_is_bullet: true,
      read_clipboard_rtf: RTF,
      replace_powerpoint_rtf_text: () => {
        host.cancel();
        return "{\\rtf1}";
      },
    });
    await pressAndFinish();

    expect(host.called("write_clipboard_rtf")).toEqual([]);
    expect(host.called("clipboard.writeText")).toEqual([]);
    expect(host.logs().filter((line) => line.startsWith("PowerPoint RTF fallback"))).toEqual([]);
    expect(host.logs().at(-1)).toBe("Correction cancelled by user");
  });

  it("inserts a bullet whose rich text is empty as plain text", async () => {
    await startWith({ selection_is_bullet: true, read_clipboard_rtf: "" });
    await pressAndFinish();
    expect(host.called("replace_powerpoint_rtf_text")).toEqual([]);
    expect(host.called("clipboard.writeText")[0].args.text).toBe(CORRECTED);
  });
});

describe("failed runs", () => {
  it.each([
    [
      "the working status",
      trayFailsFor("working", "bakke væk"),
      "bakke væk",
      "error-generic",
    ],
    [
      "the copy keystroke",
      { copy_selected_text: fails("X11 sendte kun 2 af 4 tastetryk") },
      "X11 sendte kun 2 af 4 tastetryk",
      "error-copy",
    ],
    [
      "the copy, for want of accessibility",
      { copy_selected_text: fails("Tavro mangler ACCESSIBILITY-tilladelse") },
      "Tavro mangler ACCESSIBILITY-tilladelse",
      "error-accessibility",
    ],
    [
      "the clipboard read",
      { "clipboard.readText": fails("Udklipsholderen har ingen tekst") },
      "Udklipsholderen har ingen tekst",
      "error-copy",
    ],
    [
      "an inspection",
      { selection_is_bullet: fails("inspektion fejlede") },
      "inspektion fejlede",
      "error-copy",
    ],
    [
      "the request, unreachable",
      { correct_text: fails("Kunne ikke kontakte backend: Connection refused") },
      "Kunne ikke kontakte backend: Connection refused",
      "error-connection",
    ],
    [
      "the request, refused",
      { correct_text: fails("Backend returnerede fejl: 500 Internal Server Error") },
      "Backend returnerede fejl: 500 Internal Server Error",
      "error-generic",
    ],
    [
      "the clipboard write",
      { "clipboard.writeText": fails("skrivning fejlede") },
      "skrivning fejlede",
      "error-generic",
    ],
    [
      "the paste keystroke",
      { paste_text: fails("X11 sendte kun 0 af 4 tastetryk") },
      "X11 sendte kun 0 af 4 tastetryk",
      "error-paste",
    ],
    [
      "the word replacement",
      { selection_is_word_list: true, replace_word_selection: fails("Word svarer ikke") },
      "Word svarer ikke",
      "error-word",
    ],
  ])("classifies a failure of %s by the stage it arose in", async (_, answers, error, status) => {
    await startWith(answers as Record<string, Answer>);
    await pressAndFinish();

    expect(host.logs().slice(-2)).toEqual([`Shortcut error: ${error}`, `Tray error status: ${status}`]);
    expect(host.trays().at(-1)).toBe(status);
    expect(host.consoleErrors).toContainEqual([error]);
    expect(controller.progress().message).toBe(`❌ Fejl: ${error}`);
    expect(host.called("paste_text").length).toBeLessThanOrEqual(1);
  });

  it("writes a failing error status to the console", async () => {
    await startWith({
      paste_text: fails("ingen tastatur"),
      ...trayFailsFor("error-paste", "væk"),
    });
    await pressAndFinish();
    expect(host.consoleErrors).toContainEqual(["Kunne ikke opdatere tray-status:", "væk"]);
  });

  it("runs on when the diagnostic log cannot be written", async () => {
    await startWith({ write_diagnostic_lines: fails("Disken er fuld") });
    await pressAndFinish();

    expect(host.trays()).toEqual(["working", "ready"]);
    const logCalls = host.calls.filter((call) => logLines(call).length > 0);
    expect(host.consoleErrors).toHaveLength(logCalls.length);
    for (const error of host.consoleErrors) {
      expect(error).toEqual(["Kunne ikke skrive diagnostic log:", "Disken er fuld"]);
    }
  });
});

describe("the error classifier", () => {
  it.each([
    ["Accessibility is not granted", "correct", "error-accessibility"],
    ["ACCESSIBILITY", "paste", "error-accessibility"],
    ["aCcEsSiBiLiTy", "other", "error-accessibility"],
    ["Mangler TILGÆNGELIGHED", "word", "error-accessibility"],
    ["accessibility lost the network connection", "copy", "error-accessibility"],
    ["Kunne ikke kontakte backend: timeout", "correct", "error-connection"],
    ["Tavros egen rettetjeneste kører ikke: nothing answers on /run/user/1000/s.sock", "correct", "error-service"],
    ["Network unreachable", "copy", "error-connection"],
    ["CONNECTION reset", "paste", "error-connection"],
    ["boom", "copy", "error-copy"],
    ["boom", "clipboard", "error-copy"],
    ["boom", "word", "error-word"],
    ["boom", "paste", "error-paste"],
    ["boom", "correct", "error-generic"],
    ["boom", "other", "error-generic"],
  ] as const)("classifies %j at stage %s as %s", (text, stage, status) => {
    expect(classifyError(text, stage)).toBe(status);
  });
});

describe("tab-prefix stripping", () => {
  it.each([
    ["1.\tord", "ord"],
    ["a\tb\tc", "b\tc"],
    ["uden tab", "uden tab"],
    ["1.\ten\r2.\tto\n3.\ttre\r\n\tfire", "en\rto\ntre\r\nfire"],
    ["\n\n", "\n\n"],
    ["", ""],
  ])("strips %j to %j", (text, stripped) => {
    expect(stripTabPrefixes(text)).toBe(stripped);
  });
});
