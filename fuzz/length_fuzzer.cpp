// SPDX-License-Identifier: MIT
// ParseTypedLength on any text: an answer or a reason, never both, and every length it takes
// shown in a text that reads back as the same length.
#include "core/length.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ACondition) {
    if (!ACondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize) {
    const std::string Text(reinterpret_cast<const char *>(AData), ASize);
    for (const bool Default : {false, true}) {
        const TParsedLength Parsed =
            ParseTypedLength(Text, Default ? std::optional(luMillimetre) : std::nullopt);
        Check(Parsed.Length.has_value() == Parsed.Reason.empty());
        if (!Parsed.Length)
            continue;
        Check(Parsed.Length->Picometres <= MaxReferencePicometres &&
              Parsed.Length->Picometres >= -MaxReferencePicometres);
        const TParsedLength Again = ParseTypedLength(LengthText(*Parsed.Length));
        Check(Again.Length && Again.Length->Picometres == Parsed.Length->Picometres);
    }
    return 0;
}
