// The settings' part for the desktop in use: what the user has to do for the shortcut, with a
// copy button for every line to copy, GNOME's offer to add the shortcut, and the consent state.
import { useState } from "preact/hooks";
import type { Consent } from "./desktop_access";
import type { DesktopGuide, GuideLine } from "./desktop_guide";
import { clipboard } from "./shell";
import { Arrow } from "./shortcut_keys";
import type { RequestState } from "./use_desktop_access";

export const COPY_FAILED = "Kunne ikke kopiere. Markér linjen, og kopiér den selv.";

export interface DesktopGuideViewProps {
  guide: DesktopGuide;
  gnomeShortcutRequest: RequestState;
  onAddGnomeShortcut: () => void;
}

export function DesktopGuideView({ guide, gnomeShortcutRequest, onAddGnomeShortcut }: DesktopGuideViewProps) {
  const [copied, setCopied] = useState<{ line: string; ok: boolean } | null>(null);
  const copyLine = (line: string) => {
    clipboard.writeText(line).then(
      () => setCopied({ line, ok: true }),
      (error) => {
        console.error("Kunne ikke kopiere linjen:", error);
        setCopied({ line, ok: false });
      },
    );
  };
  return (
    <div class="desktop-guide">
      {guide.missing.length > 0 && (
        <ul class="desktop-missing">
          {guide.missing.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      {guide.lines.map((line, index) =>
        line.kind === "add-gnome-shortcut" ? (
          <GnomeShortcutOffer key={index} request={gnomeShortcutRequest} onAdd={onAddGnomeShortcut} />
        ) : (
          <GuideLineView key={index} line={line} copied={copied} onCopy={copyLine} />
        ),
      )}
      {guide.noTray.map((line) => (
        <p class="guide-text" key={line}>
          {line}
        </p>
      ))}
    </div>
  );
}

interface GuideLineViewProps {
  line: Exclude<GuideLine, { kind: "add-gnome-shortcut" }>;
  copied: { line: string; ok: boolean } | null;
  onCopy: (line: string) => void;
}

function GuideLineView({ line, copied, onCopy }: GuideLineViewProps) {
  switch (line.kind) {
    case "text":
      return <p class="guide-text">{line.text}</p>;
    case "steps":
      return (
        <ol class="guide-steps">
          {line.steps.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      );
    case "copy": {
      const result = copied?.line === line.text ? copied : null;
      return (
        <div class="copy-line">
          <code>{line.text}</code>
          <button type="button" class="copy-button" onClick={() => onCopy(line.text)}>
            {result?.ok ? "✓ Kopieret" : "Kopiér"}
          </button>
          {result && !result.ok && (
            <p class="guide-error" role="alert">
              {COPY_FAILED}
            </p>
          )}
        </div>
      );
    }
  }
}

function GnomeShortcutOffer({ request, onAdd }: { request: RequestState; onAdd: () => void }) {
  return (
    <div class="gnome-shortcut-offer">
      <button type="button" class="primary-button" disabled={request.state === "busy"} onClick={onAdd}>
        {request.state === "busy" ? "Laver genvejen..." : "Lav genvejen for mig"} <Arrow />
      </button>
      {request.state === "failed" && (
        <p class="guide-error" role="alert">
          {request.error}
        </p>
      )}
    </div>
  );
}

export interface CannotWorkScreenProps {
  guide: DesktopGuide;
  gnomeShortcutRequest: RequestState;
  onAddGnomeShortcut: () => void;
  // The one way on: on to the next step (with an arrow), or closing the window.
  action: string;
  onward?: boolean;
  onAction: () => void;
}

// Onboarding's screen where Tavro cannot work on the desktop: that one thing, and what to do
// instead; nothing that reads as ready or asks for consent.
export function CannotWorkScreen(props: CannotWorkScreenProps) {
  const { guide, gnomeShortcutRequest, onAddGnomeShortcut, action, onward = false, onAction } = props;
  return (
    <section class="permission-screen">
      <p class="eyebrow">DIT SKRIVEBORD</p>
      <h1 tabIndex={-1}>
        Tavro virker <span class="accent">ikke her</span>
      </h1>
      <p class="intro">{guide.summary}</p>
      <DesktopGuideView guide={guide} gnomeShortcutRequest={gnomeShortcutRequest} onAddGnomeShortcut={onAddGnomeShortcut} />
      <button type="button" class="primary-button" onClick={onAction}>
        {action} {onward && <Arrow />}
      </button>
    </section>
  );
}

const CONSENT_TEXTS: Record<Exclude<Consent, "not-needed">, string> = {
  needed: "Tavro mangler lov til at trykke Ctrl + C og Ctrl + V",
  granted: "Tavro har lov til at trykke Ctrl + C og Ctrl + V",
  refused: "Du har sagt nej. Uden lov kan Tavro ikke rette tekst.",
};

export interface ConsentStatusProps {
  consent: Consent;
  request: RequestState;
  onRequestConsent: () => void;
}

// The desktop's consent to Tavro's keystrokes, with the button that asks for it again.
export function ConsentStatus({ consent, request, onRequestConsent }: ConsentStatusProps) {
  if (consent === "not-needed") return null;
  const busy = request.state === "busy";
  return (
    <>
      <div class="access-status">
        <span class={consent === "granted" ? "status-dot active" : "status-dot"} />
        <strong>{busy ? "Venter på dit svar i skrivebordets vindue..." : CONSENT_TEXTS[consent]}</strong>
      </div>
      {request.state === "failed" && (
        <p class="guide-error" role="alert">
          {request.error}
        </p>
      )}
      {consent !== "granted" && !busy && (
        <button type="button" class="primary-button" onClick={onRequestConsent}>
          {consent === "refused" ? "Spørg igen" : "Giv Tavro lov"} <Arrow />
        </button>
      )}
    </>
  );
}
