// Writing all of a buffer to a file descriptor, pipes sized for the amounts
// the command line moves, and new files that are never left behind.
#pragma once

#include <string>
#include <string_view>

namespace qorvane::cli {

// Gives a closed standard input, output or error (0, 1, 2) a stand-in, so
// that no file the program opens takes its number and receives what was
// meant for it: /dev/null, opened the other way round (standard output
// read-only), so that using it fails as using a closed one does, with
// "Bad file descriptor". Called first thing, before anything is opened.
void takeClosedStandardDescriptors();

// Writes every byte (again after a signal interrupts); throws Failure (exit
// status 2) naming `name` when the file does not take them.
void writeAll(int fd, std::string_view bytes, const std::string& name);

// When `fd` is a pipe, asks for a megabyte of room in it. A pipe of 64 KiB
// makes the writer and the reader take turns every 64 KiB, and a text of
// hundreds of megabytes then moves several times slower. Only a request:
// where the system refuses (a limit on a user's pipes), the pipe stays as
// it is and works the same.
void widenPipe(int fd);

// A short name in the folder, free when it was chosen: it fits beside any
// legal file name.
std::string freeName(const std::string& folder);

// A new file in the folder, opened with `access` (O_WRONLY or O_RDWR):
// unnamed where the file system allows, else under a short name that is
// removed on every way out (signals included: they are held back until the
// handler knows the name), given in `temporaryName`. -1 on failure.
int newFileIn(const std::string& folder, int access, std::string& temporaryName);

}  // namespace qorvane::cli
