/*
 * Turns RGBA frames into either one y4m stream or a run of PNG files. The constructor has
 * movie_target settle the form and names, and for y4m opens the file and writes the header, so
 * that add_frame only appends. Each y4m frame is converted to I420 planes and written after a
 * marker, while a PNG frame gets its name from the pattern and the count of frames so far. Every
 * recording failure goes through one function that reports the first and closes the stream;
 * close() then finishes the file and tells whether all went well.
 */
#include "engine/kit/movie_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/core/files.h"
#include "engine/render/screenshot_write.h"

namespace pw {

namespace {

// `tail` must be given in lower case, since only the characters of `s` are folded. The cast keeps
// bytes above 127 from reaching tolower as negative values, which is undefined.
bool ends_with_ci(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
  return true;
}

// stdio may fail without setting errno. Callers zero it first, so 0 here means no cause is known
// rather than a stale one.
std::string reason(int err) { return err ? std::strerror(err) : "write failed"; }

}  // namespace

std::string FramePattern::name(int frame) const {
  std::string n = std::to_string(frame);
  // Pads but never cuts: with width 5, frame 7 gives "00007" and frame 123456 keeps its six
  // digits.
  if ((int)n.size() < width) n.insert(0, size_t(width) - n.size(), '0');
  return before + n + after;
}

// "shot_%03d.png" gives before "shot_", width 3 and after ".png"; "%5d" and "%%" are refused.
// has_number is set last, so it stays false on a refusal.
bool parse_frame_pattern(const std::string& path, FramePattern& out, std::string* err) {
  out = FramePattern{};
  size_t p = path.find('%');
  if (p == std::string::npos) return true;
  auto refuse = [&] {
    if (err) *err = "expected one %d or %0Nd (N from 1 to 9) for the frame number and no other '%'";
    return false;
  };
  // The number is formatted here, never by printf, so only the two exact forms are taken.
  size_t end;
  if (p + 1 < path.size() && path[p + 1] == 'd') {
    end = p + 2;
  } else if (p + 3 < path.size() && path[p + 1] == '0' && path[p + 2] >= '1' && path[p + 2] <= '9' &&
             path[p + 3] == 'd') {
    out.width = path[p + 2] - '0';
    end = p + 4;
  } else {
    return refuse();
  }
  if (path.find('%', end) != std::string::npos) return refuse();
  out.has_number = true;
  out.before = path.substr(0, p);
  out.after = path.substr(end);
  return true;
}

bool movie_target(const std::string& path, MovieTarget& out, std::string* err) {
  out = MovieTarget{};
  if (path.empty()) {
    if (err) *err = "expected a file path";
    return false;
  }
  // Tested before the pattern, so a '%' in a y4m path is an ordinary character.
  if (ends_with_ci(path, ".y4m")) {
    out.y4m = true;
    out.path = path;
    return true;
  }
  if (!parse_frame_pattern(path, out.pattern, err)) return false;
  if (out.pattern.has_number) {
    out.path = path;
    return true;
  }
  out.pattern.has_number = true;
  out.pattern.width = 5;
  out.pattern.after = ".png";
  // "clip.png" becomes "clip_", so the first frame is "clip_00000.png" and the path shown in
  // messages is "clip_%05d.png".
  out.pattern.before = (ends_with_ci(path, ".png") ? path.substr(0, path.size() - 4) : path) + "_";
  out.path = out.pattern.before + "%05d" + out.pattern.after;
  return true;
}

void rgba_to_i420(const uint8_t* rgba, int w, int h, std::vector<uint8_t>& out) {
  // Rounded up so an odd last column or row still gets chroma: 5x3 has 3x2 chroma samples and
  // takes 15 + 6 + 6 = 27 bytes.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  out.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* yp = out.data();
  uint8_t* up = yp + size_t(w) * h;
  uint8_t* vp = up + size_t(cw) * ch;
  // 16-bit fixed point of Y = .299 R + .587 G + .114 B; Cb, Cr centred on 128.
  for (size_t i = 0, n = size_t(w) * h; i < n; i++) {
    const uint8_t* px = rgba + i * 4;
    // The weights add up to 65536, so white stays exactly 255; 32768 is one half, for rounding.
    yp[i] = uint8_t((19595 * px[0] + 38470 * px[1] + 7471 * px[2] + 32768) >> 16);
  }
  for (int cy = 0; cy < ch; cy++)
    for (int cx = 0; cx < cw; cx++) {
      int r = 0, g = 0, b = 0, k = 0;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
          int x = cx * 2 + dx, y = cy * 2 + dy;
          if (x >= w || y >= h) continue;
          const uint8_t* px = rgba + (size_t(y) * w + x) * 4;
          r += px[0];
          g += px[1];
          b += px[2];
          k++;
        }
      // Scale partial edge blocks up to four samples so one shift serves them all.
      int s = 4 / k;
      r *= s;
      g *= s;
      b *= s;
      // Offsets keep the sums non-negative before the shift (18 = 16 bits of fraction + the 2x2 mean).
      int u = (-11059 * r - 21709 * g + 32768 * b + (128 << 18) + (1 << 17)) >> 18;
      int v = (32768 * r - 27439 * g - 5329 * b + (128 << 18) + (1 << 17)) >> 18;
      up[size_t(cy) * cw + cx] = uint8_t(std::clamp(u, 0, 255));
      vp[size_t(cy) * cw + cx] = uint8_t(std::clamp(v, 0, 255));
    }
}

MovieWriter::MovieWriter(const std::string& path, glm::ivec2 size, int fps) : _size(size) {
  std::string err;
  if (!movie_target(path, _target, &err)) {
    // movie_target has cleared the target, so the path asked for is put back for path() to return.
    _target.path = path;
    _fail("movie: refused '" + path + "': " + err + "; no movie is recorded");
    return;
  }
  if (!_target.y4m) return;  // PNG files are written (and their folders made) frame by frame
  if (size.x <= 0 || size.y <= 0) {
    _fail("movie: no drawing size for '" + path + "'; no movie is recorded");
    return;
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) files::make_dirs(path.substr(0, slash));
  errno = 0;
  _file = std::fopen(path.c_str(), "wb");
  if (!_file) {
    _fail("movie: cannot open '" + path + "': " + reason(errno) + "; no movie is recorded");
    return;
  }
  // A few frames' worth of buffer: the disk sees big writes, memory stays bounded.
  _buf.resize(size_t(4) << 20);
  // setvbuf must come before any other operation on the file, and the buffer must outlive it; the
  // destructor closes the file before the members go.
  std::setvbuf(_file, _buf.data(), _IOFBF, _buf.size());
  std::string head = "YUV4MPEG2 W" + std::to_string(size.x) + " H" + std::to_string(size.y) + " F" +
                     std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
  errno = 0;
  if (std::fwrite(head.data(), 1, head.size(), _file) != head.size())
    _fail("movie: cannot write '" + path + "': " + reason(errno) + "; no movie is recorded");
}

MovieWriter::~MovieWriter() { close(); }

void MovieWriter::_fail(const std::string& what) {
  // Only the first failure is printed and closes the file.
  if (_failed) return;
  _failed = true;
  std::fprintf(stderr, "%s\n", what.c_str());
  if (_file) {
    std::fclose(_file);
    _file = nullptr;
  }
}

bool MovieWriter::add_frame(const std::vector<uint8_t>& rgba, glm::ivec2 size) {
  if (!recording()) return false;
  // A frame with no size or too few bytes is skipped without ending the recording.
  if (size.x <= 0 || size.y <= 0 || rgba.size() < size_t(size.x) * size.y * 4) return false;
  const std::string stopped = "; recording stopped after " + std::to_string(_frames) + " frames";
  if (_target.y4m) {
    // One stream has one size: a frame drawn at another one ends the movie rather than corrupting it.
    if (size != _size) {
      _fail("movie: the drawing size changed to " + std::to_string(size.x) + "x" + std::to_string(size.y) + " in '" +
            _target.path + "'" + stopped);
      return false;
    }
    rgba_to_i420(rgba.data(), size.x, size.y, _planes);
    errno = 0;
    // Success may only mean that the bytes reached the buffer; a full disk can show up frames
    // later or in close().
    if (std::fwrite("FRAME\n", 1, 6, _file) != 6 ||
        std::fwrite(_planes.data(), 1, _planes.size(), _file) != _planes.size()) {
      _fail("movie: cannot write '" + _target.path + "': " + reason(errno) + stopped);
      return false;
    }
  } else {
    // Numbers start at 0, and the count moves on only after a successful write, so the sequence
    // has no gaps.
    std::string file = _target.pattern.name(_frames);
    if (!write_image(file, rgba, size, false, 0.0f)) {
      _fail("movie: frame '" + file + "' not written" + stopped);
      return false;
    }
  }
  _frames++;
  return true;
}

bool MovieWriter::close() {
  if (_closed) return !_failed;
  if (_file) {
    errno = 0;
    bool ok = std::fflush(_file) == 0 && !std::ferror(_file);
    // Saved before fclose, which may overwrite errno.
    int e = errno;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(_file) == 0 && ok;
    if (!ok && !e) e = errno;
    // Cleared before _fail, which would otherwise close the same file twice.
    _file = nullptr;
    if (!ok) _fail("movie: cannot write '" + _target.path + "': " + reason(e) + "; the file is incomplete");
  }
  _closed = true;
  return !_failed;
}

}  // namespace pw
