// One owner type for libcurl's handles: easy requests, shares, multis, parsed
// addresses, header lists and the texts libcurl hands out.
#pragma once

#include <curl/curl.h>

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
using ЗаголовкиCurl = ВладелецCurl<curl_slist, curl_slist_free_all>;
using ТекстCurl = ВладелецCurl<char, curl_free>;
