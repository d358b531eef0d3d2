// bdtag: the command-line front end of Brevant Durova.

#include "app/BrevantDurovaConfig.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "operations/UserLists.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bd::cli {
namespace {

constexpr const char* kHelp =
    "bdtag — теги аудиофайлов из командной строки (Brevant Durova " BD_VERSION_TEXT ")\n"
    "\n"
    "Использование: bdtag КОМАНДА [ПАРАМЕТРЫ] ПУТЬ...\n"
    "\n"
    "Команды:\n"
    "  show [--json] [-r] ПУТЬ...\n"
    "      Показывает песни файлов и папок так, как их показывает список песен программы.\n"
    "      Папка даёт свои аудиофайлы (.mp3 .flac .ogg .mp4 .m4a .m4b .ape .wma .wav),\n"
    "      упорядоченные по имени; скрытые файлы и папки (имя начинается с \".\") не показываются.\n"
    "      Лист CUE (.cue) даёт по песне на дорожку; file — её аудиофайл.\n"
    "      -r, --recursive  искать в подпапках: сначала подпапки по порядку, затем файлы папки\n"
    "      --json           по одному объекту JSON на песню в строке: file, title, artist,\n"
    "                       album, year, track, genre, comment, composer, band, copyright,\n"
    "                       url, encoder, publisher, lyrics и performance = {filesize,\n"
    "                       duration (секунды), bitrate (кбит/с), bitrate_text, samplerate,\n"
    "                       channel, encoder}\n"
    "  set [ПОЛЯ] [--cover ФАЙЛ.jpg | --delete-cover] ФАЙЛ...\n"
    "      Записывает в файлы названные поля; остальные поля сохраняют значения.\n"
    "      Форматы: MP3, WAV, FLAC, Ogg (Vorbis, Opus), MP4/M4A/M4B, APE, WMA.\n"
    "      Поля: --title, --artist, --album, --year, --track, --genre, --comment,\n"
    "      --composer, --band, --copyright, --url, --encoder, --publisher, --lyrics ТЕКСТ\n"
    "      (или --lyrics-file ФАЙЛ: слова песни из текстового файла в UTF-8).\n"
    "      --cover ФАЙЛ.jpg  сделать изображение JPEG обложкой (первой картинкой тега)\n"
    "      --delete-cover    удалить обложку (первую картинку тега; из FLAC — все картинки)\n"
    "      Файл, который не удалось записать, выводится как \"файл (причина)\".\n"
    "  set [ПОЛЯ] --track-index N ЛИСТ.cue...\n"
    "      Записывает поля N-й дорожки листа CUE (N — её номер в выводе show, с 1):\n"
    "      название и исполнителя в TITLE и PERFORMER дорожки, остальные поля в строки REM;\n"
    "      значение, общее для всех дорожек, переходит в заголовок листа. --band,\n"
    "      --publisher, --track и обложка в лист CUE не записываются.\n"
    "  help\n"
    "      Эта справка.\n"
    "\n"
    "Код завершения: 0 — всё прошло успешно, 1 — часть файлов или папок не удалось\n"
    "обработать (причины выводятся в стандартный поток ошибок), 2 — ошибка в параметрах.\n"
    "Настройки (кодовая страница 8-битного текста: [Main] CodePage) берутся из\n"
    "~/.config/Brevant Durova/brevant-durova.ini, общего с окном программы.\n";

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("не указана команда");
  const std::string& command = args.front();
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  TConsoleInterface ui;
  TConsoleProgress progress;
  SetUserInterface(&ui);
  SetProgress(&progress);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  int status = kExitUsage;
  if (command == "show")
    status = ShowCommand(rest, ui);
  else if (command == "set")
    status = SetCommand(rest, ui);
  else if (command == "fromname")
    status = FromNameCommand(rest, ui);
  else if (command == "rename")
    status = RenameCommand(rest, ui);
  else
    status = UsageError("неизвестная команда " + command);
  SetProgress(nullptr);
  SetUserInterface(nullptr);
  return status;
}

}  // namespace

int UsageError(const std::string& message) {
  std::fprintf(stderr, "bdtag: %s\nСправка: bdtag --help\n", message.c_str());
  return kExitUsage;
}

}  // namespace bd::cli

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // system error texts in the user's language
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  bd::LoadSettings(bd::DefaultConfigLocations(error ? argv[0] : executable.string()));
  bd::LoadUserLists();
  return bd::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
