// The sizes in bytes of the seven shipped question files, written by
// tools/make_questions.py whenever it builds them. A question file of any
// other size counts as modified.
#pragma once

#include <cstdint>

namespace snm {

constexpr uint32_t SizePur100M = 7087;
constexpr uint32_t SizePur100F = 7116;
constexpr uint32_t SizePur200 = 12901;
constexpr uint32_t SizePur400 = 25703;
constexpr uint32_t SizePur500 = 32406;
constexpr uint32_t SizePur1000 = 64240;
constexpr uint32_t SizePur1500 = 96154;

}  // namespace snm
