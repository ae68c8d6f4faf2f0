// Writes the two PNG fixtures of the straightening tests into the folder given:
// the weather chart sent with a slant of -48 ppm, an offset of 212 dots and 0.5% noise,
// as received and straightened. Run it after a deliberate change of the correction, look
// at both pictures, and keep them.

#include <cstdio>
#include <fstream>

#include "pictures/png_export.h"
#include "settings/settings.h"
#include "sim/air.h"
#include "sim/pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_correction_fixtures FOLDER\n");
    return 2;
  }
  vivo::Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  s.graphicsCodes[4] = vivo::Bytes("\x1b*\x04\x80\x02", 5);
  vivo::sim::Bitmap chart =
      vivo::sim::receivedAs(vivo::sim::weatherChart(640, 800, 1), {-48, 212, 0.005}, 5);
  vivo::Bytes file = vivo::encodeSettingsBlock(s);
  for (int line = 0; line < chart.lines(); ++line) {
    vivo::Bytes dots = chart.lineBytes(line);
    for (char& c : dots)
      if (c == '\x1a' || c == '\x1b') c = static_cast<char>(c ^ 2);
    file += s.newlineCodes + s.graphicsCodes[4] + dots;
  }
  std::string folder = argv[1];
  std::ofstream(folder + "/straightened-48ppm-212dots.png", std::ios::binary)
      << vivo::exportPicturePng(file, std::nullopt, vivo::PngTexts{"WX.PCC", 0}).png;
  std::ofstream(folder + "/received-48ppm-212dots.png", std::ios::binary)
      << vivo::exportPicturePng(file, std::nullopt, vivo::PngTexts{"WX.PCC", 0}, {},
                                vivo::Straightening{true, nullptr})
             .png;
  return 0;
}
