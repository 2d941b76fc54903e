// The correction language that the user picks in the settings, kept in the page's localStorage.
export type Language = "da" | "en";

export const LANGUAGE_KEY = "tavro-language";

// The stored value as it is, or null when nothing is stored.
export function storedLanguage(): string | null {
  return window.localStorage.getItem(LANGUAGE_KEY);
}

// Keeps <language> as the user's pick.
export function storeLanguage(language: Language): void {
  window.localStorage.setItem(LANGUAGE_KEY, language);
}

// The language a correction is asked in: "en" only when exactly that is stored, "da" otherwise.
export function correctionLanguage(stored: string | null): Language {
  return stored === "en" ? "en" : "da";
}

// The language the settings show as picked: "da" when nothing or an empty value is stored. Any
// other value is kept as it is, so that no option shows as picked.
export function shownLanguage(stored: string | null): string {
  return stored || "da";
}
