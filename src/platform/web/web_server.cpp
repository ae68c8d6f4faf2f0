#include "platform/web/web_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vivo {

namespace {

// One open event stream and the connection it goes out on.
struct Stream {
  WebServer::Impl* server = nullptr;
  std::unique_ptr<WebStream> source;
  MHD_Connection* connection = nullptr;
  Bytes pending;
  std::size_t sent = 0;
  bool ended = false;
  // Changed under the server's lock only.
  bool suspended = false;
  bool keepAliveDue = false;
};

// The request target as sent: the gallery decodes it itself, so that an encoded NUL or
// slash reaches it as it was written and not as the end of the text.
size_t keepEscapes(void*, MHD_Connection*, char* s) {
  return std::strlen(s);
}

}  // namespace

struct WebServer::Impl {
  WebService& service;
  WebLimits limits;
  std::string folder;
  std::string host;
  MHD_Daemon* daemon = nullptr;
  int port = 0;

  std::mutex lock;
  std::set<Stream*> streams;
  std::uint64_t generation = 0;
  bool stopping = false;
  unsigned admitted = 0;

  int wake = -1;     // eventfd: a stream opened or closed, or the server stops
  int changes = -1;  // inotify on the folder, watched while a stream is open
  int watch = -1;
  std::thread watcher;

  Impl(WebService& s, const WebLimits& l, std::string f)
      : service(s), limits(l), folder(std::move(f)) {}

  void poke() {
    std::uint64_t one = 1;
    ssize_t ignored = ::write(wake, &one, sizeof one);
    (void)ignored;
  }

  // Wakes every waiting stream; `keepAlive` has each send a keep-alive if it has nothing.
  // The library is called outside the lock: it may be inside closeStream() meanwhile,
  // holding a lock of its own. A connection marked resumed here stays suspended, and so
  // alive, until it is resumed below.
  void wakeStreams(bool keepAlive, bool stop = false) {
    std::vector<MHD_Connection*> waiting;
    {
      std::lock_guard<std::mutex> guard(lock);
      ++generation;
      if (stop) stopping = true;
      for (Stream* s : streams) {
        if (keepAlive) s->keepAliveDue = true;
        if (s->suspended) {
          s->suspended = false;
          waiting.push_back(s->connection);
        }
      }
    }
    for (MHD_Connection* c : waiting) MHD_resume_connection(c);
  }

  void watchLoop();
  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method);
  static ssize_t readStream(void* cls, std::uint64_t, char* buf, std::size_t max);
  static void closeStream(void* cls);
};

void WebServer::Impl::watchLoop() {
  for (;;) {
    bool open;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) return;
      open = !streams.empty();
    }
    // The folder is watched only while a stream may wait for it: an idle server has no
    // reason to wake at all.
    if (open && watch < 0) {
      watch = inotify_add_watch(changes, folder.c_str(),
                                IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
      // A line written after a stream last looked and before the watch was in place made
      // no event: the streams look once more now, or it would wait for the keep-alive.
      wakeStreams(false);
    }
    if (!open && watch >= 0) {
      inotify_rm_watch(changes, watch);
      watch = -1;
    }
    pollfd fds[2] = {{wake, POLLIN, 0}, {changes, POLLIN, 0}};
    int ready = ::poll(fds, 2, open ? limits.keepAliveMs : -1);
    if (ready < 0 && errno != EINTR) return;
    if (ready == 0) wakeStreams(true);
    char drain[4096];
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      ssize_t ignored = ::read(wake, drain, sizeof(std::uint64_t));
      (void)ignored;
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      while (::read(changes, drain, sizeof drain) > 0) {
      }
      wakeStreams(false);
    }
  }
}

ssize_t WebServer::Impl::readStream(void* cls, std::uint64_t, char* buf, std::size_t max) {
  Stream& s = *static_cast<Stream*>(cls);
  Impl& server = *s.server;
  for (;;) {
    if (s.sent < s.pending.size()) {
      std::size_t n = std::min(max, s.pending.size() - s.sent);
      std::memcpy(buf, s.pending.data() + s.sent, n);
      s.sent += n;
      if (s.sent == s.pending.size()) {
        s.pending.clear();
        s.sent = 0;
      }
      return static_cast<ssize_t>(n);
    }
    if (s.ended) return MHD_CONTENT_READER_END_OF_STREAM;
    std::uint64_t seen;
    bool keepAlive;
    {
      std::lock_guard<std::mutex> guard(server.lock);
      if (server.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
      seen = server.generation;
      keepAlive = s.keepAliveDue;
      s.keepAliveDue = false;
    }
    WebStream::Status status = WebStream::Status::Ended;
    try {
      status = s.source->next(max, s.pending);
    } catch (const std::exception&) {
      // A file that fails to read ends its stream, never the server.
    }
    if (status == WebStream::Status::Ended) s.ended = true;
    if (status != WebStream::Status::Waiting) continue;
    if (keepAlive) {
      s.pending += s.source->keepAlive();
      continue;
    }
    std::lock_guard<std::mutex> guard(server.lock);
    // A change that came while the stream was being read is looked at at once.
    if (server.generation != seen || server.stopping) continue;
    s.suspended = true;
    MHD_suspend_connection(s.connection);
    return 0;
  }
}

void WebServer::Impl::closeStream(void* cls) {
  auto* s = static_cast<Stream*>(cls);
  Impl& server = *s->server;
  {
    std::lock_guard<std::mutex> guard(server.lock);
    server.streams.erase(s);
  }
  delete s;
  server.poke();
}

namespace {

MHD_Response* makeResponse(WebServer::Impl& server, MHD_Connection* connection,
                           WebResponse& answer) {
  if (!answer.stream)
    return MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                           MHD_RESPMEM_MUST_COPY);
  auto* s = new Stream;
  s->server = &server;
  s->source = std::move(answer.stream);
  s->connection = connection;
  MHD_Response* response = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, 32 * 1024, &WebServer::Impl::readStream, s, &WebServer::Impl::closeStream);
  if (!response) {
    delete s;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(server.lock);
    server.streams.insert(s);
  }
  server.poke();
  return response;
}

bool admittedConnection(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info && info->socket_context != nullptr;
}

}  // namespace

MHD_Result WebServer::Impl::answer(MHD_Connection* connection, const char* url,
                                   const char* method) {
  WebResponse reply;
  if (!admittedConnection(connection)) {
    reply.status = 503;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "The gallery is serving as many connections as it takes.\n";
    reply.headers.emplace_back("Connection", "close");
    reply.headers.emplace_back("Retry-After", "5");
  } else {
    WebRequest request;
    request.method = method;
    request.path = url;
    const char* tag = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-None-Match");
    if (tag) request.ifNoneMatch = tag;
    try {
      reply = service.respond(request);
    } catch (const std::exception&) {
      // Nothing a request brings may end the server (memory running out, say).
      reply = WebResponse{};
      reply.status = 500;
      reply.contentType = "text/plain; charset=utf-8";
      reply.body = "The gallery could not answer this request.\n";
    }
  }
  MHD_Response* response = makeResponse(*this, connection, reply);
  if (!response) return MHD_NO;
  if (!reply.contentType.empty())
    MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
  for (const auto& [key, value] : reply.headers)
    MHD_add_response_header(response, key.c_str(), value.c_str());
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

namespace {

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, std::size_t* uploadSize, void** request) {
  // The first call comes with the headers. Anything but GET and HEAD is answered at once
  // (and the connection closed, its body never read); for those two the answer waits for
  // the end of the request, so that the connection can be kept for the next one.
  const bool reading = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
  if (!*request && reading) {
    *request = cls;
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;
    return MHD_YES;
  }
  return static_cast<WebServer::Impl*>(cls)->answer(connection, url, method);
}

void onConnection(void* cls, MHD_Connection*, void** context, MHD_ConnectionNotificationCode code) {
  auto& server = *static_cast<WebServer::Impl*>(cls);
  std::lock_guard<std::mutex> guard(server.lock);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    bool room = server.admitted < server.limits.connections;
    if (room) ++server.admitted;
    *context = room ? &server : nullptr;
  } else if (*context) {
    --server.admitted;
  }
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string& error) {
  ListenAddress address;
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    auto close = text.find("]:");
    if (close == std::string::npos) {
      error = "an IPv6 address is written [ADDR]:PORT";
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) {
      error = "an address is written ADDR:PORT, such as 127.0.0.1:8232";
      return std::nullopt;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  in_addr v4{};
  in6_addr v6{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) != 1 &&
      ::inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
    error = "'" + host + "' is not an IP address";
    return std::nullopt;
  }
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
    error = "'" + port + "' is not a port number";
    return std::nullopt;
  }
  address.host = host;
  address.port = std::stoi(port);
  return address;
}

WebServer::WebServer(WebService& service, const ListenAddress& address,
                     const std::string& watchedFolder, const WebLimits& limits)
    : impl_(std::make_unique<Impl>(service, limits, watchedFolder)) {
  Impl& s = *impl_;
  s.host = address.host;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  sockaddr* where = nullptr;
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (::inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(address.port));
    where = reinterpret_cast<sockaddr*>(&v4);
  } else if (::inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(address.port));
    where = reinterpret_cast<sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    throw std::runtime_error("'" + address.host + "' is not an IP address");
  }
  s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.changes = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (s.wake < 0 || s.changes < 0) throw std::runtime_error(std::strerror(errno));
  // The server's threads take no signal: the program's own threads handle those.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  s.daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &onRequest, &s, MHD_OPTION_SOCK_ADDR, where,
      MHD_OPTION_CONNECTION_LIMIT, limits.connections + limits.overflow,
      MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits.connectionMemory, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &s,
      MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr, MHD_OPTION_END);
  if (s.daemon) s.watcher = std::thread([&s] { s.watchLoop(); });
  int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!s.daemon) {
    ::close(s.wake);
    ::close(s.changes);
    throw std::runtime_error("cannot listen on " + address.host + ":" +
                             std::to_string(address.port) + ": " + std::strerror(error));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_BIND_PORT);
  s.port = info ? info->port : address.port;
}

WebServer::~WebServer() {
  stop();
}

int WebServer::port() const {
  return impl_->port;
}

std::string WebServer::url() const {
  const std::string& host = impl_->host;
  return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(impl_->port) + "/";
}

void WebServer::stop() {
  Impl& s = *impl_;
  if (!s.daemon) return;
  // Every stream is resumed to end: the library must not be stopped with one suspended.
  s.wakeStreams(false, true);
  s.poke();
  if (s.watcher.joinable()) s.watcher.join();
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  ::close(s.wake);
  ::close(s.changes);
}

}  // namespace vivo
