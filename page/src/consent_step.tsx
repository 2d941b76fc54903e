// Onboarding step 2 on Wayland: the desktop itself must let Tavro press Ctrl+C and Ctrl+V, so the
// step explains why, asks through the desktop's own dialog, and says what the answer means. Where
// Tavro cannot work at all, it asks nothing and says so.
import { desktopGuide } from "./desktop_guide";
import { CannotWorkScreen } from "./desktop_guide_view";
import { AccessHeading, PermissionBox } from "./permission_box";
import { Arrow } from "./shortcut_keys";
import type { DesktopState } from "./use_desktop_access";

export interface ConsentStepProps {
  desktop: DesktopState;
  onRequestConsent: () => void;
  onAddGnomeShortcut: () => void;
  onFinish: () => void;
}

// What KDE Plasma 5 shows instead of a dialog, where it grants at once.
export const PANEL_ITEM_NOTE =
  "Der kommer ikke noget vindue. KDE giver lov med det samme og viser punktet “Remote Desktop” i panelet. Vælg “End” dér, hvis du vil tage lovet tilbage.";

export const CONSENT_INTRO =
  "Tavro skal have lov til at trykke Ctrl + C og Ctrl + V for dig. Så kan Tavro hente den tekst, du markerer, og sætte den rettede tekst tilbage.";

export function ConsentStep(props: ConsentStepProps) {
  const { desktop, onRequestConsent, onFinish } = props;
  const guide = desktopGuide(desktop.access);
  if (guide?.unusable) {
    return (
      <CannotWorkScreen
        guide={guide}
        gnomeShortcutRequest={desktop.gnomeShortcutRequest}
        onAddGnomeShortcut={props.onAddGnomeShortcut}
        action="Fortsæt"
        onward
        onAction={onFinish}
      />
    );
  }
  return (
    <section class="permission-screen">
      <AccessHeading />
      <p class="intro">{CONSENT_INTRO}</p>
      <ConsentState desktop={desktop} onRequestConsent={onRequestConsent} onFinish={onFinish} />
    </section>
  );
}

function ConsentState({ desktop, onRequestConsent, onFinish }: Omit<ConsentStepProps, "onAddGnomeShortcut">) {
  const panelItem = desktop.access?.consent_prompt === "panel-item";
  const request = desktop.consentRequest;
  if (request.state === "busy") {
    const waiting = panelItem ? "Venter på skrivebordet..." : "Venter på dit svar i skrivebordets vindue...";
    return <div class="permission-box permission-box-checking">{waiting}</div>;
  }
  const start = (
    <button type="button" class="primary-button" onClick={onFinish}>
      Kom i gang <Arrow />
    </button>
  );
  const retry = (
    <div class="button-row">
      <button type="button" class="primary-button" onClick={onRequestConsent}>
        Prøv igen <Arrow />
      </button>
      <button type="button" class="secondary-button" onClick={onFinish}>
        Fortsæt uden lov
      </button>
    </div>
  );
  if (request.state === "failed") {
    return (
      <>
        <PermissionBox title="Tavro kunne ikke spørge" icon="!">{request.error}</PermissionBox>
        {retry}
      </>
    );
  }
  switch (desktop.access?.consent) {
    case "granted":
      return (
        <>
          <PermissionBox title="Tavro har lov">
            Alt er klar. Tavro kan nu trykke Ctrl + C og Ctrl + V for dig.
          </PermissionBox>
          {start}
        </>
      );
    case "not-needed":
      return (
        <>
          <PermissionBox title="Tavro behøver ikke lov">
            Dit skrivebord lader Tavro trykke Ctrl + C og Ctrl + V uden at spørge.
          </PermissionBox>
          {start}
        </>
      );
    case "refused":
      return (
        <>
          <PermissionBox title="Du sagde nej" icon="!">
            Uden lov kan Tavro ikke rette din tekst. Klik på Prøv igen, og sig ja i vinduet. Du kan også gøre det
            senere under Indstillinger.
          </PermissionBox>
          {retry}
        </>
      );
    default:
      return (
        <>
          <PermissionBox title="Hvorfor skal Tavro have lov?">
            {panelItem
              ? `Dit skrivebord passer på dit tastatur. ${PANEL_ITEM_NOTE}`
              : "Dit skrivebord passer på dit tastatur. Derfor spørger det dig først. Når du klikker, kommer der et vindue frem. Sig ja i det vindue."}
          </PermissionBox>
          <p class="privacy-note">Tavro bruger kun tastaturet, når du beder den om at rette tekst.</p>
          <button type="button" class="primary-button" onClick={onRequestConsent}>
            Giv Tavro lov <Arrow />
          </button>
        </>
      );
  }
}
