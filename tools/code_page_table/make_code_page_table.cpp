// Writes the code page table of the tree, src/text/code_page_table.cpp, from
// glibc's CP936 and GB18030 converters. Run it by hand from the top of the
// tree, on a system with glibc, when the test code_page_table_tests finds that
// the table and glibc's converters differ (and a change of the mapping is
// meant: tokens made before may then read differently):
//   cmake --build build --target make_code_page_table
//   build/bin/make_code_page_table src/text/code_page_table.cpp
// With no file named it writes to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "glibc_code_page.h"

int main(int argc, char** argv) {
    using namespace qorvane::tools;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fprintf(stderr, "usage: make_code_page_table [FILE]\n");
        return 2;
    }
    const std::optional<GlibcCodePage> page = readGlibcCodePage();
    if (!page) {
        std::fprintf(stderr, "make_code_page_table: %s\n", GlibcConverters().missing().c_str());
        return 1;
    }
    const std::string source = sourceOf(tableOf(*page));
    if (argc < 2 || std::string_view(argv[1]) == "-") {
        std::cout << source;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << source;
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_code_page_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
