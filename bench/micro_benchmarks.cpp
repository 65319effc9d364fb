// Micro-benchmarks of the viewer's own work on the virtual machine, where the terminal costs
// nothing: the largest menu, the longest topic, printing it, opening a large help file, and
// finding text. Each should take well under 5 ms, a search in the longest topic under 1 ms, and
// a search through every topic of a 10 MB help file under 200 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "app/reader.h"
#include "app/viewer.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "printer/printer.h"
#include "screen/screen.h"
#include "widgets/text_view.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostTopics = 32767;
constexpr std::size_t kLongestText = HELP_TEXT_LIMIT - 1;  // 65,519 bytes

// A machine whose printer takes every byte and keeps none: the sink for the print layout.
class SinkMachine : public VirtualMachine {
public:
    uint8_t printChar(int, uint8_t byte) override {
        ++bytes;
        sum += byte;
        return 0x90;  // selected, not busy
    }
    uint64_t bytes = 0;
    uint64_t sum = 0;
};

struct MachineScope {
    SinkMachine vm;
    MachineScope() {
        vm.setOnNoKey(VirtualMachine::OnNoKey::Escape);
        setMachine(&vm);
    }
    ~MachineScope() { setMachine(nullptr); }
};

// Prose of 65,519 bytes: lines of 40 to 75 characters of words, with bright and reverse runs,
// ending with a line feed as every compiled text does.
std::string proseText() {
    static const char* const kWords[] = {"the", "viewer", "shows", "a", "topic", "in",
                                         "framed", "window", "\x01PgDn\x01", "line",
                                         "\x02printer\x02", "of", "help", "text", "menu"};
    std::string text;
    unsigned seed = 12345;
    std::string line;
    std::size_t lineTarget = 40;
    while (text.size() + line.size() < kLongestText - 1) {
        seed = seed * 1103515245 + 12345;
        const char* w = kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
        if (!line.empty()) line += ' ';
        line += w;
        if (line.size() >= lineTarget) {
            text += line + '\n';
            line.clear();
            lineTarget = 40 + (seed >> 8) % 36;
        }
    }
    text.resize(kLongestText - 1, 'x');
    text += '\n';
    return text;
}

// The worst text of that length: nothing but line feeds, 65,520 empty lines.
std::string lineFeedText() { return std::string(kLongestText, '\n'); }

// A folder of its own for the help files, removed when the program ends.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "readme-microbench.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string writeHelpFile(const std::string& name, const HelpBlockSource& source) {
    static const TempFolder folder;
    std::string path = (folder.path / name).string();
    std::string error = helpWriteFile(path, helpBuildHelpFile(helpBuildBlock(source)));
    if (!error.empty()) {
        std::fprintf(stderr, "microbench: %s\n", error.c_str());
        std::abort();
    }
    return path;
}

const std::string& bigMenuFile() {
    static const std::string path = [] {
        HelpBlockSource source;
        source.title = "Many topics";
        for (int i = 0; i < kMostTopics; ++i) {
            HelpTopicSource t;
            t.title = "Topic number " + std::to_string(i + 1);
            t.text = "x\n";
            source.topics.push_back(t);
        }
        return writeHelpFile("menu.hlp", source);
    }();
    return path;
}

const std::string& longTopicFile(bool lineFeeds) {
    static const std::string prose = [] {
        HelpBlockSource source;
        source.title = "Long topic";
        source.topics.push_back({"A topic of 65,519 bytes", proseText()});
        return writeHelpFile("prose.hlp", source);
    }();
    static const std::string feeds = [] {
        HelpBlockSource source;
        source.title = "Long topic";
        source.topics.push_back({"65,519 line feeds", lineFeedText()});
        return writeHelpFile("feeds.hlp", source);
    }();
    return lineFeeds ? feeds : prose;
}

// Opens the help file and sets up the screen and the colour templates as the program's start
// does, so that what is timed is the menu or the topic alone.
bool startViewer(const std::string& path, benchmark::State& state) {
    helpDataClose();
    scrReset();
    printerReset();
    viewerReset();
    if (!helpDataOpen(path.c_str())) {
        state.SkipWithError("helpDataOpen failed");
        return false;
    }
    scrInit();
    return true;
}

void stopViewer() {
    helpDataClose();
    scrReset();
}

// The first topic's text read and laid into lines in `view`, without a window; the caller
// frees both (textViewFree, then heapFree of the text returned).
char* loadFirstTopic(TextView* view) {
    TopicRecord record{};
    helpReadRecord(0, &record);
    char* text = helpTextLoad(&record);
    view->source = text;
    view->displayMode = 255;
    textViewLoad(view);
    return text;
}

// The menu of 32,767 topics: its records read and copied, its window opened and its first page
// drawn; the machine then presses Esc and the menu closes.
void BM_MenuOf32767TopicsFirstPage(benchmark::State& state) {
    MachineScope m;
    if (!startViewer(bigMenuFile(), state)) return;
    for (auto _ : state) topicMenu(0, " Topics ");
    benchmark::DoNotOptimize(m.vm.charAt(10, 5));
    if (m.vm.keyWaits() != static_cast<int>(state.iterations()))
        state.SkipWithError("the menu did not wait for a key once per run");
    stopViewer();
}
BENCHMARK(BM_MenuOf32767TopicsFirstPage)->Unit(benchmark::kMillisecond);

// The topic loaded from the file, shown in its window and paged through with PgDn until its
// last line is current; then Esc closes it.
void BM_Topic65519BytesPagedToEnd(benchmark::State& state) {
    const bool lineFeeds = state.range(0) != 0;
    MachineScope m;
    if (!startViewer(longTopicFile(lineFeeds), state)) return;
    TopicRecord record{};
    if (!helpReadRecord(0, &record)) {
        state.SkipWithError("cannot read the record");
        return;
    }
    // Nineteen lines a page after the first PgDn, which only takes the cursor to the last row;
    // the text has one line more than line feeds.
    long lines = 1;
    char* probe = helpTextLoad(&record);
    for (const char* c = probe; c && *c; ++c) lines += *c == '\n';
    heapFree(probe);
    const long pages = lines / 19 + 2;
    for (auto _ : state) {
        char* text = helpTextLoad(&record);
        for (long i = 0; i < pages; ++i) m.vm.pressKey(0x5100);  // PgDn
        TextView view = textViewTemplate;
        view.source = text;
        topicView(&view, &record);
        heapFree(text);
    }
    state.counters["PgDn"] = static_cast<double>(pages);
    stopViewer();
}
BENCHMARK(BM_Topic65519BytesPagedToEnd)->Arg(0)->ArgName("lineFeedsOnly")->Arg(1)
    ->Unit(benchmark::kMillisecond);

// That topic laid out for the printer as printing a section does (64-line pages, margins, a
// form feed at the end) into a printer that keeps nothing.
void BM_Topic65519BytesPrintLayout(benchmark::State& state) {
    const bool lineFeeds = state.range(0) != 0;
    MachineScope m;
    if (!startViewer(longTopicFile(lineFeeds), state)) return;
    TextView view = textViewTemplate;
    char* const text = loadFirstTopic(&view);
    for (auto _ : state) {
        PrinterPort port = printerSettings(0, nullptr);
        port.pageLength = 64;
        port.topMargin = 3;
        port.bottomMargin = 3;
        port.leftMargin = 4;
        port.formFeed[0] = 12;
        port.formFeed[1] = 0;
        printerSettings(0, &port);
        printerStartJob(0);
        for (StringNode* n = view.lines.first; n != nullptr; n = n->next)
            printerPrintf(0, "%s\n", textLineOf(n)->text);
        printerPutChar(0, 12);
    }
    state.counters["bytes"] = static_cast<double>(m.vm.bytes) / static_cast<double>(state.iterations());
    textViewFree(&view);
    heapFree(text);
    stopViewer();
}
BENCHMARK(BM_Topic65519BytesPrintLayout)->Arg(0)->ArgName("lineFeedsOnly")->Arg(1)
    ->Unit(benchmark::kMillisecond);

// helpDataOpen on a large file: the help file of 32,767 topics (2.6 MB), and the same block
// attached behind an executable (found through its ELF header).
void BM_HelpDataOpenLargeFile(benchmark::State& state) {
    static const std::string elf = [] {
        std::string path = bigMenuFile() + ".elf";
        std::FILE* f = std::fopen(bigMenuFile().c_str(), "rb");
        std::vector<uint8_t> all;
        if (f) {
            int c;
            while ((c = std::fgetc(f)) != EOF) all.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        std::vector<uint8_t> block(all.begin() + 32, all.end());
        std::string error = helpAppendToExecutable("/proc/self/exe", path, block);
        if (!error.empty()) std::abort();
        return path;
    }();
    const std::string& path = state.range(0) ? elf : bigMenuFile();
    MachineScope m;
    for (auto _ : state) {
        if (!helpDataOpen(path.c_str()) || topicCount != kMostTopics) {
            state.SkipWithError("helpDataOpen did not read the header");
            break;
        }
        helpDataClose();
    }
}
BENCHMARK(BM_HelpDataOpenLargeFile)->Arg(0)->Arg(1)->ArgName("elf")->Unit(benchmark::kMicrosecond);

// A search through the topic of 65,519 bytes for a word it does not hold: every line from the
// cursor to the end and round again from the top, the worst a search in a topic can do.
void BM_SearchTopic65519Bytes(benchmark::State& state) {
    MachineScope m;
    if (!startViewer(longTopicFile(false), state)) return;
    TextView view = textViewTemplate;
    char* const text = loadFirstTopic(&view);
    std::strcpy(searchText, "zebra");
    for (auto _ : state) {
        if (searchInView(&view, +1, true) != SEARCH_NOT_FOUND) {
            state.SkipWithError("found a word the text does not hold");
            break;
        }
    }
    state.counters["lines"] = static_cast<double>(view.lineCount);
    textViewFree(&view);
    heapFree(text);
    stopViewer();
}
BENCHMARK(BM_SearchTopic65519Bytes)->Unit(benchmark::kMicrosecond);

// A help file of 10.5 MB: 160 topics of 65,519 bytes of prose, every tenth in a sub-menu.
const std::string& tenMegabyteFile() {
    static const std::string path = [] {
        HelpBlockSource source;
        source.title = "Ten megabytes";
        const std::string prose = proseText();
        for (int i = 0; i < 160; ++i) {
            HelpTopicSource t;
            t.title = "Topic number " + std::to_string(i + 1);
            t.text = prose;
            if (i % 10 == 9) t.parentMenu = 1;
            source.topics.push_back(t);
        }
        HelpTopicSource menu;
        menu.title = "More topics";
        menu.subMenu = 1;
        source.topics.push_back(menu);
        return writeHelpFile("tenmb.hlp", source);
    }();
    return path;
}

// / in a menu for a word no topic holds: the Find window typed into, the menus walked, every
// record read and every text read from the file and searched, and "Not found".
void BM_SearchEveryTopic10MB(benchmark::State& state) {
    MachineScope m;
    if (!startViewer(tenMegabyteFile(), state)) return;
    for (auto _ : state) {
        for (char c : std::string("zebra\r")) m.vm.pressChar(c);
        m.vm.pressChar(' ');  // the key that takes the message away
        if (searchAllTopics() != ' ') {
            state.SkipWithError("the search did not end with its message");
            break;
        }
    }
    std::FILE* f = std::fopen(tenMegabyteFile().c_str(), "rb");
    if (f != nullptr) {
        std::fseek(f, 0, SEEK_END);
        state.counters["MB"] = static_cast<double>(std::ftell(f)) / 1e6;
        std::fclose(f);
    }
    stopViewer();
}
BENCHMARK(BM_SearchEveryTopic10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
