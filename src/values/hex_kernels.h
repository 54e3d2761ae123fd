// The hexadecimal decoders that use a processor's vector instructions, each
// built only for its architecture (hex.cpp lists them all). Each decodes
// whole runs of 32 characters (64 with AVX2) and leaves the rest to a
// plainer one.
#pragma once

#include <string_view>

#include "platform/cpu.h"

namespace qorvane {

// The portable decoder: the kernel of every machine, and what finishes the
// characters after the last whole run of the SSSE3, NEON and WebAssembly
// SIMD decoders (the
// AVX2 decoder leaves its rest to the SSSE3 one).
void hexDecodePortable(std::string_view text, char* out);

#if defined(QORVANE_X86)
void hexDecodeSsse3(std::string_view text, char* out);
void hexDecodeAvx2(std::string_view text, char* out);
#endif

#if defined(QORVANE_ARM64)
void hexDecodeNeon(std::string_view text, char* out);
#endif

#if defined(QORVANE_WASM_SIMD)
void hexDecodeWasmSimd(std::string_view text, char* out);
#endif

}  // namespace qorvane
