// Media for the display tests, made by the real tools at test time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs a program and waits; false (with its output in *log) when it fails.
bool RunTool(const QString& program, const QStringList& arguments, QString* log = nullptr);

// Makes a picture with ImageMagick: convert <arguments...> <path>.
QByteArray MakeWithConvert(const QTemporaryDir& dir, const QString& name, const QStringList& arguments);
// Makes media with ffmpeg: ffmpeg -y <arguments...> <path>.
QByteArray MakeWithFfmpeg(const QTemporaryDir& dir, const QString& name, const QStringList& arguments);
