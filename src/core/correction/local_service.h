#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace tavro::correction {

// The program name of the bundled correction service.
inline constexpr char kServiceProgramName[] = "tavro-correction-service";

// Where the bundled service may be for the program at <program>, in the order to try: beside it
// (both are installed in the same folder), then in the build tree when <program> runs from one.
std::vector<std::filesystem::path> bundled_service_programs(const std::filesystem::path& program);

// Starts the first of <programs> that is there and safe to run (the user's or root's, writable by
// nobody else) on <socket>, in a session of its own so that it outlives the request, with its
// messages in <log_file> (0600). Succeeds once the socket accepts connections; fails, naming
// what happened, when none can be started, when it ends before that, or after <patience>.
tl::expected<std::filesystem::path, std::string> start_bundled_service(
    const std::vector<std::filesystem::path>& programs, const std::filesystem::path& socket,
    const std::filesystem::path& log_file, std::chrono::milliseconds patience);

}  // namespace tavro::correction
