#include "display/ThumbnailPool.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QBuffer>
#include <QImage>

#include "display/DateTaken.h"
#include "display/Thumbnail.h"
#include "engine/DirEntry.h"
#include "platform/OutputFile.h"
#include "engine/ScanObserver.h"

namespace {

// Finds up to this size are copied from the sweep's buffer; larger ones are read again
// by the decoder: a copy on the sweep's thread costs the sweep more than the second read,
// which the system's cache serves (measured: bench/scan-page).
constexpr uint64_t kCopiedFindBytes = 256 * 1024;

// Small and sharp enough for a 100 x 90 picture: a few KB each, so tens of thousands fit.
QByteArray Compress(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The whole content, read through the driver; empty when nothing could be read.
std::vector<uint8_t> ReadWholeContent(const CFSFile& find)
{
    std::vector<uint8_t> content;
    try {
        content.resize(size_t(find.m_nSize));
        CMemFile memory(content.data(), content.size());
        if (!find.ReadContent(memory) || memory.Overflowed())
            return {};
        content.resize(size_t(memory.Length()));
    } catch (const std::exception&) {
        content.clear();
    }
    return content;
}

} // namespace

CThumbnailPool::CThumbnailPool(Deliver deliver, int threads, uint64_t copyBudget)
    : m_deliver(std::move(deliver)), m_nCopyBudget(copyBudget)
{
    if (threads <= 0)
        threads = DefaultThreadCount();
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Run(); });
}

CThumbnailPool::~CThumbnailPool()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
        m_queue.clear();
        m_nHeldBytes = 0;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int CThumbnailPool::DefaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? int(cores - 1) : 1;
}

void CThumbnailPool::Add(uint64_t id, CFSFile& find, CFindBytes& bytes)
{
    Job job;
    job.find = &find;
    if (ThumbnailNeedsContent(find.m_nTypeCode) && find.m_nSize <= kCopiedFindBytes) {
        bool fits = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            fits = m_nHeldBytes + find.m_nSize <= m_nCopyBudget;
        }
        if (fits) {
            try {
                const std::span<const uint8_t> content = bytes.Read();
                job.content.assign(content.begin(), content.end());
                job.bHasContent = true;
            } catch (const std::exception&) {
                job.content.clear();   // no room: the decoder reads it again
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nHeldBytes += job.content.size();
        m_queue.emplace(id, std::move(job));
    }
    m_wake.notify_one();
}

void CThumbnailPool::Redo(uint64_t id, CFSFile& find)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Job job;
        job.find = &find;
        m_queue.emplace(id, std::move(job));
    }
    m_wake.notify_one();
}

void CThumbnailPool::Prefer(std::vector<uint64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    std::lock_guard<std::mutex> guard(m_lock);
    m_preferred = std::move(ids);
}

void CThumbnailPool::Cancel()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_queue.clear();
    m_preferred.clear();
    m_nHeldBytes = 0;
    m_idle.wait(guard, [this] { return m_nRunning == 0; });
}

size_t CThumbnailPool::Pending() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size() + m_nRunning;
}

uint64_t CThumbnailPool::HeldBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nHeldBytes;
}

bool CThumbnailPool::TakeJob(uint64_t& id, Job& job)
{
    // Called with the lock held: a preferred find first, else the earliest.
    if (m_queue.empty())
        return false;
    auto chosen = m_queue.begin();
    for (uint64_t wanted : m_preferred) {
        auto found = m_queue.find(wanted);
        if (found != m_queue.end()) {
            chosen = found;
            break;
        }
    }
    id = chosen->first;
    job = std::move(chosen->second);
    m_queue.erase(chosen);
    m_nHeldBytes -= std::min<uint64_t>(m_nHeldBytes, job.content.size());
    return true;
}

void CThumbnailPool::Run()
{
    for (;;) {
        uint64_t id = 0;
        Job job;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this] { return m_bQuit || !m_queue.empty(); });
            if (m_bQuit)
                return;
            TakeJob(id, job);
            ++m_nRunning;
        }
        CThumbnailResult result = Make(id, *job.find, job.bHasContent ? &job.content : nullptr);
        job = Job();   // the content goes before the result is handed on
        bool deliver = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            deliver = !m_bQuit;
        }
        // Handed on before the job counts as done, so Cancel() waits for it too.
        if (deliver && m_deliver)
            m_deliver(std::move(result));
        {
            std::lock_guard<std::mutex> guard(m_lock);
            --m_nRunning;
        }
        m_idle.notify_all();
    }
}

CThumbnailResult CThumbnailPool::Make(uint64_t id, const CFSFile& find, const std::vector<uint8_t>* content)
{
    CThumbnailResult result;
    result.id = id;
    std::vector<uint8_t> read;
    if (!content && ThumbnailNeedsContent(find.m_nTypeCode)) {
        read = ReadWholeContent(find);
        content = &read;
    }
    const std::span<const uint8_t> bytes = content ? std::span<const uint8_t>(*content) : std::span<const uint8_t>();
    const CThumbnail thumbnail = MakeThumbnail(find, bytes);
    if (thumbnail.image.isNull()) {
        result.bRejected = true;
        return result;
    }
    result.thumbnail = Compress(thumbnail.image);
    result.bPreviewable = thumbnail.bPreviewable;
    result.pictureSize = thumbnail.pictureSize;
    if (MayHaveDateTaken(find.m_nTypeCode) && !bytes.empty())
        result.dateTaken = ReadDateTaken(bytes.data(), bytes.size());
    return result;
}
