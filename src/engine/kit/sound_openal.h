#pragma once
// Sounds on OpenAL Soft: each registered .ogg is decoded once (libvorbisfile) into a buffer; plays go to a small
// pool of sources, each with its own gain (volume offset in dB) and pitch (the random variation).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/kit/kit.h"

namespace pw {

class SoundOpenAL : public SoundPlayer {
 public:
  ~SoundOpenAL() override;
  // Opens the default device. nullptr when there is none (CI, no sound card): keep the silent player then.
  static std::unique_ptr<SoundOpenAL> create();
  bool register_sound(const std::string& name, const std::string& path) override;
  // variation v: the pitch is drawn from [1 - v, 1 + v].
  void play(const std::string& name, double volume_db = 0.0, double variation = 0.0) override;
  // Plays that started and have not finished yet (for tests).
  int playing() const;
  float master_gain = 0.8f;

 private:
  SoundOpenAL() = default;
  void* _dev = nullptr;
  void* _ctx = nullptr;
  std::unordered_map<std::string, unsigned> _buffers;
  std::vector<unsigned> _sources;
  size_t _next = 0;
  uint32_t _rng = 0x2545f491u;
};

// Decodes an Ogg Vorbis file to 16-bit PCM (interleaved); false when it cannot be read.
bool decode_ogg(const std::string& path, std::vector<short>& pcm, int& channels, int& rate);

}  // namespace pw
