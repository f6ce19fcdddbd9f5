// The sizes in bytes of the seven shipped question files, written by
// tools/make_questions.py whenever it builds them. A question file of any
// other size counts as modified.
#pragma once

#include <cstdint>

namespace snm {

constexpr uint32_t SizePur100M = 7097;
constexpr uint32_t SizePur100F = 7118;
constexpr uint32_t SizePur200 = 12882;
constexpr uint32_t SizePur400 = 26031;
constexpr uint32_t SizePur500 = 32591;
constexpr uint32_t SizePur1000 = 64750;
constexpr uint32_t SizePur1500 = 96660;

}  // namespace snm
