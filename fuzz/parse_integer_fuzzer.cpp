// SPDX-License-Identifier: MIT
// ParseIntegerText against a reference built on std::from_chars.
#include "core/calibration.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The reference skips leading spaces, takes one optional sign, then at most one hex prefix from
// the list. It gives nothing for empty digits, any stray character, or a value out of range.
std::optional<std::int32_t> ReferenceValue(std::string_view AText) {
    while (!AText.empty() && AText.front() == ' ')
        AText.remove_prefix(1);
    bool Negative = false;
    if (!AText.empty() && (AText.front() == '+' || AText.front() == '-')) {
        Negative = AText.front() == '-';
        AText.remove_prefix(1);
    }
    int Base = 10;
    for (const std::string_view Prefix : {"0x", "0X", "$", "x", "X"}) {
        if (AText.starts_with(Prefix)) {
            AText.remove_prefix(Prefix.size());
            Base = 16;
            break;
        }
    }
    if (AText.empty())
        return std::nullopt;
    // Leading zeros are dropped so that the eight-digit hex limit counts only significant digits:
    // "$000000001" still reads 1. A text of zeros alone becomes "0".
    const std::size_t FirstSignificant = AText.find_first_not_of('0');
    const std::string_view Significant =
        FirstSignificant == std::string_view::npos ? "0" : AText.substr(FirstSignificant);
    // from_chars into an unsigned type takes no sign, prefix or blank: any left stops it early.
    std::uint64_t Magnitude = 0;
    const auto [End, Error] = std::from_chars(
        Significant.data(), Significant.data() + Significant.size(), Magnitude, Base);
    if (Error != std::errc() || End != Significant.data() + Significant.size())
        return std::nullopt;
    // Hex keeps up to eight significant digits as a 32-bit pattern, negated modulo 2^32 when
    // signed. So "$FFFFFFFF" reads -1, "-$1" reads -1 and "-$FFFFFFFF" reads 1.
    if (Base == 16) {
        if (Significant.size() > 8)
            return std::nullopt;
        const auto Pattern = static_cast<std::uint32_t>(Magnitude);
        return static_cast<std::int32_t>(Negative ? 0u - Pattern : Pattern);
    }
    // Only a minus sign allows 2147483648, so "-2147483648" reads but "2147483648" fails.
    if (Magnitude > (Negative ? 2147483648u : 2147483647u))
        return std::nullopt;
    return static_cast<std::int32_t>(Negative ? -static_cast<std::int64_t>(Magnitude)
                                              : static_cast<std::int64_t>(Magnitude));
}

void Check(bool ACondition) {
    if (!ACondition)
        std::abort();
}

} // namespace

// Where the reference has a value, ParseIntegerText must return that value, and its decimal text
// must read back the same. Where the reference has none, it must throw EConvertError quoting the
// whole text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize) {
    const std::string Text(reinterpret_cast<const char *>(AData), ASize);
    const std::optional<std::int32_t> Expected = ReferenceValue(Text);
    try {
        const std::int32_t Value = ParseIntegerText(Text);
        Check(Expected && *Expected == Value);
        Check(ParseIntegerText(std::to_string(Value)) == Value);
    } catch (const EConvertError &Error) {
        Check(!Expected);
        Check(Error.what() == "'" + Text + "' is not a valid integer value" ||
              Text.find('\0') != std::string::npos);
    }
    return 0;
}
