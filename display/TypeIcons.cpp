/*
 * Turns a file extension or a folder into an icon by trying theme names in order, then falling
 * back on the widget style. The MIME database supplies the names for an extension, ThemeIconFor
 * takes the first one the theme knows, and RenderIcon paints it into an image. The images sit in a
 * cache shared between threads under g_cacheLock: PrepareTypeIcons fills it and TypeIconImage
 * reads it. A thread other than the user-interface one renders no QIcon and gets the generic
 * picture on a miss.
 */
#include "display/TypeIcons.h"

#include <map>
#include <mutex>

#include <QApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include "engine/FileTypes.h"

namespace {

// Guards the map and the generic picture alike. It is not recursive, so nothing that runs while it
// is held may call TypeIconImage or PrepareTypeIcons.
std::mutex g_cacheLock;
std::map<QString, QImage> g_iconCache;   // by upper-case extension
QImage g_genericIcon;

// False while no application object exists, so a call that early is treated like one from another
// thread.
bool OnUserInterfaceThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// Looking up theme icons needs a theme: desktops set one, bare X sessions and the
// offscreen platform have only "hicolor" (which holds no type icons) or nothing, and the
// offscreen platform does not even search the system's icon folders. The freedesktop
// default theme then stands behind whatever the desktop chose.
void EnsureIconTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList systemFolders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& folder : systemFolders)
        if (!paths.contains(folder))
            paths << folder;
    QIcon::setThemeSearchPaths(paths);

    const QString hicolor = QStringLiteral("hicolor");
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(hicolor);
    const QString fallback = QIcon::fallbackThemeName();
    // Only a bare hicolor setup gets the extra fallback; a desktop's own theme, or a fallback
    // other than hicolor, is left alone.
    if ((fallback.isEmpty() || fallback == hicolor) && QIcon::themeName() == hicolor)
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon ThemeIconFor(const QStringList& names)
{
    EnsureIconTheme();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

QImage RenderIcon(const QIcon& icon)
{
    QImage image(TYPE_ICON_SIZE, TYPE_ICON_SIZE, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and an icon need not cover the whole square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, TYPE_ICON_SIZE, TYPE_ICON_SIZE));
    return image;
}

// A plain page with a folded corner, for a thread that finds nothing prepared.
QImage DrawnPageIcon()
{
    QImage image(TYPE_ICON_SIZE, TYPE_ICON_SIZE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half coordinates put the one-pixel outline on pixel centres: a line at 2.5 fills the row
    // from 2 to 3 and stays sharp despite antialiasing.
    const QPolygonF page({QPointF(6.5, 2.5), QPointF(19.5, 2.5), QPointF(26.5, 9.5), QPointF(26.5, 29.5),
                          QPointF(6.5, 29.5)});
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(Qt::white);
    painter.drawPolygon(page);
    painter.drawPolyline(QPolygonF({QPointF(19.5, 2.5), QPointF(19.5, 9.5), QPointF(26.5, 9.5)}));
    return image;
}

// The caller holds g_cacheLock. The picture is made once and kept, so a page drawn by another
// thread stays until PrepareTypeIcons replaces it.
QImage GenericIconLocked()
{
    if (g_genericIcon.isNull())
        g_genericIcon = OnUserInterfaceThread() ? RenderIcon(ShellIconForExtension(QString())) : DrawnPageIcon();
    return g_genericIcon;
}

} // namespace

QIcon ShellIconForExtension(const QString& extension)
{
    QStringList names;
    if (!extension.isEmpty()) {
        // Only the name is matched, so no such file has to exist. "JPG" becomes "foo.jpg", which
        // is image/jpeg and gives "image-jpeg", then "image-x-generic".
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("foo.") + extension.toLower(),
                                                               QMimeDatabase::MatchExtension);
        if (!type.isDefault())
            names << type.iconName() << type.genericIconName();
    }
    names << QStringLiteral("application-x-generic") << QStringLiteral("text-x-generic");
    QIcon icon = ThemeIconFor(names);
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

QIcon ShellFolderIcon()
{
    QIcon icon = ThemeIconFor({QStringLiteral("folder"), QStringLiteral("inode-directory")});
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    return icon;
}

void PrepareTypeIcons(const QStringList& extraExtensions)
{
    if (!OnUserInterfaceThread())
        return;
    QStringList extensions;
    for (const FileTypeInfo& type : FileTypeTable())   // every kind the scan can produce
        if (*type.extension)
            extensions << QLatin1String(type.extension);
    for (const QString& extension : extraExtensions)
        extensions << extension.toUpper();

    // Held through all the rendering: a thread that asks meanwhile waits for the prepared picture
    // instead of getting the generic one.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    g_genericIcon = RenderIcon(ShellIconForExtension(QString()));
    for (const QString& extension : extensions)
        if (!g_iconCache.count(extension))
            g_iconCache[extension] = RenderIcon(ShellIconForExtension(extension));
}

QImage TypeIconImage(const std::string& extension)
{
    const QString key = QString::fromStdString(extension).toUpper();
    std::lock_guard<std::mutex> guard(g_cacheLock);
    auto found = g_iconCache.find(key);
    if (found != g_iconCache.end())
        return found->second;
    if (OnUserInterfaceThread())
        return g_iconCache[key] = RenderIcon(ShellIconForExtension(key));
    // The generic picture is not stored under the key, so the user-interface thread can still
    // render the real icon later.
    return GenericIconLocked();
}
