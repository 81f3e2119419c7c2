// SPDX-License-Identifier: MIT
// Writes the calibration board as a 24-bit BMP capture at a resolution:
//   make_pad_capture <file.bmp> <pixels per inch> anti-aliased|hard
// Its pads' centres lie at the positions of CalibrationPads (mils from the top-left corner).

#include "tools/pad_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
    const std::string Kind = argc == 4 ? argv[3] : "";
    char *End = nullptr;
    const double Resolution = argc == 4 ? std::strtod(argv[2], &End) : 0;
    if (argc != 4 || *End != '\0' || !(Resolution >= 10 && Resolution <= 10000) ||
        (Kind != "anti-aliased" && Kind != "hard")) {
        std::fprintf(stderr, "usage: make_pad_capture <file.bmp> <pixels per inch, 10 to 10000> "
                             "anti-aliased|hard\n");
        return 2;
    }
    const padcapture::TCapture Capture =
        padcapture::Draw(padcapture::CalibrationBoard(), Resolution,
                         Kind == "hard" ? padcapture::ekHard : padcapture::ekAntiAliased);
    const std::string Data = padcapture::EncodeBmp(Capture);
    std::ofstream File(argv[1], std::ios::binary);
    File.write(Data.data(), static_cast<std::streamsize>(Data.size()));
    File.close();
    if (!File) {
        std::fprintf(stderr, "make_pad_capture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
