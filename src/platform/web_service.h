#pragma once

// A service answered over HTTP: a function from a request to a response, which the
// network adapter (platform/web) calls and which knows nothing of sockets. The adapter
// parses the requests, bounds the connections and sends what the service answers.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vivo {

struct WebRequest {
  std::string method;       // "GET", "HEAD", or whatever the client sent
  std::string path;         // the path of the request target as sent: still %-encoded,
                            // without the query
  std::string ifNoneMatch;  // the If-None-Match header, or empty
};

// The body of an answer that goes on as long as the service has more to say: a live
// event stream.
class WebStream {
 public:
  virtual ~WebStream() = default;
  enum class Status {
    Data,     // bytes were appended to `out`
    Waiting,  // nothing now: ask again when the folder changes (or after a pause)
    Ended,    // the stream is over; nothing was appended
  };
  // Appends up to about `most` further bytes to `out`. Never blocks.
  virtual Status next(std::size_t most, Bytes& out) = 0;
  // A few bytes that keep a waiting stream's connection known to be open.
  virtual Bytes keepAlive() = 0;
};

struct WebResponse {
  int status = 200;
  std::string contentType;
  Bytes body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this stream instead of `body`.
  std::unique_ptr<WebStream> stream;
};

class WebService {
 public:
  virtual ~WebService() = default;
  // Answers one request. Called from the adapter's thread only, one request at a time.
  virtual WebResponse respond(const WebRequest& request) = 0;
};

}  // namespace vivo
