#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/config/app_config.h"
#include "core/ports/folders.h"

namespace tavro::diagnostics {

// The report's full text: the identity block, then <log_section> verbatim with nothing after it.
std::string diagnostic_report_text(const config::ProductIdentity& identity,
                                   std::string_view log_section);

// The exported report's name in the Downloads folder.
inline constexpr char kReportFileName[] = "Tavro-fejlrapport.txt";

// Writes "Tavro-fejlrapport.txt" into the existing Downloads folder, replacing an earlier report,
// and answers its full path; the diagnostic log is only read. Answers the error text when the
// log folder or Downloads cannot be resolved or the report cannot be written.
tl::expected<std::string, std::string> export_diagnostic_report(
    const platform::Folders& folders, const config::ProductIdentity& identity);

}  // namespace tavro::diagnostics
