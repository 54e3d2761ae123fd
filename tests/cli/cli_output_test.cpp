// qorvane-cli's output against its input and the descriptors it is given:
// an output that is the input by any name, standard output closed or open
// only for reading, descriptors that are not open, and symbolic links that
// other users planted in shared folders.
#include <sys/stat.h>
#include <unistd.h>

#include "cipher/encrypt.h"
#include "cli/cli_fixture.h"

namespace qorvane {
namespace {

const std::map<std::string, std::string> kPassword{{"QORVANE_PASSWORD", "pw"}};

class CliOutput : public Cli {
protected:
    // Runs a shell command line in the work folder, with "$0" for qorvane-cli.
    testing::Outcome shell(const std::string& command,
                           const std::map<std::string, std::string>& environment = kPassword) {
        return testing::spawn("/bin/sh", {"-c", "cd \"$1\" && " + command, QORVANE_CLI, work("").string()}, "",
                              environment, scratch_);
    }
};

// An output that is the input: the file is named, through a descriptor, a
// link or another hard link, or given as standard output.
struct OntoInput {
    const char* name;
    const char* command;
    const char* file;  // the input, which must stay as it was
};

void PrintTo(const OntoInput& row, std::ostream* out) { *out << row.command; }

class CliOntoInput : public CliOutput, public ::testing::WithParamInterface<OntoInput> {};

// Refused before anything is read, asked or written: the input stays as it
// was, and with no password to be had the refusal still comes first.
TEST_P(CliOntoInput, IsRefusedAtOnceAndTheInputStaysAsItWas) {
    const OntoInput& row = GetParam();
    const std::string text = asciiText(3 << 20, 1);
    const std::string token = encryptText(asciiText(3 << 19, 2), "pw");
    for (const bool withPassword : {true, false}) {
        testing::spill(work("in.txt"), text);
        testing::spill(work("in.tok"), token);
        const std::string original = row.file == std::string("in.txt") ? text : token;
        const testing::Outcome run =
            shell(row.command, withPassword ? kPassword : std::map<std::string, std::string>{});
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_NE(run.err.find("it is the input"), std::string::npos) << run.err;
        EXPECT_TRUE(testing::slurp(work(row.file)) == original) << row.file << " changed";
        EXPECT_EQ(run.out, "");
        for (const std::string& name : filesInWork()) EXPECT_NE(name.rfind(".qv", 0), 0u) << name << " left behind";
        for (const char* made : {"link", "hard"}) fs::remove(work(made));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliOntoInput,
    ::testing::Values(
        OntoInput{"dev_stdin", "\"$0\" encrypt -o /dev/stdin < in.txt", "in.txt"},
        OntoInput{"dev_stdin_decrypt", "\"$0\" decrypt -o /dev/stdin < in.tok", "in.tok"},
        OntoInput{"link_to_proc", "ln -s /proc/self/fd/0 link && \"$0\" encrypt -o link < in.txt", "in.txt"},
        OntoInput{"link_to_dev_stdin", "ln -s /dev/stdin link && \"$0\" decrypt -o link < in.tok", "in.tok"},
        OntoInput{"dev_fd_0", "\"$0\" encrypt -o /dev/fd/0 < in.txt", "in.txt"},
        // The pipe it reads: what went in would come back to no reader.
        OntoInput{"dev_stdin_a_pipe", "head -c 100 in.txt | \"$0\" encrypt -o /dev/stdin", "in.txt"},
        OntoInput{"hard_link", "ln in.txt hard && \"$0\" encrypt in.txt -o hard", "in.txt"},
        OntoInput{"own_name", "\"$0\" encrypt in.txt -o in.txt", "in.txt"},
        OntoInput{"own_name_decrypt", "\"$0\" decrypt in.tok --output=./in.tok", "in.tok"},
        OntoInput{"standard_output", "\"$0\" encrypt in.txt 1<>in.txt", "in.txt"},
        OntoInput{"standard_output_appends", "\"$0\" encrypt < in.txt >> in.txt", "in.txt"},
        OntoInput{"standard_output_decrypt", "\"$0\" decrypt in.tok 1<>in.tok", "in.tok"},
        OntoInput{"dev_fd_3", "\"$0\" encrypt in.txt -o /dev/fd/3 3<>in.txt", "in.txt"},
        OntoInput{"proc_self_fd_3", "\"$0\" decrypt -o /proc/self/fd/3 3<>in.tok < in.tok", "in.tok"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose standard output is closed fails, whatever the size of its
// input: a pipe beyond 16 MiB is spooled into a temporary file, which must
// not take the free descriptor 1 and receive the output. An output named
// with -o is no matter of standard output's.
TEST_F(CliOutput, AClosedStandardOutputFailsWhateverTheInputsSize) {
    for (const std::size_t size : {std::size_t{100}, std::size_t{20} << 20}) {
        const std::string text = asciiText(size, 3);
        testing::spill(work("in.txt"), text);
        testing::spill(work("in.tok"), encryptText(text, "pw"));
        for (const std::string command : {"cat in.txt | \"$0\" encrypt >&-", "cat in.tok | \"$0\" decrypt >&-",
                                          "\"$0\" encrypt in.txt >&-", "\"$0\" --help >&-"}) {
            const testing::Outcome run = shell(command);
            EXPECT_EQ(run.exitStatus, 2) << command << ", " << size << " bytes";
            EXPECT_NE(run.err.find("cannot write standard output: Bad file descriptor"), std::string::npos)
                << command << ", " << size << " bytes: " << run.err;
        }
        const testing::Outcome named = shell("cat in.tok | \"$0\" decrypt -o out.txt >&-");
        EXPECT_EQ(named.exitStatus, 0) << named.err;
        EXPECT_TRUE(testing::slurp(work("out.txt")) == text) << size << " bytes";
        const testing::Outcome noInput = shell("\"$0\" encrypt <&-");
        EXPECT_EQ(noInput.exitStatus, 2);
        EXPECT_NE(noInput.err.find("cannot read standard input: Bad file descriptor"), std::string::npos)
            << noInput.err;
    }
}

// A descriptor named with -o that is not open, or open only for reading,
// is refused at once, in the system's words.
TEST_F(CliOutput, ADescriptorThatCannotBeWrittenIsRefused) {
    testing::spill(work("notes.txt"), "notes");
    testing::spill(work("in.txt"), "text");
    const struct {
        const char* command;
        const char* message;
    } rows[] = {
        {"\"$0\" encrypt -o /dev/fd/9 9>&- < in.txt", "cannot write /dev/fd/9: Bad file descriptor"},
        {"\"$0\" encrypt -o /proc/self/fd/9 9>&- < in.txt", "cannot write /proc/self/fd/9: Bad file descriptor"},
        {"\"$0\" encrypt -o /dev/fd/12345678901 < in.txt", "cannot write /dev/fd/12345678901: Bad file descriptor"},
        {"\"$0\" encrypt -o /dev/fd/3 3<notes.txt < in.txt", "cannot write /dev/fd/3: Bad file descriptor"},
        {"\"$0\" encrypt < in.txt 1<notes.txt", "cannot write standard output: Bad file descriptor"},
    };
    for (const auto& row : rows) {
        // No password: the refusal comes before one is asked for.
        const testing::Outcome run = shell(row.command, {});
        EXPECT_EQ(run.exitStatus, 2) << row.command;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << row.command << ": " << run.err;
        EXPECT_EQ(testing::slurp(work("notes.txt")), "notes");
    }
    EXPECT_EQ(filesInWork(), (std::vector<std::string>{"in.txt", "notes.txt"}));
}

// Symbolic links in a folder that everyone may write to and that is sticky
// (/tmp): -o follows one only where the system would let open() follow it,
// that is when the link belongs to the runner or to the folder's owner.
struct SharedLink {
    const char* name;
    bool sticky;
    uid_t folderOwner;
    std::vector<uid_t> linkOwners;  // a chain of links, the first named with -o
    bool asNobody;                  // runs as nobody rather than root
    bool followed;
};

void PrintTo(const SharedLink& row, std::ostream* out) { *out << row.name; }

class CliSharedLinks : public CliOutput, public ::testing::WithParamInterface<SharedLink> {};

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

TEST_P(CliSharedLinks, AreFollowedOnlyWhereTheSystemWouldFollowThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
    const SharedLink& row = GetParam();
    const fs::path shared = work("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(shared.c_str(), row.sticky ? 01777 : 0777), 0);
    // The file the links lead to, out of the shared folder, which nobody may replace.
    testing::spill(work("victim"), "precious");
    ASSERT_EQ(::chown(work("victim").c_str(), kNobody, static_cast<gid_t>(-1)), 0);
    std::string named;
    for (std::size_t i = row.linkOwners.size(); i-- > 0;) {
        const fs::path link = shared / ("link" + std::to_string(i));
        fs::create_symlink(i + 1 == row.linkOwners.size() ? work("victim") : shared / ("link" + std::to_string(i + 1)),
                           link);
        ASSERT_EQ(::lchown(link.c_str(), row.linkOwners[i], static_cast<gid_t>(-1)), 0);
        named = link;
    }
    for (const std::string command : {"encrypt", "decrypt"}) {
        const std::string input = command == "encrypt" ? "a text" : encryptText("a text", "pw");
        std::vector<std::string> args{command, "-o", named};
        std::string program = QORVANE_CLI;
        if (row.asNobody) {
            args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program});
            program = "/usr/bin/setpriv";
        }
        testing::spill(work("victim"), "precious");
        const testing::Outcome run = testing::spawn(program, args, input, kPassword, scratch_);
        if (row.followed) {
            EXPECT_EQ(run.exitStatus, 0) << command << ": " << run.err;
            EXPECT_NE(testing::slurp(work("victim")), "precious") << command;
        } else {
            EXPECT_EQ(run.exitStatus, 2) << command;
            EXPECT_NE(run.err.find("symbolic link of another user in a folder"), std::string::npos)
                << command << ": " << run.err;
            EXPECT_EQ(testing::slurp(work("victim")), "precious") << command;
        }
        for (std::size_t i = 0; i < row.linkOwners.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(shared / ("link" + std::to_string(i)))) << command << ", link " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, CliSharedLinks,
    ::testing::Values(SharedLink{"another_users_link", true, kRoot, {kNobody}, false, false},
                      SharedLink{"the_folder_owners_link", true, kRoot, {kRoot}, false, true},
                      SharedLink{"a_link_of_the_folders_owner", true, kNobody, {kNobody}, false, true},
                      SharedLink{"the_runners_own_link", true, kRoot, {kNobody}, true, true},
                      SharedLink{"a_folder_not_sticky", false, kRoot, {kNobody}, false, true},
                      SharedLink{"another_users_link_further_on", true, kRoot, {kRoot, kNobody}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorvane
