// SPDX-License-Identifier: MIT
#include "core/calibration.h"

#include <cstdlib>

namespace {

// Two's complement wrap-around without signed overflow: the sum is formed unsigned and
// converted back, which C++20 defines as modulo 2^32.
std::int32_t WrappingAdd(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

std::int32_t WrappingSub(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

std::int32_t WrappingMul(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) * static_cast<std::uint32_t>(B));
}

[[noreturn]] void ThrowNotAnInteger(const std::string &AText) {
    throw EConvertError("'" + AText + "' is not a valid integer value");
}

} // namespace

void TCalibration::ChooseReference(std::int32_t AMils) {
    FX1 = 0;
    FX2 = 0;
    FButtonMils = AMils;
    StatusText = "Mark X1";
}

TMarkStep TCalibration::MarkColumn(std::int32_t AColumn) {
    if (FX1 == 0) {
        FX1 = AColumn;
        StatusText = "X1 = " + std::to_string(AColumn) + " , mark x2";
        return msFirst;
    }
    if (FX2 == 0) {
        FX2 = AColumn;
        return msSecond;
    }
    return msNone;
}

void TCalibration::NudgeX1(std::int32_t ADelta) {
    FX1 = WrappingAdd(FX1, ADelta);
}

void TCalibration::NudgeX2(std::int32_t ADelta) {
    FX2 = WrappingAdd(FX2, ADelta);
}

void TCalibration::Recompute() {
    const std::int32_t Points = WrappingSub(FX2, FX1);
    const std::int32_t Product = WrappingMul(Points, 1000);
    if (FButtonMils == 0) {
        if (Product != 0)
            throw EZeroDivide();
        throw EInvalidOp();
    }
    // The one quotient outside 32 bits, -2^31 / -1, wraps like every other integer result.
    FBitmapDpi = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(DivideRoundingHalfToEven(Product, FButtonMils)));
    StatusText = "X1 = " + std::to_string(FX1) + " , X2 = " + std::to_string(FX2) + " , " +
                 std::to_string(FButtonMils) + " mils = " + std::to_string(Points) +
                 " points ,  dpi = " + std::to_string(FBitmapDpi);
}

void TCalibration::ClearMarks() {
    FX1 = 0;
    FX2 = 0;
    FBitmapDpi = 0;
    StatusText.clear();
}

std::int32_t ParseIntegerText(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    if (!Value)
        ThrowNotAnInteger(AText);
    return *Value;
}

std::int32_t ReferenceFromCaption(const std::string &ACaption) {
    std::string Text = ACaption;
    std::erase(Text, '&');
    return ParseIntegerText(Text);
}

std::int32_t MarkerLeft(std::int32_t APictureLeft, std::int32_t AColumn) {
    return WrappingAdd(APictureLeft, AColumn);
}

std::int32_t MarkerTop(std::int32_t APictureTop, std::int32_t AClickRow,
                       std::int32_t AMarkerHeight) {
    return WrappingSub(WrappingAdd(APictureTop, AClickRow), AMarkerHeight / 2);
}
