// The sizes in bytes of the seven shipped question files, written by
// tools/make_questions.py whenever it builds them. A question file of any
// other size counts as modified.
#pragma once

#include <cstdint>

namespace snm {

constexpr uint32_t SizePur100M = 8119;
constexpr uint32_t SizePur100F = 8139;
constexpr uint32_t SizePur200 = 15767;
constexpr uint32_t SizePur400 = 30632;
constexpr uint32_t SizePur500 = 38632;
constexpr uint32_t SizePur1000 = 75182;
constexpr uint32_t SizePur1500 = 111386;

}  // namespace snm
