// Where the service lives: the ordered API bases, which endpoints are ours,
// and the last base that answered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// All eleven bases in the order they are tried: the three named ones, the
// default address base, the seven fallback address bases.
const std::vector<std::string> &всеБазы();
// The address bases (default first, then the fallbacks).
const std::vector<std::string> &базыБезИмени();
// True when "https://" + host + "/" begins one of the address bases (the
// host counts only with its exact port).
bool адресНашБезИмени(std::string_view host);
// True when the endpoint belongs to the service: an address base's host with
// its port, the product's domain or any host under it, in any letter case.
bool ours(std::string_view host);

// The base that produced the last accepted answer; empty at start.
std::string последняяБаза();
void запомнитьБазу(const std::string &база);
// The current API base: the last good one, else the first of the list.
std::string базаAPI();
