import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "../src/bridge";

function installHost(answer: (message: any) => unknown) {
  const sent: any[] = [];
  window.webkit = {
    messageHandlers: {
      tavro: {
        postMessage: async (message: unknown) => {
          sent.push(message);
          return answer(message);
        },
      },
    },
  };
  return sent;
}

describe("invoke", () => {
  afterEach(() => {
    delete window.webkit;
  });

  it("sends the command with its arguments and resolves with the answer", async () => {
    const sent = installHost(() => ({ ok: true, value: "rettet" }));
    await expect(invoke("correct_text", { text: "ret", language: "da" })).resolves.toBe("rettet");
    expect(sent[0]).toMatchObject({ cmd: "correct_text", args: { text: "ret", language: "da" } });
  });

  it("rejects with the host's error text alone", async () => {
    installHost(() => ({ ok: false, error: "Backend returnerede fejl: 500 Internal Server Error" }));
    await expect(invoke("correct_text")).rejects.toBe("Backend returnerede fejl: 500 Internal Server Error");
  });

  it("rejects when the host answers nothing or is missing", async () => {
    installHost(() => undefined);
    await expect(invoke("paste_text")).rejects.toMatch(/no answer/);
    delete window.webkit;
    await expect(invoke("paste_text")).rejects.toBeTypeOf("string");
  });
});
