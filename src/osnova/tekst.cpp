/*
 * Converts text between UTF-8, UTF-16 and hexadecimal digits, and supplies the checks, trimming
 * and case folding built on that. One decoder reads all the UTF-8: the validating, counting,
 * cutting, widening and lower-casing loops hand it a byte index, which it moves forward itself.
 * Its counterpart appends one code point as UTF-8 and serves the conversions back. Malformed text
 * never stops a loop, because the decoder moves at least one byte on each call. The functions keep
 * no state between calls.
 */
#include "osnova/tekst.h"

namespace osnova {

// The caller must ensure i < s.size(), since the first byte is read unchecked.
char32_t СледующийСимвол(std::string_view s, size_t &i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n = 0;
  char32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0)
    n = 1, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 2, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 3, cp = c & 0x07, min = 0x10000;
  else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text: for E2 82 at i = 0, n is 2 and 0 + 2 >= 2. Only the
  // lead byte is skipped, so 82 is then judged alone and gives a second U+FFFD.
  if (i + n >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k <= n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below its minimum 0x80), surrogates (ED A0 80
  // gives U+D800) and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return cp;
}

void ДобавитьСимвол(std::string &куда, char32_t c) {
  if (c < 0x80) {
    куда += static_cast<char>(c);
  } else if (c < 0x800) {
    куда += static_cast<char>(0xC0 | (c >> 6));
    куда += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    куда += static_cast<char>(0xE0 | (c >> 12));
    куда += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    куда += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    куда += static_cast<char>(0xF0 | (c >> 18));
    куда += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    куда += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    куда += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool ВерныйUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t было = i;
    const char32_t c = СледующийСимвол(s, i);
    // U+FFFD itself is three bytes; a replacement for a bad byte advances one.
    if (c == 0xFFFD && i - было != 3) return false;
  }
  return true;
}

size_t ДлинаВСимволах(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) СледующийСимвол(s, i);
  return n;
}

std::string ПервыеСимволы(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) СледующийСимвол(s, i);
  return std::string(s.substr(0, i));
}

std::u16string ВUTF16(std::string_view s) {
  std::u16string out;
  // Enough for the result: a character takes no more UTF-16 units than it had UTF-8 bytes.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = СледующийСимвол(s, i);
    if (c >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string ИзUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // The bound on i + 1 comes before the read of the next unit; a high half at the end, or any
    // unpaired half, falls to the branch that replaces it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    ДобавитьСимвол(out, c);
  }
  return out;
}

static char32_t вНижний(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // U+00D7 is the multiplication sign, not a letter; adding 32 would turn it into the division
  // sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // This block lies 80 below its lower case: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

std::string ВНижнийРегистр(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t было = i;
    const char32_t c = СледующийСимвол(s, i);
    const char32_t н = вНижний(c);
    if (н == c)
      out.append(s.substr(было, i - было)); // keeps invalid bytes as they were
    else
      ДобавитьСимвол(out, н);
  }
  return out;
}

bool РавныБезРегистра(std::string_view a, std::string_view b) {
  return ВНижнийРегистр(a) == ВНижнийРегистр(b);
}

// The result views the caller's bytes, so it must not outlive them.
std::string_view Обрезать(std::string_view s) {
  const auto пробел = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && пробел(s.front())) s.remove_prefix(1);
  while (!s.empty() && пробел(s.back())) s.remove_suffix(1);
  return s;
}

bool НачинаетсяС(std::string_view s, std::string_view начало) {
  // substr stops at the end of s, so a longer prefix simply compares unequal.
  return s.substr(0, начало.size()) == начало;
}
bool КончаетсяНа(std::string_view s, std::string_view конец) {
  // The size test must come first: the subtraction is unsigned and would wrap for a longer suffix.
  return s.size() >= конец.size() && s.substr(s.size() - конец.size()) == конец;
}
bool Содержит(std::string_view s, std::string_view часть) {
  return s.find(часть) != std::string_view::npos;
}

std::string изOEM(std::string_view байты) {
  if (ВерныйUTF8(байты)) return std::string(байты);
  std::string out;
  // Each mapped character lies below U+0800 and so takes at most two bytes.
  out.reserve(байты.size() * 2);
  for (const char ch : байты) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // The lower-case letters are split in the code page, hence two ranges: 0xAF gives U+043F and
    // 0xE0 continues with U+0440.
    char32_t c;
    if (b < 0x80)
      c = b;
    else if (b <= 0xAF)
      c = 0x410 + (b - 0x80);
    else if (b >= 0xE0 && b <= 0xEF)
      c = 0x440 + (b - 0xE0);
    else if (b == 0xF0)
      c = 0x401;
    else if (b == 0xF1)
      c = 0x451;
    else
      c = 0xB7;
    ДобавитьСимвол(out, c);
  }
  return out;
}

std::string ВШестнадцатеричный(const void *данные, size_t n) {
  static const char цифры[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  // Unsigned bytes keep the shifted value within 0 to 15, a valid index into the digits: 0xAF
  // gives "af".
  const auto *p = static_cast<const unsigned char *>(данные);
  for (size_t i = 0; i < n; ++i) {
    out += цифры[p[i] >> 4];
    out += цифры[p[i] & 15];
  }
  return out;
}

} // namespace osnova
