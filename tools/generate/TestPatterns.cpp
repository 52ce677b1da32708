// Build-time generator of the test patterns that ship in the "calibrationimages" folder: square
// 180-degree fisheye pictures as the warp shader reads them (the zenith at the centre, the
// horizon on the inscribed circle, equal steps of angle from the zenith at equal steps of
// radius), written as 8-bit RGB PNG files.
//   generate-test-patterns FOLDER
// writes FOLDER/01-polar-grid.png (a ring every 10 degrees from the zenith, a spoke every 15
// degrees; the horizon ring red, the spoke of the fisheye's zero angle green),
// FOLDER/02-checkerboard.png (16 x 16 squares) and FOLDER/03-colour-bars.png (eight colour bars
// above a grey ramp). The names sort in that order, so the polar grid shows first.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int size = 1024;
constexpr double pi = 3.141592653589793;

struct Rgb
{
    double r, g, b;
};

Rgb mix(Rgb under, Rgb over, double coverage)
{
    return {under.r + (over.r - under.r) * coverage, under.g + (over.g - under.g) * coverage,
            under.b + (over.b - under.b) * coverage};
}

/// How much of a pixel a line of `width` pixels covers at `distance` pixels from its middle.
double coverage(double distance, double width) { return std::clamp(width / 2 + 0.5 - std::fabs(distance), 0.0, 1.0); }

class Picture
{
public:
    Picture() : pixels(size_t(size) * size * 3) {}

    void set(int x, int y, Rgb c)
    {
        uint8_t *p = &pixels[(size_t(y) * size + x) * 3];
        p[0] = uint8_t(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
        p[1] = uint8_t(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
        p[2] = uint8_t(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
    }

    bool writePng(const std::string &path) const
    {
        std::vector<uint8_t> raw;
        raw.reserve(pixels.size() + size);
        for (int y = 0; y < size; ++y)
        {
            raw.push_back(0);  // no filter
            raw.insert(raw.end(), pixels.begin() + ptrdiff_t(y) * size * 3, pixels.begin() + ptrdiff_t(y + 1) * size * 3);
        }
        uLongf packedSize = compressBound(uLong(raw.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
            return false;
        packed.resize(packedSize);

        std::vector<uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};  // 8-bit RGB
        putBigEndian(header, 0, size);
        putBigEndian(header, 4, size);

        FILE *file = fopen(path.c_str(), "wb");
        if (!file)
            return false;
        static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        bool ok = fwrite(signature, 1, sizeof signature, file) == sizeof signature && chunk(file, "IHDR", header) &&
                  chunk(file, "IDAT", packed) && chunk(file, "IEND", {});
        return fclose(file) == 0 && ok;
    }

private:
    static void putBigEndian(std::vector<uint8_t> &into, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            into[at + i] = uint8_t(value >> (24 - 8 * i));
    }

    static bool chunk(FILE *file, const char *type, const std::vector<uint8_t> &data)
    {
        std::vector<uint8_t> bytes(4);
        putBigEndian(bytes, 0, uint32_t(data.size()));
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        uLong crc = crc32(0, bytes.data() + 4, uInt(bytes.size() - 4));
        bytes.resize(bytes.size() + 4);
        putBigEndian(bytes, bytes.size() - 4, uint32_t(crc));
        return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }

    std::vector<uint8_t> pixels;
};

Picture polarGrid()
{
    const Rgb outside{0, 0, 0}, sky{0.02, 0.03, 0.12}, line{1, 1, 1}, horizon{1, 0.15, 0.1}, front{0.1, 1, 0.2};
    const double centre = size / 2.0, horizonRadius = size / 2.0 - 4;  // room for the horizon ring
    Picture picture;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre, rho = std::hypot(dx, dy);
            Rgb c = mix(outside, sky, coverage(std::max(rho - horizonRadius, 0.0), 1));
            if (rho > horizonRadius + 4)
            {
                picture.set(x, y, c);
                continue;
            }
            // Rings every 10 degrees from the zenith; every third one bolder; the horizon red.
            const double step = horizonRadius / 9;
            const int ring = int(std::lround(rho / step));
            if (ring >= 1 && ring <= 9)
                c = mix(c, ring == 9 ? horizon : line, coverage(rho - ring * step, ring % 3 == 0 ? 4 : 2));
            // Spokes every 15 degrees, from the first ring out; the zero angle's spoke green.
            if (rho > step - 2)
            {
                const double angle = std::atan2(dy, dx), spokeStep = pi / 12;
                const long spoke = std::lround(angle / spokeStep);
                const double distance = rho * std::sin(angle - spoke * spokeStep);
                c = mix(c, spoke == 0 ? front : line, coverage(distance, spoke % 6 == 0 ? 4 : 2));
            }
            // The zenith.
            c = mix(c, line, coverage(rho, 8));
            picture.set(x, y, c);
        }
    return picture;
}

Picture checkerboard()
{
    Picture picture;
    const int squares = 16, side = size / squares;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool white = ((x / side) + (y / side)) % 2 == 0;
            picture.set(x, y, white ? Rgb{0.92, 0.92, 0.92} : Rgb{0.08, 0.08, 0.08});
        }
    return picture;
}

Picture colourBars()
{
    static const Rgb bars[] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    Picture picture;
    const int barWidth = size / 8, rampTop = size * 2 / 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            if (y < rampTop)
                picture.set(x, y, bars[x / barWidth]);
            else
            {
                const double grey = (x + 0.5) / size;
                picture.set(x, y, {grey, grey, grey});
            }
        }
    return picture;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::pair<const char *, Picture (*)()> patterns[] = {
        {"01-polar-grid.png", polarGrid}, {"02-checkerboard.png", checkerboard}, {"03-colour-bars.png", colourBars}};
    for (const auto &[name, make] : patterns)
    {
        const std::string path = folder + "/" + name;
        if (!make().writePng(path))
        {
            fprintf(stderr, "generate-test-patterns: couldn't write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
