import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock, type MockInstance } from "vitest";
import { MainView, type StartPipelineController } from "../src/main_view";
import { FakeScreenHost, X11_ACCESS, settle } from "./fake_screen_host";

// Effects are cleaned up after the next paint, not during the unmount itself.
const UNMOUNT_CLEANUP_MS = 100;

let host: FakeScreenHost;
let consoleError: MockInstance;
let stopController: Mock<() => void>;
let startController: Mock<StartPipelineController>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  host = new FakeScreenHost();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  stopController = vi.fn<() => void>();
  startController = vi.fn<StartPipelineController>(() => ({ stop: stopController }));
});

afterEach(async () => {
  cleanup();
  await settle(UNMOUNT_CLEANUP_MS);
  host.remove();
  consoleError.mockRestore();
  vi.useRealTimers();
});

async function mount() {
  const view = render(<MainView startPipelineController={startController} />);
  await settle();
  return view;
}

const click = async (name: string | RegExp) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await settle();
};

const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

async function showStep(step: 1 | 2 | 3) {
  await mount();
  if (step >= 2) await click(/Fortsæt/);
  if (step === 3) await click(/Kom i gang/);
  expect(heading()).toBe(["Velkommen til Tavro", "Giv Tavro adgang", "Tavro er klar"][step - 1]);
}

function expectConsole(text: string, error: string) {
  expect(consoleError).toHaveBeenCalledWith(text, error);
}

describe("start-up", () => {
  it("starts the controller once and stops it and the navigate listening when the view goes away", async () => {
    const view = await mount();
    expect(startController).toHaveBeenCalledTimes(1);
    expect(host.calls).toContainEqual({ cmd: "shell:event.listen", args: { event: "navigate" } });
    for (const cmd of ["shell:updater.check", "shell:app.version", "shell:autostart.is_enabled"]) {
      expect(host.count(cmd)).toBe(1);
    }
    expect(host.count("check_accessibility_access")).toBe(1);

    view.unmount();
    await settle(UNMOUNT_CLEANUP_MS);
    expect(stopController).toHaveBeenCalledTimes(1);
    expect(host.calls).toContainEqual({ cmd: "shell:event.unlisten", args: { event: "navigate" } });
    await host.emit("navigate", "settings");
    expect(host.count("check_accessibility_access")).toBe(1);
  });

  it("shows the version between the logo and the step, and no version line when the version call fails", async () => {
    const view = await mount();
    const line = screen.getByText("Tavro version 9.9.9");
    expect(line.previousElementSibling).toBe(screen.getByRole("img", { name: "Tavro" }));
    view.unmount();
    await settle(UNMOUNT_CLEANUP_MS);

    host.fail("shell:app.version", "ingen version");
    await mount();
    expect(screen.queryByText(/Tavro version/)).toBeNull();
    expectConsole("Kunne ikke hente Tavro-version:", "ingen version");
  });
});

describe("onboarding", () => {
  it("goes from step 1 through step 2 to step 3 only once complete_onboarding succeeded", async () => {
    await showStep(2);
    expect(screen.getByText("Tavro har adgang")).toBeTruthy();
    const completion = host.hold("complete_onboarding");
    await click(/Kom i gang/);
    expect(heading()).toBe("Giv Tavro adgang");
    completion.resolve();
    await settle();
    expect(heading()).toBe("Tavro er klar");
    expect(screen.getByText("Find Tavro i menulinjen")).toBeTruthy();
  });

  it("stays on step 2 when complete_onboarding fails", async () => {
    await showStep(2);
    host.fail("complete_onboarding", "disken er fuld");
    await click(/Kom i gang/);
    expect(heading()).toBe("Giv Tavro adgang");
    expectConsole("Kunne ikke afslutte onboarding:", "disken er fuld");
  });

  it("hides the window from step 3 and stays there, also when hiding fails", async () => {
    await showStep(3);
    await click("Luk vinduet");
    expect(host.count("hide_main_window")).toBe(1);
    expect(heading()).toBe("Tavro er klar");

    host.fail("hide_main_window", "intet vindue");
    await click("Luk vinduet");
    expectConsole("Kunne ikke lukke onboarding-vinduet:", "intet vindue");
    expect(heading()).toBe("Tavro er klar");
  });

  it("puts the focus on each new step's heading, with the step's button next in order", async () => {
    await mount();
    expect(document.activeElement).toBe(document.body);
    for (const [button, shown, next] of [
      [/Fortsæt/, "Giv Tavro adgang", "Kom i gang"],
      [/Kom i gang/, "Tavro er klar", "Luk vinduet"],
    ] as const) {
      await click(button);
      const focused = document.activeElement as HTMLElement;
      expect(focused.tagName).toBe("H1");
      expect(focused.textContent).toBe(shown);
      const focusable = [...document.querySelectorAll<HTMLElement>("button, [href], [tabindex='0']")];
      const after = focusable.find(
        (element) => focused.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING,
      );
      expect(after?.textContent?.trim()).toMatch(next);
    }
  });

  it("puts the focus on the heading of the screen that the tray asks for", async () => {
    await mount();
    await host.emit("navigate", "settings");
    expect(document.activeElement?.textContent).toBe("Tilpas Tavro");
    await host.emit("navigate", "welcome");
    expect(document.activeElement?.textContent).toBe("Velkommen til Tavro");
  });

  it("says on X11 that step 2 needs nothing, and goes on from it", async () => {
    host.answer("desktop_access", X11_ACCESS);
    await mount();
    await click(/Fortsæt/);
    expect(heading()).toBe("Intet at gøre her");
    expect(screen.queryByRole("button", { name: /Giv Tavro adgang/ })).toBeNull();
    await click(/Kom i gang/);
    expect(heading()).toBe("Tavro er klar");
    expect(host.count("complete_onboarding")).toBe(1);
  });

  it("hides every arrow from screen readers and gives the buttons their names without it", async () => {
    await mount();
    const arrow = screen.getByText("→");
    expect(arrow.getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByRole("button", { name: "Fortsæt" })).toBeTruthy();
  });
});

describe("navigate", () => {
  const cases = [
    { from: "step 1", payload: "settings", shows: "Tilpas Tavro" },
    { from: "step 2", payload: "settings", shows: "Tilpas Tavro" },
    { from: "step 3", payload: "settings", shows: "Tilpas Tavro" },
    { from: "step 3", payload: "welcome", shows: "Velkommen til Tavro" },
    { from: "settings", payload: "welcome", shows: "Velkommen til Tavro" },
    { from: "settings", payload: "settings", shows: "Tilpas Tavro" },
  ] as const;

  it.each(cases)("$payload from $from shows $shows and checks the access again", async ({ from, payload, shows }) => {
    if (from === "settings") {
      await mount();
      await host.emit("navigate", "settings");
    } else {
      await showStep(Number(from.slice(-1)) as 1 | 2 | 3);
    }
    const checks = host.count("check_accessibility_access");
    await host.emit("navigate", payload);
    expect(heading()).toBe(shows);
    expect(host.count("check_accessibility_access")).toBe(checks + 1);
  });

  it("ignores other payloads", async () => {
    await showStep(2);
    await host.emit("navigate", "about");
    expect(heading()).toBe("Giv Tavro adgang");
    expect(host.count("check_accessibility_access")).toBe(1);
  });
});

async function showSettings() {
  await mount();
  await host.emit("navigate", "settings");
}

describe("access", () => {
  it("shows the check under way on step 2 and in the settings", async () => {
    const check = host.hold("check_accessibility_access");
    await showStep(2);
    expect(screen.getByText("Kontrollerer tilladelse...")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Kom i gang|Giv Tavro adgang/ })).toBeNull();
    await host.emit("navigate", "settings");
    check.resolve(true);
    await settle();
    expect(screen.getByText("Tavro har adgang").previousElementSibling?.className).toBe("status-dot active");
  });

  it("shows the permission as missing when a later check fails", async () => {
    await showSettings();
    expect(screen.getByText("Tavro har adgang")).toBeTruthy();
    host.fail("check_accessibility_access", "ingen adgang til TCC");
    await host.emit("navigate", "welcome");
    await click(/Fortsæt/);
    expect(screen.getByText("Hvorfor skal Tavro have adgang?")).toBeTruthy();
    expect(screen.getByText("Tavro bruger kun denne funktion, når du beder den om at rette tekst.")).toBeTruthy();
    expectConsole("Kunne ikke kontrollere Accessibility:", "ingen adgang til TCC");
  });

  it("shows a refused request at once and checks again once, 1000 ms later", async () => {
    host.answer("check_accessibility_access", false);
    host.answer("request_accessibility_access", false);
    await mount();
    await host.emit("navigate", "settings");
    expect(screen.getByText("Tavro mangler adgang").previousElementSibling?.className).toBe("status-dot");
    const checks = host.count("check_accessibility_access");

    await click(/Giv Tavro adgang/);
    expect(host.count("request_accessibility_access")).toBe(1);
    expect(screen.getByText("Tavro mangler adgang")).toBeTruthy();
    await settle(999);
    expect(host.count("check_accessibility_access")).toBe(checks);

    host.answer("check_accessibility_access", true);
    await settle(1);
    expect(host.count("check_accessibility_access")).toBe(checks + 1);
    expect(screen.getByText("Tavro har adgang")).toBeTruthy();
    await settle(10_000);
    expect(host.count("check_accessibility_access")).toBe(checks + 1);
  });

  it("shows a granted request at once without checking again", async () => {
    host.answer("check_accessibility_access", false);
    await showStep(2);
    await click(/Giv Tavro adgang/);
    expect(screen.getByText("Tavro har adgang")).toBeTruthy();
    await settle(5000);
    expect(host.count("check_accessibility_access")).toBe(1);
  });

  it("leaves the state as it was when the request fails", async () => {
    host.answer("check_accessibility_access", false);
    host.fail("request_accessibility_access", "afvist");
    await showStep(2);
    await click(/Giv Tavro adgang/);
    expect(screen.getByText("Hvorfor skal Tavro have adgang?")).toBeTruthy();
    expectConsole("Kunne ikke bede om Accessibility:", "afvist");
    await settle(5000);
    expect(host.count("check_accessibility_access")).toBe(1);
  });
});

const option = (title: string) => screen.getByText(title).closest("button")!;

describe("language", () => {
  const cases = [
    { stored: null, selected: "Dansk" },
    { stored: "", selected: "Dansk" },
    { stored: "da", selected: "Dansk" },
    { stored: "en", selected: "English" },
    { stored: "de", selected: null },
  ];

  it.each(cases)("stored $stored marks $selected", async ({ stored, selected }) => {
    if (stored !== null) localStorage.setItem("tavro-language", stored);
    await showSettings();
    for (const title of ["Dansk", "English"]) {
      const marked = title === selected;
      expect(option(title).classList.contains("selected")).toBe(marked);
      expect(option(title).querySelector(".language-check") !== null).toBe(marked);
    }
  });

  it("stores the choice at once", async () => {
    localStorage.setItem("tavro-language", "de");
    await showSettings();
    fireEvent.click(option("English"));
    await settle();
    expect(localStorage.getItem("tavro-language")).toBe("en");
    expect(option("English").classList.contains("selected")).toBe(true);
    fireEvent.click(option("Dansk"));
    await settle();
    expect(localStorage.getItem("tavro-language")).toBe("da");
    expect(option("English").classList.contains("selected")).toBe(false);
  });
});

describe("start at login", () => {
  const startOption = () => screen.getByText("Slået til", { exact: false }).closest("button");
  const optionState = () => {
    const button = screen.getByText(/^(Kontrollerer\.\.\.|Start Tavro ved login)$/).closest("button")!;
    return {
      title: button.querySelector("strong")!.textContent,
      detail: button.querySelector("small")!.textContent,
      selected: button.classList.contains("selected"),
      disabled: button.disabled,
      button,
    };
  };

  it("cannot be clicked while the state is checked, then shows the answer", async () => {
    const check = host.hold("shell:autostart.is_enabled");
    await showSettings();
    expect(optionState()).toMatchObject({ title: "Kontrollerer...", detail: "Slået fra", disabled: true });
    fireEvent.click(optionState().button);
    await settle();
    expect(host.count("shell:autostart.enable")).toBe(0);

    check.resolve(true);
    await settle();
    expect(optionState()).toMatchObject({
      title: "Start Tavro ved login",
      detail: "Slået til",
      selected: true,
      disabled: false,
    });
    expect(startOption()).toBe(optionState().button);
  });

  it("turns the registration off and on, changing the state only after the call succeeded", async () => {
    host.answer("shell:autostart.is_enabled", true);
    await showSettings();
    const disabling = host.hold("shell:autostart.disable");
    fireEvent.click(optionState().button);
    await settle();
    expect(optionState().detail).toBe("Slået til");
    disabling.resolve();
    await settle();
    expect(optionState()).toMatchObject({ detail: "Slået fra", selected: false });

    fireEvent.click(optionState().button);
    await settle();
    expect(host.count("shell:autostart.enable")).toBe(1);
    expect(optionState()).toMatchObject({ detail: "Slået til", selected: true });
  });

  it.each([
    { enabled: false, call: "shell:autostart.enable", detail: "Slået fra" },
    { enabled: true, call: "shell:autostart.disable", detail: "Slået til" },
  ])("a failing toggle from $detail leaves the option as it was", async ({ enabled, call, detail }) => {
    host.answer("shell:autostart.is_enabled", enabled);
    host.fail(call, "ingen autostart-mappe");
    await showSettings();
    fireEvent.click(optionState().button);
    await settle();
    expect(optionState()).toMatchObject({ detail, selected: enabled });
    expectConsole("Kunne ikke ændre autostart:", "ingen autostart-mappe");
  });

  it("shows it off and lets it be turned on when the check fails", async () => {
    host.fail("shell:autostart.is_enabled", "ukendt");
    await showSettings();
    expect(optionState()).toMatchObject({ title: "Start Tavro ved login", detail: "Slået fra", disabled: false });
    expectConsole("Kunne ikke kontrollere autostart:", "ukendt");
  });
});

describe("the notification of changed words", () => {
  const option = () => screen.getByRole("button", { name: /Vis rettede ord som besked/ });

  it("is off until chosen, and the choice is kept for the corrections", async () => {
    await showSettings();
    expect(option().getAttribute("aria-pressed")).toBe("false");
    expect(option().textContent).toContain("Slået fra");
    await click(/Vis rettede ord som besked/);
    expect(option().getAttribute("aria-pressed")).toBe("true");
    expect(localStorage.getItem("tavro-notify-changes")).toBe("on");
    await click(/Vis rettede ord som besked/);
    expect(option().textContent).toContain("Slået fra");
    expect(localStorage.getItem("tavro-notify-changes")).toBe("off");
  });

  it("shows the choice kept from before", async () => {
    localStorage.setItem("tavro-notify-changes", "on");
    await showSettings();
    expect(option().getAttribute("aria-pressed")).toBe("true");
  });
});

describe("error report export", () => {
  const SAVED = "✓ Fejlrapport gemt i Downloads";
  const FAILED = "Fejlrapporten kunne ikke eksporteres.";
  const message = () => document.querySelector(".report-message")?.textContent ?? null;
  const exportReport = () => click(/Eksporter fejlrapport/);

  it("shows a success for 5000 ms, as a status that waits its turn", async () => {
    await showSettings();
    await exportReport();
    expect(host.count("export_diagnostic_report")).toBe(1);
    expect(message()).toBe(SAVED);
    expect(screen.getByRole("status").textContent).toBe(SAVED);
    expect(screen.queryByRole("alert")).toBeNull();
    await settle(4999);
    expect(message()).toBe(SAVED);
    await settle(1);
    expect(message()).toBeNull();
  });

  it("keeps a failure, with its reason and announced at once, until the next export begins", async () => {
    host.fail("export_diagnostic_report", "Downloads findes ikke");
    await showSettings();
    await exportReport();
    expect(message()).toBe(`${FAILED} Downloads findes ikke`);
    expect(screen.getByRole("alert").textContent).toBe(`${FAILED} Downloads findes ikke`);
    expectConsole("Kunne ikke eksportere fejlrapport:", "Downloads findes ikke");
    await settle(60_000);
    expect(message()).toBe(`${FAILED} Downloads findes ikke`);

    const next = host.hold("export_diagnostic_report");
    await exportReport();
    expect(message()).toBeNull();
    next.resolve();
    await settle();
    expect(message()).toBe(SAVED);
  });

  it.each([
    { path: "/home/bruger/Hentede filer/Tavro-fejlrapport.txt", shown: "✓ Fejlrapport gemt i Hentede filer" },
    { path: "/home/bruger/Overførsler/Tavro-fejlrapport.txt", shown: "✓ Fejlrapport gemt i Overførsler" },
    { path: "/home/bruger/Downloads/Tavro-fejlrapport.txt", shown: SAVED },
    { path: "/Tavro-fejlrapport.txt", shown: SAVED },
  ])("names the folder the report went to: $path", async ({ path, shown }) => {
    host.answer("export_diagnostic_report", path);
    await showSettings();
    await exportReport();
    expect(message()).toBe(shown);
  });

  it.each([
    { folder: "/home/bruger/Hentede filer", shown: "Gemmes i mappen Hentede filer" },
    { folder: "/home/bruger/Downloads/", shown: "Gemmes i mappen Downloads" },
  ])("names the user's own download folder before the export: $folder", async ({ folder, shown }) => {
    host.answer("report_folder", folder);
    await showSettings();
    expect(screen.getByRole("button", { name: /Eksporter fejlrapport/ }).textContent).toContain(shown);
  });

  it("names Downloads when the host cannot say which folder", async () => {
    host.fail("report_folder", "ingen hjemmemappe");
    await showSettings();
    expect(screen.getByRole("button", { name: /Eksporter fejlrapport/ }).textContent).toContain(
      "Gemmes i mappen Downloads",
    );
    expectConsole("Kunne ikke finde mappen til fejlrapporter:", "ingen hjemmemappe");
  });

  it("clears a failure when the timer of an earlier success fires", async () => {
    await showSettings();
    await exportReport();
    await settle(2000);
    host.fail("export_diagnostic_report", "fuld disk");
    await exportReport();
    expect(message()).toBe(`${FAILED} fuld disk`);
    await settle(2999);
    expect(message()).toBe(`${FAILED} fuld disk`);
    await settle(1);
    expect(message()).toBeNull();
  });
});

describe("texts for the desktop the host names", () => {
  afterEach(() => {
    delete window.__tavroPlatform;
  });

  // Each key row as its label and keys, as the screen shows it.
  const keyRows = (selector: string) =>
    [...document.querySelectorAll(selector)].map((row) => row.textContent?.replace(/\s/g, ""));

  const linux = {
    step1Rows: ["LinuxCtrl+Shift+R"],
    step1Note: "Tavro kører i baggrunden og kan findes via papegøjeikonet i panelet.",
    step2Intro:
      "Tavro skal have adgang til tastaturet og udklipsholderen for at kunne hente og indsætte den tekst, du markerer.",
    step3Title: "Find Tavro i panelet",
    step3Note: "Markér tekst og brug Ctrl + Shift + R.",
    settingsRows: ["LinuxCtrl+Shift+R"],
  };
  const other = {
    step1Rows: ["Mac⌘+Shift+R", "WindowsCtrl+Shift+R"],
    step1Note: "Tavro kører i baggrunden og kan findes via papegøjeikonet i menulinjen.",
    step2Intro:
      "Tavro skal have adgang til Tilgængelighed på din Mac for at kunne hente og indsætte den tekst, du markerer.",
    step3Title: "Find Tavro i menulinjen",
    step3Note: "Markér tekst og brug ⌘ + Shift + R på Mac eller Ctrl + Shift + R på Windows.",
    settingsRows: ["Mac⌘+Shift+R", "WindowsCtrl+Shift+R"],
  };

  it.each([
    { platform: "linux", texts: linux },
    { platform: undefined, texts: other },
  ])("on $platform", async ({ platform, texts }) => {
    if (platform) window.__tavroPlatform = platform;
    await showStep(1);
    expect(keyRows(".step .shortcuts")).toEqual(texts.step1Rows);
    expect(document.querySelector(".tray-note")?.textContent).toBe(texts.step1Note);
    await click(/Fortsæt/);
    expect(document.querySelector(".intro")?.textContent).toBe(texts.step2Intro);
    await click(/Kom i gang/);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe(texts.step3Title);
    expect(document.querySelector(".tray-note")?.textContent).toBe(texts.step3Note);
    await host.emit("navigate", "settings");
    expect(keyRows(".shortcut-setting")).toEqual(texts.settingsRows);
  });
});
