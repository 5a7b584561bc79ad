/*
 * Plays a media file in a dialog with play, seek and volume controls. A stacked area shows video,
 * an icon for sound alone, or an error message. The constructor builds the widgets, connects the
 * player's signals and starts playback; from then on those signals drive the buttons, slider and
 * time text. Once the message page is up it stays, and closing stops the player and releases the
 * file.
 */
#include "display/MultiMediaPreviewDlg.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "display/TypeIcons.h"
#include "engine/Localization.h"

namespace {

// Indexes into m_pScreen. The pages must be inserted in this order, because insertWidget gives
// them these positions.
enum ScreenPage { PAGE_VIDEO, PAGE_AUDIO, PAGE_MESSAGE };

// Formats whole seconds and shows hours only when needed: 65000 gives "1:05", 3725000 gives
// "1:02:05".
QString TimeText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace

// The widgets are created before the player and its connections, since the handlers use them.
CMultiMediaPreviewDlg::CMultiMediaPreviewDlg(const QString& mediaPath, const QString& extension, QWidget* parent)
    : QDialog(parent), m_strMediaPath(mediaPath)
{
    setWindowTitle(QStringLiteral("MultiMedia Preview"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_pScreen = new QStackedWidget(this);
    m_pScreen->setMinimumSize(320, 180);
    m_pScreen->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pScreen->setAutoFillBackground(true);
    QPalette black = m_pScreen->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    m_pScreen->setPalette(black);

    m_pVideo = new QVideoWidget(m_pScreen);
    m_pVideo->setContextMenuPolicy(Qt::PreventContextMenu);
    m_pScreen->insertWidget(PAGE_VIDEO, m_pVideo);

    // Audio has no picture: the type's icon and the name stand in for it.
    m_pAudioOnly = new QLabel(m_pScreen);
    m_pAudioOnly->setAlignment(Qt::AlignCenter);
    // An extension passed by the caller takes precedence; the path's own suffix is used when it is
    // empty.
    const QPixmap icon =
        ShellIconForExtension(extension.isEmpty() ? QFileInfo(mediaPath).suffix() : extension).pixmap(64, 64);
    m_pAudioOnly->setPixmap(icon);
    m_pScreen->insertWidget(PAGE_AUDIO, m_pAudioOnly);

    m_pMessage = new QLabel(m_pScreen);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    m_pMessage->setMargin(16);
    m_pScreen->insertWidget(PAGE_MESSAGE, m_pMessage);
    m_pScreen->setCurrentIndex(PAGE_VIDEO);

    m_pPlayButton = new QToolButton(this);
    m_pPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_pPlayButton->setAutoRaise(true);
    // Stays disabled until the player reports loaded media or starts playing.
    m_pPlayButton->setEnabled(false);

    m_pPosition = new QSlider(Qt::Horizontal, this);
    m_pPosition->setRange(0, 0);
    m_pPosition->setEnabled(false);

    m_pTime = new QLabel(this);
    // Reserves room for the longest usual text, so the slider beside it does not change width as
    // the time advances.
    m_pTime->setMinimumWidth(m_pTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")));
    m_pTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* volumeIcon = new QLabel(this);
    volumeIcon->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    m_pVolume = new QSlider(Qt::Horizontal, this);
    m_pVolume->setRange(0, 100);
    // Matches the 0.8 given to the audio output below. The slider is not connected yet, so this
    // does not set the volume by itself; change both together.
    m_pVolume->setValue(80);
    m_pVolume->setFixedWidth(90);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_pPlayButton);
    controls->addWidget(m_pPosition, 1);
    controls->addWidget(m_pTime);
    controls->addSpacing(8);
    controls->addWidget(volumeIcon);
    controls->addWidget(m_pVolume);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pScreen, 1);
    layout->addLayout(controls);
    resize(480, 360);

    // Qt 6.4's FFmpeg backend fails on machines without a sound device; GStreamer is
    // the dependable one here.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Qt Multimedia picks its backend on first use, so the variable has to be set before this
    // object is created. A value already present in the environment is respected.
    m_pPlayer = new QMediaPlayer(this);
    m_pAudio = new QAudioOutput(this);
    m_pAudio->setVolume(0.8f);
    m_pPlayer->setAudioOutput(m_pAudio);
    m_pPlayer->setVideoOutput(m_pVideo);

    connect(m_pPlayButton, &QToolButton::clicked, this, &CMultiMediaPreviewDlg::OnPlayPause);
    // sliderMoved is emitted when the user drags, not on setValue, so the updates made by
    // OnPositionChanged do not cause a seek in return.
    connect(m_pPosition, &QSlider::sliderMoved, m_pPlayer, [this](int value) { m_pPlayer->setPosition(value); });
    connect(m_pVolume, &QSlider::valueChanged, m_pAudio, [this](int value) { m_pAudio->setVolume(value / 100.0f); });
    connect(m_pPlayer, &QMediaPlayer::playbackStateChanged, this, &CMultiMediaPreviewDlg::OnStateChanged);
    connect(m_pPlayer, &QMediaPlayer::durationChanged, this, &CMultiMediaPreviewDlg::OnDurationChanged);
    connect(m_pPlayer, &QMediaPlayer::positionChanged, this, &CMultiMediaPreviewDlg::OnPositionChanged);
    connect(m_pPlayer, &QMediaPlayer::mediaStatusChanged, this, &CMultiMediaPreviewDlg::OnMediaStatusChanged);
    connect(m_pPlayer, &QMediaPlayer::errorOccurred, this, &CMultiMediaPreviewDlg::OnError);
    connect(m_pPlayer, &QMediaPlayer::hasVideoChanged, this, &CMultiMediaPreviewDlg::OnHasVideoChanged);
    // Shows "0:00 / 0:00" until the player reports something.
    UpdateTimeText();

    // Playback starts at once, as soon as the file has been opened.
    if (mediaPath.isEmpty() || !QFileInfo::exists(mediaPath)) {
        // A missing file goes through the same handler as a playback error, with no detail text,
        // and the player is never given a source.
        OnError(QMediaPlayer::ResourceError, QString());
        return;
    }
    m_pPlayer->setSource(QUrl::fromLocalFile(mediaPath));
    m_pPlayer->play();
}

// Covers a dialog that is destroyed without passing through done().
CMultiMediaPreviewDlg::~CMultiMediaPreviewDlg()
{
    ClosePlayer();
}

// The current page is the error state: the text is returned only while the message page is
// showing.
QString CMultiMediaPreviewDlg::ErrorText() const
{
    return m_pScreen->currentIndex() == PAGE_MESSAGE ? m_pMessage->text() : QString();
}

// Stops playback and drops the source so that the file is let go. May be called repeatedly, as
// both done() and the destructor do.
void CMultiMediaPreviewDlg::ClosePlayer()
{
    if (m_bClosed)
        return;
    // Set before the player is touched, so that OnError ignores errors raised while it shuts down.
    m_bClosed = true;
    m_pPlayer->stop();
    m_pPlayer->setSource(QUrl());
}

// Accepting and rejecting a QDialog both end here, so playback stops before the dialog is hidden.
void CMultiMediaPreviewDlg::done(int result)
{
    ClosePlayer();
    QDialog::done(result);
}

void CMultiMediaPreviewDlg::OnPlayPause()
{
    if (m_pPlayer->playbackState() == QMediaPlayer::PlayingState)
        m_pPlayer->pause();
    else
        m_pPlayer->play();
}

void CMultiMediaPreviewDlg::OnStateChanged(QMediaPlayer::PlaybackState state)
{
    m_pPlayButton->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                     : QStyle::SP_MediaPlay));
    // Playing also enables the button, unless an error message is showing.
    if (state == QMediaPlayer::PlayingState && ErrorText().isEmpty())
        m_pPlayButton->setEnabled(true);
}

void CMultiMediaPreviewDlg::OnDurationChanged(qint64 duration)
{
    // The slider works in int while the duration is 64-bit milliseconds, so longer values are
    // capped at INT_MAX, about 24.8 days.
    m_pPosition->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    m_pPosition->setEnabled(duration > 0 && m_pPlayer->isSeekable());
    UpdateTimeText();
}

void CMultiMediaPreviewDlg::OnPositionChanged(qint64 position)
{
    // While the user holds the handle, playback must not pull it away.
    if (!m_pPosition->isSliderDown())
        m_pPosition->setValue(int(std::min<qint64>(position, INT_MAX)));
    UpdateTimeText();
}

// Brings the controls in line with the loading state; a status not listed changes nothing.
void CMultiMediaPreviewDlg::OnMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
        // Chooses the page here as well, because sound without a picture may never emit
        // hasVideoChanged.
        OnHasVideoChanged(m_pPlayer->hasVideo());
        m_pPlayButton->setEnabled(true);
        m_pPosition->setEnabled(m_pPlayer->duration() > 0 && m_pPlayer->isSeekable());
        break;
    case QMediaPlayer::EndOfMedia:
        // Ready to be played again from the start.
        m_pPlayer->setPosition(0);
        break;
    case QMediaPlayer::InvalidMedia:
        // A message that is already up is kept, so the first error is not replaced by a more
        // general one.
        if (m_pScreen->currentIndex() != PAGE_MESSAGE)
            OnError(QMediaPlayer::FormatError, m_pPlayer->errorString());
        break;
    default:
        break;
    }
}

// Shows a translated sentence, followed by the player's own detail after a blank line when there
// is one, and disables the play button and the slider.
void CMultiMediaPreviewDlg::OnError(QMediaPlayer::Error error, const QString& errorString)
{
    if (error == QMediaPlayer::NoError || m_bClosed)
        return;
    QString text = QString::fromStdString(
        LoadLangString("IDS_MEDIA_PREVIEW_CANNOT_PLAY", "This file cannot be played on this computer."));
    if (!errorString.isEmpty())
        text += QStringLiteral("\n\n") + errorString;
    ShowMessage(text);
    m_pPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_pPlayButton->setEnabled(false);
    m_pPosition->setEnabled(false);
}

void CMultiMediaPreviewDlg::OnHasVideoChanged(bool hasVideo)
{
    // A late signal about the video must not cover an error message.
    if (m_pScreen->currentIndex() != PAGE_MESSAGE)
        m_pScreen->setCurrentIndex(hasVideo ? PAGE_VIDEO : PAGE_AUDIO);
}

void CMultiMediaPreviewDlg::ShowMessage(const QString& text)
{
    m_pMessage->setText(text);
    m_pScreen->setCurrentIndex(PAGE_MESSAGE);
}

// Called for changes of position and of duration, since the text contains both.
void CMultiMediaPreviewDlg::UpdateTimeText()
{
    m_pTime->setText(TimeText(m_pPlayer ? m_pPlayer->position() : 0) + QStringLiteral(" / ") +
                     TimeText(m_pPlayer ? m_pPlayer->duration() : 0));
}
