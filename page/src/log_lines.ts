// The page's way into the diagnostic log. Every line goes through write_diagnostic_lines, which the
// host writes in order, each line time-stamped, in one write.
import type { Call } from "./host";

// Writes <lines> to the diagnostic log; rejects with the host's error text when the write fails.
export function writeLogLines(call: Call, lines: string[]): Promise<void> {
  return call("write_diagnostic_lines", { messages: lines }).then(() => undefined);
}

// Lines logged while work goes on, which does not wait for them.
export interface LineBatch {
  // Keeps <line> to go out with the next send, and at the latest at the page's next task.
  log(line: string): void;
  // Sends the lines kept so far in one call, if there are any.
  send(): void;
  // Settles once every line sent so far is written or its failure reported.
  settled(): Promise<void>;
}

// Each call to the host takes a moment on both sides, so a line waits until the caller sends (for
// example once the command of its step has gone out), and at the latest until the page's next task;
// the lines waiting by then go out in one call. A write that fails is handed to <reportFailure>.
export function lineBatch(call: Call, reportFailure: (error: unknown) => void): LineBatch {
  let unsent: string[] = [];
  let allSettled: Promise<void> = Promise.resolve();
  const send = () => {
    if (unsent.length === 0) return;
    const written = writeLogLines(call, unsent).catch(reportFailure);
    unsent = [];
    allSettled = Promise.all([allSettled, written]).then(() => undefined);
  };
  return {
    log(line) {
      if (unsent.length === 0) setTimeout(send, 0);
      unsent.push(line);
    },
    send,
    settled: () => allSettled,
  };
}
