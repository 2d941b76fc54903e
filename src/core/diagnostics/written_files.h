#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/ports/folders.h"

namespace tavro::diagnostics {

// Narrows every file that Tavro writes to the user alone, also those an older version left wider:
// everything under the data folder and the log folder, and the report exported into Downloads.
// Each folder is tried; the error names every one that could not be narrowed, and why.
tl::expected<void, std::string> narrow_written_files(const platform::Folders& folders);

}  // namespace tavro::diagnostics
