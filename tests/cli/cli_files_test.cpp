// qorvane-cli against what a user may name as its input and output: FIFOs,
// devices, symbolic links, files of any mode, standard input at an offset,
// files that change under it, signals and a full device (a terminal: in
// cli_terminal_test.cpp).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cli/cli_fixture.h"
#include "cli/signals.h"
#include "text/code_page.h"

namespace qorvane {
namespace {

using namespace std::chrono_literals;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode;
}

// The run also asks for a megabyte of room in the pipe, so that a long
// token does not move in turns of 64 KiB.
TEST_F(Cli, OutputToAFifoIsWrittenIntoAndStaysAFifo) {
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
    int room = 0;
    auto reader = std::async(std::launch::async, [&] {
        const int fd = ::open(work("fifo").c_str(), O_RDONLY);
        std::string got;
        char piece[4096];
        for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) got.append(piece, static_cast<std::size_t>(n));
        room = ::fcntl(fd, F_GETPIPE_SZ);
        ::close(fd);
        return got;
    });
    const auto run = cli({"encrypt", "-o", work("fifo")}, "into a pipe");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(opened(reader.get()), "into a pipe");
    EXPECT_TRUE(S_ISFIFO(modeOf(work("fifo"))));
    EXPECT_EQ(room, 1 << 20);
}

TEST_F(Cli, OutputToADeviceIsWrittenIntoAndStaysADevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device needs root";
    ASSERT_EQ(::mknod(work("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // like /dev/null
    const auto run = cli({"encrypt", "-o", work("null")}, "into a device");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(S_ISCHR(modeOf(work("null"))));
    EXPECT_EQ(filesInWork(), std::vector<std::string>{"null"});
}

TEST_F(Cli, OutputThroughASymlinkReplacesItsTargetAndKeepsTheLink) {
    testing::spill(work("real.txt"), "old");
    fs::create_symlink("real.txt", work("link"));
    fs::create_symlink("link", work("link-to-link"));
    const auto run = cli({"encrypt", "-o", work("link-to-link")}, "through links");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(work("link")));
    EXPECT_TRUE(fs::is_symlink(work("link-to-link")));
    EXPECT_EQ(opened(testing::slurp(work("real.txt"))), "through links");
    EXPECT_EQ(filesInWork(), (std::vector<std::string>{"link", "link-to-link", "real.txt"}));
}

TEST_F(Cli, AReplacedFileKeepsItsModeAndANewOneGetsTheUsualMode) {
    for (const mode_t mode : {0644, 0600, 0640, 0444}) {
        testing::spill(work("out"), "old");
        ::chmod(work("out").c_str(), mode);
        const auto run = cli({"encrypt", "-o", work("out")}, "text");
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(modeOf(work("out")) & 07777, mode);
        fs::remove(work("out"));
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(cli({"encrypt", "-o", work("new")}, "text").exitStatus, 0);
    EXPECT_EQ(modeOf(work("new")) & 07777, 0666 & ~mask);
}

TEST_F(Cli, ALongOutputNameIsNoProblem) {
    const std::string name(250, 'n');
    const auto run = cli({"encrypt", "-o", work(name)}, "long name");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(opened(testing::slurp(work(name))), "long name");
    EXPECT_EQ(filesInWork(), std::vector<std::string>{name});
}

// Names of the run's own open files write into them, where they stand: a
// file that standard output appends to keeps what it held.
TEST_F(Cli, OutputToItsOwnOpenFilesWritesIntoThem) {
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
        testing::spill(work("notes.txt"), "earlier notes\n");
        const std::string command = "\"$0\" encrypt -o \"$1\" >> \"$2\"";
        const testing::Outcome run = testing::spawn("/bin/sh", {"-c", command, QORVANE_CLI, name, work("notes.txt")},
                                                    "appended", {{"QORVANE_PASSWORD", "pw"}}, scratch_);
        EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
        const std::string notes = testing::slurp(work("notes.txt"));
        ASSERT_EQ(notes.rfind("earlier notes\n", 0), 0u) << name;
        EXPECT_EQ(opened(notes.substr(14)), "appended") << name;
    }
    const testing::Outcome piped = testing::spawn("/bin/sh", {"-c", "\"$0\" encrypt -o /dev/stdout | cat", QORVANE_CLI},
                                                  "through a pipe", {{"QORVANE_PASSWORD", "pw"}}, scratch_);
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(opened(piped.out), "through a pipe");
}

// The file's own permissions count, as for a redirection; where no new file
// can be made beside it or take its place, the file itself is written.
TEST_F(Cli, OutputRespectsPermissionsAsARedirectionDoes) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    fs::permissions(scratch_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const auto asNobody = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", QORVANE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return testing::spawn("/usr/bin/setpriv", all, "text", {{"QORVANE_PASSWORD", "pw"}}, scratch_);
    };
    const auto own = [](const fs::path& path, uid_t user, mode_t mode) {
        (void)!::chown(path.c_str(), user, static_cast<gid_t>(-1));
        ::chmod(path.c_str(), mode);
    };
    const uid_t nobody = 65534;
    // A read-only file of the runner's own in a folder it may write: refused.
    own(work(""), nobody, 0755);
    testing::spill(work("read-only"), "precious");
    own(work("read-only"), nobody, 0444);
    const testing::Outcome refused = asNobody({"encrypt", "-o", work("read-only")});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
    EXPECT_EQ(testing::slurp(work("read-only")), "precious");
    // Its own file in a folder it may not write: written in place.
    own(work(""), 0, 0755);
    testing::spill(work("mine"), "old");
    own(work("mine"), nobody, 0644);
    const testing::Outcome inPlace = asNobody({"encrypt", "-o", work("mine")});
    EXPECT_EQ(inPlace.exitStatus, 0) << inPlace.err;
    EXPECT_EQ(opened(testing::slurp(work("mine"))), "text");
    // ... unless it is the input too, which writing in place would destroy.
    testing::spill(work("mine"), "precious");
    const testing::Outcome ownInput = asNobody({"encrypt", work("mine"), "-o", work("mine")});
    EXPECT_EQ(ownInput.exitStatus, 2);
    EXPECT_NE(ownInput.err.find("it is the input"), std::string::npos) << ownInput.err;
    EXPECT_EQ(testing::slurp(work("mine")), "precious");
    // Another user's writable file in a sticky folder: written in place, its owner kept.
    own(work(""), 0, 01777);
    testing::spill(work("shared"), "old");
    own(work("shared"), 0, 0666);
    const testing::Outcome sticky = asNobody({"encrypt", "-o", work("shared")});
    EXPECT_EQ(sticky.exitStatus, 0) << sticky.err;
    EXPECT_EQ(opened(testing::slurp(work("shared"))), "text");
    struct stat info {};
    ::stat(work("shared").c_str(), &info);
    EXPECT_EQ(info.st_uid, 0u);
    own(work(""), 0, 0755);
}

// Runs that a signal ends while they write.
class CliSignals : public Cli {
protected:
    // Encrypts 64 MiB into out.tok, which holds "old", and sends SIGTERM as
    // soon as `writing` says the run writes; again, up to three times, if the
    // run was over first. The run must end by the signal and leave out.tok as
    // it was and nothing beside it.
    void killWhileWriting(const testing::Setup& setup, const std::function<bool(pid_t)>& writing) {
        testing::spill(work("in.txt"), asciiText(64 << 20, 1));
        bool caught = false;
        for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
            testing::spill(work("out.tok"), "old");
            testing::Process run = start({"encrypt", work("in.txt"), "-o", work("out.tok")}, setup);
            for (auto until = std::chrono::steady_clock::now() + 10s;
                 !caught && std::chrono::steady_clock::now() < until && running(run.pid());
                 std::this_thread::sleep_for(1ms)) {
                caught = writing(run.pid());
            }
            if (caught) ::kill(run.pid(), SIGTERM);
            const testing::Outcome outcome = run.wait();
            if (!caught) continue;
            EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM);
            EXPECT_EQ(testing::slurp(work("out.tok")), "old");
            EXPECT_EQ(filesInWork(), (std::vector<std::string>{"in.txt", "out.tok"}));
        }
        EXPECT_TRUE(caught) << "the run never got to writing before it ended";
    }
};

// Writing has begun once the run holds a new, unnamed file in the folder.
TEST_F(CliSignals, ASignalWhileWritingLeavesTheOldFileAndNothingElse) {
    killWhileWriting(withPassword(), [&](pid_t pid) {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            const std::string target = fs::read_symlink(fd.path(), error).string();
            if (target.rfind(work("").string(), 0) == 0 && target.find("in.txt") == std::string::npos) return true;
        }
        return false;
    });
}

// A run in two halves writes the second half ahead of the first into a file
// that it writes in place (standard output, as a shell's redirection opens
// it): a signal that ends it meanwhile, even one that cannot be caught
// (SIGKILL), leaves a beginning there, as a run that writes in order does,
// not a gap of zero bytes and the second half after it. A decryption leaves
// the text's beginning, an encryption a token's: digits only. (Where there
// is one core to run on, the run writes in order anyway.)
// Whether a process holds an unnamed file of a folder open (one made with
// O_TMPFILE shows as "#inode (deleted)").
bool holdsAnUnnamedFile(pid_t pid, const std::string& folder) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind(folder, 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
    }
    return false;
}

struct InPlaceCase {
    const char* command;
    int signal;
};

class CliSignalsInPlace : public CliSignals, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(CliSignalsInPlace, ASignalWhileWritingAFileInPlaceLeavesABeginning) {
    const InPlaceCase& c = GetParam();
    const bool decrypting = c.command == std::string("decrypt");
    const std::string text = asciiText(48 << 20, 2);
    testing::spill(work("input"), decrypting ? encryptText(text, "pw") : text);
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
        testing::Setup setup = withPassword();
        setup.outputPath = work("out").string();
        testing::Process run = start({c.command, work("input")}, setup);
        // Writing has begun once the output holds anything.
        for (auto until = std::chrono::steady_clock::now() + 10s;
             !caught && std::chrono::steady_clock::now() < until && running(run.pid());
             std::this_thread::sleep_for(1ms)) {
            std::error_code error;
            caught = fs::file_size(work("out"), error) > 0 && !error;
        }
        // Both halves are under way once the second half's text is held
        // ahead in an unnamed file beside the output; where that never comes
        // (one core, or a run that ends first), the signal goes once the run
        // has written for a moment.
        for (auto until = std::chrono::steady_clock::now() + 200ms;
             caught && std::chrono::steady_clock::now() < until && running(run.pid()) &&
             !holdsAnUnnamedFile(run.pid(), work("").string());
             std::this_thread::sleep_for(1ms)) {
        }
        if (caught) caught = running(run.pid());
        if (caught) ::kill(run.pid(), c.signal);
        const testing::Outcome outcome = run.wait();
        if (!caught) continue;
        EXPECT_EQ(outcome.exitStatus, 128 + c.signal);
        const std::string left = testing::slurp(work("out"));
        const std::size_t same =
            decrypting ? std::mismatch(left.begin(), left.end(), text.begin(), text.end()).first - left.begin()
                       : std::min(left.find_first_not_of("0123456789ABCDEF"), left.size());
        EXPECT_EQ(same, left.size()) << left.size() << " bytes left, a beginning only up to byte " << same;
    }
    EXPECT_TRUE(caught) << "the run never got to writing before it ended";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalsInPlace,
                         ::testing::Values(InPlaceCase{"decrypt", SIGTERM}, InPlaceCase{"decrypt", SIGKILL},
                                           InPlaceCase{"encrypt", SIGTERM}, InPlaceCase{"encrypt", SIGKILL}),
                         [](const auto& info) {
                             return std::string(info.param.command) + (info.param.signal == SIGKILL ? "Kill" : "Term");
                         });

// Where the system gives no second thread (a process short of memory, as
// under ulimit -v, or of threads), a long input is worked on in one pass
// (or its halves one after the other) all the same: the token made, and
// the text given back, from a file and from a pipe each.
TEST_F(Cli, WithoutASecondThreadALongInputIsWorkedOnInOnePass) {
#ifndef QORVANE_NO_THREADS
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot take a preloaded library";
#else
    const std::string text = asciiText(6 << 20, 3);
    testing::spill(work("text"), text);
    const std::map<std::string, std::string> environment{{"QORVANE_PASSWORD", "pw"},
                                                         {"LD_PRELOAD", QORVANE_NO_THREADS}};
    for (const bool piped : {false, true}) {
        const testing::Outcome made = piped ? cli({"encrypt", "-o", work("token")}, text, environment)
                                            : cli({"encrypt", work("text"), "-o", work("token")}, "", environment);
        EXPECT_EQ(made.exitStatus, 0) << (piped ? "piped: " : "from a file: ") << made.err;
        EXPECT_TRUE(opened(testing::slurp(work("token"))) == text) << (piped ? "piped" : "from a file");
    }
    const std::string token = testing::slurp(work("token"));
    for (const bool piped : {false, true}) {
        const testing::Outcome back =
            piped ? cli({"decrypt"}, token, environment) : cli({"decrypt", work("token")}, "", environment);
        EXPECT_EQ(back.exitStatus, 0) << (piped ? "piped: " : "from a file: ") << back.err;
        EXPECT_TRUE(back.out == text) << (piped ? "piped" : "from a file");
    }
#endif
}

// Where a second half finds too little memory to be read on its own (a
// process short of memory, as under ulimit -v), a long token is decrypted
// in one pass, which needs less, rather than refused.
TEST_F(Cli, TooLittleMemoryForASecondHalfDecryptsInOnePass) {
#ifndef QORVANE_SHORT_OF_MEMORY
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot take a preloaded library";
#else
    const std::string text = asciiText(6 << 20, 4);
    testing::spill(work("token"), encryptText(text, "pw"));
    const std::map<std::string, std::string> environment{{"QORVANE_PASSWORD", "pw"},
                                                         {"LD_PRELOAD", QORVANE_SHORT_OF_MEMORY}};
    for (const bool piped : {false, true}) {
        const testing::Outcome back = piped ? cli({"decrypt"}, testing::slurp(work("token")), environment)
                                            : cli({"decrypt", work("token")}, "", environment);
        EXPECT_EQ(back.exitStatus, 0) << (piped ? "piped: " : "from a file: ") << back.err;
        EXPECT_TRUE(back.out == text) << (piped ? "piped" : "from a file");
    }
#endif
}

// The same for a long text to encrypt that comes through a pipe: its second
// half's thread finds too little memory before either half writes, and the
// text is sealed in one pass.
TEST_F(Cli, TooLittleMemoryForASecondHalfEncryptsInOnePass) {
#ifndef QORVANE_SHORT_OF_MEMORY
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot take a preloaded library";
#else
    const std::string text = asciiText(6 << 20, 5);
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
    std::thread writer([&] { testing::spill(work("fifo"), text); });
    const testing::Outcome made =
        cli({"encrypt", work("fifo")}, "", {{"QORVANE_PASSWORD", "pw"}, {"LD_PRELOAD", QORVANE_SHORT_OF_MEMORY}});
    writer.join();
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_TRUE(opened(made.out) == text);
#endif
}

// Under a limit on address space (ulimit -v) that a run on one core gets
// through, a run on two cores gets through too: where a half cannot get its
// memory, the run gives way to one pass, and what the halves took (the
// second thread's stack among it) is back for that pass. For each command,
// the least limit (in steps of 1000 KiB) that one core needs, and the ten
// above it, are tried on two.
TEST_F(Cli, TwoCoresGetThroughWhereOneDoesUnderALimitOnAddressSpace) {
#ifndef QORVANE_ADDRESS_LIMITS
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot run under ulimit -v";
#else
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core to run on";
    const std::string text = asciiText(8 << 20, 6);
    testing::spill(work("text"), text);
    testing::spill(work("token"), encryptText(text, "pw"));
    // A run limited to `kib` KiB, on the first core only when `oneCore` (the
    // run takes this thread's cores).
    const auto runUnder = [&](long kib, bool oneCore, const std::string& command, const std::string& input) {
        cpu_set_t first;
        CPU_ZERO(&first);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
        if (oneCore) ::sched_setaffinity(0, sizeof first, &first);
        testing::Process run(
            "/bin/sh",
            {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", QORVANE_CLI, command, work(input)},
            withPassword(), scratch_);
        if (oneCore) ::sched_setaffinity(0, sizeof all, &all);
        return run.wait();
    };
    for (const auto& [command, input] : {std::pair{"encrypt", "text"}, std::pair{"decrypt", "token"}}) {
        long least = 0;
        for (long kib = 4000; kib <= 64000 && least == 0; kib += 1000) {
            if (runUnder(kib, true, command, input).exitStatus == 0) least = kib;
        }
        ASSERT_NE(least, 0) << command << " never got through on one core";
        for (long kib = least; kib <= least + 10000; kib += 1000) {
            const testing::Outcome outcome = runUnder(kib, false, command, input);
            EXPECT_EQ(outcome.exitStatus, 0) << command << " under " << kib << " KiB (one core got through from "
                                             << least << " KiB): " << outcome.err;
            if (outcome.exitStatus == 0) {
                EXPECT_TRUE(command == std::string("encrypt") ? opened(outcome.out) == text : outcome.out == text);
            }
        }
    }
#endif
}

// White space after a token (a file padded with it) or in place of one is
// read back from the end a piece at a time and costs no memory: under a
// limit on address space that a token padded with 4 MiB gets through, one
// padded with 24 MiB opens too, and 24 MiB of white space alone is refused
// as holding no digits.
TEST_F(Cli, WhiteSpaceAfterATokenTakesNoMemory) {
#ifndef QORVANE_ADDRESS_LIMITS
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot run under ulimit -v";
#else
    const std::string text = "a padded token";
    const std::string token = encryptText(text, "pw") + "\n";
    const auto spaces = [](std::size_t mebibytes) { return std::string(mebibytes << 20, ' '); };
    testing::spill(work("short"), token + spaces(4));
    testing::spill(work("long"), token + spaces(24));
    testing::spill(work("blank"), spaces(24));
    const auto runUnder = [&](long kib, const std::string& input) {
        return testing::Process("/bin/sh",
                                {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" decrypt \"$1\"",
                                 QORVANE_CLI, work(input)},
                                withPassword(), scratch_)
            .wait();
    };
    long least = 0;
    for (long kib = 4000; kib <= 64000 && least == 0; kib += 1000) {
        if (runUnder(kib, "short").exitStatus == 0) least = kib;
    }
    ASSERT_NE(least, 0) << "the token padded with 4 MiB never got through";
    const long kib = least + 2000;
    const testing::Outcome padded = runUnder(kib, "long");
    EXPECT_EQ(padded.exitStatus, 0) << "under " << kib << " KiB: " << padded.err;
    EXPECT_EQ(padded.out, text);
    const testing::Outcome blank = runUnder(kib, "blank");
    EXPECT_EQ(blank.exitStatus, 2);
    EXPECT_NE(blank.err.find("it holds no hexadecimal digits"), std::string::npos)
        << "under " << kib << " KiB: " << blank.err;
#endif
}

// A short piped input holds about the memory that the same input in a file
// does: the memory kept for it is asked for ahead only in proportion to what
// has come, not a whole stretch at once. Under an emulator (qemu-user) the
// peak counts the emulator's own books for the memory reserved, which says
// nothing of the program's.
TEST_F(Cli, AShortPipedInputHoldsNoMoreMemoryThanAShortFile) {
#if defined(QORVANE_CLI_EMULATED)
    GTEST_SKIP() << "an emulator's own memory for the reservation counts in the peak";
#endif
    const std::string text = "a short text";
    testing::spill(work("text"), text);
    testing::spill(work("token"), encryptText(text, "pw"));
    for (const auto& [command, input] : {std::pair{"encrypt", "text"}, std::pair{"decrypt", "token"}}) {
        testing::Setup fromFile = withPassword();
        fromFile.inputFile = work(input);
        const testing::Outcome file = testing::Process(QORVANE_CLI, {command}, fromFile, scratch_).wait();
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        testing::Setup fromPipe = withPassword();
        fromPipe.inputDescriptor = ends[0];
        const std::string bytes = testing::slurp(work(input));
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        const testing::Outcome piped = testing::Process(QORVANE_CLI, {command}, fromPipe, scratch_).wait();
        ::close(ends[0]);
        ASSERT_EQ(file.exitStatus, 0) << file.err;
        ASSERT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_LT(piped.peakKiB, file.peakKiB + 4096)
            << command << ": " << piped.peakKiB << " KiB piped, " << file.peakKiB << " KiB from a file";
    }
}

// Where memory cannot be reserved for a piped input (ulimit -v, a failed
// mmap), the input is kept in a temporary file from its first byte: never
// written back into standard input, which for a socket would send the text
// back to its peer.
TEST_F(Cli, APipedInputWithNoRoomInMemoryGoesToATemporaryFile) {
#ifndef QORVANE_NO_LARGE_MAPPINGS
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot take a preloaded library";
#else
    const std::string text = "the secret text\n";
    const struct {
        const char* name;
        int (*connect)(int ends[2]);
    } inputs[] = {
        {"pipe", [](int ends[2]) { return ::pipe(ends); }},
        {"socket", [](int ends[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        int ends[2];  // the run reads the first; the second is the peer that wrote the text
        ASSERT_EQ(input.connect(ends), 0);
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // The end of input: a socket's peer shuts its sending side and listens
        // on; a pipe's writer closes.
        const bool socket = ::shutdown(ends[1], SHUT_WR) == 0;
        if (!socket) ::close(ends[1]);
        testing::Setup setup = withPassword();
        setup.inputDescriptor = ends[0];
        setup.environment["LD_PRELOAD"] = QORVANE_NO_LARGE_MAPPINGS;
        const testing::Outcome outcome = start({"encrypt"}, setup).wait();
        ::close(ends[0]);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(opened(outcome.out), text);
        if (socket) {
            char back[64];
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            EXPECT_LE(::read(ends[1], back, sizeof back), 0) << "the text went back to the input";
            ::close(ends[1]);
        }
    }
#endif
}

// Where a file system refuses unnamed files, the new file has a short name
// until it is in place: it takes the old file's place at the end, and a
// signal that ends the run removes it.
TEST_F(CliSignals, WithoutUnnamedFilesANamedOneIsUsedAndNeverLeftBehind) {
#ifndef QORVANE_NO_UNNAMED_FILES
    GTEST_SKIP() << "the library that refuses unnamed files cannot be preloaded into this build's program";
#else
    testing::Setup setup = withPassword("named");
    setup.environment["LD_PRELOAD"] = QORVANE_NO_UNNAMED_FILES;
    testing::spill(work("out.tok"), "old");
    ::chmod(work("out.tok").c_str(), 0640);
    const testing::Outcome done = start({"encrypt", "-o", work("out.tok")}, setup).wait();
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(opened(testing::slurp(work("out.tok"))), "named");
    EXPECT_EQ(modeOf(work("out.tok")) & 07777, 0640u);
    EXPECT_EQ(filesInWork(), std::vector<std::string>{"out.tok"});

    setup.input.clear();
    killWhileWriting(setup, [&](pid_t) {
        for (const std::string& name : filesInWork()) {
            if (name.rfind(".qv", 0) == 0) return true;
        }
        return false;
    });
#endif
}

// A file written anew reaches the disk before it takes the old one's place,
// and its folder after, so that a crash leaves the old file or the new one
// whole under the name, never an empty or missing one: new or replaced,
// unnamed until then or not.
TEST_F(Cli, AFileWrittenAnewReachesTheDiskAndSoDoesItsName) {
#if !defined(QORVANE_SYNC_LOG) || !defined(QORVANE_NO_UNNAMED_FILES)
    GTEST_SKIP() << "a sanitized or emulated qorvane-cli cannot take a preloaded library";
#else
    const std::string folder = fs::canonical(work("")).string();
    for (const bool named : {false, true}) {
        for (const bool replaced : {false, true}) {
            fs::remove(work("out.tok"));
            fs::remove(work("log"));
            if (replaced) testing::spill(work("out.tok"), "old");
            const std::string preload = named ? QORVANE_SYNC_LOG ":" QORVANE_NO_UNNAMED_FILES : QORVANE_SYNC_LOG;
            const testing::Outcome run =
                cli({"encrypt", "-o", work("out.tok")}, "durable",
                    {{"QORVANE_PASSWORD", "pw"}, {"LD_PRELOAD", preload}, {"QORVANE_SYNC_LOG", work("log")}});
            const std::string how = std::string(named ? "named" : "unnamed") + (replaced ? ", replacing" : ", new");
            ASSERT_EQ(run.exitStatus, 0) << how << ": " << run.err;
            EXPECT_EQ(opened(testing::slurp(work("out.tok"))), "durable") << how;
            std::vector<std::string> lines;
            std::istringstream log(testing::slurp(work("log")));
            for (std::string line; std::getline(log, line);) lines.push_back(line);
            const auto renamed = std::find(lines.begin(), lines.end(), "rename " + work("out.tok").string());
            ASSERT_NE(renamed, lines.end()) << how << ": " << testing::slurp(work("log"));
            EXPECT_TRUE(
                std::any_of(lines.begin(), renamed,
                            [&](const std::string& line) { return line.rfind("fsync " + folder + "/", 0) == 0; }))
                << how << ", the file before its rename: " << testing::slurp(work("log"));
            EXPECT_NE(std::find(renamed, lines.end(), "fsync " + folder), lines.end())
                << how << ", the folder after the rename: " << testing::slurp(work("log"));
        }
    }
#endif
}

// The same in one process: a signal removes the named file before it ends
// the run as it would have.
TEST_F(Cli, ANamedTemporaryFileIsRemovedWhenASignalEndsTheRun) {
    const fs::path file = work(".qvtest");
    testing::spill(file, "partial");
    const pid_t child = ::fork();
    if (child == 0) {
        cli::signals::removeOnSignal(file);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(fs::exists(file));
}

// `{ read -r line; qorvane-cli encrypt; cat; } < file` takes the text from
// where the shell left standard input, and leaves it at the end.
TEST_F(Cli, StandardInputIsReadFromWhereItStands) {
    testing::spill(work("lines.txt"), "first line\nsecond line\n");
    testing::Setup setup = withPassword();
    setup.inputFile = work("lines.txt");
    const testing::Outcome outcome =
        testing::Process("/bin/sh", {"-c", "read -r x; \"$0\" encrypt; echo \"rest:$(cat)\"", QORVANE_CLI}, setup,
                         scratch_)
            .wait();
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(opened(outcome.out), "second line\n");
    EXPECT_NE(outcome.out.find("\nrest:\n"), std::string::npos) << outcome.out;

    // Not at the start, with no shell.
    setup.inputOffset = 6;
    const testing::Outcome offset = start({"encrypt"}, setup).wait();
    EXPECT_EQ(opened(offset.out), "line\nsecond line\n");
}

// A file that changes while the run waits for its password (the password
// comes through a FIFO, so the test decides when) is refused, never read
// past its end.
TEST_F(Cli, AnInputThatChangesDuringTheRunIsRefused) {
    const std::string text = asciiText(3 << 20, 2);
    const std::string token = encryptText(text, "pw");
    struct Change {
        const char* name;
        void (*apply)(const fs::path& file);
    };
    const Change changes[] = {
        {"truncated", [](const fs::path& file) { fs::resize_file(file, 10); }},
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"rewritten",
         [](const fs::path& file) {
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekp(1000);
             stream << "XYZ";
         }},
    };
    for (const std::string command : {"encrypt", "decrypt"}) {
        for (const Change& change : changes) {
            testing::spill(work("input"), command == "encrypt" ? text : token);
            ASSERT_EQ(::mkfifo(work("password").c_str(), 0600), 0);
            testing::Process run =
                start({command, work("input"), "--password-file", work("password")}, testing::Setup{});
            // Opening the FIFO returns once the run opens it for its password,
            // which it does after it has opened its input.
            const int password = ::open(work("password").c_str(), O_WRONLY);
            change.apply(work("input"));
            (void)!::write(password, "pw\n", 3);
            ::close(password);
            const testing::Outcome outcome = run.wait();
            EXPECT_EQ(outcome.exitStatus, 2) << command << ", " << change.name << ": " << outcome.err;
            EXPECT_NE(outcome.err.find("the input changed while it was read"), std::string::npos) << outcome.err;
            fs::remove(work("password"));
        }
    }
}

// Inputs whose size says nothing: an endless pipe with a zero byte is refused
// at once (not once the disk is full), a file of /proc is read to its end.
TEST_F(Cli, EndlessAndSizelessInputs) {
    const testing::Outcome endless = testing::spawn("/bin/sh", {"-c", "\"$0\" encrypt < /dev/zero", QORVANE_CLI}, "",
                                                    {{"QORVANE_PASSWORD", "pw"}}, scratch_);
    EXPECT_EQ(endless.exitStatus, 2);
    EXPECT_NE(endless.err.find("zero byte (at byte 1)"), std::string::npos) << endless.err;
    const auto proc = cli({"encrypt", "--raw", "/proc/self/status"});
    ASSERT_EQ(proc.exitStatus, 0) << proc.err;
    EXPECT_NE(opened(proc.out).find("Name:"), std::string::npos);
}

// What is not a token is refused at its first byte that no token holds,
// before more of it is read: an endless input (named, as standard input or
// through a pipe) is not spooled until the disk is full, and a large sparse
// file is not read to its end. The runs may write at most 32 MiB of files
// (ulimit -f), so that one that spools ends there rather than fill the disk;
// the temporary folder is left empty.
TEST_F(Cli, WhatIsNotATokenIsRefusedAtItsFirstWrongByte) {
    const fs::path sparse = work("sparse");
    { std::ofstream(sparse) << ""; }
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    fs::create_directories(scratch_ / "tmp");
    const struct {
        std::string command;
        std::string said;
    } cases[] = {
        {"\"$0\" decrypt /dev/zero", "/dev/zero is not a token: byte 1 is 0x00"},
        {"\"$0\" decrypt < /dev/zero", "standard input is not a token: byte 1 is 0x00"},
        {"yes | \"$0\" decrypt", "standard input is not a token: byte 1 is 0x79 (y)"},
        {"\"$0\" decrypt /dev/urandom", "/dev/urandom is not a token: byte "},
        {"cat /dev/urandom | \"$0\" decrypt", "standard input is not a token: byte "},
        {"\"$0\" decrypt \"$1\"", sparse.string() + " is not a token: byte 1 is 0x00"},
    };
    for (const auto& c : cases) {
        const testing::Outcome outcome =
            testing::spawn("/bin/sh", {"-c", "ulimit -f 65536; " + c.command, QORVANE_CLI, sparse}, "",
                           {{"QORVANE_PASSWORD", "pw"}, {"TMPDIR", scratch_ / "tmp"}}, scratch_);
        EXPECT_EQ(outcome.exitStatus, 2) << c.command;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << c.command << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.command;
        EXPECT_TRUE(fs::is_empty(scratch_ / "tmp")) << c.command;
    }
}

// Ctrl-\\ with `ulimit -c unlimited` would leave a core file holding the text
// and the password: the run turns core dumps off for itself at start. The
// test looks at it while it waits for its input from a FIFO: its core file
// size is 0, and as a process that is not dumpable the files of its /proc
// folder belong to root, though it runs as the test's user or, where that
// is root, as nobody.
TEST_F(Cli, TheRunKeepsItselfOutOfCoreDumps) {
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0666), 0);
    fs::permissions(scratch_, fs::perms::all);
    fs::permissions(work(""), fs::perms::all);
    std::vector<std::string> args = {"-c", "ulimit -c unlimited; exec \"$0\" encrypt \"$1\"", QORVANE_CLI,
                                     work("fifo")};
    std::string program = "/bin/sh";
    if (::geteuid() == 0) {
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh"});
        program = "/usr/bin/setpriv";
    }
    testing::Process run(program, args, withPassword(), scratch_);
    // A writer opens a FIFO without waiting once a reader is in open(2).
    int fifo = -1;
    for (auto until = std::chrono::steady_clock::now() + 20s; fifo < 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
        fifo = ::open(work("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    const fs::path proc = "/proc/" + std::to_string(run.pid());
    const std::string limits = testing::slurp(proc / "limits");
    struct stat entry {};
    const int found = ::stat((proc / "status").c_str(), &entry);
    if (fifo >= 0) {
        (void)!::write(fifo, "text", 4);
        ::close(fifo);
    }
    const testing::Outcome outcome = run.wait();
    ASSERT_GE(fifo, 0) << "the run never came to open its input";
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(opened(outcome.out), "text");
    // "Max core file size        0                    0                    bytes"
    const std::size_t line = limits.find("Max core file size");
    ASSERT_NE(line, std::string::npos) << limits;
    std::istringstream sizes(limits.substr(line + std::strlen("Max core file size")));
    std::string soft, hard;
    sizes >> soft >> hard;
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");
    ASSERT_EQ(found, 0);
    EXPECT_EQ(entry.st_uid, 0u) << "the run is dumpable";
}

// Windows editors put a byte order mark at the start of a token file.
TEST_F(Cli, ATokenFileWithAByteOrderMarkOpens) {
    testing::spill(work("token"), "\xEF\xBB\xBF" + encryptText("marked", "pw") + "\r\n");
    const auto run = cli({"decrypt", work("token")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "marked");
}

// Decryption opens its output between its two passes; a FIFO there holds it
// until the test reads. A token changed meanwhile stops the second pass
// before it writes text the first did not check: what comes out is the
// start of the true text, and the run fails.
TEST_F(Cli, ATokenChangedBetweenThePassesStopsTheText) {
    const std::string text = asciiText(6 << 20, 4);
    const std::string token = encryptText(text, "pw");
    testing::spill(work("token"), token);
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
    testing::Process run = start({"decrypt", work("token"), "-o", work("fifo")}, withPassword());
    const fs::path waiting = "/proc/" + std::to_string(run.pid()) + "/wchan";
    bool opening = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !opening && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
        opening = testing::slurp(waiting) == "wait_for_partner";  // in open(2) of the FIFO
    }
    ASSERT_TRUE(opening) << "the run never reached its output";
    {
        std::fstream changed(work("token"), std::ios::in | std::ios::out | std::ios::binary);
        changed.seekp(8 << 20);                          // the 4 millionth byte of the text, in the 9th chunk
        changed << (token[8 << 20] == '0' ? '1' : '0');  // a digit it did not hold: the token's are random
    }
    const std::string out = testing::slurp(work("fifo"));
    const testing::Outcome outcome = run.wait();
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_NE(outcome.err.find("the input changed while it was read"), std::string::npos) << outcome.err;
    EXPECT_LT(out.size(), std::size_t{4} << 20);
    EXPECT_TRUE(text.compare(0, out.size(), out) == 0) << "what came out is not the start of the text";
}

TEST_F(Cli, HelpAndVersionToAFullDeviceFail) {
    for (const std::string option : {"--help", "--version"}) {
        testing::Setup setup;
        setup.outputPath = "/dev/full";
        const testing::Outcome outcome = start({option}, setup).wait();
        EXPECT_EQ(outcome.exitStatus, 2) << option;
        EXPECT_NE(outcome.err.find("cannot write standard output"), std::string::npos) << outcome.err;
    }
}

// Texts and tokens longer than a chunk of reading, with characters and
// white space across the chunk edges, through a file and through pipes, a
// named one and standard input (spooled in memory up to 16 MiB, in an
// unnamed file beyond).
TEST_F(Cli, TextsAcrossChunkEdgesRoundTripFromFilesAndPipes) {
    const std::size_t chunk = std::size_t{1} << 20;
    for (const std::size_t size : {chunk - 1, chunk + 1, 2 * chunk + 2, std::size_t{20} << 20}) {
        std::string text = asciiText(size, static_cast<unsigned>(size));
        for (std::size_t at = chunk - 2; at + 4 < text.size(); at += chunk) text.replace(at, 4, "\xF0\x9F\x98\x80");
        testing::spill(work("text"), text);
        fs::remove(work("fifo"));
        const std::string viaPipe =
            "mkfifo \"$3\" && { cat \"$1\" > \"$3\" & } && \"$0\" encrypt \"$3\" | tee \"$2\" | \"$0\" decrypt";
        const testing::Outcome piped =
            testing::spawn("/bin/sh", {"-c", viaPipe, QORVANE_CLI, work("text"), work("token"), work("fifo")}, "",
                           {{"QORVANE_PASSWORD", "pw"}}, scratch_);
        ASSERT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_TRUE(piped.out == text) << "through a pipe, " << size << " bytes";
        // The same token wrapped every 76 characters, from a file.
        const std::string token = testing::slurp(work("token"));
        std::string wrapped;
        for (std::size_t at = 0; at < token.size(); at += 76) wrapped.append(token, at, 76).append("\r\n");
        testing::spill(work("wrapped"), wrapped);
        const auto fromFile = cli({"decrypt", work("wrapped")});
        ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
        EXPECT_TRUE(fromFile.out == text) << "from a wrapped file, " << size << " bytes";
    }
}

// A piped token is kept as the bytes its digits spell, as it comes: wrapped
// in lines of an odd number of digits and in lower case, so that pieces of
// the pipe end between the two digits of a pair, long enough to be opened
// in halves, it opens as from a file, kept in memory or in a temporary
// file. A white space character that its end cuts short is none.
TEST_F(Cli, APipedTokenIsKeptAsTheBytesItSpells) {
    const std::string text = asciiText(std::size_t{3} << 20, 6);
    const std::string token = encryptText(text, "pw");
    std::string wrapped;
    for (std::size_t at = 0; at < token.size(); at += 75) wrapped.append(token, at, 75).append("\n");
    std::transform(wrapped.begin(), wrapped.end(), wrapped.begin(), [](char c) { return std::tolower(c); });
    testing::spill(work("wrapped"), wrapped);
    testing::spill(work("cut short"), token + " \xE3\x80");
    std::vector<std::map<std::string, std::string>> keeping{{{"QORVANE_PASSWORD", "pw"}}};
#ifdef QORVANE_NO_LARGE_MAPPINGS
    keeping.push_back({{"QORVANE_PASSWORD", "pw"}, {"LD_PRELOAD", QORVANE_NO_LARGE_MAPPINGS}});
#endif
    const std::string pipe = "cat \"$1\" | exec \"$0\" decrypt";
    for (const auto& environment : keeping) {
        SCOPED_TRACE(environment.size() == 1 ? "in memory" : "in a temporary file");
        const testing::Outcome opened =
            testing::spawn("/bin/sh", {"-c", pipe, QORVANE_CLI, work("wrapped")}, "", environment, scratch_);
        ASSERT_EQ(opened.exitStatus, 0) << opened.err;
        EXPECT_TRUE(opened.out == text);
        const testing::Outcome refused =
            testing::spawn("/bin/sh", {"-c", pipe, QORVANE_CLI, work("cut short")}, "", environment, scratch_);
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_NE(refused.err.find("not a token: byte " + std::to_string(token.size() + 2) + " is 0xE3"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// A piped input stays in memory up to an eighth of what the process may
// use, and only goes to a temporary file beyond it: with a temporary folder
// that does not exist, a 20 MiB text still goes through a pipe both ways,
// and under `ulimit -v` (memory for the input: 16 MiB) the run needs the
// temporary file and says it cannot make one. Builds with sanitizers need
// more address space than any such limit leaves, and so does an emulator
// (qemu-user reserves its translation buffer under the same limit).
TEST_F(Cli, PipedInputStaysInMemoryUpToWhatTheMachineAllows) {
    const std::string text = asciiText(std::size_t{20} << 20, 5);
    testing::spill(work("text"), text);
    const std::map<std::string, std::string> noTemporaryFolder = {{"QORVANE_PASSWORD", "pw"},
                                                                  {"TMPDIR", (scratch_ / "missing").string()}};
    const std::string roundTrip = "cat \"$1\" | \"$0\" encrypt | \"$0\" decrypt";
    const testing::Outcome inMemory =
        testing::spawn("/bin/sh", {"-c", roundTrip, QORVANE_CLI, work("text")}, "", noTemporaryFolder, scratch_);
    ASSERT_EQ(inMemory.exitStatus, 0) << inMemory.err;
    EXPECT_TRUE(inMemory.out == text);
#if defined(QORVANE_CLI_EMULATED)
    GTEST_SKIP() << "the emulator's translation buffer needs more addresses than ulimit -v leaves";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more addresses than ulimit -v leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more addresses than ulimit -v leaves";
#endif
#endif
    const testing::Outcome limited =
        testing::spawn("/bin/sh", {"-c", "ulimit -v 120000; cat \"$1\" | \"$0\" encrypt", QORVANE_CLI, work("text")},
                       "", noTemporaryFolder, scratch_);
    EXPECT_EQ(limited.exitStatus, 2);
    EXPECT_NE(limited.err.find("cannot create a temporary file in"), std::string::npos) << limited.err;
    EXPECT_EQ(limited.out, "");
}

// A text file long enough to be measured in two halves at once (on a
// machine with two cores): its middle inside a character, the token still
// opens to the text; a character that cannot travel, in either half, is
// named as one pass names it.
TEST_F(Cli, LongTextFilesAreMeasuredAsOnePassWould) {
    std::string text = "a";
    for (std::size_t i = 0; text.size() < (std::size_t{6} << 20); ++i) text += i % 5 == 0 ? "\n" : "\xE4\xB8\xAD";
    testing::spill(work("text"), text);
    // Written in halves where the output takes bytes anywhere (a file, also
    // one written from its middle on), in order where it does not.
    for (const std::string command :
         {"\"$0\" encrypt text -o token", "\"$0\" encrypt text > token", "\"$0\" encrypt text >> token",
          "{ echo before; \"$0\" encrypt text; } > token", "\"$0\" encrypt text | cat > token",
          "cat text | \"$0\" encrypt > token", "cat text | \"$0\" encrypt | cat > token"}) {
        const testing::Outcome encrypted =
            testing::spawn("/bin/sh", {"-c", "cd \"$1\" && rm -f token && " + command, QORVANE_CLI, work("").string()},
                           "", {{"QORVANE_PASSWORD", "pw"}}, scratch_);
        ASSERT_EQ(encrypted.exitStatus, 0) << command << ": " << encrypted.err;
        std::string token = testing::slurp(work("token"));
        if (token.rfind("before\n", 0) == 0) token.erase(0, 7);
        testing::spill(work("token"), token);
        const auto decrypted = cli({"decrypt", work("token")});
        EXPECT_EQ(decrypted.exitStatus, 0) << command << ": " << decrypted.err;
        EXPECT_TRUE(decrypted.out == text) << command;
    }
    const std::string notInCodePage = "\xEE\x9E\x8D";  // U+E78D
    for (const std::size_t at : {std::size_t{1000}, std::size_t{5} << 20}) {
        std::string bad(std::size_t{6} << 20, 'x');
        bad.replace(at, 3, notInCodePage);
        testing::spill(work("bad"), bad);
        const auto refused = cli({"encrypt", work("bad")});
        EXPECT_EQ(refused.exitStatus, 2);
        const std::string number = std::to_string(at + 1);
        EXPECT_NE(refused.err.find("U+E78D (character " + number + ", byte " + number + ")"), std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// A token file long enough to be opened in two halves at once (on a
// machine with two cores), in the code page's characters of two and four
// bytes that the middle cuts: it opens to the text written in place, in
// order, after what the output holds, and through pipes; a failure in
// either half reads as one pass says it, and nothing is written.
TEST_F(Cli, LongTokenFilesAreOpenedAsOnePassWould) {
    std::string text;
    for (std::size_t i = 0; text.size() < (std::size_t{6} << 20); ++i) {
        text += i % 97 == 0 ? "\n" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : "\xE4\xB8\xAD";  // 😀 中
    }
    const std::string codePage = utf8ToCodePage(text).bytes;
    const Draws draws{0x42, {9, 8, 7}};
    testing::spill(work("token"), encryptText(codePage, "pw", draws) + "\n");
    for (const std::string command :
         {"\"$0\" decrypt token -o out", "\"$0\" decrypt token > out", "\"$0\" decrypt token >> out",
          "{ echo before; \"$0\" decrypt token; echo after; } > out", "\"$0\" decrypt token | cat > out",
          "cat token | \"$0\" decrypt > out", "\"$0\" decrypt --raw token > out"}) {
        const testing::Outcome decrypted =
            testing::spawn("/bin/sh", {"-c", "cd \"$1\" && rm -f out && " + command, QORVANE_CLI, work("").string()},
                           "", {{"QORVANE_PASSWORD", "pw"}}, scratch_);
        ASSERT_EQ(decrypted.exitStatus, 0) << command << ": " << decrypted.err;
        const std::string expected = command.find("--raw") != std::string::npos    ? codePage
                                     : command.find("before") != std::string::npos ? "before\n" + text + "after\n"
                                                                                   : text;
        EXPECT_TRUE(testing::slurp(work("out")) == expected) << command;
    }
    const std::string token = encryptText(codePage, "pw", draws);
    std::string damaged = token;
    damaged[damaged.size() * 3 / 4] = damaged[damaged.size() * 3 / 4] == '0' ? '1' : '0';
    std::string foreign = token;
    foreign[token.size() * 3 / 4] = 'x';
    std::string notCodePage = codePage;
    notCodePage.replace(notCodePage.rfind('\n', notCodePage.size() * 3 / 4) + 1, 1, "\xFF");
    const std::size_t badAt = notCodePage.find('\xFF');
    const struct {
        const char* name;
        std::string token;
        std::string password;
        int exitStatus;
        std::string said;
    } failures[] = {
        {"wrong password", token, "px", 1, "wrong password or damaged token"},
        {"damaged in the second half", damaged, "pw", 1, "wrong password or damaged token"},
        {"a byte no token holds in the second half", foreign, "pw", 2,
         "is not a token: byte " + std::to_string(token.size() * 3 / 4 + 1) + " is 0x78 (x)"},
        {"not code page text in the second half", encryptText(notCodePage, "pw", draws), "pw", 2,
         "not code page 936 text (first at byte " + std::to_string(badAt + 1) + ")"},
    };
    for (const auto& f : failures) {
        testing::spill(work("bad"), f.token);
        const testing::Outcome refused = testing::spawn(
            "/bin/sh", {"-c", "cd \"$1\" && rm -f out && \"$0\" decrypt bad -o out", QORVANE_CLI, work("").string()},
            "", {{"QORVANE_PASSWORD", f.password}}, scratch_);
        EXPECT_EQ(refused.exitStatus, f.exitStatus) << f.name << ": " << refused.err;
        EXPECT_NE(refused.err.find(f.said), std::string::npos) << f.name << ": " << refused.err;
        EXPECT_FALSE(fs::exists(work("out"))) << f.name;
    }
}

}  // namespace
}  // namespace qorvane
