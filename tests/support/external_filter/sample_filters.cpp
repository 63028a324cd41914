// A filter library as a third party would write one. It is linked against nothing.
#include "engine/index/external_layer.h"

using namespace orvex;

namespace {

int fill_upper_case(ExternalLayer* layer) {
  if (!zrfbinit(layer)) return no_byte;
  const std::size_t count =
      zrfread(layer->buffer.data(), 1, layer->buffer.size(), layer->next.get());
  for (auto& byte : layer->buffer.first(count)) {
    if (byte >= 'a' && byte <= 'z') byte += 'A' - 'a';
  }
  return zrfbchk(layer, count);
}

}  // namespace

extern "C" {

int upper_open(const char*, const char*, ZRFILE* layer, int*) {
  static_cast<ExternalLayer*>(layer)->operations.fill = fill_upper_case;
  return 0;
}

int large_info(ZRAPIH*, const char*, const char*, ZRFDESC* layer) {
  layer->buffer_size = 1024;
  return 0;
}

int absurd_info(ZRAPIH*, const char*, const char*, ZRFDESC* layer) {
  layer->state_size = -1;
  return 0;
}
}
