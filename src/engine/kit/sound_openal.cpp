/*
 * Plays short sounds through OpenAL on the default device. register_sound decodes a file to 16-bit
 * samples, uploads them into a buffer and files that under a name; play looks the name up and
 * starts the buffer on one source of a fixed pool. create hands out an object only once device,
 * context and sources all exist, and the destructor takes them down again. Buffers and sources are
 * tied together: OpenAL refuses to delete a buffer that a source still holds.
 */
#include "engine/kit/sound_openal.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AL/al.h>
#include <AL/alc.h>
#include <vorbis/vorbisfile.h>

namespace pw {

namespace {
constexpr int POOL = 24;
}

// The outputs stay untouched when the file does not open or has more than two channels.
bool decode_ogg(const std::string& path, std::vector<short>& pcm, int& channels, int& rate) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->channels > 2) {
    ov_clear(&vf);
    return false;
  }
  channels = info->channels;
  rate = (int)info->rate;
  pcm.clear();
  char buf[16384];
  int section = 0;
  for (;;) {
    long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
    // A hole is a gap that decoding can step over; 0 (the end) or another error stops the loop,
    // and what was read so far still counts.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    size_t at = pcm.size();
    pcm.resize(at + n / 2);
    std::memcpy(&pcm[at], buf, (size_t)n & ~size_t(1));
    // Checked after the append, so the last block is kept whole: 44100 Hz stereo stops just past
    // 5,292,000 samples.
    if (pcm.size() > size_t(rate) * channels * 60) break;  // nothing in the game is a minute long
  }
  ov_clear(&vf);
  return !pcm.empty();
}

namespace {
// The audio libraries print a page of complaints when a backend finds no device (ALSA without a card, say):
// they go to /dev/null while the device opens, and the game says what happened in one line instead.
struct QuietStderr {
  int saved = -1;
  QuietStderr() {
    std::fflush(stderr);
    saved = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirect only when the old stderr was saved, or it could not be put back.
    if (saved >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    // Text still buffered must drain into /dev/null before the real stderr returns.
    std::fflush(stderr);
    if (saved >= 0) {
      ::dup2(saved, 2);
      ::close(saved);
    }
  }
};

void say_silent(const char* why) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "sound: %s; playing without sound\n", why);
}
}  // namespace

std::unique_ptr<SoundOpenAL> SoundOpenAL::create() {
  ALCdevice* dev = nullptr;
  {
    // The inner scope restores stderr before say_silent needs it.
    QuietStderr quiet;
    dev = alcOpenDevice(nullptr);
  }
  if (!dev) {
    say_silent("no sound device could be opened (no sound card or sound server answered)");
    return nullptr;
  }
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    say_silent("the sound device opened but refused a context");
    return nullptr;
  }
  // From here the destructor owns the cleanup, so a failure only has to return.
  std::unique_ptr<SoundOpenAL> s(new SoundOpenAL());
  s->_dev = dev;
  s->_ctx = ctx;
  s->_sources.resize(POOL);
  alGenSources(POOL, s->_sources.data());
  if (alGetError() != AL_NO_ERROR) {
    // No valid names were generated, so the destructor must find none to delete.
    s->_sources.clear();
    say_silent("the sound device has no sources to play on");
    return nullptr;  // the destructor closes the device
  }
  for (unsigned src : s->_sources) alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
  return s;
}

SoundOpenAL::~SoundOpenAL() {
  if (!_ctx) return;
  alcMakeContextCurrent((ALCcontext*)_ctx);
  // Sources go before buffers, and the context must be current for both.
  for (unsigned s : _sources) alSourceStop(s);
  if (!_sources.empty()) alDeleteSources((ALsizei)_sources.size(), _sources.data());
  for (auto& b : _buffers) alDeleteBuffers(1, &b.second);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext((ALCcontext*)_ctx);
  alcCloseDevice((ALCdevice*)_dev);
}

bool SoundOpenAL::register_sound(const std::string& name, const std::string& path) {
  std::vector<short> pcm;
  int ch = 0, rate = 0;
  // The old buffer under this name is replaced only after the new one has decoded and uploaded, so
  // a failure leaves it playable.
  if (!decode_ogg(path, pcm, ch, rate)) return false;
  ALuint buf = 0;
  alGenBuffers(1, &buf);
  alBufferData(buf, ch == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * 2), rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buf);
    return false;
  }
  auto it = _buffers.find(name);
  if (it != _buffers.end()) {
    // Re-registering a name: stop anything still playing the old buffer before dropping it.
    for (unsigned s : _sources) {
      ALint b = 0;
      alGetSourcei(s, AL_BUFFER, &b);
      if ((ALuint)b == it->second) {
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
      }
    }
    alDeleteBuffers(1, &it->second);
    it->second = buf;
  } else {
    _buffers.emplace(name, buf);
    _registered.push_back(name);
  }
  return true;
}

void SoundOpenAL::play(const std::string& name, double volume_db, double variation) {
  if (!enabled || _sources.empty()) return;
  auto it = _buffers.find(name);
  if (it == _buffers.end()) return;
  // Take a free source, else the oldest one.
  unsigned src = 0;
  // The scan starts at _next and wraps; src stays 0 until an idle source turns up.
  for (size_t i = 0; i < _sources.size() && !src; i++) {
    unsigned s = _sources[(_next + i) % _sources.size()];
    ALint st = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    if (st != AL_PLAYING) src = s;
  }
  if (!src) src = _sources[_next % _sources.size()];
  _next = (_next + 1) % _sources.size();
  // Xorshift step: the state must never be 0, or it would stay 0.
  _rng ^= _rng << 13;
  _rng ^= _rng >> 17;
  _rng ^= _rng << 5;
  // The top 24 bits become a number in [-1, 1).
  double u = (_rng >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;
  // The 0.9 limit keeps the pitch above zero.
  double v = std::clamp(std::isfinite(variation) ? variation : 0.0, 0.0, 0.9);
  double db = std::isfinite(volume_db) ? std::clamp(volume_db, -80.0, 24.0) : 0.0;
  // A source must not be playing when its buffer is changed.
  alSourceStop(src);
  alSourcei(src, AL_BUFFER, (ALint)it->second);
  // Decibels to amplitude: -6 dB is about 0.5, so a master_gain of 0.8 gives about 0.4. A later
  // change of master_gain does not reach this play.
  alSourcef(src, AL_GAIN, (ALfloat)(master_gain * std::pow(10.0, db / 20.0)));
  alSourcef(src, AL_PITCH, (ALfloat)(1.0 + u * v));
  alSourcePlay(src);
}

int SoundOpenAL::playing() const {
  int n = 0;
  for (unsigned s : _sources) {
    ALint st = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    if (st == AL_PLAYING) n++;
  }
  return n;
}

}  // namespace pw
