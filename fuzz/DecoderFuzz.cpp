// Feeds arbitrary bytes to our own picture decoders with the pixel budget on: the low
// bits of the first byte pick PCX (0), TGA (1) or PSD (2, 3), its bit 0x10 asks for a
// thumbnail's fit box, and the rest is the file. Whatever the bytes, a decode ends with a picture, a refusal, or "over budget"
// (and then no picture); a picture is never larger than its source, fits the box when one
// was asked for, and stays within the byte budget.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "display/FitRect.h"
#include "display/PcxDecoder.h"
#include "display/PsdDecoder.h"
#include "display/TgaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const uint8_t choice = data[0];
    const QSize fitBox = (choice & 0x10) ? QSize(100, 90) : QSize();
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    CDecodedPicture picture;
    switch (choice & 3) {
    case 0: picture = DecodePcx(file, fileSize, fitBox); break;
    case 1: picture = DecodeTga(file, fileSize, fitBox); break;
    default: picture = DecodePsdComposite(file, fileSize, fitBox); break;
    }

    if (picture.bOverBudget) {
        if (picture.IsValid() || WithinPixelBudget(uint64_t(picture.sourceSize.width()),
                                                   uint64_t(picture.sourceSize.height())))
            std::abort();
        return 0;
    }
    if (!picture.IsValid())
        return 0;
    const QImage& image = picture.image;
    if (picture.sourceSize.isEmpty() || image.width() > picture.sourceSize.width() ||
        image.height() > picture.sourceSize.height() || uint64_t(image.sizeInBytes()) > DECODE_MAX_IMAGE_BYTES)
        std::abort();
    if (fitBox.isValid()) {
        const CFitRect fit = FitRect(uint32_t(picture.sourceSize.width()), uint32_t(picture.sourceSize.height()),
                                     uint32_t(fitBox.width()), uint32_t(fitBox.height()));
        if (image.width() > std::max(fit.Width(), 1) || image.height() > std::max(fit.Height(), 1))
            std::abort();
    }
    // Every pixel can be read.
    uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += image.pixel(0, y) + image.pixel(image.width() - 1, y);
    return int(sum & 0);
}
