/*
 * Checks how ZelUrl turns paths, names and URLs into normalized URLs, and back into parts, POSIX
 * paths and escaped text, and how its bundle test logs what it cannot check. Returned texts are
 * read through take, which copies them into a std::string and frees any that nobody holds.
 * UrlFixture gives each test a canonical scratch folder, the working directory /w and no
 * executable path, then clears both settings in TearDown so the plain TEST cases see neither.
 * ScopedEnvironment changes a variable such as HOME or TMPDIR only for its scope.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelUrl.h"
#include "type/list/ZelList_ZelUrl.h"

namespace fs = std::filesystem;

namespace {

/// The text's bytes, or "(null)"; frees a text that nobody holds.
std::string take(ZelText text)
{
    std::string s = text ? text : "(null)";
    // A retain then a release frees a text whose count was 0, such as the unretained URL in
    // TypeOperationsAndList, and leaves a held one at its old count.
    ZelRetain(text);
    ZelRelease(text);
    return s;
}

std::string normalize(const char *text, ZelUrlNormalizeOptions options = ZelUrlNormalizeOption_none)
{
    return take(ZelUrl_normalize(text, options));
}

/// Sets (or, with NULL, unsets) an environment variable for the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const char *value) : name(name)
    {
        // Copied at once because setenv may invalidate the pointer getenv returned.
        if (const char *old = getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // An empty previous means the variable was unset, so it is unset again rather than set to
        // an empty value.
        if (previous)
            setenv(name.c_str(), previous->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;
};

/// A scratch folder, removed afterwards, and the working directory relative names see.
class UrlFixture : public testing::Test
{
protected:
    fs::path root;

    void SetUp() override
    {
        char pattern[] = "/tmp/zelurlXXXXXX";
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array; canonical
        // resolves symlinks so root matches the resolved paths normalize returns.
        root = fs::canonical(mkdtemp(pattern));
        // /w need not exist: relative names only join onto it, as in file:/w/a%20b.
        ZelUrl_setWorkingDirectory("/w");
        ZelUrl_setExecutablePath(nullptr);
    }
    void TearDown() override
    {
        ZelUrl_setWorkingDirectory(nullptr);
        ZelUrl_setExecutablePath(nullptr);
        fs::remove_all(root);
    }
    /// An application layout: <root>/app/bin/exe and <root>/app/Resources.
    std::string makeApplication()
    {
        // Resources sits beside the executable's bin folder; relative reads are expected to land
        // there, and an executable under a missing folder finds none.
        fs::create_directories(root / "app/bin");
        fs::create_directories(root / "app/Resources");
        std::ofstream(root / "app/bin/exe") << "";
        ZelUrl_setExecutablePath((root / "app/bin/exe").c_str());
        return (root / "app/Resources").string();
    }
};

}  // namespace

TEST_F(UrlFixture, NormalizesPathsNamesAndUrls)
{
    struct Case
    {
        const char *text;
        ZelUrlNormalizeOptions options;
        const char *expected;
    } cases[] = {
        {"a b", 0, "file:/w/a%20b"},
        {"", 0, "file:/w"},
        {"c:d", 0, "file:/w/c%3Ad"},  // one letter before ":" is no scheme
        {"file://host/a", 0, "file:/w/host/a"},
        {"/a#b", 0, "file:/a%23b"},
        {"/a:b", 0, "file:/a%3Ab"},
        {"/x/\xC3\xA9", 0, "file:/x/%C3%A9"},
        {"/w/sub/", 0, "file:/w/sub"},
        {"/w/a b", 0, "file:/w/a%20b"},
        {"file:///w/a%20b", 0, "file:/w/a%20b"},
        {"file:/a%2Fb", 0, "file:/a/b"},
        {"ab:c d", 0, "ab:c%20d"},
        {"http://x/a%20b c\xC3\xA9", 0, "http://x/a%20b%20c%C3%A9"},
        {"host/page", ZelUrlNormalizeOption_webDefault, "http://host/page"},
        {"host/page", 0, "file:/w/host/page"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalize(c.text, c.options), c.expected) << c.text;
    EXPECT_EQ(ZelUrl_normalize(nullptr, 0), nullptr);
}

TEST_F(UrlFixture, ExistingPathsResolveAndStayStable)
{
    fs::create_directories(root / "real dir");
    fs::create_symlink(root / "real dir", root / "link");
    std::ofstream(root / "real dir/f.txt") << "x";
    std::string expected = "file:" + root.string() + "/real%20dir/f.txt";

    // Through the link, out with .. and back in, the result still names the real folder with its
    // space escaped, and normalizing it again changes nothing.
    EXPECT_EQ(normalize((root / "link/../link/f.txt").c_str()), expected);
    EXPECT_EQ(normalize(expected.c_str()), expected);

    ScopedEnvironment home("HOME", root.c_str());
    EXPECT_EQ(normalize("~"), "file:" + root.string());
    EXPECT_EQ(normalize("~/"), "file:" + root.string());
    EXPECT_EQ(normalize("~/link/f.txt"), expected);
}

TEST_F(UrlFixture, MissingTmpPathsMoveToTheUserTemporaryFolder)
{
    ScopedEnvironment temporary("TMPDIR", root.c_str());
    // A missing /tmp path is read from TMPDIR instead, keeping the part after /tmp; with toWrite
    // it stays as named.
    EXPECT_EQ(normalize("/tmp/zel-missing/a.png"), "file:" + root.string() + "/zel-missing/a.png");
    EXPECT_EQ(normalize("/tmp/zel-missing/a.png", ZelUrlNormalizeOption_toWrite), "file:/tmp/zel-missing/a.png");
}

TEST_F(UrlFixture, PathWithColonReachesItsFile)
{
    fs::path file = root / "cal:1.data";
    std::ofstream(file) << "0.500 1.250";

    // The colon is escaped to %3A so it cannot read as a scheme, and getPosixPath decodes it back
    // to the name on disk.
    std::string url = normalize(file.c_str());
    EXPECT_EQ(url, "file:" + root.string() + "/cal%3A1.data");
    std::string path = take(ZelUrl_getPosixPath(url.c_str()));
    EXPECT_EQ(path, file.string());
    std::string content;
    std::getline(std::ifstream(path), content);
    EXPECT_EQ(content, "0.500 1.250");
}

TEST_F(UrlFixture, RelativeNamesUnderRootOrSandboxUseResourcesAndDesktop)
{
    std::string resources = makeApplication();
    fs::create_directories(root / "home");
    ScopedEnvironment home("HOME", (root / "home").c_str());
    // Unset so the machine's own desktop or sandbox settings cannot change the expected URLs.
    ScopedEnvironment desktop("XDG_DESKTOP_DIR", nullptr);
    ScopedEnvironment flatpak("FLATPAK_ID", nullptr);

    ZelUrl_setWorkingDirectory("/");
    // With / as working directory a relative name is read from resources but written to
    // HOME/Desktop, or to XDG_DESKTOP_DIR when that is set, or to the working directory / without
    // HOME.
    EXPECT_EQ(normalize("parameters.data"), "file:" + resources + "/parameters.data");
    EXPECT_EQ(normalize("parameters.data", ZelUrlNormalizeOption_toWrite),
              "file:" + root.string() + "/home/Desktop/parameters.data");
    {
        ScopedEnvironment xdg("XDG_DESKTOP_DIR", (root / "Schreibtisch").c_str());
        EXPECT_EQ(normalize("warped_01.png", ZelUrlNormalizeOption_toWrite),
                  "file:" + root.string() + "/Schreibtisch/warped_01.png");
    }
    {
        ScopedEnvironment noHome("HOME", nullptr);
        EXPECT_EQ(normalize("parameters.data", ZelUrlNormalizeOption_toWrite), "file:/parameters.data");
    }

    // A sandboxed application reads its own resources whatever its working directory.
    ZelUrl_setWorkingDirectory("/w");
    // With /w as working directory a relative read stays under /w until FLATPAK_ID moves it to
    // resources.
    EXPECT_EQ(normalize("templates"), "file:/w/templates");
    ScopedEnvironment sandbox("FLATPAK_ID", "org.zel.DomeCalibrator");
    EXPECT_EQ(normalize("templates"), "file:" + resources + "/templates");

    // Without a resources folder everything stays under the working directory.
    ZelUrl_setWorkingDirectory("/");
    ZelUrl_setExecutablePath((root / "nowhere/exe").c_str());
    EXPECT_EQ(normalize("calibrationimages"), "file:/calibrationimages");
}

TEST_F(UrlFixture, UnsetHomeDoesNotCrash)
{
    makeApplication();
    ScopedEnvironment noHome("HOME", nullptr);
    ScopedEnvironment desktop("XDG_DESKTOP_DIR", nullptr);
    // Without HOME the tilde expands to nothing, so ~/a becomes /a and ~ the bare file: URL; a
    // desktop file that is not found and a write both fall back to the working directory.
    EXPECT_EQ(normalize("~/a"), "file:/a");
    EXPECT_EQ(normalize("~"), "file:");
    EXPECT_EQ(normalize("zel-missing.desktop", ZelUrlNormalizeOption_findApplication), "file:/w/zel-missing.desktop");
    ZelUrl_setWorkingDirectory("/");
    EXPECT_EQ(normalize("a", ZelUrlNormalizeOption_toWrite), "file:/a");
}

TEST(Url, PosixPathEscapingAndDecoding)
{
    struct Case
    {
        const char *url;
        const char *path;
    } paths[] = {
        {"file:/a%2", "/a"},
        {"file:///a/b", "/a/b"},
        {"file:/a%3Ab", "/a:b"},
        {"file:relative/a", "relative/a"},
        {"file:/a%00b", "/a"},
        {"http://x/a", "(null)"},
        {"File:/a", "(null)"},
    };
    for (const Case &c : paths)
        EXPECT_EQ(take(ZelUrl_getPosixPath(c.url)), c.path) << c.url;
    EXPECT_EQ(ZelUrl_getPosixPath(nullptr), nullptr);

    // Space, '%', control bytes and characters with a meaning in URLs are escaped; '/', the marks
    // '!*()~ and bytes above 127 are kept, while escapeUTF8 escapes only those high bytes.
    EXPECT_EQ(take(ZelUrl_escapePosixPath("/a:b c%\"$&+,;=?@#\x01/'!*()~\xEA\x9E\x89")),
              "/a%3Ab%20c%25%22%24%26%2B%2C%3B%3D%3F%40%23%01/'!*()~\xEA\x9E\x89");
    EXPECT_EQ(take(ZelUrl_escapeUTF8("/x/\xC3\xA9 ")), "/x/%C3%A9 ");
    // Hex digits may be lower case and a trailing incomplete %2 is dropped: a%41%4a%2 gives aAJ.
    EXPECT_EQ(take(ZelUrl_decodeRFC3986("a%41%4a%2")), "aAJ");
    EXPECT_EQ(take(ZelUrl_decodeRFC3986("%zzb")), "");  // "zz" reads as 0, which ends the text
}

TEST(Url, SplitsUrlsIntoParts)
{
    // User keeps the password after its colon; absent parts come back NULL; port defaults to 80
    // for http, 443 for https and 0 for the other schemes here.
    struct Case
    {
        const char *url;
        const char *scheme, *user, *host;
        ZelInteger port;
        const char *path, *query, *fragment;
    } cases[] = {
        {"file:/a/b", "file", "(null)", "(null)", 0, "/a/b", "(null)", "(null)"},
        {"file:///a/b?q#f", "file", "(null)", "(null)", 0, "/a/b", "q", "f"},
        {"http://user:pw@example.com:8080/p?q=1#f", "http", "user:pw", "example.com", 8080, "/p", "q=1", "f"},
        {"http://example.com", "http", "(null)", "example.com", 80, "(null)", "(null)", "(null)"},
        {"https://example.com/a%20b", "https", "(null)", "example.com", 443, "/a%20b", "(null)", "(null)"},
        {"data:text/plain,x", "data", "(null)", "(null)", 0, "(null)", "(null)", "(null)"},
    };
    for (const Case &c : cases)
    {
        ZelText scheme, user, host, path, query, fragment;
        ZelInteger port = -1;
        ASSERT_TRUE(ZelUrl_getParts(c.url, &scheme, &user, &host, &port, &path, &query, &fragment)) << c.url;
        EXPECT_EQ(take(scheme), c.scheme) << c.url;
        EXPECT_EQ(take(user), c.user) << c.url;
        EXPECT_EQ(take(host), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(take(path), c.path) << c.url;
        EXPECT_EQ(take(query), c.query) << c.url;
        EXPECT_EQ(take(fragment), c.fragment) << c.url;
    }

    ZelInteger port = -1;
    EXPECT_TRUE(ZelUrl_getParts("https://example.com/", nullptr, nullptr, nullptr, &port, nullptr, nullptr, nullptr));
    EXPECT_EQ(port, 443);  // the default follows the scheme even when the scheme is not asked for

    // Never dereferenced: a failing call must leave every output untouched, for empty text, ab:c,
    // a relative file URL, an unescaped space and a 70000-character path.
    ZelText untouched = reinterpret_cast<ZelText>(0x1);
    std::string tooLong = "http://example.com/" + std::string(70000, 'a') + "?q";
    for (const char *url : {"", "ab:c", "file:relative", "http://x/a b", tooLong.c_str()})
    {
        EXPECT_FALSE(ZelUrl_getParts(url, &untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) << url;
        EXPECT_EQ(untouched, reinterpret_cast<ZelText>(0x1));
    }
    EXPECT_FALSE(ZelUrl_getParts(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(Url, SplitsFilePaths)
{
    // The folder keeps its trailing slash and the name loses only the last extension (b.tar.gz
    // gives b.tar and gz); .profile has an empty name; a name without '/' has no folder; escapes
    // are decoded.
    struct Case
    {
        const char *url;
        const char *path, *folder, *fileName, *extension;
    } cases[] = {
        {"file:/a/b.tar.gz", "/a/b.tar.gz", "/a/", "b.tar", "gz"},
        {"file:/a/.profile", "/a/.profile", "/a/", "", "profile"},
        {"file:/a/", "/a/", "/a/", "", "(null)"},
        {"file:name", "name", "(null)", "name", "(null)"},
        {"file:/d%20x/n%3A1.png", "/d x/n:1.png", "/d x/", "n:1", "png"},
    };
    for (const Case &c : cases)
    {
        ZelText path, folder, fileName, extension;
        ASSERT_TRUE(ZelUrl_getFileParts(c.url, &path, &folder, &fileName, &extension)) << c.url;
        EXPECT_EQ(take(path), c.path) << c.url;
        EXPECT_EQ(take(folder), c.folder) << c.url;
        EXPECT_EQ(take(fileName), c.fileName) << c.url;
        EXPECT_EQ(take(extension), c.extension) << c.url;
    }
    ZelText path = "untouched", folder = "untouched", fileName = "untouched", extension = "untouched";
    // A non-file URL sets the path output to NULL but leaves the folder output as it was.
    EXPECT_FALSE(ZelUrl_getFileParts("http://x/a.png", &path, &folder, &fileName, &extension));
    EXPECT_EQ(path, nullptr);
    EXPECT_STREQ(folder, "untouched");
    EXPECT_FALSE(ZelUrl_getFileParts("", &path, &folder, &fileName, &extension));
}

TEST(Url, RelativePathTestAndFileExtensions)
{
    // A single letter before ':' counts as relative, as in normalize; two letters make a URL.
    for (const char *yes : {"a", "a:b", "c:\\x"})
        EXPECT_TRUE(ZelUrl_isRelativePath(yes)) << yes;
    for (const char *no : {"", "/a", "~/a", "ab:c", "http://x"})
        EXPECT_FALSE(ZelUrl_isRelativePath(no)) << no;
    EXPECT_FALSE(ZelUrl_isRelativePath(nullptr));

    // Matching is case-insensitive, so photo.JPG is kept; any other extension, or none, gets the
    // first listed one appended, and a dot in the folder name is not taken as an extension.
    json_object *extensions = json_tokener_parse("[\"jpg\",\"jpeg\"]");
    struct Case
    {
        const char *name, *expected;
    } cases[] = {
        {"photo.JPG", "photo.JPG"},
        {"photo.jpeg", "photo.jpeg"},
        {"photo", "photo.jpg"},
        {"photo.png", "photo.png.jpg"},
        {"my.folder/photo", "my.folder/photo.jpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(ZelUrl_appendFileExtension(c.name, extensions)), c.expected) << c.name;
    json_object_put(extensions);
}

TEST(Url, TypeOperationsAndList)
{
    json_object *number = json_object_new_int(3);
    // Anything but a JSON string, NULL too, reads as an empty URL rather than NULL.
    EXPECT_EQ(take(ZelUrl_makeFromJson(number)), "");
    json_object_put(number);
    EXPECT_EQ(take(ZelUrl_makeFromJson(nullptr)), "");
    EXPECT_EQ(ZelTest_take(ZelUrl_getString(nullptr)), "\"\"");
    // A NULL URL writes as an empty JSON string, and the writer puts a backslash before each '/'.
    EXPECT_EQ(ZelTest_take(ZelUrl_getString("file:/a/b")), "\"file:\\/a\\/b\"");

    EXPECT_EQ(ZelTest_take(ZelUrl_getSummary(nullptr)), "");
    // The summary leaves '<' and '>' as they are.
    EXPECT_EQ(ZelTest_take(ZelUrl_getSummary("file:/a<b>")), "file:/a<b>");
    std::string longUrl = "http://x/" + std::string(2000, 'a');
    std::string summary = ZelTest_take(ZelUrl_getSummary(longUrl.c_str()));
    // The 2009-byte URL is cut to its first 1024 bytes and followed by an ellipsis.
    EXPECT_EQ(summary, longUrl.substr(0, 1024) + "\u2026");

    // The summary reads an unretained URL without freeing it.
    ZelUrl unretained = ZelUrl_normalize("http://x/y", 0);
    ZelTest_take(ZelUrl_getSummary(unretained));
    EXPECT_EQ(ZelHeap_getReferenceCount(unretained), 0);
    EXPECT_EQ(take(unretained), "http://x/y");

    ZelList_ZelUrl list = ZelListCreate_ZelUrl();
    ZelList_ZelUrl_retain(list);
    // Indexes count from 1, and reading past the end of a URL list gives an empty URL.
    EXPECT_EQ(take(ZelListGetValue_ZelUrl(list, 1)), "");  // never NULL, unlike a text list
    ZelListAppendValue_ZelUrl(list, ZelUrl_normalize("b", ZelUrlNormalizeOption_webDefault));
    ZelListAppendValue_ZelUrl(list, ZelUrl_normalize("a", ZelUrlNormalizeOption_webDefault));
    ZelListSort_ZelUrl(list);
    EXPECT_EQ(ZelTest_take(ZelList_ZelUrl_getString(list)), "[\"http:\\/\\/a\",\"http:\\/\\/b\"]");
    EXPECT_EQ(ZelTest_take(ZelList_ZelUrl_getSummary(list)),
              "List containing 2 items: <ul>\n<li>http://a</li>\n<li>http://b</li></ul>");
    ZelList_ZelUrl_release(list);
}

TEST_F(UrlFixture, PackageTestLogsWhatItCannotCheck)
{
    ZelLogCapture log;
    fs::create_directories(root / "folder.app");
    std::string folder = "file:" + root.string() + "/folder.app";
    // A plain folder named .app is not a bundle, and that answer is not an error, so nothing is
    // logged; non-file and empty URLs log nothing either.
    EXPECT_FALSE(ZelUrl_isBundle(folder.c_str()));
    EXPECT_TRUE(log.messages().empty());

    EXPECT_FALSE(ZelUrl_isBundle("http://x/a"));
    EXPECT_FALSE(ZelUrl_isBundle(""));
    EXPECT_TRUE(log.messages().empty());

    std::string missing = "file:" + root.string() + "/missing";
    EXPECT_FALSE(ZelUrl_isBundle(missing.c_str()));
    // A missing file logs the system's error text; a lone 0xFF byte logs as an invalid URL
    // instead.
    EXPECT_TRUE(log.contains("Error: Couldn't check '" + missing + "': No such file or directory"));

    EXPECT_FALSE(ZelUrl_isBundle("file:/a\xFF"));
    EXPECT_TRUE(log.contains("Error: Couldn't check 'file:/a\xFF': Invalid URL."));
}
