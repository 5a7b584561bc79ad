// Opens one of the display dialogs over a real file, for looking at it on a screen:
//   display_showcase photo|media|properties|thumbnails FILE [TYPE] [SECONDS]
// The file becomes a find of a drive in memory; the dialog closes after SECONDS.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include "DisplayTestSupport.h"
#include "display/FileProperties.h"
#include "display/Preview.h"
#include "display/Thumbnail.h"
#include "display/TypeIcons.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const std::string type = (args.size() > 3 ? args[3] : QFileInfo(args[2]).suffix().toUpper()).toStdString();
    const int seconds = args.size() > 4 ? args[4].toInt() : 10;

    CMemoryDrive drive;
    drive.Add(file.readAll(), type);
    if (!drive.Open())
        return 1;
    CVirtualFile* find = drive.Find(0);
    find->m_bPreviewable = true;

    QTimer::singleShot(seconds * 1000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QApplication::quit();
    });
    if (mode == "photo" || mode == "media")
        PreviewFind({find});
    else if (mode == "properties")
        ShowFileProperties({find});
    else if (mode == "thumbnails") {
        PrepareTypeIcons();
        QWidget window;
        auto* grid = new QGridLayout(&window);
        auto* label = new QLabel;
        CFindBytes bytes = drive.FoundBytes(find);
        label->setPixmap(QPixmap::fromImage(RenderThumbnail(find, bytes)));
        grid->addWidget(label, 0, 0);
        window.show();
        app.exec();
    }
    return 0;
}
