// The files an NTFS volume knows by name: one pass over the master file table that keeps
// the folders (live and deleted) and the files a caller wants, then gives each kept file
// its folder path, says whether a deleted file's clusters were given to another file since,
// and counts what it met.
//
// Memory stays bounded on tables of millions of records: records are streamed; only the
// folders' names and the kept files are held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ntfs/MFTReader.h"

// The root folder's record.
constexpr uint64_t MFT_ROOT_RECORD = 5;
// The volume's cluster bitmap ($Bitmap).
constexpr uint64_t MFT_BITMAP_RECORD = 6;
// Records below this are the file system's own; user files never use them.
constexpr uint64_t MFT_FIRST_USER_RECORD = 16;

struct MFTFile {
    uint64_t record = 0;
    std::string name;
    std::vector<std::string> folders;   // from the root down, the root itself not included
    bool deleted = false;       // its record is no longer in use
    bool orphan = false;        // its folder chain breaks (a folder reused or lost):
                                // `folders` holds the part below the break
    bool overwritten = false;   // deleted, and some of its clusters now belong to another file
    bool compressed = false;
    uint32_t compressionUnitClusters = 0;   // of a compressed file (see Lznt1.h); 0 when
                                            // its unit is not one NTFS writes
    bool encrypted = false;
    bool incomplete = false;    // its runs do not map all of its content
    int64_t created = 0;
    int64_t modified = 0;
    int64_t accessed = 0;
    uint32_t fileAttributes = 0;
    uint64_t size = 0;
    StreamLayout layout;
};

struct MFTCounts {
    uint64_t records = 0;       // records read
    uint64_t inUse = 0;         // base records in use
    uint64_t deleted = 0;       // base records of files and folders no longer in use
    uint64_t damaged = 0;       // torn fix-ups or headers that do not fit
    uint64_t unreadable = 0;
    uint64_t files = 0;         // files with content (live and deleted) offered to the filter
    uint64_t kept = 0;
};

// Where a file's content begins on the volume (its first stored byte); UINT64_MAX for
// none.
uint64_t ContentStart(const MFTFile& file);

// Decides whether a file is kept (and may fill in what it needs, from the first bytes of
// its content); called during the pass, before `folders` is known, for a few thousand
// files at a time in the order their content lies on the volume. Kept files come back in
// the order of their records.
using MFTFileFilter = std::function<bool(MFTFile&)>;
// Told how far the pass is (records done of all); false stops it.
using MFTProgress = std::function<bool(uint64_t done, uint64_t total)>;

// False when stopped; the files kept so far are still in `files`. With `clusterBitmap`,
// the volume's cluster bitmap ($Bitmap: bit c of byte c / 8 set for a cluster in use) is
// left there (empty when it could not be read).
bool ReadMFTFiles(const CMFTReader& reader, const MFTFileFilter& keep, const MFTProgress& progress,
                  std::vector<MFTFile>& files, MFTCounts& counts, std::vector<uint8_t>* clusterBitmap = nullptr);
