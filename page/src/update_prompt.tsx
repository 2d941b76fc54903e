// The update prompt: checks the updater once when mounted and, when a newer version is published,
// lays a modal prompt over the view and brings the window up so the user can install it.
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke } from "./bridge";
import { errorText } from "./error_text";
import { logoUrl } from "./logo";
import { Arrow } from "./shortcut_keys";
import { processService, updater, type UpdateInfo } from "./shell";

// How long the prompt is laid over the view before the window is brought up.
export const SHOW_WINDOW_DELAY_MS = 800;

const INSTALL_ERROR = "Opdateringen kunne ikke installeres. Prøv igen senere.";

// The update check and the prompt it may raise; renders nothing while no update is pending.
export function UpdatePrompt() {
  const [pending, setPending] = useState<UpdateInfo | null>(null);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const abort = new AbortController();
    void checkForUpdate(setPending, abort.signal).catch((error) =>
      console.error("Kunne ikke kontrollere Tavro-opdateringer:", error),
    );
    return () => abort.abort();
  }, []);

  // The prompt is modal: keyboard focus moves into it when it appears.
  useEffect(() => {
    if (pending) dialog.current?.focus();
  }, [pending !== null]);

  if (!pending) return null;

  const install = async () => {
    setInstalling(true);
    setInstallError(null);
    try {
      await updater.downloadAndInstall();
      await processService.restart();
    } catch (error) {
      console.error("Kunne ikke installere Tavro-opdateringen:", error);
      await invoke("write_diagnostic_log", { message: `Updater install error: ${errorText(error)}` }).catch(
        (logError) => console.error("Kunne ikke skrive updater-fejl til log:", logError),
      );
      setInstalling(false);
      setInstallError(INSTALL_ERROR);
    }
  };

  const later = () => {
    setPending(null);
    setInstallError(null);
    invoke("hide_main_window").catch((error) => console.error("Kunne ikke skjule Tavro-vinduet:", error));
  };

  return (
    <div class="update-overlay">
      <div
        ref={dialog}
        class="update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-heading"
        tabIndex={-1}
      >
        <img class="update-logo" src={logoUrl} alt="Tavro" />
        <p class="update-eyebrow">OPDATERING</p>
        <h2 id="update-heading">En ny version af Tavro er klar</h2>
        <p class="update-text">
          Version {pending.version} er tilgængelig. Opdater Tavro for at få den nyeste version.
        </p>
        {installError && (
          <p class="update-error" role="alert">
            {installError}
          </p>
        )}
        <button type="button" class="primary-button update-install" disabled={installing} onClick={install}>
          {installing ? (
            "Opdaterer Tavro..."
          ) : (
            <>
              Opdater Tavro <Arrow />
            </>
          )}
        </button>
        {!installing && (
          <button type="button" class="update-later" onClick={later}>
            Ikke nu
          </button>
        )}
      </div>
    </div>
  );
}

// Keeps a found update as pending at once (the prompt shows even while the window is hidden),
// then logs it and brings the window up after the delay. A failing log write fails the check.
async function checkForUpdate(keep: (update: UpdateInfo) => void, signal: AbortSignal): Promise<void> {
  const update = await updater.check();
  if (!update || signal.aborted) return;
  keep(update);
  await invoke("write_diagnostic_log", { message: `Updater found version: ${update.version}` });
  await delay(SHOW_WINDOW_DELAY_MS, signal);
  if (signal.aborted) return;
  await invoke("show_main_window");
  await invoke("write_diagnostic_log", { message: "Updater window shown" });
}

function delay(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => {
      clearTimeout(timer);
      resolve();
    });
  });
}
