// The three onboarding steps: the shortcut, the access permission and the final "ready" screen.
import { ConsentStep } from "./consent_step";
import { desktopGuide } from "./desktop_guide";
import { CannotWorkScreen, DesktopGuideView } from "./desktop_guide_view";
import type { DesktopState } from "./use_desktop_access";
import { AccessHeading, PermissionBox } from "./permission_box";
import { platformTexts } from "./platform_texts";
import { Arrow, KeyCaps } from "./shortcut_keys";

export type OnboardingStep = 1 | 2 | 3;

export interface AccessState {
  granted: boolean;
  checking: boolean;
}

export interface OnboardingScreenProps {
  step: OnboardingStep;
  access: AccessState;
  // On Wayland the desktop's own consent takes the place of the access check.
  desktop: DesktopState;
  onContinue: () => void;
  onRequestAccess: () => void;
  onRequestConsent: () => void;
  onAddGnomeShortcut: () => void;
  onFinish: () => void;
  onCloseWindow: () => void;
}

// Shows the content of onboarding step <step>; every button only reports its click.
export function OnboardingScreen(props: OnboardingScreenProps) {
  switch (props.step) {
    case 1:
      return <WelcomeStep onContinue={props.onContinue} />;
    case 2:
      return props.desktop.access?.session === "wayland" ? (
        <ConsentStep
          desktop={props.desktop}
          onRequestConsent={props.onRequestConsent}
          onAddGnomeShortcut={props.onAddGnomeShortcut}
          onFinish={props.onFinish}
        />
      ) : props.desktop.access?.session === "x11" && props.access.granted ? (
        <NothingNeededStep onFinish={props.onFinish} />
      ) : (
        <AccessStep
          access={props.desktop.checked ? props.access : { ...props.access, checking: true }}
          onRequestAccess={props.onRequestAccess}
          onFinish={props.onFinish}
        />
      );
    case 3:
      return (
        <ReadyStep
          desktop={props.desktop}
          onAddGnomeShortcut={props.onAddGnomeShortcut}
          onCloseWindow={props.onCloseWindow}
        />
      );
  }
}

function WelcomeStep({ onContinue }: { onContinue: () => void }) {
  const texts = platformTexts();
  return (
    <>
      <p class="eyebrow">KOM GODT I GANG</p>
      <h1 tabIndex={-1}>
        Velkommen til <span class="accent">Tavro</span>
      </h1>
      <p class="intro">Få hjælp til stavning, lige dér hvor du skriver.</p>
      <ol class="steps">
        <li class="step">
          <span class="step-number">01</span>
          <div>
            <h2>Markér teksten</h2>
            <p>Markér den tekst, du gerne vil have rettet.</p>
          </div>
        </li>
        <li class="step">
          <span class="step-number">02</span>
          <div>
            <h2>Brug genvejen</h2>
            {texts.shortcutRows.map((row) => (
              <div class="shortcuts" key={row.label}>
                <span class="shortcut-label">{row.label}</span>
                <KeyCaps keys={row.keys} />
              </div>
            ))}
          </div>
        </li>
        <li class="step">
          <span class="step-number">03</span>
          <div>
            <h2>Tavro retter teksten</h2>
            <p>Den rettede tekst sættes automatisk tilbage.</p>
          </div>
        </li>
      </ol>
      <button type="button" class="primary-button" onClick={onContinue}>
        Fortsæt <Arrow />
      </button>
      <p class="tray-note">{texts.trayNote}</p>
    </>
  );
}

interface AccessStepProps {
  access: AccessState;
  onRequestAccess: () => void;
  onFinish: () => void;
}

function AccessStep({ access, onRequestAccess, onFinish }: AccessStepProps) {
  return (
    <section class="permission-screen">
      <AccessHeading />
      <p class="intro">{platformTexts().accessIntro}</p>
      {access.checking ? (
        <div class="permission-box permission-box-checking">Kontrollerer tilladelse...</div>
      ) : access.granted ? (
        <>
          <PermissionBox title="Tavro har adgang">
            Alt er klar. Tavro kan nu hjælpe dig med at rette markeret tekst.
          </PermissionBox>
          <button type="button" class="primary-button" onClick={onFinish}>
            Kom i gang <Arrow />
          </button>
        </>
      ) : (
        <>
          <PermissionBox title="Hvorfor skal Tavro have adgang?">
            Tilladelsen gør det muligt for Tavro at kopiere din markerede tekst og sætte den rettede tekst tilbage.
          </PermissionBox>
          <p class="privacy-note">Tavro bruger kun denne funktion, når du beder den om at rette tekst.</p>
          <button type="button" class="primary-button" onClick={onRequestAccess}>
            Giv Tavro adgang <Arrow />
          </button>
        </>
      )}
    </section>
  );
}

// On X11 every program may read the clipboard and send keys: there is nothing to grant.
function NothingNeededStep({ onFinish }: { onFinish: () => void }) {
  return (
    <section class="permission-screen">
      <p class="eyebrow">ÉN TING MERE</p>
      <h1 tabIndex={-1}>
        Intet at <span class="accent">gøre her</span>
      </h1>
      <p class="intro">På dit skrivebord behøver Tavro ingen tilladelse. Du skal ikke gøre noget.</p>
      <PermissionBox title="Tavro har adgang">
        Tavro kan allerede hente den tekst, du markerer, og sætte den rettede tekst tilbage.
      </PermissionBox>
      <button type="button" class="primary-button" onClick={onFinish}>
        Kom i gang <Arrow />
      </button>
    </section>
  );
}

interface ReadyStepProps {
  desktop: DesktopState;
  onAddGnomeShortcut: () => void;
  onCloseWindow: () => void;
}

function ReadyStep({ desktop, onAddGnomeShortcut, onCloseWindow }: ReadyStepProps) {
  const texts = platformTexts();
  const guide = desktopGuide(desktop.access);
  const guideView = guide && (
    <DesktopGuideView
      guide={guide}
      gnomeShortcutRequest={desktop.gnomeShortcutRequest}
      onAddGnomeShortcut={onAddGnomeShortcut}
    />
  );
  if (guide?.unusable) {
    // Nothing here may read as ready: the one thing to say is what to do instead.
    return (
      <CannotWorkScreen
        guide={guide}
        gnomeShortcutRequest={desktop.gnomeShortcutRequest}
        onAddGnomeShortcut={onAddGnomeShortcut}
        action="Luk vinduet"
        onAction={onCloseWindow}
      />
    );
  }
  return (
    <section class="permission-screen">
      <p class="eyebrow">DU ER KLAR</p>
      <h1 tabIndex={-1}>
        Tavro er <span class="accent">klar</span>
      </h1>
      <p class="intro">Du kan nu lukke dette vindue. Tavro fortsætter med at køre i baggrunden.</p>
      {guide?.userActs && (
        // Where the desktop needs the user's own step, the shortcut does nothing until it is done.
        <div class="settings-section">
          <div class="settings-heading">
            <h2>Før genvejen virker</h2>
            <p>{guide.summary}</p>
          </div>
          {guideView}
        </div>
      )}
      {guide && guide.noTray.length > 0 ? (
        <PermissionBox title="Tavro har intet ikon her" icon="!">
          {guide.noTray.join(" ")}
        </PermissionBox>
      ) : (
        <PermissionBox title={texts.findTrayTitle}>
          Papegøjeikonet viser, at Tavro kører og er klar til brug.
        </PermissionBox>
      )}
      <p class="tray-note">{texts.shortcutNote}</p>
      <button type="button" class="primary-button" onClick={onCloseWindow}>
        Luk vinduet
      </button>
    </section>
  );
}
