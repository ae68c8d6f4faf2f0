// The web gallery's speed: the gallery page of a folder of 1,000 pictures over HTTP, time
// to the last byte (warm: the summaries known), and the thumbnail of a 700-line chart.
// The memory, idle CPU and line-to-browser latency of a serving process are measured by
// bench/gallery_measure.py.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands/serve_command.h"
#include "gallery/gallery_fixture.h"
#include "gallery/growing_picture.h"
#include "gallery/thumbnail.h"
#include "platform/posix/posix_picture_folder.h"
#include "sim/pictures.h"

namespace vivo {
namespace {

std::size_t fetch(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  (void)sent;
  std::size_t total = 0;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) total += static_cast<std::size_t>(n);
  ::close(fd);
  return total;
}

void BM_GalleryPageOf1000Pictures(benchmark::State& state) {
  testing::TempDir dir;
  for (int i = 0; i < 1000; ++i) {
    std::string name = "WX" + std::to_string(1000 + i) + ".PCC";
    dir.put(name, testing::pictureBytes(20, i));
    testing::setTime(dir, name, 1700000000L + i * 60);
  }
  RunningGallery gallery(dir.path, ListenAddress{"127.0.0.1", 0});
  std::size_t bytes = fetch(gallery.port(), "/");
  for (auto _ : state) benchmark::DoNotOptimize(bytes = fetch(gallery.port(), "/"));
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GalleryPageOf1000Pictures)->Unit(benchmark::kMillisecond);

// The simulator's weather chart, 700 lines of 640 dots: what a fax picture looks like.
Bytes chartFile() {
  Settings s = testing::epsonSettings();
  sim::Bitmap chart = sim::weatherChart(640, 700 * 8, 1);
  Bytes file = encodeSettingsBlock(s);
  for (int line = 0; line < 700; ++line) {
    Bytes dots = chart.lineBytes(line);
    for (char& c : dots)
      if (c == '\x1a' || c == '\x1b') c = static_cast<char>(c ^ 2);
    file += testing::epsonMarker() + dots;
  }
  return file;
}

// The thumbnail of a 700-line picture: range 0 the weather chart, 1 a picture with a dot
// pattern in every byte (the worst case).
void BM_ThumbnailOf700LineChart(benchmark::State& state) {
  testing::TempDir dir;
  dir.put("WX.PCC", state.range(0) == 0 ? chartFile() : testing::pictureBytes(700));
  PosixPictureFolder folder(dir.path);
  const std::uint64_t length = folder.entry("WX.PCC")->length;
  std::size_t size = 0;
  for (auto _ : state) {
    GrowingPicture reader(folder.openRead("WX.PCC"));
    reader.readHeader();
    std::optional<Bytes> png = makeThumbnail(reader, length);
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(size);
  }
  state.counters["png_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ThumbnailOf700LineChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
