/*
 * Creates or opens named mutexes and events and returns a handle only after the owner behind the
 * name is settled. Creation goes through сделать, which takes its descriptor from защита and
 * checks the owner only when the name already existed; opening goes through открыть, which checks
 * it after each successful open. The owner is read through the handle just obtained, so the access
 * masks here include READ_CONTROL: without it the check would fail.
 */
#include "win/obekty.h"

#include <aclapi.h>
#include <sddl.h>

#include "osnova/format.h"
#include "win/sistema.h"
#include "win/zheton.h"

namespace win {

const osnova::Ошибка чужойОбъект = osnova::Ошибка::Особая("имя занято чужим объектом");

namespace {

constexpr char локальнаяСистема[] = "S-1-5-18";
constexpr char администраторы[] = "S-1-5-32-544";

// Owner and a protected DACL of this user and LocalSystem only: another user
// of the session (or a program given another account) can neither signal,
// hold nor read the object.
struct ЗащитаОбъекта {
  Локальная<void> описание;
  SECURITY_ATTRIBUTES атрибуты{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

osnova::Итог<ЗащитаОбъекта> защита() {
  const auto я = свойSID();
  if (!я) return osnova::Сбой(я.error());
  const std::wstring sddl = шир("O:" + *я + "D:P(A;;GA;;;" + *я + ")(A;;GA;;;SY)");
  ЗащитаОбъекта з;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            з.описание.куда(), nullptr))
    return osnova::Сбой(системная());
  // The attributes only borrow the descriptor held by описание, so the structure must outlive the
  // create call that uses them.
  з.атрибуты.lpSecurityDescriptor = з.описание.get();
  return з;
}

// What a name already in use gave: used only when its owner is one we trust.
osnova::Готово проверитьВладельца(HANDLE объект, const std::wstring &имя) {
  const auto я = свойSID();
  if (!я) return osnova::Сбой(я.error());
  const auto владелец = владелецОбъекта(объект);
  if (!владелец)
    return osnova::Сбой(osnova::ОшибкаФ("%w: %s, владелец не читается (%s)", чужойОбъект, узк(имя),
                                        владелец.error().Текст()));
  if (!владелецСвой(*владелец, *я))
    return osnova::Сбой(osnova::ОшибкаФ("%w: %s, владелец %s", чужойОбъект, узк(имя), *владелец));
  return {};
}

// A failed create or open: a name we may not open, or one taken by an object
// of another kind, is somebody else's.
osnova::Ошибка ошибкаИмени(const std::wstring &имя, DWORD код) {
  if (код == ERROR_ACCESS_DENIED)
    return osnova::ОшибкаФ("%w: %s, доступа нет", чужойОбъект, узк(имя));
  if (код == ERROR_INVALID_HANDLE)
    return osnova::ОшибкаФ("%w: %s, объект другого вида", чужойОбъект, узк(имя));
  return системная(код);
}

template <class Создать>
osnova::Итог<ОбъектСессии> сделать(const std::wstring &имя, Создать создать) {
  auto з = защита();
  if (!з) return osnova::Сбой(з.error());
  Ручка р(создать(&з->атрибуты));
  // Read at once, on success too: a create call that finds the name taken returns a valid handle
  // and reports it only through ERROR_ALREADY_EXISTS, which a later call could overwrite.
  const DWORD код = GetLastError();
  if (!р) return osnova::Сбой(ошибкаИмени(имя, код));
  // A new object got its owner from our descriptor and needs no check. For an existing one the
  // system ignored that descriptor, so its owner decides.
  if (код != ERROR_ALREADY_EXISTS) return ОбъектСессии{std::move(р), false};
  if (auto чей = проверитьВладельца(р.get(), имя); !чей) return osnova::Сбой(чей.error());
  return ОбъектСессии{std::move(р), true};
}

template <class Открыть> osnova::Итог<Ручка> открыть(const std::wstring &имя, Открыть открытьПо) {
  Ручка р(открытьПо());
  if (!р) {
    const DWORD код = GetLastError();
    return osnova::Сбой(ошибкаИмени(имя, код));
  }
  if (auto чей = проверитьВладельца(р.get(), имя); !чей) return osnova::Сбой(чей.error());
  return р;
}

} // namespace

osnova::Итог<ОбъектСессии> мьютексСессии(const std::wstring &имя) {
  return сделать(имя, [&](SECURITY_ATTRIBUTES *а) {
    // An existing mutex is asked for just these rights, where CreateMutexW would ask for full
    // access and could be refused.
    return CreateMutexExW(а, имя.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL);
  });
}

osnova::Итог<ОбъектСессии> событиеСессии(const std::wstring &имя, bool ручнойСброс) {
  return сделать(имя, [&](SECURITY_ATTRIBUTES *а) {
    // ручнойСброс shapes only a new event; one that already exists keeps its own reset mode.
    return CreateEventExW(а, имя.c_str(), ручнойСброс ? CREATE_EVENT_MANUAL_RESET : 0,
                          SYNCHRONIZE | EVENT_MODIFY_STATE | READ_CONTROL);
  });
}

osnova::Итог<Ручка> открытьСобытиеСессии(const std::wstring &имя) {
  // Without SYNCHRONIZE this handle can set or reset the event but not wait on it.
  return открыть(имя,
                 [&] { return OpenEventW(EVENT_MODIFY_STATE | READ_CONTROL, FALSE, имя.c_str()); });
}

osnova::Итог<Ручка> открытьМьютексСессии(const std::wstring &имя) {
  return открыть(имя, [&] { return OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, имя.c_str()); });
}

osnova::Итог<std::string> владелецОбъекта(HANDLE объект) {
  // Points into the descriptor that описание receives, so it is not freed separately and is valid
  // only while that descriptor lives.
  PSID владелец = nullptr;
  Локальная<void> описание;
  const DWORD код =
      GetSecurityInfo(объект, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &владелец, nullptr,
                      nullptr, nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR *>(описание.куда()));
  // GetSecurityInfo returns its error code instead of setting the last error, hence the explicit
  // argument.
  if (код != ERROR_SUCCESS) return osnova::Сбой(системная(код));
  if (!владелец) return osnova::Сбой("у объекта нет владельца");
  Локальная<wchar_t> текст;
  if (!ConvertSidToStringSidW(владелец, текст.куда())) return osnova::Сбой(системная());
  return узк(текст.get());
}

osnova::Итог<std::string> свойSID() {
  Ручка жетон;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, жетон.куда()))
    return osnova::Сбой(системная());
  return пользовательЖетона(жетон.get());
}

bool владелецСвой(std::string_view владелец, std::string_view пользователь) {
  // Two empty strings would compare equal below, so an unknown owner is refused first.
  if (владелец.empty()) return false;
  return владелец == пользователь || владелец == локальнаяСистема || владелец == администраторы;
}

} // namespace win
