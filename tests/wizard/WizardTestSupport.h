// Helpers of the wizard tests: disk images made with the real tools, the message boxes
// answered by a recorder, waiting for a page's task.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Runs a program; false (with its output in *log) when it cannot be run or fails.
bool RunTool(const QString& program, const QStringList& arguments, QString* log = nullptr);

struct CardPicture {
    CardPicture(QString name_, QString geometry_, QString pattern_, bool deleted_ = false)
        : name(std::move(name_)), geometry(std::move(geometry_)), pattern(std::move(pattern_)), deleted(deleted_) {}
    // A file made beforehand, copied as it is.
    static CardPicture Made(QString name_, QString file, bool deleted_ = false)
    {
        CardPicture picture(std::move(name_), {}, {}, deleted_);
        picture.madeFile = std::move(file);
        return picture;
    }

    QString name;        // the name on the card, e.g. "DCIM/IMG_0001.JPG"
    QString geometry;    // "640x480"
    QString pattern;     // an ImageMagick generator, e.g. "plasma:fractal" or "gradient:red-blue"
    bool deleted = false;
    QString madeFile;    // when set: this file is copied as it is instead of a new picture
};

// Every entry below a folder but folders (files, links, ".part" files), relative to it:
// finds known by name are saved in their folders.
QStringList FilesBelow(const QString& folder);

// A FAT16 image of sizeKb made by mkfs.fat, with the pictures made by ImageMagick copied
// in by mcopy (and deleted again by mdel where asked). The originals stay in
// originalsDir. False when a tool fails.
bool MakeFatImage(const QString& imagePath, int sizeKb, const QList<CardPicture>& pictures,
                  const QString& originalsDir, QString* log = nullptr);

// Answers the program's message boxes: records every text and style, returns answer().
class CMessageBoxRecorder {
public:
    explicit CMessageBoxRecorder(std::function<int(const QString&, uint32_t)> answer);
    ~CMessageBoxRecorder();
    QStringList texts;
    QList<uint32_t> styles;

private:
    std::function<int(const QString&, uint32_t)> m_answer;
};

// The SHA-256 of a file's bytes, in hex; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

class CStep2Page;
// The scan page's sweep has ended and every thumbnail is in: the list is final.
bool ScanComplete(const CStep2Page* scan);

// Processes events until done() or the time-out (in ms); returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
