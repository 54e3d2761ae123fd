// Decryption of a token in two halves, each on its own thread, against the
// same decryption on one: the same text written, or the same failure in the
// same words, wherever the split falls (within a hex pair, in white space,
// within a character of the text), into an output that takes bytes
// anywhere (a file) and one that takes them in order (a pipe).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "cipher/encrypt.h"
#include "cli/commands.h"
#include "cli/failure.h"
#include "test_fixtures.h"
#include "text/code_page.h"

namespace qorvane::cli {
namespace {

namespace fs = std::filesystem;

// What a run gave: its text, or its failure.
struct Result {
    int exitStatus = 0;
    std::string message;
    std::string out;
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << "status " << r.exitStatus << " \"" << r.message << "\", " << r.out.size() << " bytes out";
}

struct Case {
    const char* name;
    std::string text;   // in the code page
    std::string token;  // as the file holds it
    bool raw = false;
    std::string password = "pw";
    bool verify = true;
};

class DecryptInHalves : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        testing::spill(folder_ / "password", GetParam().password);
        testing::spill(folder_ / "token", GetParam().token);
    }

    Options options() const {
        Options options;
        options.command = Command::Decrypt;
        options.input = (folder_ / "token").string();
        options.passwordFile = (folder_ / "password").string();
        options.raw = GetParam().raw;
        options.verify = GetParam().verify;
        return options;
    }

    // Into a file, which takes bytes anywhere.
    Result intoFile(std::uint64_t split) const {
        Options o = options();
        o.output = (folder_ / "out").string();
        fs::remove(folder_ / "out");
        Result result;
        try {
            decrypt(o, split);
            result.out = testing::slurp(folder_ / "out");
        } catch (const Failure& failure) {
            result = {failure.exitStatus, failure.message, ""};
            EXPECT_FALSE(fs::exists(folder_ / "out")) << "written before the token checked out";
        }
        return result;
    }

    // Into a pipe, which takes them in order.
    Result intoPipe(std::uint64_t split) const {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::string got;
        std::thread reader([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
        });
        Options o = options();
        o.output = "/dev/fd/" + std::to_string(ends[1]);
        Result result;
        try {
            decrypt(o, split);
        } catch (const Failure& failure) {
            result = {failure.exitStatus, failure.message, ""};
        }
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        result.out += got;
        return result;
    }

    testing::ScratchFolder folder_{"qorvane-halves-test"};
};

// Splits near the middle, one after the other over more than a block's 64
// characters (so at every hex pair's middle and every place in a block), a
// few farther out, and the ends.
std::vector<std::uint64_t> splitsOf(std::uint64_t size) {
    std::vector<std::uint64_t> splits{1, 2, 150, 151, size / 4, size - 100, size - 2, size - 1};
    for (std::uint64_t s = size / 2 - 40; s < size / 2 + 40; ++s) splits.push_back(s);
    return splits;
}

TEST_P(DecryptInHalves, EverySplitGivesWhatOneThreadGives) {
    const Case& c = GetParam();
    const Result one = intoFile(0);
    if (!c.verify) {
        EXPECT_EQ(one.exitStatus, 0) << one.message;
    } else if (c.text.empty()) {
        EXPECT_NE(one.exitStatus, 0) << "a case that fails";
    } else {
        ASSERT_EQ(one.exitStatus, 0) << one.message;
        const std::string text = c.text.substr(0, c.text.find('\0'));
        EXPECT_TRUE(one.out == (c.raw ? text : codePageToUtf8(text)));
    }
    EXPECT_EQ(intoPipe(0), one);
    for (const std::uint64_t split : splitsOf(c.token.size())) {
        ASSERT_EQ(intoFile(split), one) << c.name << ", split at " << split;
        ASSERT_EQ(intoPipe(split), one) << c.name << ", split at " << split << ", into a pipe";
    }
}

// Texts in the code page: ASCII lines, GBK characters of two bytes and
// GB18030 ones of four in runs long enough that the second half's start
// falls inside them and the first byte that ends a character comes later.
std::string textOf(std::size_t size, std::uint32_t seed) {
    static const std::string pieces[] = {
        "a", "\n", " ", "\xD6\xD0", "\xCE\xC4\xD7\xD6", "\x95\x32\x82\x36", "\x81\x30\x81\x30", "Zz", "\xA1\xA3", "0"};
    std::mt19937 random(seed);
    return testing::randomText(random, pieces, size, 40);
}

std::string tokenOf(const std::string& text, const std::string& password = "pw") {
    return encryptText(text, password, Draws{0x3C, {1, 2, 3}});
}

// `token` with one digit changed at `at`.
std::string damaged(std::string token, std::size_t at) {
    token[at] = token[at] == '7' ? '8' : '7';
    return token;
}

std::string withByte(std::string text, std::size_t at, const std::string& bytes) {
    return text.replace(at, bytes.size(), bytes);
}

// The text with a zero byte, where its text ends, after the first line
// break from `near` on.
std::string withZero(const std::string& text, std::size_t near) {
    const std::size_t at = text.find('\n', near) + 1;
    return text.substr(0, at) + std::string(1, '\0') + text.substr(at);
}

// A token with white space every `every` characters.
std::string spaced(const std::string& token, std::size_t every, const std::string& space) {
    std::string out;
    for (std::size_t at = 0; at < token.size(); at += every) out += token.substr(at, every) + space;
    return out;
}

std::vector<Case> cases() {
    const std::string text = textOf(3000, 1);
    const std::string token = tokenOf(text);
    const std::string longer = textOf(6000, 2);
    const std::string longToken = tokenOf(longer);
    std::string wide;
    while (wide.size() < 3000) wide += "\xD6\xD0";
    std::string quadruple;
    while (quadruple.size() < 3000) quadruple += "\x95\x32\x82\x36";
    return {
        {"text", text, token},
        {"text with a line break", text, token + "\n"},
        {"raw", text, token, true},
        {"two-byte characters only", wide, tokenOf(wide)},
        {"four-byte characters only", quadruple, tokenOf(quadruple)},
        {"two-byte characters, raw", wide, tokenOf(wide), true},
        {"zero byte in the first half", withZero(text, 500), tokenOf(withZero(text, 500))},
        {"zero byte in the second half", withZero(text, 2500), tokenOf(withZero(text, 2500))},
        {"zero byte in the second half, raw", withZero(text, 2500), tokenOf(withZero(text, 2500)), true},
        {"white space throughout", text, spaced(token, 76, "\r\n")},
        {"ideographic spaces throughout", text, spaced(token, 500, "\xE3\x80\x80")},
        {"byte order mark", text, "\xEF\xBB\xBF" + token},
        {"white space in the second half only", text, token.substr(0, 4000) + " \t" + token.substr(4000)},
        {"wrong password", "", token, false, "px"},
        {"damaged in the first half", "", damaged(token, 1000)},
        {"damaged in the second half", "", damaged(token, 5000)},
        {"damaged at the end", "", damaged(token, token.size() - 30)},
        {"a digit too few", "", token.substr(0, token.size() - 1)},
        // Longer, so that the second half begins before the end that is read first.
        {"white space in the second half, before its end", longer,
         longToken.substr(0, 6500) + "\n" + longToken.substr(6500)},
        {"a byte no token holds in the first half", "", withByte(longToken, 700, "x")},
        {"a byte no token holds in the second half", "", withByte(longToken, 6500, "\xC3\xA9")},
        {"bytes no token holds in both halves", "", withByte(withByte(longToken, 6500, "?"), 1200, "\x80")},
        {"not code page text in the first half", "", tokenOf(withByte(text, 300, "\x81\x20"))},
        {"not code page text in the second half", "", tokenOf(withByte(text, 2700, "\xFF"))},
        {"not code page text in the second half, cut by its start", "",
         tokenOf(withByte(wide, 1500, "\x81\x30\x30\x30"))},
        {"a character cut short at the end", "", tokenOf(text + "\xD6")},
        {"not code page text after the text's end", withZero(text, 500),
         tokenOf(withByte(withZero(text, 500), 2700, "\xFF"))},
        // Scrambled text, written as it is.
        {"wrong password, not verified", "", token, true, "px", false},
        {"damaged in the second half, not verified", "", damaged(token, 5000), true, "pw", false},
        {"not code page text, raw", withByte(text, 2700, "\xFF"), tokenOf(withByte(text, 2700, "\xFF")), true},
    };
}

INSTANTIATE_TEST_SUITE_P(Tokens, DecryptInHalves, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// A run in two halves that fails while it writes into a file in place (as
// a shell's redirection has it written) leaves the beginning of its output
// there, as one thread writing in order does: never the second half's
// output after a stretch of zero bytes where the first half's had not come
// yet. The file system's refusal is played by a limit on the size of files.
class InHalvesFailingToWrite : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        testing::spill(folder_ / "password", "pw");
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        ignored_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    void TearDown() override {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, ignored_);
    }

    // What the output file holds after `run` wrote into it, through its
    // descriptor, when it may hold `room` bytes.
    std::string leftAfter(const std::function<void(const Options&)>& run, Command command, const std::string& input,
                          std::uint64_t room) {
        const fs::path out = folder_ / "out";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        Options o;
        o.command = command;
        o.input = (folder_ / input).string();
        o.passwordFile = (folder_ / "password").string();
        o.output = "/dev/fd/" + std::to_string(fd);
        struct rlimit smaller = limit_;
        smaller.rlim_cur = room;
        ::setrlimit(RLIMIT_FSIZE, &smaller);
        int status = 0;
        try {
            run(o);
        } catch (const Failure& failure) {
            status = failure.exitStatus;
        }
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        ::close(fd);
        EXPECT_EQ(status, kBadInput) << "a run that could not write all it had to";
        return testing::slurp(out);
    }

    // Long enough that the first half is far from done when the second's
    // first bytes go out.
    const std::string text_ = textOf(std::size_t{6} << 20, 3);
    testing::ScratchFolder folder_{"qorvane-halves-full"};
    struct rlimit limit_ {};
    void (*ignored_)(int) = SIG_DFL;
};

TEST_P(InHalvesFailingToWrite, DecryptionLeavesTheTextsBeginningOnly) {
    testing::spill(folder_ / "token", tokenOf(text_));
    const std::string utf8 = codePageToUtf8(text_);
    const auto room = static_cast<std::uint64_t>(GetParam() * static_cast<double>(utf8.size()));
    const std::uint64_t tokenSize = fs::file_size(folder_ / "token");
    for (const std::uint64_t split : {std::uint64_t{0}, tokenSize / 2}) {
        const std::string left =
            leftAfter([&](const Options& o) { decrypt(o, split); }, Command::Decrypt, "token", room);
        EXPECT_LE(left.size(), room);
        const std::size_t differs =
            std::mismatch(left.begin(), left.end(), utf8.begin(), utf8.end()).first - left.begin();
        EXPECT_EQ(differs, left.size()) << "split at " << split << ": " << left.size()
                                        << " bytes left, the text's only up to byte " << differs;
    }
}

// Encryption, in two halves where there are two cores to run on: the
// beginning of a token, digits only.
TEST_P(InHalvesFailingToWrite, EncryptionLeavesATokensBeginningOnly) {
    testing::spill(folder_ / "text", codePageToUtf8(text_));
    const std::uint64_t tokenSize = tokenLengthOf(text_.size()) + 1;
    const auto room = static_cast<std::uint64_t>(GetParam() * static_cast<double>(tokenSize));
    const std::string left = leftAfter([](const Options& o) { encrypt(o); }, Command::Encrypt, "text", room);
    EXPECT_LE(left.size(), room);
    const std::size_t differs = left.find_first_not_of("0123456789ABCDEF");
    EXPECT_EQ(differs, std::string::npos) << left.size() << " bytes left, a token's only up to byte " << differs;
}

// Room that ends just past where the second half's output begins, and late in it.
INSTANTIATE_TEST_SUITE_P(Room, InHalvesFailingToWrite, ::testing::Values(0.55, 0.9));

}  // namespace
}  // namespace qorvane::cli
