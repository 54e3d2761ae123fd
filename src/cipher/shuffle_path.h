// A seam for tests, fuzzing and benchmarks: encryption and decryption with
// the shuffle run step by step, the plain reference that the block-wise
// gather of encryptText and openToken must match. The programs do not use it.
#pragma once

#include <string_view>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "values/bytes.h"

namespace qorvane {

// How the shuffle is run: step by step (the plain reference), or as the
// block-wise gather (what encryptText and openToken do). Both give the same
// token and the same text.
enum class ShufflePath { StepByStep, Blocks };

Text encryptText(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path);

OpenedToken openToken(std::string_view token, std::string_view password, ShufflePath path);

}  // namespace qorvane
