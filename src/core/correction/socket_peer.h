#pragma once

#include <sys/types.h>

#include <string>

#include <tl/expected.hpp>

namespace tavro::correction {

// The user id of the process at the other end of the connected Unix socket <fd>, as the kernel
// recorded it when the connection was made (SO_PEERCRED); it cannot be forged by the peer.
tl::expected<uid_t, std::string> socket_peer_user(int fd);

}  // namespace tavro::correction
