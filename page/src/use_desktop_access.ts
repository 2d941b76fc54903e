// The desktop's answer to what Tavro may do there, kept for the screens, with the consent request
// and the GNOME shortcut request under way.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import {
  addGnomeShortcut,
  queryDesktopAccess,
  requestErrorText,
  requestInputAccess,
  type DesktopAccess,
} from "./desktop_access";

export type RequestState = { state: "idle" } | { state: "busy" } | { state: "failed"; error: string };

export interface DesktopState {
  // The host's answer; null while it is asked the first time and when it cannot say.
  access: DesktopAccess | null;
  checked: boolean;
  consentRequest: RequestState;
  gnomeShortcutRequest: RequestState;
}

export interface DesktopActions {
  // Asks the host again, for example when a screen is shown.
  refresh(): void;
  // Shows the desktop's consent dialog and keeps its answer.
  requestConsent(): void;
  // Adds GNOME's custom shortcut; only called from the user's click.
  addGnomeShortcut(): void;
}

export const CONSENT_NOT_ASKED = "Tavro kunne ikke spørge dit skrivebord om lov. Prøv igen om lidt.";
export const GNOME_SHORTCUT_NOT_ADDED = "Tavro kunne ikke lave genvejen. Lav den selv som beskrevet herunder.";

const IDLE: RequestState = { state: "idle" };

export function useDesktopAccess(): [DesktopState, DesktopActions] {
  const [access, setAccess] = useState<DesktopAccess | null>(null);
  const [checked, setChecked] = useState(false);
  const [consentRequest, setConsentRequest] = useState<RequestState>(IDLE);
  const [gnomeShortcutRequest, setGnomeShortcutRequest] = useState<RequestState>(IDLE);
  const busy = useRef({ consent: false, gnome: false });

  const refresh = useCallback(() => {
    void queryDesktopAccess().then((answer) => {
      setAccess(answer);
      setChecked(true);
    });
  }, []);

  const patch = (change: Partial<DesktopAccess>) => setAccess((current) => current && { ...current, ...change });

  const requestConsent = useCallback(() => {
    if (busy.current.consent) return;
    busy.current.consent = true;
    setConsentRequest({ state: "busy" });
    requestInputAccess()
      .then(
        (consent) => {
          patch({ consent });
          setConsentRequest(IDLE);
        },
        (error) => {
          console.error("Kunne ikke bede om lov til tastaturet:", error);
          setConsentRequest({ state: "failed", error: requestErrorText(error, CONSENT_NOT_ASKED) });
        },
      )
      .finally(() => (busy.current.consent = false));
  }, []);

  const addShortcut = useCallback(() => {
    if (busy.current.gnome) return;
    busy.current.gnome = true;
    setGnomeShortcutRequest({ state: "busy" });
    addGnomeShortcut()
      .then(
        () => {
          patch({ gnome_shortcut: "present" });
          setGnomeShortcutRequest(IDLE);
        },
        (error) => {
          console.error("Kunne ikke lave GNOME-genvejen:", error);
          setGnomeShortcutRequest({ state: "failed", error: requestErrorText(error, GNOME_SHORTCUT_NOT_ADDED) });
        },
      )
      .finally(() => (busy.current.gnome = false));
  }, []);

  useEffect(refresh, []);
  return [
    { access, checked, consentRequest, gnomeShortcutRequest },
    { refresh, requestConsent, addGnomeShortcut: addShortcut },
  ];
}
