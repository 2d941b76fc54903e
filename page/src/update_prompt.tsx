// The update prompt: checks the updater once when mounted and, when a newer version is published,
// lays a modal prompt over the view and brings the window up so the user can install it. After an
// update has installed and Tavro has restarted, it tells the user once which version now runs.
import { useEffect, useState } from "preact/hooks";
import { call } from "./host";
import { errorText } from "./error_text";
import { writeLogLines } from "./log_lines";
import { logoUrl } from "./logo";
import { ModalDialog } from "./modal_dialog";
import { Arrow } from "./shortcut_keys";
import { processService, updater, type UpdateInfo } from "./shell";

// How long the prompt is laid over the view before the window is brought up.
export const SHOW_WINDOW_DELAY_MS = 800;

const INSTALL_ERROR = "Opdateringen kunne ikke installeres. Prøv igen senere.";

// The update check and the prompt it may raise; renders nothing while no update is pending.
export function UpdatePrompt() {
  const [pending, setPending] = useState<UpdateInfo | null>(null);
  const [installed, setInstalled] = useState<string | null>(null);

  useEffect(() => {
    const abort = new AbortController();
    void checkForUpdate(setPending, abort.signal).catch((error) =>
      console.error("Kunne ikke kontrollere Tavro-opdateringer:", error),
    );
    void announceInstalledVersion(setInstalled, abort.signal).catch((error) =>
      console.error("Kunne ikke vise den nye Tavro-version:", error),
    );
    return () => abort.abort();
  }, []);

  const hideWindow = () =>
    call("hide_main_window").catch((error) => console.error("Kunne ikke skjule Tavro-vinduet:", error));

  if (pending) {
    return (
      <PendingUpdate
        update={pending}
        onLater={() => {
          setPending(null);
          void hideWindow();
        }}
      />
    );
  }
  if (installed) {
    return (
      <InstalledUpdate
        version={installed}
        onDone={() => {
          setInstalled(null);
          void hideWindow();
        }}
      />
    );
  }
  return null;
}

function PendingUpdate({ update, onLater }: { update: UpdateInfo; onLater: () => void }) {
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);

  const install = async () => {
    setInstalling(true);
    setInstallError(null);
    try {
      await updater.downloadAndInstall();
      await processService.restart();
    } catch (error) {
      console.error("Kunne ikke installere Tavro-opdateringen:", error);
      await writeLogLines(call, [`Updater install error: ${errorText(error)}`]).catch(
        (logError) => console.error("Kunne ikke skrive updater-fejl til log:", logError),
      );
      setInstalling(false);
      setInstallError(INSTALL_ERROR);
    }
  };

  // While installing there is no way out, so Esc does nothing then.
  return (
    <ModalDialog labelledBy="update-heading" onEscape={installing ? undefined : onLater}>
      <img class="update-logo" src={logoUrl} alt="Tavro" />
      <p class="update-eyebrow">OPDATERING</p>
      <h2 id="update-heading">En ny version af Tavro er klar</h2>
      <p class="update-text">Version {update.version} er tilgængelig. Opdater Tavro for at få den nyeste version.</p>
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
        <button type="button" class="update-later" onClick={onLater}>
          Ikke nu
        </button>
      )}
    </ModalDialog>
  );
}

function InstalledUpdate({ version, onDone }: { version: string; onDone: () => void }) {
  return (
    <ModalDialog labelledBy="installed-heading" onEscape={onDone}>
      <img class="update-logo" src={logoUrl} alt="Tavro" />
      <p class="update-eyebrow">OPDATERING</p>
      <h2 id="installed-heading">Tavro er opdateret</h2>
      <p class="update-text">Du bruger nu version {version}.</p>
      <button type="button" class="primary-button update-install" onClick={onDone}>
        OK
      </button>
    </ModalDialog>
  );
}

// Keeps a found update as pending at once (the prompt shows even while the window is hidden),
// then logs it and brings the window up after the delay. A failing log write fails the check.
async function checkForUpdate(keep: (update: UpdateInfo) => void, signal: AbortSignal): Promise<void> {
  const update = await updater.check();
  if (!update || signal.aborted) return;
  keep(update);
  await writeLogLines(call, [`Updater found version: ${update.version}`]);
  await delay(SHOW_WINDOW_DELAY_MS, signal);
  if (signal.aborted) return;
  await call("show_main_window");
  await writeLogLines(call, ["Updater window shown"]);
}

// The first start after an update shows which version now runs, with the window brought up the
// same way as for the prompt.
async function announceInstalledVersion(keep: (version: string) => void, signal: AbortSignal): Promise<void> {
  const version = await updater.takeInstalledVersion();
  if (!version || signal.aborted) return;
  keep(version);
  await writeLogLines(call, [`Updater installed version: ${version}`]);
  await delay(SHOW_WINDOW_DELAY_MS, signal);
  if (signal.aborted) return;
  await call("show_main_window");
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
