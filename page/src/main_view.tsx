// The page's one view. The screens fill it in; until then it shows the product name.
export function MainView() {
  return (
    <main class="onboarding">
      <div class="onboarding-card">
        <h1>Tavro</h1>
      </div>
    </main>
  );
}
