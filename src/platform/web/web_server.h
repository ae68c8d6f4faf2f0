#pragma once

// The network end of a WebService: HTTP through libmicrohttpd, in threads of its own.
// One thread (epoll) serves every connection; a second one sleeps in inotify on the
// watched folder while a stream is open and wakes the streams when the folder changes.
// Nothing here waits for a client: a slow or stalled client only holds its own
// connection, which is closed when it has been idle for the timeout.

#include <memory>
#include <optional>
#include <string>

#include "platform/web_service.h"

namespace vivo {

struct ListenAddress {
  std::string host = "127.0.0.1";  // an IPv4 address, or an IPv6 one without brackets
  int port = 8232;                 // 0: any free port (the tests)
};

// "ADDR:PORT" ("0.0.0.0:8232", "[::1]:8232") as a listening address; nothing, with
// `error` set, for anything else.
std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string& error);

struct WebLimits {
  // Connections served at once. Up to `overflow` more are taken in and answered 503 (or
  // closed when they ask nothing for `overflowSeconds`); beyond those, new connections
  // wait in the listening queue.
  unsigned connections = 64;
  unsigned overflow = 192;
  unsigned overflowSeconds = 1;
  // A connection idle this long (nothing received or sent) is closed.
  unsigned idleSeconds = 20;
  // The memory of one connection, request line and headers included: a longer request is
  // refused (431) without being read further.
  std::size_t connectionMemory = 16 * 1024;
  // While a stream is open and waits, it is sent a keep-alive this often, which also finds
  // out when its client has gone.
  int keepAliveMs = 15000;
};

class WebServer {
 public:
  // Starts serving at once; throws std::runtime_error when it cannot listen there.
  // `service` must outlive the server. `watchedFolder` is the folder whose changes wake
  // the waiting streams.
  WebServer(WebService& service, const ListenAddress& address, const std::string& watchedFolder,
            const WebLimits& limits = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;
  // The port it listens on (the one chosen when the address gave 0).
  int port() const;
  // The address to open in a browser: "http://127.0.0.1:8232/".
  std::string url() const;
  // Ends every stream and stops serving; the destructor does it too.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vivo
