// What a run must undo when a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends
// it: a named temporary file to remove, a terminal to give its echo back.
// The handlers do that and then let the signal end the process as it would
// have: its parent sees it killed by that signal (a shell reports that as
// status 128 + the signal's number; the process itself exits with none).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>

namespace qorvane::cli::signals {

// What the classes below are: each sets something for as long as it lives,
// in one place, and so is never copied.
class ForItsLifetime {
protected:
    ForItsLifetime() = default;
    ~ForItsLifetime() = default;

public:
    ForItsLifetime(const ForItsLifetime&) = delete;
    ForItsLifetime& operator=(const ForItsLifetime&) = delete;
};

// Holds those signals back for as long as it lives (and installs the
// handlers, the first time): for the moments when the state the handlers
// read changes, and when a file is put in place.
class Held : ForItsLifetime {
public:
    Held();
    ~Held();

private:
    sigset_t before_{};
};

// The file to remove if a signal ends the run (one at a time).
void removeOnSignal(const std::string& path);

// The file given to removeOnSignal is no longer to be removed: it is gone,
// or in its place. Another name leaves the one given as it is.
void forget(const std::string& path);

// Cuts the file back to where its descriptor stands, no shorter than
// `keep`: what a run that wrote ahead of its place leaves as it ends.
// Safe in a signal handler.
void cutBack(int fd, off_t keep);

// A file written in place, by another thread too, ahead of where its
// descriptor stands: for as long as this lives, a signal that ends the run
// cuts the file back to where the descriptor stands (no shorter than
// `keep`), so that it holds what came in order. fd -1 for none.
class CutOnSignal : ForItsLifetime {
public:
    CutOnSignal(int fd, std::uint64_t keep);
    ~CutOnSignal();
};

// Around each write ahead of the descriptor's place, on another thread than
// the one the signals reach: the cut waits for a write under way, and none
// starts after it (the run is ending then: allowed() says false).
class WriteAhead : ForItsLifetime {
public:
    WriteAhead();
    ~WriteAhead();
    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};

// A terminal whose echo is off (`quiet`) while a password is typed: a signal
// that ends the run puts its `normal` settings back, and so does a stop
// (Ctrl-Z), which drops what was typed; going on takes echo off again and
// shows `prompt` anew. fd -1 for none.
void quietTerminal(int fd, const struct termios& normal, const struct termios& quiet, const char* prompt = "");

}  // namespace qorvane::cli::signals
