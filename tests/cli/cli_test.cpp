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
    return testing::randomText(random, pieces, 3u << 20);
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
        // What is not a token is said so, and where, rather than taken for a wrong password.
        Refusal{"not_a_token",
                {"decrypt"},
                "hello world",
                kPassword,
                2,
                "standard input is not a token: byte 1 is 0x68 (h), and a token holds only hexadecimal digits"},
        Refusal{"plain_text", {"decrypt"}, "the original text\n", kPassword, 2, "is not a token: byte 1 is 0x74 (t)"},
        Refusal{"utf16_token",
                {"decrypt"},
                "\xFF\xFE"
                "A\0B\0"s,
                kPassword,
                2,
                "is not a token: byte 1 is 0xFF"},
        Refusal{"empty_input", {"decrypt"}, "", kPassword, 2, "standard input is not a token: it is empty"},
        Refusal{"white_space_only", {"decrypt"}, " \r\n\xE3\x80\x80", kPassword, 2, "holds no hexadecimal digits"},
        Refusal{"stray_character_after_a_token", {"decrypt"}, kToken + "Z", kPassword, 2, "byte 37 is 0x5A (Z)"},
        Refusal{"odd_number_of_digits",
                {"decrypt"},
                kToken + "1",
                kPassword,
                2,
                "is not a token: it holds an odd number of hexadecimal digits (37)"},
        Refusal{"a_character_that_is_not_a_space",
                {"decrypt"},
                kToken.substr(0, 4) + "\xC2\xA9" + kToken.substr(4),  // U+00A9
                kPassword,
                2,
                "byte 5 is 0xC2"},
        Refusal{"raw_with_a_value", {"decrypt", "--raw=1"}, kToken, kPassword, 2, "option --raw takes no value\n"},
        Refusal{"no_verify_with_a_value",
                {"decrypt", "--no-verify=yes"},
                kToken,
                kPassword,
                2,
                "option --no-verify takes no value\n"},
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
        Refusal{"unknown_command", {"scramble"}, "", kPassword, 2, "unknown command scramble"},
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

// A kernel setting not understood stops every run before it does anything
// (reads, writes or asks for a password), with the message that names it:
// a run never tests other kernels than the ones asked for.
TEST_F(Cli, AKernelSettingNotUnderstoodStopsTheRunFirst) {
    testing::spill(work("out.txt"), "what was there");
    const std::vector<std::string> runs[] = {
        {"encrypt", "-o", work("out.txt")}, {"decrypt", "-o", work("out.txt")}, {"--help"}, {"encrypt", "--fast"}};
    for (const auto& args : runs) {
        const auto outcome = cli(args, kToken, {{"QORVANE_PASSWORD", "pw"}, {"QORVANE_CPU", "no-avx2,no-turbo"}});
        EXPECT_EQ(outcome.exitStatus, 2) << args.front();
        EXPECT_EQ(outcome.err.rfind("QORVANE_CPU=no-avx2,no-turbo: \"no-turbo\" is not understood; it takes ", 0), 0u)
            << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(testing::slurp(work("out.txt")), "what was there");
    EXPECT_EQ(filesInWork(), std::vector<std::string>{"out.txt"});
}

// A mistake on the command line is one line and a pointer to --help, as
// with other command-line tools, not the whole help.
TEST_F(Cli, UsageErrorsAreOneLineAndAPointerToHelp) {
    const std::vector<std::string> mistakes[] = {
        {}, {"scramble"}, {"encrypt", "--fast"}, {"decrypt", "-o"}, {"encrypt", "--raw=1"}, {"decrypt", "a", "b"}};
    for (const auto& args : mistakes) {
        const auto outcome = cli(args, "x");
        EXPECT_EQ(outcome.exitStatus, 2);
        const std::size_t firstLine = outcome.err.find('\n');
        ASSERT_NE(firstLine, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("qorvane-cli: ", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.substr(firstLine + 1), "Try 'qorvane-cli --help' for more information.\n");
        EXPECT_EQ(outcome.out, "");
    }
}

// -oFILE, with the name glued to the option, as getopt takes it.
TEST_F(Cli, AnOutputNameGluedToItsOption) {
    ASSERT_EQ(cli({"encrypt", "-o" + work("token").string()}, "glued").exitStatus, 0);
    const auto opened = cli({"decrypt", "-o" + work("text").string(), work("token")});
    ASSERT_EQ(opened.exitStatus, 0) << opened.err;
    EXPECT_EQ(testing::slurp(work("text")), "glued");
    EXPECT_EQ(filesInWork(), (std::vector<std::string>{"text", "token"}));
}

// Tokens pass through mail, word processors and chat programs, which put
// spaces of other widths, zero-width characters and line separators
// between the digits: all of them are left out, as spaces and line breaks
// are. Short and long tokens, the characters standing anywhere, also across
// the pieces the token's end is read in.
TEST_F(Cli, TokensWithUnicodeSpacesOpen) {
    const std::string spaces[] = {"\xE3\x80\x80", "\xC2\xA0",     "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xE2\x80\xA8",
                                  "\xE2\x80\xA9", "\xE2\x80\xAF", "\xC2\x85",     "\xE2\x81\xA0", "\xE1\x9A\x80"};
    for (const std::size_t size : {std::size_t{20}, std::size_t{3000}, std::size_t{700000}}) {
        const std::string text(size, 'q');
        const std::string token = encryptText(text, "pw");
        for (const std::string& space : spaces) {
            for (std::size_t shift = 0; shift < (size == 3000 ? 3u : 1u); ++shift) {
                std::string pasted = space;
                for (std::size_t at = 0; at < token.size(); at += 7 + shift)
                    pasted += token.substr(at, 7 + shift) + space;
                pasted += "\r\n";
                testing::spill(work("pasted"), pasted);
                const auto outcome = cli({"decrypt", work("pasted")});
                ASSERT_EQ(outcome.exitStatus, 0)
                    << outcome.err << " (" << size << " bytes, " << space.size() << "-byte space)";
                EXPECT_TRUE(outcome.out == text);
            }
        }
    }
}

// Told that a restored text is not code page 936 text, a user who adds
// --raw as the message says gets the bytes: the message (and the help) say
// that --raw takes the password's bytes as they are too, and how to give a
// password beyond ASCII then.
TEST_F(Cli, TheHintToUseRawWorksWhenFollowed) {
    const std::string bytes = "\x81\x30\xFF text of another code page";
    const std::string password = "\xE5\xAF\x86";  // 密, which code page 936 has as C3 DC
    const std::string token = encryptText(bytes, "\xC3\xDC");
    const auto refused = cli({"decrypt"}, token, {{"QORVANE_PASSWORD", password}});
    ASSERT_EQ(refused.exitStatus, 2) << refused.err;
    for (const char* said : {"--raw writes them as they are", "takes the password's bytes as they are too",
                             "iconv -t CP936", "--password-file"}) {
        EXPECT_NE(refused.err.find(said), std::string::npos) << refused.err;
    }
    // Not as it says: the password as typed, in UTF-8. The failure says why.
    const auto asTyped = cli({"decrypt", "--raw"}, token, {{"QORVANE_PASSWORD", password}});
    EXPECT_EQ(asTyped.exitStatus, 1);
    EXPECT_NE(asTyped.err.find("wrong password or damaged token; --raw takes the password's bytes as they are"),
              std::string::npos)
        << asTyped.err;
    // As the message says: the password in code page 936, in a file.
    testing::spill(work("password"), "\xC3\xDC\n");
    const auto followed = cli({"decrypt", "--raw", "--password-file", work("password")}, token);
    EXPECT_EQ(followed.exitStatus, 0) << followed.err;
    EXPECT_EQ(followed.out, bytes);

    const std::string help = cli({"--help"}).out;
    const std::string raw = help.substr(help.find("--raw"), help.find("--no-verify") - help.find("--raw"));
    EXPECT_NE(raw.find("password"), std::string::npos) << raw;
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
