#include "audio/decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <variant>

#include "assets/data_pack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vh2 {

namespace {

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

[[noreturn]] void fail(const std::string& name, const std::string& what, int code) {
  throw std::runtime_error(name + ": " + what + ": " + av_error_text(code));
}

// The bytes that a custom I/O context reads from.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::int64_t pos = 0;

  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<MemoryReader*>(opaque);
    auto total = static_cast<std::int64_t>(self->bytes.size());
    auto left = total - self->pos;
    if (left <= 0) return AVERROR_EOF;
    auto n = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buf, self->bytes.data() + self->pos, static_cast<std::size_t>(n));
    self->pos += n;
    return n;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MemoryReader*>(opaque);
    auto total = static_cast<std::int64_t>(self->bytes.size());
    if (whence & AVSEEK_SIZE) return total;
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = self->pos + offset; break;
      case SEEK_END: target = total + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > total) return AVERROR(EINVAL);
    self->pos = target;
    return target;
  }
};

struct FormatCloser {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct CodecCloser {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct SwrCloser {
  void operator()(SwrContext* ctx) const { swr_free(&ctx); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
// The I/O context and its buffer belong to us, not to the format context.
struct IoCloser {
  void operator()(AVIOContext* io) const {
    if (!io) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// An AAC encoder pads its last frame with silence, and the decoder hands that
// padding out with the real samples (FFmpeg's command line keeps it too). A
// looping sound would then fall silent for some milliseconds at every wrap, so
// the samples are cut to the stream's own length when the container states it
// (an MPEG-4 file does, from its edit list, which also accounts for the
// encoder's priming). A length that FFmpeg only estimated from the bit rate (a
// bare ADTS stream) says nothing exact, and nothing is cut then.
void trim_to_stream_length(Pcm& pcm, const AVFormatContext* fmt, const AVStream* stream) {
  if (fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return;
  if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || pcm.sample_rate <= 0) return;
  const auto frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, pcm.sample_rate});
  const auto channels = static_cast<std::size_t>(pcm.channels);
  if (frames > 0 && static_cast<std::size_t>(frames) < pcm.samples.size() / channels)
    pcm.samples.resize(static_cast<std::size_t>(frames) * channels);
}

// Decodes the opened container's first audio stream to packed signed 16-bit.
Pcm decode_opened(AVFormatContext* fmt, const std::string& name) {
  int rc = avformat_find_stream_info(fmt, nullptr);
  if (rc < 0) fail(name, "cannot read stream information", rc);

  int stream_index = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream_index = static_cast<int>(i);
      break;
    }
  }
  if (stream_index < 0) throw std::runtime_error(name + ": no audio stream");
  AVStream* stream = fmt->streams[stream_index];

  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw std::runtime_error(name + ": no decoder for its audio stream");
  std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(codec));
  if (!dec) throw std::runtime_error(name + ": out of memory");
  rc = avcodec_parameters_to_context(dec.get(), stream->codecpar);
  if (rc < 0) fail(name, "cannot set up the decoder", rc);
  // The packets' time base: a file whose edit list starts inside a frame (a
  // loop encoded after a lead-in) has part of that frame skipped, and the
  // decoder moves the frame's time by it, warning on the error output when it
  // cannot.
  dec->pkt_timebase = stream->time_base;
  rc = avcodec_open2(dec.get(), codec, nullptr);
  if (rc < 0) fail(name, "cannot open the decoder", rc);

  Pcm pcm;
  pcm.sample_rate = dec->sample_rate;
  pcm.channels = dec->ch_layout.nb_channels;

  // The output keeps the layout and rate of the first frame. A stream can change
  // either partway through (two ADTS files joined end to end): the converter is
  // then rebuilt for the new input, and mixes and resamples it to that output.
  std::unique_ptr<SwrContext, SwrCloser> swr;
  AVChannelLayout out_layout{};
  AVChannelLayout in_layout{};
  int in_rate = 0;
  int in_format = -1;
  struct LayoutsFree {
    AVChannelLayout* a;
    AVChannelLayout* b;
    ~LayoutsFree() {
      av_channel_layout_uninit(a);
      av_channel_layout_uninit(b);
    }
  } layouts_free{&out_layout, &in_layout};
  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!packet || !frame) throw std::runtime_error(name + ": out of memory");

  auto append = [&](const std::uint8_t** in, int in_count) {
    int room = swr_get_out_samples(swr.get(), in_count);
    if (room <= 0) return;
    auto old = pcm.samples.size();
    pcm.samples.resize(old + static_cast<std::size_t>(room) * static_cast<std::size_t>(pcm.channels));
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(pcm.samples.data() + old);
    int got = swr_convert(swr.get(), &out, room, in, in_count);
    if (got < 0) fail(name, "cannot convert samples", got);
    pcm.samples.resize(old + static_cast<std::size_t>(got) * static_cast<std::size_t>(pcm.channels));
  };

  auto set_up_converter = [&]() {
    if (!swr) {
      int r = av_channel_layout_copy(&out_layout, &frame->ch_layout);
      if (r < 0) fail(name, "cannot set up sample conversion", r);
      pcm.channels = out_layout.nb_channels;
      pcm.sample_rate = frame->sample_rate;
      if (pcm.channels <= 0 || pcm.sample_rate <= 0)
        throw std::runtime_error(name + ": a frame without channels or sample rate");
    } else if (frame->format == in_format && frame->sample_rate == in_rate &&
               av_channel_layout_compare(&frame->ch_layout, &in_layout) == 0) {
      return;
    } else {
      append(nullptr, 0);  // what the old converter still holds
      swr.reset();
    }
    if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0)
      throw std::runtime_error(name + ": a frame without channels or sample rate");
    SwrContext* raw = nullptr;
    int r = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_S16, pcm.sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    swr.reset(raw);
    if (r < 0 || !swr) fail(name, "cannot set up sample conversion", r < 0 ? r : AVERROR(ENOMEM));
    r = swr_init(swr.get());
    if (r < 0) fail(name, "cannot set up sample conversion", r);
    av_channel_layout_uninit(&in_layout);
    r = av_channel_layout_copy(&in_layout, &frame->ch_layout);
    if (r < 0) fail(name, "cannot set up sample conversion", r);
    in_rate = frame->sample_rate;
    in_format = frame->format;
  };

  auto drain = [&]() {
    while (true) {
      int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) fail(name, "cannot decode", r);
      set_up_converter();
      append(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame.get());
    }
  };

  while (true) {
    rc = av_read_frame(fmt, packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) fail(name, "cannot read", rc);
    if (packet->stream_index == stream_index) {
      int s = avcodec_send_packet(dec.get(), packet.get());
      av_packet_unref(packet.get());
      if (s < 0 && s != AVERROR(EAGAIN)) fail(name, "cannot decode", s);
      drain();
    } else {
      av_packet_unref(packet.get());
    }
  }
  avcodec_send_packet(dec.get(), nullptr);
  drain();
  if (swr) append(nullptr, 0);  // what the converter still holds

  if (pcm.channels <= 0) pcm.channels = 1;
  auto whole = pcm.samples.size() - pcm.samples.size() % static_cast<std::size_t>(pcm.channels);
  pcm.samples.resize(whole);
  trim_to_stream_length(pcm, fmt, stream);
  return pcm;
}

Pcm finish(Pcm pcm, bool mono, std::string_view policy) { return mono ? to_mono(pcm, policy) : pcm; }

}  // namespace

Pcm decode(const std::filesystem::path& path, bool mono, std::string_view mono_policy) {
  // A file under the mounted pack's root comes decrypted into memory; any other
  // is read from the disk by FFmpeg itself.
  BinaryInput input = datapack::open_binary(path);
  if (auto* stream = std::get_if<MemoryStream>(&input)) {
    return decode_memory(stream->bytes(), path.string(), mono, mono_policy);
  }
  return decode_disk(std::get<std::filesystem::path>(input), mono, mono_policy);
}

Pcm decode_disk(const std::filesystem::path& path, bool mono, std::string_view mono_policy) {
  const std::string name = path.string();
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
  if (rc < 0) fail(name, "cannot open", rc);
  FormatPtr fmt(raw);
  return finish(decode_opened(fmt.get(), name), mono, mono_policy);
}

Pcm decode_memory(std::span<const std::uint8_t> bytes, const std::string& name, bool mono,
                  std::string_view mono_policy) {
  constexpr int kBufferSize = 64 * 1024;
  MemoryReader reader{bytes, 0};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) throw std::runtime_error(name + ": out of memory");
  std::unique_ptr<AVIOContext, IoCloser> io(
      avio_alloc_context(buffer, kBufferSize, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek));
  if (!io) {
    av_free(buffer);
    throw std::runtime_error(name + ": out of memory");
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) throw std::runtime_error(name + ": out of memory");
  raw->pb = io.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context itself.
  int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
  if (rc < 0) fail(name, "cannot open", rc);
  Pcm pcm;
  {
    FormatPtr fmt(raw);
    pcm = decode_opened(fmt.get(), name);
  }  // the format context goes before the I/O context it reads through
  return finish(std::move(pcm), mono, mono_policy);
}

}  // namespace vh2
