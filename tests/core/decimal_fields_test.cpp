// SPDX-License-Identifier: MIT
// Every field that takes a decimal reads its number by the one grammar of typed lengths; each
// field then keeps its own unit, range and decimals.
#include "core/exact_mark.h"
#include "core/length.h"
#include "core/print_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using TMaybe = std::optional<std::int64_t>;
const TMaybe Refused;

// One number as each field takes it: a reference (typed with " mm" after it), a length measured
// on the test page (in micrometres), a printer's correction (in ppm), and a mark as the
// calibration file holds it (in thousandths of a pixel).
struct TNumberRow {
    std::string Text;
    TMaybe ReferencePicometres, MeasuredUm, CorrectionPpm, StoredMilli;
};

void PrintTo(const TNumberRow &ARow, std::ostream *AStream) {
    *AStream << '"' << ARow.Text << '"';
}

TMaybe Reference(const std::string &AText) {
    const TParsedLength Parsed = ParseReferenceLength(AText + " mm");
    return Parsed.Length ? TMaybe(Parsed.Length->Picometres) : Refused;
}

TMaybe Field(const TFieldValue &AValue) {
    return AValue.Accepted() ? TMaybe(AValue.Value) : Refused;
}

class DecimalFields : public testing::TestWithParam<TNumberRow> {};

TEST_P(DecimalFields, ReadOneNumberGrammar) {
    const TNumberRow &Row = GetParam();
    EXPECT_EQ(Reference(Row.Text), Row.ReferencePicometres) << "reference";
    EXPECT_EQ(Field(ParseLengthText(Row.Text)), Row.MeasuredUm) << "measured length";
    EXPECT_EQ(Field(ParseCorrectionText(Row.Text)), Row.CorrectionPpm) << "correction";
    EXPECT_EQ(ParseMilliText(Row.Text), Row.StoredMilli) << "stored mark";
}

constexpr std::int64_t Mm = PicometresPerMillimetre;

INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalFields,
    testing::Values(
        TNumberRow{"100", 100 * Mm, 100'000, 1'000'000, 100'000},
        TNumberRow{"99.5", 99'500'000'000, 99'500, 995'000, 99'500},
        // A comma is a decimal point where a person types; a file holds the point alone.
        TNumberRow{"99,5", 99'500'000'000, 99'500, 995'000, Refused},
        TNumberRow{"99.", 99 * Mm, 99'000, 990'000, 99'000},
        TNumberRow{".5", Mm / 2, 500, Refused, Refused},
        TNumberRow{"+99.5", 99'500'000'000, 99'500, 995'000, Refused},
        TNumberRow{"-99.5", Refused, Refused, Refused, -99'500},
        TNumberRow{" 99.5 ", 99'500'000'000, 99'500, 995'000, Refused},
        // Any blank a person types or pastes, a tab or a no-break space among them.
        TNumberRow{"\t99.5\u00a0", 99'500'000'000, 99'500, 995'000, Refused},
        TNumberRow{"0099.50", 99'500'000'000, 99'500, 995'000, 99'500},
        // Three decimals after a comma read as a thousands group to some: a length is refused,
        // a correction (95 to 105 %) cannot be a thousand.
        TNumberRow{"99,500", Refused, Refused, 995'000, Refused},
        // Each field's own decimals: the reference's unit, the micrometre, four, three.
        TNumberRow{"99.12345", 99'123'450'000, 99'123, Refused, Refused},
        TNumberRow{"99.5.1", Refused, Refused, Refused, Refused},
        TNumberRow{"99 .5", Refused, Refused, Refused, Refused},
        TNumberRow{"- 99", Refused, Refused, Refused, Refused},
        TNumberRow{"1e2", Refused, Refused, Refused, Refused},
        TNumberRow{"0x64", Refused, Refused, Refused, Refused},
        TNumberRow{".", Refused, Refused, Refused, Refused},
        TNumberRow{"", Refused, Refused, Refused, Refused}));

} // namespace
