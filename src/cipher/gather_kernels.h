// The gather kernels that use a processor's vector instructions, each built
// only for its architecture (gather.cpp lists them all).
#pragma once

#include "cipher/gather.h"

namespace qorvane::gather {

#if defined(QORVANE_X86)
void gatherSsse3(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask,
                 std::uint8_t* out);
void gatherHexSsse3(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask, char* hex);
#endif

#if defined(QORVANE_ARM64)
void gatherNeon(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask, std::uint8_t* out);
void gatherHexNeon(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask, char* hex);
#endif

#if defined(QORVANE_WASM_SIMD)
void gatherWasmSimd(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask,
                    std::uint8_t* out);
void gatherHexWasmSimd(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask, char* hex);
#endif

}  // namespace qorvane::gather
