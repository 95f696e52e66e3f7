#pragma once
// FFmpeg decoding of MP3, WMA (ASF), Ogg Vorbis, FLAC, WAV, Opus, Ogg FLAC,
// AAC and ALAC in MP4, raw AAC (ADTS), Monkey's Audio, WavPack and AIFF into
// interleaved float stereo at the file's own rate. Gapless: FFmpeg drops an
// MP3's encoder delay and padding, Opus's pre-skip and end trimming and an
// MP4's delay (edit list or iTunSMPB), and the decoder an MP4's padding, so
// sample 0 is the first one heard and the last one is the file's last.
// Damaged audio is passed over as far as FfmpegInput allows; past that the
// stream ends there (decode() returns 0), so no file makes it read or spin
// without end.
// One thread at a time (see Decoder).

#include "audio/engine/lib/AvCodec.h"
#include "audio/engine/lib/AvFormat.h"
#include "audio/engine/lib/AvFrame.h"
#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/decoders/FfmpegInput.h"
#include "audio/engine/decoders/Mp4Layout.h"
#include "audio/engine/base/SoundType.h"
#include "audio/engine/lib/SwrHandle.h"

#include <memory>
#include <vector>

namespace engine {

/// Opens `path`, already recognised as `type`, and decodes its first frame
/// (so a file without decodable audio fails here). Null with `error` set.
std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, SoundType type, OpenError& error);

class FfmpegDecoder final : public Decoder {
 public:
  FfmpegDecoder() = default;
  OpenError open(const std::string& path, SoundType type);

  int sampleRate() const override { return sampleRate_; }
  long decode(float* out, long maxFrames) override;
  bool seek(std::int64_t frame) override;
  std::int64_t lengthMs() const override;  // the container's estimate
  std::string title() const override { return {}; }

  /// Decodes from the current position to the end and returns the number of
  /// frames (how a WMA is measured exactly). Leaves the decoder at the end.
  std::int64_t countRemainingFrames();

  /// The whole stream's length in frames; call right after open(). Counts by
  /// decoding, then extends the count to where the container's packet
  /// timestamps end when the gap is at most one packet: FFmpeg's WMA decoder
  /// keeps the last frame's overlap and never hands it out, so a plain count
  /// comes out one frame short. A larger gap means damaged timestamps, and
  /// the decoded count stands. Leaves the decoder at the end.
  std::int64_t countStreamFrames();

 private:
  enum class Step { Frame, End, Error };
  Step decodeNextFrame();        // fills pending_ from the next decoded frame
  void notePacketEnd();          // packet_ (of our stream) -> packetStart_/End_, longestPacket_
  bool convertFrame();           // current frame_ -> pending_
  bool framePosition(std::int64_t& position) const;  // first sample of frame_ on our timeline; false: unknown
  bool seekDemuxer(std::int64_t frame, bool& fromStart, bool& counted);
  bool setUpConverter();
  void trimMp4(const Mp4Audio& layout);  // sets endFrame_

  FfmpegInput input_;  // before format_: the context reads through it until it is closed
  AvFormat format_;
  AvCodec codec_;
  AvPacket packet_;
  AvFrame frame_;
  SwrHandle convert_;
  int stream_ = -1;
  int sampleRate_ = 0;
  int sourceChannels_ = 0;
  std::int64_t originPts_ = AV_NOPTS_VALUE;  // pts of the first sample heard
  std::int64_t firstPacketPts_ = AV_NOPTS_VALUE;  // pts of the stream's first packet (<= originPts_)
  std::int64_t firstPacketPos_ = -1;  // its byte offset, -1 unknown
  int flacBlockSize_ = 0;             // Ogg FLAC: STREAMINFO's largest block size; 0 for other kinds
  std::int64_t packetSample_ = -1;    // Ogg FLAC: first sample of the last packet sent, from its header
  std::int64_t nextSample_ = 0;  // timeline position of pending_[pendingRead_]
  std::vector<float> pending_;   // converted samples not yet handed out
  std::size_t pendingRead_ = 0;  // in floats
  bool inputDone_ = false;
  std::int64_t packetStart_ = AV_NOPTS_VALUE;  // earliest packet pts read, stream time base
  std::int64_t packetEnd_ = AV_NOPTS_VALUE;    // latest pts + duration read, stream time base
  std::int64_t longestPacket_ = 0;             // longest packet duration read, stream time base
  bool preroll_ = false;  // seek a little before the target (lossy formats)
  std::int64_t endFrame_ = -1;  // the stream ends here (samples heard); -1: where FFmpeg's output ends
};

}  // namespace engine
