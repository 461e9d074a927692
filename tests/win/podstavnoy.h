// The stand-in service's control interface (plain HTTP on loopback), for the
// tests that talk to the service.
#pragma once

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <string>

#include "ruchki_curl.h"

namespace podstavnoy {

using json = nlohmann::json;

inline size_t принять(char *д, size_t, size_t n, void *s) {
  static_cast<std::string *>(s)->append(д, n);
  return n;
}

// One control request; the answer as JSON (null when there was none).
inline json управление(const std::string &метод, const std::string &путь,
                       const json &тело = nullptr) {
  const ЗапросCurl владелец(curl_easy_init());
  CURL *h = владелец.get();
  std::string ответ;
  const std::string адрес = "http://127.0.0.1:8099" + путь;
  const std::string текст = тело.is_null() ? std::string() : тело.dump();
  const ЗаголовкиCurl заголовки(curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(h, CURLOPT_URL, адрес.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, метод.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, заголовки.get());
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
  if (метод != "GET") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, текст.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(текст.size()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, принять);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ответ);
  const CURLcode код = curl_easy_perform(h);
  if (код != CURLE_OK) return nullptr;
  return json::parse(ответ, nullptr, false);
}

inline void сбросить() {
  управление("POST", "/reset");
}

inline void сбой(const json &базы, const std::string &режим, json ещё = json::object()) {
  ещё["base"] = базы;
  ещё["mode"] = режим;
  управление("POST", "/fault", ещё);
}

// The recorded requests, in order.
inline json запросы() {
  return управление("GET", "/requests?since=0")["requests"];
}

// The base numbers of the recorded requests whose path contains часть.
inline std::vector<int> базыЗапросов(const std::string &часть) {
  std::vector<int> базы;
  for (const auto &з : запросы())
    if (з["path"].get<std::string>().find(часть) != std::string::npos)
      базы.push_back(з["base"].get<int>());
  return базы;
}

// The connections the bases accepted since the last close, in order.
inline json соединения() {
  return управление("GET", "/connections?since=0")["connections"];
}

// Every open connection to the bases ended, their records forgotten.
inline void закрытьСоединения() {
  управление("POST", "/connections/close");
}

// Bases that drop every packet silently ([] for none).
inline void глушить(const json &базы) {
  управление("POST", "/drop", {{"bases", базы}});
}

// A fresh account: its one-time code and number.
inline json учётка(int услуг = 1) {
  return управление("POST", "/account", {{"services", услуг}});
}

} // namespace podstavnoy
