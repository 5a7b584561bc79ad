/*
 * Unpacks a run list by keeping two running positions: the VCN, which grows by each run's length,
 * and the LCN, to which each stored signed offset is added. The caller gets the whole list or none
 * of it. Only a zero header returns true; every break falls through to the clear and the false
 * return.
 */
#include "ntfs/DataRuns.h"

namespace {

// A little-endian field of 1 .. 8 bytes, sign-extended when asked.
int64_t ReadVariable(const uint8_t* p, unsigned bytes, bool isSigned)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= uint64_t(p[i]) << (8 * i);
    // One byte 0xF0 becomes -16. Eight bytes fill the value already, and a shift by 64 would be
    // undefined.
    if (isSigned && bytes < 8 && (p[bytes - 1] & 0x80))
        value |= ~uint64_t(0) << (8 * bytes);
    return int64_t(value);
}

} // namespace

bool DecodeDataRuns(const uint8_t* list, size_t bytes, uint64_t firstVcn, uint64_t clusterCount,
                    std::vector<DataRun>& runs, size_t maxRuns)
{
    runs.clear();
    uint64_t vcn = firstVcn;
    int64_t lcn = 0;
    size_t at = 0;
    while (true) {
        if (at >= bytes)
            break;   // no end marker within the attribute
        const uint8_t header = list[at];
        if (header == 0)
            return true;
        const unsigned lengthBytes = header & 0x0F;
        const unsigned offsetBytes = header >> 4;
        // Header 0x21 needs 1 + 1 + 2 = 4 bytes.
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 || 1 + lengthBytes + offsetBytes > bytes - at)
            break;
        const int64_t length = ReadVariable(list + at + 1, lengthBytes, false);
        // An eight-byte length with its top bit set arrives here as negative.
        if (length <= 0 || runs.size() >= maxRuns || uint64_t(length) > UINT64_MAX - vcn)
            break;
        DataRun run;
        run.vcn = vcn;
        run.length = uint64_t(length);
        if (offsetBytes == 0) {
            // lcn stays put, so the next offset counts from the last run that had clusters.
            run.sparse = true;
        } else {
            const int64_t delta = ReadVariable(list + at + 1 + lengthBytes, offsetBytes, true);
            // Tested before adding, since signed overflow is undefined.
            if ((delta > 0 && lcn > INT64_MAX - delta) || (delta < 0 && lcn < INT64_MIN - delta))
                break;
            lcn += delta;
            if (lcn < 0 || uint64_t(lcn) >= clusterCount || run.length > clusterCount - uint64_t(lcn))
                break;
            run.lcn = uint64_t(lcn);
        }
        runs.push_back(run);
        vcn += run.length;
        at += 1 + lengthBytes + offsetBytes;
    }
    runs.clear();
    return false;
}
