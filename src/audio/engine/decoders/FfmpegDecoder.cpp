#include "audio/engine/decoders/FfmpegDecoder.h"

#include "audio/engine/decoders/Mp4Layout.h"
#include "audio/engine/lib/MappedFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace engine {
namespace {

const char* demuxerName(SoundType type) {
  switch (type) {
    case SoundType::Mpeg: return "mp3";
    case SoundType::Asf: return "asf";
    case SoundType::OggVorbis:
    case SoundType::Opus:
    case SoundType::OggFlac: return "ogg";
    case SoundType::Flac: return "flac";
    case SoundType::Wav: return "wav";
    case SoundType::Mp4Aac:
    case SoundType::Mp4Alac: return "mov";
    case SoundType::Aac: return "aac";
    case SoundType::Ape: return "ape";
    case SoundType::WavPack: return "wv";
    case SoundType::Aiff: return "aiff";
    default: return nullptr;
  }
}

// Lossy decoders need a little audio before the target to settle (MP3's bit
// reservoir, Vorbis, WMA, AAC and Opus window overlap); what they produce
// there is dropped.
bool needsPreroll(SoundType type) {
  switch (type) {
    case SoundType::Mpeg:
    case SoundType::Asf:
    case SoundType::OggVorbis:
    case SoundType::Opus:
    case SoundType::Mp4Aac:
    case SoundType::Aac: return true;
    default: return false;
  }
}

// What an MP4's boxes say about its sound track (see Mp4Layout.h).
Mp4Audio mp4Layout(const std::string& path) {
  const MappedFile file(path);
  return file.ok() ? readMp4Audio(file.data(), file.size()) : Mp4Audio{};
}

constexpr int kMaxConsecutiveErrors = 64;

// The first sample of the FLAC frame in `p`, from the number its header
// carries (UTF-8 coded: the frame's number times `blockSize` for a stream
// of fixed block size, else the sample's own); -1 when it is no frame.
std::int64_t flacFrameSample(const std::uint8_t* p, int size, int blockSize) {
  if (size < 5 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return -1;
  const bool variable = p[1] & 1;
  int extra = 0;
  const std::uint8_t first = p[4];
  while (extra < 8 && (first & (0x80 >> extra))) ++extra;  // leading ones: bytes in all
  if (extra == 1 || extra > 7) return -1;
  const int bytes = extra == 0 ? 1 : extra;
  if (size < 4 + bytes) return -1;
  std::int64_t value = extra == 0 ? first : first & (0xFF >> (extra + 1));
  for (int i = 1; i < bytes; ++i) {
    if ((p[4 + i] & 0xC0) != 0x80) return -1;
    value = (value << 6) | (p[4 + i] & 0x3F);
  }
  return variable ? value : value * blockSize;
}

// FFmpeg reports every damaged frame on stderr; a player shows its own
// errors instead, so its messages are switched off once.
void silenceFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, SoundType type, OpenError& error) {
  try {
    auto decoder = std::make_unique<FfmpegDecoder>();
    error = decoder->open(path, type);
    if (error != OpenError::None) return nullptr;
    return decoder;
  } catch (const std::bad_alloc&) {
    error = OpenError::Memory;
  } catch (...) {
    error = OpenError::Internal;
  }
  return nullptr;
}

OpenError FfmpegDecoder::open(const std::string& path, SoundType type) {
  silenceFfmpegLog();
  const char* name = demuxerName(type);
  if (!name) return OpenError::Format;
  preroll_ = needsPreroll(type);
  const OpenError inputError = input_.open(path);
  if (inputError != OpenError::None) return inputError;
  if (format_.open(input_.io(), av_find_input_format(name)) < 0) return OpenError::Format;
  // Chosen by hand: av_find_best_stream() wants stream info that only the
  // slow probing (avformat_find_stream_info) would fill in.
  const AVCodec* codec = nullptr;
  for (unsigned i = 0; i < format_->nb_streams && !codec; ++i) {
    const AVCodecParameters* par = format_->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    codec = avcodec_find_decoder(par->codec_id);
    stream_ = static_cast<int>(i);
  }
  if (!codec) return OpenError::Format;
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = format_->streams[stream_];
  // FLAC's STREAMINFO: the largest block size, that of every frame but the
  // last in a stream of fixed block size.
  if (type == SoundType::OggFlac && st->codecpar->extradata_size >= 4)
    flacBlockSize_ = (st->codecpar->extradata[2] << 8) | st->codecpar->extradata[3];
  codec_ = AvCodec(codec);
  if (!codec_ || !packet_ || !frame_) return OpenError::Memory;
  if (avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0) return OpenError::Format;
  codec_->thread_count = 1;
  codec_->pkt_timebase = st->time_base;
  if (avcodec_open2(codec_.get(), codec, nullptr) < 0) return OpenError::Format;
  // The first frame proves there is audio and gives the rate and the origin.
  // The header (tags, pictures) may be long; the search for audio starts here.
  input_.foundAudio();
  if (decodeNextFrame() != Step::Frame) return OpenError::Format;
  const std::int64_t pts = frame_->best_effort_timestamp;
  originPts_ = pts == AV_NOPTS_VALUE ? 0 : pts;
  firstPacketPts_ = packetStart_ == AV_NOPTS_VALUE ? originPts_ : packetStart_;
  nextSample_ = 0;
  if (type == SoundType::Mp4Aac || type == SoundType::Mp4Alac) trimMp4(mp4Layout(path));
  return OpenError::None;
}

// FFmpeg drops an MP4's encoder delay, named by its edit list or iTunSMPB
// comment, but plays the padding that fills its last packet: the decoder
// ends the stream where the boxes say the audio ends.
void FfmpegDecoder::trimMp4(const Mp4Audio& layout) {
  const std::int64_t played = layout.playedSamples();
  if (played < 0 || layout.mediaTimescale == 0 || layout.smpbSamples > 0 ||
      static_cast<int>(layout.mediaTimescale) == sampleRate_) {
    endFrame_ = played;
  } else {
    endFrame_ = av_rescale(played, sampleRate_, layout.mediaTimescale);
  }
}

bool FfmpegDecoder::setUpConverter() {
  AVChannelLayout in{};
  if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame_->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&in, std::max(1, frame_->ch_layout.nb_channels));
  else if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0)
    return false;
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* ctx = nullptr;
  const int rc = swr_alloc_set_opts2(&ctx, &out, AV_SAMPLE_FMT_FLT, frame_->sample_rate, &in,
                                     static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate,
                                     0, nullptr);
  convert_.reset(ctx);
  sourceChannels_ = in.nb_channels;
  av_channel_layout_uninit(&in);
  if (rc < 0 || !convert_) return false;
  if (sourceChannels_ == 1) {
    // Mono plays at full level on both speakers (FFmpeg would lower it by 3 dB).
    const double matrix[2] = {1.0, 1.0};
    swr_set_matrix(convert_.get(), matrix, 1);
  }
  return swr_init(convert_.get()) >= 0;
}

bool FfmpegDecoder::convertFrame() {
  if (frame_->sample_rate <= 0) return false;
  if (sampleRate_ == 0) sampleRate_ = frame_->sample_rate;
  if (frame_->sample_rate != sampleRate_) return false;  // a rate change mid-file is not supported
  if (!convert_ || frame_->ch_layout.nb_channels != sourceChannels_) {
    if (!setUpConverter()) return false;
  }
  const int count = frame_->nb_samples;
  pending_.resize(static_cast<std::size_t>(count) * 2);
  pendingRead_ = 0;
  std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(pending_.data())};
  const int got = swr_convert(convert_.get(), out, count,
                              const_cast<const std::uint8_t**>(frame_->extended_data), count);
  if (got < 0) return false;
  pending_.resize(static_cast<std::size_t>(got) * 2);
  return true;
}

void FfmpegDecoder::notePacketEnd() {
  if (packet_->pts == AV_NOPTS_VALUE || packet_->duration <= 0) return;
  const std::int64_t end = packet_->pts + packet_->duration;
  if (packetStart_ == AV_NOPTS_VALUE || packet_->pts < packetStart_) packetStart_ = packet_->pts;
  if (packetEnd_ == AV_NOPTS_VALUE || end > packetEnd_) packetEnd_ = end;
  longestPacket_ = std::max(longestPacket_, packet_->duration);
}

FfmpegDecoder::Step FfmpegDecoder::decodeNextFrame() {
  pending_.clear();
  pendingRead_ = 0;
  int errors = 0;
  while (errors < kMaxConsecutiveErrors) {
    const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
    if (rc == 0) {
      if (frame_->nb_samples > 0 && convertFrame()) {
        input_.foundAudio();
        return Step::Frame;
      }
      ++errors;
      continue;
    }
    if (rc == AVERROR_EOF) return Step::End;
    if (rc != AVERROR(EAGAIN)) {
      ++errors;
      continue;
    }
    if (inputDone_) return Step::End;
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) {
      inputDone_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      if (firstPacketPos_ < 0) firstPacketPos_ = packet_->pos;
      if (flacBlockSize_ > 0) packetSample_ = flacFrameSample(packet_->data, packet_->size, flacBlockSize_);
      notePacketEnd();
      // A damaged packet is skipped, as a player would.
      if (avcodec_send_packet(codec_.get(), packet_.get()) < 0) ++errors;
    }
    av_packet_unref(packet_.get());
  }
  return Step::Error;
}

long FfmpegDecoder::decode(float* out, long maxFrames) {
  if (endFrame_ >= 0) {
    const std::int64_t left = std::max<std::int64_t>(0, endFrame_ - nextSample_);
    maxFrames = static_cast<long>(std::min<std::int64_t>(maxFrames, left));
  }
  long written = 0;
  while (written < maxFrames) {
    if (pendingRead_ >= pending_.size()) {
      const Step step = decodeNextFrame();
      if (step == Step::End) break;
      if (step == Step::Error) return written > 0 ? written : -1;
      continue;
    }
    const long available = static_cast<long>((pending_.size() - pendingRead_) / 2);
    const long n = std::min(available, maxFrames - written);
    std::memcpy(out + written * 2, pending_.data() + pendingRead_, sizeof(float) * n * 2);
    pendingRead_ += static_cast<std::size_t>(n) * 2;
    written += n;
  }
  nextSample_ += written;
  return written;
}

bool FfmpegDecoder::framePosition(std::int64_t& position) const {
  const std::int64_t pts = frame_->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return false;
  position = av_rescale_q_rnd(pts - originPts_, format_->streams[stream_]->time_base, AVRational{1, sampleRate_},
                              static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  return true;
}

// Positions the demuxer at or before `frame` less the preroll. A target
// within the preroll goes to the stream's first packet, which may lie
// before the first sample heard (an MP4's priming, Opus's pre-skip): the
// decoder needs it for the samples after it. A demuxer that cannot seek
// (raw AAC) is read again from its first packet.
bool FfmpegDecoder::seekDemuxer(std::int64_t frame, bool& fromStart, bool& counted) {
  const AVRational tb = format_->streams[stream_]->time_base;
  const std::int64_t back = preroll_ ? sampleRate_ / 10 : 0;
  fromStart = frame <= back;
  counted = false;
  const std::int64_t first = std::min<std::int64_t>({0, originPts_, firstPacketPts_});
  const std::int64_t seekTs =
      fromStart ? first : originPts_ + av_rescale_q(frame - back, AVRational{1, sampleRate_}, tb);
  input_.beginSearch();
  int sought = av_seek_frame(format_.get(), stream_, seekTs, AVSEEK_FLAG_BACKWARD);
  if (sought < 0 && firstPacketPos_ >= 0) {
    sought = av_seek_frame(format_.get(), stream_, firstPacketPos_, AVSEEK_FLAG_BYTE);
    fromStart = counted = true;
  }
  input_.endSearch();
  return sought >= 0;
}

bool FfmpegDecoder::seek(std::int64_t frame) {
  if (frame < 0 || sampleRate_ <= 0) return false;
  bool fromStart = false, counted = false;
  if (!seekDemuxer(frame, fromStart, counted)) return false;
  avcodec_flush_buffers(codec_.get());
  inputDone_ = false;
  pending_.clear();
  pendingRead_ = 0;
  // Back at the first packet, counting starts where it lies on the timeline:
  // before sample 0 when the open dropped a delay (Opus's pre-skip), which
  // FFmpeg need not drop again. A frame's stamp, where there is one, says
  // where the frame starts; a frame without one follows the one before.
  const AVRational tb = format_->streams[stream_]->time_base;
  const std::int64_t firstPacket = av_rescale_q(firstPacketPts_ - originPts_, tb, AVRational{1, sampleRate_});
  std::int64_t position = fromStart ? std::min<std::int64_t>(0, firstPacket) : 0;
  for (;;) {
    const Step step = decodeNextFrame();
    if (step != Step::Frame) break;  // the target lies at or beyond the end
    std::int64_t stamped = 0;
    if (!counted && flacBlockSize_ > 0 && packetSample_ >= 0) {
      position = packetSample_;  // Ogg's stamps for FLAC are off after a seek; the frame's number is not
    } else if (!counted && framePosition(stamped)) {
      position = stamped;
    }
    const std::int64_t count = static_cast<std::int64_t>(pending_.size() / 2);
    if (position + count <= frame) {
      position += count;
      continue;
    }
    if (frame > position) pendingRead_ = static_cast<std::size_t>(frame - position) * 2;
    break;
  }
  if (pendingRead_ >= pending_.size()) pending_.clear(), pendingRead_ = 0;
  nextSample_ = frame;
  return true;
}

std::int64_t FfmpegDecoder::lengthMs() const {
  if (endFrame_ >= 0) return endFrame_ * 1000 / sampleRate_;
  const AVStream* st = format_->streams[stream_];
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
    return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
  if (format_->duration > 0) return format_->duration / (AV_TIME_BASE / 1000);
  return -1;
}

std::int64_t FfmpegDecoder::countRemainingFrames() {
  std::int64_t total = static_cast<std::int64_t>((pending_.size() - pendingRead_) / 2);
  while (decodeNextFrame() == Step::Frame) total += static_cast<std::int64_t>(pending_.size() / 2);
  pending_.clear();
  pendingRead_ = 0;
  if (endFrame_ >= 0) total = std::min(total, std::max<std::int64_t>(0, endFrame_ - nextSample_));
  return total;
}

std::int64_t FfmpegDecoder::countStreamFrames() {
  const std::int64_t decoded = countRemainingFrames();
  if (packetEnd_ == AV_NOPTS_VALUE || sampleRate_ <= 0) return decoded;
  const AVRational tb = format_->streams[stream_]->time_base;
  const AVRational samples{1, sampleRate_};
  // The span of the packets, not the first decoded frame's pts: the decoder's
  // delay moves that stamp one or two packets on.
  const std::int64_t end = av_rescale_q(packetEnd_ - packetStart_, tb, samples);
  // One packet, plus one tick of the time base (ASF stamps whole milliseconds).
  const std::int64_t slack = av_rescale_q(longestPacket_ + 1, tb, samples);
  return end > decoded && end - decoded <= slack ? end : decoded;
}

}  // namespace engine
