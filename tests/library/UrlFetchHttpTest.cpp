// Remote fetching against a small HTTP server that the test runs on a loopback port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "library/ZelUrlFetch.h"

namespace {

/// Answers each request with the handler of its path; one thread per connection.
class LoopbackHttpServer
{
public:
    using Handler = std::function<void(int fd)>;

    // The address is zeroed, so sin_port is 0 and the kernel picks a free loopback port, which
    // getsockname then reads back into port.
    LoopbackHttpServer()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A failure here is only recorded, so the test goes on and its fetches fail.
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
            ADD_FAILURE() << "cannot listen on the loopback interface";
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        // The acceptor starts last, once listener and port are set.
        acceptor = std::thread([this] { acceptLoop(); });
    }

    // stopping is set before the shutdown, so the accept4 that the shutdown makes fail ends the
    // loop. The acceptor is joined before connections is walked, because only the acceptor adds to
    // that vector.
    ~LoopbackHttpServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        acceptor.join();
        close(listener);
        for (std::thread &t : connections)
            t.join();
    }

    // Connection threads read routes without the mutex, so every route is added in SetUp before
    // any request is made.
    void route(const std::string &path, Handler handler)
    {
        routes[path] = std::move(handler);
    }

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    /// The request heads received so far.
    std::vector<std::string> requests()
    {
        // Returns a copy taken under the lock, because connection threads keep appending.
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    bool isStopping() const
    {
        return stopping;
    }

    // MSG_NOSIGNAL stops a write to a socket the client has closed from raising SIGPIPE in the
    // test process; the result is deliberately ignored.
    static void send(int fd, const std::string &bytes)
    {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // Each header line passed in must already end in CRLF; the length and "Connection: close" are
    // always added.
    static void respond(int fd, const std::string &status, const std::string &headers, const std::string &body)
    {
        send(fd, "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
    }

private:
    // A failed accept is retried until stopping is set.
    void acceptLoop()
    {
        while (!stopping)
        {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads only up to the blank line that ends the request head; a closed connection ends the
    // read with whatever arrived.
    void serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, size_t(got));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(head);
        }
        // The path is the text between the first two spaces: in "GET /ok HTTP/1.1", start is 4,
        // the next space is at 7, so the path is "/ok".
        size_t start = head.find(' ') + 1;
        std::string path = head.substr(start, head.find(' ', start) - start);
        auto found = routes.find(path);
        if (found != routes.end())
            found->second(fd);
        else
            respond(fd, "404 Not Found", "", "no route");
        // Shutting down the write side before closing lets the client see end of stream.
        shutdown(fd, SHUT_WR);
        close(fd);
    }

    int listener = -1;
    uint16_t port = 0;
    // Atomic because the acceptor and the handler threads read it while the destructor sets it.
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::map<std::string, Handler> routes;
    // Guards received only.
    std::mutex mutex;
    std::vector<std::string> received;
};

// On success the data has length bytes followed by a zero byte, which is checked; the test
// releases the buffer with free.
std::optional<std::string> fetch(const std::string &url)
{
    unsigned char *data = nullptr;
    uint32_t length = 0;
    if (!ZelUrl_fetch(url.c_str(), &data, &length))
        return std::nullopt;
    EXPECT_EQ(data[length], 0) << url;
    std::string content(reinterpret_cast<char *>(data), length);
    free(data);
    return content;
}

class UrlFetchHttp : public testing::Test
{
protected:
    // The limits are saved so that TearDown can restore them after setShortLimits.
    void SetUp() override
    {
        // The server is local: a proxy named in the environment must not stand in between.
        setenv("no_proxy", "127.0.0.1", 1);
        saved = ZelUrlFetch_getLimits();
        using Server = LoopbackHttpServer;
        server.route("/ok", [](int fd) { Server::respond(fd, "200 OK", "Content-Type: text/plain\r\n", "hello"); });
        // Redirects to an absolute URL on the same server.
        server.route("/redirect", [this](int fd) {
            Server::respond(fd, "302 Found", "Location: " + server.url("/ok") + "\r\n", "");
        });
        // Redirects to itself with a relative location, so the redirect limit is what ends the
        // fetch.
        server.route("/loop", [](int fd) { Server::respond(fd, "302 Found", "Location: /loop\r\n", ""); });
        server.route("/to-file",
                     [](int fd) { Server::respond(fd, "302 Found", "Location: file:///etc/hostname\r\n", ""); });
        server.route("/missing", [](int fd) { Server::respond(fd, "404 Not Found", "", "<h1>not here</h1>"); });
        server.route("/broken", [](int fd) { Server::respond(fd, "500 Internal Server Error", "", "oops"); });
        server.route("/empty", [](int fd) { Server::respond(fd, "200 OK", "", ""); });
        server.route("/big", [](int fd) { Server::respond(fd, "200 OK", "", std::string(5000, 'x')); });
        server.route("/big-unsized", [](int fd) {
            // No length announced: the limit must hold while the bytes arrive.
            Server::send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
        });
        // Announces 1000 bytes but sends 3, then stalls for up to 100 × 50 ms = 5 s, checking
        // isStopping so the destructor's join is not held up.
        server.route("/slow", [this](int fd) {
            Server::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nabc");
            for (int i = 0; i < 100 && !server.isStopping(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        // Builds a handler that answers 200 with the given content type; both pointers are string
        // literals, so they outlive the handler.
        auto body = [](const char *type, const char *bytes) {
            return [type, bytes](int fd) {
                Server::respond(fd, "200 OK", std::string("Content-Type: ") + type + "\r\n", bytes);
            };
        };
        // Latin-1 bytes under an upper-case type with no charset.
        server.route("/latin1", body("TEXT/HTML", "caf\xE9 \xFF"));
        server.route("/latin1-charset", body("text/html; charset=ISO-8859-1", "\xE9t\xE9"));
        server.route("/utf8", body("Text/Html; Charset=UTF-8", "caf\xC3\xA9"));
        server.route("/json", body("application/json", "\"\xE9\""));
        server.route("/other-charset", body("text/html; charset=windows-1252", "\xE9"));
    }
    void TearDown() override
    {
        ZelUrlFetch_setLimits(saved);
    }

    // A transfer slower than 100 bytes per second for 1 s is cut off, and bodies over 1000 bytes
    // are refused, so the 5000-byte routes fail.
    void setShortLimits()
    {
        ZelUrlFetchLimits limits = saved;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedSeconds = 1;
        limits.maximumBytes = 1000;
        ZelUrlFetch_setLimits(limits);
    }

    ZelUrlFetchLimits saved{};
    LoopbackHttpServer server;
};

}  // namespace

TEST_F(UrlFetchHttp, FetchesBodiesAndFollowsRedirects)
{
    EXPECT_EQ(fetch(server.url("/ok")), "hello");
    EXPECT_EQ(fetch(server.url("/redirect")), "hello");
    std::vector<std::string> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The first request head must carry the fetcher's User-Agent.
    EXPECT_NE(requests[0].find("User-Agent: Zel/2.4.2 ("), std::string::npos) << requests[0];
}

// Only HTML with no charset or with ISO-8859-1 is converted, so é (E9) becomes C3 A9 and FF
// becomes C3 BF. JSON and windows-1252 bodies pass through unchanged, so exactly two conversions
// are logged.
TEST_F(UrlFetchHttp, ConvertsLatin1HtmlOnly)
{
    struct Case
    {
        const char *path, *content;
    } cases[] = {
        {"/latin1", "caf\xC3\xA9 \xC3\xBF"},
        {"/latin1-charset", "\xC3\xA9t\xC3\xA9"},
        {"/utf8", "caf\xC3\xA9"},
        {"/json", "\"\xE9\""},
        {"/other-charset", "\xE9"},
    };
    ZelLogCapture log;
    for (const Case &c : cases)
        EXPECT_EQ(fetch(server.url(c.path)), c.content) << c.path;
    EXPECT_EQ(log.messages(), std::vector<std::string>(2, "Converted response from ISO Latin 1 to UTF-8."));
}

TEST_F(UrlFetchHttp, FailuresAreBoundedAndLogged)
{
    setShortLimits();
    struct Case
    {
        const char *path, *message;
    } cases[] = {
        {"/missing", "failed with HTTP status 404."},
        {"/broken", "failed with HTTP status 500."},
        {"/loop", "Error: cURL request failed: Number of redirects hit maximum amount (47)"},
        {"/to-file", "Error: cURL request failed: "},  // only http and https, redirects included
        {"/big", "is larger than 1000 bytes."},
        {"/big-unsized", "is larger than 1000 bytes."},
        {"/slow", "Error: cURL request failed: Timeout was reached (28)"},
    };
    for (const Case &c : cases)
    {
        // A fresh capture for each case, so each message is checked against its own fetch only.
        ZelLogCapture log;
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch(server.url(c.path)), std::nullopt) << c.path;
        EXPECT_TRUE(log.contains(c.message)) << c.path << ": " << testing::PrintToString(log.messages());
        // The whole failure, /slow included, must end within 4 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.path;
    }

    // The empty body gives nullopt without logging, so only the ftp refusal is logged.
    ZelLogCapture log;
    EXPECT_EQ(fetch(server.url("/empty")), std::nullopt);
    EXPECT_EQ(fetch("ftp://127.0.0.1/x"), std::nullopt);
    EXPECT_TRUE(log.contains("Error: cURL request failed: Unsupported protocol (1)"));
    EXPECT_EQ(log.messages().size(), 1u);  // the empty body fails silently
}
