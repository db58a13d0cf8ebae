// Placeholder title layout until the drawn one lands.
#include "attract/title_layout.h"

namespace zv {

const TitleLayoutTable TitleLayout = [] {
  TitleLayoutTable t{};
  for (int i = 0; i < kTitleGlyphs; ++i) {
    t.code[i] = 0x0E;
    t.x[i] = static_cast<uint16_t>(64 + 16 * (i % 30));
    t.y[i] = static_cast<uint16_t>(80 + 8 * (i / 30));
  }
  return t;
}();

}  // namespace zv
