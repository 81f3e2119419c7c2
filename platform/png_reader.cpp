// SPDX-License-Identifier: MIT
#include "platform/png_reader.h"

#include <QIODevice>
#include <QImageReader>

#include <cstring>
#include <limits>

namespace {

// Qt gives 16-bit samples 16-bit formats; the picture keeps 8 bits a sample.
QImage::Format EightBitFormat(QImage::Format AFormat) {
    // Only the four 16-bit formats map to an 8-bit one: RGBX64 to RGB32, the two alpha forms to
    // their 32-bit alpha forms, and Grayscale16 to Grayscale8. Any other format, such as Indexed8
    // or Mono, comes back unchanged.
    switch (AFormat) {
    case QImage::Format_RGBX64:
        return QImage::Format_RGB32;
    case QImage::Format_RGBA64:
        return QImage::Format_ARGB32;
    case QImage::Format_RGBA64_Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    default:
        return AFormat;
    }
}

// Raises Qt's allocation limit (128 or 256 MiB by default) to ABytes for one read, and restores it.
class TAllocationLimit {
public:
    // The need is counted in whole MiB, rounded up: 300 MiB and one byte asks for 301. The limit
    // is only ever raised, and never when the saved limit is 0 (Qt's "no limit") or already big
    // enough. A need beyond int's range sets 0, which lifts Qt's limit altogether. The destructor
    // puts back the saved value in every case.
    explicit TAllocationLimit(std::uint64_t ABytes) : FSaved(QImageReader::allocationLimit()) {
        const std::uint64_t MiB = (ABytes + (1u << 20) - 1) >> 20;
        if (FSaved == 0 || MiB <= static_cast<std::uint64_t>(FSaved))
            return;
        QImageReader::setAllocationLimit(
            MiB > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                ? 0
                : static_cast<int>(MiB));
    }
    ~TAllocationLimit() { QImageReader::setAllocationLimit(FSaved); }
    TAllocationLimit(const TAllocationLimit &) = delete;
    TAllocationLimit &operator=(const TAllocationLimit &) = delete;

private:
    int FSaved;
};

} // namespace

bool HasPngSignature(const char *AHead, std::size_t ASize) {
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    return ASize >= 8 && std::memcmp(AHead, Signature, 8) == 0;
}

TPictureRead DecodePng(QIODevice &ADevice, const TPictureRequest &ARequest) {
    QImageReader Reader(&ADevice, "png");
    const QSize Size = Reader.size();
    const QImage::Format Decoded = Reader.imageFormat();
    // Size and format come from the header alone, so a bad header fails here before any pixel is
    // read.
    if (Size.isEmpty() || Decoded == QImage::Format_Invalid)
        throw EInvalidPng();
    const QImage::Format Kept = EightBitFormat(Decoded);
    const std::uint64_t DecodedBytes = PictureBytes(Size.width(), Size.height(), Decoded);
    // A 16-bit picture is held twice for a moment: as decoded and as kept.
    const std::uint64_t KeptBytes =
        Kept == Decoded ? 0 : PictureBytes(Size.width(), Size.height(), Kept);
    // The decoded form is checked against the request's limit less the kept copy. With a limit of
    // 100 MB and a kept copy of 4 MB, the decoded picture may take 96 MB. A kept copy at or above
    // the limit leaves 0.
    CheckPictureSize(Size.width(), Size.height(), Decoded,
                     ARequest.MemoryLimit > KeptBytes ? ARequest.MemoryLimit - KeptBytes : 0);
    if (ARequest.Stop.stop_requested())
        throw ECancelled();
    QImage Picture;
    {
        // Qt's limit is raised only around the read and is lowered again before the conversion and
        // sampling below.
        const TAllocationLimit Limit(DecodedBytes);
        if (!Reader.read(&Picture))
            throw EInvalidPng();
    }
    if (const QImage::Format Format = EightBitFormat(Picture.format()); Format != Picture.format())
        Picture.convertTo(Format);
    if (Picture.isNull())
        CheckPictureSize(Size.width(), Size.height(), Kept, 0);
    // FastTransformation takes the nearest source pixels, so a sampled picture holds no blended
    // values. The returned size stays the full picture's.
    if (const int Step = SampleStep(Size, ARequest.Bound); Step > 1)
        Picture =
            Picture.scaled(SampledSize(Size, Step), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return {Picture, Size};
}
