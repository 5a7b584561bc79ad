/*
 * Each builder writes a header with the claimed size and then packed data that expands to that
 * size, so a huge picture needs little memory here. The PCX, TGA and PSD builders emit repeat
 * packets themselves, while the PNG builder feeds zeros through zlib. The small helpers at the top
 * fix the byte order: little-endian for PCX and TGA, big-endian for PSD and PNG. With claimOnly
 * the header stays the same and the pixel data is cut short or left out.
 */
#include "HostilePictures.h"

#include <QtEndian>
#include <zlib.h>

namespace {

void PutLE16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void AppendBE16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v & 0xFF));
}

void AppendBE32(QByteArray& b, quint32 v)
{
    AppendBE16(b, quint16(v >> 16));
    AppendBE16(b, quint16(v & 0xFFFF));
}

void AppendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    // The length field counts the data alone, while the checksum below covers the four type
    // letters as well, which is why both are joined in body first.
    AppendBE32(png, quint32(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    png += body;
    AppendBE32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

} // namespace

QByteArray MonochromePcx(int side)
{
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 1;
    // The header stores the last column and row, not the size: a side of 16384 is written as
    // 16383.
    PutLE16(pcx, 8, side - 1);
    PutLE16(pcx, 10, side - 1);
    pcx[65] = 1;
    PutLE16(pcx, 66, side / 8);
    // Use a side that is a multiple of 8, since side / 8 drops a remainder. For 16384 this gives
    // 33554432 bytes, packed into 532611 packets of two bytes, about 1 MB.
    qint64 left = qint64(side) * (side / 8);
    pcx.reserve(int(128 + left / 63 * 2 + 2));
    while (left > 0) {
        const int run = int(std::min<qint64>(63, left));
        pcx.append(char(0xC0 | run)).append(char(0xAA));
        left -= run;
    }
    return pcx;
}

static QByteArray RunLengthTga(int width, int height, int type, int bits, const QByteArray& pixel)
{
    QByteArray tga(18, '\0');
    tga[2] = char(type);
    PutLE16(tga, 12, width);
    PutLE16(tga, 14, height);
    tga[16] = char(bits);
    qint64 left = qint64(width) * height;
    while (left > 0) {
        const int run = int(std::min<qint64>(128, left));
        // The high bit marks a repeat packet and the low seven bits hold the run minus one: 128
        // pixels give 0xFF, a single pixel gives 0x80.
        tga.append(char(0x80 | (run - 1))).append(pixel);
        left -= run;
    }
    return tga;
}

QByteArray GrayRunLengthTga(int width, int height)
{
    return RunLengthTga(width, height, 11, 8, QByteArray(1, char(0x77)));
}

QByteArray ColourRunLengthTga(int width, int height)
{
    return RunLengthTga(width, height, 10, 24, QByteArray("\x10\x80\xF0", 3));
}

QByteArray PackBitsPsd(int width, int height, bool claimOnly)
{
    QByteArray psd("8BPS", 4);
    AppendBE16(psd, 1);
    psd.append(6, '\0');
    AppendBE16(psd, 3);
    AppendBE32(psd, quint32(height));
    AppendBE32(psd, quint32(width));
    AppendBE16(psd, 8);
    AppendBE16(psd, 3);
    for (int section = 0; section < 3; ++section)
        AppendBE32(psd, 0);
    AppendBE16(psd, 1);
    if (claimOnly)
        return psd;
    // One row: runs of 128 (count byte 129) and a shorter last run.
    QByteArray row;
    for (int left = width; left > 0; left -= 128) {
        const int run = std::min(128, left);
        // A repeat is stored as 257 minus its length, and a single leftover byte as a literal with
        // count 0. A width of 300 splits into 128, 128 and 44, with count bytes 129, 129 and 213.
        row.append(char(run == 1 ? 0 : 257 - run)).append(char(0x40));
    }
    // The packed length of each row, for three planes, must come before the first row.
    for (int i = 0; i < 3 * height; ++i)
        AppendBE16(psd, quint16(row.size()));
    for (int i = 0; i < 3 * height; ++i)
        psd += row;
    return psd;
}

QByteArray MonochromePng(int width, int height, bool claimOnly)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    AppendBE32(header, quint32(width));
    AppendBE32(header, quint32(height));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    AppendPngChunk(png, "IHDR", header);

    // A row starts with one filter byte, and its bits are rounded up to whole bytes: a width of 10
    // takes 1 + 2 = 3 bytes.
    const qint64 rowBytes = 1 + (qint64(width) + 7) / 8;
    const qint64 rawBytes = rowBytes * (claimOnly ? 1 : height);
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray zeros(1 << 16, '\0');
    QByteArray compressed;
    QByteArray buffer(1 << 16, '\0');
    qint64 left = rawBytes;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 chunk = std::min<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(chunk);
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more output is waiting, so deflate runs again on the
        // same input until it leaves room. Z_FINISH goes with the last chunk and ends the stream.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.constData(), buffer.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    AppendPngChunk(png, "IDAT", compressed);
    AppendPngChunk(png, "IEND", QByteArray());
    return png;
}
