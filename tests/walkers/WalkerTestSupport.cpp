/*
 * Builds the inputs of the walker tests and runs the probe on them. A file, read from the fixture
 * folder or laid out by the builder, is placed in a drive image and probed there. The builder
 * keeps one growing byte buffer: entries are encoded first, AddIfd writes them and returns an
 * offset, and SetFirstIfd or SetNextIfd links that offset into the chain. Until SetFirstIfd is
 * called, the header's IFD offset stays zero.
 */
#include "WalkerTestSupport.h"

#include "tests/support/Fixtures.h"

ProbeResult ProbeAlone(const Bytes& file, std::initializer_list<int> rows)
{
    CDriveImage image;
    const uint32_t unit = image.Place(file);
    // With noise behind the file, the end of the image does not give away the file's size.
    image.AddNoise(8);
    auto driver = OpenDriveImage(image.Data(), rows);
    return Probe(*driver, unit);
}

const std::filesystem::path& MediaFixtures()
{
    static const std::filesystem::path folder = MakeFixtureFolder(
        SNAPMEND_MEDIA_FIXTURES, SNAPMEND_MEDIA_FIXTURE_SCRIPT, "ImageMagick, exiftool and ffmpeg");
    return folder;
}

Bytes MediaFixture(const std::string& name)
{
    return ReadFileBytes(MediaFixtures() / name);
}

// ---- TIFF builder ---------------------------------------------------------------------

CTiffBuilder::CTiffBuilder(bool bigEndian) : m_bBigEndian(bigEndian), m_bytes(8, 0)
{
    if (bigEndian) {
        PutText(m_bytes, 0, "MM");
        PutBE16(m_bytes, 2, 42);
    } else {
        PutText(m_bytes, 0, "II");
        PutLE16(m_bytes, 2, 42);
    }
}

void CTiffBuilder::Put16(size_t at, uint32_t v)
{
    if (m_bBigEndian)
        PutBE16(m_bytes, at, static_cast<uint16_t>(v));
    else
        PutLE16(m_bytes, at, static_cast<uint16_t>(v));
}

void CTiffBuilder::Put32(size_t at, uint32_t v)
{
    if (m_bBigEndian)
        PutBE32(m_bytes, at, v);
    else
        PutLE32(m_bytes, at, v);
}

TiffEntry CTiffBuilder::Shorts(uint16_t tag, std::initializer_list<uint32_t> values) const
{
    // Each value keeps only its low 16 bits: 0x1234 becomes 12 34 in a big-endian file and 34 12
    // in a little-endian one.
    TiffEntry e{tag, 3, static_cast<uint32_t>(values.size()), {}, false, 0};
    for (uint32_t v : values) {
        if (m_bBigEndian) {
            e.data.push_back(static_cast<uint8_t>(v >> 8));
            e.data.push_back(static_cast<uint8_t>(v));
        } else {
            e.data.push_back(static_cast<uint8_t>(v));
            e.data.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return e;
}

// The type changes only the label. Each value still takes four bytes and counts as one, so a
// RATIONAL made of two values needs its count set to 1 by the caller.
TiffEntry CTiffBuilder::Longs(uint16_t tag, std::initializer_list<uint32_t> values, uint16_t type) const
{
    TiffEntry e{tag, type, static_cast<uint32_t>(values.size()), {}, false, 0};
    for (uint32_t v : values) {
        Bytes four(4);
        if (m_bBigEndian)
            PutBE32(four, 0, v);
        else
            PutLE32(four, 0, v);
        e.data.insert(e.data.end(), four.begin(), four.end());
    }
    return e;
}

TiffEntry CTiffBuilder::Bytes8(uint16_t tag, std::initializer_list<uint32_t> values) const
{
    TiffEntry e{tag, 1, static_cast<uint32_t>(values.size()), {}, false, 0};
    for (uint32_t v : values)
        e.data.push_back(static_cast<uint8_t>(v));
    return e;
}

TiffEntry CTiffBuilder::Ascii(uint16_t tag, const std::string& text) const
{
    // The count includes the final zero, so "CAN" has count 4 and still fits the value field.
    TiffEntry e{tag, 2, static_cast<uint32_t>(text.size() + 1), Bytes(text.begin(), text.end()), false, 0};
    e.data.push_back(0);
    return e;
}

TiffEntry CTiffBuilder::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const
{
    return TiffEntry{tag, type, count, {}, true, field};
}

uint32_t CTiffBuilder::Append(const Bytes& data)
{
    if (m_bytes.size() % 2 != 0)
        m_bytes.push_back(0);   // TIFF offsets are word aligned
    const uint32_t at = Size();
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return at;
}

uint32_t CTiffBuilder::AddIfd(const std::vector<TiffEntry>& entries, uint32_t next)
{
    // Long data goes out before the IFD is appended, so the IFD stays in one piece. The offsets
    // are kept by entry index; 0 only holds the place of entries without appended data.
    std::vector<uint32_t> fields;
    for (const TiffEntry& e : entries) {
        if (e.rawField || e.data.size() <= 4)
            fields.push_back(0);
        else
            fields.push_back(Append(e.data));
    }
    const uint32_t ifd = Append(Bytes(2 + 12 * entries.size() + 4, 0));
    Put16(ifd, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& e = entries[i];
        const size_t at = ifd + 2 + 12 * i;
        Put16(at, e.tag);
        Put16(at + 2, e.type);
        Put32(at + 4, e.count);
        if (e.rawField)
            Put32(at + 8, e.field);
        else if (e.data.size() <= 4)
            std::copy(e.data.begin(), e.data.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        else
            Put32(at + 8, fields[i]);
    }
    // The link follows the last entry: with ten entries it lies 122 bytes into the IFD.
    Put32(ifd + 2 + 12 * entries.size(), next);
    return ifd;
}

void CTiffBuilder::SetFirstIfd(uint32_t offset)
{
    Put32(4, offset);
}

void CTiffBuilder::SetNextIfd(uint32_t ifd, uint32_t next)
{
    // The count is read back from the buffer, so the IFD must already have been added. Linking
    // afterwards allows forward links and loops.
    const uint32_t count = m_bBigEndian ? (m_bytes[ifd] << 8 | m_bytes[ifd + 1]) : (m_bytes[ifd + 1] << 8 | m_bytes[ifd]);
    Put32(ifd + 2 + 12 * count, next);
}

void CTiffBuilder::ExtendTo(uint32_t size)
{
    if (m_bytes.size() < size)
        m_bytes.resize(size, 0);
}
