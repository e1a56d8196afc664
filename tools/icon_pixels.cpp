// Writes pictures' pixels into a C++ source file, so that the program has its window icon
// ready in memory instead of decoding PNG files while it starts.
//
//   varnox_icon_pixels OUTPUT.cpp PICTURE.png...
//
// Each picture becomes one IconPicture (IconPixels.h in app/): width, height and the pixels as
// 32-bit 0xAARRGGBB values, not premultiplied, row by row: the format X11 takes for a
// window's icon, so nothing is converted at run time either.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>
#include <string>

namespace {

void WritePicture(std::FILE* out, int index, const QImage& image)
{
    std::fprintf(out, "alignas(16) const std::uint32_t Pixels%d[] = {", index);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            std::fprintf(out, "%s0x%08xu,", x % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(row[x]));
    }
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp PICTURE.png...\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::string table;
    std::fprintf(out, "// Made by varnox_icon_pixels at build time; not to be edited.\n"
                      "#include \"IconPixels.h\"\n\nnamespace varnox {\n\nnamespace {\n\n");
    for (int i = 2; i < argc; ++i) {
        QImageReader reader(QString::fromLocal8Bit(argv[i]), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(reader.errorString()));
            std::fclose(out);
            std::remove(argv[1]);
            return 1;
        }
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        WritePicture(out, i - 2, argb);
        table += "    {" + std::to_string(argb.width()) + ", " + std::to_string(argb.height()) + ", Pixels" +
                 std::to_string(i - 2) + "},\n";
    }
    std::fprintf(out, "const IconPicture Pictures[] = {\n%s};\n\n}  // namespace\n\n"
                      "std::span<const IconPicture> IconPictures() { return Pictures; }\n\n}  // namespace varnox\n",
                 table.c_str());
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
