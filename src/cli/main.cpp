// bdtag: the command-line front end of Brevant Durova.

#include "base/BrevantDurovaConfig.h"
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

// The full help text, built from adjacent string literals with BD_VERSION_TEXT spliced in at
// compile time. It is a fixed literal, so it matches the commands' options and exit codes only as
// long as both are edited together.
constexpr const char* kHelp =
    "bdtag — теги аудиофайлов из командной строки (Brevant Durova " BD_VERSION_TEXT ")\n"
    "\n"
    "Использование: bdtag КОМАНДА [ПАРАМЕТРЫ] ПУТЬ...\n"
    "\n"
    "Команды:\n"
    "  show [--json] [-r] ПУТЬ...\n"
    "      Показывает песни файлов и папок так, как их показывает список песен программы.\n"
    "      Папка даёт свои аудиофайлы (.mp3 .flac .ogg .opus .mp4 .m4a .m4b .ape .wma .wav\n"
    "      .aif .aiff), упорядоченные по имени; скрытые файлы и папки (имя начинается с \".\")\n"
    "      не показываются.\n"
    "      Лист CUE (.cue) даёт по песне на дорожку; file — её аудиофайл.\n"
    "      -r, --recursive  искать в подпапках: сначала подпапки по порядку, затем файлы папки\n"
    "      --json           по одному объекту JSON на песню в строке: file, title, artist,\n"
    "                       album, year, track, genre, comment, composer, band, copyright,\n"
    "                       url, encoder, publisher, lyrics и performance = {filesize,\n"
    "                       duration (секунды), bitrate (кбит/с), bitrate_text, samplerate,\n"
    "                       channel, encoder}\n"
    "      Ctrl+C прерывает перечисление: выводится прочитанное, код завершения 1.\n"
    "  set [ПОЛЯ] [--replace ТАБЛИЦА]... [--case 0..4] [--dry-run]\n"
    "      [--cover ФАЙЛ.jpg | --delete-cover] ФАЙЛ...\n"
    "      Записывает в файлы названные поля; остальные поля сохраняют значения.\n"
    "      Форматы: MP3, WAV, AIFF, FLAC, Ogg (Vorbis, Opus), MP4/M4A/M4B, APE, WMA.\n"
    "      Поля: --title, --artist, --album, --year, --track, --genre, --comment,\n"
    "      --composer, --band, --copyright, --url, --encoder, --publisher, --lyrics ТЕКСТ\n"
    "      (или --lyrics-file ФАЙЛ: слова песни из текстового файла в UTF-8).\n"
    "      --cover ФАЙЛ.jpg  сделать изображение JPEG обложкой (первой картинкой тега)\n"
    "      --delete-cover    удалить обложку (первую картинку тега; из FLAC — все картинки)\n"
    "      --title, --artist, --album, --year, --track и --genre — маски, вычисляемые для\n"
    "      каждой песни по её тегам в порядке файлов (\"<title>\" сохраняет название,\n"
    "      \"<track 2d>\" дополняет номер нулём, \"<num 2d>\" нумерует 01, 02, ...);\n"
    "      остальные поля записываются как есть. Для дорожки CUE маски вычисляются по её песне.\n"
    "      --replace ТАБЛИЦА  применить таблицу замены из ReplaceText.ini к полям-маскам\n"
    "                         (можно несколько раз; таблицы применяются в порядке имён)\n"
    "      --case 0..4        регистр полей-масок после замен: 0 как есть, 1 нижний,\n"
    "                         2 ВЕРХНИЙ, 3 Как в предложениях, 4 Каждое Слово С Заглавной\n"
    "      --dry-run          показать строки списка с новыми значениями и ничего не записывать\n"
    "      Файл, который не удалось записать, выводится как \"файл (причина)\".\n"
    "  set [ПОЛЯ] --track-index N ЛИСТ.cue...\n"
    "      Записывает поля N-й дорожки листа CUE (N — её номер в выводе show, с 1):\n"
    "      название и исполнителя в TITLE и PERFORMER дорожки, остальные поля в строки REM;\n"
    "      значение, общее для всех дорожек, переходит в заголовок листа. --band,\n"
    "      --publisher, --track и обложка в лист CUE не записываются.\n"
    "  fromname --mask МАСКА [--source name|tags --tags-mask МАСКА|import --file ФАЙЛ.txt]\n"
    "           [--replace ТАБЛИЦА]... [--case 0..4] [--dry-run] ФАЙЛ|ПАПКА...\n"
    "      Заполняет номер, название, исполнителя, альбом, год и жанр, разрезая текст маской:\n"
    "      <track>, <title>, <artist>, <album>, <year>, <genre> берут свой кусок, другой тег\n"
    "      (например <x>) кусок пропускает; reg1..reg4 первым модификатором меняет регистр.\n"
    "      Поля, которых нет в маске, не меняются. Текст — имя файла без расширения\n"
    "      (--source name, по умолчанию), строка из тегов по маске --tags-mask (--source tags)\n"
    "      или очередная строка текстового файла без части от последней точки (--source import;\n"
    "      файлы после последней строки разбирают своё имя). Папка даёт свои аудиофайлы по имени.\n"
    "      --replace ТАБЛИЦА  применить таблицу замены из ReplaceText.ini (можно несколько)\n"
    "      --case N           регистр разобранных полей: 0 КАк еСть, 1 нижний регистр,\n"
    "                         2 ВЕРХНИЙ РЕГИСТР, 3 Как. В предложениях., 4 Каждая Первая Верхняя\n"
    "      --dry-run          только показать новые значения (столбцы списка песен через\n"
    "                         табуляцию), ничего не записывая\n"
    "      Файл, который не удалось прочитать или записать, выводится как \"файл (причина)\".\n"
    "  rename --mask МАСКА [ПАРАМЕТРЫ] ФАЙЛ...\n"
    "      Переименовывает аудиофайлы по маске из их тегов (<artist>, <title>, <track 2d>...);\n"
    "      файл остаётся в своей папке, расширение пишется строчными буквами. Символы\n"
    "      \\ / : * ? \" < > | заменяются символом замены. Существующий файл никогда не\n"
    "      заменяется: такой файл не переименовывается, причина выводится.\n"
    "      --track-digits 1..3   цифр в номере трека (по умолчанию 2)\n"
    "      --symbol C            символ замены недопустимых символов (по умолчанию \"_\")\n"
    "      --cut N               оставить первые N символов имени (1..255, без расширения)\n"
    "      --code-page           только символы 8-битной кодовой страницы (прочие заменяются)\n"
    "      --source import --file ФАЙЛ  имена из строк текстового файла, по строке на файл\n"
    "      --replace ТАБЛИЦА     применить таблицу замены (можно указать несколько раз)\n"
    "      --case 0..4           регистр: 0 как есть, 1 нижний, 2 верхний,\n"
    "                            3 как в предложениях, 4 каждое слово с заглавной\n"
    "      --dry-run             только показать новые имена (столбец «Имя»), ничего не менять\n"
    "  rename --folder --mask МАСКА [--symbol C] [--dry-run] ФАЙЛ...\n"
    "      Переименовывает папку каждого файла по маске из тегов этой песни; папку\n"
    "      нескольких файлов — один раз, по первому из них. Существующая папка не\n"
    "      заменяется. --dry-run выводит строки «старая папка → новое имя».\n"
    "  report --template ИМЯ [-o ФАЙЛ] ФАЙЛ|ПАПКА...\n"
    "      Составляет отчет по шаблону ИМЯ из Reports.ini (как меню «Конструктор отчетов»):\n"
    "      заголовок, строка «Треки» на каждую песню в порядке файлов и окончание — маски\n"
    "      (<artist>, <title>, <track 2d>, <durat>, <size>, <num>...); в заголовке и окончании\n"
    "      <artist>, <album>, <year> и <genre> — общие для всех песен (иначе пусто), <durat>\n"
    "      и <size> — суммы, <count> — число песен. Папка даёт свои аудиофайлы по имени.\n"
    "      Расширение отчета — из скобок в конце имени шаблона («Альбом (html)» — html),\n"
    "      иначе txt. В отчетах html, htm, xhtml и xml значения тегов экранируются (& < > \" ').\n"
    "      -o, --output ФАЙЛ  записать отчет в файл; пути <filename relative> — от его папки.\n"
    "                         Текст пишется в 8-битной кодовой странице, если она вмещает\n"
    "                         все символы, иначе (и HTML, XML всегда) — в UTF-8 с меткой BOM.\n"
    "      Без -o отчет выводится в стандартный вывод в UTF-8.\n"
    "  lookup СЕРВИС [ПАРАМЕТРЫ]\n"
    "      Ищет данные в сетевых сервисах и выводит найденное так, как его показывают окна\n"
    "      поиска; --json — по одному объекту JSON на результат в строке. Адреса сервисов и\n"
    "      учетные данные — в разделе [Online] настроек; ProjectAddress — адрес для связи,\n"
    "      который сервисы просят указывать в заголовке User-Agent.\n"
    "  lookup musicbrainz --album НАЗВАНИЕ [--release N] [--json]\n"
    "      Альбомы MusicBrainz по названию («исполнитель / название (дата)»), пока оценка\n"
    "      совпадения не ниже 50; --release N — треки N-го альбома списка (номер, название,\n"
    "      исполнитель).\n"
    "  lookup musicbrainz --artist ИСПОЛНИТЕЛЬ --song НАЗВАНИЕ [--json]\n"
    "      Альбомы, на которых есть песня.\n"
    "  lookup musicbrainz --recording ИДЕНТИФИКАТОР [--json]\n"
    "      Название, исполнитель, альбом, год и номер записи MusicBrainz.\n"
    "  lookup freedb --discid ФАЙЛ...|ЛИСТ.cue [--json]\n"
    "      Идентификаторы диска FreeDB и MusicBrainz и строка запроса CDDB: песни идут\n"
    "      подряд с 0:02:00 по своим длительностям; лист CUE — по INDEX 01 дорожек и\n"
    "      длительности своего аудиофайла.\n"
    "  lookup freedb [--match N] [--server АДРЕС] [--json] ФАЙЛ...|ЛИСТ.cue\n"
    "      Диски, которые сервер CDDB (gnudb; [Online] FreeDB, FreeDB2, FreeDB3 по очереди,\n"
    "      или --server) знает по этому идентификатору; --match N — запись N-го совпадения:\n"
    "      альбом, год, жанр и для каждого файла номер, название и исполнитель. Нужен адрес\n"
    "      электронной почты [Online] CDDBEmail.\n"
    "  lookup discogs --album НАЗВАНИЕ [--release N] [--json]\n"
    "      Релизы Discogs по тексту («название (год)»); --release N — треки N-го релиза списка\n"
    "      (позиция, название, исполнитель), альбом, год, жанр и адрес страницы. Поиску нужен\n"
    "      личный ключ Discogs [Online] DiscogsToken.\n"
    "  lookup cover --artist ИСПОЛНИТЕЛЬ --album АЛЬБОМ [--choose N] [--save ФАЙЛ.jpg] [--json]\n"
    "      Обложки Amazon («исполнитель - название (ширинаxвысота)»); нужны [Online]\n"
    "      AmazonAccessKey, AmazonSecretKey и AmazonAssociateTag. --save сохраняет большую\n"
    "      картинку N-й обложки или, без --choose, самой большой почти квадратной.\n"
    "  lookup cover --release MBID [--size 250|500|1200|original] [--save ФАЙЛ.jpg] [--json]\n"
    "      Изображения релиза MusicBrainz в Cover Art Archive с их видами и размерами;\n"
    "      --save сохраняет переднюю обложку (размер по умолчанию 500).\n"
    "  lookup acoustid [--json] ФАЙЛ... | --fingerprint ОТПЕЧАТОК --duration СЕКУНДЫ\n"
    "      Записи MusicBrainz, которые AcoustID находит по звуку файла (отпечаток считает\n"
    "      fpcalc из пакета libchromaprint-tools): название, исполнитель, идентификатор.\n"
    "      Нужен ключ приложения [Online] AcoustIDClientKey.\n"
    "  lookup lyrics --artist ИСПОЛНИТЕЛЬ --title НАЗВАНИЕ [--service N] [--services ФАЙЛ.js]\n"
    "               [--json] | --list\n"
    "      Слова песни с сайтов lyrics.js (из папки настроек, иначе стандартного) по очереди,\n"
    "      до первого, где они есть; --service N — только N-й сайт; --list — список сайтов.\n"
    "  convert --to wav|mp3|flac|alac|ape|ogg|wma|aac [--options \"...\"] [--dir ПАПКА]\n"
    "          [--mask МАСКА] [--jobs N] ФАЙЛ|ЛИСТ.cue...\n"
    "      Конвертирует аудиофайлы (.mp3 .flac .ogg .opus .mp4 .m4a .m4b .ape .wma .wav .aif\n"
    "      .aiff) в один формат внешними кодерами (lame, flac, vorbis-tools, ffmpeg, sox,\n"
    "      faad; mac для Monkey's Audio) и записывает в результат теги и обложку источника.\n"
    "      Лист CUE с одним аудиофайлом режется на дорожки точно по сэмплам; лист с файлом\n"
    "      на дорожку даёт эти файлы с тегами листа.\n"
    "      --options ТЕКСТ  параметры кодера, как их составляет окно: mp3 \"-b 192\", \"-V 5\"\n"
    "                       (+ \" -m j|s|m\"); flac \"-0\"..\"-8\"; ape \"-c1000\"..\"-c5000\";\n"
    "                       ogg \"-q0\"..\"-q10\"; wma \"-c std -m cbr -b128\", \"-c pro -m vbr -q50\";\n"
    "                       aac \"-c192\", \"-V91\" или \"-q 0.5\" (кодер ffmpeg со средним битрейтом)\n"
    "      --dir ПАПКА      куда класть результаты (по умолчанию — рядом с источником)\n"
    "      --mask МАСКА     имя результата без расширения (по умолчанию \"<filename>\", для\n"
    "                       дорожек CUE \"<track 2d>-<title>\"); \"/\" или \"\\\" делают подпапки\n"
    "      --jobs N         файлов одновременно (по умолчанию — по числу ядер)\n"
    "      Существующий файл не заменяется: новый получает имя \"имя (1).ext\". На терминале\n"
    "      рисуется полоса хода, иначе выводится по строке «источник → результат» в порядке\n"
    "      файлов. Ctrl+C останавливает кодеры; недоделанных файлов не остаётся.\n"
    "  rip [--device ПРИВОД|ОБРАЗ.cue] [--image] [--to ФОРМАТ] [--dir ПАПКА] [--tracks 1,3-5]\n"
    "      Копирует треки аудио-CD с проверкой чтения (libcdio-paranoia) в Track01.wav,\n"
    "      Track02.wav ... или, с --to wav|mp3|flac|alac|ape|ogg|wma|aac, через конвертер в\n"
    "      другой формат. --image записывает весь диск в CDImage.wav с листом CUE (INDEX 00\n"
    "      и 01 дорожек). --device — привод или образ BIN/CUE (по умолчанию [CDRip] Image\n"
    "      или первый привод); --dir — папка результатов (по умолчанию текущая); --tracks —\n"
    "      номера и промежутки треков. Смещение чтения привода в сэмплах — [CDRip]\n"
    "      ReadOffset (0). Рядом пишется журнал rip.log (CDImage.log): идентификаторы диска\n"
    "      FreeDB и MusicBrainz, ошибки чтения, CRC32 и суммы AccurateRip v1 и v2 каждого\n"
    "      трека. Существующие файлы не заменяются; Ctrl+C не оставляет недоделанных файлов.\n"
    "  fix-text [--dry-run] [--min-confidence X] [--json] ФАЙЛ|ПАПКА...\n"
    "      Исправляет текст тегов, сохранённый не в той 8-битной кодировке (KOI8-R, CP866,\n"
    "      ISO-8859-5, MacCyrillic, Windows-1252, UTF-8 в 8-битном поле, дважды\n"
    "      перекодированный текст), по полю: строка «файл  поле  было → стало  (кодировка,\n"
    "      уверенность)». Правильный текст на любом языке не меняется. Исправленное поле\n"
    "      записывается в Юникоде. Папка даёт свои аудиофайлы и листы CUE.\n"
    "      --dry-run           только показать исправления, ничего не записывая\n"
    "      --min-confidence X  только исправления с уверенностью не ниже X (0..1)\n"
    "      --json              по объекту JSON на поле: file, track (для CUE), field, before,\n"
    "                          after, encoding, confidence\n"
    "  vk login [АДРЕС]\n"
    "      Вход во ВКонтакте: выводит адрес страницы входа; после входа в браузере вставьте\n"
    "      адрес страницы, на которой он закончился (или передайте его параметром). Маркер\n"
    "      доступа записывается в файл настроек ([VK] AccessToken, файл доступен только\n"
    "      владельцу) и больше нигде не выводится. Адреса API и входа и номер приложения:\n"
    "      [VK] APIHost, OAuthHost, ClientID.\n"
    "  vk list [--album N | --no-album] [--json]\n"
    "      Аудиозаписи коллекции: номер, «исполнитель - название», длительность, альбом.\n"
    "  vk albums [--json]\n"
    "      Альбомы коллекции: номер и название.\n"
    "  vk search [--artist-only] [--count N] [--json] ТЕКСТ\n"
    "      Поиск по всем аудиозаписям ВКонтакте по популярности (--artist-only — только по\n"
    "      исполнителю; N до 300, по умолчанию 100).\n"
    "  vk download [--dir ПАПКА] НОМЕР...\n"
    "      Скачивает аудиозаписи коллекции в «исполнитель - название.mp3». Файл появляется\n"
    "      под своим именем только целиком; прерванная загрузка не оставляет ничего.\n"
    "      Истекший маркер доступа — код 1 и просьба войти заново.\n"
    "  ipod list [--mount ПАПКА] [--artist ИСПОЛНИТЕЛЬ] [--json]\n"
    "      iPod среди смонтированных томов (папка с iPod_Control/iTunes/iTunesDB) или в папке\n"
    "      --mount: имя, модель, папка и, если libgpod не может записать его базу (iPhone,\n"
    "      iPod touch, iPad, nano 6-го поколения) или том только для чтения, причина; затем\n"
    "      дорожки: «#0001  номер  название  исполнитель  альбом  год  жанр» (видео не\n"
    "      выводятся). --artist — только этого исполнителя, «<неизвесный иполнитель>» — без\n"
    "      исполнителя. С несколькими iPod без --mount выводятся только устройства.\n"
    "  ipod add [--mount ПАПКА] ФАЙЛ...\n"
    "      Добавляет файлы на iPod: .ogg и .wma становятся MP3, .flac и .ape — Apple Lossless\n"
    "      (лист CUE рядом не режет их: вопрос «Разрезать?» здесь получает ответ «нет»),\n"
    "      .mp3 .mp4 .m4a .m4b .wav копируются как есть, под своими именами в\n"
    "      iPod_Control/Music/Fxx, с тегами и обложкой. База пишется один раз в конце.\n"
    "  ipod edit [--mount ПАПКА] [--title Т] [--artist А] [--album А] [--track N] [--year Г]\n"
    "            [--genre Ж] [--comment К] [--composer К] [--lyrics ТЕКСТ]\n"
    "            [--cover ФАЙЛ.jpg | --remove-cover] ДОРОЖКА...\n"
    "      Меняет теги дорожек (ДОРОЖКА — «#0001» или «1», как в ipod list); слова песни\n"
    "      записываются в файл дорожки.\n"
    "  ipod eject [--mount ПАПКА]\n"
    "      Просит систему отмонтировать iPod: udisksctl unmount (пакет udisks2), без него —\n"
    "      umount.\n"
    "      Перед каждой записью база iPod копируется рядом (.brevant-durova.bak); новая\n"
    "      пишется рядом со старой и переименовывается поверх, затем читается заново и\n"
    "      проверяется (число дорожек, файлы новых дорожек); при любой ошибке копия\n"
    "      возвращается на место и выводится причина.\n"
    "  undo [--list] [--dry-run] [N]\n"
    "      Отменяет N последних сохранений (по умолчанию одно), начиная с последнего: каждый\n"
    "      файл получает байт в байт прежнее содержимое, переименованный файл или папка —\n"
    "      прежнее имя. Файл, изменённый после сохранения, не трогается и выводится с\n"
    "      причиной; так же — имя, занятое с тех пор. Журнал отмены — в\n"
    "      ~/.local/state/Brevant Durova/undo ($XDG_STATE_HOME); повреждённый журнал не\n"
    "      применяется. Размер и срок хранения: [Undo] JournalSizeMB (200) и JournalDays (30);\n"
    "      [Undo] Enabled=0 выключает журнал.\n"
    "      --list     сохранения в журнале, последнее первым\n"
    "      --dry-run  только показать, что будет восстановлено\n"
    "  help\n"
    "      Эта справка.\n"
    "\n"
    "Код завершения: 0 — всё прошло успешно, 1 — часть файлов или папок не удалось\n"
    "обработать (причины выводятся в стандартный поток ошибок), 2 — ошибка в параметрах.\n"
    "Настройки (кодовая страница 8-битного текста: [Main] CodePage) берутся из\n"
    "~/.config/Brevant Durova/brevant-durova.ini, общего с окном программы; таблицы замены —\n"
    "из ReplaceText.ini в той же папке, шаблоны отчетов — из Reports.ini.\n";

// Dispatches the first argument to a command and passes it the rest. A missing or unknown command
// is a usage error.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("не указана команда");
  const std::string& command = args.front();
  // Help is answered before any interface or progress object is installed, since printing it needs
  // neither.
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  // Both objects live on this stack frame and are registered globally only while the command runs.
  TConsoleInterface ui;
  TConsoleProgress progress;
  SetUserInterface(&ui);
  SetProgress(&progress);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Every branch below assigns status; the kExitUsage start only covers the unknown-command
  // branch.
  int status = kExitUsage;
  if (command == "show")
    status = ShowCommand(rest, ui);
  else if (command == "set")
    status = SetCommand(rest, ui);
  else if (command == "fromname")
    status = FromNameCommand(rest, ui);
  else if (command == "rename")
    status = RenameCommand(rest, ui);
  else if (command == "report")
    status = ReportCommand(rest, ui);
  else if (command == "fix-text")
    status = FixTextCommand(rest, ui);
  else if (command == "lookup")
    status = LookupCommand(rest, ui);
  else if (command == "convert")
    status = ConvertCommand(rest, ui);
  else if (command == "rip")
    status = RipCommand(rest, ui);
  else if (command == "ipod")
    status = IPodCommand(rest, ui);
  else if (command == "vk")
    status = VKCommand(rest, ui);
  else if (command == "undo")
    status = UndoCommand(rest, ui);
  else
    status = UsageError("неизвестная команда " + command);
  // Unregistered in reverse order before the locals are destroyed, so no global pointer outlives
  // them.
  SetProgress(nullptr);
  SetUserInterface(nullptr);
  return status;
}

}  // namespace

// Prints the message with the "bdtag:" prefix and a pointer to the help on stderr, then returns
// kExitUsage so a command can return it directly.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "bdtag: %s\nСправка: bdtag --help\n", message.c_str());
  return kExitUsage;
}

}  // namespace bd::cli

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // system error texts in the user's language
  std::error_code error;
  // /proc/self/exe names the running executable even when started through a symlink or PATH. The
  // error_code overload reports failure instead of throwing, and in that case argv[0] is used.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // Settings are loaded before the user lists and before any command runs, so every command sees
  // them.
  bd::LoadSettings(bd::DefaultConfigLocations(error ? argv[0] : executable.string()));
  bd::LoadUserLists();
  // The program name is dropped; Run receives only the command and its arguments.
  return bd::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
