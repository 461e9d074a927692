// Named objects of the session: what ours let in, and which objects found
// under our names are used. Wine keeps an object's owner and DACL as given
// (it lets any owner be given, which is how a stranger's object is made here)
// and checks the DACL against the process's token; but every process here is
// one user, so who else may open ours is left to Windows.
#include "win/obekty.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "osnova/tekst.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

// Names of this test process alone.
std::wstring имя(const std::wstring &что) {
  return L"Local\\ZELK-test-obekt-" + что + L"-" + std::to_wstring(GetCurrentProcessId());
}

// Another user of the session made the name first, with this owner and
// everyone let in (so that only the owner check can refuse it).
constexpr char чужойSID[] = "S-1-5-21-1111111111-2222222222-3333333333-1001";

win::Ручка сделатьС(const std::string &владелец, const std::wstring &н, bool мьютекс,
                    const std::string &кому = "WD") {
  win::Локальная<void> описание;
  const std::wstring sddl = win::шир("O:" + владелец + "D:P(A;;GA;;;" + кому + ")");
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            описание.куда(), nullptr))
    return {};
  SECURITY_ATTRIBUTES а{sizeof а, описание.get(), FALSE};
  return win::Ручка(мьютекс ? CreateMutexW(&а, FALSE, н.c_str())
                            : CreateEventW(&а, FALSE, FALSE, н.c_str()));
}

std::string dacl(HANDLE h) {
  PACL список = nullptr;
  win::Локальная<void> описание;
  if (GetSecurityInfo(h, SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, &список, nullptr,
                      reinterpret_cast<PSECURITY_DESCRIPTOR *>(описание.куда())) != ERROR_SUCCESS)
    return "?";
  win::Локальная<wchar_t> текст;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          описание.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, текст.куда(), nullptr))
    return "?";
  return win::узк(текст.get());
}

// Each of the four ways to a name, as the program uses them.
struct Путь {
  const char *что;
  bool мьютекс; // the object the name is for
  std::function<osnova::Итог<win::Ручка>(const std::wstring &)> взять;
};

const Путь пути[] = {
    {"мьютекс", true,
     [](const std::wstring &н) -> osnova::Итог<win::Ручка> {
       auto о = win::мьютексСессии(н);
       if (!о) return osnova::Сбой(о.error());
       return std::move(о->ручка);
     }},
    {"событие", false,
     [](const std::wstring &н) -> osnova::Итог<win::Ручка> {
       auto о = win::событиеСессии(н, true);
       if (!о) return osnova::Сбой(о.error());
       return std::move(о->ручка);
     }},
    {"открыть событие", false, [](const std::wstring &н) { return win::открытьСобытиеСессии(н); }},
    {"открыть мьютекс", true, [](const std::wstring &н) { return win::открытьМьютексСессии(н); }},
};

TEST(ОбъектыСессии, СвоиТолькоДляСебяИСистемы) {
  const auto я = win::свойSID();
  ASSERT_TRUE(я) << я.error().Текст();
  const std::wstring нм = имя(L"svoy-m"), нс = имя(L"svoy-s");
  auto м = win::мьютексСессии(нм);
  ASSERT_TRUE(м) << м.error().Текст();
  EXPECT_FALSE(м->был);
  auto с = win::событиеСессии(нс, false);
  ASSERT_TRUE(с) << с.error().Текст();
  EXPECT_FALSE(с->был);
  for (const HANDLE h : {м->ручка.get(), с->ручка.get()}) {
    const auto владелец = win::владелецОбъекта(h);
    ASSERT_TRUE(владелец) << владелец.error().Текст();
    EXPECT_EQ(*владелец, *я);
    // Protected, and only the user and LocalSystem in it.
    const std::string д = dacl(h);
    EXPECT_TRUE(д.starts_with("D:P(")) << д;
    EXPECT_TRUE(osnova::Содержит(д, ";;;" + *я + ")")) << д;
    EXPECT_TRUE(osnova::Содержит(д, ";;;SY)")) << д;
    EXPECT_EQ(std::count(д.begin(), д.end(), '('), 2) << д;
  }
  // Made again while held: the same objects, which existed.
  auto м2 = win::мьютексСессии(нм);
  ASSERT_TRUE(м2) << м2.error().Текст();
  EXPECT_TRUE(м2->был);
  auto с2 = win::событиеСессии(нс, false);
  ASSERT_TRUE(с2) << с2.error().Текст();
  EXPECT_TRUE(с2->был);
  EXPECT_TRUE(win::открытьМьютексСессии(нм));
  EXPECT_TRUE(win::открытьСобытиеСессии(нс));
}

TEST(ОбъектыСессии, НайденныйБерётсяТолькоУСвоихВладельцев) {
  const auto я = win::свойSID();
  ASSERT_TRUE(я) << я.error().Текст();
  const struct {
    std::string владелец;
    bool берётся;
  } владельцы[] = {
      {*я, true}, {"SY", true}, {"BA", true}, {чужойSID, false}, {"BU", false}, {"WD", false},
  };
  int n = 0;
  for (const auto &в : владельцы)
    for (const Путь &п : пути) {
      SCOPED_TRACE(в.владелец + " " + п.что);
      const std::wstring н = имя(L"naiden-" + std::to_wstring(++n));
      const win::Ручка заранее = сделатьС(в.владелец, н, п.мьютекс);
      ASSERT_TRUE(заранее) << win::системная().Текст();
      const auto взят = п.взять(н);
      EXPECT_EQ(static_cast<bool>(взят), в.берётся) << (взят ? "" : взят.error().Текст());
      if (взят) continue;
      EXPECT_TRUE(взят.error().Есть(win::чужойОбъект));
      EXPECT_TRUE(osnova::Содержит(взят.error().Текст(), win::узк(н))) << взят.error().Текст();
    }
}

TEST(ОбъектыСессии, ЧужойНазванВОшибке) {
  const std::wstring н = имя(L"nazvan");
  const win::Ручка заранее = сделатьС(чужойSID, н, true);
  ASSERT_TRUE(заранее);
  const auto м = win::мьютексСессии(н);
  ASSERT_FALSE(м);
  EXPECT_EQ(м.error().Текст(),
            "имя занято чужим объектом: " + win::узк(н) + ", владелец " + чужойSID);
}

TEST(ОбъектыСессии, ИмяДругогоВидаЧужое) {
  for (const Путь &п : пути) {
    SCOPED_TRACE(п.что);
    const std::wstring н = имя(std::wstring(L"vid-") + (п.мьютекс ? L"m" : L"s"));
    // An object of the other kind under the name.
    const win::Ручка заранее(п.мьютекс ? CreateEventW(nullptr, FALSE, FALSE, н.c_str())
                                       : CreateMutexW(nullptr, FALSE, н.c_str()));
    ASSERT_TRUE(заранее);
    const auto взят = п.взять(н);
    ASSERT_FALSE(взят);
    EXPECT_TRUE(взят.error().Есть(win::чужойОбъект));
    EXPECT_EQ(взят.error().Текст(),
              "имя занято чужим объектом: " + win::узк(н) + ", объект другого вида");
  }
}

// A stranger's object that lets only LocalSystem in cannot even be asked its
// owner: it is a stranger's all the same (Wine checks this DACL too).
TEST(ОбъектыСессии, ЗакрытыйОтНасЧужой) {
  int n = 0;
  for (const Путь &п : пути) {
    SCOPED_TRACE(п.что);
    const std::wstring н = имя(L"zakryt-" + std::to_wstring(++n));
    const win::Ручка заранее = сделатьС(чужойSID, н, п.мьютекс, "SY");
    ASSERT_TRUE(заранее);
    const auto взят = п.взять(н);
    ASSERT_FALSE(взят);
    EXPECT_TRUE(взят.error().Есть(win::чужойОбъект));
    EXPECT_EQ(взят.error().Текст(), "имя занято чужим объектом: " + win::узк(н) + ", доступа нет");
  }
}

TEST(ОбъектыСессии, ОткрытьНесуществующийНеЧужой) {
  for (const auto &открыть : {win::открытьСобытиеСессии, win::открытьМьютексСессии}) {
    const auto взят = открыть(имя(L"net"));
    ASSERT_FALSE(взят);
    EXPECT_FALSE(взят.error().Есть(win::чужойОбъект)) << взят.error().Текст();
  }
}

TEST(ОбъектыСессии, ВладелецСвой) {
  const char я[] = "S-1-5-21-1-2-3-1001";
  const struct {
    const char *владелец;
    bool свой;
  } случаи[] = {
      {я, true},
      {"S-1-5-18", true},
      {"S-1-5-32-544", true},
      {"S-1-5-21-1-2-3-1002", false},
      {"S-1-5-21-1-2-3-10011", false},
      {"S-1-5-32-545", false},
      {"S-1-1-0", false},
      {"S-1-5-19", false},
      {"", false},
  };
  for (const auto &с : случаи) EXPECT_EQ(win::владелецСвой(с.владелец, я), с.свой) << с.владелец;
  // An empty user of our own never makes an empty owner ours.
  EXPECT_FALSE(win::владелецСвой("", ""));
}

} // namespace
