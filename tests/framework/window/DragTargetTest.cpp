// The paths of a dragged text/uri-list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "framework/window/ZelDragTarget.h"

TEST(DragTarget, UriListGivesTheLocalPathsInOrder)
{
    char host[HOST_NAME_MAX + 1] = "";
    gethostname(host, sizeof host);
    host[HOST_NAME_MAX] = '\0';
    struct Case
    {
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n", {"/tmp/a b.txt", "/tmp/c.txt"}},
        // Comments, blank lines, bare LF line ends and a last line without one.
        {"# a comment\n\nfile:///x\r\n  \r\nfile:///y", {"/x", "/y"}},
        // This machine by name, as localhost, or with no host; the scheme in any case.
        {"file://localhost/a\nfile://" + std::string(host) + "/b\nFILE:///c\nfile:/d", {"/a", "/b", "/c", "/d"}},
        // Escapes decode to bytes (UTF-8 here); a fragment or query is no part of the path.
        {"file:///tmp/%E2%9C%93%23x.txt#frag\nfile:///q?x=1", {"/tmp/\u2713#x.txt", "/q"}},
        // Other hosts, other schemes, relative paths.
        {"file://elsewhere.invalid/a\nhttp://example.com/b\nfile:c\nfile://localhost", {}},
        // Escapes that would cut the path short or that are broken.
        {"file:///a%00b\nfile:///a%zz\nfile:///a%4\nfile:///ok", {"/ok"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelDragTarget_pathsFromUriList(c.text), c.paths) << c.text;
}
