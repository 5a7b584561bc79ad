// The Preview command of the scan page: which preview a find gets, and opening it.
#pragma once

#include <QList>

class CDirEntry;

enum class PreviewKind {
    None,        // nothing happens
    Photo,       // CPhotoPreviewDlg over the find's bytes
    MultiMedia,  // CMultiMediaPreviewDlg over a copy in memory
};

// The rules in their order: exactly one find selected; a media find is one whose type
// is exactly (case-sensitive) AVI, MOV, 3GP, 3G2, M4V, MP4, MID, WAV or MP3; anything
// else needs m_bPreviewable; a find without a driver gets nothing; a decoder code
// gives the photo preview, code 0 the multimedia preview for media finds and nothing
// for the rest.
PreviewKind ChoosePreview(const QList<CDirEntry*>& selection);

// The Preview command (and a double click on a thumbnail): applies ChoosePreview and
// shows the preview modally on the user-interface thread. The photo preview reads the
// find into a buffer of its own; the multimedia preview plays a copy held in memory
// (a memfd, opened by its /proc path), never written to a disk and gone when the dialog
// closes. The wait cursor shows while the find is read. Content reads
// are serialised with a running scan by the driver. Returns what was shown.
PreviewKind PreviewFind(const QList<CDirEntry*>& selection);
