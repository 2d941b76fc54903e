// The correction shortcut as key caps, the way the screens show it for each platform.
import { Fragment } from "preact";

// Renders <keys> as key caps joined by "+".
export function KeyCaps({ keys }: { keys: string[] }) {
  return (
    <>
      {keys.map((key, index) => (
        <Fragment key={key}>
          {index > 0 && <span class="key-plus">+</span>}
          <kbd>{key}</kbd>
        </Fragment>
      ))}
    </>
  );
}

// The decorative arrow that ends a primary button; screen readers skip it.
export function Arrow() {
  return (
    <span class="button-arrow" aria-hidden="true">
      →
    </span>
  );
}
