// The program's pictures, from the embedded resources.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

enum DeviceIconIndex : int {
    DEVICE_ICON_FIXED = 0,       // a fixed volume
    DEVICE_ICON_REMOVABLE = 1,   // a removable volume
    DEVICE_ICON_PHYSICAL = 2,    // a whole drive
    DEVICE_ICON_IMAGE = 3,       // a disk image file
};

// Registers the embedded resources (needed once, the library is static).
void InitArtwork();

QIcon ProgramIcon();
QPixmap WizardWatermark();    // 152 x 290, the welcome and completion pages
// The watermark on top of a band of its bottom colour, height pixels tall.
QPixmap WizardWatermarkStrip(int height);
QPixmap WizardHeader();       // 48 x 48, the header band of the other pages
QIcon DeviceIcon(int index);  // 48 x 48
QPixmap PlaceholderThumbnail();              // 100 x 90
QList<QPixmap> ScanAnimationFrames();

// The desktop theme's icon for files named "foo.<extension>" (by MIME type), or a
// drawing of our own for pictures, sound and video when the theme has none.
QIcon FileTypeIcon(const QString& extension);
