#include "cli/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/descriptor.h"
#include "cli/failure.h"
#include "cli/io.h"
#include "cli/refusal.h"
#include "cli/signals.h"
#include "text/code_page.h"

namespace qorvane::cli {

namespace {

// A password file larger than this is not a password.
constexpr std::size_t kLargestPasswordFile = std::size_t{1} << 20;

// A password file as an editor leaves it: a UTF-8 byte order mark at its
// start (Windows editors begin UTF-8 files with one) and one line break at
// its end are not part of the password.
void dropFileMarks(Secret& password) {
    if (password.view().starts_with("\xEF\xBB\xBF")) password.removePrefix(3);
    if (password.view().ends_with("\r\n")) {
        password.removeSuffix(2);
    } else if (password.view().ends_with('\n')) {
        password.removeSuffix(1);
    }
}

Secret fromFile(const std::string& path) {
    const std::string named = "the password file " + path;
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw systemFailure("cannot open", named);
    // Cleared on every way out.
    struct Buffer {
        char bytes[512];
        ~Buffer() { wipe(bytes, sizeof bytes); }
    } buffer;
    Secret password;
    for (std::size_t got = sizeof buffer.bytes; got == sizeof buffer.bytes;) {
        got = readUpTo(fd.get(), buffer.bytes, sizeof buffer.bytes, named);
        password.append(std::string_view(buffer.bytes, got));
        if (password.size() > kLargestPasswordFile) {
            throw Failure{kBadInput, named + " is larger than 1 MiB"};
        }
    }
    dropFileMarks(password);
    return password;
}

// One line typed at the terminal, without its line break; what was typed
// when the input ends (Ctrl-D after some characters); nothing when it ends
// before anything was typed.
std::optional<Secret> readLine(int fd) {
    Secret line;
    for (;;) {
        char c = 0;
        if (tryRead(fd, &c, 1) <= 0) {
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
    signals::quietTerminal(fd, normal, quiet, question);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    tryWrite(fd, question);
    std::optional<Secret> answer = readLine(fd);
    ::tcsetattr(fd, TCSAFLUSH, &normal);
    signals::quietTerminal(-1, normal, quiet);
    tryWrite(fd, "\n");
    return answer;
}

Secret fromTerminal(bool confirm) {
    const Descriptor fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct termios normal {};
    if (!fd.valid() || ::tcgetattr(fd.get(), &normal) != 0) {
        throw Failure{kBadInput,
                      "no password: give --password-file FILE or set QORVANE_PASSWORD, or run on a terminal"};
    }
    std::optional<Secret> password = prompt(fd.get(), "Password: ", normal);
    std::optional<Secret> again;
    if (password && confirm) again = prompt(fd.get(), "Repeat password: ", normal);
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

Secret passwordFor(const Options& options, bool confirm) {
    Secret password = obtainPassword(options.passwordFile, confirm);
    if (options.raw) {
        refuseZeroByte(password.view(), 0, "the password");
        return password;
    }
    CodePageText converted = utf8ToCodePage(password.view());
    Secret codePage = Secret::adopt(converted.bytes);
    if (converted.refusal) throw Failure{kBadInput, describe(*converted.refusal, "the password")};
    return codePage;
}

}  // namespace qorvane::cli
