/*
 * Builds the page's answers about what the desktop lets Tavro do: a JSON object of the report's
 * fields with a list of plain Danish lines for each ability it lacks, and the Danish text of a
 * refused consent request. The overload that takes the access seam reads its report, fills in the
 * GNOME shortcut state where it can, and hands the report to the overload that formats it, which
 * in turn calls missing_lines.
 */
#include "core/commands/desktop_access_commands.h"

namespace tavro::commands {

std::vector<std::string> missing_lines(const platform::DesktopAccessReport& report) {
  std::vector<std::string> lines;
  // The lines come in a fixed order: keys, then clipboard, then the shortcut line, which is added
  // only when neither earlier line was. For example, keys "none" on a "wayland" session with a
  // "command-only" shortcut gives the keys line alone.
  if (report.keys == "none") {
    lines.emplace_back("Dit skrivebord lader ikke Tavro trykke Ctrl+C og Ctrl+V for dig.");
  }
  if (report.clipboard == "none") {
    lines.emplace_back(
        "Dit skrivebord lader ikke Tavro hente og lægge tekst i udklipsholderen, mens du "
        "skriver i et andet program.");
  }
  // Where Tavro cannot work, a shortcut of the user's own cannot help either.
  if (lines.empty() && report.session == "wayland" && report.shortcut == "command-only") {
    lines.emplace_back(
        "Dit skrivebord kan ikke selv give Tavro tasterne Ctrl+Shift+R. Du skal lave genvejen "
        "i skrivebordets indstillinger.");
  }
  return lines;
}

nlohmann::json desktop_access_answer(const platform::DesktopAccessReport& report) {
  // These keys are what the page reads; "missing" is an array, empty when the desktop lacks
  // nothing.
  return {
      {"session", report.session},
      {"desktop", report.desktop},
      {"desktop_version", report.desktop_version},
      {"shortcut", report.shortcut},
      {"keys", report.keys},
      {"clipboard", report.clipboard},
      {"consent", report.consent},
      {"consent_prompt", report.consent_prompt},
      {"missing", missing_lines(report)},
      {"gnome_shortcut", report.gnome_shortcut},
      {"tray", report.tray},
  };
}

std::string input_access_error(platform::InputAccessFailure failure) {
  switch (failure) {
    case platform::InputAccessFailure::kUnavailable:
      return "Dit skrivebord kan ikke give Tavro lov til at trykke på tasterne.";
    case platform::InputAccessFailure::kNoAnswer:
      return "Skrivebordet svarede ikke, da Tavro spurgte om lov. Prøv igen om lidt.";
    case platform::InputAccessFailure::kFailed:
      break;
  }
  // Reached for kFailed, and for any value outside the three enumerators.
  return "Skrivebordet kunne ikke give Tavro lov lige nu. Prøv igen, eller log ud og ind igen.";
}

nlohmann::json desktop_access_answer(platform::DesktopAccess& access,
                                     platform::DesktopShortcut* gnome_shortcut) {
  auto report = access.report();
  // Off GNOME, or with no shortcut seam, gnome_shortcut keeps whatever access.report() put there.
  if (gnome_shortcut && report.desktop == "gnome") {
    report.gnome_shortcut = platform::desktop_shortcut_state_name(gnome_shortcut->state());
  }
  return desktop_access_answer(report);
}

CommandResult request_input_access(platform::DesktopAccess& access) {
  auto consent = access.request_input_access();
  // A refusal becomes Danish text; a granted consent is wrapped under "consent".
  if (!consent) return tl::unexpected(input_access_error(consent.error()));
  return nlohmann::json{{"consent", *consent}};
}

}  // namespace tavro::commands
