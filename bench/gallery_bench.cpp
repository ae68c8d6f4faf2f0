// The web gallery's speed: the gallery page of a folder of 1,000 pictures over HTTP, time
// to the last byte (warm: the summaries known), and the thumbnails of charts, of nearly
// empty and of dense pictures, beside pnmtopng.
// The memory, idle CPU and line-to-browser latency of a serving process are measured by
// bench/gallery_measure.py.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "commands/serve_command.h"
#include "gallery/gallery_fixture.h"
#include "gallery/growing_picture.h"
#include "gallery/thumbnail.h"
#include "netpbm_reference.h"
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

// A picture file of these lines of 640 dots; the bytes that would be taken for the start
// of a printer command are changed a little.
Bytes pictureFileOf(int lines, const std::function<Bytes(int)>& lineDots) {
  Bytes file = encodeSettingsBlock(testing::epsonSettings());
  for (int line = 0; line < lines; ++line) {
    Bytes dots = lineDots(line);
    for (char& c : dots)
      if (c == '\x1a' || c == '\x1b') c = static_cast<char>(c ^ 2);
    file += testing::epsonMarker() + dots;
  }
  return file;
}

// The simulator's weather chart, 640 dots wide: what a fax picture looks like.
Bytes chartFile(int lines = 700) {
  sim::Bitmap chart = sim::weatherChart(640, lines * 8, 1);
  return pictureFileOf(lines, [&](int line) { return chart.lineBytes(line); });
}

// The grey pixels of a thumbnail, read back with libpng, as a PGM file; false when it does
// not read back or a pixel is not grey.
bool writePgmOf(const Bytes& png, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // As RGB: a palette of greys and grey levels of any depth both read back exactly so.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  std::string grey(rgb.size() / 3, '\0');
  for (std::size_t i = 0; i < grey.size(); ++i) {
    if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2]) return false;
    grey[i] = static_cast<char>(rgb[3 * i]);
  }
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.width << " " << image.height << "\n255\n" << grey;
  return static_cast<bool>(out);
}

// The pictures the thumbnails are measured on, by the benchmark's argument.
struct ThumbnailCase {
  const char* name;
  std::function<Bytes()> file;
};
const std::vector<ThumbnailCase>& thumbnailCases() {
  static const std::vector<ThumbnailCase> cases = {
      {"chart 700 lines", [] { return chartFile(700); }},
      {"chart 300 lines", [] { return chartFile(300); }},
      {"chart 100 lines", [] { return chartFile(100); }},
      {"dot pattern 700 lines", [] { return testing::pictureBytes(700); }},
      {"dot pattern 100 lines", [] { return testing::pictureBytes(100); }},
      // Paper with three short dashes and a dot.
      {"nearly empty 700 lines",
       [] {
         return pictureFileOf(700, [](int line) {
           Bytes dots(640, '\0');
           if (line == 100 || line == 101 || line == 400)
             std::fill(dots.begin() + 50, dots.begin() + 60, '\x10');
           if (line == 650) dots[600] = '\x80';
           return dots;
         });
       }},
      {"blank 100 lines", [] { return pictureFileOf(100, [](int) { return Bytes(640, '\0'); }); }},
      // Every byte drawn at random: the densest picture, nearly every shade.
      {"noise 700 lines",
       [] {
         std::uint32_t seed = 12345;
         return pictureFileOf(700, [&](int) {
           Bytes dots(640, '\0');
           for (char& c : dots) {
             seed = seed * 1664525u + 1013904223u;
             c = static_cast<char>(seed >> 24);
           }
           return dots;
         });
       }},
  };
  return cases;
}

// The thumbnail alone of each picture, over as many runs as the benchmark needs for a
// steady figure (the side-by-side runs below take seven, between runs of pnmtopng).
void BM_ThumbnailOf(benchmark::State& state) {
  const ThumbnailCase& picture = thumbnailCases()[static_cast<std::size_t>(state.range(0))];
  testing::TempDir dir;
  dir.put("WX.PCC", picture.file());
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
  state.SetLabel(picture.name);
}
BENCHMARK(BM_ThumbnailOf)->DenseRange(0, 7)->ArgName("picture")->Unit(benchmark::kMillisecond);

// The thumbnail of each picture beside netpbm's `pnmtopng -compression 9` of the same grey
// pixels, with the ratios of the sizes and times: the goal is no larger than pnmtopng's file
// in under a third of its time. Without netpbm only the program's own figures are printed.
void BM_ThumbnailSideBySide(benchmark::State& state) {
  const ThumbnailCase& picture = thumbnailCases()[static_cast<std::size_t>(state.range(0))];
  testing::TempDir dir;
  dir.put("WX.PCC", picture.file());
  PosixPictureFolder folder(dir.path);
  const std::uint64_t length = folder.entry("WX.PCC")->length;
  std::optional<std::string> pnmtopng = bench::onPath("pnmtopng");
  const std::string pgm = dir.path + "/thumbnail.pgm";
  std::vector<double> ours, theirs;
  std::size_t ourBytes = 0, theirBytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    GrowingPicture reader(folder.openRead("WX.PCC"));
    reader.readHeader();
    std::optional<Bytes> png = makeThumbnail(reader, length);
    ours.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (!png) {
      state.SkipWithError("no thumbnail");
      return;
    }
    ourBytes = png->size();
    if (theirs.empty() && !writePgmOf(*png, pgm)) {
      state.SkipWithError("the thumbnail does not read back as grey");
      return;
    }
    if (!pnmtopng) continue;
    std::optional<bench::Run> run = bench::runPnmToPng(*pnmtopng, pgm);
    if (!run) {
      state.SkipWithError("pnmtopng failed");
      return;
    }
    theirs.push_back(run->wallMs);
    theirBytes = run->bytes;
  }
  if (ours.empty()) return;
  state.counters["ours_ms"] = bench::median(ours);
  state.counters["ours_bytes"] = static_cast<double>(ourBytes);
  if (theirs.empty()) {
    state.SetLabel(std::string(picture.name) + ": pnmtopng is not installed, no reference");
    return;
  }
  state.counters["pnmtopng_ms"] = bench::median(theirs);
  state.counters["pnmtopng_bytes"] = static_cast<double>(theirBytes);
  state.counters["size_ratio"] = static_cast<double>(ourBytes) / static_cast<double>(theirBytes);
  state.counters["time_ratio"] = bench::median(ours) / bench::median(theirs);
  state.SetLabel(std::string(picture.name) + " against pnmtopng -compression 9");
}
BENCHMARK(BM_ThumbnailSideBySide)
    ->DenseRange(0, 7)
    ->ArgName("picture")
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
