#include <gtest/gtest.h>

#include <random>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cli/cli_fixture.h"

namespace qorvane {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string largeText() {
    std::mt19937 random(12);
    const std::string pieces[] = {"plain ",      "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "\r\n", "\n",
                                  "\xE2\x82\xAC"};
    std::string text;
    while (text.size() < (3u << 20)) text += pieces[random() % std::size(pieces)];
    return text;
}

TEST_F(Cli, TextsRoundTripExactlyThroughStandardInputAndOutput) {
    const std::string texts[] = {
        "hello",
        "",
        "\xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80",
        "two\r\nlines\n",
        "no newline at the end",
        "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF",  // a flag and its tags
        "\xEF\xBB\xBF"
        "byte order mark",
        "\xEE\x80\x80 user-defined area",
        largeText()};
    for (const std::string& text : texts) {
        const auto sealed = cli({"encrypt"}, text);
        ASSERT_EQ(sealed.exitStatus, 0) << sealed.err;
        ASSERT_EQ(sealed.out.back(), '\n');
        const auto opened = cli({"decrypt"}, sealed.out);
        ASSERT_EQ(opened.exitStatus, 0) << opened.err;
        EXPECT_EQ(opened.out, text) << "length " << text.size();
        EXPECT_EQ(opened.err, "");
    }
}

// The token carries code page 936 bytes: what a Windows installation opens.
TEST_F(Cli, TokensCarryCodePage936) {
    const auto sealed = cli({"encrypt"}, "\xE4\xB8\xAD\xE6\x96\x87\n", {{"QORVANE_PASSWORD", "\xE5\xAF\x86"}});  // 密
    ASSERT_EQ(sealed.exitStatus, 0);
    EXPECT_EQ(decryptToken(sealed.out.substr(0, sealed.out.size() - 1), "\xC3\xDC"), "\xD6\xD0\xCE\xC4\n");
    const std::string token = encryptText("\xD6\xD0\xCE\xC4", "\xC3\xDC");
    EXPECT_EQ(cli({"decrypt"}, token, {{"QORVANE_PASSWORD", "\xE5\xAF\x86"}}).out, "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(Cli, RawKeepsBytesAsTheyAre) {
    const std::string gbk = "\xD6\xD0\xCE\xC4\xFF\x80 bytes";  // not UTF-8, and not all code page 936
    const auto sealed = cli({"encrypt", "--raw"}, gbk);
    ASSERT_EQ(sealed.exitStatus, 0) << sealed.err;
    EXPECT_EQ(decryptToken(sealed.out.substr(0, sealed.out.size() - 1), "pw"), gbk);
    EXPECT_EQ(cli({"decrypt", "--raw"}, sealed.out).out, gbk);
    // Without --raw the same token is refused, and nothing is written.
    const auto refused = cli({"decrypt", "-o", work("out.txt")}, sealed.out);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("first at byte 5"), std::string::npos) << refused.err;
    EXPECT_TRUE(filesInWork().empty());
}

TEST_F(Cli, TokensWithSpacesAndLineBreaksOpen) {
    const std::string token = cli({"encrypt"}, "wrapped by a mail program").out;
    std::string wrapped;
    for (std::size_t i = 0; i < token.size(); i += 10) wrapped += token.substr(i, 10) + (i % 20 ? "\r\n" : " \t");
    const auto opened = cli({"decrypt"}, wrapped);
    EXPECT_EQ(opened.exitStatus, 0);
    EXPECT_EQ(opened.out, "wrapped by a mail program");
}

TEST_F(Cli, FilesAndOutputFiles) {
    testing::spill(work("plain.txt"), "from a file\n");
    ASSERT_EQ(cli({"encrypt", work("plain.txt"), "-o", work("token.txt")}).exitStatus, 0);
    ASSERT_EQ(cli({"decrypt", "--output=" + work("back.txt").string(), work("token.txt")}).exitStatus, 0);
    EXPECT_EQ(testing::slurp(work("back.txt")), "from a file\n");
    EXPECT_EQ(cli({"decrypt", "-"}, testing::slurp(work("token.txt"))).out, "from a file\n");
    EXPECT_EQ(filesInWork(), (std::vector<std::string>{"back.txt", "plain.txt", "token.txt"}));
}

TEST_F(Cli, PasswordSources) {
    const std::string token = encryptText("secret text", "file password");
    for (const std::string& content : {"file password"s, "file password\n"s, "file password\r\n"s,
                                       "\xEF\xBB\xBF"
                                       "file password\r\n"s}) {
        testing::spill(work("password"), content);
        const auto opened =
            cli({"decrypt", "--password-file", work("password")}, token, {{"QORVANE_PASSWORD", "other"}});
        EXPECT_EQ(opened.out, "secret text");
    }
    EXPECT_EQ(cli({"decrypt"}, token, {{"QORVANE_PASSWORD", "file password"}}).out, "secret text");
    // Only one line break is dropped: the rest belongs to the password.
    testing::spill(work("password"), "file password\n\n");
    EXPECT_EQ(cli({"decrypt", "--password-file", work("password")}, token).exitStatus, 1);
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::map<std::string, std::string> environment;
    int exitStatus;
    std::string message;
};

class CliRefuses : public Cli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CliRefuses, WithAClearMessageAndNothingOnStandardOutput) {
    const Refusal& r = GetParam();
    const auto outcome = cli(r.args, r.input, r.environment);
    EXPECT_EQ(outcome.exitStatus, r.exitStatus);
    EXPECT_NE(outcome.err.find(r.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

const std::map<std::string, std::string> kPassword{{"QORVANE_PASSWORD", "pw"}};
const std::string kToken = encryptText("the text", "pw");

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefuses,
    ::testing::Values(
        Refusal{
            "wrong_password", {"decrypt"}, kToken, {{"QORVANE_PASSWORD", "px"}}, 1, "wrong password or damaged token"},
        Refusal{"damaged_token", {"decrypt"}, kToken.substr(2), kPassword, 1, "wrong password or damaged token"},
        Refusal{"not_a_token", {"decrypt"}, "hello world", kPassword, 1, "wrong password or damaged token"},
        Refusal{"zero_byte_in_text", {"encrypt"}, "ab\0cd"s, kPassword, 2, "zero byte (at byte 3)"},
        // Counted in the input's own bytes, not in converted ones.
        Refusal{"zero_byte_after_chinese",
                {"encrypt"},
                "\xE4\xB8\xAD\xE6\x96\x87\0"s,
                kPassword,
                2,
                "zero byte (at byte 7)"},
        Refusal{"zero_byte_raw", {"encrypt", "--raw"}, "\xD6\xD0\0"s, kPassword, 2, "zero byte (at byte 3)"},
        Refusal{"not_utf8", {"encrypt"}, "ok\xD6\xD0", kPassword, 2, "the text is not valid UTF-8 (first at byte 3)"},
        Refusal{"private_use",
                {"encrypt"},
                "ab\xEE\x9E\x8D",
                kPassword,
                2,
                "the text holds U+E78D (character 3, byte 3), which neither code page 936 nor GB18030 can carry"},
        Refusal{"password_not_utf8",
                {"encrypt"},
                "x",
                {{"QORVANE_PASSWORD", "\xFF"}},
                2,
                "the password is not valid UTF-8"},
        Refusal{"password_private_use",
                {"encrypt"},
                "x",
                {{"QORVANE_PASSWORD", "p\xEE\xA0\x96"}},
                2,
                "the password holds U+E816 (character 2, byte 2)"},
        Refusal{
            "bytes_not_code_page_936",
            {"decrypt"},
            encryptText("ok\xFF\xD6\xD0", "pw"),
            kPassword,
            2,
            "the text holds bytes that are not code page 936 text (first at byte 3); --raw writes them as they are"},
        Refusal{"no_password_source", {"encrypt"}, "x", {}, 2, "no password"},
        Refusal{"missing_file", {"encrypt", "/nonexistent/file"}, "", kPassword, 2, "cannot open /nonexistent/file"},
        Refusal{"folder_as_input", {"encrypt", "/"}, "", kPassword, 2, "cannot read /"},
        Refusal{"unknown_option", {"encrypt", "--fast"}, "", kPassword, 2, "unknown option --fast"},
        Refusal{"mistyped_long_option",
                {"encrypt", "--passwordfile=x"},
                "",
                kPassword,
                2,
                "unknown option --passwordfile\n"},
        Refusal{"unknown_command", {"scramble"}, "", kPassword, 2, "Usage: qorvane-cli"},
        Refusal{"no_command", {}, "", kPassword, 2, "say encrypt or decrypt"},
        Refusal{"password_on_command_line",
                {"encrypt", "--password=pw"},
                "",
                kPassword,
                2,
                "never given on the command line"},
        Refusal{"option_without_value", {"decrypt", "-o"}, "", kPassword, 2, "-o needs a file name"},
        Refusal{"two_inputs", {"decrypt", "a", "b"}, "", kPassword, 2, "one input file at most"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, NoVerifyWritesScrambledTextForAWrongPassword) {
    const std::string token = encryptText("a text long enough to scramble", "pw");
    const auto outcome = cli({"decrypt", "--no-verify", "--raw"}, token, {{"QORVANE_PASSWORD", "px"}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, decryptToken(token, "px", false));
    EXPECT_NE(outcome.out, "a text long enough to scramble");
}

TEST_F(Cli, AFailedRunLeavesTheOutputFileAsItWas) {
    testing::spill(work("out.txt"), "what was there");
    const auto outcome = cli({"decrypt", "-o", work("out.txt")}, kToken, {{"QORVANE_PASSWORD", "px"}});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(testing::slurp(work("out.txt")), "what was there");
    const auto unwritable = cli({"encrypt", "-o", "/nonexistent/dir/out"}, "x");
    EXPECT_EQ(unwritable.exitStatus, 2);
    EXPECT_EQ(filesInWork(), std::vector<std::string>{"out.txt"});
}

TEST_F(Cli, HelpAndVersion) {
    const auto help = cli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: qorvane-cli encrypt"), std::string::npos);
    const auto version = cli({"encrypt", "--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("qorvane-cli ", 0), 0u);
}

}  // namespace
}  // namespace qorvane
