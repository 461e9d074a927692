// UTF-8 inside, UTF-16 only at the system boundary; and the small text helpers
// the whole program shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osnova {

// Decodes one code point at s[i], advancing i; an invalid byte gives U+FFFD
// and advances by one.
char32_t СледующийСимвол(std::string_view s, size_t &i);
void ДобавитьСимвол(std::string &куда, char32_t c);
bool ВерныйUTF8(std::string_view s);
// Length in characters (code points), not bytes.
size_t ДлинаВСимволах(std::string_view s);
// The first n characters.
std::string ПервыеСимволы(std::string_view s, size_t n);

std::u16string ВUTF16(std::string_view s);
std::string ИзUTF16(std::u16string_view s);

// Lower case for the scripts the program's texts use: Latin, Latin-1, Cyrillic.
std::string ВНижнийРегистр(std::string_view s);
bool РавныБезРегистра(std::string_view a, std::string_view b);
// Leading and trailing white space removed.
std::string_view Обрезать(std::string_view s);
bool НачинаетсяС(std::string_view s, std::string_view начало);
bool КончаетсяНа(std::string_view s, std::string_view конец);
bool Содержит(std::string_view s, std::string_view часть);

// Console output: UTF-8 when it is valid, otherwise the Russian OEM code page 866
// for letters, with a middle dot for everything else above 0x7F.
std::string изOEM(std::string_view байты);

std::string ВШестнадцатеричный(const void *данные, size_t n);

} // namespace osnova
