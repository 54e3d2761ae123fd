/*
 * Turns the arguments after the program name into Options in one pass. Options and operands may
 * come in any order, so the loop sorts each argument into an option it sets or an operand it
 * keeps. The checks that need every argument wait until after the loop: the first operand must
 * name the command, at most one input file may follow, and --no-verify must go with decrypt. Help
 * and version end the parse at once.
 */
#include "cli/options.h"

namespace qorvane::cli {

const char* const kUsage =
    "Usage: qorvane-cli encrypt [options] [FILE]\n"
    "       qorvane-cli decrypt [options] [FILE]\n"
    "\n"
    "encrypt reads a UTF-8 text from FILE (or standard input when FILE is missing\n"
    "or -) and writes its token and a newline. decrypt reads a token, ignoring\n"
    "white space in it (line breaks, spaces of any width, zero-width characters),\n"
    "and writes the text exactly, with nothing added, and nothing at all unless the\n"
    "token checks out; an input that holds anything else is not a token.\n"
    "Texts travel in code page 936 (GBK), and characters it lacks as GB18030; a\n"
    "character that neither has, or a zero byte, is refused by name and place, and\n"
    "so is a restored text whose bytes are not code page 936 text.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      write to FILE instead of standard output (- is standard\n"
    "                         output). A regular file (reached through symbolic\n"
    "                         links) is replaced only when the whole run succeeds,\n"
    "                         keeping its mode (written in place only where no\n"
    "                         file can be made beside it); a device or FIFO is\n"
    "                         written into; an output that is the input is refused\n"
    "  --password-file FILE   read the password from FILE, less a UTF-8 byte order\n"
    "                         mark at its start and one trailing line break\n"
    "  --raw                  take and give the text's bytes exactly as they are\n"
    "                         (code page 936, GBK), with no conversion from and to\n"
    "                         UTF-8: for texts that are not UTF-8. The password's\n"
    "                         bytes, too, are taken as they are: a password that is\n"
    "                         not plain ASCII must then be given in code page 936\n"
    "                         (converted with iconv -t CP936, in a --password-file)\n"
    "  --no-verify            decrypt: write what the token opens to even when its\n"
    "                         checksum does not match (scrambled text, exit status 0;\n"
    "                         without --raw it must still be code page 936 text)\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "The password comes from --password-file, else from the environment variable\n"
    "QORVANE_PASSWORD, else from a prompt on the terminal; never from the command line.\n"
    "\n"
    "Exit status: 0 done, 1 wrong password or damaged token, 2 bad usage or input\n"
    "(also when the input changes while it is read) or output that cannot be\n"
    "written (a full disk; a closed pipe where SIGPIPE is ignored), 128 + N when\n"
    "signal N ends it.\n";

namespace {

// rfind starting at position 0 can only match at index 0, so this tests for a prefix without
// searching the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::optional<Command> command;
    std::vector<std::string> operands;
    bool onlyOperands = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option's value: "--name=value" or the next argument.
        const auto value = [&](const std::string& name) -> std::string {
            if (startsWith(arg, name + "=")) return arg.substr(name.size() + 1);
            if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a file name"};
            return args[++i];
        };
        // After "--" every argument is an operand, even one that starts with a dash. A lone "-" is
        // an operand too, standing for standard input.
        if (onlyOperands || arg == "-" || !startsWith(arg, "-")) {
            operands.push_back(arg);
        } else if (arg == "--") {
            onlyOperands = true;
        } else if (arg == "-h" || arg == "--help") {
            // The return skips everything after: "--help encrypt a b c" shows help and raises no
            // error. An unknown option before --help still throws first.
            options.command = Command::Help;
            return options;
        } else if (arg == "--version") {
            options.command = Command::Version;
            return options;
        } else if (arg == "-o" || arg == "--output" || startsWith(arg, "--output=")) {
            options.output = value(arg == "-o" ? "-o" : "--output");
        } else if (startsWith(arg, "-o")) {  // -oFILE, as getopt takes it
            // The rest of the argument is the file name, so "-oout.txt" writes to "out.txt".
            options.output = arg.substr(2);
        } else if (arg == "--password-file" || startsWith(arg, "--password-file=")) {
            options.passwordFile = value("--password-file");
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--no-verify") {
            options.verify = false;
        } else if (startsWith(arg, "--raw=") || startsWith(arg, "--no-verify=") || startsWith(arg, "--help=") ||
                   startsWith(arg, "--version=")) {
            // The message names the option without its value.
            throw UsageError{"option " + arg.substr(0, arg.find('=')) + " takes no value"};
        } else if (arg == "--password" || startsWith(arg, "--password=") || arg == "-p") {
            // Only the password's own options: -pipe.txt is a word like any
            // other that begins with a dash, an option not known (a file of
            // that name goes after --).
            throw UsageError{
                "the password is never given on the command line; use --password-file or QORVANE_PASSWORD"};
        } else {
            // Only the part before '=' is echoed, so a value given with an unknown option does not
            // reach standard error.
            throw UsageError{"unknown option " + arg.substr(0, arg.find('='))};
        }
    }

    // The command is the first operand, whatever options come before it: "--raw encrypt f"
    // encrypts f, while "f encrypt" is an unknown command f.
    if (operands.empty()) throw UsageError{"say encrypt or decrypt"};
    if (operands[0] == "encrypt") {
        command = Command::Encrypt;
    } else if (operands[0] == "decrypt") {
        command = Command::Decrypt;
    } else {
        throw UsageError{"unknown command " + operands[0] + "; say encrypt or decrypt"};
    }
    if (operands.size() > 2) throw UsageError{"one input file at most"};
    // A second operand of "-" leaves input empty, which means standard input.
    if (operands.size() == 2 && operands[1] != "-") options.input = operands[1];
    // This check waits until after the loop because --no-verify may come before the command.
    if (!options.verify && command == Command::Encrypt) throw UsageError{"--no-verify goes with decrypt"};
    if (options.output == "-") options.output.reset();  // as for the input: standard output
    // command is always set here, since every other first operand threw above.
    options.command = *command;
    return options;
}

}  // namespace qorvane::cli
