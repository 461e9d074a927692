// One owner type for libcurl's handles: easy requests, shares, multis, parsed
// addresses, header lists and the texts libcurl hands out.
#pragma once

#include <curl/curl.h>

#include <cstring>
#include <memory>

template <class T, auto Освободить> struct ОсвобождениеCurl {
  void operator()(T *h) const { Освободить(h); }
};
template <class T, auto Освободить>
using ВладелецCurl = std::unique_ptr<T, ОсвобождениеCurl<T, Освободить>>;

using ЗапросCurl = ВладелецCurl<CURL, curl_easy_cleanup>;
using ДоляCurl = ВладелецCurl<CURLSH, curl_share_cleanup>;
using МультиCurl = ВладелецCurl<CURLM, curl_multi_cleanup>;
using АдресCurl = ВладелецCurl<CURLU, curl_url_cleanup>;
// A header list may carry the token: libcurl keeps its own copies of the
// texts and frees them as they are, so they are wiped first.
inline void стеретьЗаголовки(curl_slist *список) {
  for (curl_slist *у = список; у; у = у->next) {
    if (!у->data) continue;
    volatile char *п = у->data;
    for (std::size_t i = 0, n = std::strlen(у->data); i < n; ++i) п[i] = 0;
  }
  curl_slist_free_all(список);
}

using ЗаголовкиCurl = ВладелецCurl<curl_slist, стеретьЗаголовки>;
using ТекстCurl = ВладелецCurl<char, curl_free>;
