// The tool's command line: one parser serves every subcommand, so options,
// "--" and operands behave the same everywhere.
#include "tools/orrery/command_line.h"

#include <algorithm>
#include <cstdio>

namespace orrery::tool {

namespace {

bool looksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

bool Arguments::parse(const std::vector<std::string>& words, std::span<const Option> known) {
    operands_.clear();
    options_.clear();
    error_.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !looksLikeOption(word)) {
            operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const auto option = std::find_if(known.begin(), known.end(),
                                         [&](const Option& o) { return o.name == word; });
        if (option == known.end()) {
            error_ = "unknown option " + word;
            return false;
        }
        if (!option->takesValue) {
            options_.emplace_back(word, std::string());
            continue;
        }
        if (i + 1 >= words.size()) {
            error_ = word + " needs a value";
            return false;
        }
        options_.emplace_back(word, words[++i]);
    }
    return true;
}

const std::string* Arguments::value(std::string_view option) const {
    for (auto it = options_.rbegin(); it != options_.rend(); ++it)
        if (it->first == option) return &it->second;
    return nullptr;
}

int usageError(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "orrery: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage:\n"
                 "  orrery info [--json] FILE\n"
                 "  orrery convert [--frame N] [--compression none|lzw|ccitt3|ccitt4|rle]\n"
                 "                 [--quality Q] [--depth BITS] IN OUT\n"
                 "  orrery convert --plugin [--frame N] IN OUT  (saved by the codec plug-in, with the tags)\n"
                 "  orrery render -o OUT [--size WxH] [--zoom-mode N] [--zoom Z] [--quality N]\n"
                 "                [--gamma G] [--back-color 0xBBGGRR] [--page N] [--dpi D] FILE\n"
                 "  orrery run [--progid NAME] SCRIPT  (a script of control calls; - reads standard input)\n"
                 "  orrery members [--progid NAME]     (the dispatch and event interfaces)\n"
                 "  orrery register [LIBRARY]          (writes the classes into the class registry)\n"
                 "  orrery unregister [LIBRARY]        (removes them)\n"
                 "Options may come before or after the files; -- ends them. convert and render\n"
                 "choose the encoder by OUT's extension. info and render also take an http://,\n"
                 "https:// or ftp:// URL for FILE (ftp://USER:PASSWORD@HOST/PATH for a login).\n");
    return 2;
}

}  // namespace orrery::tool
