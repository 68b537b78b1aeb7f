#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QAudioDecoder;
class QSoundEffect;

// The start-up tune, played once through the light sound-effect player.
//
// The tune is an MP3; the sound-effect player takes WAV only. The first time
// a tune file is played it is decoded once into a WAV beside it
// ("<name>.wav", rewritten whenever the MP3 is newer), and every later start
// plays that WAV without the media framework's decoding pipeline.
class TunePlayer : public QObject {
    Q_OBJECT
public:
    explicit TunePlayer(QObject *parent = nullptr);
    ~TunePlayer() override;

    // Plays the tune in `file` once, to its end; returns at once.
    void play(const QString &file);

    QString source() const { return m_source; }
    // The WAV that is (or will be) played.
    QString wavFile() const { return m_wav; }
    // How many times playing was started.
    int timesStarted() const { return m_started; }

    // The WAV kept beside an MP3.
    static QString wavFor(const QString &mp3);
    // Writes 16-bit PCM samples as a WAV file (written whole, then renamed).
    static bool writeWav(const QString &path, const QByteArray &pcm, int sampleRate, int channels);

signals:
    // The tune file could not be read or decoded.
    void failed(const QString &message);

private:
    void decode();
    void playWav();

    QString m_source;
    QString m_wav;
    int m_started = 0;
    QAudioDecoder *m_decoder = nullptr;
    QByteArray m_pcm;
    int m_rate = 0;
    int m_channels = 0;
    QSoundEffect *m_effect = nullptr;
};
