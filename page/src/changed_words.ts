// What a correction changed, word by word, so that the tray can name it ("skrieve → skrive"). The
// words are passed to the host and kept nowhere: never logged, never stored.

export interface ChangedWords {
  from: string[];
  to: string[];
  // Whether the host also shows them in a desktop notification (a setting, off unless chosen).
  notify: boolean;
}

export const NOTIFY_CHANGES_KEY = "tavro-notify-changes";

// Whether the user asked for a desktop notification after each correction.
export function storedNotifyChanges(): boolean {
  try {
    return localStorage.getItem(NOTIFY_CHANGES_KEY) === "on";
  } catch {
    return false;
  }
}

export function storeNotifyChanges(on: boolean): void {
  try {
    localStorage.setItem(NOTIFY_CHANGES_KEY, on ? "on" : "off");
  } catch (error) {
    console.error("Kunne ikke gemme indstillingen for skrivebordsbeskeder:", error);
  }
}

// Letters (with æ, ø, å and every other script), digits, and the marks inside words.
const WORD = /[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*/gu;
// Beyond this many words between the first and the last change, with words added or removed, the
// alignment would cost too much time and memory: no words are named then.
const LARGEST_ALIGNED = 400;

// The changes that turned <original> into <corrected>, in order: each a run of words replaced by
// another (a word split in two is one change). Undefined when no word changed.
export function changedWords(original: string, corrected: string, notify: boolean): ChangedWords | undefined {
  const before = original.match(WORD) ?? [];
  const after = corrected.match(WORD) ?? [];
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let endBefore = before.length;
  let endAfter = after.length;
  while (endBefore > start && endAfter > start && before[endBefore - 1] === after[endAfter - 1]) {
    endBefore--;
    endAfter--;
  }
  const pairs = alignedChanges(before.slice(start, endBefore), after.slice(start, endAfter));
  if (pairs.length === 0) return undefined;
  return { from: pairs.map(([from]) => from), to: pairs.map(([, to]) => to), notify };
}

// The runs that differ between two word lists: word by word when their lengths agree (the
// service keeps every space, so a plain spelling correction is that), otherwise by their longest
// common subsequence.
function alignedChanges(before: string[], after: string[]): [string, string][] {
  if (before.length === after.length) return pairedChanges(before, after);
  if (before.length > LARGEST_ALIGNED || after.length > LARGEST_ALIGNED) return [];
  // common[i][j]: the longest common subsequence of before[i..] and after[j..].
  const common = Array.from({ length: before.length + 1 }, () => new Array<number>(after.length + 1).fill(0));
  for (let i = before.length - 1; i >= 0; i--) {
    for (let j = after.length - 1; j >= 0; j--) {
      common[i][j] = before[i] === after[j] ? common[i + 1][j + 1] + 1 : Math.max(common[i + 1][j], common[i][j + 1]);
    }
  }
  const changes: [string, string][] = [];
  let removed: string[] = [];
  let added: string[] = [];
  const flush = () => {
    if (removed.length > 0 || added.length > 0) changes.push([removed.join(" "), added.join(" ")]);
    removed = [];
    added = [];
  };
  let i = 0;
  let j = 0;
  while (i < before.length || j < after.length) {
    if (i < before.length && j < after.length && before[i] === after[j]) {
      flush();
      i++;
      j++;
    } else if (j < after.length && (i === before.length || common[i][j + 1] >= common[i + 1][j])) {
      added.push(after[j++]);
    } else {
      removed.push(before[i++]);
    }
  }
  flush();
  return changes;
}

function pairedChanges(before: string[], after: string[]): [string, string][] {
  const changes: [string, string][] = [];
  let run: number | null = null;
  for (let i = 0; i <= before.length; i++) {
    const differs = i < before.length && before[i] !== after[i];
    if (differs && run === null) run = i;
    if (!differs && run !== null) {
      changes.push([before.slice(run, i).join(" "), after.slice(run, i).join(" ")]);
      run = null;
    }
  }
  return changes;
}
