#pragma once
// Running a piece of a test as an ordinary user: root ignores file modes, so a test of what a
// mode forbids runs its body in a child process that has dropped to "nobody" (when the tests
// run as root) and hands back a text.
//
//     chownToNobody(folder);  // what the body must reach
//     std::optional<std::string> said = ZelTest_asUnprivileged([&] { return tryToRead(path); });
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

/// The user and group ids the body runs under: "nobody" and its group when the tests run as
/// root, the current ones otherwise.
inline uid_t ZelTest_unprivilegedUser()
{
    if (geteuid() != 0)
        return geteuid();
    struct passwd *nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

inline gid_t ZelTest_unprivilegedGroup()
{
    if (geteuid() != 0)
        return getegid();
    struct passwd *nobody = getpwnam("nobody");
    return nobody ? nobody->pw_gid : 65534;
}

/// Hands a path to the user the body runs under.
inline bool ZelTest_giveToUnprivileged(const std::string &path)
{
    return lchown(path.c_str(), ZelTest_unprivilegedUser(), ZelTest_unprivilegedGroup()) == 0;
}

/// Runs `body` as the unprivileged user: in a child process when the tests run as root (the
/// child only calls the body, writes its text and ends), here otherwise. Nothing when the child
/// could not drop its privileges or ended without a text.
inline std::optional<std::string> ZelTest_asUnprivileged(const std::function<std::string()> &body)
{
    if (geteuid() != 0)
        return body();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    uid_t user = ZelTest_unprivilegedUser();
    gid_t group = ZelTest_unprivilegedGroup();
    pid_t child = fork();
    if (child == 0)
    {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0)
            _exit(2);
        std::string text = body();
        size_t done = 0;
        while (done < text.size())
        {
            ssize_t n = write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    if (child < 0)
    {
        close(pipeFds[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}
