#pragma once
// Music streamed from Ogg Vorbis through OpenAL: a few short buffers per track refilled every frame, never the
// whole file in memory. Two decks, so a new track cross-fades over the old one; a duck level that lowers the
// music under a jingle; a pause that holds the music where it is.
//
// It opens no device: it plays through the OpenAL context that the sound player made current. Without one
// (headless, the dummy audio driver, no sound card) it keeps the same state silently, so what would play can
// still be asked and tested.
#include <memory>
#include <string>

namespace pw {

class MusicStream {
 public:
  static MusicStream& get();
  MusicStream();
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Starts the file at `path`, looping (or once), cross-fading from whatever plays over `fade` seconds. Asking
  // for the track that already plays (or fades in) does nothing. An unreadable file stops the music: false.
  bool play(const std::string& path, double fade = 1.5, bool loop = true);
  // Fades the music out over `fade` seconds.
  void stop(double fade = 1.0);
  // Music volume 0 to 1 (the player's slider) and the master sound switch.
  void set_volume(double v);
  double volume() const { return _volume; }
  void set_enabled(bool on) { _enabled = on; }
  bool enabled() const { return _enabled; }
  // Lowers the music by `db` for `hold` seconds, easing down and back up.
  void duck(double db, double hold);
  // Holds the music where it is (and its fades) until resumed.
  void set_paused(bool p);
  bool paused() const { return _paused; }
  // Refills the stream buffers and moves the fades on; call once a frame with the real (unscaled) time step.
  void update(double dt);
  // Forgets the OpenAL objects; call before the context they live in is destroyed.
  void release();

  // What plays: the path of the deck fading in or holding (empty when nothing does or it faded out).
  std::string current() const;
  // Whether the current track has played to its end (a track that does not loop).
  bool finished() const;
  // Whether sound really comes out (an OpenAL context was there when the track started).
  bool audible() const;
  // The gain the current deck is heard at now (0 to 1, after volume, fade, duck and switch).
  double current_gain() const;
  // Samples per channel decoded so far by the current deck (for tests of looping).
  long long decoded_frames() const;

  struct Deck;

 private:
  void _apply_gains();
  std::unique_ptr<Deck> _decks[2];
  int _front = 0;  // the deck that fades in or holds; the other fades out
  double _volume = 0.7;
  bool _enabled = true;
  bool _paused = false;
  double _duck_db = 0.0, _duck_hold = 0.0, _duck_now = 0.0;
};

}  // namespace pw
