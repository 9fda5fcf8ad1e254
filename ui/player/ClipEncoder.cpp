/*
 * Encodes a list of images as an H.264 MP4 at 30 frames a second. The encoder is set up and opened
 * first, then its parameters go to the stream and the file header is written. Each image is then
 * converted to YUV, sent to the encoder, and the finished packets are written out at once. A final
 * flush and the trailer complete the file. One object owns the FFmpeg state, so an early return
 * releases it but may leave a partial file behind.
 */
#include "ui/player/ClipEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace snoozle::ui {

namespace {

// Releases everything on each way out of writeClip. opened records that avio_open succeeded; the
// file must be closed before the format context, which holds its handle, is freed.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    ~Output() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

QString text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Writes the packets the encoder has ready. Both EAGAIN, when it wants more input, and EOF, after
// the flush, count as success. On failure it fills error itself.
bool drain(Output& out, AVStream* stream, QString* error) {
    while (true) {
        const int result = avcodec_receive_packet(out.codec, out.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (error) *error = text(result);
            return false;
        }
        // The muxer may replace the stream's time base when it writes the header, so packet times
        // are converted. Frame 15 in ticks of 1/30 becomes 7680 in ticks of 1/15360.
        av_packet_rescale_ts(out.packet, out.codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so it needs no unref
        // before reuse.
        const int written = av_interleaved_write_frame(out.format, out.packet);
        if (written < 0) {
            if (error) *error = text(written);
            return false;
        }
    }
}

}  // namespace

bool writeClip(const std::filesystem::path& file, const std::vector<QImage>& frames, bool lossless, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (frames.empty()) return fail(QStringLiteral("no frames"));
    // YUV 4:2:0 stores colour at half size in both directions, so odd sizes are rounded down: 641
    // becomes 640. A width of 1 becomes 0 and is refused below.
    const int width = frames.front().width() & ~1;
    const int height = frames.front().height() & ~1;
    if (width <= 0 || height <= 0) return fail(QStringLiteral("empty picture"));

    Output out;
    int result = avformat_alloc_output_context2(&out.format, nullptr, "mp4", file.c_str());
    if (result < 0 || !out.format) return fail(text(result));
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder) return fail(QStringLiteral("no H.264 encoder"));
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    out.codec = avcodec_alloc_context3(encoder);
    if (!stream || !out.codec) return fail(QStringLiteral("out of memory"));
    out.codec->width = width;
    out.codec->height = height;
    out.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    out.codec->time_base = AVRational{1, 30};
    out.codec->framerate = AVRational{30, 1};
    // A key frame at least every 12 frames keeps seeking short, and without B-frames packets come
    // in display order.
    out.codec->gop_size = 12;
    out.codec->max_b_frames = 0;
    out.codec->color_range = AVCOL_RANGE_JPEG;
    // MP4 keeps the codec's parameter sets in its header, not in the packets. The flag has an
    // effect only if set before the encoder is opened.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(out.codec->priv_data, "preset", "medium", 0);
    // Lossless applies to the YUV pictures; halving the colour resolution beforehand still loses
    // detail.
    av_opt_set(out.codec->priv_data, lossless ? "qp" : "crf", lossless ? "0" : "18", 0);
    if ((result = avcodec_open2(out.codec, encoder, nullptr)) < 0) return fail(text(result));
    // Must follow avcodec_open2, which produces the header data copied here.
    if ((result = avcodec_parameters_from_context(stream->codecpar, out.codec)) < 0) return fail(text(result));
    stream->time_base = out.codec->time_base;
    if ((result = avio_open(&out.format->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(text(result));
    out.opened = true;
    if ((result = avformat_write_header(out.format, nullptr)) < 0) return fail(text(result));

    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    if (!out.frame || !out.packet) return fail(QStringLiteral("out of memory"));
    out.frame->format = out.codec->pix_fmt;
    out.frame->width = width;
    out.frame->height = height;
    if ((result = av_frame_get_buffer(out.frame, 0)) < 0) return fail(text(result));

    for (std::size_t n = 0; n < frames.size(); ++n) {
        // The first frame sets the size: larger images are cropped at the right and bottom, and
        // smaller ones are padded with transparent black.
        const QImage picture = frames[n].convertToFormat(QImage::Format_ARGB32).copy(0, 0, width, height);
        out.scaler = sws_getCachedContext(out.scaler, width, height, AV_PIX_FMT_BGRA, width, height,
                                          AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!out.scaler) return fail(QStringLiteral("no converter"));
        // Full range, so grey levels survive the conversion both ways.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(out.scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        // The encoder may still refer to the previous picture's buffer; this gives the frame a new
        // one in that case, so that picture is not overwritten.
        if ((result = av_frame_make_writable(out.frame)) < 0) return fail(text(result));
        const std::uint8_t* source[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(out.scaler, source, strides, 0, height, out.frame->data, out.frame->linesize);
        // The frame number is the time in ticks of 1/30 s, so 48 frames last 1.6 s.
        out.frame->pts = std::int64_t(n);
        if ((result = avcodec_send_frame(out.codec, out.frame)) < 0) return fail(text(result));
        if (!drain(out, stream, error)) return false;
    }
    // A null frame makes the encoder give out the packets it has held back; without it the end of
    // the clip would be missing.
    if ((result = avcodec_send_frame(out.codec, nullptr)) < 0) return fail(text(result));
    if (!drain(out, stream, error)) return false;
    // Writes the index that players need to find the frames, so it comes after the last packet.
    if ((result = av_write_trailer(out.format)) < 0) return fail(text(result));
    return true;
}

}  // namespace snoozle::ui
