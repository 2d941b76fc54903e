// The settings screen: correction language, shortcut, start at login, access and error report.
import type { ComponentChildren } from "preact";
import { CANNOT_WORK, desktopGuide } from "./desktop_guide";
import { ConsentStatus, DesktopGuideView } from "./desktop_guide_view";
import type { ReportMessage } from "./main_view";
import type { AccessState } from "./onboarding_screen";
import { platformTexts } from "./platform_texts";
import { Arrow, KeyCaps } from "./shortcut_keys";
import type { DesktopState } from "./use_desktop_access";

export interface StartAtLoginState {
  enabled: boolean;
  checking: boolean;
}

export interface SettingsScreenProps {
  language: string;
  access: AccessState;
  desktop: DesktopState;
  startAtLogin: StartAtLoginState;
  reportMessage: ReportMessage | null;
  // The name of the folder that the report is saved in.
  reportFolder: string;
  onPickLanguage: (language: "da" | "en") => void;
  onToggleStartAtLogin: () => void;
  onRequestAccess: () => void;
  onRequestConsent: () => void;
  onAddGnomeShortcut: () => void;
  onExportReport: () => void;
  // Whether a desktop notification names the words that each correction changed.
  notifyChanges: boolean;
  onToggleNotifyChanges: () => void;
}

const LANGUAGES = [
  { value: "da", title: "Dansk", detail: "Ret dansk tekst" },
  { value: "en", title: "English", detail: "Correct English text" },
] as const;

// Shows the settings; every button only reports its click.
export function SettingsScreen(props: SettingsScreenProps) {
  const guide = desktopGuide(props.desktop.access);
  const consent = guide?.asksConsent ? props.desktop.access?.consent : undefined;
  return (
    <section class="settings-screen">
      <p class="eyebrow">INDSTILLINGER</p>
      <h1 tabIndex={-1}>
        Tilpas <span class="accent">Tavro</span>
      </h1>
      <p class="intro">Vælg hvordan Tavro skal hjælpe dig.</p>

      <Section title="Sprog" text="Vælg hvilket sprog Tavro skal rette.">
        <div class="language-options">
          {LANGUAGES.map((option) => (
            <OptionButton
              key={option.value}
              title={option.title}
              detail={option.detail}
              selected={props.language === option.value}
              onClick={() => props.onPickLanguage(option.value)}
            />
          ))}
        </div>
      </Section>

      <Section title="Genvej" text="Brug genvejen, når du har markeret tekst.">
        {platformTexts().shortcutRows.map((row) => (
          <div class="shortcut-setting" key={row.label}>
            <span>{row.label}</span>
            <div class="shortcuts">
              <KeyCaps keys={row.keys} />
            </div>
          </div>
        ))}
      </Section>

      {guide && (
        <Section title="Dit skrivebord" text={guide.summary}>
          <DesktopGuideView
            guide={guide}
            gnomeShortcutRequest={props.desktop.gnomeShortcutRequest}
            onAddGnomeShortcut={props.onAddGnomeShortcut}
          />
        </Section>
      )}

      <Section title="Start automatisk" text="Start Tavro automatisk, når du logger ind på din computer.">
        <OptionButton
          title={props.startAtLogin.checking ? "Kontrollerer..." : "Start Tavro ved login"}
          detail={props.startAtLogin.enabled ? "Slået til" : "Slået fra"}
          selected={props.startAtLogin.enabled}
          disabled={props.startAtLogin.checking}
          onClick={props.onToggleStartAtLogin}
        />
      </Section>

      <Section
        title="Vis hvad der blev rettet"
        text="Efter hver rettelse står de rettede ord i Tavros menu. De kan også vises som en besked på skærmen."
      >
        <OptionButton
          title="Vis rettede ord som besked"
          detail={props.notifyChanges ? "Slået til" : "Slået fra"}
          selected={props.notifyChanges}
          onClick={props.onToggleNotifyChanges}
        />
      </Section>

      <Section title="Tilgængelighed" text="Tilladelse til at hente og indsætte markeret tekst.">
        {guide?.unusable ? (
          // No access can help here: no green mark, no button to grant it.
          <div class="access-status">
            <span class="status-dot" />
            <strong>{CANNOT_WORK}</strong>
          </div>
        ) : consent ? (
          <ConsentStatus
            consent={consent}
            request={props.desktop.consentRequest}
            onRequestConsent={props.onRequestConsent}
          />
        ) : (
          <AccessStatus access={props.access} onRequestAccess={props.onRequestAccess} />
        )}
      </Section>

      <Section title="Fejlrapport" text="Eksporter tekniske oplysninger og Tavro-loggen, hvis du oplever problemer.">
        <OptionButton
          title="Eksporter fejlrapport"
          detail={`Gemmes i mappen ${props.reportFolder}`}
          trailing={<Arrow />}
          onClick={props.onExportReport}
        />
        {props.reportMessage !== null && (
          <p
            class={props.reportMessage.failed ? "report-message failed" : "report-message"}
            role={props.reportMessage.failed ? "alert" : "status"}
          >
            {props.reportMessage.text}
          </p>
        )}
      </Section>
    </section>
  );
}

function Section({ title, text, children }: { title: string; text: string; children: ComponentChildren }) {
  return (
    <div class="settings-section">
      <div class="settings-heading">
        <h2>{title}</h2>
        <p>{text}</p>
      </div>
      {children}
    </div>
  );
}

interface OptionButtonProps {
  title: string;
  detail: string;
  selected?: boolean;
  disabled?: boolean;
  trailing?: ComponentChildren;
  onClick: () => void;
}

// A full-width choice with a title and a small text; a selected one carries the check badge.
function OptionButton({ title, detail, selected = false, disabled = false, trailing, onClick }: OptionButtonProps) {
  return (
    <button
      type="button"
      class={selected ? "language-option selected" : "language-option"}
      aria-pressed={trailing ? undefined : selected}
      disabled={disabled}
      onClick={onClick}
    >
      <span class="option-texts">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
      {selected && (
        <span class="language-check" aria-hidden="true">
          ✓
        </span>
      )}
      {trailing}
    </button>
  );
}

function AccessStatus({ access, onRequestAccess }: { access: AccessState; onRequestAccess: () => void }) {
  const text = access.checking ? "Kontrollerer adgang..." : access.granted ? "Tavro har adgang" : "Tavro mangler adgang";
  const active = !access.checking && access.granted;
  return (
    <>
      <div class="access-status">
        <span class={active ? "status-dot active" : "status-dot"} />
        <strong>{text}</strong>
      </div>
      {!access.checking && !access.granted && (
        <button type="button" class="primary-button" onClick={onRequestAccess}>
          Giv Tavro adgang <Arrow />
        </button>
      )}
    </>
  );
}
