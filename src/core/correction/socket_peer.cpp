#include "core/correction/socket_peer.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tavro::correction {

tl::expected<uid_t, std::string> socket_peer_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return tl::unexpected(std::string("cannot tell who serves the socket: ") +
                          std::strerror(errno));
  }
  return peer.uid;
}

}  // namespace tavro::correction
