// An image in its interprocess form read by another process: this test program runs itself twice
// more, once as the writer (renders an image into a shared surface, prints the form, and keeps the
// surface until its input closes) and once as the reader (resolves forms onto its framebuffer and
// prints what it drew). Afterwards no shared-memory object of theirs is left, also when the writer
// was killed; a writer that lives keeps its objects, also when it runs in a pid namespace of its
// own.
#include <fcntl.h>
#include <json-c/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/ZelImageRenderer.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelImage.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int imageWidth = 5, imageHeight = 3;

/// Pixel i of the writer's image, as blue, green, red, alpha bytes.
std::vector<int> writerPixels()
{
    std::vector<int> pixels;
    for (int i = 0; i < imageWidth * imageHeight; ++i)
        pixels.insert(pixels.end(), {i * 10, i * 7, 255 - i * 11, 255});
    return pixels;
}

/// The writer's pixels as the reader prints them.
std::string expectedPixels()
{
    std::ostringstream expected;
    for (int p : writerPixels())
        expected << p << ",";
    return expected.str();
}

/// This test program run with one test of the roles below, its standard streams through pipes;
/// through the `wrapper` command (the program and its arguments) when one is given.
class Role
{
public:
    Role(const char *name, const std::string &forms = "", const std::vector<std::string> &wrapper = {})
    {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        for (int fd : {in[1], out[0], err[0]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::string filter = std::string("--gtest_filter=SurfaceProcessRole.DISABLED_") + name;
        std::vector<std::string> words = wrapper;
        words.insert(words.end(), {self, filter, "--gtest_also_run_disabled_tests"});
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char **e = environ; *e; ++e)
            if (strncmp(*e, "ZEL_TEST_SURFACE_FORMS=", 23) != 0)
                environment.push_back(*e);
        environment.push_back("ZEL_TEST_SURFACE_FORMS=" + forms);
        std::vector<char *> envp;
        for (std::string &e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        inFd = in[1];
        outFd = out[0];
        errFd = err[0];
    }

    ~Role()
    {
        closeInput();
        if (pid > 0 && status == -1)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(outFd);
        close(errFd);
    }

    /// The text after "key=" on a line of its output, waiting for it; empty when it doesn't come.
    std::string value(const std::string &key, double seconds = 60)
    {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;)
        {
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(key + "=", 0) == 0 && !lines.eof())
                    return line.substr(key.size() + 1);
            if (Clock::now() > deadline || !readSome())
                return "";
        }
    }

    void closeInput()
    {
        if (inFd >= 0)
            close(inFd);
        inFd = -1;
    }

    /// Waits for the end and gives the exit status (-1 when it ended by a signal).
    int wait()
    {
        closeInput();
        while (readSome())
        {
        }
        int raw = 0;
        waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
        return status == -2 ? -1 : status;
    }

    pid_t pid = -1;
    std::string out, err;

private:
    /// Reads what is there on either stream; false at the end of both.
    bool readSome()
    {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0)
            return false;
        bool open = false;
        for (int i = 0; i < 2; ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
            {
                open = open || fds[i].revents == 0;
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? out : err).append(buffer, size_t(n));
            open = open || n > 0;
        }
        return open;
    }

    int inFd = -1, outFd = -1, errFd = -1;
    int status = -1;
};

std::string objectPath(uint32_t id)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", id);
    return "/dev/shm/zel-surface-" + std::to_string(geteuid()) + "-" + hex;
}

/// The creator's pid that the object's header gives (its seventh 32-bit word), as the creator's
/// pid namespace numbers it; 0 when it can't be read.
int32_t creatorPidOf(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int32_t words[7] = {};
    if (fd >= 0 && pread(fd, words, sizeof words, 0) != ssize_t(sizeof words))
        words[6] = 0;
    if (fd >= 0)
        close(fd);
    return words[6];
}

/// Shared-memory objects of this user that the given process made (the creator's pid is the
/// header's seventh 32-bit word).
std::vector<std::string> objectsMadeBy(pid_t pid)
{
    std::vector<std::string> found;
    std::string prefix = "zel-surface-" + std::to_string(geteuid()) + "-";
    for (const auto &entry : std::filesystem::directory_iterator("/dev/shm"))
    {
        std::string name = entry.path().filename();
        if (name.rfind(prefix, 0) != 0)
            continue;
        int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
        int32_t words[7] = {};
        if (fd >= 0 && pread(fd, words, sizeof words, 0) == ssize_t(sizeof words) && words[6] == pid)
            found.push_back(name);
        if (fd >= 0)
            close(fd);
    }
    return found;
}

std::string withMember(const std::string &form, const char *key, int64_t value)
{
    json_object *js = json_tokener_parse(form.c_str());
    json_object_object_add(js, key, json_object_new_int64(value));
    std::string text = json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN);
    json_object_put(js);
    return text;
}

int64_t memberOf(const std::string &form, const char *key)
{
    json_object *js = json_tokener_parse(form.c_str());
    json_object *value = nullptr;
    int64_t result = js && json_object_object_get_ex(js, key, &value) ? json_object_get_int64(value) : 0;
    json_object_put(js);
    return result;
}

/// Makes an image and prints its interprocess form.
void writeForm()
{
    std::vector<int> expected = writerPixels();
    auto *pixels = static_cast<uint8_t *>(malloc(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        pixels[i] = uint8_t(expected[i]);
    ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, imageWidth, imageHeight, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    ZelImage_retain(image);
    char *form = ZelImage_getInterprocessString(image);
    ASSERT_NE(form, nullptr);
    printf("FORM=%s\n", form);
    fflush(stdout);
    free(form);
    ZelImage_release(image);
}

}  // namespace

// The roles, run only as the subprocesses of the tests below.

using SurfaceProcessRole = GlTest;

TEST_F(SurfaceProcessRole, DISABLED_Writer)
{
    writeForm();
    // Holds the surface until the test closes the input.
    char c;
    while (read(0, &c, 1) > 0)
    {
    }
}

TEST_F(SurfaceProcessRole, DISABLED_KilledWriter)
{
    writeForm();
    raise(SIGKILL);
}

TEST_F(SurfaceProcessRole, DISABLED_Reader)
{
    std::istringstream forms(getenv("ZEL_TEST_SURFACE_FORMS"));
    int index = 0;
    for (std::string form; std::getline(forms, form); ++index)
    {
        json_object *js = json_tokener_parse(form.c_str());
        bool resolved = false;
        std::vector<uint8_t> pixels(imageWidth * imageHeight * 4);
        ZelGlContext_perform([&](ZelGlContext context) {
            GLuint texture = 0, framebuffer = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, imageWidth, imageHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glViewport(0, 0, imageWidth, imageHeight);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            resolved = ZelImage_resolveInterprocessJsonOntoFramebuffer(js, context, false, true);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, imageWidth, imageHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        });
        printf("RESOLVED%d=%d\nPIXELS%d=", index, int(resolved), index);
        for (uint8_t p : pixels)
            printf("%d,", int(p));
        // The same form read as an image of this process.
        ZelImage image = ZelImage_makeFromJson(js);
        ZelImage_retain(image);
        const unsigned char *copy = image ? ZelImage_getBuffer(image, GL_BGRA) : nullptr;
        printf("\nIMAGE%d=", index);
        for (size_t i = 0; copy && i < image->pixelsWide * image->pixelsHigh * 4; ++i)
            printf("%d,", int(copy[i]));
        printf("\n");
        ZelImage_release(image);
        json_object_put(js);
    }
    printf("DONE=1\n");
    fflush(stdout);
}

// The tests.

using SurfaceAcrossProcesses = GlTest;

TEST_F(SurfaceAcrossProcesses, AnotherProcessDrawsTheImageAndNothingIsLeftBehind)
{
    Role writer("Writer");
    std::string form = writer.value("FORM");
    ASSERT_FALSE(form.empty()) << writer.err;
    auto id = uint32_t(memberOf(form, "ioSurface"));
    EXPECT_EQ(memberOf(form, "pixelsWide"), imageWidth);
    EXPECT_EQ(memberOf(form, "pixelsHigh"), imageHeight);
    struct stat st;
    ASSERT_EQ(stat(objectPath(id).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An id nobody has, and a record of the wrong size, fail cleanly.
    uint32_t staleId = id ^ 1;
    while (access(objectPath(staleId).c_str(), F_OK) == 0)
        staleId = (staleId + 2) & 0x7fffffff;
    std::string forms = form + "\n" + withMember(form, "ioSurface", staleId) + "\n" +
                        withMember(form, "pixelsWide", imageWidth - 1) + "\n";
    Role reader("Reader", forms);
    ASSERT_EQ(reader.value("DONE"), "1") << reader.err;
    EXPECT_EQ(reader.wait(), 0) << reader.err;

    EXPECT_EQ(reader.value("RESOLVED0"), "1") << reader.err;
    EXPECT_EQ(reader.value("PIXELS0"), expectedPixels());
    EXPECT_EQ(reader.value("IMAGE0"), expectedPixels());
    EXPECT_EQ(reader.value("RESOLVED1"), "0");
    EXPECT_EQ(reader.value("IMAGE1"), "");
    EXPECT_EQ(reader.value("RESOLVED2"), "0");
    EXPECT_EQ(reader.value("IMAGE2"), "");
    EXPECT_NE(reader.err.find("Error: IOSurfaceLookup(" + std::to_string(staleId) + ") failed."), std::string::npos)
        << reader.err;
    EXPECT_NE(reader.err.find("Error: IOSurfaceLookup(" + std::to_string(id) + ") failed."), std::string::npos)
        << reader.err;

    EXPECT_EQ(writer.wait(), 0) << writer.err;
    EXPECT_NE(access(objectPath(id).c_str(), F_OK), 0);
    EXPECT_TRUE(objectsMadeBy(writer.pid).empty());
    EXPECT_TRUE(objectsMadeBy(reader.pid).empty());
}

TEST_F(SurfaceAcrossProcesses, WhatAKilledProcessLeftIsRemovedByALaterStartAndALiveOnesObjectsStay)
{
    Role live("Writer");
    std::string liveForm = live.value("FORM");
    ASSERT_FALSE(liveForm.empty()) << live.err;
    Role writer("KilledWriter");
    std::string form = writer.value("FORM");
    ASSERT_FALSE(form.empty()) << writer.err;
    EXPECT_EQ(writer.wait(), -1);
    auto id = uint32_t(memberOf(form, "ioSurface"));
    ASSERT_NE(id, 0u);

    // The reader's first look at surfaces clears the dead writer's object (unless another test
    // process starting meanwhile did), so its form is stale; the live writer's is read.
    Role reader("Reader", form + "\n" + liveForm + "\n");
    ASSERT_EQ(reader.value("DONE"), "1") << reader.err;
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(reader.value("RESOLVED0"), "0");
    EXPECT_NE(access(objectPath(id).c_str(), F_OK), 0);
    EXPECT_TRUE(objectsMadeBy(writer.pid).empty());
    EXPECT_EQ(reader.value("RESOLVED1"), "1") << reader.err;
    EXPECT_EQ(reader.value("PIXELS1"), expectedPixels());
    EXPECT_EQ(live.wait(), 0) << live.err;
}

// A process in a pid namespace of its own (a container sharing /dev/shm) records a pid that
// names another process here: its objects stay while it lives, and go when it ends.
TEST_F(SurfaceAcrossProcesses, AWriterInAnotherPidNamespaceKeepsItsObjectsWhileItLives)
{
    const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--kill-child", "--mount-proc"};
    std::string command;
    for (const std::string &word : unshare)
        command += word + " ";
    if (system((command + "true 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a new pid namespace can't be made here (\"" << command << "true\" failed: it needs root "
                     << "or user namespaces)";

    Role writer("Writer", "", unshare);
    std::string form = writer.value("FORM");
    ASSERT_FALSE(form.empty()) << writer.err;
    auto id = uint32_t(memberOf(form, "ioSurface"));
    ASSERT_EQ(creatorPidOf(objectPath(id)), 1) << "the writer runs as pid 1 of its namespace";

    Role reader("Reader", form + "\n");
    ASSERT_EQ(reader.value("DONE"), "1") << reader.err;
    EXPECT_EQ(reader.wait(), 0) << reader.err;
    EXPECT_EQ(reader.value("RESOLVED0"), "1") << reader.err;
    EXPECT_EQ(reader.value("PIXELS0"), expectedPixels());
    EXPECT_EQ(access(objectPath(id).c_str(), F_OK), 0) << "the live writer's object was removed";

    EXPECT_EQ(writer.wait(), 0) << writer.err;
    EXPECT_NE(access(objectPath(id).c_str(), F_OK), 0);
}
