// The user's stop of a correction run (the tray's stop item): it ends the run at once, whatever the
// host is still doing.

// The host's event for the tray's stop item.
export const CANCEL_EVENT = "tavro-cancel-correction";

// Raised by the page itself when it finds a stop asked for. Only an instance of this class counts
// as a cancellation: a host error text that happens to read "TAVRO_CANCELLED" stays an ordinary error.
export class CancellationMarker extends Error {
  constructor() {
    super("TAVRO_CANCELLED");
    this.name = "CancellationMarker";
  }
}

export interface RunStop {
  // Forgets a stop asked for before; called as a run begins.
  reset(): void;
  // Asks the run under way to stop: the step it waits on ends at once.
  request(): void;
  // Throws the cancellation marker when a stop was asked for.
  check(): void;
  // Awaits <work> unless a stop comes first, then honours a stop that was asked for meanwhile. A
  // stop ends the wait at once with the cancellation marker (a frozen clipboard owner or a slow
  // request does not hold it), and what <work> yields after that is dropped. The flag is checked
  // again once <work> has settled, so an answer that arrives together with a stop still counts as
  // stopped.
  step<T>(work: Promise<T>): Promise<T>;
}

export function runStop(): RunStop {
  let requested = false;
  // Wakes the step under way when a stop arrives.
  let wake: (() => void) | null = null;
  return {
    reset() {
      requested = false;
    },
    request() {
      requested = true;
      wake?.();
    },
    check() {
      if (requested) throw new CancellationMarker();
    },
    step: <T>(work: Promise<T>) =>
      new Promise<T>((resolve, reject) => {
        if (requested) {
          reject(new CancellationMarker());
          return;
        }
        wake = () => reject(new CancellationMarker());
        work.then(
          (value) => (requested ? reject(new CancellationMarker()) : resolve(value)),
          (error) => (requested ? reject(new CancellationMarker()) : reject(error)),
        );
      }).finally(() => {
        wake = null;
      }),
  };
}
