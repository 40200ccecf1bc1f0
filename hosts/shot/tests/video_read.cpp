#include "hosts/shot/tests/video_read.h"

#include "hosts/shot/video_writer.h"
#include "hosts/shot/yuv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace vid {

namespace {

std::string Describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

std::vector<uint8_t> Planes(const AVFrame* f) {
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; p++) {
        int w = p == 0 ? f->width : (f->width + 1) / 2;
        int h = p == 0 ? f->height : (f->height + 1) / 2;
        for (int y = 0; y < h; y++) {
            const uint8_t* row = f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p];
            out.insert(out.end(), row, row + w);
        }
    }
    return out;
}

std::vector<uint32_t> ToRgb(const AVFrame* f) {
    std::vector<uint32_t> rgb(static_cast<size_t>(f->width) * f->height);
    SwsContext* c = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   f->width, f->height, AV_PIX_FMT_0RGB32,
                                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                   nullptr, nullptr);
    if (c == nullptr) {
        return {};
    }
    const int* table =
        sws_getCoefficients(f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(c, table, f->color_range == AVCOL_RANGE_JPEG, table, 1, 0, 1 << 16,
                             1 << 16);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
    int stride[1] = {f->width * 4};
    sws_scale(c, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(c);
    for (uint32_t& p : rgb) {
        p &= 0x00FFFFFF;
    }
    return rgb;
}

} // namespace

bool Read(const std::string& path, Video* video, std::string* error) {
    AVFormatContext* in = nullptr;
    int code = avformat_open_input(&in, path.c_str(), nullptr, nullptr);
    if (code < 0 || (code = avformat_find_stream_info(in, nullptr)) < 0) {
        *error = path + ": " + Describe(code);
        avformat_close_input(&in);
        return false;
    }
    AVStream* st = in->streams[0];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    if (codec == nullptr || (code = avcodec_open2(dec, codec, nullptr)) < 0) {
        *error = path + ": no decoder";
        avcodec_free_context(&dec);
        avformat_close_input(&in);
        return false;
    }
    video->codec = codec->name;
    video->pixels = av_get_pix_fmt_name(dec->pix_fmt) ? av_get_pix_fmt_name(dec->pix_fmt) : "";
    video->width = dec->width;
    video->height = dec->height;
    video->duration = in->duration > 0 ? static_cast<double>(in->duration) / AV_TIME_BASE : 0;
    video->rate = st->r_frame_rate.den > 0 ? av_q2d(st->r_frame_rate) : 0;
    video->rateNum = st->r_frame_rate.num;
    video->rateDen = st->r_frame_rate.den;
    video->range = av_color_range_name(st->codecpar->color_range);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&]() {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            Frame f;
            f.seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base);
            if (frame->format == AV_PIX_FMT_0RGB32) {
                f.rgb.resize(static_cast<size_t>(frame->width) * frame->height);
                av_image_copy_plane(reinterpret_cast<uint8_t*>(f.rgb.data()), frame->width * 4,
                                    frame->data[0], frame->linesize[0], frame->width * 4,
                                    frame->height);
                for (uint32_t& p : f.rgb) {
                    p &= 0x00FFFFFF;
                }
            } else {
                if (frame->format == AV_PIX_FMT_YUV420P) {
                    f.yuv = Planes(frame);
                }
                f.rgb = ToRgb(frame);
            }
            video->frames.push_back(std::move(f));
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == 0) {
            avcodec_send_packet(dec, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return true;
}

std::vector<uint8_t> ToYuv(const std::vector<uint32_t>& rgb, int width, int height, bool bt709) {
    // Straight from the definition in hosts/shot/yuv.h, pixel by pixel on the whole picture.
    const shot::YuvCoefficients k = shot::MakeYuvCoefficients(bt709);
    auto channel = [&](int x, int y, int shift) {
        return static_cast<int>((rgb[static_cast<size_t>(y) * width + x] >> shift) & 0xFF);
    };
    std::vector<uint8_t> out;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            out.push_back(static_cast<uint8_t>((k.yr * channel(x, y, 16) + k.yg * channel(x, y, 8) +
                                                k.yb * channel(x, y, 0) + 16 * 65536 + 32768) >>
                                               16));
        }
    }
    for (int plane = 0; plane < 2; plane++) {
        const int cr = plane ? k.vr : k.ur, cg = plane ? k.vg : k.ug, cb = plane ? k.vb : k.ub;
        for (int y = 0; y < height; y += 2) {
            for (int x = 0; x < width; x += 2) {
                int sum[3] = {0, 0, 0};
                for (int d = 0; d < 4; d++) {
                    for (int c = 0; c < 3; c++) {
                        sum[c] += channel(x + d % 2, y + d / 2, 16 - 8 * c);
                    }
                }
                out.push_back(static_cast<uint8_t>(
                    (cr * sum[0] + cg * sum[1] + cb * sum[2] + 128 * 262144 + 131072) >> 18));
            }
        }
    }
    return out;
}

namespace {

double FromSquares(double sum, size_t count) {
    double mse = sum / static_cast<double>(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        for (int s = 0; s < 24; s += 8) {
            double d = static_cast<double>((a[i] >> s) & 0xFF) - ((b[i] >> s) & 0xFF);
            sum += d * d;
        }
    }
    return FromSquares(sum, 3 * a.size());
}

double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixels) {
    if (a.size() < pixels || b.size() < pixels || pixels == 0) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < pixels; i++) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return FromSquares(sum, pixels);
}

} // namespace vid
