#include "core/tray/tray_status.h"

#include <iostream>

namespace tavro::tray {

platform::TrayResult TrayStatus::show(std::string_view value) {
  if (value == "ready" && !in_place_of_ready_.empty()) value = in_place_of_ready_;
  return apply(look_for_status(value), OnFailure::kStop);
}

platform::TrayResult TrayStatus::show_ready_with(std::string_view line) {
  StatusLook look = look_for_status("ready");
  look.text = line;
  return apply(look, OnFailure::kStop);
}

void TrayStatus::cancel() {
  // The item is greyed out between runs; a click that reaches it all the same stops nothing.
  if (!working_) return;
  // A paste that went out cannot be taken back: the run ends as it would have without the stop.
  if (stop_run_ && !stop_run_()) return;
  // Every tray or menu failure is passed over: the page must hear of the stop whatever happens.
  (void)apply(look_for_status("cancelled"), OnFailure::kGoOn);
  app_.events.emit("tavro-cancel-correction", nullptr);
}

void TrayStatus::notify_if_unseen(const StatusLook& look) {
  // A run in between does not end the row: the same error after each retry, or a lasting
  // condition shown in place of "ready" after each run, is told once. Any other outcome ends it.
  if (look.working) return;
  if (look.image != platform::TrayImage::kError) {
    last_notified_.clear();
    return;
  }
  if (!tray_shown_ || look.text == last_notified_ || tray_shown_()) return;
  last_notified_ = std::string(look.text);
  // The status texts are Tavro's own; none carries the user's words.
  app_.notifier.notify({.title = "Tavro", .body = last_notified_},
                       [](const platform::NotifyResult& shown) {
                         if (!shown) std::cerr << shown.error() << '\n';
                       });
}

platform::TrayResult TrayStatus::apply(const StatusLook& look, OnFailure policy) {
  notify_if_unseen(look);
  if (look.working && !working_) ++runs_begun_;
  working_ = look.working;
  platform::TrayResult first_failure;
  // Whether the sequence goes on after <done>.
  const auto step = [&](platform::TrayResult done) {
    if (!done && first_failure) first_failure = std::move(done);
    return first_failure.has_value() || policy == OnFailure::kGoOn;
  };
  platform::Tray* const tray = app_.trays.find_tray(kTrayId);
  // The tooltip says the same as the status line, for whoever points at the icon.
  const auto tooltip = [&] { return tray == nullptr || step(tray->set_tooltip(look.text)); };
  if (look.working) {
    (void)(step(status_item_->set_text(look.text)) && step(cancel_item_->set_enabled(true)) &&
           tooltip() && step(animation_.start()));
    return first_failure;
  }
  animation_.stop();
  if (!step(cancel_item_->set_enabled(false)) || !step(status_item_->set_text(look.text)) ||
      !tooltip()) {
    return first_failure;
  }
  if (tray != nullptr) (void)step(tray->set_icon(look.image));
  return first_failure;
}

}  // namespace tavro::tray
