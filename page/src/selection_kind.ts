// What a run makes of the selection it copied: whether it can be corrected at all, and what kind it
// is by the host's answers to its selection questions: a word processor's list (sent without its
// numbering), a text ending in a paragraph break, or a presentation's bullet point.
import type { HostCommand } from "./host";

// The longest selection that is sent for correction, in UTF-16 code units.
export const MAX_SELECTION_UNITS = 3000;

// Why a selection is not sent for correction: the run's message, its log line if any, and the tray
// status.
export interface Uncorrectable {
  message: string;
  line?: string;
  tray: "error-too-long" | "error-no-selection";
}

// Why <selection> cannot be corrected (too long, or only white space); null when it can.
export function uncorrectable(selection: string): Uncorrectable | null {
  if (selection.length > MAX_SELECTION_UNITS) {
    return {
      message: "❌ For meget tekst markeret",
      line: `Selection too long: ${selection.length} characters`,
      tray: "error-too-long",
    };
  }
  if (/^\p{White_Space}*$/u.test(selection)) {
    return { message: "❌ Ingen tekst fundet", tray: "error-no-selection" };
  }
  return null;
}

// What the run asks the host about the copied selection, in the order their answers count.
export const SELECTION_QUESTIONS = [
  "selection_is_word_list",
  "selection_ends_with_paragraph_break",
  "selection_is_bullet",
] as const satisfies readonly HostCommand[];

// The answers to SELECTION_QUESTIONS, in their order, each settled on its own.
export type SelectionAnswers = PromiseSettledResult<unknown>[];

// What the answers say about the selection, and the text to send for correction.
export interface SelectionKind {
  text: string;
  wordList: boolean;
  endsWithParagraph: boolean;
  bullet: boolean;
}

// Reads <answers> for <selection>. A word list is neither of the other two, whatever their answers
// say, failures included; an answer that counts and failed is thrown.
export function selectionKind(selection: string, answers: SelectionAnswers): SelectionKind {
  const isTrue = (index: number) => {
    const answer = answers[index];
    if (answer.status === "rejected") throw answer.reason;
    return answer.value === true;
  };
  const wordList = isTrue(0);
  return {
    text: wordList ? stripTabPrefixes(selection) : selection,
    wordList,
    endsWithParagraph: wordList ? false : isTrue(1),
    bullet: wordList ? false : isTrue(2),
  };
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
