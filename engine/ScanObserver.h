// What a sweep reports to the one who started it, in plain types: how far it has come,
// and each find as it is made. The command line prints them; the scan page turns them into
// its progress bar and thumbnails. Every call comes on the sweep's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

class CFSFile;

enum class ScanPhase {
    Preparing,   // the claimed-unit bitmap is being set up; nothing done yet
    Started,     // the sweep of units begins
    Sweeping,    // units done so far: after every 32nd unit and at the end of the range
};

// What the observer makes of a find: an accepted find is counted (and shown); a rejected
// one (a picture that does not decode) stays in LostFiles and keeps its units claimed.
enum class FindVerdict { Accepted, Rejected };

// The bytes of a find, read on request into the sweep's found-file buffer. They stay
// valid for the call they are handed to; after it the find can be read again through
// CFSFile::ReadContent, on any thread, while the sweep goes on.
class CFindBytes {
public:
    CFindBytes(CFSFile& find, uint8_t* buffer, size_t capacity) : m_find(find), m_pBuffer(buffer), m_nCapacity(capacity) {}

    // The content as far as the volume goes (fewer bytes than the find's size when it
    // ends early; unreadable sectors are zeros); empty when nothing could be read.
    std::span<const uint8_t> Read();
    bool WasRead() const { return m_bRead; }

private:
    CFSFile& m_find;
    uint8_t* m_pBuffer;
    size_t m_nCapacity;
    size_t m_nRead = 0;
    bool m_bRead = false;
};

class IScanObserver {
public:
    virtual ~IScanObserver() = default;

    // Units of the sweep range handled so far, of all of them.
    virtual void OnProgress(ScanPhase phase, uint64_t unitsDone, uint64_t unitsTotal)
    {
        (void)phase;
        (void)unitsDone;
        (void)unitsTotal;
    }

    // A find, complete, before its units are claimed.
    virtual FindVerdict OnFound(CFSFile& find, CFindBytes& bytes)
    {
        (void)find;
        (void)bytes;
        return FindVerdict::Accepted;
    }
};

// Where the running sweep of a driver stands, for a reader on any thread (a page that
// looks at it on a timer). Updated together with the progress events.
struct CSweepCounters {
    std::atomic<uint64_t> unitsDone{0};
    std::atomic<uint64_t> unitsTotal{0};
    std::atomic<uint32_t> finds{0};   // accepted finds
};
