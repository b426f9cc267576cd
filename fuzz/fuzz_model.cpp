// A model file as the game opens it (binary glTF, the kind we ship): header, chunks and what our loader copies.
#include <cstdint>
#include <string>

#include "engine/scene/model.h"
#include "fuzz_support.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = pwfuzz::scratch() + "/model.glb";
  pwfuzz::write_bytes(path, data, size);
  std::string err;
  ModelScene::load(path, &err);
  return 0;
}
