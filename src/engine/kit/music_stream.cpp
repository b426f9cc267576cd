#include "engine/kit/music_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <vorbis/vorbisfile.h>

namespace pw {

namespace {
constexpr int NBUF = 4;
// A quarter second per buffer: a frame that stalls for most of a second still finds music queued.
constexpr double BUF_SECONDS = 0.25;
constexpr double PI = 3.141592653589793;
}  // namespace

struct MusicStream::Deck {
  std::string path;
  OggVorbis_File vf{};
  bool open = false, loop = true, eof = false;
  int channels = 2;
  long rate = 44100;
  double length = 0.0;  // seconds
  double pos = 0.0;     // seconds played, for the silent run
  long long frames = 0;
  double level = 0.0, target = 0.0, speed = 1.0;  // fade: level moves to target at `speed` per second
  // OpenAL objects, made once per deck in the context that was current then.
  ALCcontext* ctx = nullptr;
  ALuint src = 0;
  ALuint bufs[NBUF] = {};
  std::vector<char> pcm;

  ~Deck() { close(); }

  bool has_al() const { return ctx && ctx == alcGetCurrentContext(); }

  void close() {
    if (has_al()) {
      alSourceStop(src);
      alSourcei(src, AL_BUFFER, 0);
    }
    if (open) ov_clear(&vf);
    open = false;
    eof = false;
    path.clear();
  }

  void drop_al() {
    if (has_al()) {
      alSourceStop(src);
      alSourcei(src, AL_BUFFER, 0);
      alDeleteSources(1, &src);
      alDeleteBuffers(NBUF, bufs);
      alGetError();
    }
    ctx = nullptr;
    src = 0;
    std::memset(bufs, 0, sizeof bufs);
  }

  // The context may have changed (or gone) since this deck last played: make its objects again if needed.
  bool ensure_al() {
    ALCcontext* now = alcGetCurrentContext();
    if (ctx && ctx != now) {
      ctx = nullptr;  // its objects went with the old context
      src = 0;
    }
    if (!now) return false;
    if (ctx) return true;
    alGetError();
    alGenSources(1, &src);
    if (alGetError() != AL_NO_ERROR) return false;
    alGenBuffers(NBUF, bufs);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &src);
      return false;
    }
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
    ctx = now;
    return true;
  }

  // Decodes up to one buffer's worth; on the file's end a loop starts over at its first sample.
  size_t decode(std::vector<char>& out) {
    size_t want = size_t(rate * BUF_SECONDS) * channels * 2;
    out.resize(want);
    size_t got = 0;
    int section = 0;
    int restarts = 0;
    while (got < want && !eof) {
      long n = ov_read(&vf, out.data() + got, int(want - got), 0, 2, 1, &section);
      if (n == OV_HOLE) continue;
      if (n < 0) {
        eof = true;  // a damaged stream ends the track rather than looping on the damage
        break;
      }
      if (n == 0) {
        // An empty file would spin here: one restart without a sample in between ends it.
        if (loop && restarts++ == 0 && ov_pcm_seek(&vf, 0) == 0) continue;
        eof = true;
        break;
      }
      restarts = 0;
      got += size_t(n);
    }
    frames += (long long)(got / (size_t(channels) * 2));
    out.resize(got);
    return got;
  }

  bool fill(ALuint buf) {
    if (decode(pcm) == 0) return false;
    alBufferData(buf, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(), (ALsizei)pcm.size(),
                 (ALsizei)rate);
    return alGetError() == AL_NO_ERROR;
  }

  bool start(const std::string& p, bool lp) {
    close();
    if (ov_fopen(p.c_str(), &vf) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
      ov_clear(&vf);
      return false;
    }
    open = true;
    path = p;
    loop = lp;
    channels = info->channels;
    rate = info->rate;
    length = std::max(0.0, ov_time_total(&vf, -1));
    pos = 0.0;
    frames = 0;
    if (ensure_al()) {
      int queued = 0;
      for (int i = 0; i < NBUF; i++)
        if (fill(bufs[i])) queued++;
      if (queued > 0) {
        alSourceQueueBuffers(src, queued, bufs);
        alSourcef(src, AL_GAIN, 0.0f);
        alSourcePlay(src);
      }
    }
    return true;
  }

  void stream(bool paused) {
    if (!open) return;
    if (!has_al()) {
      if (ctx) ctx = nullptr, src = 0;  // the context went away under us
      return;
    }
    ALint done = 0;
    alGetSourcei(src, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(src, 1, &b);
      if (!eof && fill(b)) alSourceQueueBuffers(src, 1, &b);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(src, AL_SOURCE_STATE, &state);
    alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
    // Starved by a long frame: carry on from what is queued.
    if (!paused && state != AL_PLAYING && state != AL_PAUSED && queued > 0) alSourcePlay(src);
  }

  bool done() const {
    if (!open) return true;
    if (loop) return false;
    if (has_al()) {
      if (!eof) return false;
      ALint state = 0, queued = 0;
      alGetSourcei(src, AL_SOURCE_STATE, &state);
      alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
      return state != AL_PLAYING || queued == 0;
    }
    return pos >= length;
  }
};

MusicStream& MusicStream::get() {
  static MusicStream m;
  return m;
}

MusicStream::MusicStream() {
  _decks[0] = std::make_unique<Deck>();
  _decks[1] = std::make_unique<Deck>();
}

MusicStream::~MusicStream() { release(); }

void MusicStream::release() {
  for (auto& d : _decks) {
    d->close();
    d->drop_al();
  }
}

bool MusicStream::play(const std::string& path, double fade, bool loop) {
  fade = std::isfinite(fade) ? std::max(0.0, fade) : 0.0;
  Deck& f = *_decks[_front];
  if (f.open && f.path == path && f.target > 0.0) return true;
  Deck& b = *_decks[1 - _front];
  if (f.open && f.path == path) {
    // Being stopped: bring it back up from where it is.
  } else if (b.open && b.path == path) {
    // The track fading out is the one asked for: bring it back rather than starting it over.
    _front = 1 - _front;
  } else {
    // The back deck takes the new track; the one that played fades out from where it is.
    if (!b.start(path, loop)) {
      stop(fade);
      return false;
    }
    b.level = 0.0;
    _front = 1 - _front;
  }
  Deck& in = *_decks[_front];
  Deck& out = *_decks[1 - _front];
  in.target = 1.0;
  in.speed = fade > 0.0 ? 1.0 / fade : 1e9;
  out.target = 0.0;
  out.speed = in.speed;
  _apply_gains();
  return true;
}

void MusicStream::stop(double fade) {
  fade = std::isfinite(fade) ? std::max(0.0, fade) : 0.0;
  for (auto& d : _decks) {
    d->target = 0.0;
    d->speed = fade > 0.0 ? 1.0 / fade : 1e9;
  }
  _apply_gains();
}

void MusicStream::set_volume(double v) {
  _volume = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : _volume;
  _apply_gains();
}

void MusicStream::duck(double db, double hold) {
  if (!std::isfinite(db) || !std::isfinite(hold)) return;
  _duck_db = std::clamp(db, 0.0, 60.0);
  _duck_hold = std::max(0.0, hold);
}

void MusicStream::set_paused(bool p) {
  if (p == _paused) return;
  _paused = p;
  for (auto& d : _decks)
    if (d->open && d->has_al()) {
      if (p) {
        alSourcePause(d->src);
      } else {
        ALint queued = 0;
        alGetSourcei(d->src, AL_BUFFERS_QUEUED, &queued);
        if (queued > 0) alSourcePlay(d->src);
      }
    }
}

void MusicStream::update(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (_paused) return;
  // The duck eases down quickly and comes back slowly, so a jingle is not followed by a jump.
  double duck_target = _duck_hold > 0.0 ? _duck_db : 0.0;
  _duck_hold = std::max(0.0, _duck_hold - dt);
  if (_duck_now < duck_target)
    _duck_now = std::min(duck_target, _duck_now + 40.0 * dt);
  else
    _duck_now = std::max(duck_target, _duck_now - 10.0 * dt);
  for (auto& dp : _decks) {
    Deck& d = *dp;
    if (!d.open) continue;
    double step = d.speed * dt;
    d.level = d.level < d.target ? std::min(d.target, d.level + step) : std::max(d.target, d.level - step);
    if (d.level <= 0.0 && d.target <= 0.0) {
      d.close();
      continue;
    }
    d.stream(false);
    if (!d.has_al()) {
      d.pos += dt;
      if (d.loop && d.length > 0.0) {
        d.frames += (long long)std::llround(dt * d.rate);
        d.pos = std::fmod(d.pos, d.length);
      } else {
        d.frames = (long long)std::llround(std::min(d.pos, d.length) * d.rate);
      }
    }
  }
  _apply_gains();
}

void MusicStream::_apply_gains() {
  double base = _enabled ? _volume * _volume : 0.0;  // the slider is heard about evenly along its travel
  double duck = std::pow(10.0, -_duck_now / 20.0);
  for (auto& dp : _decks) {
    Deck& d = *dp;
    if (!d.open || !d.has_al()) continue;
    // Equal-power curve: two decks crossing keep the loudness steady.
    double g = base * duck * std::sin(std::clamp(d.level, 0.0, 1.0) * PI * 0.5);
    alSourcef(d.src, AL_GAIN, (ALfloat)g);
  }
}

std::string MusicStream::current() const {
  const Deck& f = *_decks[_front];
  return f.open && f.target > 0.0 ? f.path : std::string();
}

bool MusicStream::finished() const { return _decks[_front]->done(); }

bool MusicStream::audible() const {
  const Deck& f = *_decks[_front];
  return f.open && f.has_al();
}

double MusicStream::current_gain() const {
  const Deck& f = *_decks[_front];
  if (!f.open) return 0.0;
  double base = _enabled ? _volume * _volume : 0.0;
  return base * std::pow(10.0, -_duck_now / 20.0) * std::sin(std::clamp(f.level, 0.0, 1.0) * PI * 0.5);
}

long long MusicStream::decoded_frames() const { return _decks[_front]->frames; }

}  // namespace pw
