#pragma once
// Records drawn frames as a movie: a YUV4MPEG2 stream when the path ends in ".y4m" (any video tool reads it),
// otherwise a numbered PNG sequence. The y4m stream goes straight to the file, so a long movie never sits in
// memory. A failed write is reported once on stderr, naming the path; recording then stops and every later
// frame is dropped, the game itself goes on.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace pw {

// PNG sequence names: one "%d" or "%0Nd" (N 1..9) and no other '%'. True and the pieces around the number when
// `path` holds such a pattern; false with `err` set when it has a '%' in any other form; true with has_number
// false when it has no '%' at all.
struct FramePattern {
  bool has_number = false;
  std::string before, after;
  int width = 0;  // zero-padded digits; 0 for plain %d
  std::string name(int frame) const;
};
bool parse_frame_pattern(const std::string& path, FramePattern& out, std::string* err);

// Where a movie PATH goes: y4m, or PNG files named by `pattern`; false (with `err`) for a refused pattern.
// Without a number in the path the frames go to PATH_00000.png, PATH_00001.png, ... (a ".png" ending is kept last).
struct MovieTarget {
  bool y4m = false;
  std::string path;      // the y4m file, or the effective PNG pattern for messages
  FramePattern pattern;  // PNG only
};
bool movie_target(const std::string& path, MovieTarget& out, std::string* err);

// BT.601 full-range ("C420jpeg") I420 planes of an RGBA8 image (rows top to bottom): Y, then Cb and Cr at
// half size in both directions, each chroma sample the mean of its 2x2 block (fewer at odd edges).
void rgba_to_i420(const uint8_t* rgba, int w, int h, std::vector<uint8_t>& out);

class MovieWriter {
 public:
  // Opens the y4m file and writes its header for frames of `size`, or checks the PNG pattern. A failure is
  // reported at once and leaves the writer not recording.
  MovieWriter(const std::string& path, glm::ivec2 size, int fps = 60);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  bool recording() const { return !_failed && !_closed; }
  // Appends one frame (RGBA8, rows top to bottom). False, and nothing more recorded, once a write failed.
  bool add_frame(const std::vector<uint8_t>& rgba, glm::ivec2 size);
  // Flushes and closes; false when any write failed. Safe to call twice.
  bool close();

  int frames() const { return _frames; }
  bool failed() const { return _failed; }
  // The y4m file, or the PNG pattern the frames were named by.
  const std::string& path() const { return _target.path; }

 private:
  void _fail(const std::string& what);
  MovieTarget _target;
  glm::ivec2 _size{0};
  std::FILE* _file = nullptr;
  std::vector<char> _buf;
  std::vector<uint8_t> _planes;
  int _frames = 0;
  bool _failed = false, _closed = false;
};

}  // namespace pw
