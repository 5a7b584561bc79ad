// The full-size view of a picture find: the picture drawn scaled into a canvas, with
// its size and dimensions beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QDialog>
#include <QImage>

#include "display/PictureDecoder.h"

class QLabel;
class QPushButton;

// The canvas: grey-violet background, the picture placed by FitRect.
class CPreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewCanvas(const QImage& picture, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(520, 390); }
    // Where the picture is drawn, in canvas coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect DrawingRect() const;

    QImage m_picture;
    QImage m_scaled;   // the picture at its drawn size, made again when the size changes
};

class CPhotoPreviewDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 150, IDC_SIZE_TEXT = 1023, IDC_DIMENSIONS_TEXT = 1024, IDC_CANVAS = 201, IDC_UNNUMBERED = 65535 };

    // Decodes the bytes at once (at full resolution); the dialog keeps only the picture,
    // so the caller may free the bytes after construction.
    CPhotoPreviewDlg(const uint8_t* bytes, size_t byteCount, int decoderCode, QWidget* parent = nullptr);

    bool IsValid() const { return m_picture.IsValid(); }
    QString SizeText() const;
    QString DimensionsText() const;
    CPreviewCanvas* Canvas() const { return m_pCanvas; }

    // Refuses to open (Rejected at once, nothing shown) when the picture did not decode.
    int exec() override;
    void setVisible(bool visible) override;

private:
    CDecodedPicture m_picture;
    QString m_strSizeText;
    QString m_strDimensionsText;
    CPreviewCanvas* m_pCanvas = nullptr;
    QLabel* m_pSizeLabel = nullptr;
    QLabel* m_pDimensionsLabel = nullptr;
};
