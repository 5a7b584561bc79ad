#include "WalkerTestSupport.h"

#include "tests/TestFolders.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "carving/Signature.h"
#include "platform/MemoryDevice.h"

namespace {

// A fixed pseudo-random byte sequence (a 32-bit linear congruential generator).
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint8_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(m_state >> 24);
    }

private:
    uint32_t m_state;
};

}  // namespace

uint32_t CRawImage::Place(const Bytes& content)
{
    PadToUnit(false, 0);
    const uint32_t unit = static_cast<uint32_t>(m_bytes.size() / kUnitBytes);
    m_bytes.insert(m_bytes.end(), content.begin(), content.end());
    return unit;
}

void CRawImage::PadToUnit(bool noise, uint32_t seed)
{
    CNoise bytes(seed);
    while (m_bytes.size() % kUnitBytes != 0)
        m_bytes.push_back(noise ? bytes.Next() : 0);
}

void CRawImage::AddNoise(uint32_t units, uint32_t seed)
{
    PadToUnit(true, seed);
    CNoise bytes(seed + 7);
    for (uint32_t u = 0; u < units; ++u) {
        Bytes unit(kUnitBytes);
        // Other data, not another file: a unit start that happens to look like a known
        // signature is drawn again.
        do {
            for (uint8_t& b : unit)
                b = bytes.Next();
        } while (IdentifySignature(unit.data()) != FT_NONE);
        m_bytes.insert(m_bytes.end(), unit.begin(), unit.end());
    }
}

void CRawImage::AddZeros(uint32_t units)
{
    PadToUnit(false, 0);
    m_bytes.resize(m_bytes.size() + static_cast<size_t>(units) * kUnitBytes, 0);
}

namespace {

std::unique_ptr<CVirtualDriver> OpenRaw(const Bytes& image)
{
    auto device = std::make_shared<CMemoryDevice>(image);
    auto driver = std::make_unique<CVirtualDriver>();
    DriveInfo info;
    info.name = "memory";
    info.driveType = DRIVE_REMOVABLE;
    info.totalSectors = static_cast<uint32_t>(image.size() / CRawImage::kUnitBytes);
    if (!driver->AttachPhysicalDrive(device, info) || !driver->Open(0xFF, DRIVE_REMOVABLE, "memory", true))
        throw std::runtime_error("the raw driver does not open a memory image");
    return driver;
}

}  // namespace

std::unique_ptr<CVirtualDriver> OpenRawImage(const Bytes& image, std::initializer_list<int> rows)
{
    auto driver = OpenRaw(image);
    driver->TypeSelection.SetAll(false);
    for (int row : rows)
        driver->TypeSelection.SetRow(row, true);
    return driver;
}

std::unique_ptr<CVirtualDriver> OpenRawImageAllTypes(const Bytes& image)
{
    auto driver = OpenRaw(image);
    driver->TypeSelection.SetAll(true);
    return driver;
}

ProbeResult Probe(CLogicalDriver& drv, uint32_t unit)
{
    ProbeResult result;
    result.found = drv.RecogniseAtUnit(unit, result.type, result.size);
    return result;
}

ProbeResult ProbeAlone(const Bytes& file, std::initializer_list<int> rows)
{
    CRawImage image;
    const uint32_t unit = image.Place(file);
    image.AddNoise(8);
    auto driver = OpenRawImage(image.Data(), rows);
    return Probe(*driver, unit);
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path& MediaFixtures()
{
    // Made once per build tree (again when the script is newer). Tests run in separate
    // processes, possibly at once: each writes into a private folder and renames it into
    // place; whoever loses that race throws its copy away.
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        const fs::path target = SNAPMEND_MEDIA_FIXTURES;
        const fs::path script = SNAPMEND_MEDIA_FIXTURE_SCRIPT;
        std::error_code error;
        if (fs::exists(target / "done") &&
            fs::last_write_time(target / "done", error) >= fs::last_write_time(script, error))
            return target;
        fs::create_directories(target.parent_path());
        const fs::path scratch = MakeUniqueFolder(target.parent_path(), "media-fixtures.");
        const std::string command = "sh '" + script.string() + "' '" + scratch.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("make-media-fixtures.sh failed (ImageMagick, exiftool and ffmpeg needed)");
        std::ofstream(scratch / "done") << "ok\n";
        const fs::path stale = target.string() + ".old";
        fs::remove_all(stale, error);
        fs::rename(target, stale, error);
        fs::rename(scratch, target, error);
        if (error)
            fs::remove_all(scratch, error);
        fs::remove_all(stale, error);
        if (!fs::exists(target / "done"))
            throw std::runtime_error("the media fixtures did not appear");
        return target;
    }();
    return folder;
}

Bytes MediaFixture(const std::string& name)
{
    return ReadFileBytes(MediaFixtures() / name);
}

void PutLE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    PutLE16(b, at, static_cast<uint16_t>(v));
    PutLE16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

void PutBE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    PutBE16(b, at, static_cast<uint16_t>(v >> 16));
    PutBE16(b, at + 2, static_cast<uint16_t>(v));
}

void PutText(Bytes& b, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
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
    Put32(ifd + 2 + 12 * entries.size(), next);
    return ifd;
}

void CTiffBuilder::SetFirstIfd(uint32_t offset)
{
    Put32(4, offset);
}

void CTiffBuilder::SetNextIfd(uint32_t ifd, uint32_t next)
{
    const uint32_t count = m_bBigEndian ? (m_bytes[ifd] << 8 | m_bytes[ifd + 1]) : (m_bytes[ifd + 1] << 8 | m_bytes[ifd]);
    Put32(ifd + 2 + 12 * count, next);
}

void CTiffBuilder::ExtendTo(uint32_t size)
{
    if (m_bytes.size() < size)
        m_bytes.resize(size, 0);
}
