// Benchmarks of readmec's importers: a Markdown document and a plain-text document of 1 MB each
// made into a help file, as readmec build does it (import, lay out the block, add the help
// file's header). Goal: under 100 ms each.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/import.h"
#include "helpdata/help_writer.h"

namespace {

constexpr std::size_t kDocumentBytes = std::size_t{1} << 20;

// A user guide of about 1 MB: chapters and sections, prose with emphasis, code and links,
// lists, a table and a code block in every section.
std::string markdownGuide() {
    std::string md = "# A user guide\n\nThe guide of a program, written as authors write them.\n\n";
    const std::string prose =
        "The widget reads its settings from the **configuration file** and falls back to "
        "built-in values, described in `widget.conf(5)`, where a *missing* value is taken from "
        "the [defaults](https://example.org/defaults) \xe2\x80\x94 nothing else is read.\n\n";
    for (int chapter = 1; md.size() < kDocumentBytes; ++chapter) {
        md += "## Chapter " + std::to_string(chapter) + ": working with widgets\n\n" + prose;
        for (int section = 1; section <= 4; ++section) {
            md += "### Section " + std::to_string(chapter) + "." + std::to_string(section) +
                  "\n\n" + prose + prose;
            md += "- first item, with `code` in it\n- second item\n  - nested, **bright**\n"
                  "- [x] a task done\n\n1. one\n2. two\n\n> A quoted remark that runs on for a "
                  "while, longer than a line of the help text is wide.\n\n";
            md += "| Option | Default | Meaning |\n|---|---:|---|\n"
                  "| `--size` | 10 | the size of every widget, in widget units |\n"
                  "| `--colour` | blue | the colour of the widget's frame |\n\n";
            md += "```\nwidget --size 12 --colour red input.txt\n\tindented line\n```\n\n";
        }
    }
    return md;
}

// A plain-text manual of about 1 MB: underlined headings, paragraphs and indented examples.
std::string plainManual() {
    std::string text = "The widget manual\n=================\n\n";
    for (int section = 1; text.size() < kDocumentBytes; ++section) {
        text += "Section " + std::to_string(section) + "\n-----------\n\n";
        for (int p = 0; p < 6; ++p)
            text += "The widget reads its settings from the configuration file and falls\n"
                    "back to built-in values, where a missing value is taken from the\n"
                    "defaults; nothing else is read.\n\n\twidget --size 12 input.txt\n\n";
    }
    return text;
}

void importToHelpFile(benchmark::State& state, const std::string& document, SourceFormat format) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const CompiledHelp help = compileAnySource(document, "bench", format, {});
        if (!help.ok()) {
            state.SkipWithError("the document does not import");
            return;
        }
        const std::vector<uint8_t> file = helpBuildHelpFile(buildBlock(help));
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["sourceBytes"] = static_cast<double>(document.size());
    state.counters["helpFileBytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

void BM_Markdown1MBToHelpFile(benchmark::State& state) {
    static const std::string document = markdownGuide();
    importToHelpFile(state, document, SourceFormat::Markdown);
}
BENCHMARK(BM_Markdown1MBToHelpFile)->Unit(benchmark::kMillisecond);

void BM_PlainText1MBToHelpFile(benchmark::State& state) {
    static const std::string document = plainManual();
    importToHelpFile(state, document, SourceFormat::Text);
}
BENCHMARK(BM_PlainText1MBToHelpFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
