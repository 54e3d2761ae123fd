// How qorvane-cli says why a text or a password cannot travel, in one line
// that names where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace qorvane::cli {

// What --raw does to the password, for the hints that suggest --raw: it
// takes the password's bytes as they are given too, where it would
// otherwise convert them from UTF-8, so a password beyond ASCII has to be
// given as its code page 936 bytes.
extern const char* const kRawPassword;

// The byte at `offset` as a user counts it, from 1.
std::string byteNumber(std::uint64_t offset);

// Why a text or password (`what`) cannot become code page bytes, in one line.
std::string describe(const Refusal& refusal, const std::string& what);

// Texts, passwords among them, hold no zero byte: a token could not bring
// one back, since the restored text ends at the first. Throws Failure (exit
// status 2); `offset` is where `bytes` stand in the text.
void refuseZeroByte(std::string_view bytes, std::uint64_t offset, const std::string& what);

}  // namespace qorvane::cli
