#include "core/diagnostics/error_report.h"

#include "core/diagnostics/diagnostic_log.h"
#include "core/io/file_io.h"
#include "core/text/utf8.h"

namespace tavro::diagnostics {
namespace {

constexpr std::string_view kRule = "==============================\n";
constexpr std::string_view kNoLog = "Ingen Tavro-log blev fundet.";
constexpr std::string_view kUnreadableLog = "Kunne ikke læse Tavro-loggen.";

// A missing log is reported as such; a log that is there but cannot be read whole as UTF-8 is
// reported as unreadable.
std::string log_section(const std::filesystem::path& log_path) {
  auto content = io::read_file(log_path);
  if (!content) {
    const bool missing = content.error() == std::errc::no_such_file_or_directory ||
                         content.error() == std::errc::not_a_directory;
    return std::string(missing ? kNoLog : kUnreadableLog);
  }
  if (!text::is_valid_utf8(*content)) return std::string(kUnreadableLog);
  return std::move(*content);
}

}  // namespace

std::string diagnostic_report_text(const config::ProductIdentity& identity,
                                   std::string_view log_section) {
  std::string text;
  text.reserve(256 + log_section.size());
  text.append("TAVRO FEJLRAPPORT\n").append(kRule);
  text.append("Tavro-version: ").append(identity.version).push_back('\n');
  text.append("Operativsystem: ").append(identity.target_os).push_back('\n');
  text.append("Arkitektur: ").append(identity.target_arch).push_back('\n');
  text.append(kRule).append("\n").append("DIAGNOSTIC LOG\n").append(kRule);
  text.append(log_section);
  return text;
}

tl::expected<std::string, std::string> export_diagnostic_report(
    const platform::Folders& folders, const config::ProductIdentity& identity) {
  auto log_path = diagnostic_log_path(folders);
  if (!log_path) return tl::unexpected(log_path.error());
  const std::string report = diagnostic_report_text(identity, log_section(*log_path));

  auto downloads = folders.downloads_dir();
  if (!downloads) return tl::unexpected(downloads.error());
  const auto report_path = *downloads / kReportFileName;
  auto written = io::write_file(report_path, report, io::WriteMode::kReplace);
  if (!written) return tl::unexpected(written.error().message());
  return text::with_replacement_characters(report_path.string());
}

}  // namespace tavro::diagnostics
