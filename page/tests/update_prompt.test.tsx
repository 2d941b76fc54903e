import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { MainView } from "../src/main_view";
import { UpdatePrompt } from "../src/update_prompt";
import { FakeScreenHost, settle } from "./fake_screen_host";

const UPDATE = { version: "0.2.0", notes: "Rettelser", date: "2026-12-01" };
const INSTALL_ERROR = "Opdateringen kunne ikke installeres. Prøv igen senere.";

let host: FakeScreenHost;
let consoleError: MockInstance;

beforeEach(() => {
  vi.useFakeTimers();
  host = new FakeScreenHost();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(async () => {
  cleanup();
  await settle(100);
  host.remove();
  consoleError.mockRestore();
  vi.useRealTimers();
});

const dialog = () => screen.queryByRole("dialog");
const installButton = () => screen.getByRole("button", { name: /Opdater Tavro|Opdaterer Tavro/ }) as HTMLButtonElement;

async function showPrompt() {
  host.answer("shell:updater.check", UPDATE);
  render(<UpdatePrompt />);
  await settle(1000);
  expect(dialog()).not.toBeNull();
  host.calls.length = 0;
}

describe("update check", () => {
  it("with no update published, logs nothing and leaves the window alone", async () => {
    render(<UpdatePrompt />);
    await settle(5000);
    expect(host.commands()).toEqual(["shell:updater.check", "shell:updater.take_installed_version"]);
    expect(dialog()).toBeNull();
  });

  it("shows the prompt over step 1 at once and brings the window up 800 ms after logging the version", async () => {
    host.answer("shell:updater.check", UPDATE);
    render(<MainView startPipelineController={() => ({ stop() {} })} />);
    await settle();
    expect(dialog()?.textContent).toContain(
      "Version 0.2.0 er tilgængelig. Opdater Tavro for at få den nyeste version.",
    );
    expect(screen.getByRole("heading", { name: "En ny version af Tavro er klar" })).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Velkommen til Tavro");
    expect(host.logLines()).toEqual(["Updater found version: 0.2.0"]);

    await settle(799);
    expect(host.count("show_main_window")).toBe(0);
    await settle(1);
    const updaterCalls = host.commands().filter((cmd) => ["show_main_window", "write_diagnostic_lines"].includes(cmd));
    expect(updaterCalls).toEqual(["write_diagnostic_lines", "show_main_window", "write_diagnostic_lines"]);
    expect(host.logLines()).toEqual(["Updater found version: 0.2.0", "Updater window shown"]);
    expect(document.activeElement).toBe(dialog());
  });

  const failures = [
    { failing: "shell:updater.check", prompt: false, showCalls: 0 },
    { failing: "write_diagnostic_lines", prompt: true, showCalls: 0 },
    { failing: "show_main_window", prompt: true, showCalls: 1 },
  ];

  it.each(failures)("when $failing fails, skips the rest and keeps what was found", async ({ failing, prompt, showCalls }) => {
    host.answer("shell:updater.check", UPDATE);
    host.fail(failing, "ingen forbindelse");
    render(<UpdatePrompt />);
    await settle(2000);
    expect(dialog() !== null).toBe(prompt);
    expect(consoleError).toHaveBeenCalledWith("Kunne ikke kontrollere Tavro-opdateringer:", "ingen forbindelse");
    expect(host.logLines()).not.toContain("Updater window shown");
    expect(host.count("show_main_window")).toBe(showCalls);
  });
});

describe("install", () => {
  it("downloads and installs, then restarts, showing the progress without “Ikke nu”", async () => {
    await showPrompt();
    const download = host.hold("shell:updater.download_and_install");
    fireEvent.click(installButton());
    await settle();
    expect(installButton().textContent).toBe("Opdaterer Tavro...");
    expect(installButton().disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Ikke nu" })).toBeNull();

    download.resolve();
    await settle();
    expect(host.commands()).toEqual(["shell:updater.download_and_install", "shell:process.restart"]);
  });

  it.each(["shell:updater.download_and_install", "shell:process.restart"])(
    "when %s fails, shows the error, logs it, and a second click clears it and tries again",
    async (failing) => {
      await showPrompt();
      host.fail(failing, "signaturen passer ikke");
      fireEvent.click(installButton());
      await settle();
      expect(screen.getByRole("alert").textContent).toBe(INSTALL_ERROR);
      expect(installButton().disabled).toBe(false);
      expect(installButton().textContent).toBe("Opdater Tavro →");
      expect(consoleError).toHaveBeenCalledWith("Kunne ikke installere Tavro-opdateringen:", "signaturen passer ikke");
      expect(host.logLines()).toEqual(["Updater install error: signaturen passer ikke"]);

      host.answer(failing, null);
      const retry = host.hold("shell:updater.download_and_install");
      fireEvent.click(installButton());
      await settle();
      expect(screen.queryByRole("alert")).toBeNull();
      retry.resolve();
      await settle();
      expect(host.count("shell:updater.download_and_install")).toBe(2);
      expect(host.commands().at(-1)).toBe("shell:process.restart");
    },
  );

  it("still shows the install error when its log line cannot be written", async () => {
    await showPrompt();
    host.fail("shell:updater.download_and_install", "nede");
    host.fail("write_diagnostic_lines", "logmappen mangler");
    fireEvent.click(installButton());
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(INSTALL_ERROR);
    expect(consoleError).toHaveBeenCalledWith("Kunne ikke skrive updater-fejl til log:", "logmappen mangler");
  });
});

describe("Ikke nu", () => {
  it("clears the prompt, hides the window and leaves the screen under it as it was", async () => {
    host.answer("shell:updater.check", UPDATE);
    render(<MainView startPipelineController={() => ({ stop() {} })} />);
    await settle(1000);
    fireEvent.click(screen.getByRole("button", { name: /Fortsæt/ }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Ikke nu" }));
    await settle();
    expect(dialog()).toBeNull();
    expect(host.count("hide_main_window")).toBe(1);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Giv Tavro adgang");
  });

  it("reports a failure to hide the window and still clears the prompt", async () => {
    await showPrompt();
    host.fail("hide_main_window", "intet vindue");
    fireEvent.click(screen.getByRole("button", { name: "Ikke nu" }));
    await settle();
    expect(dialog()).toBeNull();
    expect(consoleError).toHaveBeenCalledWith("Kunne ikke skjule Tavro-vinduet:", "intet vindue");
  });
});

describe("the prompt is modal", () => {
  const focused = () => (document.activeElement as HTMLElement | null)?.textContent;
  const press = async (key: string, shiftKey = false) => {
    fireEvent.keyDown(document.activeElement ?? document.body, { key, shiftKey });
    await settle();
  };

  it("keeps Tab and Shift+Tab on its own buttons, never on the screen behind it", async () => {
    host.answer("shell:updater.check", UPDATE);
    render(<MainView startPipelineController={() => ({ stop() {} })} />);
    await settle(1000);
    const seen: (string | null | undefined)[] = [];
    for (let i = 0; i < 4; i++) {
      await press("Tab");
      seen.push(focused());
    }
    expect(seen).toEqual(["Opdater Tavro →", "Ikke nu", "Opdater Tavro →", "Ikke nu"]);
    await press("Tab", true);
    expect(focused()).toBe("Opdater Tavro →");
    await press("Tab", true);
    expect(focused()).toBe("Ikke nu");

    // Focus that lands behind the prompt is taken back into it.
    (screen.getByRole("button", { name: "Fortsæt" }) as HTMLButtonElement).focus();
    expect(document.activeElement).toBe(dialog());
  });

  it("takes Esc as “Ikke nu”, but not while installing", async () => {
    await showPrompt();
    host.hold("shell:updater.download_and_install");
    fireEvent.click(installButton());
    await settle();
    await press("Escape");
    expect(dialog()).not.toBeNull();
    expect(host.count("hide_main_window")).toBe(0);

    cleanup();
    await showPrompt();
    await press("Escape");
    expect(dialog()).toBeNull();
    expect(host.count("hide_main_window")).toBe(1);
  });
});

describe("after an update has installed", () => {
  const INSTALLED = "Tavro er opdateret";

  it("shows the new version once, bringing the window up like the prompt does", async () => {
    host.answer("shell:updater.take_installed_version", "0.2.0");
    render(<MainView startPipelineController={() => ({ stop() {} })} />);
    await settle();
    expect(screen.getByRole("heading", { name: INSTALLED })).toBeTruthy();
    expect(dialog()?.textContent).toContain("Du bruger nu version 0.2.0.");
    expect(host.logLines()).toEqual(["Updater installed version: 0.2.0"]);
    await settle(799);
    expect(host.count("show_main_window")).toBe(0);
    await settle(1);
    expect(host.count("show_main_window")).toBe(1);
    expect(document.activeElement).toBe(dialog());
  });

  it.each([
    { way: "OK", close: () => fireEvent.click(screen.getByRole("button", { name: "OK" })) },
    { way: "Esc", close: () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }) },
  ])("goes away with $way and hides the window", async ({ close }) => {
    host.answer("shell:updater.take_installed_version", "0.2.0");
    render(<UpdatePrompt />);
    await settle(1000);
    close();
    await settle();
    expect(dialog()).toBeNull();
    expect(host.count("hide_main_window")).toBe(1);
  });

  it("says nothing at a start that no update preceded", async () => {
    render(<UpdatePrompt />);
    await settle(2000);
    expect(dialog()).toBeNull();
    expect(host.logLines()).toEqual([]);
    expect(host.count("show_main_window")).toBe(0);
  });
});
