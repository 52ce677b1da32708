// The application at the edges of what it is given and of when it is stopped: a test pattern
// larger than the renderer can draw, a parameter file near the reader's limit, and SIGTERM or
// SIGINT while the modal "Save Movie" panel is open. Each scenario starts the program once, in
// a working folder of its own; the large inputs are made at run time.
#include "ApplicationHarness.h"

#include <zlib.h>

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;

/// A fresh working folder with the shipped test patterns and presets.
fs::path workingFolder(const std::string &name)
{
    return freshWorkingFolder("zel-application-limits", name);
}

/// Writes an 8-bit grey PNG of `width` x `height` pixels, white and grey bands 64 pixels wide on
/// black, row by row (a large picture never sits whole in memory here).
bool writeBandedPng(const fs::path &path, uint32_t width, uint32_t height)
{
    auto bigEndian = [](std::string &into, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            into.push_back(char(value >> shift));
    };
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = true;
    auto chunk = [&](const char *type, const std::string &data) {
        std::string bytes;
        bigEndian(bytes, uint32_t(data.size()));
        bytes += std::string(type, 4) + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + 4), uInt(bytes.size() - 4));
        bigEndian(bytes, uint32_t(crc));
        ok = ok && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    };
    ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, file) == 8;
    std::string header;
    bigEndian(header, width);
    bigEndian(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    chunk("IHDR", header);

    z_stream stream{};
    deflateInit(&stream, 1);
    std::string row(width + 1, '\0'), packed;
    std::vector<Bytef> out(1 << 20);
    for (uint32_t y = 0; y <= height && ok; ++y)
    {
        if (y < height)
            for (uint32_t x = 0; x < width; ++x)
                row[x + 1] = char(((x / 64) % 2 ? 0 : 255) & ((y / 64) % 2 ? 0x80 : 0xff));
        stream.next_in = reinterpret_cast<Bytef *>(row.data());
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        int result;
        do
        {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            result = deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            packed.append(reinterpret_cast<char *>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        ok = result != Z_STREAM_ERROR;
    }
    deflateEnd(&stream);
    chunk("IDAT", packed);
    chunk("IEND", "");
    return fclose(file) == 0 && ok;
}

class ApplicationLimits : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!onTestServer(2))
            GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
    }
};

}  // namespace

// A logout or a service stop while the panel that follows a recording is open: the panel goes
// as if cancelled, the movie stays where it was written and the log says where.
TEST_F(ApplicationLimits, SigtermAndSigintWithTheSaveMoviePanelOpenEndTheRunAndKeepTheMovie)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(strsignal(signal));
        fs::path folder = workingFolder(std::string("panel-") + sigabbrev_np(signal));
        Program app(ZEL_DOMECALIB_PATH, folder);
        ASSERT_TRUE(focusOn(app, "domecalib")) << app.log();
        ASSERT_EQ(typeKeys("ctrl+alt+e"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(typeKeys("ctrl+alt+e"), 0);
        auto panelShown = [] {
            return !shell("xdotool search --onlyvisible --name '^Save Movie$' 2>/dev/null").empty();
        };
        ASSERT_TRUE(waitFor(panelShown, 30)) << app.log();

        auto [seconds, status] = stopAndTime(app, [&] { kill(app.pid, signal); });
        EXPECT_EQ(status, std::optional<int>(0)) << app.log();
        EXPECT_LT(seconds, 2.0) << app.log();
        const std::string log = app.log();
        EXPECT_EQ(log.find("hasn't stopped"), std::string::npos) << log;
        const std::string kept = "The movie was kept at ";
        size_t at = log.find(kept);
        ASSERT_NE(at, std::string::npos) << log;
        fs::path movie = log.substr(at + kept.size(), log.find(".mov", at) + 4 - at - kept.size());
        EXPECT_GT(fs::exists(movie) ? fs::file_size(movie) : 0, 0u) << movie;
        fs::remove(movie);
        if (!HasFailure())
            fs::remove_all(folder);
    }
}

// A parameter file of 10 MB (under the reader's limit of 16 MiB): a calibration line followed by
// some 1.6 million more values, each an item of the list the file is split into. The first
// fifteen are taken, and Q ends the run within 2 s on its own, without the forced end.
TEST_F(ApplicationLimits, ATenMegabyteParameterFileIsReadQuicklyAndQStillQuitsAtOnce)
{
    fs::path folder = workingFolder("large-parameters");
    const std::string calibration = readFile(resources / "templates/dome5m-mirror30cm.data");
    std::string text = calibration;
    while (text.size() < 10'000'000)
        text += " " + calibration;
    writeFile(folder / "parameters.data", text);

    Program app(ZEL_DOMECALIB_PATH, folder);
    ASSERT_TRUE(focusOn(app, "Parameter control")) << app.log();
    ASSERT_EQ(typeKeys("s"), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "warped_01.png"); }, 20)) << app.log();
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(readFile(folder / "parameters.data"), calibration);

    auto [seconds, status] = stopAndTime(app, [] { typeKeys("q"); });
    EXPECT_EQ(status, std::optional<int>(0)) << app.log();
    EXPECT_LT(seconds, 2.0) << app.log();
    EXPECT_EQ(app.log().find("hasn't stopped"), std::string::npos) << app.log();
    if (!HasFailure())
        fs::remove_all(folder);
}

// A valid 12000 x 12000 test pattern, the first of the folder: llvmpipe can't make a turned copy
// of it with 4 samples (over 1 GB), which once left the warp without its pattern and S saved
// a black image with no word of it. It is drawn without multisampling instead, said in the log.
TEST_F(ApplicationLimits, APatternTooLargeToMultisampleIsStillWarpedAndSaved)
{
    fs::path folder = workingFolder("large-pattern");
    ASSERT_TRUE(writeBandedPng(folder / "calibrationimages/00-large.png", 12000, 12000));
    writeFile(folder / "parameters.data", readFile(resources / "templates/dome5m-mirror30cm.data"));
    Program app(ZEL_DOMECALIB_PATH, folder);
    ASSERT_TRUE(focusOn(app, "Parameter control", 120)) << app.log();
    ASSERT_EQ(typeKeys("s"), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "warped_01.png"); }, 30)) << app.log();
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_GT(Picture::load(folder / "warped_01.png").litShare(), 0.05) << app.log();
    const std::string log = app.log();
    EXPECT_EQ(log.find("is incomplete"), std::string::npos) << log;

    auto [seconds, status] = stopAndTime(app, [] { typeKeys("q"); });
    EXPECT_EQ(status, std::optional<int>(0)) << app.log();
    EXPECT_LT(seconds, 2.0) << app.log();
    if (!HasFailure())
        fs::remove_all(folder);
}

// A valid 16385 x 10000 test pattern, the first of the folder: one pixel wider than llvmpipe
// draws, it once went up as a texture of nothing and S saved a black image. It is refused before
// it is decoded, and the log names the file and the limit.
TEST_F(ApplicationLimits, APatternWiderThanTheRendererDrawsIsRefusedAndSaidSo)
{
    fs::path folder = workingFolder("wide-pattern");
    ASSERT_TRUE(writeBandedPng(folder / "calibrationimages/00-wide.png", 16385, 10000));
    writeFile(folder / "parameters.data", readFile(resources / "templates/dome5m-mirror30cm.data"));
    Program app(ZEL_DOMECALIB_PATH, folder);
    ASSERT_TRUE(focusOn(app, "Parameter control", 120)) << app.log();
    ASSERT_EQ(typeKeys("s"), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "warped_01.png"); }, 30)) << app.log();
    ASSERT_TRUE(app.waitUntilIdle());
    const std::string log = app.log();
    EXPECT_NE(log.find("00-wide.png': The image is 16385 x 10000 pixels; the renderer draws images up to 16384 "
                       "pixels a side."),
              std::string::npos)
        << log;

    auto [seconds, status] = stopAndTime(app, [] { typeKeys("q"); });
    EXPECT_EQ(status, std::optional<int>(0)) << app.log();
    if (!HasFailure())
        fs::remove_all(folder);
}
