/*
 * Builds the ordered list of API bases, recognises the service's own hosts and remembers the last
 * good base. The lists are built once, on first use, and then only read; the remembered base is
 * shared and guarded by a mutex.
 */
#include "po_adresu.h"

#include <mutex>

#include "nastroyki.h"
#include "obshchee.h"

namespace {

std::vector<std::string> собратьАдресные() {
  std::vector<std::string> б{Ф("https://%s:8443/app/api", nastroyki::АдресПоУмолчанию)};
  for (const char *хост : nastroyki::ЗапасныеАдреса)
    б.push_back(Ф("https://%s:8447/app/api", хост));
  return б;
}

std::mutex замокБазы;
std::string последняя;

} // namespace

const std::vector<std::string> &базыБезИмени() {
  static const std::vector<std::string> б = собратьАдресные();
  return б;
}

const std::vector<std::string> &всеБазы() {
  static const std::vector<std::string> б = [] {
    const std::string домен = nastroyki::Домен;
    std::vector<std::string> в{"https://" + домен + "/app/api",
                               "https://bill." + домен + "/app/api",
                               "https://admin." + домен + "/app/api"};
    for (const auto &а : базыБезИмени()) в.push_back(а);
    return в;
  }();
  return б;
}

bool адресНашБезИмени(std::string_view host) {
  // The closing slash makes the match whole: a host given with port 844 does not pass for 8443.
  const std::string начало = "https://" + std::string(host) + "/";
  for (const auto &база : базыБезИмени())
    if (osnova::НачинаетсяС(база, начало)) return true;
  return false;
}

bool ours(std::string_view host) {
  const std::string h = osnova::ВНижнийРегистр(host);
  if (адресНашБезИмени(h)) return true;
  const std::string домен = osnova::ВНижнийРегистр(nastroyki::Домен);
  // The leading dot keeps out names that merely end in the same letters as the domain.
  return h == домен || osnova::КончаетсяНа(h, "." + домен);
}

std::string последняяБаза() {
  std::lock_guard з(замокБазы);
  // Returned by value, so the caller's copy is made while the lock is held.
  return последняя;
}

void запомнитьБазу(const std::string &база) {
  std::lock_guard з(замокБазы);
  последняя = база;
}

std::string базаAPI() {
  std::string б = последняяБаза();
  return б.empty() ? всеБазы().front() : б;
}
