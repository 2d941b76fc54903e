#pragma once
// A small HTTP CONNECT proxy on 127.0.0.1 for tests: it answers each CONNECT with
// "200 Connection established", relays the bytes both ways, and records the targets asked for.

#include <memory>
#include <string>
#include <vector>

namespace tavro::test_support {

class LoopbackConnectProxy {
 public:
  // Starts listening on an ephemeral port of 127.0.0.1.
  LoopbackConnectProxy();
  // Stops and closes every tunnel.
  ~LoopbackConnectProxy();
  LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
  LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

  // "http://127.0.0.1:<port>", as the proxy variables name it.
  std::string url() const;
  // The "host:port" of every CONNECT received so far.
  std::vector<std::string> targets() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavro::test_support
