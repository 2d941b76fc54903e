// The text of a failure: host and shell calls reject with their error text, anything else is
// described by its message.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
