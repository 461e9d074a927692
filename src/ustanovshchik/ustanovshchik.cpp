/*
 * Decides from strings alone whether an installer package is accepted; the caller gathers the
 * fingerprint, signature and version beforehand. A matching fingerprint settles it at once,
 * whatever the other values hold. Otherwise the signature is judged first and the version only
 * after it, and the first failed check supplies the refusal text. The signer is found by splitting
 * the subject into its attributes, so a name that merely appears inside another value does not
 * count.
 */
#include "ustanovshchik/ustanovshchik.h"

#include <algorithm>
#include <vector>

#include "obnova/obnova.h"
#include "osnova/format.h"
#include "osnova/tekst.h"

namespace ustanovshchik {

namespace {

bool равныБезРегистра(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto нижний = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (нижний(a[i]) != нижний(b[i])) return false;
  return true;
}

// The common names of a distinguished name as Windows writes one: "ATTR=value"
// pairs separated by "," (or "+" inside one component), a value holding a
// separator or quote in double quotes with inner quotes doubled. Nothing when the
// text does not read as such a name.
std::optional<std::vector<std::string>> общиеИмена(std::string_view s) {
  std::vector<std::string> имена;
  size_t i = 0;
  const auto пробелы = [&] {
    while (i < s.size() && s[i] == ' ') ++i;
  };
  // Each pass reads one pair. For CN="A ""B"", C", O=X the first yields the common name A "B", C
  // and the second skips O. Empty text or a trailing separator fails here, as no "=" follows.
  while (true) {
    пробелы();
    const size_t равно = s.find('=', i);
    if (равно == std::string_view::npos) return std::nullopt;
    const std::string_view имя = osnova::Обрезать(s.substr(i, равно - i));
    i = равно + 1;
    пробелы();
    std::string значение;
    if (i < s.size() && s[i] == '"') {
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            значение += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        значение += s[i];
      }
      пробелы();
    } else {
      // With neither separator left both searches give npos, the largest value, and the rest of
      // the text is the value.
      const size_t конец = std::min(s.find(',', i), s.find('+', i));
      const size_t до = конец == std::string_view::npos ? s.size() : конец;
      значение = std::string(osnova::Обрезать(s.substr(i, до - i)));
      if (значение.find('"') != std::string::npos) return std::nullopt;
      i = до;
    }
    if (имя.empty()) return std::nullopt;
    if (имя == "CN") имена.push_back(значение);
    if (i >= s.size()) return имена;
    // After a closing quote only spaces, a separator or the end may follow.
    if (s[i] != ',' && s[i] != '+') return std::nullopt;
    ++i;
  }
}

bool выданКому(std::string_view субъект, std::string_view подписант) {
  // Without this, a subject of just "CN=" would match an empty signer.
  if (подписант.empty()) return false;
  const auto имена = общиеИмена(субъект);
  // A second common name would leave it open whose certificate this is.
  return имена && имена->size() == 1 && имена->front() == подписант;
}

} // namespace

bool ПодписьОт(std::string_view статус, std::string_view субъект, std::string_view подписант) {
  return статус == "Valid" && выданКому(субъект, подписант);
}

std::optional<std::string> Goden(std::string_view отпечаток, std::string_view ожидаемый,
                                 std::string_view статус, std::string_view субъект,
                                 std::string_view подписант, std::string_view версия,
                                 std::string_view наименьшая) {
  // Two empty strings compare equal, so a missing fingerprint must be ruled out first.
  if (!отпечаток.empty() && равныБезРегистра(отпечаток, ожидаемый)) return std::nullopt;
  if (!ПодписьОт(статус, субъект, подписант))
    return osnova::Ф("отпечаток %s… не совпал, подпись %q от %q",
                     osnova::ПервыеСимволы(отпечаток, 12), статус, субъект);
  if (версия.empty()) return std::string("подпись верна, но версию пакета прочитать не удалось");
  const obnova::Сравнение с = obnova::Сравнить(версия, наименьшая);
  if (!с.верно) return osnova::Ф("подпись верна, но версия пакета %q непонятна", версия);
  // An equal version passes; only a negative sign refuses.
  if (с.знак < 0)
    return osnova::Ф("подпись верна, но версия пакета %s старше %s", версия, наименьшая);
  return std::nullopt;
}

} // namespace ustanovshchik
