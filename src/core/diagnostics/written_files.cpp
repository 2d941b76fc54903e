#include "core/diagnostics/written_files.h"

#include "core/diagnostics/error_report.h"
#include "core/io/file_io.h"

namespace tavro::diagnostics {

tl::expected<void, std::string> narrow_written_files(const platform::Folders& folders) {
  std::string failures;
  const auto note = [&failures](const std::string& what, const std::string& why) {
    failures += (failures.empty() ? "" : "; ") + what + ": " + why;
  };
  for (const auto& folder : {folders.app_data_dir(), folders.app_log_dir()}) {
    if (!folder) continue;  // an unknown folder holds nothing of ours
    if (auto narrowed = io::narrow_files_under(*folder); !narrowed) {
      note(folder->string(), narrowed.error().message());
    }
  }
  if (const auto downloads = folders.downloads_dir()) {
    const auto report = *downloads / kReportFileName;
    if (auto narrowed = io::narrow_file(report); !narrowed) {
      note(report.string(), narrowed.error().message());
    }
  }
  if (!failures.empty()) return tl::unexpected("cannot narrow " + failures);
  return {};
}

}  // namespace tavro::diagnostics
