/*
 * Creates a shell link object through COM, fills it in from the given fields and saves it through
 * its IPersistFile interface. Every step that can stop the work returns an error with its own
 * wording, and the scoped owners release the interfaces on each of those paths.
 */
#include "win/yarlyk.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "win/sistema.h"

namespace win {

namespace {

template <class T> struct Ком {
  T *p = nullptr;
  Ком() = default;
  Ком(const Ком &) = delete;
  Ком &operator=(const Ком &) = delete;
  ~Ком() {
    if (p) p->Release();
  }
};

osnova::Ошибка сбойКом(const char *что, HRESULT код) {
  return системная(что, static_cast<DWORD>(код));
}

} // namespace

osnova::Готово сделатьЯрлык(const Ярлык &я) {
  // Apartment set up for this call alone, on whatever thread runs it.
  const HRESULT начало = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, for a thread already set up, is a success too and needs its own CoUninitialize. If
  // the thread has the other apartment model the call fails, and the existing one is used and left
  // alone.
  const bool свой = SUCCEEDED(начало);
  struct Конец {
    bool свой;
    ~Конец() {
      if (свой) CoUninitialize();
    }
  } конец{свой};
  Ком<IShellLinkW> ссылка;
  HRESULT код = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void **>(&ссылка.p));
  if (FAILED(код)) return osnova::Сбой(сбойКом("ярлык не создаётся", код));
  const std::wstring цель = шир(я.цель);
  ссылка.p->SetPath(цель.c_str());
  ссылка.p->SetWorkingDirectory(шир(я.папка).c_str());
  ссылка.p->SetDescription(шир(я.описание).c_str());
  ссылка.p->SetIconLocation(цель.c_str(), 0);
  Ком<IPersistFile> файл;
  код = ссылка.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&файл.p));
  if (FAILED(код)) return osnova::Сбой(сбойКом("ярлык не сохраняется", код));
  код = файл.p->Save(шир(я.путь).c_str(), TRUE);
  if (FAILED(код)) return osnova::Сбой(сбойКом("ярлык не сохранился", код));
  return {};
}

} // namespace win
