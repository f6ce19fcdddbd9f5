// The sizes in bytes of the seven shipped question files, written by
// tools/make_questions.py whenever it builds them. A question file of any
// other size counts as modified.
#pragma once

#include <cstdint>

namespace snm {

constexpr uint32_t SizePur100M = 0;
constexpr uint32_t SizePur100F = 0;
constexpr uint32_t SizePur200 = 0;
constexpr uint32_t SizePur400 = 0;
constexpr uint32_t SizePur500 = 0;
constexpr uint32_t SizePur1000 = 0;
constexpr uint32_t SizePur1500 = 0;

}  // namespace snm
