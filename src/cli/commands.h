// The commands of qorvane-cli: encrypt.cpp, and decrypt.cpp with
// token_halves.cpp for a long token (measure.cpp measures the text to
// encrypt, in halves too).
#pragma once

#include <cstdint>
#include <optional>

#include "cli/options.h"

namespace qorvane::cli {

// Two passes over the text: the first finds its length in the code page and
// refuses what cannot travel, the second seals it. Only a text read the
// same both times makes a token. Throws Failure.
void encrypt(const Options& options);

// Two passes over the token: the first checks it (and that its text is code
// page text), so that nothing is written unless it holds; the second writes.
// A long token is read in two halves at once, split where splitPoint says,
// or (for tests, which split short tokens anywhere) at input byte `split`,
// on one thread where it is 0. Throws Failure.
void decrypt(const Options& options, std::optional<std::uint64_t> split = std::nullopt);

}  // namespace qorvane::cli
