// A dialog laid over the whole view that keeps the keyboard inside it: focus moves into it when
// it appears, Tab and Shift+Tab go round its own buttons, and Esc gives its way out.
import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";

export interface ModalDialogProps {
  labelledBy: string;
  // What Esc does; without it Esc does nothing (while nothing may be left).
  onEscape?: () => void;
  children: ComponentChildren;
}

const FOCUSABLE = "button:not(:disabled), [href], input:not(:disabled), [tabindex]:not([tabindex='-1'])";

// Renders <children> in the dialog box over a dimmed view.
export function ModalDialog({ labelledBy, onEscape, children }: ModalDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    dialog.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      const box = dialog.current;
      if (!box) return;
      if (event.key === "Escape") {
        event.preventDefault();
        escape.current?.();
      } else if (event.key === "Tab") {
        event.preventDefault();
        moveFocus(box, event.shiftKey ? -1 : 1);
      }
    };
    // Focus that lands outside (a click on the dimmed view, a script) is taken back.
    const onFocusIn = (event: FocusEvent) => {
      const box = dialog.current;
      if (box && event.target instanceof Node && !box.contains(event.target)) box.focus();
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn);
    };
  }, []);

  return (
    <div class="update-overlay">
      <div ref={dialog} class="update-dialog" role="dialog" aria-modal="true" aria-labelledby={labelledBy} tabIndex={-1}>
        {children}
      </div>
    </div>
  );
}

// Moves the focus <step> places round the dialog's focusable elements.
function moveFocus(box: HTMLElement, step: 1 | -1) {
  const items = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (items.length === 0) {
    box.focus();
    return;
  }
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = at === -1 ? (step === 1 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
  items[next].focus();
}
