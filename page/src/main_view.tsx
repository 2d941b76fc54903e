// The page's one view: the onboarding and the settings screen in one card, the update prompt over
// it, and the start-up of everything the page runs in the background.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { storeNotifyChanges, storedNotifyChanges } from "./changed_words";
import { errorText } from "./error_text";
import { call } from "./host";
import { shownLanguage, storeLanguage, storedLanguage } from "./language";
import { logoUrl } from "./logo";
import { OnboardingScreen, type AccessState, type OnboardingStep } from "./onboarding_screen";
import { SettingsScreen, type StartAtLoginState } from "./settings_screen";
import { app, autostart, listen, type Unlisten } from "./shell";
import { UpdatePrompt } from "./update_prompt";
import { useDesktopAccess } from "./use_desktop_access";

// The running correction pipeline controller, as far as the view needs it.
export interface PipelineHandle {
  stop(): void | Promise<void>;
}
export type StartPipelineController = () => PipelineHandle | Promise<PipelineHandle>;

export const ACCESS_RECHECK_DELAY_MS = 1000;
export const REPORT_MESSAGE_MS = 5000;
export const REPORT_SAVED = "✓ Fejlrapport gemt i Downloads";
export const REPORT_FAILED = "Fejlrapporten kunne ikke eksporteres.";

// What the export said last; a failure says why, and is announced at once.
export interface ReportMessage {
  text: string;
  failed: boolean;
}

type Screen = "onboarding" | "settings";

export interface MainViewProps {
  // Starts the correction pipeline controller once at mount; stopped when the view goes away.
  startPipelineController: StartPipelineController;
}

// The main view; starts the controller, the update check and the screens' queries when mounted.
export function MainView({ startPipelineController }: MainViewProps) {
  const [screen, setScreen] = useState<Screen>("onboarding");
  const [step, setStep] = useState<OnboardingStep>(1);
  const [language, setLanguage] = useState(() => shownLanguage(storedLanguage()));
  const version = useVersion();
  const timers = useTimers();
  const [access, checkAccess, requestAccess] = useAccess(timers.after);
  const [desktop, desktopActions] = useDesktopAccess();
  const [startAtLogin, toggleStartAtLogin] = useStartAtLogin();
  const [reportMessage, exportReport] = useReportExport(timers.after);
  const reportFolder = useReportFolder();
  const [notifyChanges, setNotifyChanges] = useState(storedNotifyChanges);
  const toggleNotifyChanges = () => {
    storeNotifyChanges(!notifyChanges);
    setNotifyChanges(!notifyChanges);
  };
  const card = useRef<HTMLDivElement>(null);
  useFocusHeadingOnChange(card, `${screen}:${step}`);

  useEffect(() => {
    const controller = Promise.resolve().then(() => startPipelineController());
    controller.catch((error) => console.error("Kunne ikke starte Tavro shortcut:", error));
    return () => void controller.then((handle) => handle.stop()).catch(() => undefined);
  }, []);

  useEffect(
    () =>
      listenUntilUnmounted<string>("navigate", (payload) => {
        if (payload === "settings") {
          setScreen("settings");
        } else if (payload === "welcome") {
          setScreen("onboarding");
          setStep(1);
        } else {
          return;
        }
        checkAccess();
        desktopActions.refresh();
      }),
    [],
  );

  const pickLanguage = (value: "da" | "en") => {
    setLanguage(value);
    storeLanguage(value);
  };

  const finishOnboarding = () =>
    call("complete_onboarding").then(
      () => setStep(3),
      (error) => console.error("Kunne ikke afslutte onboarding:", error),
    );

  const closeWindow = () =>
    call("hide_main_window").catch((error) => console.error("Kunne ikke lukke onboarding-vinduet:", error));

  return (
    <main class="onboarding">
      <div class="onboarding-card" ref={card}>
        <img class="onboarding-logo" src={logoUrl} alt="Tavro" />
        {screen === "settings" && (
          <SettingsScreen
            language={language}
            access={access}
            desktop={desktop}
            startAtLogin={startAtLogin}
            reportMessage={reportMessage}
            reportFolder={reportFolder}
            notifyChanges={notifyChanges}
            onToggleNotifyChanges={toggleNotifyChanges}
            onPickLanguage={pickLanguage}
            onToggleStartAtLogin={toggleStartAtLogin}
            onRequestAccess={requestAccess}
            onRequestConsent={desktopActions.requestConsent}
            onAddGnomeShortcut={desktopActions.addGnomeShortcut}
            onExportReport={exportReport}
          />
        )}
        {version && <p class="version-line">Tavro version {version}</p>}
        {screen === "onboarding" && (
          <OnboardingScreen
            step={step}
            access={access}
            desktop={desktop}
            onContinue={() => setStep(2)}
            onRequestAccess={requestAccess}
            onRequestConsent={desktopActions.requestConsent}
            onAddGnomeShortcut={desktopActions.addGnomeShortcut}
            onFinish={finishOnboarding}
            onCloseWindow={closeWindow}
          />
        )}
        <div class="red-accent" aria-hidden="true" />
      </div>
      <UpdatePrompt />
    </main>
  );
}

// Starts listening to <event> and returns the clean-up that stops it, also when the listening is
// still being set up.
function listenUntilUnmounted<T>(event: string, handler: (payload: T) => void): () => void {
  let unmounted = false;
  const unlisten = listen<T>(event, (payload) => {
    if (!unmounted) handler(payload);
  }).catch((error): Unlisten | undefined => {
    console.error("Kunne ikke lytte efter navigation:", error);
    return undefined;
  });
  return () => {
    unmounted = true;
    void unlisten.then((stop) => stop?.());
  };
}

// Moves the focus to the heading of <card> each time <shown> changes after the first render: the
// button that led there is gone, and without this nothing has the focus, Enter does nothing and a
// screen reader says nothing. From the heading, Tab reaches the new screen's button.
function useFocusHeadingOnChange(card: { current: HTMLElement | null }, shown: string) {
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    card.current?.querySelector<HTMLElement>("h1")?.focus();
  }, [shown]);
}

// One-shot timers that are all cancelled when the view goes away.
function useTimers() {
  const pending = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => () => pending.current.forEach(clearTimeout), []);
  const after = useCallback((ms: number, action: () => void) => {
    const timer = setTimeout(() => {
      pending.current.delete(timer);
      action();
    }, ms);
    pending.current.add(timer);
  }, []);
  return { after };
}

type After = (ms: number, action: () => void) => void;

function useVersion(): string {
  const [version, setVersion] = useState("");
  useEffect(() => {
    app.getVersion().then(setVersion, (error) => console.error("Kunne ikke hente Tavro-version:", error));
  }, []);
  return version;
}

function useAccess(after: After): [AccessState, () => void, () => void] {
  const [granted, setGranted] = useState(false);
  const [checking, setChecking] = useState(true);

  const check = useCallback(() => {
    setChecking(true);
    call("check_accessibility_access")
      .then(
        (answer) => setGranted(answer === true),
        (error) => {
          console.error("Kunne ikke kontrollere Accessibility:", error);
          setGranted(false);
        },
      )
      .finally(() => setChecking(false));
  }, []);

  const request = useCallback(() => {
    call("request_accessibility_access").then(
      (answer) => {
        setGranted(answer === true);
        if (answer !== true) after(ACCESS_RECHECK_DELAY_MS, check);
      },
      (error) => console.error("Kunne ikke bede om Accessibility:", error),
    );
  }, []);

  useEffect(check, []);
  return [{ granted, checking }, check, request];
}

function useStartAtLogin(): [StartAtLoginState, () => void] {
  const [enabled, setEnabled] = useState(false);
  const [checking, setChecking] = useState(true);

  useEffect(() => {
    autostart
      .isEnabled()
      .then(
        (answer) => setEnabled(answer === true),
        (error) => console.error("Kunne ikke kontrollere autostart:", error),
      )
      .finally(() => setChecking(false));
  }, []);

  const toggle = () => {
    if (checking) return;
    const turnOn = !enabled;
    (turnOn ? autostart.enable() : autostart.disable()).then(
      () => setEnabled(turnOn),
      (error) => console.error("Kunne ikke ændre autostart:", error),
    );
  };
  return [{ enabled, checking }, toggle];
}

// The export's message; a success's timer clears whatever message shows when it fires.
function useReportExport(after: After): [ReportMessage | null, () => void] {
  const [message, setMessage] = useState<ReportMessage | null>(null);
  const exportReport = () => {
    setMessage(null);
    call("export_diagnostic_report").then(
      (reportPath) => {
        setMessage({ text: reportSavedMessage(reportPath), failed: false });
        after(REPORT_MESSAGE_MS, () => setMessage(null));
      },
      (error) => {
        console.error("Kunne ikke eksportere fejlrapport:", error);
        setMessage({ text: `${REPORT_FAILED} ${errorText(error)}`, failed: true });
      },
    );
  };
  return [message, exportReport];
}

// The name of the folder that a report is saved in, as the user's file manager shows it.
function useReportFolder(): string {
  const [folder, setFolder] = useState("Downloads");
  useEffect(() => {
    call("report_folder").then(
      (path) => setFolder(pathNames(path).at(-1) ?? "Downloads"),
      (error) => console.error("Kunne ikke finde mappen til fejlrapporter:", error),
    );
  }, []);
  return folder;
}

// The folder and file names along a path that the host answered; none when it is no string.
function pathNames(path: unknown): string[] {
  return typeof path === "string" ? path.split(/[\\/]/).filter(Boolean) : [];
}

// The success message. Many desktops give the download folder a name of their own ("Hentede
// filer"); the message then names the folder that the report was written to.
export function reportSavedMessage(reportPath: unknown): string {
  const folder = pathNames(reportPath).at(-2);
  return folder && folder !== "Downloads" ? `✓ Fejlrapport gemt i ${folder}` : REPORT_SAVED;
}
