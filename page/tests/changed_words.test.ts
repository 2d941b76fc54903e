import { describe, expect, it } from "vitest";
import { changedWords } from "../src/changed_words";

describe("changedWords", () => {
  it.each([
    { original: "Jeg vil skrieve en teskt.", corrected: "Jeg vil skrive en tekst.", from: ["skrieve", "teskt"], to: ["skrive", "tekst"] },
    { original: "Hunden lejer i haven", corrected: "Hunden leger i haven", from: ["lejer"], to: ["leger"] },
    { original: "Det ved jeg iforvejen.", corrected: "Det ved jeg i forvejen.", from: ["iforvejen"], to: ["i forvejen"] },
    { original: "to ord sammen", corrected: "toord sammen", from: ["to ord"], to: ["toord"] },
    { original: "Blåbær og rødgrød", corrected: "Blåbær og rødgrød med fløde", from: [""], to: ["med fløde"] },
    { original: "Fra kl. 10-12 hvis du vil", corrected: "Fra kl. 10-12 hvis du vil", from: undefined, to: undefined },
    { original: "Hej,  verden!\n", corrected: "Hej, verden!", from: undefined, to: undefined },
    { original: "", corrected: "", from: undefined, to: undefined },
  ])("$original → $corrected", ({ original, corrected, from, to }) => {
    const changes = changedWords(original, corrected, false);
    expect(changes?.from).toEqual(from);
    expect(changes?.to).toEqual(to);
  });

  it("passes the notification setting on", () => {
    expect(changedWords("teskt", "tekst", true)).toEqual({ from: ["teskt"], to: ["tekst"], notify: true });
  });

  it("names each change of a long text word by word, and next to each other as one", () => {
    const words = Array.from({ length: 3000 }, (_, i) => `ord${i}`);
    const corrected = [...words];
    corrected[10] = "rettet";
    corrected[11] = "igen";
    corrected[2990] = "også";
    const changes = changedWords(words.join(" "), corrected.join(" "), false);
    expect(changes?.from).toEqual(["ord10 ord11", "ord2990"]);
    expect(changes?.to).toEqual(["rettet igen", "også"]);
  });

  it("names no words where a long text gained or lost words far apart", () => {
    const words = Array.from({ length: 3000 }, (_, i) => `ord${i}`);
    const corrected = [...words.slice(0, 10), "ny", ...words.slice(10, 2990), "også", ...words.slice(2990)];
    expect(changedWords(words.join(" "), corrected.join(" "), false)).toBeUndefined();
  });
});
