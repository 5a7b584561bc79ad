/*
 * Decodes a picture while the dialog is being built and shows it scaled to the window, with its
 * byte count and dimensions beside it. The dialog hands the decoded image to the canvas, which
 * works out its place from the current widget size at each paint and keeps one scaled copy between
 * paints. A picture that did not decode still gives a complete dialog object, but exec and
 * setVisible refuse to show it.
 */
#include "display/PhotoPreviewDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Translate.h"
#include "display/FitRect.h"
#include "engine/DirEntry.h"

namespace {

const QColor kCanvasBackground(0xA4, 0xA3, 0xA5);

} // namespace

CPreviewCanvas::CPreviewCanvas(const QImage& picture, QWidget* parent) : QWidget(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("Picture Preview Canvas"));
    setAccessibleName(QStringLiteral("Picture Preview Canvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 120);
    // Qt does not clear the background with this attribute set, so paintEvent has to cover the
    // whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect CPreviewCanvas::DrawingRect() const
{
    // Inside the sunken two-pixel border.
    return rect().adjusted(2, 2, -2, -2);
}

QRect CPreviewCanvas::PictureRect() const
{
    // The empty test comes before the casts below: a canvas smaller than its border has a negative
    // width, which would become a huge unsigned number. The fitted rectangle is relative to the
    // area, so the area's corner is added back.
    const QRect area = DrawingRect();
    if (m_picture.isNull() || area.isEmpty())
        return {};
    const CFitRect fit = FitRect(uint32_t(m_picture.width()), uint32_t(m_picture.height()), uint32_t(area.width()),
                                 uint32_t(area.height()));
    return QRect(area.left() + fit.left, area.top() + fit.top, fit.Width(), fit.Height());
}

void CPreviewCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture's place depends on the whole canvas size, so all of it is drawn again; m_scaled
    // is left for paintEvent to check.
    update();
}

void CPreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Border with a sunken edge: darker above and left, lighter below and right.
    const QRect outer = rect();
    painter.fillRect(outer, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(palette().color(QPalette::Shadow));
    // drawRect reaches one pixel beyond the rectangle's width. On a canvas 520 wide the outer
    // lines lie at 0 and 519, this frame at 1 and 518, and the drawing area runs from 2 to 517.
    painter.drawRect(outer.adjusted(1, 1, -2, -2));

    const QRect area = DrawingRect();
    painter.fillRect(area, kCanvasBackground);
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    // m_picture is set only in the constructor, so a matching size is enough to reuse the copy.
    // The target already has the wanted proportions; ignoring the aspect ratio gives exactly its
    // size, and the test holds at the next paint.
    if (m_scaled.size() != target.size())
        m_scaled = m_picture.size() == target.size()
                       ? m_picture
                       : m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.setClipRect(area);
    painter.drawImage(target.topLeft(), m_scaled);
}

CPhotoPreviewDlg::CPhotoPreviewDlg(const uint8_t* bytes, size_t byteCount, int decoderCode, QWidget* parent)
    : QDialog(parent)
{
    // Comes first because the texts and the canvas below are made from the result.
    m_picture = DecodePicture(bytes, byteCount, decoderCode);
    // The dialog's own text; a language file replaces it through the control's key.
    m_strSizeText = QStringLiteral("Size: ") + QString::fromStdString(FormatSizeText(uint64_t(byteCount), false));
    // The picture's own size: a very large one is handed out reduced.
    m_strDimensionsText = QString::asprintf("%dx%dx%d", m_picture.sourceSize.width(), m_picture.sourceSize.height(),
                                            m_picture.bitsPerPixel);

    setWindowTitle(QStringLiteral("Photo Preview"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    m_pCanvas = new CPreviewCanvas(m_picture.image, this);
    SetControlId(m_pCanvas, IDC_CANVAS);

    auto* attributes = new QGroupBox(QStringLiteral("Picture Attributes"), this);
    SetControlId(attributes, IDC_UNNUMBERED);
    m_pSizeLabel = new QLabel(m_strSizeText, attributes);
    SetControlId(m_pSizeLabel, IDC_SIZE_TEXT);
    m_pDimensionsLabel = new QLabel(m_strDimensionsText, attributes);
    SetControlId(m_pDimensionsLabel, IDC_DIMENSIONS_TEXT);
    auto* attributeLayout = new QVBoxLayout(attributes);
    attributeLayout->addWidget(m_pSizeLabel);
    attributeLayout->addWidget(m_pDimensionsLabel);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, 1);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* side = new QVBoxLayout;
    side->addWidget(attributes);
    side->addStretch(1);
    side->addWidget(close, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_pCanvas, 1);
    layout->addLayout(side, 0);
    side->setContentsMargins(0, 0, 0, 0);
    attributes->setMinimumWidth(150);
    resize(720, 410);

    // Language keys for the two text controls replace the texts just set.
    TranslateDialog(this, IDD);
}

QString CPhotoPreviewDlg::SizeText() const
{
    // Read from the label and not from m_strSizeText, so that a translated text is returned as
    // shown.
    return m_pSizeLabel->text();
}

QString CPhotoPreviewDlg::DimensionsText() const
{
    return m_pDimensionsLabel->text();
}

int CPhotoPreviewDlg::exec()
{
    // Has to be tested before QDialog::exec: setVisible would refuse to show the dialog, and the
    // event loop would wait for a window that nobody can close.
    if (!IsValid())
        return QDialog::Rejected;
    return QDialog::exec();
}

void CPhotoPreviewDlg::setVisible(bool visible)
{
    // Also covers show() and open(), which end up here. Hiding is let through whatever the
    // picture's state.
    if (visible && !IsValid())
        return;
    QDialog::setVisible(visible);
}
