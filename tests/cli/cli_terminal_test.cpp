// qorvane-cli at a terminal of the test's own: the password prompt, with
// echo off, Ctrl-D and Ctrl-Z there, and a text typed on standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "cipher/encrypt.h"
#include "cli/cli_fixture.h"

namespace qorvane {
namespace {

using namespace std::chrono_literals;

// A terminal of the test's own: the run's /dev/tty.
class Terminal {
public:
    Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        ::grantpt(master_);
        ::unlockpt(master_);
        name_ = ::ptsname(master_);
    }
    ~Terminal() { ::close(master_); }
    const std::string& name() const { return name_; }

    // Waits until the run has written `prompt` after what was waited for
    // before (at most `patience`).
    bool waitFor(const std::string& prompt, std::chrono::seconds patience = 10s) {
        for (auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
            if (const auto at = shown_.find(prompt, waited_); at != std::string::npos) {
                waited_ = at + prompt.size();
                return true;
            }
            if (!readSome(100)) return false;
        }
        return false;
    }
    // All the run has written, once it has ended.
    const std::string& shown() {
        while (readSome(0)) {
        }
        return shown_;
    }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    void echo(bool on) {
        struct termios settings {};
        ::tcgetattr(master_, &settings);
        settings.c_lflag = on ? (settings.c_lflag | ECHO) : (settings.c_lflag & ~static_cast<tcflag_t>(ECHO));
        ::tcsetattr(master_, TCSANOW, &settings);
    }
    bool echoes() const {
        struct termios settings {};
        ::tcgetattr(master_, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }

private:
    // Whether something came within `milliseconds` (false at the end too).
    bool readSome(int milliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) <= 0) return milliseconds > 0;
        char buffer[256];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_;
    std::string name_;
    std::string shown_;
    std::size_t waited_ = 0;
};

// Waits until `done` holds (at most 10 s); whether it did.
bool waitUntil(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
        if (done()) return true;
    }
    return false;
}

// How often the process has gone to sleep, once it has begun to wait for
// its terminal again: a signal has woken it and been handled.
std::optional<long> sleepsAtTerminal(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (testing::slurp(proc / "wchan") != "wait_woken") return std::nullopt;
    const std::string status = testing::slurp(proc / "status");
    const auto at = status.find("voluntary_ctxt_switches:");
    if (at == std::string::npos) return std::nullopt;
    return std::stol(status.substr(at + std::strlen("voluntary_ctxt_switches:")));
}

// Keys typed at a prompt: once `prompt` shows, `keys`; with `stopFirst`,
// Ctrl-Z first (at the prompt shown before), on again (SIGCONT) once the
// run has taken it, the terminal left echoing meanwhile as a shell leaves
// it, and the keys once the prompt shows again.
struct Typed {
    std::string prompt;
    std::string keys;
    bool stopFirst = false;
};

// A run of `command` on "a text" (or its token, made with `password`) that
// asks for its password at the terminal.
struct PromptCase {
    std::string name;
    std::string command;
    std::string password;  // that the token opens with
    std::vector<Typed> typed;
    int exitStatus;
    std::string said;  // in the message of a failure
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class CliPrompt : public Cli, public ::testing::WithParamInterface<PromptCase> {};

// The prompt takes an empty line but not the end of input, and what is
// typed at it is never shown, also after Ctrl-Z and on again.
TEST_P(CliPrompt, ThePromptTakesAnEmptyLineButNotTheEndOfInput) {
    const PromptCase& c = GetParam();
    Terminal terminal;
    testing::Setup setup;
    setup.input = c.command == "encrypt" ? "a text" : encryptText("a text", c.password);
    setup.terminal = terminal.name();
    testing::Process run = start({c.command}, setup);
    for (const Typed& typed : c.typed) {
        if (!typed.stopFirst) {
            ASSERT_TRUE(terminal.waitFor(typed.prompt)) << typed.prompt;
        } else {
            std::optional<long> before;
            ASSERT_TRUE(waitUntil([&] { return (before = sleepsAtTerminal(run.pid())).has_value(); }));
            terminal.type("\x1a");
            ASSERT_TRUE(waitUntil([&] {
                const std::optional<long> now = sleepsAtTerminal(run.pid());
                return now && *now > *before;
            })) << "the run never took the Ctrl-Z";
            terminal.echo(true);
            ::kill(run.pid(), SIGCONT);
            ASSERT_TRUE(waitUntil([&] { return !terminal.echoes(); })) << "echo stays on after going on";
            ASSERT_TRUE(terminal.waitFor(typed.prompt)) << typed.prompt << " is not shown again after going on";
        }
        terminal.type(typed.keys);
    }
    const testing::Outcome outcome = run.wait();
    EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
    if (c.exitStatus != 0) {
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    } else if (c.command == "encrypt") {
        EXPECT_EQ(decryptToken(outcome.out.substr(0, outcome.out.size() - 1), c.password), "a text");
    } else {
        EXPECT_EQ(outcome.out, "a text");
    }
    if (!c.password.empty()) {
        EXPECT_EQ(terminal.shown().find(c.password), std::string::npos) << terminal.shown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPrompt,
    ::testing::Values(
        PromptCase{"EndOfInputIsNoPassword", "encrypt", "", {{"Password: ", "\x04"}}, 2, "no password given"},
        PromptCase{"AnEmptyLineIsAPassword", "encrypt", "", {{"Password: ", "\n"}, {"Repeat password: ", "\n"}}, 0, ""},
        PromptCase{"EchoStaysOffAfterCtrlZ",
                   "decrypt",
                   "not-shown",
                   {{"Password: ", ""}, {"Password: ", "not-shown\n", true}},
                   0,
                   ""},
        // What was typed before Ctrl-Z is dropped: the password is typed anew.
        PromptCase{"CtrlZStartsThePasswordAfresh",
                   "decrypt",
                   "typed-anew",
                   {{"Password: ", "dropped-"}, {"Password: ", "typed-anew\n", true}},
                   0,
                   ""},
        PromptCase{"CtrlZAtTheRepeatedPrompt",
                   "encrypt",
                   "twice",
                   {{"Password: ", "twice\n"}, {"Repeat password: ", "tw"}, {"Repeat password: ", "twice\n", true}},
                   0,
                   ""}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// At a terminal, one Ctrl-D at the start of a line ends the text, as for
// cat: what is typed after it belongs to no one's text. The terminal is the
// run's standard input; everything is typed at once, a second Ctrl-D at the
// end, and one more if the run still reads after a while (a run that reads
// on after the first would otherwise never end).
TEST_F(Cli, OneCtrlDEndsTheTextAtATerminal) {
    Terminal terminal;
    testing::Setup setup = withPassword();
    setup.terminal = terminal.name();
    testing::Process run("/bin/sh", {"-c", "exec \"$0\" encrypt <&3 3<&-", QORVANE_CLI}, setup, scratch_);
    terminal.type(
        "abc\n\x04"
        "echo a shell command line\n\x04");
    for (auto until = std::chrono::steady_clock::now() + 20s;
         running(run.pid()) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
    }
    terminal.type("\x04");
    const testing::Outcome outcome = run.wait();
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(opened(outcome.out), "abc\n");
}

}  // namespace
}  // namespace qorvane
