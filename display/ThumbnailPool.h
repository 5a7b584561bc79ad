// The decoder threads of the scan page: finds are handed over as the sweep makes them and
// their thumbnails made beside it, so the sweep never waits for a picture to decode.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QSize>

class CFSFile;
class CFindBytes;

// What became of one find.
struct CThumbnailResult {
    uint64_t id = 0;
    bool bRejected = false;          // a picture that does not decode: not to be listed
    QByteArray thumbnail;            // the 100 x 90 thumbnail, JPEG-compressed
    bool bPreviewable = false;
    QSize pictureSize;               // invalid when unknown
    std::optional<int64_t> dateTaken;
};

class CThumbnailPool {
public:
    // deliver is called on a decoder thread with every result (ids as queued).
    using Deliver = std::function<void(CThumbnailResult&&)>;

    // threads: 0 for DefaultThreadCount(). copyBudget: the bytes of finds' content the
    // queue may hold at once.
    explicit CThumbnailPool(Deliver deliver, int threads = 0, uint64_t copyBudget = uint64_t(16) << 20);
    ~CThumbnailPool();   // cancels and joins
    CThumbnailPool(const CThumbnailPool&) = delete;
    CThumbnailPool& operator=(const CThumbnailPool&) = delete;

    // The cores but one, at least one.
    static int DefaultThreadCount();
    int ThreadCount() const { return int(m_threads.size()); }

    // Queues a find under a new id (the sweep's thread). When its thumbnail is made from
    // its whole content, the find is small (256 KB at most) and the copy fits the budget,
    // the content is read into the sweep's buffer and copied; otherwise the decoder reads
    // it again itself. Never waits.
    void Add(uint64_t id, CFSFile& find, CFindBytes& bytes);
    // Queues a find again whose thumbnail was dropped (read again from the device).
    void Redo(uint64_t id, CFSFile& find);
    // These ids are decoded before the others while they are queued (the items in view).
    void Prefer(std::vector<uint64_t> ids);
    // Drops everything queued and waits for the thumbnails being made: afterwards no
    // find handed over before is touched again.
    void Cancel();
    // Queued or being made.
    size_t Pending() const;
    // Content bytes held by the queue now.
    uint64_t HeldBytes() const;

    // Makes one result on the calling thread, from the content when given (else read
    // from the device as needed).
    static CThumbnailResult Make(uint64_t id, const CFSFile& find, const std::vector<uint8_t>* content);

private:
    struct Job {
        CFSFile* find = nullptr;
        std::vector<uint8_t> content;
        bool bHasContent = false;
    };
    void Run();
    bool TakeJob(uint64_t& id, Job& job);

    Deliver m_deliver;
    uint64_t m_nCopyBudget;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<uint64_t, Job> m_queue;
    std::vector<uint64_t> m_preferred;
    uint64_t m_nHeldBytes = 0;
    size_t m_nRunning = 0;
    bool m_bQuit = false;
    std::vector<std::thread> m_threads;
};
