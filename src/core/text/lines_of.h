#pragma once
// The one line splitter for text files that the host and the correction service read: the
// updater's signature files and the service's data files.
#include <string_view>
#include <vector>

namespace tavro::text {

// The lines of <text> without their line ends (LF or CRLF), as views into <text>; a last line
// without a line end counts, and an empty text has no lines.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace tavro::text
