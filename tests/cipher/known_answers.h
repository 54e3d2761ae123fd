// Tokens whose every byte is known, for the cipher's tests, and where each
// answer comes from, so that a reader can tell what a passing test proves.
//
// - The short answers (a single letter, GBK text, an English sentence) were
//   worked out by the step-by-step walk, the plain form of the exchange that
//   follows the description one byte at a time; the block path, written
//   later, must give the same tokens.
// - The long answer (kBlockText under "block-path") reaches the block path.
//   It, and what each damaged copy of it opens to with verify off (in
//   decrypt_test.cpp), were pinned from a model of the cipher written apart
//   from this code, so that a fault shared by both paths still shows.
#pragma once

#include <string>

#include "cipher/encrypt.h"
#include "values/hex.h"

namespace qorvane::testing {

struct KnownAnswer {
    std::string textHex;
    std::string passwordHex;
    Draws draws;
    std::string token;
};

// "Line one of a longer text, long enough to reach the block path: 0123456789"
// under the password "block-path", draws 5A, 11, C3, 7E: from the model.
inline const std::string kBlockTextHex =
    "4C696E65206F6E65206F662061206C6F6E67657220746578742C206C6F6E6720656E6F75676820746F2072656163682074686520626C6F636B"
    "20706174683A2030313233343536373839";
inline const std::string kBlockToken =
    "33352876322E162E3F347A353536323F7A22287A2F3D7A7A31327A393D3F357A34322E2E2E6F3936623F3F3B633B3F35387ADD7A696E362A35"
    "7A6C17606A68346B347A3B6D3F357A3C96348E3D7A545A4B99245A";

inline const KnownAnswer kKnownAnswers[] = {
    // From the step-by-step walk.
    {"41", "736563726574", {255, {1, 255, 1}}, "2C617426BEFAFFFE00FEFF"},
    {"C4E3BAC3A3ACCAC0BDE7", "C3DCC2EB", {1, {255, 128, 64}}, "A220E2BCC2ADCBE7A2C51BC1E6BB0F01FE814101"},
    {"54686520717569636B2062726F776E20666F78206A756D7073206F7665",
     "736563726574",
     {255, {255, 255, 255}},
     "906CAB958C8A878FDF8ADF979692908988919DDFDF949CD8909ADF8E42998DEE9AFEFF000000FF"},
    // From the model.
    {kBlockTextHex, "626C6F636B2D70617468", {0x5A, {0x11, 0xC3, 0x7E}}, kBlockToken},
};

}  // namespace qorvane::testing
