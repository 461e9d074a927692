/*
 * Turns byte counts and times given by the caller into speeds, and words the result of a test.
 * Download and upload each keep a total and a count after warm-up; the read that ends the warm-up
 * only starts the second clock. The rate falls back to the total when nothing followed. Download
 * warm-up ends by time, upload warm-up by bytes.
 */
#include "zamer/zamer.h"

#include <algorithm>

#include "osnova/format.h"

namespace zamer {

double Мбит(std::int64_t байт, std::chrono::nanoseconds за) {
  if (за.count() < 1 || байт < 1) return 0;
  const double секунд = std::chrono::duration<double>(за).count();
  return static_cast<double>(байт) * 8 / секунд / 1e6;
}

std::int64_t РазмерОтдачи(double приёмМбит) {
  if (!(приёмМбит > 0)) return 24;
  // For 96 Mbit/s: 96 × 0.25 × 0.125 × 5 = 15 MiB. The conversion below cuts the fraction, and 1
  // is the floor.
  const double мб = приёмМбит * 0.25 * 0.125 * 5;
  // Capped before the conversion: a huge figure must not overflow it.
  if (мб >= 24) return 24;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(мб));
}

bool Чтение::Учесть(std::int64_t n, Миг сейчас) {
  const auto прошло = сейчас - t0;
  if (прошло >= разгонПриёма) {
    if (!счётПошёл) {
      счётПошёл = true;
      началоСчёта = сейчас; // the bytes of this read are not counted
    } else {
      засчитано += n;
    }
  }
  всего += n;
  return прошло < конецПриёма;
}

double Чтение::Скорость(Миг сейчас) const {
  if (счётПошёл && засчитано != 0) return Мбит(засчитано, сейчас - началоСчёта);
  return Мбит(всего, сейчас - t0);
}

std::size_t Поток::Read(std::span<unsigned char> буфер, Миг сейчас) {
  if (осталось < 1) return 0;
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::int64_t>(осталось, static_cast<std::int64_t>(буфер.size())));
  for (std::size_t i = 0; i < n; ++i) буфер[i] = static_cast<unsigned char>(i);
  осталось -= static_cast<std::int64_t>(n);
  Отправлено += static_cast<std::int64_t>(n);
  if (началоСчёта != Миг{})
    послеРазгона += static_cast<std::int64_t>(n);
  else if (Отправлено >= порог)
    началоСчёта = сейчас; // the bytes of this read are not counted
  return n;
}

double Поток::Скорость(Миг сейчас) const {
  if (началоСчёта != Миг{} && послеРазгона > 0) return Мбит(послеРазгона, сейчас - началоСчёта);
  return Мбит(Отправлено, сейчас - начало);
}

Поток НовыйПоток(std::int64_t размер, Миг сейчас) {
  return Поток{.осталось = размер, .порог = порогРазгона, .начало = сейчас};
}

std::string Скорость::Строкой() const {
  // Without a download figure the whole test reads as failed, even if Отдача was measured.
  if (!(Приём > 0)) return "Замер не удался";
  std::string т = osnova::Ф("Приём %.0f Мбит/с", Приём);
  if (Отдача > 0) т += osnova::Ф(" · отдача %.0f Мбит/с", Отдача);
  // The count is in nanoseconds, so a reply under 1 ms still prints, as 0.
  if (Отклик.count() >= 1) т += osnova::Ф(" · отклик %d мс", Отклик.count() / 1000000);
  return т;
}

} // namespace zamer
