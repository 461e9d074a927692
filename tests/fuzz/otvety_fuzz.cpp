// libFuzzer target: the answer decoders and the scrubber on arbitrary input.
// The first byte chooses what the rest is fed to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chistka/chistka.h"
#include "otvety/otvety.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::string текст(reinterpret_cast<const char *>(данные) + 1, n - 1);
  if (данные[0] & 1) {
    const std::string чисто = chistka::Вычистить(текст);
    // Scrubbing only ever rewrites: an empty text stays empty.
    if (текст.empty() && !чисто.empty()) __builtin_trap();
    return 0;
  }
  const auto ответ = otvety::json::parse(текст, nullptr, false);
  if (ответ.is_discarded()) return 0;
  otvety::УчёткаИз(ответ);
  otvety::bindingOf(ответ);
  otvety::РазборИз(ответ);
  otvety::ДниИз(ответ);
  otvety::ПорученияИз(ответ);
  otvety::Короче(otvety::Текст(ответ, "current_public_key"));
  return 0;
}
