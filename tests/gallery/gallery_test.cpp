// The gallery's answers, without a network: requests in, responses out, over a real
// folder of picture files.

#include "gallery/gallery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "gallery/gallery_fixture.h"
#include "gallery/picture_access.h"
#include "pictures/png_export.h"
#include "platform/posix/posix_picture_folder.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

using testing::epsonMarker;
using testing::lineGraphics;
using testing::pictureBytes;
using testing::setTime;
using testing::TempDir;

// Keys are compared exactly, letter case included, and the first match wins. An absent header
// comes back as an empty string, so a check for a value fails in the ordinary way.
std::string header(const WebResponse& r, const std::string& key) {
  for (const auto& [k, v] : r.headers)
    if (k == key) return v;
  return {};
}

// Each character adds six bits, and a byte is taken from the top as soon as eight are waiting. For
// "QUI=": Q (16) and U (20) make 1044 in 12 bits, and 1044 >> 4 is 65, 'A'; I (8) makes 66824 with
// 10 bits waiting, and 66824 >> 2, masked to eight bits, is 66, 'B'. The '=' is not in the
// alphabet, so it ends the loop, and the two bits left over are dropped.
Bytes fromBase64(const std::string& text) {
  static const std::string Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    auto at = Alphabet.find(c);
    if (at == std::string::npos) break;
    // Bits already written out are not cleared. They move up and fall off the top of the unsigned
    // value, which is well defined, and the 0xFF mask below keeps them out of the byte.
    value = value << 6 | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// Every "lines" event of a stream's text, joined: the graphics bytes of the lines sent.
Bytes sentLines(const std::string& events) {
  Bytes out;
  std::size_t at = 0;
  while ((at = events.find("\"bits\":\"", at)) != std::string::npos) {
    // The marker "bits":" is eight characters long. Stepping over it puts the position on the
    // first base64 character and keeps the next search from finding the same marker again.
    at += 8;
    out += fromBase64(events.substr(at, events.find('"', at) - at));
  }
  return out;
}

class GalleryTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared and destroyed in reverse. The folder takes
  // its path from dir and the gallery is made from the folder, so these three lines must keep
  // their order. GoogleTest builds a new fixture for each test, so no files carry over.
  TempDir dir;
  PosixPictureFolder folder{dir.path};
  Gallery gallery{folder};

  WebResponse get(const std::string& path, const std::string& method = "GET") {
    return gallery.respond(WebRequest{method, path, {}});
  }
  // Reads a stream until it waits or ends.
  std::string drain(WebStream& stream, WebStream::Status& last) {
    Bytes out;
    // The status that stops the loop stays in last, which lets a test tell a stream waiting for
    // more of the file from one that has ended.
    while ((last = stream.next(32 * 1024, out)) == WebStream::Status::Data) {
    }
    return out;
  }
};

TEST_F(GalleryTest, HostileRequestsAreRefusedAndThePicturesServed) {
  dir.put("WX01.PCC", pictureBytes(20));
  dir.put("secret.txt", "not for the gallery");
  dir.put(".HIDDEN.PCC", pictureBytes(3));
  // With its extension this name is 254 bytes, just inside the 255 that common file systems allow,
  // so the file can be created and must be served. The 260-letter request below comes to 264, a
  // name no such folder can hold.
  dir.put(std::string(250, 'A') + ".PCC", pictureBytes(3));
  ASSERT_EQ(::symlink("/etc/passwd", dir.file("OUT.PCC").c_str()), 0);
  // A link's target is stored as text and resolved from the folder the link is in, so this one
  // leads to the picture beside it, while the absolute target above leads out of the folder.
  ASSERT_EQ(::symlink("WX01.PCC", dir.file("IN.PCC").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("SUB.PCC").c_str(), 0755), 0);
  struct Case {
    const char* method;
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/", 200},
      {"HEAD", "/", 200},
      {"GET", "/page/1", 200},
      {"GET", "/list/1", 200},
      {"GET", "/chart/WX01.PCC", 200},
      {"GET", "/png/WX01.PCC", 200},
      {"GET", "/download/WX01.PCC", 200},
      {"GET", "/thumb/WX01.PCC", 200},
      {"GET", "/assets/gallery.js", 200},
      {"GET", "/png/IN.PCC", 200},  // a link that stays inside the folder
      {"POST", "/", 405},
      {"PUT", "/chart/WX01.PCC", 405},
      {"DELETE", "/png/WX01.PCC", 405},
      {"GET", "/secret.txt", 404},
      {"GET", "/chart/secret.txt", 404},
      {"GET", "/chart/../secret.txt", 404},
      {"GET", "/chart/..%2Fsecret.txt", 404},
      {"GET", "/chart/%2e%2e%2fsecret.txt", 404},
      {"GET", "/png/..%2F..%2F..%2Fetc%2Fpasswd", 404},
      {"GET", "/assets/../secret.txt", 404},
      {"GET", "/assets/%2e%2e/secret.txt", 404},
      {"GET", "/png/OUT.PCC", 404},  // a link out of the folder
      {"GET", "/chart/OUT.PCC", 404},
      {"GET", "/png/SUB.PCC", 404},  // a folder
      {"GET", "/chart/WX01.PCC%00.txt", 404},
      {"GET", "/chart/WX01%00.PCC", 404},
      {"GET", "/png/.HIDDEN.PCC", 404},
      {"GET", "/png/%2eHIDDEN.PCC", 404},
      {"GET", "/png/" + std::string(250, 'A') + ".PCC", 200},
      {"GET", "/png/" + std::string(260, 'A') + ".PCC", 404},  // longer than a name can be
      {"GET", "/png/%zz.PCC", 404},
      {"GET", "/png/%", 404},
      {"GET", "/page/0", 404},
      {"GET", "/page/2", 404},
      {"GET", "/page/99999999999999", 404},
      {"GET", "/live/NONE.PCC", 404},
      {"GET", "//etc/passwd", 404},
      {"GET", "/chart/", 404},
      {"GET", "", 404},
  };
  for (const Case& c : cases) {
    WebResponse r = get(c.path, c.method);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    // The headers are checked for refusals as well as for pages, so an early return with 404 or
    // 405 must set them too.
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_NE(header(r, "Content-Security-Policy").find("default-src 'self'"), std::string::npos)
        << c.path;
    // This also fails if an error page repeats the path it was asked for, as the request for
    // //etc/passwd holds this text.
    EXPECT_EQ(r.body.find("/etc/passwd"), std::string::npos) << c.path;
    EXPECT_EQ(r.body.find("not for the gallery"), std::string::npos) << c.path;
  }
  const std::string page = get("/").body;
  EXPECT_EQ(page.find("secret.txt"), std::string::npos);
  EXPECT_EQ(page.find("OUT.PCC"), std::string::npos);
  EXPECT_EQ(page.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(page.find("SUB.PCC"), std::string::npos);
  // The four searches above would pass on an empty page as well; finding the inner link shows that
  // the listing was really made.
  EXPECT_NE(page.find("IN.PCC"), std::string::npos);
}

TEST_F(GalleryTest, NamesAreEscapedInPagesLinksAndEvents) {
  // One name holds characters special to HTML, to URLs and to JSON. Each output has its own
  // escapes, so the same name is expected in three different forms below.
  const std::string name = "<b>&\"x'%\n.PCC";
  dir.put(name, pictureBytes(2));
  const std::string page = get("/").body;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // In HTML text the percent sign and the line break stay as they are; in the link below they must
  // become %25 and %0A, or the address would decode to another name.
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&#39;%\n.PCC"), std::string::npos);
  EXPECT_NE(page.find("href=\"/chart/%3Cb%3E%26%22x%27%25%0A.PCC\""), std::string::npos);
  const std::string link = "/chart/%3Cb%3E%26%22x%27%25%0A.PCC";
  WebResponse chart = get(link);
  ASSERT_EQ(chart.status, 200);
  EXPECT_EQ(chart.body.find("<b>"), std::string::npos);
  WebResponse live = get("/live/%3Cb%3E%26%22x%27%25%0A.PCC");
  ASSERT_TRUE(live.stream);
  WebStream::Status last;
  const std::string events = drain(*live.stream, last);
  EXPECT_NE(events.find("\"name\":\"\\u003cb\\u003e\\u0026\\\"x'%\\u000a.PCC\""), std::string::npos)
      << events.substr(0, 200);
}

// The chart is shown as every PNG of the program shows it: straightened (its slant, left
// edge and speckles corrected), dot for dot the image `vivograph export` makes of the file.
TEST_F(GalleryTest, TheChartPngHasExactlyTheDotsOfTheExportedPicture) {
  const Bytes file = pictureBytes(37);
  dir.put("WX02.PCC", file);
  WebResponse r = get("/png/WX02.PCC");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "image/png");
  testing::DecodedPng png = testing::decodePng(r.body);
  ASSERT_TRUE(png.ok) << png.error;
  PngExport exported = exportPicturePng(file, std::nullopt, PngTexts{"WX02.PCC", std::nullopt});
  ASSERT_EQ(exported.problem, PictureProblem::None);
  testing::DecodedPng expected = testing::decodePng(exported.png);
  ASSERT_TRUE(expected.ok) << expected.error;
  ASSERT_EQ(png.width, 640u);
  // The sizes are asserted before the dots are compared, so the loop asks neither picture for a
  // dot outside it.
  ASSERT_EQ(png.width, expected.width);
  ASSERT_EQ(png.height, expected.height);
  ASSERT_GE(png.height, 37u * 8);
  for (std::uint32_t y = 0; y < png.height; ++y)
    for (std::uint32_t x = 0; x < png.width; ++x)
      ASSERT_EQ(png.white(x, y), expected.white(x, y)) << x << "," << y;
  // The true aspect: 80 dots per inch across (mode 4), 72 down.
  ASSERT_TRUE(png.xPerMetre && png.yPerMetre);
  // PNG keeps its resolution in dots per metre: 80 / 0.0254 is 3149.6, rounded to 3150, and 72 /
  // 0.0254 is 2834.6, rounded to 2835.
  EXPECT_EQ(*png.xPerMetre, 3150u);
  EXPECT_EQ(*png.yPerMetre, 2835u);
  WebResponse download = get("/download/WX02.PCC");
  EXPECT_EQ(download.body, r.body);
  EXPECT_EQ(header(download, "Content-Disposition"), "attachment; filename=\"WX02.PNG\"");
  // The client that holds this PNG already is told so.
  WebResponse again = gallery.respond(WebRequest{"GET", "/png/WX02.PCC", header(r, "ETag")});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

TEST_F(GalleryTest, ThePngBesideIsServedOnlyWhenItIsAsNewAsThePicture) {
  dir.put("WX03.PCC", pictureBytes(5));
  // A PNG signature followed by plain text is no decodable picture. Equal bytes therefore prove
  // that this file was sent, and a successful decode further down proves that a new PNG was made.
  const Bytes beside = "\x89PNG\r\n\x1a\n the PNG beside";
  dir.put("WX03.PNG", beside);
  // Times are set after both files are written, because writing a file would set its time anew.
  setTime(dir, "WX03.PCC", 1000000);
  setTime(dir, "WX03.PNG", 1000010);
  EXPECT_EQ(get("/png/WX03.PCC").body, beside);
  // Older than the picture: made again from the picture, the file beside left alone.
  setTime(dir, "WX03.PNG", 999000);
  WebResponse made = get("/png/WX03.PCC");
  EXPECT_TRUE(testing::decodePng(made.body).ok);
  EXPECT_EQ(dir.contents("WX03.PNG"), beside);
}

TEST_F(GalleryTest, TheListingPutsArrivingPicturesFirstThenTheNewest) {
  dir.put("OLD.PCC", pictureBytes(4));
  setTime(dir, "OLD.PCC", 1000000);
  dir.put("NEW.PCC", pictureBytes(6));
  setTime(dir, "NEW.PCC", 2000000);
  // Three whole lines are followed by a marker and 11 bytes of a fourth. The unfinished line is
  // not counted, hence the 3 expected below.
  Bytes partial = pictureBytes(3) + epsonMarker() + "half a line";
  dir.put("CUT.PCC", partial);
  setTime(dir, "CUT.PCC", 1500000);
  dir.put("BAD.PCC", "not a picture file at all");
  setTime(dir, "BAD.PCC", 1200000);
  testing::WrittenPicture arriving(dir, "LIVE.PCC", 2);
  // This is the oldest time of the five, so the first place can come only from the file still
  // being written. After the close the same time puts it last.
  setTime(dir, "LIVE.PCC", 500000);
  std::vector<PictureSummary> list = gallery.pictures();
  struct Expected {
    const char* name;
    PictureSummary::State state;
    std::size_t lines;
  };
  const std::vector<Expected> expected = {
      {"LIVE.PCC", PictureSummary::State::Arriving, 2},
      {"NEW.PCC", PictureSummary::State::Complete, 6},
      {"CUT.PCC", PictureSummary::State::Incomplete, 3},
      {"BAD.PCC", PictureSummary::State::Damaged, 0},
      {"OLD.PCC", PictureSummary::State::Complete, 4},
  };
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].entry.name, expected[i].name);
    EXPECT_EQ(list[i].state, expected[i].state) << expected[i].name;
    EXPECT_EQ(list[i].lines, expected[i].lines) << expected[i].name;
  }
  // Damaged files still get a page and a thumbnail, and no PNG.
  EXPECT_EQ(get("/chart/BAD.PCC").status, 200);
  EXPECT_EQ(get("/thumb/BAD.PCC").status, 200);
  EXPECT_EQ(get("/png/BAD.PCC").status, 404);
  EXPECT_EQ(get("/thumb/CUT.PCC").status, 200);
  // Once its writer has closed it, it takes its place by its time.
  arriving.close();
  list = gallery.pictures();
  EXPECT_EQ(list.front().entry.name, "NEW.PCC");
  EXPECT_EQ(list.back().entry.name, "LIVE.PCC");
  EXPECT_EQ(list.back().state, PictureSummary::State::Complete);
}

TEST_F(GalleryTest, TheLiveViewSendsEveryLineSoFarThenEachNewOneThenTheEnd) {
  testing::WrittenPicture writer(dir, "LIVE.PCC", 10);
  WebResponse r = get("/live/LIVE.PCC");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/event-stream");
  ASSERT_TRUE(r.stream);
  WebStream::Status last;
  std::string events = drain(*r.stream, last);
  EXPECT_EQ(last, WebStream::Status::Waiting);
  EXPECT_NE(events.find("\"width\":640,\"density\":80"), std::string::npos);
  Bytes expected;
  for (int i = 0; i < 10; ++i) expected += lineGraphics(i);
  EXPECT_EQ(sentLines(events), expected);
  // A line in two writes is sent once it is whole.
  Bytes line = epsonMarker() + lineGraphics(10);
  // The cut falls inside the line, so nothing may be sent yet, not even an event without graphics.
  writer.append(line.substr(0, 100));
  EXPECT_EQ(drain(*r.stream, last), "");
  EXPECT_EQ(last, WebStream::Status::Waiting);
  writer.append(line.substr(100));
  events = drain(*r.stream, last);
  // Lines are numbered from 0, so the eleventh has the number 10.
  EXPECT_NE(events.find("\"from\":10,\"count\":1"), std::string::npos);
  EXPECT_EQ(sentLines(events), lineGraphics(10));
  // The last line and the close both come before the next drain, so that one drain must deliver
  // the line first and then the end, with 10 + 1 + 1 = 12 lines.
  writer.addLine(11);
  writer.close();
  events = drain(*r.stream, last);
  EXPECT_EQ(sentLines(events), lineGraphics(11));
  EXPECT_NE(events.find("event: end\ndata: {\"lines\":12,\"readable\":true}"), std::string::npos);
  EXPECT_EQ(last, WebStream::Status::Ended);
}

TEST_F(GalleryTest, PastSixteenLiveViewsTheNextIsRefusedUntilOneCloses) {
  testing::WrittenPicture writer(dir, "LIVE.PCC", 1);
  std::vector<WebResponse> open;
  for (int i = 0; i < MaxLiveFeeds; ++i) {
    // The responses are kept because each owns its stream, and an open stream holds a place.
    // Dropping one with pop_back below frees the place for the next request.
    open.push_back(get("/live/LIVE.PCC"));
    ASSERT_EQ(open.back().status, 200);
  }
  EXPECT_EQ(get("/live/LIVE.PCC").status, 503);
  // HEAD opens no stream.
  EXPECT_EQ(get("/live/LIVE.PCC", "HEAD").status, 503);
  open.pop_back();
  EXPECT_EQ(get("/live/LIVE.PCC").status, 200);
  EXPECT_EQ(get("/").status, 200);
}

TEST_F(GalleryTest, DamagedAndTruncatedFilesAreShownAsFarAsTheyCanBeRead) {
  const Bytes whole = pictureBytes(8);
  const std::map<std::string, Bytes> files = {
      {"EMPTY.PCC", ""},
      {"HALFHEAD.PCC", whole.substr(0, 30)},
      {"ZEROS.PCC", Bytes(200000, '\0')},
      {"EOF26.PCC", pictureBytes(3) + "\x1a" + whole.substr(200)},
      {"GARBAGE.PCC", encodeSettingsBlock(testing::epsonSettings()) + Bytes(5000, '\x11') +
                          epsonMarker() + lineGraphics(0)},
  };
  for (const auto& [name, bytes] : files) dir.put(name, bytes);
  for (const auto& [name, bytes] : files) {
    for (const char* kind : {"/chart/", "/thumb/", "/png/", "/live/"}) {
      WebResponse r = get(kind + name);
      // Either answer will do, since some of these files give a picture and others do not; what
      // matters is that each request is answered.
      EXPECT_TRUE(r.status == 200 || r.status == 404) << kind << name;
      if (r.stream) {
        WebStream::Status last;
        std::string events = drain(*r.stream, last);
        // Nobody is writing these files, so a live view of one must come to its end in a single
        // drain instead of waiting for more.
        EXPECT_EQ(last, WebStream::Status::Ended) << name;
        EXPECT_NE(events.find("event: end"), std::string::npos) << name;
      }
    }
  }
  // Reading stops at the 0x1A byte: the three lines before it give 24 dot rows, and the bytes
  // after it add none.
  EXPECT_EQ(testing::decodePng(get("/png/EOF26.PCC").body).height, 3u * 8);
  // The 5000 stray bytes are skipped up to the next line marker, and the one whole line behind
  // them gives the 8 rows.
  EXPECT_EQ(testing::decodePng(get("/png/GARBAGE.PCC").body).height, 8u);
  EXPECT_EQ(get("/").status, 200);
}

TEST_F(GalleryTest, AFolderOfTenThousandPicturesIsListedPageByPage) {
  const Bytes file = pictureBytes(1);
  // Counting from 10000 gives P10000 to P19999, names that are all different and equally long.
  for (int i = 0; i < 10000; ++i) dir.put("P" + std::to_string(10000 + i) + ".PCC", file);
  const std::string page = get("/").body;
  EXPECT_NE(page.find("10000 pictures"), std::string::npos);
  std::size_t items = 0;
  // The class attribute is left open in the search text, so items with further classes count too.
  // The step at the end moves past the match just found.
  for (std::size_t at = 0; (at = page.find("<li class=\"picture", at)) != std::string::npos; ++at)
    ++items;
  EXPECT_EQ(items, PicturesPerPage);
  EXPECT_NE(page.find("href=\"/page/2\">Older"), std::string::npos);
  // With 10000 pictures, a tenth page but no eleventh holds for 1000 to 1111 pictures a page; a
  // page size outside that range needs new numbers here.
  EXPECT_EQ(get("/page/10").status, 200);
  EXPECT_EQ(get("/page/11").status, 404);
}

TEST_F(GalleryTest, AThumbnailShowsTheWholePictureWithItsTrueAspect) {
  dir.put("WX04.PCC", pictureBytes(100));
  testing::DecodedPng thumb = testing::decodePng(get("/thumb/WX04.PCC").body);
  ASSERT_TRUE(thumb.ok);
  // 640 dots at 80 per inch are as wide as 576 dots of 1/72 inch; 800 rows down. Scaled
  // to fit 320 x 480: 320 / 576 of both.
  EXPECT_EQ(thumb.width, 320u);
  // The width is the tighter limit: 320 / 576 is 0.556 against 480 / 800 = 0.6. The 800 rows then
  // become 444.4, cut to 444.
  EXPECT_EQ(thumb.height, 444u);
}

}  // namespace
}  // namespace vivo
