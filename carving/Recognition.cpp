// The probe and the dispatcher: does a file of a selected type begin at this unit, and
// how long is it?
#include "carving/Recognition.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "carving/Signature.h"
#include "carving/Walkers.h"
#include "engine/Driver.h"

namespace {

// The header handed to a walker is the whole start unit; the walkers read header
// fields up to this offset without going through the cursor.
constexpr uint32_t kMinimumHeaderBytes = 512;

struct WalkerRow {
    FileTypeCode code;
    MeasureFunction measure;
};

// The length walker of every carvable code. A code without a row is recognised (it still
// counts as a signature for the cursor's pattern search) but never carved.
constexpr WalkerRow kWalkers[] = {
    {FT_BMP, MeasureBmp},
    {FT_GIF, MeasureGif},
    {FT_JPG, MeasureJpeg},
    {FT_PNG, MeasurePng},
    {FT_PSD, MeasurePsd},
    {FT_TGA, MeasureTga},
    {FT_PCX, MeasurePcx},
    {FT_TIFF, MeasureTiff},
    {FT_RAF, MeasureRaf},
    {FT_AVI, MeasureRiff},
    {FT_WAV, MeasureRiff},
    {FT_MID, MeasureMidi},
    {FT_MP3, MeasureMp3},
    {FT_MOV, MeasureIsoMedia},
    {FT_3GP, MeasureIsoMedia},
    {FT_3G2, MeasureIsoMedia},
    {FT_M4V, MeasureIsoMedia},
    {FT_MP4, MeasureIsoMedia},
};

MeasureFunction WalkerFor(FileTypeCode code)
{
    for (const WalkerRow& row : kWalkers) {
        if (row.code == code)
            return row.measure;
    }
    return nullptr;
}

} // namespace

bool CRecogniser::MeasureFile(uint32_t unit, const uint8_t* header, FileTypeCode& type, uint32_t& size)
{
    type = FT_NONE;
    const FileTypeCode code = IdentifySignature(header);
    if (!m_volume.m_typeSelection.IsEnabled(code))
        return false;
    const MeasureFunction measure = WalkerFor(code);
    if (measure == nullptr)
        return false;
    // The walker may replace the code (the TIFF walker names the RAW kinds).
    type = code;
    return measure(m_cursor, unit, header, size, type);
}

bool CRecogniser::RecogniseAtUnit(uint32_t unit, FileTypeCode& type, uint32_t& size)
{
    type = FT_NONE;
    size = 0;
    const uint32_t unitBytes = m_volume.m_nUnitBytes;
    std::vector<uint8_t>& unitBuffer = m_volume.m_unitBuffer;
    if (unitBytes < kMinimumHeaderBytes || unitBuffer.size() < unitBytes)
        return false;
    // The sweep offers only units inside the range, so the load skips the range check.
    if (!m_cursor.ProbeUnit(unit))
        return false;
    // Nearly every unit begins with no selected signature: that is decided on the bytes
    // in place. A walker reads header fields while the cursor moves on, so it gets the
    // unit in the driver's unit buffer, which the cursor never loads its units into.
    const uint8_t* inPlace = m_cursor.UnitData();
    if (!m_volume.m_typeSelection.IsEnabled(IdentifySignature(inPlace)))
        return false;
    if (inPlace != unitBuffer.data())
        std::memcpy(unitBuffer.data(), inPlace, unitBytes);

    uint32_t measured = 0;
    FileTypeCode measuredType = FT_NONE;
    if (!MeasureFile(unit, unitBuffer.data(), measuredType, measured))
        return false;
    if (measured == 0 || measured >= MAX_FIND_SIZE)
        return false;
    type = measuredType;
    size = measured;
    return true;
}

FileTypeCode CRecogniser::IdentifyHeader(const uint8_t* header) const
{
    return IdentifySignature(header);
}

void AttachCarving(CLogicalDriver& driver)
{
    driver.m_pRecogniser = std::make_unique<CRecogniser>(driver);
}
