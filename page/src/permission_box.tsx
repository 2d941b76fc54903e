// The eyebrow and title of onboarding step 2, whichever way the desktop grants access.
export function AccessHeading() {
  return (
    <>
      <p class="eyebrow">ÉN TING MERE</p>
      <h1 tabIndex={-1}>
        Giv Tavro <span class="accent">adgang</span>
      </h1>
    </>
  );
}

// The grey box with the mark that onboarding's last steps explain themselves in: a check mark,
// or "!" where something is still missing.
export function PermissionBox({ title, children, icon = "✓" }: { title: string; children: string; icon?: "✓" | "!" }) {
  return (
    <div class="permission-box">
      <span class="permission-icon" aria-hidden="true">
        {icon}
      </span>
      <div>
        <h2>{title}</h2>
        <p>{children}</p>
      </div>
    </div>
  );
}
