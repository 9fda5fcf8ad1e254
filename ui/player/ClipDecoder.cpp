/*
 * Opens a recorded clip with FFmpeg and returns the picture visible at a given time. Opening
 * builds the whole chain of demuxer, stream choice and decoder in one State, and a failure on the
 * way releases what was built so far. Each request then seeks to a key frame, decodes forward to
 * the wanted time and converts to a QImage. Requests share the file position, decoder and scaler
 * in that State, so they must not overlap, but they may ask for times in whatever order.
 */
#include "ui/player/ClipDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace snoozle::ui {

// Owns the FFmpeg objects of one clip. They start as null and the free functions accept null, so
// the destructor also cleans up a State that open left half built.
struct ClipDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

namespace {

QString averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Callers may pass no error string, so the text is stored only when there is a place for it.
void fail(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

ClipDecoder::ClipDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ClipDecoder::~ClipDecoder() = default;

std::unique_ptr<ClipDecoder> ClipDecoder::open(const std::filesystem::path& file, QString* error) {
    // Failures are reported once by the caller, not by the library.
    static const bool quiet = [] {
        // The level is global to the library, so it affects its other users in this process too.
        // The static initialiser runs it just once.
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    auto state = std::make_unique<State>();
    // Passing the demuxer explicitly keeps the library from probing the content and picking
    // another format.
    const AVInputFormat* demuxer = av_find_input_format("mov");
    if (!demuxer) {
        fail(error, QStringLiteral("no MP4 demuxer"));
        return nullptr;
    }
    state->format = avformat_alloc_context();
    if (!state->format) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    av_dict_set(&options, "codec_whitelist", "h264,hevc", 0);
    // With only the file protocol allowed, opening a clip cannot lead the library to a network
    // address.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avformat_open_input(&state->format, file.c_str(), demuxer, &options);
    // The library leaves options it did not use in the dictionary, so it is freed on success and
    // on failure.
    av_dict_free(&options);
    if (result < 0) {
        // A failed avformat_open_input has already freed the context, so State must not hold on to
        // it.
        state->format = nullptr;
        fail(error, averror(result));
        return nullptr;
    }
    if ((result = avformat_find_stream_info(state->format, nullptr)) < 0) {
        fail(error, averror(result));
        return nullptr;
    }
    // Takes the first H.264 or HEVC stream and passes over others: with audio at 0 and video at 1,
    // stream becomes 1.
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        const AVCodecParameters* p = state->format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->codec_id == AV_CODEC_ID_H264 || p->codec_id == AV_CODEC_ID_HEVC)) {
            state->stream = int(i);
            break;
        }
    }
    if (state->stream < 0) {
        fail(error, QStringLiteral("no H.264 or HEVC video stream"));
        return nullptr;
    }
    const AVCodecParameters* parameters = state->format->streams[state->stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        fail(error, QStringLiteral("no decoder"));
        return nullptr;
    }
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, parameters) < 0) return nullptr;
    // A single thread avoids the delay that frame threading adds before the first picture comes
    // out.
    state->codec->thread_count = 1;
    if ((result = avcodec_open2(state->codec, decoder, nullptr)) < 0) {
        fail(error, averror(result));
        return nullptr;
    }
    // The limit bounds the memory for one picture: 8192 x 8192 at 4 bytes a pixel is 256 MiB.
    if (state->codec->width <= 0 || state->codec->height <= 0 || state->codec->width > 8192 ||
        state->codec->height > 8192) {
        fail(error, QStringLiteral("unsupported picture size"));
        return nullptr;
    }
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) return nullptr;
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<ClipDecoder>(new ClipDecoder(std::move(state)));
}

std::optional<QImage> ClipDecoder::frameAt(double seconds, QString* error) {
    State& s = *state_;
    const AVStream* stream = s.format->streams[s.stream];
    const double base = av_q2d(stream->time_base);
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // Converts seconds to the stream's ticks, counted from its first timestamp. With a time base
    // of 1/1024 and a start of 512, 0.75 s becomes 512 + 768 = 1280.
    const std::int64_t target = start + std::int64_t(std::floor(seconds / base));
    // Seeking backward lands on a key frame at or before the target; the frames after it can only
    // be decoded from there.
    int result = av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        fail(error, averror(result));
        return std::nullopt;
    }
    // Drops pictures kept from the previous position. It also ends the drained state, in which the
    // decoder would refuse new packets.
    avcodec_flush_buffers(s.codec);

    std::optional<QImage> shown;
    auto convert = [&]() -> bool {
        const int w = s.frame->width, h = s.frame->height;
        // Reuses the scaler while size and pixel format stay the same and replaces it when they
        // change.
        s.scaler = sws_getCachedContext(s.scaler, w, h, AVPixelFormat(s.frame->format), w, h, AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!s.scaler) return false;
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // The source range follows the frame, while the result is always full range. The last
        // three values mean no brightness change and a contrast and saturation of 1.0 in 16.16
        // fixed point.
        sws_setColorspaceDetails(s.scaler, coefficients, s.frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                 coefficients, 1, 0, 1 << 16, 1 << 16);
        QImage image(w, h, QImage::Format_ARGB32);
        if (image.isNull()) return false;
        std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, h, planes, strides);
        shown = std::move(image);
        return true;
    };
    // Decodes forward from the key frame; keeps the last frame that starts at or before the target.
    bool done = false;
    bool draining = false;
    while (!done) {
        if (!draining) {
            result = av_read_frame(s.format, s.packet);
            if (result == AVERROR_EOF) {
                draining = true;
                // A null packet tells the decoder that no more input follows, so it releases the
                // pictures it still holds and then reports the end.
                avcodec_send_packet(s.codec, nullptr);
            } else if (result < 0) {
                fail(error, averror(result));
                return std::nullopt;
            } else {
                if (s.packet->stream_index == s.stream) result = avcodec_send_packet(s.codec, s.packet);
                else result = 0;
                av_packet_unref(s.packet);
                if (result < 0 && result != AVERROR(EAGAIN)) {
                    fail(error, averror(result));
                    return std::nullopt;
                }
            }
        }
        // Empties the decoder after each packet, so that it has room for the next one.
        while (true) {
            result = avcodec_receive_frame(s.codec, s.frame);
            if (result == AVERROR(EAGAIN)) break;
            if (result == AVERROR_EOF) {
                done = true;
                break;
            }
            if (result < 0) {
                fail(error, averror(result));
                return std::nullopt;
            }
            const std::int64_t pts = s.frame->best_effort_timestamp;
            // Pictures arrive in display order, so the first one past the target ends the search.
            // With frames at 0, 512 and 1024 and a target of 768, the one at 512 is returned. If
            // nothing is shown yet, a later frame is accepted, so a time before the first picture
            // still yields one.
            if (pts != AV_NOPTS_VALUE && pts > target && shown) {
                done = true;
            } else if (!convert()) {
                fail(error, QStringLiteral("cannot convert the picture"));
                av_frame_unref(s.frame);
                return std::nullopt;
            }
            av_frame_unref(s.frame);
            if (done) break;
        }
    }
    // When the input ends before the target is passed, shown holds the clip's last picture.
    if (!shown) fail(error, QStringLiteral("no picture"));
    return shown;
}

}  // namespace snoozle::ui
