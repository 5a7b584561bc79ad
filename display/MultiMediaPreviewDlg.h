// Plays an audio or video find from its copy in memory with Qt Multimedia.
#pragma once

#include <QDialog>
#include <QMediaPlayer>
#include <QString>

class QAudioOutput;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVideoWidget;

class CMultiMediaPreviewDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 163, IDC_PLAYER = 1066 };

    // extension: the find's type, for the picture of a sound; empty: the path's suffix.
    explicit CMultiMediaPreviewDlg(const QString& mediaPath, const QString& extension = QString(),
                                   QWidget* parent = nullptr);
    ~CMultiMediaPreviewDlg() override;

    QMediaPlayer* Player() const { return m_pPlayer; }
    // The message shown in place of the picture when the file cannot be played; empty
    // while all is well.
    QString ErrorText() const;

    // Stops playback and lets go of the file, so that the caller can delete it.
    void ClosePlayer();

public slots:
    void done(int result) override;

private slots:
    void OnPlayPause();
    void OnStateChanged(QMediaPlayer::PlaybackState state);
    void OnDurationChanged(qint64 duration);
    void OnPositionChanged(qint64 position);
    void OnMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void OnError(QMediaPlayer::Error error, const QString& errorString);
    void OnHasVideoChanged(bool hasVideo);

private:
    void ShowMessage(const QString& text);
    void UpdateTimeText();

    QString m_strMediaPath;
    QMediaPlayer* m_pPlayer = nullptr;
    QAudioOutput* m_pAudio = nullptr;
    QStackedWidget* m_pScreen = nullptr;
    QVideoWidget* m_pVideo = nullptr;
    QLabel* m_pAudioOnly = nullptr;
    QLabel* m_pMessage = nullptr;
    QToolButton* m_pPlayButton = nullptr;
    QSlider* m_pPosition = nullptr;
    QLabel* m_pTime = nullptr;
    QSlider* m_pVolume = nullptr;
    bool m_bClosed = false;
};
