#pragma once

#include <string>

namespace tavro::correction {

// "<code> <reason phrase>" for a registered HTTP status ("500 Internal Server Error"), otherwise
// "<code> <unknown status code>".
std::string status_text(long code);

}  // namespace tavro::correction
