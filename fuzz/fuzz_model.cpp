// A model file as the game opens it (binary glTF, the kind we ship): our check of its header, chunks and the
// lengths its JSON states, then the importer and what our loader copies, for files the check passes.
#include <cstdint>
#include <string>

#include "engine/core/model_header.h"
#include "engine/scene/model.h"
#include "fuzz_support.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = pwfuzz::scratch() + "/model.glb";
  pwfuzz::write_bytes(path, data, size);
  std::string why;
  check_glb(data, size, &why);
  if (!check_model_file(path, &why)) return 0;
  ModelScene::load(path, &why);
  return 0;
}
