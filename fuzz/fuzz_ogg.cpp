// A sound file as the game decodes it (Ogg Vorbis): header pages, stream info and the decode loop.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kit/sound_openal.h"
#include "fuzz_support.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = pwfuzz::scratch() + "/sound.ogg";
  pwfuzz::write_bytes(path, data, size);
  std::vector<short> pcm;
  int channels = 0, rate = 0;
  decode_ogg(path, pcm, channels, rate);
  return 0;
}
