// Files known by name: what a file system's own directories (or tables) say about the
// files on a volume, live and deleted, handed by its driver to the scan before the sweep.
//
// The driver only reads: it describes each file and folder it can account for (its path
// below the root, name, size, times, where its content lies) and the units its
// directories explain. The scan (CLogicalDriver::Scan) does the rest in one place for
// every file system: the signature test on each file's first bytes, the folders of the
// tree, the entries, their claim on the units, and the observer; the sweep then carves
// only the units left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ByteExtent.h"
#include "engine/ContentCoding.h"

// `count` consecutive allocation units from `first`.
struct UnitRun {
    uint32_t first = 0;
    uint64_t count = 0;
};

// One file or folder as the volume's directories describe it.
struct KnownEntry {
    // The folders that hold it, from the root down, named as on the volume (UTF-8); empty
    // for an entry of the root. Folders of the same path are one folder in the tree.
    std::vector<std::string> folders;
    std::string name;          // UTF-8, as on the volume; made safe for saving by the tree
    bool isFolder = false;
    bool deleted = false;      // its entry was deleted (or it lies in a deleted folder)
    // Listed below the driver's folder of deleted files (NTFS: DeletedFiles), `folders`
    // then below that, rather than below the root.
    bool belowDeletedFiles = false;
    // Its chain of folders breaks (a folder lost, reused or in a loop): `folders` holds
    // the part below the break.
    bool orphan = false;
    // Deleted, and units of it are in use by another file now: its units hold someone
    // else's bytes. Listed only when the scan is asked to (never claimed: the sweep still
    // carves what lies there now).
    bool overwritten = false;
    uint64_t size = 0;         // bytes of content (0 for a folder)
    int64_t created = 0;       // seconds since 1970-01-01 UTC; 0 when the volume keeps none
    int64_t modified = 0;
    int64_t accessed = 0;
    uint32_t attributes = 0;   // the FAT attribute bits (0x01 read-only, 0x02 hidden, 0x20 archive)
    // Where the content lies, in order (cut at `size`), and the units that hold it. A
    // file whose content cannot be placed (a first unit outside the volume, a deleted
    // file whose units were taken by another) is not handed over at all.
    std::vector<ByteExtent> extents;
    std::vector<UnitRun> units;
    // How the content is kept: coded in units (NTFS compression), the extents then
    // holding the stored units; by default the extents are the content.
    ContentCoding coding;
};

// What a driver's directory pass hands to the scan.
struct KnownListing {
    std::vector<KnownEntry> entries;
    // Units the directories account for besides the files' own: the folders' units. They
    // and the units of every live file of any kind are claimed, so the sweep does not
    // carve pieces of live files; a driver hands over every live file for that reason.
    // (The units of a deleted file are claimed only when it is listed: the others may
    // hold anything now.)
    std::vector<UnitRun> explained;
};

// Whose find an entry is: known by name (live or deleted) or carved from units no
// directory explains.
enum class FindOrigin { Existing, Deleted, Orphan, Overwritten, Carved };

// "existing", "deleted", "orphan", "overwritten", "carved": the words of listings for
// programs.
const char* FindOriginWord(FindOrigin origin);

// A name from a volume turned into one that a folder takes as one name: "/", "\\",
// control characters and the characters the system reserves (Windows: ":*?"<>|") become
// "_"; ".", ".." and an empty name become "_".
std::string SafeFileName(const std::string& name);
