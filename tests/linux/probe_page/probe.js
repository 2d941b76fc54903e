// Runs the steps that the test writes to the probe's standard input, one at a time, and reports
// each result. The host end is the real shell; only the two "probe:" commands are the probe's.
const channel = window.webkit.messageHandlers.tavro;
let nextId = 1;

async function invoke(cmd, args = {}) {
  const reply = await channel.postMessage({ id: nextId++, cmd, args });
  if (!reply || typeof reply !== "object") throw "no answer for " + cmd;
  if (reply.ok) return reply.value;
  throw reply.error;
}

window.pageState = { loadedAt: Date.now(), counter: 0 };
window.events = [];
window.__tavroEvent = (name, payload) => window.events.push({ name, payload });

const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  await invoke("probe:report", {
    id: "loaded",
    ok: true,
    value: { href: location.href, language: localStorage.getItem("tavro-language") },
  });
  for (;;) {
    const step = await invoke("probe:next");
    if (step === null) {
      await sleep(30);
      continue;
    }
    let report;
    try {
      const value = await new AsyncFunction("invoke", "sleep", step.code)(invoke, sleep);
      report = { id: step.id, ok: true, value: value === undefined ? null : value };
    } catch (error) {
      report = { id: step.id, ok: false, error: String(error) };
    }
    await invoke("probe:report", report);
  }
}

main();
