// How a correction run fails: the page's own limit on the correction, the stage a failure arose in,
// and the tray status that the failure's text and stage choose.

// How long a run waits for the correction. An answer later than this would land wherever the user
// has gone on to since; the request may still finish in the host, but the run no longer takes it.
export const CORRECTION_LIMIT_MS = 10_000;

// Raised by the page itself when the correction has not answered within CORRECTION_LIMIT_MS.
export class CorrectionTooSlow extends Error {
  constructor() {
    super("TAVRO_TOO_SLOW");
    this.name = "CorrectionTooSlow";
  }
}

// <correction>, or CorrectionTooSlow once CORRECTION_LIMIT_MS has passed without its answer. The
// request is not aborted: it runs on in the host.
export function withinCorrectionLimit<T>(correction: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new CorrectionTooSlow()), CORRECTION_LIMIT_MS);
  });
  return Promise.race([correction, limit]).finally(() => clearTimeout(timer));
}

export type Stage = "other" | "copy" | "clipboard" | "correct" | "word" | "paste";

export type TrayErrorStatus =
  | "error-accessibility"
  | "error-connection"
  | "error-service"
  | "error-copy"
  | "error-word"
  | "error-paste"
  | "error-generic"
  | "error-too-slow";

// Chooses the tray status for a failed run from the error's text and the stage it failed in; what the
// text says about permissions, the user's own service or the network wins over the stage.
export function classifyError(errorText: string, stage: Stage): TrayErrorStatus {
  const text = errorText.toLowerCase();
  if (text.includes("tilgængelighed") || text.includes("accessibility")) return "error-accessibility";
  // The user's own service is not running: the network has nothing to do with it.
  if (text.includes("rettetjeneste kører ikke")) return "error-service";
  if (["kunne ikke kontakte backend", "network", "connection"].some((word) => text.includes(word)))
    return "error-connection";
  if (stage === "copy" || stage === "clipboard") return "error-copy";
  if (stage === "word") return "error-word";
  if (stage === "paste") return "error-paste";
  return "error-generic";
}
