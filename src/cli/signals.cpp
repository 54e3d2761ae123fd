#include "cli/signals.h"

#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstring>

namespace qorvane::cli::signals {

namespace {

// Read by the handler, so set only with the signals held back.
char gFile[4096];
int gTerminal = -1;
struct termios gSettings {};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void undo(int signal) {
    if (gFile[0] != '\0') ::unlink(gFile);
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gSettings);
    // The signal's own action, once this handler returns.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

Held::Held() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = undo;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
        for (const int signal : kSignals) {
            struct sigaction before {};
            // A signal the caller ignores (nohup) stays ignored.
            if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
}

Held::~Held() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void removeOnSignal(const std::string& path) {
    const Held held;
    const std::size_t length = std::min(path.size(), sizeof gFile - 1);
    std::memcpy(gFile, path.data(), length);
    gFile[length] = '\0';
}

void restoreOnSignal(int fd, const struct termios& settings) {
    const Held held;
    gTerminal = fd;
    gSettings = settings;
}

}  // namespace qorvane::cli::signals
