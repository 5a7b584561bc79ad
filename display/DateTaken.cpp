/*
 * Reads the capture time out of a picture held in memory, using Exiv2. The bytes are opened as an
 * image, its metadata is parsed, and the date text found there is checked and turned into seconds.
 * Damaged input ends as an empty result rather than an exception. The library's global setup has
 * to run before readers start on other threads.
 */
#include "display/DateTaken.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

// The library's 0.27 headers still name std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

// "YYYY:MM:DD HH:MM:SS" (the Exif form); nothing for anything else, including the
// blank and zero dates cameras write when their clock is not set.
std::optional<int64_t> ParseExifTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six numbers must be present. A blank date fails here; "0000:00:00 00:00:00" passes and
    // is refused by the year test below.
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2021:07 is stored as 121 and 6. timegm reads
    // the fields as UTC, which keeps the result independent of this computer's time zone.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return int64_t(timegm(&parts));
}

} // namespace

bool MayHaveDateTaken(FileTypeCode type)
{
    return type == FT_JPG || type == FT_TIFF || FamilyOf(type) == TypeFamily::CameraRaw;
}

void PrepareDateTakenReader()
{
    // Exiv2's XMP setup is not thread-safe, hence the separate call. Muting the log applies to the
    // whole process.
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

std::optional<int64_t> ReadDateTaken(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
    try {
        auto image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        // The order is the preference: the digitized date is tried when the original one is absent
        // or does not parse.
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
            const auto found = exif.findKey(Exiv2::ExifKey(key));
            if (found != exif.end())
                if (std::optional<int64_t> time = ParseExifTime(found->toString()))
                    return time;
        }
    } catch (const std::exception&) {
        // Damaged or unknown data: no date.
    }
    return std::nullopt;
}
