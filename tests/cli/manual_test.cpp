// The manual page of qorvane-cli and its --help name the same options.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli/cli_fixture.h"

namespace qorvane {
namespace {

using Names = std::set<std::string>;

// The page as a reader sees its words: no comment lines, no font changes,
// and \- as the minus it prints.
std::string plainText(const std::string& roff) {
    std::string text = std::regex_replace(roff, std::regex(R"((^|\n)\.\\".*)"), "$1");
    text = std::regex_replace(text, std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// Every option named in a text: -x or --name, standing as a word of its own
// (not the tail of UTF-8 or upper-case).
Names optionsIn(const std::string& text) {
    static const std::regex option(R"((?:^|[^A-Za-z0-9-])(--?[a-z][a-z-]*))");
    Names names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// The names in one that the other lacks, one line for the failure message.
std::string namesNotIn(const Names& names, const Names& other) {
    std::string list;
    for (const std::string& name : names) {
        if (!other.contains(name)) list += " " + name;
    }
    return list;
}

TEST_F(Cli, ManualPageNamesTheOptionsThatHelpNames) {
    const auto help = cli({"--help"});
    ASSERT_EQ(help.exitStatus, 0) << help.err;
    const Names inHelp = optionsIn(help.out);
    ASSERT_TRUE(inHelp.contains("--help")) << help.out;

    const std::string page = testing::slurp(QORVANE_MANUAL);
    ASSERT_FALSE(page.empty()) << "no manual page at " << QORVANE_MANUAL;
    const Names inManual = optionsIn(plainText(page));

    EXPECT_EQ(namesNotIn(inHelp, inManual), "") << "named by --help, missing from the manual page";
    EXPECT_EQ(namesNotIn(inManual, inHelp), "") << "named by the manual page, unknown to --help";
}

// How much of a piped input is kept in memory, as the manual page and the
// README say it: the same bound in both.
TEST_F(Cli, ManualPageAndReadmeGiveTheSameBoundForAPipeInMemory) {
    const auto words = [](const std::string& text) {
        return std::regex_replace(plainText(text), std::regex(R"(\s+)"), " ");
    };
    const std::string page = words(testing::slurp(QORVANE_MANUAL));
    const std::string readme = words(testing::slurp(QORVANE_README));
    for (const char* said : {"up to an eighth of the machine's memory", "never less than 16 MiB"}) {
        EXPECT_NE(page.find(said), std::string::npos) << "the manual page does not say: " << said;
        EXPECT_NE(readme.find(said), std::string::npos) << "the README does not say: " << said;
    }
}

}  // namespace
}  // namespace qorvane
