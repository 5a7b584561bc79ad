#include "display/Preview.h"

#include <memory>
#include <new>

#include <QApplication>
#include <QFile>
#include <QStringList>

#include "display/DecoderType.h"
#include "display/MultiMediaPreviewDlg.h"
#include "display/PhotoPreviewDlg.h"
#include "display/TempFiles.h"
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
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

void ShowPhotoPreview(CFSFile* file, int code)
{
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

void ShowMultiMediaPreview(CFSFile* file)
{
    QString reserved;
    QString copy;
    {
        CWaitCursor wait;
        reserved = CreateUniqueTempFile(TempDirectory(), QStringLiteral("~ex"));
        if (!reserved.isEmpty()) {
            copy = reserved + QLatin1Char('.') + QString::fromStdString(file->GetType());
            bool replaceAll = true;
            try {
                // A failed copy leaves a path that does not exist; the dialog says so.
                file->SaveTo(copy.toStdString(), true, nullptr, &replaceAll);
            } catch (const std::exception&) {
            }
        }
    }
    {
        CMultiMediaPreviewDlg dialog(copy);
        dialog.exec();
        dialog.ClosePlayer();
    }
    CWaitCursor wait;
    if (!copy.isEmpty())
        QFile::remove(copy);
    if (!reserved.isEmpty())
        QFile::remove(reserved);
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
    if (code != DECODER_NONE)
        return PreviewKind::Photo;
    return media ? PreviewKind::MultiMedia : PreviewKind::None;
}

PreviewKind PreviewFind(const QList<CDirEntry*>& selection)
{
    const PreviewKind kind = ChoosePreview(selection);
    auto* file = kind == PreviewKind::None ? nullptr : dynamic_cast<CFSFile*>(selection.front());
    if (!file)
        return PreviewKind::None;
    if (kind == PreviewKind::Photo)
        ShowPhotoPreview(file, DecoderTypeForFind(file->m_nTypeCode));
    else
        ShowMultiMediaPreview(file);
    return kind;
}
