#include "hosts/shot/video_writer.h"

#include "core/gfx.h"
#include "hosts/shot/encoder_shape.h"
#include "hosts/shot/image_io.h"
#include "hosts/shot/yuv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace shot {

namespace {

// The libraries' own messages are kept back; the last error among them goes into
// trackshot's one line about the failure.
std::mutex logLock;
std::string lastLibraryError;

void KeepErrors(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    std::lock_guard<std::mutex> hold(logLock);
    lastLibraryError = text;
}

std::string TakeLibraryError() {
    std::lock_guard<std::mutex> hold(logLock);
    std::string text;
    text.swap(lastLibraryError);
    return text;
}

std::string Describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// A call into the encoder with standard error caught: x264 reports a failed
// allocation on stderr itself, not through the libraries' log, and the message
// of the failure is ours alone. What it said goes to *said.
template <typename Call> int Quietly(Call call, std::string* said) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int caught = memfd_create("encoder-messages", MFD_CLOEXEC);
    if (saved < 0 || caught < 0 || dup2(caught, STDERR_FILENO) < 0) {
        if (saved >= 0) {
            close(saved);
        }
        if (caught >= 0) {
            close(caught);
        }
        return call();
    }
    int code = call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    char text[512];
    ssize_t n = pread(caught, text, sizeof text, 0);
    close(caught);
    said->assign(text, n > 0 ? static_cast<size_t>(n) : 0);
    return code;
}

// A stream of unknown colour is read as BT.601; the others say BT.709, as HD video does.
bool Tagged(const VideoFormat& f) {
    return f.maxCrf >= 0;
}

class VideoSink : public FrameSink {
  public:
    VideoSink(const Options& options, const VideoFormat& format, std::string path)
        : format_(format), path_(std::move(path)), name_(path_ == "-" ? "stdout" : path_),
          crf_(options.crf >= 0 ? options.crf : format.defaultCrf), good_(options.webmGood),
          fps_(options.fps), progress_(name_, options.times.size(), options.quiet) {
        if (fps_ > 0) {
            int64_t num, den;
            RateFraction(fps_, &num, &den);
            rate_ = AVRational{static_cast<int>(num), static_cast<int>(den)};
            starts_.resize(options.times.size() + 1);
            for (size_t i = 0; i < starts_.size(); i++) {
                starts_[i] = static_cast<int64_t>(i);
            }
        } else {
            // A list of times: each frame lasts until the next, in 1/90000 s, or
            // in the whole milliseconds of Matroska, so that nothing rounds twice.
            units_ = Milliseconds(format) ? 1000 : 90000;
            starts_ = FrameStarts(options, units_, 1);
            double seconds = static_cast<double>(starts_.back()) / static_cast<double>(units_);
            rate_ = av_d2q(static_cast<double>(options.times.size()) / seconds, 100000);
        }
    }
    ~VideoSink() override { Close(); }

    bool TakesCanvas() const override { return true; }

    bool Frame(size_t index, const Picture& p, std::string* error) override {
        if (index == 0 && !Open(p.width, p.height, error)) {
            Close();
            return false;
        }
        if (!Convert(p, error)) {
            return false;
        }
        frame_->pts = starts_[index];
        if (!Encode(frame_, error)) {
            return false;
        }
        progress_.Done(index + 1);
        return true;
    }

    bool Finish(std::string* error) override {
        if (out_ == nullptr) {
            *error = name_ + ": no frames to write";
            return false;
        }
        if (!Encode(nullptr, error)) {
            return false;
        }
        int code = av_write_trailer(out_);
        if (code < 0) {
            return Failed("cannot write", code, error);
        }
        code = CloseOutput();
        if (code < 0) {
            return Failed("cannot write", code, error);
        }
        if (path_ != "-" && !file_.Commit(error)) {
            return false;
        }
        progress_.Wrote();
        return true;
    }

  private:
    bool Failed(const char* what, int code, std::string* error) {
        std::string detail = TakeLibraryError();
        if (code == AVERROR(ENOMEM)) {
            *error = name_ + ": out of memory";
            Close();
            return false;
        }
        if (code == AVERROR(EPIPE) || code == AVERROR(ENOSPC) || code == AVERROR(EFBIG) ||
            code == AVERROR(EIO) || detail.empty()) {
            detail = Describe(code);
        }
        *error = name_ + ": " + what + ": " + detail;
        Close();
        return false;
    }

    // The file, the muxer and the encoder, started with the first frame's size.
    bool Open(int width, int height, std::string* error) {
        av_log_set_callback(KeepErrors);
        if (rate_.num <= 0 || rate_.den <= 0) {
            *error = name_ + ": the frame rate is too low for a video (at least 0.000001)";
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder_by_name(format_.encoder);
        if (codec == nullptr) {
            *error = name_ + ": the installed FFmpeg libraries have no " + format_.codec +
                     " encoder (" + format_.encoder + ")";
            return false;
        }
        std::string url;
        AVStream* stream = nullptr;
        if (!Allocate(codec, &url, &stream, error)) {
            return false;
        }
        cores_ = AllowedCores();
        const bool vpx = std::string(format_.encoder) == "libvpx-vp9";
        const EncoderShape shape = ShapeFor(width, height, cores_, vpx ? VpxHeld : 0);
        SetPicture(width, height, shape);
        if (!StartEncoder(codec, EncoderSettings(width, shape), stream, error) ||
            !WriteHeader(url, error)) {
            return false;
        }
        frame_->format = enc_->pix_fmt;
        frame_->width = width;
        frame_->height = height;
        if (av_frame_get_buffer(frame_, 0) < 0) {
            *error = name_ + ": out of memory";
            return false;
        }
        return true;
    }

    // The output (its temporary file, or standard output: *url), the encoder's
    // context, the frame, the packet and the stream.
    bool Allocate(const AVCodec* codec, std::string* url, AVStream** stream, std::string* error) {
        *url = "pipe:1";
        if (path_ != "-") {
            if (!file_.Open(path_, error)) {
                return false;
            }
            // file: keeps a name with a colon from being read as a protocol.
            *url = "file:" + file_.TempName();
        }
        int code = avformat_alloc_output_context2(&out_, nullptr, format_.muxer, url->c_str());
        if (code < 0) {
            return Failed("cannot write", code, error);
        }
        enc_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        *stream = avformat_new_stream(out_, nullptr);
        if (enc_ == nullptr || frame_ == nullptr || packet_ == nullptr || *stream == nullptr) {
            *error = name_ + ": out of memory";
            return false;
        }
        return true;
    }

    // The encoder's picture: size, rate, pixel format, colour and threads.
    void SetPicture(int width, int height, const EncoderShape& shape) {
        enc_->width = width;
        enc_->height = height;
        enc_->sample_aspect_ratio = AVRational{1, 1};
        enc_->framerate = rate_;
        enc_->time_base = fps_ > 0 ? av_inv_q(rate_) : AVRational{1, static_cast<int>(units_)};
        // FFV1 takes the canvas words as they are (the top byte ignored).
        enc_->pix_fmt =
            std::string(format_.encoder) == "ffv1" ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
        // FFV1 holds the canvas's RGB as it is: full range. The yuv420p ones
        // are limited range, each chroma sample the mean of a 2 x 2 block: sited
        // at its centre (H.264's VUI, Matroska's ChromaSiting; the YUV4MPEG2
        // header's C420jpeg).
        if (std::string(format_.encoder) == "ffv1") {
            enc_->color_range = AVCOL_RANGE_JPEG;
        } else {
            enc_->color_range = AVCOL_RANGE_MPEG;
            enc_->chroma_sample_location = AVCHROMA_LOC_CENTER;
        }
        if (Tagged(format_)) {
            enc_->colorspace = AVCOL_SPC_BT709;
            enc_->color_primaries = AVCOL_PRI_BT709;
            enc_->color_trc = AVCOL_TRC_BT709;
        }
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) {
            enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        enc_->thread_count = shape.threads;
    }

    // Each encoder's own settings: quality, speed, look-ahead, tiles, slices.
    AVDictionary* EncoderSettings(int width, const EncoderShape& shape) {
        AVDictionary* settings = nullptr;
        std::string name = format_.encoder;
        if (name == "libx264") {
            av_dict_set_int(&settings, "crf", crf_, 0);
            av_dict_set_int(&settings, "rc-lookahead", shape.lookahead, 0);
        } else if (name == "libvpx-vp9") {
            enc_->bit_rate = 0; // constant quality
            av_dict_set_int(&settings, "crf", crf_, 0);
            av_dict_set(&settings, "deadline", good_ ? "good" : "realtime", 0);
            av_dict_set(&settings, "cpu-used", good_ ? "4" : "6", 0);
            av_dict_set(&settings, "row-mt", "1", 0);
            // Tiles at least 256 pixels wide, as many as the threads can use.
            int tiles = 0;
            while (tiles < 6 && (width >> (tiles + 1)) >= 256 && (1 << tiles) < shape.threads) {
                tiles++;
            }
            av_dict_set_int(&settings, "tile-columns", tiles, 0);
            av_dict_set_int(&settings, "lag-in-frames", std::min(25, shape.lookahead), 0);
        } else if (name == "ffv1") {
            enc_->level = 3; // slices coded side by side
            av_dict_set(&settings, "slicecrc", "1", 0);
        }
        return settings;
    }

    // Opens the encoder with its settings (freed here) and gives the stream its
    // parameters.
    bool StartEncoder(const AVCodec* codec, AVDictionary* settings, AVStream* stream,
                      std::string* error) {
        std::string said;
        int code = Quietly([&] { return avcodec_open2(enc_, codec, &settings); }, &said);
        av_dict_free(&settings);
        if (code < 0 && said.find("malloc") != std::string::npos) {
            *error = name_ + ": out of memory";
            Close();
            return false;
        }
        if (code < 0) {
            return Failed("cannot start the encoder", code, error);
        }
        code = avcodec_parameters_from_context(stream->codecpar, enc_);
        if (code < 0) {
            return Failed("cannot start the encoder", code, error);
        }
        stream->time_base = enc_->time_base;
        stream->sample_aspect_ratio = enc_->sample_aspect_ratio;
        stream->avg_frame_rate = rate_;
        if (fps_ > 0) {
            stream->r_frame_rate = rate_;
        }
        return true;
    }

    bool WriteHeader(const std::string& url, std::string* error) {
        int code = avio_open(&out_->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (code < 0) {
            return Failed("cannot create", code, error);
        }
        AVDictionary* muxing = nullptr;
        if (std::string(format_.muxer) == "mp4") {
            // The index first, so that a browser can play while it loads.
            av_dict_set(&muxing, "movflags", "+faststart", 0);
        }
        code = avformat_write_header(out_, &muxing);
        av_dict_free(&muxing);
        if (code < 0) {
            return Failed("cannot write", code, error);
        }
        if (Y4m()) {
            const std::string header = Y4mHeader(enc_->width, enc_->height, rate_);
            avio_write(out_->pb, reinterpret_cast<const unsigned char*>(header.data()),
                       static_cast<int>(header.size()));
        }
        return true;
    }

    // A YUV4MPEG2 stream is written here, its header and each frame's mark and
    // planes, through the rawvideo muxer (which adds nothing): libavformat's own
    // header adds XYSCSS=420JPEG, which leaves no room for the range within
    // GStreamer's 80-byte line.
    bool Y4m() const { return std::string(format_.extension) == "y4m"; }

    // Progressive, square pixels, 4:2:0 sited at the centre (C420jpeg) and the
    // range, where the line stays within 79 characters and its newline (at any
    // size, for every rate whose fraction has at most 19 digits).
    static std::string Y4mHeader(int width, int height, AVRational rate) {
        char text[96];
        std::snprintf(text, sizeof text, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg", width, height,
                      rate.num, rate.den);
        std::string line = text;
        const std::string range = " XCOLORRANGE=LIMITED";
        if (line.size() + range.size() <= 79) {
            line += range;
        }
        return line + "\n";
    }

    bool Convert(const Picture& p, std::string* error) {
        if (av_frame_make_writable(frame_) < 0) {
            *error = name_ + ": out of memory";
            return false;
        }
        // The canvas and where it lies in the picture (a picture without one
        // is its own canvas).
        YuvLayout layout{p.canvas, SCR_Width, SCR_Height, p.scale, p.x, p.y, p.width, p.height};
        if (p.canvas == nullptr) {
            layout = YuvLayout{p.pixels, p.width, p.height, 1, 0, 0, p.width, p.height};
        }
        if (enc_->pix_fmt != AV_PIX_FMT_YUV420P) {
            EnlargeInto(layout, frame_->data[0], frame_->linesize[0]);
            return true;
        }
        uint8_t* const planes[3] = {frame_->data[0], frame_->data[1], frame_->data[2]};
        const int strides[3] = {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
        if (!ToYuv420(layout, Tagged(format_), planes, strides,
                      ConversionThreads(p.width, p.height, cores_))) {
            *error = name_ + ": out of memory";
            return false;
        }
        return true;
    }

    // The picture's words, for FFV1.
    static void EnlargeInto(const YuvLayout& l, uint8_t* out, int stride) {
        for (int y = 0; y < l.height; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
            int r = y - l.y;
            std::fill_n(row, l.width, 0u);
            if (r < 0 || r >= l.canvasHeight * l.scale) {
                continue;
            }
            const uint32_t* src = l.canvas + static_cast<size_t>(r / l.scale) * l.canvasWidth;
            for (int x = 0; x < l.canvasWidth; x++) {
                std::fill_n(row + l.x + x * l.scale, l.scale, src[x]);
            }
        }
    }

    // Sends a frame (null: the end) and writes every packet that is ready, each
    // lasting until the next frame's start.
    bool Encode(AVFrame* frame, std::string* error) {
        if (Y4m()) {
            return WriteY4mFrame(frame, error);
        }
        std::string said;
        int code = Quietly([&] { return avcodec_send_frame(enc_, frame); }, &said);
        if (code < 0 && said.find("malloc") != std::string::npos) {
            code = AVERROR(ENOMEM);
        }
        if (code < 0) {
            return Failed("the encoder failed", code, error);
        }
        for (;;) {
            code = avcodec_receive_packet(enc_, packet_);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
                return true;
            }
            if (code < 0) {
                return Failed("the encoder failed", code, error);
            }
            auto at = std::lower_bound(starts_.begin(), starts_.end() - 1, packet_->pts);
            if (at != starts_.end() - 1 && *at == packet_->pts) {
                packet_->duration = at[1] - at[0];
            }
            packet_->stream_index = 0;
            av_packet_rescale_ts(packet_, enc_->time_base, out_->streams[0]->time_base);
            code = av_interleaved_write_frame(out_, packet_);
            if (code >= 0 && out_->pb->error < 0) {
                code = out_->pb->error;
            }
            if (code < 0) {
                return Failed("cannot write", code, error);
            }
        }
    }

    // A YUV4MPEG2 frame (null: the end, nothing to write): its mark and the
    // planes' rows, straight from the frame.
    bool WriteY4mFrame(const AVFrame* frame, std::string* error) {
        if (frame == nullptr) {
            return true;
        }
        avio_write(out_->pb, reinterpret_cast<const unsigned char*>("FRAME\n"), 6);
        for (int p = 0; p < 3; p++) {
            const int width = p ? frame->width / 2 : frame->width;
            const int height = p ? frame->height / 2 : frame->height;
            for (int y = 0; y < height; y++) {
                avio_write(out_->pb, frame->data[p] + static_cast<size_t>(y) * frame->linesize[p],
                           width);
            }
        }
        if (out_->pb->error < 0) {
            return Failed("cannot write", out_->pb->error, error);
        }
        return true;
    }

    int CloseOutput() {
        int code = 0;
        if (out_ != nullptr) {
            if (out_->pb != nullptr) {
                avio_flush(out_->pb);
                code = out_->pb->error;
                int closed = avio_closep(&out_->pb);
                code = code < 0 ? code : closed;
            }
            avformat_free_context(out_);
            out_ = nullptr;
        }
        return code;
    }

    // Frees everything; an uncommitted temporary file goes with it.
    void Close() {
        CloseOutput();
        avcodec_free_context(&enc_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        file_.Discard();
    }

    const VideoFormat& format_;
    std::string path_, name_;
    int crf_;
    bool good_;
    double fps_;
    int64_t units_ = 90000; // ticks a second of a list of times
    int cores_ = 1;         // the processors the run may use
    AVRational rate_{0, 1};
    std::vector<int64_t> starts_;
    Progress progress_;
    AtomicFile file_;
    AVFormatContext* out_ = nullptr;
    AVCodecContext* enc_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

} // namespace

} // namespace shot

// The plug-in's entry (see video_writer.h).
extern "C" __attribute__((visibility("default"))) shot::FrameSink*
trackshot_video_sink_1(const shot::Options& options, const shot::VideoFormat& format,
                       const std::string& path, std::string* error) {
    (void)error; // the encoder and the file are opened with the first frame
    return new shot::VideoSink(options, format, path);
}
