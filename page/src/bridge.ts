// The page's one road to the host: named commands in, JSON answers or error texts out.

type HostReply = { ok: true; value: unknown } | { ok: false; error: string };

interface HostChannel {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tavro?: HostChannel } };
  }
}

let nextId = 1;

// Invokes host command <cmd> with <args>; resolves with its answer or rejects with its error text.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const channel = window.webkit?.messageHandlers?.tavro;
  if (!channel) throw "Tavro-værten er ikke tilgængelig";
  const reply = (await channel.postMessage({ id: nextId++, cmd, args })) as HostReply | undefined;
  if (!reply || typeof reply !== "object") throw `no answer from the host for ${cmd}`;
  if (reply.ok) return reply.value as T;
  throw reply.error;
}
