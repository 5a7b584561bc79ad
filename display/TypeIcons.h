// The icons of file types and of folders, from the desktop's icon theme (by MIME
// type), with the widget style's file and folder icons as the fallback.
//
// QIcon renders through QPixmap, which belongs to the user-interface thread. The scan's
// worker therefore only ever reads icon pictures (QImage) that the user-interface
// thread has prepared: PrepareTypeIcons fills that cache at start-up for every type the
// program can carve or preview.
#pragma once

#include <string>

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

constexpr int TYPE_ICON_SIZE = 32;

// User-interface thread. The icon of a file type by extension ("JPG", "mov"; no dot).
QIcon ShellIconForExtension(const QString& extension);
// User-interface thread. The icon of a folder.
QIcon ShellFolderIcon();

// User-interface thread: renders the 32 x 32 icon pictures of the carvable and
// previewable types (and of any extra extensions given) into the cache.
void PrepareTypeIcons(const QStringList& extraExtensions = {});

// Any thread: the 32 x 32 icon picture of a type from the cache. On the user-interface
// thread a missing type is rendered and cached; on another thread it gets the generic
// file icon (never a null image).
QImage TypeIconImage(const std::string& extension);
