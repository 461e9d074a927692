// Installing a missing WireGuard: the stand-in service serves the package on
// both download paths, the PowerShell stand-in answers the signature query
// and the msiexec stand-in records what it was given.
#include "ustanovka_wireguard.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "admin.h"
#include "osnova/format.h"
#include "osnova/tekst.h"
#include "podstavnoy.h"
#include "tunnel.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

using podstavnoy::json;

std::string sha256(std::string_view данные) {
  unsigned char д[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(д, reinterpret_cast<const unsigned char *>(данные.data()), данные.size());
  return osnova::ВШестнадцатеричный(д, sizeof д);
}

bool есть(const std::string &путь) {
  // True for a directory as well as a file; a missing parent directory also counts as absent.
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<json> строкиJson(const std::string &путь) {
  std::vector<json> строки;
  std::istringstream поток(прочестьФайл(путь));
  // Blank lines are skipped because json::parse throws on empty input.
  for (std::string с; std::getline(поток, с);)
    if (!с.empty()) строки.push_back(json::parse(с));
  return строки;
}

class УстановкаWireGuard : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    забратьОблако();
  }
  void TearDown() override { podstavnoy::сбросить(); }

  void указать(const std::string &имя, const std::string &текст) {
    std::ofstream(std::filesystem::path(win::шир(записи_.путь() + "\\" + имя)), std::ios::binary)
        << текст;
  }
  std::vector<json> msiexec() { return строкиJson(записи_.путь() + "\\msiexec.jsonl"); }
  std::vector<json> powershell() { return строкиJson(записи_.путь() + "\\powershell.jsonl"); }
  // Where the installer puts its download, under the redirected APPDATA; tests check that it is
  // gone afterwards.
  std::string пакет() const { return дом_.путь() + "\\ZELK\\wireguard.msi"; }

  // These directories must come before the members below, which take their paths while being
  // initialised.
  ВременныйКаталог дом_, записи_, программы_;
  Переменная appdata_{"APPDATA", дом_.путь()};
  Переменная zapisi_{"ZELK_ZAPISI", записи_.путь()};
  // Both program folders lead to the same empty directory, so no WireGuard is found until a test
  // has one placed there.
  ДругаяПапка программы_пер_{win::Папка::Программы, программы_.путь()};
  ДругаяПапка x86_{win::Папка::Программы32, программы_.путь()};
};

} // namespace

TEST_F(УстановкаWireGuard, ПроверенныйПакетСтавитсяТихоИУдаляется) {
  const std::string чужой = "поддельный пакет";
  // The error message quotes the first 12 of the hash's 64 hexadecimal digits.
  const std::string начало = sha256(чужой).substr(0, 12);
  // Status, subject and thumbprint on a line each, the layout разобратьПодпись splits.
  const std::string подписьWG = "Valid\r\nCN=WireGuard LLC, O=WireGuard LLC, C=US\r\nDEADBEEF\r\n";
  // An empty object in источники leaves the server's normal answers, an empty подпись or кодMsi
  // plants no file, and an empty ошибка means success. The rows show two separate rules. A failed
  // download moves on to the second address, but a package with the wrong fingerprint does not: it
  // is judged by its signature and version. With WireGuard's signature, 1.1 and 1.2.4 are
  // accepted, while 0.5.3 is refused as older than 1.1.
  const struct {
    const char *имя;
    json источники;
    std::string подпись, кодMsi;
    std::string ошибка;
    bool msiexec;
    std::vector<std::string> пути;
    std::string версия = {}; // what the package's version query prints
  } случаи[] = {
      {"свой сайт, отпечаток совпал", json::object(), "", "", "", true, {"/wireguard.msi"}},
      {"свой сайт 404, официальный отдал",
       {{"site", {{"status", 404}}}},
       "",
       "",
       "",
       true,
       {"/wireguard.msi", "/windows-client/wireguard-amd64-1.1.msi"}},
      {"перенаправление не идёт дальше",
       {{"site", {{"status", 302}}}},
       "",
       "",
       "",
       true,
       {"/wireguard.msi", "/windows-client/wireguard-amd64-1.1.msi"}},
      {"оба не отдали: ошибка первого",
       {{"site", {{"status", 404}}}, {"official", {{"drop", true}}}},
       "",
       "",
       "не удалось скачать установщик: сервер ответил 404",
       false,
       {"/wireguard.msi", "/windows-client/wireguard-amd64-1.1.msi"}},
      {"чужой отпечаток, подпись WireGuard, версия та же",
       {{"site", {{"text", чужой}}}},
       подписьWG,
       "",
       "",
       true,
       {"/wireguard.msi"},
       "1.1\r\n"},
      {"чужой отпечаток, подпись WireGuard, версия новее",
       {{"site", {{"text", чужой}}}},
       подписьWG,
       "",
       "",
       true,
       {"/wireguard.msi"},
       "  1.2.4 \r\n"},
      {"чужой отпечаток, подпись WireGuard, версия старше",
       {{"site", {{"text", чужой}}}},
       подписьWG,
       "",
       "установщик WireGuard не прошёл проверку подлинности: подпись верна, но версия пакета "
       "0.5.3 старше 1.1",
       false,
       {"/wireguard.msi"},
       "0.5.3\r\n"},
      // Wine's own PowerShell prints nothing: a version not read refuses.
      {"чужой отпечаток, подпись WireGuard, версия не прочитана",
       {{"site", {{"text", чужой}}}},
       подписьWG,
       "",
       "установщик WireGuard не прошёл проверку подлинности: подпись верна, но версию пакета "
       "прочитать не удалось",
       false,
       {"/wireguard.msi"}},
      {"чужой отпечаток, подпись другого",
       {{"site", {{"text", чужой}}}},
       "Valid\r\nCN=Evil Corp\r\n0011\r\n",
       "",
       "установщик WireGuard не прошёл проверку подлинности: отпечаток " + начало +
           "… не совпал, подпись \"Valid\" от \"CN=Evil Corp\"",
       false,
       {"/wireguard.msi"}},
      {"чужой отпечаток без подписи",
       {{"site", {{"text", чужой}}}},
       "",
       "",
       "установщик WireGuard не прошёл проверку подлинности: отпечаток " + начало +
           "… не совпал, подпись \"NotSigned\" от \"\"",
       false,
       {"/wireguard.msi"}},
      {"msiexec вернул 1603",
       json::object(),
       "",
       "1603",
       "установщик вернул код 1603",
       true,
       {"/wireguard.msi"}},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.имя);
    podstavnoy::сбросить();
    // Answers planted for the previous row would otherwise serve this one too. The directory is
    // made again at once because ZELK_ZAPISI still names it.
    ASSERT_TRUE(win::удалитьДерево(записи_.путь()));
    std::filesystem::create_directories(std::filesystem::path(win::шир(записи_.путь())));
    podstavnoy::управление("POST", "/wireguard", с.источники);
    if (!с.подпись.empty()) указать("podpis.out", с.подпись);
    if (!с.кодMsi.empty()) указать("msiexec.exit", с.кодMsi);
    if (!с.версия.empty()) указать("versiya.out", с.версия);

    const auto итог = установитьWireGuard();
    // Success is turned into an empty string, so one comparison covers both outcomes and the exact
    // message.
    EXPECT_EQ(итог ? std::string() : итог.error().Текст(), с.ошибка);
    EXPECT_FALSE(есть(пакет())) << "the package never stays behind";
    std::vector<std::string> пути;
    for (const auto &з : podstavnoy::запросы()) {
      // curl sends a request once more when a kept-alive connection dies
      // under it: one attempt per source is what counts.
      if (пути.empty() || пути.back() != з["path"]) пути.push_back(з["path"]);
      EXPECT_FALSE(з["headers"].contains("Authorization")) << "no token goes with a download";
    }
    EXPECT_EQ(пути, с.пути);
    // The version is asked only of a signed package that is not the pinned one.
    size_t запросовВерсии = 0;
    for (const auto &в : powershell())
      запросовВерсии += osnova::Содержит(в["script"].get<std::string>(), "ProductVersion");
    // A package with the right fingerprint needs no signature query's follow-up, and one signed by
    // someone else is refused before its version matters.
    EXPECT_EQ(запросовВерсии, с.подпись == подписьWG ? 1u : 0u);
    const auto запуски = msiexec();
    // Fatal, because the checks below index the first record.
    ASSERT_EQ(запуски.size(), с.msiexec ? 1u : 0u);
    if (с.msiexec) {
      EXPECT_EQ(запуски[0]["args"], json({"/i", пакет(), "/qn", "/norestart"}));
      // Recorded while msiexec ran: the package was there then, although it has been deleted by
      // the time the test looks.
      EXPECT_EQ(запуски[0]["paket"]["est"], true);
      EXPECT_EQ(запуски[0]["paket"]["izmenyaemyy"], false) << "held unchanged while installing";
    }
  }
}

TEST_F(УстановкаWireGuard, ПослеУстановкиWireGuardНайден) {
  указать("msiexec.stavit", программы_.путь() + "\\WireGuard");
  // Without this starting point the last lookup could succeed on a program that was there before.
  ASSERT_EQ(wireguardExe(), "");
  const auto итог = установитьWireGuard();
  ASSERT_TRUE(итог) << итог.error().Текст();
  EXPECT_EQ(wireguardExe(), программы_.путь() + "\\WireGuard\\wireguard.exe");
  const auto строки = забратьОблако();
  // Searches for a part of the line, since journal lines begin with their time.
  const auto естьСтрока = [&](std::string_view часть) {
    for (const auto &с : строки)
      if (с.find(часть) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(естьСтрока("wireguard: не найден — ставлю автоматически"));
  EXPECT_TRUE(естьСтрока("wireguard: MSI скачан и проверен, запускаю тихую установку"));
  EXPECT_TRUE(естьСтрока("wireguard: msiexec -> код=0 e=<nil>"));
}

TEST_F(УстановкаWireGuard, БезОкнаПравНичегоНеЗапускается) {
  Готово итог;
  // Runs the installation with the consent prompt for administrator rights unavailable, which has
  // to end like a refusal by the user.
  безОкнаПрав([&] { итог = установитьWireGuard(); });
  ASSERT_FALSE(итог);
  EXPECT_EQ(итог.error().Текст(), "установка отменена (нет согласия на права администратора)");
  EXPECT_TRUE(msiexec().empty());
  // Reads the flag and clears it in one step, so the check doesn't leave it set for later tests.
  EXPECT_TRUE(protsess::ждётСогласия.exchange(false));
  EXPECT_FALSE(есть(пакет()));
}

TEST_F(УстановкаWireGuard, ПодписьЧитаетсяТолькоИзВывода) {
  // The apostrophe is deliberate: inside a single-quoted PowerShell literal it has to be doubled,
  // or the path would end at "it".
  const std::string файл = дом_.путь() + "\\it's WireGuard.msi";
  std::ofstream(std::filesystem::path(win::шир(файл))) << "x";
  // If error output were mixed into the answer, this warning could be taken for the status line.
  указать("podpis.err", "Get-AuthenticodeSignature : предупреждение\r\n");
  // Blanks around the answer are trimmed, and the third field takes all that follows the second
  // line break, so the extra line ends up in the thumbprint.
  указать("podpis.out", "  Valid\r\nCN=WireGuard LLC, O=WireGuard LLC\r\nAB12\r\nлишнее\r\n");
  const auto п = подписьФайла(файл);
  ASSERT_TRUE(п) << п.error().Текст();
  EXPECT_EQ(п->статус, "Valid");
  EXPECT_EQ(п->субъект, "CN=WireGuard LLC, O=WireGuard LLC");
  EXPECT_EQ(п->отпечаток, "AB12\r\nлишнее");
  const auto вызовы = powershell();
  ASSERT_EQ(вызовы.size(), 1u);
  EXPECT_EQ(вызовы[0]["args"][0], "-NoProfile");
  EXPECT_EQ(вызовы[0]["args"][1], "-Command");
  EXPECT_EQ(вызовы[0]["script"],
            "$s = Get-AuthenticodeSignature -LiteralPath '" + дом_.путь() +
                "\\it''s WireGuard.msi'; Write-Output $s.Status; Write-Output "
                "$s.SignerCertificate.Subject; Write-Output $s.SignerCertificate.Thumbprint");

  // podpis.out still holds a valid answer, so the refusal comes from the exit code alone.
  указать("podpis.exit", "1");
  EXPECT_FALSE(подписьФайла(файл)) << "a failed query is an error, not an answer";
}

TEST(РазборПодписи, ТриСтроки) {
  // Blank lines around the text are dropped before it is split, a bare \n separates as well as
  // \r\n, and lines that are not there leave their fields empty.
  const struct {
    std::string_view вывод, статус, субъект, отпечаток;
  } случаи[] = {
      {"Valid\r\nCN=A\r\nFF\r\n", "Valid", "CN=A", "FF"},
      {"\r\n\r\nNotSigned\r\n\r\n\r\n", "NotSigned", "", ""},
      {"Valid", "Valid", "", ""},
      {"", "", "", ""},
      {"HashMismatch\nCN=B, O=B\n", "HashMismatch", "CN=B, O=B", ""},
  };
  for (const auto &с : случаи) {
    const Подпись п = разобратьПодпись(с.вывод);
    EXPECT_EQ(п.статус, с.статус) << с.вывод;
    EXPECT_EQ(п.субъект, с.субъект) << с.вывод;
    EXPECT_EQ(п.отпечаток, с.отпечаток) << с.вывод;
  }
}

TEST_F(УстановкаWireGuard, ВерсияПакетаЧитаетсяИзВывода) {
  const std::string файл = дом_.путь() + "\\it's WireGuard.msi";
  std::ofstream(std::filesystem::path(win::шир(файл))) << "x";
  // Empty output with exit code 0 is an empty version, not an error. More than one line is an
  // error, and so is a non-zero code, even beside a readable 1.1.
  const struct {
    const char *вывод, *код;
    std::optional<std::string> версия; // nothing: an error
  } случаи[] = {
      {"  1.2.3\r\n", "0", "1.2.3"},
      {"", "0", ""},
      {"1.1\r\nлишнее\r\n", "0", std::nullopt},
      {"1.1\r\n", "1", std::nullopt},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.вывод);
    // Both files are rewritten for each row, so neither the text nor the exit code of the row
    // before carries over.
    указать("versiya.out", с.вывод);
    указать("versiya.exit", с.код);
    const auto в = версияПакета(файл);
    EXPECT_EQ(в ? std::optional<std::string>(*в) : std::nullopt, с.версия)
        << (в ? "" : в.error().Текст());
  }
  const auto вызовы = powershell();
  // One query per row, failed ones included: an error is not retried.
  ASSERT_EQ(вызовы.size(), std::size(случаи));
  EXPECT_EQ(вызовы[0]["args"][0], "-NoProfile");
  EXPECT_EQ(вызовы[0]["args"][1], "-Command");
  // The path as one single-quoted literal, its quote doubled; the database read-only.
  const std::string скрипт = вызовы[0]["script"];
  EXPECT_TRUE(osnova::Содержит(скрипт, "'OpenDatabase', 'InvokeMethod', $null, $i, @('" +
                                           дом_.путь() + "\\it''s WireGuard.msi', 0))"))
      << скрипт;
  // The quotes around ProductVersion belong to the SQL text and are doubled because that text is
  // itself a single-quoted PowerShell literal.
  EXPECT_TRUE(osnova::Содержит(
      скрипт, "@('SELECT Value FROM Property WHERE Property = ''ProductVersion''')"))
      << скрипт;
}
