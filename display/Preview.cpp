/*
 * Decides from the selection whether a find can be previewed and as what, then shows the matching
 * modal dialog. ChoosePreview only inspects the entry, and PreviewFind relies on its answer before
 * it touches the selection. A photo is read into a heap buffer for its dialog, while a media find
 * is copied into an in-memory file whose path goes to the player. Either way the wait cursor
 * covers the reading and is gone before the dialog runs.
 */
#include "display/Preview.h"

#include <memory>
#include <new>

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>

#include "display/DecoderType.h"
#include "display/MultiMediaPreviewDlg.h"
#include "display/PhotoPreviewDlg.h"
#include "engine/DirEntry.h"
#include "platform/OutputFile.h"

namespace {

bool IsMediaType(FileTypeCode type)
{
    const TypeFamily family = FamilyOf(type);
    return family == TypeFamily::Video || family == TypeFamily::Audio;
}

// Shows the wait cursor for as long as it lives.
class CWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying the pair
    // to a scope also covers early returns and exceptions.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

void ShowPhotoPreview(CFSFile* file, int code)
{
    // Declared outside the inner block so that the dialog outlives the byte buffer and the wait
    // cursor, which both end before exec blocks.
    std::unique_ptr<CPhotoPreviewDlg> dialog;
    {
        CWaitCursor wait;
        // The low 32 bits of the size count, as for every carved find.
        const size_t size = size_t(uint32_t(file->GetSize()));
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
        if (!bytes)
            return;
        CMemFile memory(bytes.get(), size);
        try {
            file->ReadContent(memory);
        } catch (const std::exception&) {
            return;
        }
        // The dialog decodes at once and keeps only the picture.
        dialog = std::make_unique<CPhotoPreviewDlg>(bytes.get(), size_t(memory.Length()), code);
    }
    dialog->exec();
}

// Content written into a file that lives in memory only (memfd): the player opens it by
// its /proc path, and it is gone when the descriptor is closed.
class CMemoryMediaFile : public CFile {
public:
    CMemoryMediaFile() : m_fd(::memfd_create("snapmend-preview", MFD_CLOEXEC)) {}
    ~CMemoryMediaFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CMemoryMediaFile(const CMemoryMediaFile&) = delete;
    CMemoryMediaFile& operator=(const CMemoryMediaFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

    // One write call may take only part of the data: if 4096 of 10000 bytes are taken, the loop
    // goes on with the remaining 5904. A result of 0 is thrown as ENOSPC, which keeps the loop
    // from spinning.
    void Write(const void* data, size_t bytes) override
    {
        const auto* at = static_cast<const uint8_t*>(data);
        while (bytes != 0) {
            const ssize_t written = ::write(m_fd, at, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw CFileException(Path().toStdString(), written < 0 ? errno : ENOSPC);
            at += written;
            bytes -= size_t(written);
            m_nLength += uint64_t(written);
        }
    }
    uint64_t Length() const override { return m_nLength; }

private:
    int m_fd;
    uint64_t m_nLength = 0;
};

// media is declared before dialog and so is destroyed after it, which keeps the descriptor behind
// the path open until the player is closed.
void ShowMultiMediaPreview(CFSFile* file)
{
    CMemoryMediaFile media;
    {
        CWaitCursor wait;
        if (media.IsOpen()) {
            try {
                // A failed read leaves what was read; the player says what it makes of it.
                file->ReadContent(media);
            } catch (const std::exception&) {
            }
        }
    }
    CMultiMediaPreviewDlg dialog(media.IsOpen() ? media.Path() : QString(), QString::fromStdString(file->GetType()));
    dialog.exec();
    dialog.ClosePlayer();
}

} // namespace

PreviewKind ChoosePreview(const QList<CDirEntry*>& selection)
{
    if (selection.size() != 1 || !selection.front())
        return PreviewKind::None;
    const CDirEntry* find = selection.front();
    const bool media = IsMediaType(find->m_nTypeCode);
    if (!media && !find->m_bPreviewable)
        return PreviewKind::None;
    if (!find->m_pDriver)
        return PreviewKind::None;
    if (!dynamic_cast<const CFSFile*>(find))
        return PreviewKind::None;
    const int code = DecoderTypeForFind(find->m_nTypeCode);
    // Tested before the media family, so a media type with a decoder code would get the photo
    // preview.
    if (code != DECODER_NONE)
        return PreviewKind::Photo;
    return media ? PreviewKind::MultiMedia : PreviewKind::None;
}

PreviewKind PreviewFind(const QList<CDirEntry*>& selection)
{
    const PreviewKind kind = ChoosePreview(selection);
    // front() is reached only once ChoosePreview has found exactly one entry; an empty list has no
    // front.
    auto* file = kind == PreviewKind::None ? nullptr : dynamic_cast<CFSFile*>(selection.front());
    if (!file)
        return PreviewKind::None;
    if (kind == PreviewKind::Photo)
        ShowPhotoPreview(file, DecoderTypeForFind(file->m_nTypeCode));
    else
        ShowMultiMediaPreview(file);
    return kind;
}
