/*
 * Turns a tune file into a playable WAV and starts it. play() goes straight to playWav() when the
 * WAV kept beside the tune is usable; otherwise decode() sets up a decoder and returns. The
 * decoder's handlers run later: they collect samples in m_pcm, have writeWav() store them and then
 * call playWav(). The handlers take their paths from m_source and m_wav, which play() sets before
 * either route begins.
 */
#include "app/TunePlayer.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

TunePlayer::TunePlayer(QObject *parent) : QObject(parent) {}

TunePlayer::~TunePlayer() = default;

QString TunePlayer::wavFor(const QString &mp3)
{
    return mp3 + QStringLiteral(".wav");
}

void TunePlayer::play(const QString &file)
{
    m_source = file;
    m_wav = wavFor(file);
    const QFileInfo mp3(file);
    const QFileInfo wav(m_wav);
    // writeWav() puts 44 bytes of header before the samples, so a file of 44 bytes or fewer holds
    // no sound and is decoded again. Equal times count as up to date.
    if (wav.exists() && wav.size() > 44 && wav.lastModified() >= mp3.lastModified())
        playWav();
    else
        decode();
}

void TunePlayer::decode()
{
    // 16-bit samples at the file's own rate and channel count.
    m_pcm.clear();
    m_decoder = new QAudioDecoder(this);
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    m_decoder->setAudioFormat(format);
    m_decoder->setSource(QUrl::fromLocalFile(m_source));
    connect(m_decoder, &QAudioDecoder::bufferReady, this, [this] {
        const QAudioBuffer buffer = m_decoder->read();
        if (!buffer.isValid())
            return;
        const QAudioFormat f = buffer.format();
        // The WAV header declares 16 bits per sample, so a buffer in another format is dropped. If
        // none is kept, m_pcm stays empty and the finished handler reports the failure.
        if (f.sampleFormat() != QAudioFormat::Int16)
            return;
        m_rate = f.sampleRate();
        m_channels = f.channelCount();
        m_pcm.append(buffer.constData<char>(), buffer.byteCount());
    });
    connect(m_decoder, &QAudioDecoder::finished, this, [this] {
        // This runs inside the decoder's own signal, so the decoder is deleted later from the
        // event loop and not under its own feet.
        m_decoder->deleteLater();
        m_decoder = nullptr;
        if (m_pcm.isEmpty() || m_rate <= 0 || m_channels <= 0) {
            emit failed(tr("Не удалось проиграть мелодию: %1").arg(m_source));
            return;
        }
        if (!writeWav(m_wav, m_pcm, m_rate, m_channels)) {
            // A data folder that cannot be written: a temporary copy serves
            // this start.
            m_wav = QDir::temp().filePath(QStringLiteral("grafiki-tune-%1.wav").arg(QCoreApplication::applicationPid()));
            if (!writeWav(m_wav, m_pcm, m_rate, m_channels)) {
                m_pcm.clear();
                return; // nowhere to put it: no tune, as without a sound card
            }
        }
        m_pcm.clear();
        playWav();
    });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) {
                // The reason is read first, while m_decoder still points to the decoder.
                const QString reason = m_decoder->errorString();
                m_decoder->deleteLater();
                m_decoder = nullptr;
                m_pcm.clear();
                emit failed(reason.isEmpty() ? tr("Не удалось проиграть мелодию: %1").arg(m_source) : reason);
            });
    m_decoder->start();
}

void TunePlayer::playWav()
{
    // One effect object is made on first use and serves later tunes too; only its source changes.
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setLoopCount(1);
    }
    m_effect->setSource(QUrl::fromLocalFile(m_wav));
    m_effect->play(); // once, to its end, alongside everything else
    ++m_started;
}

bool TunePlayer::writeWav(const QString &path, const QByteArray &pcm, int sampleRate, int channels)
{
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, header.data() + at); };
    // Two bytes per sample for each channel: stereo gives 4, which at 44100 Hz makes 176400 bytes
    // per second.
    const quint32 blockAlign = quint32(channels) * 2;
    memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 1000 bytes of samples give 1036 here and a
    // file of 1044.
    put32(4, quint32(36 + pcm.size()));
    memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, quint16(channels));
    put32(24, quint32(sampleRate));
    put32(28, quint32(sampleRate) * blockAlign);
    put16(32, quint16(blockAlign));
    put16(34, 16);
    memcpy(header.data() + 36, "data", 4);
    put32(40, quint32(pcm.size()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(header);
    file.write(pcm);
    // A failed write above makes commit() return false and leaves a previous file at this path
    // untouched.
    return file.commit();
}
