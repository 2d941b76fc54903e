#include "core/commands/command_table.h"

#include <algorithm>
#include <array>

#include "core/commands/argument_decoder.h"
#include "core/commands/command_entry.h"

namespace tavro::commands {
namespace {

struct Context {
  CommandBodies& bodies;
  AppHandle& app;
  StateRegistry& state;
};

using Entry = CommandEntry<Context>;

// Each body reads its arguments in order, and runs only when none was refused; the first refusal
// is the answer.
constexpr Entry kEntries[] = {
    {"correct_text",
     {"text", "language"},
     Runs::kAsTask,
     [](Context& c, Args& a) -> CommandResult {
       const auto text = a.text("text");
       const auto language = a.text("language");
       if (a.refused()) return a.refusal();
       return c.bodies.correct_text(c.app, text, language);
     }},
    // The keystrokes wait for the user's keys and the copied application, up to a second or two:
    // off the main loop, so that the tray's stop item answers meanwhile.
    {"copy_selected_text",
     {},
     Runs::kAsTask,
     [](Context& c, Args&) { return c.bodies.copy_selected_text(); }},
    {"paste_text", {}, Runs::kAsTask, [](Context& c, Args&) { return c.bodies.paste_text(); }},
    {"set_tray_status",
     {"value", "from?", "to?", "notify?"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       auto status = c.state.tray_status();
       if (!status) return tl::unexpected(missing_state_error("status", a.command()));
       const auto value = a.text("value");
       // After a correction that changed words, "ready" names them (in memory only).
       if (value == "ready" && a.json().contains("from")) {
         const auto from = a.texts("from");
         const auto to = a.texts("to");
         const bool notify = a.boolean("notify");
         if (a.refused()) return a.refusal();
         return c.bodies.show_changed_words(c.app, *status, from, to, notify);
       }
       if (a.refused()) return a.refusal();
       return c.bodies.set_tray_status(*status, value);
     }},
    {"write_diagnostic_log",
     {"message"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto message = a.text("message");
       if (a.refused()) return a.refusal();
       return c.bodies.write_diagnostic_log(c.app, message);
     }},
    {"write_diagnostic_lines",
     {"messages"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto messages = a.texts("messages");
       if (a.refused()) return a.refusal();
       return c.bodies.write_diagnostic_lines(c.app, messages);
     }},
    {"export_diagnostic_report",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.export_diagnostic_report(c.app); }},
    {"report_folder",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.report_folder(c.app); }},
    {"complete_onboarding",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.complete_onboarding(c.app); }},
    {"show_main_window",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.show_main_window(c.app); }},
    {"hide_main_window",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.hide_main_window(c.app); }},
    {"replace_powerpoint_rtf_text",
     {"originalRtf", "originalText", "correctedText"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto rtf = a.text("originalRtf");
       const auto original = a.text("originalText");
       const auto corrected = a.text("correctedText");
       if (a.refused()) return a.refusal();
       return c.bodies.replace_powerpoint_rtf_text(rtf, original, corrected);
     }},
    {"read_clipboard_rtf",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.read_clipboard_rtf(); }},
    {"write_clipboard_rtf",
     {"rtf", "plainText"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto rtf = a.text("rtf");
       const auto plain = a.text("plainText");
       if (a.refused()) return a.refusal();
       return c.bodies.write_clipboard_rtf(rtf, plain);
     }},
    {"write_corrected_rtf",
     {"text", "paragraphBreak"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto text = a.text("text");
       const bool paragraph_break = a.boolean("paragraphBreak");
       if (a.refused()) return a.refusal();
       return c.bodies.write_corrected_rtf(text, paragraph_break);
     }},
    {"replace_word_selection",
     {"text"},
     Runs::kNow,
     [](Context& c, Args& a) -> CommandResult {
       const auto text = a.text("text");
       if (a.refused()) return a.refusal();
       return c.bodies.replace_word_selection(text);
     }},
    {"selection_is_word_list",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.selection_is_word_list(); }},
    {"selection_ends_with_paragraph_break",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.selection_ends_with_paragraph_break(); }},
    {"selection_is_bullet",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.selection_is_bullet(); }},
    {"check_accessibility_access",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.check_accessibility_access(); }},
    {"request_accessibility_access",
     {},
     Runs::kNow,
     [](Context& c, Args&) { return c.bodies.request_accessibility_access(); }},
    // GSettings writes through D-Bus: off the main loop.
    {"add_gnome_shortcut",
     {},
     Runs::kAsTask,
     [](Context& c, Args&) { return c.bodies.add_gnome_shortcut(); }},
    {"desktop_access", {}, Runs::kNow, [](Context& c, Args&) { return c.bodies.desktop_access(); }},
    // The desktop's consent dialog waits for the user.
    {"request_input_access",
     {},
     Runs::kAsTask,
     [](Context& c, Args&) { return c.bodies.request_input_access(); }},
};

constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kEntries)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kEntries[i].name;
  return names;
}();

}  // namespace

CommandTable::CommandTable(CommandBodies& bodies, AppHandle& app, StateRegistry& state,
                           TaskRunner& tasks)
    : bodies_(bodies), app_(app), state_(state), tasks_(tasks) {}

Dispatch CommandTable::dispatch(std::string_view name, const nlohmann::json& args,
                                const Reply& reply) {
  const Entry* entry = find_entry<Context>(kEntries, name);
  if (entry == nullptr) return Dispatch::kDeclined;
  run_entry(*entry, Context{bodies_, app_, state_}, args, std::string(entry->name), reply, tasks_);
  return Dispatch::kTaken;
}

std::span<const std::string_view> CommandTable::names() {
  return kNames;
}

std::vector<DeclaredCommand> CommandTable::declared() {
  std::vector<DeclaredCommand> declared;
  for (const auto& entry : kEntries) declared.push_back({std::string(entry.name), entry.keys});
  return declared;
}

std::string unknown_command_error(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tavro::commands
