#include "cli/signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace qorvane::cli::signals {

namespace {

// Read by the handlers, so set only with the signals held back.
char gFile[4096];
int gTerminal = -1;
int gCut = -1;
off_t gKeep = 0;
// Writes ahead under way, and whether a signal is cutting the file.
std::atomic<int> gWritingAhead = 0;
std::atomic<bool> gCutting = false;
struct termios gNormal {};
struct termios gQuiet {};
char gPrompt[64];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void cutBack(int fd, off_t keep) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (at < 0 || ::fstat(fd, &info) != 0) return;
    keep = std::max(at, keep);
    if (info.st_size > keep && ::ftruncate(fd, keep) != 0) {
        // The run is ending on a failure or a signal: that is what it reports.
    }
}

namespace {

void undo(int signal) {
    if (gFile[0] != '\0') ::unlink(gFile);
    if (gCut >= 0) {
        gCutting = true;
        while (gWritingAhead != 0) {
        }
        cutBack(gCut, gKeep);
    }
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gNormal);
    // The signal's own action, once this handler returns.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Ctrl-Z at a quiet prompt: the terminal gets its settings back for the
// shell, and what was typed of the password is dropped (the terminal drops
// it at Ctrl-Z anyway; after a SIGTSTP sent otherwise it would be the
// shell's next input); the process stops, and once it goes on echo is off
// again and the prompt shows anew, as sudo and ssh show theirs, for the
// password to be typed from its start.
void stop(int) {
    const int saved = errno;
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gNormal);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    std::signal(SIGTSTP, stop);
    if (gTerminal >= 0) {
        ::tcsetattr(gTerminal, TCSAFLUSH, &gQuiet);
        if (::write(gTerminal, gPrompt, std::strlen(gPrompt)) < 0) {
            // The prompt is a courtesy: the password is read all the same.
        }
    }
    errno = saved;
}

// Going on after any stop (SIGSTOP too): whatever the shell did with the
// terminal meanwhile, echo is off again.
void resume(int) {
    const int saved = errno;
    if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSANOW, &gQuiet);
    errno = saved;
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

void forget(const std::string& path) {
    const Held held;
    if (path.compare(0, sizeof gFile - 1, gFile) == 0) gFile[0] = '\0';
}

CutOnSignal::CutOnSignal(int fd, std::uint64_t keep) {
    const Held held;
    gCut = fd;
    gKeep = static_cast<off_t>(keep);
}

CutOnSignal::~CutOnSignal() {
    const Held held;
    gCut = -1;
}

WriteAhead::WriteAhead() {
    ++gWritingAhead;
    allowed_ = !gCutting;
}

WriteAhead::~WriteAhead() { --gWritingAhead; }

void quietTerminal(int fd, const struct termios& normal, const struct termios& quiet, const char* prompt) {
    const Held held;
    gTerminal = fd;
    const std::size_t length = std::min(std::strlen(prompt), sizeof gPrompt - 1);
    std::memcpy(gPrompt, prompt, length);
    gPrompt[length] = '\0';
    gNormal = normal;
    gQuiet = quiet;
    std::signal(SIGTSTP, fd >= 0 ? stop : SIG_DFL);
    std::signal(SIGCONT, fd >= 0 ? resume : SIG_DFL);
}

}  // namespace qorvane::cli::signals
