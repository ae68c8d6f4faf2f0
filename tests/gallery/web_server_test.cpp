// The gallery's HTTP end with real sockets: hostile clients, the bounds, and lines reaching
// a live view as they reach the file.

#include "platform/web/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "commands/serve_command.h"
#include "gallery/gallery_fixture.h"

namespace vivo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempDir;

int connectTo(int port, bool wait = true) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r != 0 && !(errno == EINPROGRESS && !wait)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// What arrives on `fd` until `until` is in it, the peer closes, or `ms` pass.
std::string receive(int fd, int ms, const std::string& until = {}) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (!until.empty() && got.find(until) != std::string::npos) break;
  }
  return got;
}

// A request written out whole, NUL bytes included.
template <std::size_t N>
std::string rawRequest(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string request(const std::string& path, const std::string& extra = {}) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

// The status of one whole exchange on a fresh connection, or 0 without an answer.
int statusOf(int port, const std::string& raw, int ms = 3000) {
  int fd = connectTo(port);
  if (fd < 0) return 0;
  sendAll(fd, raw);
  std::string reply = receive(fd, ms, "\r\n\r\n");
  ::close(fd);
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

class WebServerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<RunningGallery> gallery;
  void start(WebLimits limits = {}) {
    limits.idleSeconds = 2;
    limits.keepAliveMs = 1000;
    gallery = std::make_unique<RunningGallery>(dir.path, ListenAddress{"127.0.0.1", 0}, limits);
  }
  int port() const { return gallery->port(); }
};

TEST_F(WebServerTest, HostileClientsAreRefusedAndTheServerGoesOnServing) {
  dir.put("WX01.PCC", testing::pictureBytes(5));
  dir.put("secret.txt", "not for the gallery");
  start();
  struct Case {
    const char* what;
    std::string raw;
    int status;
  };
  const std::vector<Case> cases = {
      {"a page", request("/"), 200},
      {"traversal", request("/chart/../../etc/passwd"), 404},
      {"encoded traversal", request("/png/..%2F..%2Fetc%2Fpasswd"), 404},
      {"an encoded NUL", request("/png/WX01.PCC%00.txt"), 404},
      // libmicrohttpd ends the target at a raw NUL, so a name cannot be made to look like a
      // picture's by a NUL and ".PCC" behind it.
      {"a raw NUL", rawRequest("GET /png/secret.txt\0.PCC HTTP/1.1\r\nHost: x\r\n\r\n"), 404},
      {"an upload",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 405},
      {"a huge header", request("/", "X-Big: " + std::string(64 * 1024, 'a') + "\r\n"), 431},
      {"a huge request line", request("/" + std::string(64 * 1024, 'a')), 414},
      {"many headers",
       request("/",
               [] {
                 std::string h;
                 for (int i = 0; i < 3000; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
                 return h;
               }()),
       431},
      {"garbage", rawRequest("\x16\x03\x01\x02\x00 not http at all\r\n\r\n"), 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusOf(port(), c.raw), c.status) << c.what;
    EXPECT_EQ(statusOf(port(), request("/png/WX01.PCC")), 200) << "after " << c.what;
  }
}

TEST_F(WebServerTest, AThousandConnectionsAtOnceAreBoundedAndTheServerRecovers) {
  dir.put("WX01.PCC", testing::pictureBytes(5));
  start();
  std::vector<int> crowd;
  for (int i = 0; i < 1000; ++i) {
    int fd = connectTo(port(), false);
    if (fd >= 0) crowd.push_back(fd);
  }
  ASSERT_GT(crowd.size(), 100u);
  ::usleep(300 * 1000);
  // The first connections ask for a page and keep their connections: at most 64 are
  // served at once, the next are told 503.
  const std::string keepOpen = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (std::size_t i = 0; i < 100 && i < crowd.size(); ++i) sendAll(crowd[i], keepOpen);
  int served = 0;
  int refused = 0;
  for (std::size_t i = 0; i < 100 && i < crowd.size(); ++i) {
    std::string reply = receive(crowd[i], 200, "\r\n\r\n");
    if (reply.rfind("HTTP/1.1 200", 0) == 0) ++served;
    if (reply.rfind("HTTP/1.1 503", 0) == 0) ++refused;
  }
  EXPECT_LE(served, 64);
  EXPECT_GT(refused, 0);
  // The crowd is closed as it idles (the served ones after the idle timeout, the others
  // within a second), and then a new client is served again.
  auto start = Clock::now();
  int status = 0;
  while (status != 200 && Clock::now() - start < std::chrono::seconds(10)) {
    status = statusOf(port(), request("/"), 1000);
    EXPECT_TRUE(status == 200 || status == 503 || status == 0) << status;
    if (status != 200) ::usleep(200 * 1000);
  }
  EXPECT_EQ(status, 200);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  for (int fd : crowd) ::close(fd);
  EXPECT_EQ(statusOf(port(), request("/thumb/WX01.PCC")), 200);
}

TEST_F(WebServerTest, AClientThatReadsNothingHoldsOnlyItsOwnConnection) {
  testing::WrittenPicture writer(dir, "LIVE.PCC", 1);
  start();
  // A live view never read while many lines arrive, and a page never read.
  int stalled = connectTo(port());
  int rcv = 1024;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  sendAll(stalled, request("/live/LIVE.PCC"));
  int silent = connectTo(port());
  sendAll(silent, "GET / HTTP/1.1\r\nHost:");
  for (int i = 1; i < 400; ++i) writer.addLine(i);
  // Answered at once, not after the stalled ones time out (2 s here).
  for (int i = 0; i < 20; ++i) {
    auto start = Clock::now();
    ASSERT_EQ(statusOf(port(), request("/")), 200);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  }
  // Once idle past the timeout both are closed.
  ::usleep(3500 * 1000);
  EXPECT_EQ(receive(silent, 200), "");
  pollfd p{silent, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  ::close(stalled);
  ::close(silent);
}

TEST_F(WebServerTest, ALineReachesALiveViewAtOnceAndTheEndIsSent) {
  testing::WrittenPicture writer(dir, "LIVE.PCC", 3);
  start();
  int fd = connectTo(port());
  sendAll(fd, request("/live/LIVE.PCC"));
  std::string first = receive(fd, 2000, "\"count\":3");
  ASSERT_NE(first.find("text/event-stream"), std::string::npos);
  ASSERT_NE(first.find("\"from\":0,\"count\":3"), std::string::npos);
  // Each line comes as soon as it is written: the folder's change wakes the view (with
  // nothing written it would wait for the 1 s keep-alive). bench/gallery_measure.py
  // measures how soon.
  for (int i = 3; i < 13; ++i) {
    auto start = Clock::now();
    writer.addLine(i);
    std::string next = receive(fd, 2000, "\"from\":" + std::to_string(i) + ",");
    EXPECT_NE(next.find("\"from\":" + std::to_string(i) + ","), std::string::npos);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  }
  writer.close();
  EXPECT_NE(receive(fd, 2000, "event: end").find("\"lines\":13"), std::string::npos);
  ::close(fd);
}

TEST_F(WebServerTest, AConnectionIsKeptForTheNextRequestButAnUploadClosesIt) {
  dir.put("WX01.PCC", testing::pictureBytes(5));
  start();
  int fd = connectTo(port());
  const std::string keep = "GET /thumb/WX01.PCC HTTP/1.1\r\nHost: x\r\n\r\n";
  sendAll(fd, keep);
  std::string first = receive(fd, 2000, "IEND");
  EXPECT_EQ(first.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(first.find("Connection: close"), std::string::npos);
  sendAll(fd, keep);
  EXPECT_EQ(receive(fd, 2000, "IEND").rfind("HTTP/1.1 200", 0), 0u);
  ::close(fd);
  fd = connectTo(port());
  sendAll(fd, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nsome");
  std::string refused = receive(fd, 3000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 405", 0), 0u) << refused;
  ::close(fd);
}

TEST_F(WebServerTest, APortInUseIsRefusedNotShared) {
  start();
  EXPECT_THROW(RunningGallery(dir.path, ListenAddress{"127.0.0.1", port()}), std::runtime_error);
  EXPECT_EQ(statusOf(port(), request("/")), 200);
}

TEST(ListenAddress, IsReadFromTheCommandLine) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    int port;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:8232", true, "127.0.0.1", 8232},
      {"0.0.0.0:80", true, "0.0.0.0", 80},
      {"[::1]:8232", true, "::1", 8232},
      {"localhost:8232", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:8x", false, "", 0},
      {"1.2.3:8232", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<ListenAddress> a = parseListenAddress(c.text, error);
    EXPECT_EQ(a.has_value(), c.ok) << c.text;
    if (a && c.ok) {
      EXPECT_EQ(a->host, c.host);
      EXPECT_EQ(a->port, c.port);
    }
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace vivo
