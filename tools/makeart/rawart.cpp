// Decodes the program's pictures at build time into a C++ source of raw
// premultiplied ARGB32 pixels, so that the program builds its images without
// a PNG decoder at start-up:
//   tavolen-raw-art OUT.cpp NAME=PICTURE.png...
// The pixels are written as 32-bit words, the layout of
// QImage::Format_ARGB32_Premultiplied on any byte order.
#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.cpp NAME=PICTURE.png...\n", argv[0]);
    return 2;
  }
  std::string out =
      "// Written by tavolen-raw-art at build time from the PNGs in resources/.\n"
      "#include \"art.h\"\n\nnamespace tavolen::art {\nnamespace {\n";
  std::string table = "const TRawImage kImages[] = {\n";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "not NAME=PICTURE: %s\n", argv[i]);
      return 2;
    }
    const std::string name = arg.substr(0, eq);
    // The conversion QPixmap makes of a decoded picture with alpha.
    const QImage image =
        QImage(QString::fromLocal8Bit(arg.substr(eq + 1))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
      std::fprintf(stderr, "cannot read %s\n", arg.c_str() + eq + 1);
      return 1;
    }
    const std::string var = "kPixels" + std::to_string(i - 2);
    out += "alignas(16) const std::uint32_t " + var + "[] = {";
    char word[16];
    for (int y = 0; y < image.height(); ++y) {
      const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        std::snprintf(word, sizeof word, "%s0x%08xu,", (y * image.width() + x) % 8 ? "" : "\n", line[x]);
        out += word;
      }
    }
    out += "};\n";
    table += "    {\"" + name + "\", " + std::to_string(image.width()) + ", " + std::to_string(image.height()) +
             ", " + var + "},\n";
  }
  out += "}  // namespace\n\n" + table + "};\nconst int kImageCount = " + std::to_string(argc - 2) +
         ";\n\n}  // namespace tavolen::art\n";
  std::FILE *file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
