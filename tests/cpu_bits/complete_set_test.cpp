// The whole 68040 instruction set has real handlers: no family still stands in with the
// illegal-instruction placeholder.
#include <array>
#include <gtest/gtest.h>
#include <utility>

#include "cpu/instructions/dispatch.h"

namespace {

template <int... MN>
constexpr std::array<bool, sizeof...(MN)> placeholders(std::integer_sequence<int, MN...>) {
    return {is_placeholder<MN>...};
}

TEST(InstructionSet, NoPlaceholderFamilyIsLeft) {
    constexpr auto p = placeholders(std::make_integer_sequence<int, i_NATFEAT_CALL + 1>());
    for (size_t mn = 0; mn < p.size(); mn++)
        EXPECT_FALSE(p[mn]) << "mnemonic " << mn << " is a placeholder";
}

} // namespace
