// SPDX-License-Identifier: MIT
// Any bytes as a PNG file, read whole and as a sample: the reader either gives a picture of the
// size the header claims (or its sample) or fails with one of its loading messages; it never
// reads or writes outside its buffers.
#include "platform/pictures/png_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Small enough that the fuzzer never waits on a huge picture that a short header can claim.
constexpr std::uint64_t ImageMemoryLimitBytes = 8u << 20;

bool IsLoadingMessage(const char *AMessage) {
    return std::strncmp(AMessage, "PNG image is not valid", 22) == 0 ||
           std::strncmp(AMessage, "PNG image is too large: ", 24) == 0 ||
           std::strcmp(AMessage, "PNG image has more data than its picture") == 0 ||
           std::strncmp(AMessage, "Not enough memory for a ", 24) == 0 ||
           std::strncmp(AMessage, "Picture too large: ", 19) == 0;
}

void Read(const std::uint8_t *AData, std::size_t ASize, QSize ABound) {
    try {
        const TPictureRead Read =
            DecodePng(reinterpret_cast<const char *>(AData), ASize,
                      {.MemoryLimit = ImageMemoryLimitBytes, .Bound = ABound});
        const int Step = SampleStep(Read.Size, ABound);
        if (Read.Size.isEmpty() || Read.Picture.size() != SampledSize(Read.Size, Step))
            std::abort();
        // Touch every row so that a row the reader left unwritten shows up under the sanitizers.
        std::uint32_t Sum = 0;
        for (int Y = 0; Y < Read.Picture.height(); ++Y)
            Sum += Read.Picture.constScanLine(Y)[0];
        if (Sum == 0xFFFFFFFFu)
            std::abort();
    } catch (const std::exception &AError) {
        if (!IsLoadingMessage(AError.what()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize) {
    Read(AData, ASize, {});
    Read(AData, ASize, {5, 3});
    return 0;
}
