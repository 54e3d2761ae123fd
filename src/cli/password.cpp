#include "cli/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/failure.h"
#include "cli/signals.h"

namespace qorvane::cli {

namespace {

// A password file larger than this is not a password.
constexpr std::size_t kLargestPasswordFile = std::size_t{1} << 20;

void put(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

Secret fromFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw systemFailure("cannot open", path);
    Secret password;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const Failure failure = systemFailure("cannot read", path);
            wipe(buffer, sizeof buffer);
            ::close(fd);
            throw failure;
        }
        if (got == 0) break;
        password.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (password.size() > kLargestPasswordFile) {
            wipe(buffer, sizeof buffer);
            ::close(fd);
            throw Failure{kBadInput, "the password file " + path + " is larger than 1 MiB"};
        }
    }
    wipe(buffer, sizeof buffer);
    ::close(fd);
    // Windows editors begin UTF-8 files with a byte order mark.
    if (password.view().starts_with("\xEF\xBB\xBF")) password.removePrefix(3);
    if (password.view().ends_with("\r\n")) {
        password.removeSuffix(2);
    } else if (password.view().ends_with('\n')) {
        password.removeSuffix(1);
    }
    return password;
}

// One line typed at the terminal, without its line break; what was typed
// when the input ends (Ctrl-D after some characters); nothing when it ends
// before anything was typed.
std::optional<Secret> readLine(int fd) {
    Secret line;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (line.size() == 0) return std::nullopt;
            return line;
        }
        if (c == '\n') return line;
        line.append(std::string_view(&c, 1));
        wipe(&c, 1);
    }
}

std::optional<Secret> prompt(int fd, const char* question, const struct termios& normal) {
    // Echo goes off (and what was typed ahead is dropped) before the
    // question shows: what is typed once it shows is kept.
    struct termios quiet = normal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    signals::quietTerminal(fd, normal, quiet);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    put(fd, question);
    std::optional<Secret> answer = readLine(fd);
    ::tcsetattr(fd, TCSAFLUSH, &normal);
    signals::quietTerminal(-1, normal, quiet);
    put(fd, "\n");
    return answer;
}

Secret fromTerminal(bool confirm) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios normal {};
    if (fd < 0 || ::tcgetattr(fd, &normal) != 0) {
        if (fd >= 0) ::close(fd);
        throw Failure{kBadInput,
                      "no password: give --password-file FILE or set QORVANE_PASSWORD, or run on a terminal"};
    }
    std::optional<Secret> password = prompt(fd, "Password: ", normal);
    std::optional<Secret> again;
    if (password && confirm) again = prompt(fd, "Repeat password: ", normal);
    ::close(fd);
    if (!password || (confirm && !again)) throw Failure{kBadInput, "no password given (the input ended at the prompt)"};
    if (confirm && again->view() != password->view()) throw Failure{kBadInput, "the two passwords differ"};
    return std::move(*password);
}

}  // namespace

Secret obtainPassword(const std::optional<std::string>& passwordFile, bool confirm) {
    if (passwordFile) return fromFile(*passwordFile);
    if (const char* fromEnvironment = std::getenv("QORVANE_PASSWORD")) {
        Secret password;
        password.append(fromEnvironment);
        return password;
    }
    return fromTerminal(confirm);
}

}  // namespace qorvane::cli
