#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/files.h"

namespace qorvane::cli {

namespace {

// The terminal's settings while echo is off, restored if a signal ends the run.
int gTerminal = -1;
struct termios gSaved {};

void restoreTerminal(int signal) {
    ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void put(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Reads one line from the terminal, without its line break.
std::string readLine(int fd) {
    std::string line;
    char c;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

std::string prompt(int fd, const char* question) {
    put(fd, question);
    struct termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string answer = readLine(fd);
    ::tcsetattr(fd, TCSAFLUSH, &gSaved);
    put(fd, "\n");
    return answer;
}

std::string fromTerminal(bool confirm) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::tcgetattr(fd, &gSaved) != 0) {
        if (fd >= 0) ::close(fd);
        throw Failure{2, "no password: give --password-file FILE or set QORVANE_PASSWORD, or run on a terminal"};
    }
    gTerminal = fd;
    auto* previousInt = std::signal(SIGINT, restoreTerminal);
    auto* previousTerm = std::signal(SIGTERM, restoreTerminal);
    std::string password = prompt(fd, "Password: ");
    bool same = true;
    if (confirm) {
        std::string again = prompt(fd, "Repeat password: ");
        same = again == password;
        wipe(again);
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    ::close(fd);
    gTerminal = -1;
    if (!same) {
        wipe(password);
        throw Failure{2, "the two passwords differ"};
    }
    return password;
}

}  // namespace

void wipe(std::string& secret) {
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

std::string obtainPassword(const std::optional<std::string>& passwordFile, bool confirm) {
    if (passwordFile) {
        std::string password = readAll(passwordFile);
        if (password.ends_with("\r\n")) {
            password.resize(password.size() - 2);
        } else if (password.ends_with('\n')) {
            password.pop_back();
        }
        return password;
    }
    if (const char* fromEnvironment = std::getenv("QORVANE_PASSWORD")) return fromEnvironment;
    return fromTerminal(confirm);
}

}  // namespace qorvane::cli
